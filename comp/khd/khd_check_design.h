// The posters every design rule check reports through, and the component's debug lines.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core_msg.h"
#include "khd_startup_tables.h"
#include "store_hdb.h"

class KHD_DESIGN;

// ACF variable -> critical flag (1 critical, 0 important).
using KHD_BASE_ASSIGNMENT_OPTIONS = std::map<int32_t, int32_t>;

// Posts an error, as a warning when as_warning is set, with no report; deletes it.
void khd_post_error_or_warning(MSG_E* error, bool as_warning);

// Posts a message as it was built, with the given report (null at every call); deletes it and
// answers whether something was posted.
bool khd_post_message(MSG_POST* message, MSG_REPORT* report);

// One debug line of the component at the given level.
void khd_debug_printf(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace KHD_CHECK_DESIGN {

// EKHD_INVALID_PRESERVE_SNAPSHOT naming the text (as a warning when asked), once per (partition, text)
// pair in the process.
void report_invalid_preserve_snapshot(const std::string& partition, const std::string& text, bool as_warning);

// Orders instance names by their short hierarchy paths, each path once.
struct IP_HPATH_LESS {
    bool operator()(const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b) const;
};
using IP_AFFECTED_PARTITIONS = std::set<const HDB_INSTANCE_NAME*, IP_HPATH_LESS>;

// The targets of the namespace's IP_COMPONENT assignments whose library matches the category and
// none of the exemptions, in walk order.
std::vector<HDB_INSTANCE_NAME*> find_ip_instances_in_namespace(const HDB_NAMESPACE* ns,
                                                               const IP_CATEGORY& category,
                                                               const std::vector<std::string>& exemptions);
bool report_ips_not_in_root_partition(std::vector<HDB_INSTANCE_NAME*>& instances,
                                      const std::string& category);
bool report_ips_in_different_partitions(std::vector<HDB_INSTANCE_NAME*>& instances,
                                        const std::string& category);
// Posts the message with one sub-message per instance, sorted by short hierarchy path.
void report_ip_hierarchies(MSG_E* message, std::vector<HDB_INSTANCE_NAME*>& instances);
void report_bad_partitions_within_ip(const IP_AFFECTED_PARTITIONS& affected);

// ---- A PR implementation's global assignments against its base compilation.

// The top partition's "base_assignments" settings model, else null.
KDB_MODEL* get_base_assignments_model(KHD_DESIGN& design);
HDB_NAMESPACE* get_base_assignments_namespace(KHD_DESIGN& design);
KHD_BASE_ASSIGNMENT_OPTIONS get_base_assignment_options(bool extended);
// Critical differences are errors and fail; important ones are warnings.
bool verify_global_assignments_against_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base);
bool check_global_assignments_match_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base);
bool compare_global_assignment_with_base(const HDB_OPTION* current, const HDB_OPTION* base,
                                         ACF_VARIABLE_TYPE_ENUM variable, int critical);
bool check_device_matches_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base);
// Source files (types 191 and 47) added or removed against the base post one message each; always
// true.
bool check_source_files_match_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base);
void compare_source_files_with_base(HDB_SOURCE_FILE::TYPE file_type, bool in_base, bool in_current,
                                    const std::string& file_name, bool extended);

}  // namespace KHD_CHECK_DESIGN

// "= \"<value>\"", or "does not exist" for a null option.
std::string describe_option_value(const HDB_OPTION* option);
// "contains file: \"<name>\"", or "does not contain file".
std::string describe_source_file_presence(bool present, const std::string& file_name);
// Appends the compared source files of a that b lacks, in a's order; true when there are none.
bool collect_source_files_missing_in(const HDB_NAMESPACE* a, const HDB_NAMESPACE* b,
                                     std::vector<HDB_SOURCE_FILE*>& missing);

// The namespace's debug dump as JSON text: TAB indent, sorted keys, no trailing newline.
void khd_write_debug_dump(std::ostream& out, const HDB_NAMESPACE& ns);
// The same; a null namespace is an internal error.
void khd_write_debug_dump_of_pointer(std::ostream& out, const HDB_NAMESPACE* ns);

class CDB_ATOM_BOUNDARY_PORT;
class CDB_CHIP_DB_ENTRY;
class HDB_SECTION;
class KHD_PARTITION;
enum DEV_FAMILY_ENUM : int;

// The location index of the boundary port's wire LUT (its "WIRELUT_LOCATION" port metadata through
// the current part's location translator); -1 when it has none.
int32_t khd_get_wirelut_location(const CDB_ATOM_BOUNDARY_PORT* port);

// Instance-name back pointers and option pointers of linked namespaces.
// Whether every instance name of the namespace that records an owning namespace records this one.
bool khd_inames_point_to_namespace(const HDB_NAMESPACE& ns);
// The namespace and every section of its ring.
std::set<const HDB_SECTION*> khd_collect_namespace_sections(const HDB_NAMESPACE& ns);
// The namespace whose ring holds the section.
const HDB_NAMESPACE* khd_get_section_namespace(const HDB_SECTION* section);
// The name of the partition of the current design rooted at the namespace's root, else "_flat".
std::string khd_get_namespace_partition_name(const HDB_NAMESPACE& ns);

namespace KHD_CHECK_DESIGN {

// ---- Device, family and feature rules.
bool check_device_of_partition_snapshot(KHD_DESIGN& design, const KHD_PARTITION& partition);
// EMPTY, PRESERVE and (without PR partitions) KDB_FILE_PARTITION are refused on family 28.
bool check_disabled_feature_for_vt(const KHD_DESIGN& design, DEV_FAMILY_ENUM family);
bool check_for_bad_region_assignments(KHD_DESIGN& design, bool as_warning);
bool check_partition_names_are_valid(KHD_DESIGN& design, bool as_warning);
bool check_no_reserved_core_and_pr_partition(const KHD_DESIGN& design);
// Cache models of partition states must be of a white-listed type; another type stops the process.
bool check_hdb_cache_models_are_white_listed(KHD_DESIGN& design);

// ---- Floorplan rules.
// On family 28 no route region may hold only one of the two columns of a DSP in a row (INI
// khd_skip_split_column_check skips the rule).
bool check_route_region_splits_dsp_column(const KHD_DESIGN& design);
// Read-only partitions of family 48 may not drive one row clock of a row-clock region from two sources.
bool check_for_imported_rowclk_overlap(KHD_DESIGN& design, bool as_warning);
// PR siblings may not touch a common row-clock region; chip is the flat block's entry (may be null).
bool check_for_pr_shared_rowclk_regions(KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip);
// Boundary-port wire LUTs of a hierarchical PR partition may not lie in a PR child's region.
bool check_hpr_wirelut_overlap_with_child_regions(KHD_DESIGN& design, bool as_warning,
                                                  bool skip_missing_place_regions);

// Whether every instance name of the flat block's and the partitions' namespaces points back to its
// own namespace.
bool check_inames_back_pointer_to_namespace(KHD_DESIGN& design);

}  // namespace KHD_CHECK_DESIGN
