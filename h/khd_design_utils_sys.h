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
#include "store_hdb.h"

class CDB_ATOM_NODE;
class KHD_DESIGN;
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
// The PARTITION assignments recorded in the model's namespace, except one on the top itself.
std::vector<HDB_ASSIGNMENT*> get_all_partition_assignments(HDB_MODEL& model);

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
// Points the PARTITION assignment of the partition's root instance at a new VLNV path text.
void update_vlnv_in_partition_hierarchy_assignment(KHD_PARTITION& partition, const std::string& vlnv);

// ---- Family features and device databases.

// The base family of the design's chip database, else of the flat block's FAMILY setting; 0 when
// neither tells one.
DEV_FAMILY_ENUM get_family(const KHD_DESIGN& design);

// Early-access features: the even ones are asked with a design, the odd ones from GUI flows without.
enum EARLY_FEATURE : int {
    EARLY_FEATURE_IPRI = 0,
    EARLY_FEATURE_IPRI_GUI = 1,
    EARLY_FEATURE_ITC = 2,
    EARLY_FEATURE_ITC_GUI = 3,
    EARLY_FEATURE_ITC_EXT = 4,
    EARLY_FEATURE_ITC_EXT_GUI = 5,
};

// Whether the feature is enabled for the family (and, for design features, the design). Family 72
// never has one; a family outside the supported ones, or a design given to a GUI feature or missing
// for a design feature, is an internal error.
bool is_early_feature_enabled(EARLY_FEATURE feature, DEV_FAMILY_ENUM family, const KHD_DESIGN* design);

// Whether the unified hierarchical-design flow applies to the family (INI khd_enable_unified_hd_flow,
// else the family's trait).
bool unified_hd_flow_is_enabled(DEV_FAMILY_ENUM family);
// Loads the current device's placement and routing databases that are not loaded yet. With a flag,
// a failed load is answered through it (false); without one it is an internal error.
void load_place_and_route_ddb(bool* loaded = nullptr);

// ---- Partition attribute and preservation rules. A broken rule answers false.

// Judges the partition at hpath (not empty) against the project's partition assignments; on false
// the problem is a format with one "%s" for the partition's path. Posts nothing.
bool check_for_incompatible_partition_attributes(const std::string& hpath, std::string& problem);
// User partitions need a family that allows them (or INI khd_enable_partitions, read once per
// process); posts EKHD_USER_PARTITIONS_NOT_SUPPORTED.
bool check_user_partitions_supported(KHD_DESIGN& design, DEV_FAMILY_ENUM family);
// A root taken from "root_partition.kdb" needs a user partition below it; posts
// EKHD_ROOT_PARTITION_KDB_NO_USER_PARTITION.
bool check_root_kdb_file_partition_has_user_partition(KHD_DESIGN& design);
// A partition may not be preserved earlier than its parent when the parent's snapshot is later than
// the one being loaded; posts EKHD_PRESERVED_SNAPSHOT_OF_PARENT_PARTITION_IS_LATER_THAN_CHILD.
bool check_parent_preservation_not_later_than_child(const KHD_PARTITION& partition, KHD_SNAPSHOT own,
                                                    KHD_SNAPSHOT parent_snapshot, KHD_SNAPSHOT load);

// ---- Load-time operations of the design database engine.

// Hands the text of the variable's option (385 or 845) to the process INI layer; nothing without one.
void apply_ini_vars_from_option(HDB_OPTION_INTERFACE* options, ACF_VARIABLE_TYPE_ENUM variable);
// The child takes its parent's VLNV with its own name less a leading "<parent name>_"; when the
// parent's chosen snapshot is not later than the requested one, its PARTITION assignment follows.
// Partitions of vendor "_compiler" keep theirs.
void derive_child_vlnv(KHD_SNAPSHOT parent_chosen, KHD_SNAPSHOT requested, KHD_PARTITION& child);
// Copies the partition's MIF and HEX source files the flat block does not have yet.
void copy_mif_hex_file_asgns_to_flat(HDB_NAMESPACE& flat, const HDB_NAMESPACE& partition);

// ---- Partition lookup and hierarchy mapping.

// The partition that holds the instance at the hierarchy path: the partition of that path itself,
// else the one whose namespace the instance belongs to; none for an unknown path.
boost::optional<KHD_PARTITION&> find_partition(KHD_DESIGN& design, const std::string& hpath);
// The same instance in the target namespace (looked up by its path in the design of the empty name);
// internal error when it has none there.
HDB_INSTANCE_NAME* find_alias_in_namespace(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE& target_namespace);
// The one black box of the parent's netlist standing for the child partition rooted at the
// instance; none or several are internal errors.
CDB_ATOM_NODE* find_partition_blackbox_in_parent(HDB_INSTANCE_NAME* child_root, KHD_PARTITION* parent);
// Whether every black box of the partition's netlist roots a partition (true in unit-test mode).
bool validate_blackbox_partitions(KHD_DESIGN& design, KHD_PARTITION* partition);
// The deepest partition above or at both (null when either is null); partitions of two trees are an
// internal error.
KHD_PARTITION* get_lowest_common_ancestor_partition(KHD_PARTITION* a, KHD_PARTITION* b);
// The number of ancestors (0 for the root).
int get_partition_depth(const KHD_PARTITION& partition);
// The partition owning a placement region: by the region's name as a partition path, else by its
// first member as a partition root; null otherwise.
const KHD_PARTITION* get_partition_for_lregion(KHD_DESIGN& design, int region_id);
// Whether the partition or one of its ancestors is recompilable (false for null).
bool is_contained_by_pr_partition(const KHD_PARTITION* partition);
// Recompilable and not reserved core.
bool is_non_cots_pr_partition(const KHD_PARTITION& partition);
std::vector<const KHD_PARTITION*> get_non_cots_pr_partitions(const KHD_DESIGN& design);
// Whether some partition holds a BBIC state.
bool has_bbic_partitions(const KHD_DESIGN& design);
// Whether EMPTY is set on the partition's root instance.
bool partition_is_empty(const KHD_PARTITION& partition);

// ---- Preserved clock regions.

// From the routed snapshot on, gives every clock input of a user-visible child partition the clock
// region its driver's spine clocks cover, recorded on the input's atom inside the partition the first
// time, and warns (WKHD_DIFFERENT_PRESERVED_CLOCK_REGION) when a recorded region differs from the
// current one. Needs the flat block's chip database and the current device's route information.
void process_preserved_clock_regions(KHD_DESIGN& design);

}  // namespace KHD_UTILS
