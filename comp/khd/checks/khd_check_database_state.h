// The database-state rules: partition directives (PRESERVE, KDB_FILE_PARTITION, the two exports and
// the command-line "preserve" values) and the snapshots partitions are loaded from.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "khd_database_utils_sys.h"
#include "khd_snapshot_sys.h"

class ACF_ASSIGNMENT;
class KHD_DESIGN;
class KHD_PARTITION;
enum ACF_VARIABLE_TYPE_ENUM : int;

using KHD_ACF_ASSIGNMENTS = std::list<ACF_ASSIGNMENT*>;
// Each assignment with the partition its target names, in the order of the assignments.
using KHD_ASSIGNMENT_PARTITIONS = std::vector<std::pair<const ACF_ASSIGNMENT*, const KHD_PARTITION*>>;

// The partition whose instance the assignment's target names; null when it names none. The settings
// manager must be locked.
const KHD_PARTITION* get_partition_given_acf_instance_assignment(const KHD_DESIGN& design,
                                                                 const ACF_ASSIGNMENT* assignment);

// Root preservation in a design without PR or reserved-core partitions: by a PRESERVE assignment,
// or by a command-line "preserve" value.
bool report_acf_preserves_root_partition(const KHD_DESIGN& design, const KHD_ACF_ASSIGNMENTS& preserves,
                                         bool as_warning);
bool report_cli_preserves_root_partition(const std::vector<std::string>& values, bool as_warning);

namespace KHD_CHECK_DESIGN {

// The instance assignments of the variable, of the top-level entity only when asked, in the order
// the settings manager keeps them.
KHD_ACF_ASSIGNMENTS get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_ENUM variable,
                                                         bool top_level_entity_only);
KHD_ASSIGNMENT_PARTITIONS map_assignments_to_partitions(const KHD_DESIGN& design,
                                                           const KHD_ACF_ASSIGNMENTS& assignments);

// Export files named twice (paths made absolute), and imported files that are also exported.
bool check_for_overwritten_export_files(const KHD_ACF_ASSIGNMENTS& finals,
                                        const KHD_ACF_ASSIGNMENTS& synthesized,
                                        const KHD_ACF_ASSIGNMENTS& kdb_files, bool as_warning);
// Command-line "preserve" values: partition names (not paths) with a valid snapshot.
bool check_for_invalid_preserve_targets(const KHD_DESIGN& design, const std::vector<std::string>& values,
                                        bool as_warning);
// Every target of a PRESERVE, KDB_FILE_PARTITION or EXPORT_PARTITION_SNAPSHOT_FINAL assignment names a
// partition; PRESERVE values are valid snapshots.
bool check_for_invalid_target_partition_for_assignment(const KHD_DESIGN& design,
                                                       ACF_VARIABLE_TYPE_ENUM variable,
                                                       const KHD_ACF_ASSIGNMENTS& assignments,
                                                       bool as_warning);
bool check_for_kdb_file_partition_under_preserved_partition(const KHD_ACF_ASSIGNMENTS& kdb_files);
// A partition database file preserved after "synthesized" may not be imported into several partitions.
bool check_for_post_fit_kdb_used_on_multiple_partitions(const KHD_DATABASE_UTILS::IMPL& impl,
                                                        const KHD_ASSIGNMENT_PARTITIONS& kdb_files,
                                                        bool as_warning);
// No final-snapshot export on, above or below a preserved or imported partition.
bool check_for_export_at_final_invalid_combination(const KHD_ASSIGNMENT_PARTITIONS& finals,
                                                   const KHD_ASSIGNMENT_PARTITIONS& others,
                                                   bool as_warning);
// Warns when the assignment's export file cannot be written.
void check_export_location_is_writable(const ACF_ASSIGNMENT& assignment, const std::string& variable_text);

// Snapshot rules of the design check chain.
bool check_for_prohibited_recompile_of_imported_final(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot,
                                                      bool as_warning);
bool check_preserved_partition_not_postfit_tapped(KHD_DESIGN& design, bool as_warning);
bool check_partition_not_postfit_tapped(const KHD_PARTITION& partition, bool as_warning);
bool check_for_preserved_snapshot_order(KHD_DESIGN& design, KHD_SNAPSHOT snapshot, bool as_warning);

}  // namespace KHD_CHECK_DESIGN
