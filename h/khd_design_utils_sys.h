// designhub's design utilities (KHD_UTILS): settings assignment access, partition attribute and
// preservation checks, load-time operations, partition lookup, family features and device
// databases, preserved clock regions.
#pragma once

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "core_fio.h"
#include "devstore_dev.h"
#include "khd_snapshot_sys.h"
#include "store_acf.h"

class HDB_INSTANCE_NAME;
class KHD_PARTITION;

namespace KHD_UTILS {

// ---- Settings assignment access. Every settings read runs under the settings manager's revision
// read lock, taken (and released) here only when the manager holds neither lock.

// The global assignment of the variable for the top-level entity, or null.
ACF_ASSIGNMENT* get_acf_global_assignment(ACF_VARIABLE_TYPE_ENUM type);
// The instance assignment of the variable on a hierarchy path ("|" is the root), or null.
ACF_ASSIGNMENT* get_acf_instance_assignment(ACF_VARIABLE_TYPE_ENUM type, const std::string& hpath);
// The same on an instance: its short path in format 1, then in format 2 ("|" for the top).
ACF_ASSIGNMENT* get_acf_instance_assignment(ACF_VARIABLE_TYPE_ENUM type,
                                            const HDB_INSTANCE_NAME* instance_name);
// Every instance assignment of the variable, in the settings manager's order.
ACF_ASSIGNMENT_LIST get_acf_instance_assignments(ACF_VARIABLE_TYPE_ENUM type);

// Whether a partition imported at the path would lie strictly below a PRESERVE partition ("\w+:"
// qualifiers ignored); a true answer posts EKHD_IMPORT_KDB_UNDER_PRESERVE_PARTITION.
bool is_below_preserved_partition(const std::string& hpath);
// False when a PARTITION assignment targets a path below the given one (case-sensitive).
bool has_no_child_partition(const std::string& hpath);
// Whether the root's KDB_FILE_PARTITION names a partition database file (extension "kdb", any case).
bool root_has_kdb_file_partition();
// The project's IP file (an existing IP_FILE assignment) with the path's file name. The list is
// read once per open project: reset_project_ip_files forgets it.
boost::optional<FIO_PATH> find_project_ip_file(const std::string& path);
void reset_project_ip_files();

}  // namespace KHD_UTILS

namespace KHD_UTILS {

// ---- Family features and device databases.

// Whether the unified hierarchical-design flow applies to the family (INI khd_enable_unified_hd_flow,
// else the family's trait).
bool unified_hd_flow_is_enabled(DEV_FAMILY_ENUM family);
// Loads the current device's placement and routing databases that are not loaded yet. With a flag,
// a failed load is answered through it (false); without one it is an internal error.
void load_place_and_route_ddb(bool* loaded = nullptr);

}  // namespace KHD_UTILS

namespace KHD_UTILS {

// ---- Partition attribute and preservation rules. A broken rule answers false.

// Judges the partition at hpath (not empty) against the project's partition assignments; on false
// the problem is a format with one "%s" for the partition's path. Posts nothing.
bool check_for_incompatible_partition_attributes(const std::string& hpath, std::string& problem);

}  // namespace KHD_UTILS
