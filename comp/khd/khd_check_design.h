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

}  // namespace KHD_CHECK_DESIGN

// The namespace's debug dump as JSON text: TAB indent, sorted keys, no trailing newline.
void khd_write_debug_dump(std::ostream& out, const HDB_NAMESPACE& ns);
// The same; a null namespace is an internal error.
void khd_write_debug_dump_of_pointer(std::ostream& out, const HDB_NAMESPACE* ns);

namespace KHD_CHECK_DESIGN {}  // namespace KHD_CHECK_DESIGN
