// The post-synthesis rules for imported and reconfigurable partitions: partition types recorded in
// imported databases against the settings, region boxes owned by upper partitions, and the number of
// PR partitions PR authentication supports. All post warnings only.
#pragma once

#include <string>

class ACF_ASSIGNMENT;
class HDB_OPTION;
class KHD_DESIGN;
enum DEV_FAMILY_ENUM : int;

namespace KHD_CHECK_DESIGN {

// Each partition whose own namespace records a PR or reserved-core type against the type the
// settings give it (only when some partition is imported from a database file); true with as_warning
// or when nothing was reported.
bool check_partition_type_against_imported_kdb(const KHD_DESIGN& design, bool as_warning);
// Region-box assignments on the boundary of a root-recompilable partition below an imported parent
// against the values the imported database holds for them.
void validate_assignments_owned_by_upper_partition(const KHD_DESIGN& design);
// The assignment's region boxes against the imported option's, box by box in order.
void warn_on_imported_pr_bsr_assignment_mismatch(const HDB_OPTION& imported, const ACF_ASSIGNMENT& assignment,
                                                 const std::string& target);
// More PR partitions than PR authentication supports (families 28 and 48, authentication on).
void warn_if_pr_partition_firmware_count_exceeded(const KHD_DESIGN& design, DEV_FAMILY_ENUM family);

}  // namespace KHD_CHECK_DESIGN
