// The engine state behind a design's KHD_DATABASE_UTILS.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"
#include "devstore_dev.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_utils_sys.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "store_kdb.h"

class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class KHD_PARTITION;

struct KHD_DATABASE_UTILS::IMPL {
    explicit IMPL(KHD_DESIGN& design);
    ~IMPL();
    IMPL(const IMPL&) = delete;
    IMPL& operator=(const IMPL&) = delete;

    // The description a load prints first; std::out_of_range for a value outside the enumeration.
    static const std::string& get_load_type_description(LOAD_TYPE load_type);

    // The latest snapshot of a block on disk, from "final" down to the minimum ("fastforward" never);
    // with imported_only, only an imported one.
    std::optional<KHD_SNAPSHOT> get_latest_snapshot(const KDB_PATH& path, KHD_SNAPSHOT minimum,
                                                    bool imported_only) const;
    std::optional<KHD_SNAPSHOT> get_latest_snapshot(const KHD_PARTITION& partition, KHD_SNAPSHOT minimum,
                                                    bool imported_only) const;
    // The preservation of a partition: the command line first, then its PRESERVE assignment; "none"
    // when there is none. False when a value is refused (posted).
    bool get_preserve_option_on_partition(const KHD_PARTITION& partition, KHD_SNAPSHOT& snapshot) const;
    bool get_preserve_option_from_command_line(const KHD_PARTITION& partition, KHD_SNAPSHOT& snapshot) const;
    bool get_preserve_snapshot_from_assignment(const std::string& hpath, KHD_SNAPSHOT& snapshot) const;
    // The load-time check chain: the rules in a fixed order, the first failure ending it (with
    // as_warning, downgraded findings may still end it).
    bool check_design(const KHD_SNAPSHOT& snapshot, bool as_warning);
    // The partition directives (PRESERVE, KDB_FILE_PARTITION, the two exports, the command-line
    // "preserve" values) against the design at the snapshot; false when one is invalid (posted).
    bool check_for_bad_preserve_or_kdb_file_partition_directives(KHD_SNAPSHOT snapshot,
                                                                 bool as_warning) const;
    // The snapshot to load a partition at for a stage; fixed at the partition's first success.
    bool get_snapshot_to_load(const KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot,
                              KHD_SNAPSHOT& snapshot);
    // What the choice recorded for a partition name; empty when nothing was.
    std::string get_preservation_level(const std::string& partition_name) const;
    std::string get_partition_kdb_file(const std::string& partition_name) const;

    // Takes the write lock and checks that the stored states the design was loaded from are still what
    // is stored, changed (if at all) by this process's own writes; false (posted, naming the action
    // refused) when another process replaced one since the load, or when the lock is refused.
    bool loaded_snapshots_unchanged(const std::string& action);
    // Whether a commit at s saves the partition's state in place into the earlier snapshot's state.
    bool written_in_place_at(const KHD_PARTITION& partition, KHD_SNAPSHOT s, KHD_SNAPSHOT written) const;
    // The gate's part for the earlier snapshots whose states a commit at s saves in place: each still
    // loads afterwards; false (posted, naming that snapshot) where one would not.
    bool check_snapshots_written_in_place(KHD_SNAPSHOT s);
    // A change refused after loaded_snapshots_unchanged took the write lock for it lets go of it.
    void release_lock_of_refused_change();
    // The service keeps no stamps of what the design loaded and saved (its unload).
    void forget_loaded_stamps();
    // Makes s the current snapshot: the flat block and every partition that is recompiled move to a
    // new iteration of s (stale snapshots of those blocks deleted unless kept); the others become
    // read-only. In ECO mode nothing moves and every partition stays writable.
    // False (posted, nothing written) when the stored snapshots changed since the load.
    bool set_current_snapshot(KHD_SNAPSHOT snapshot, bool eco, bool keep_stale_snapshots);
    // Whether the flat block's state is at another snapshot than s.
    bool is_new_snapshot(KHD_SNAPSHOT snapshot, bool eco) const;
    void start_new_flat_snapshot(KHD_SNAPSHOT snapshot, bool keep_stale_snapshots, bool skip_cached_copy);
    void set_partition_read_only(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, bool new_snapshot, bool eco,
                                 bool keep_stale_snapshots, bool skip_cached_copy);
    // The partition was loaded at s or later.
    bool first_snapshot_at_or_after(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) const;
    void start_new_partition_snapshot(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                      bool keep_stale_snapshots, bool skip_cached_copy);
    // Deletes the snapshots of the block (a path without iteration and model) that writing s makes
    // stale: s up to "final" ("fastforward" kept after "routed"), or "fastforward" alone.
    void invalidate_stale_snapshots(KDB_PATH path, KHD_SNAPSHOT snapshot);
    void invalidate_stale_snapshot(KDB_PATH path, KHD_SNAPSHOT snapshot);
    // An imported, read-only partition whose state holds no port maps: committing writes it again.
    bool needs_port_map_recommit(KHD_PARTITION& partition) const;
    // Whether every option of the namespace's instance names belongs to an assignment of one of its
    // own sections; prints a debug line per foreign one. Uses no engine state.
    static bool check_no_dirty_hdb_option_pointers(const HDB_NAMESPACE& ns, const KHD_PARTITION* partition);

    // Saves every partition into the path its state carries, parents first; false when a save failed
    // (the others are committed all the same).
    bool commit_partition_tree(KHD_SNAPSHOT snapshot);
    // True when the state was saved or needed no save (read-only and no port-map re-commit).
    bool commit_partition(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot);
    // The flat settings saved as "base_assignments" of a writable root of a design with PR partitions.
    void commit_base_assignments_hdb_model_if_needed(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot);
    void commit_partition_u2b2_model(KHD_PARTITION& partition, const KDB_PATH& path, KHD_SNAPSHOT snapshot,
                                     bool recommit);
    // Deletes the stored copies of the state's temporary models; the models stay in the state.
    void delete_temp_models(const KHD_PARTITION& partition);
    // Debug line whether the routing is complete; from "routed" on unplaced atoms are an internal error.
    static void check_snapshot_has_complete_routing(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot);
    // Every boundary crossing of the design mapped on both sides and driven where a driver is
    // expected; true without chip or top netlist, with a partition of several states, or when the
    // INI switch or as_warning suppresses the failure (the messages still go out).
    static bool check_for_dangling_ports(KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip,
                                         KHD_SNAPSHOT snapshot, bool as_warning);
    // Whether debug messages of component "KHD" are shown at the level.
    static bool khd_debug_level_enabled(unsigned level);

    // Loads the partition and, parents first, the subtree below it that its namespace names (children
    // that are root-recompilable left out when asked). A failed child does not stop its siblings.
    bool load_partition_tree(KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot, LOAD_TYPE load_type,
                             bool light, bool skip_root_recompilable);
    // The partition's state at the snapshot chosen for it (posted when it cannot be loaded).
    bool load_partition_state(KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot, KHD_SNAPSHOT& snapshot);
    // (partition name in the symbol namespace "DESIGN", stored atom id) and the loaded atom.
    using ATOM_TARGET = std::pair<std::pair<KSYM_SCOPED_SYMBOL<DESIGN_NS>, uint32_t>, const CDB_ATOM_NODE*>;
    // The rest of load_partition_tree for a partition whose state is loaded at the snapshot; the
    // partition's atom targets are taken from its netlist unless given.
    bool load_loaded_partition_tree(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                    KHD_SNAPSHOT stage_snapshot, LOAD_TYPE load_type, bool light,
                                    bool skip_root_recompilable,
                                    const std::vector<ATOM_TARGET>* atom_targets = nullptr);
    // Brings the loaded state's models into shape: namespace, netlist, SDC and source models and, in
    // normal loads, A2C data, then port maps (on a task) beside routing.
    bool process_models(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, LOAD_TYPE load_type, bool light);
    bool process_hdb(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, bool light);
    // The atom id map of the re-indexed netlist (empty for SGATE netlists and kept ids); null when the
    // partition has no netlist (posted).
    std::unique_ptr<KHD_ATOM_ID_MAP> process_netlist(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                                     bool light);
    bool load_sdc_src_models(KHD_PARTITION& partition);
    // Reads every stored model of a partition's state that a registered handler reads and that is not in
    // memory yet. A model that cannot be read (the store posts why, naming its file) fails the load before
    // any step uses the state: the snapshot's "cannot load" error is posted and the answer is false.
    bool read_stored_models(KDB_STATE& state, KHD_SNAPSHOT snapshot);
    void link_root_namespace_to_flat(HDB_NAMESPACE& root_namespace);
    void link_child_namespace_to_parent(KHD_PARTITION& partition);

    // The device data of a normal load: family and device from the flat chip entry, place-and-route
    // data for a BAK flat state, the configuration-bit databases. False when the flat block has no
    // chip entry or a required configuration is missing (posted).
    bool load_device_data(KHD_SNAPSHOT snapshot);
    // Instance-name back pointers and option pointers of every namespace; internal error otherwise.
    void check_namespace_pointers();
    // The flat block's stored constraints given their live targets and installed in the constraints
    // manager, dumped as text into the next free "_cdb_constraints_after_load_<n>"; the stored copy is
    // emptied. Nothing without a constraints model. False (posted, nothing installed) when a stored
    // target names no node or terminal of the loaded netlists.
    bool process_constraints_after_load(KHD_SNAPSHOT snapshot);
    // Posts why the snapshot cannot be loaded, then the load's error (16546).
    static void post_unloadable(KHD_SNAPSHOT snapshot, const std::string& why);

    // The commit gate (KHD_DATABASE_UTILS::check_commit): the inputs part, which no stage changes,
    // and the results part, checked when the commit is about to write.
    bool check_snapshot_inputs(KHD_SNAPSHOT snapshot);
    bool check_snapshot_results(KHD_SNAPSHOT snapshot);
    // Whether a commit at the snapshot rewrites the partition's state.
    bool partition_rewritten_at(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) const;
    // Whether a load of the snapshot reads the partition's state as it is loaded (rewritten by the
    // commit, or chosen at the same snapshot again), not another stored state of it.
    bool load_reads_loaded_state(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) const;
    // Port maps (on a task) merged beside routing networks and tile settings; false when the routing
    // merge failed. An exception of either side is thrown again once both are done.
    bool merge_split_results(KHD_SNAPSHOT snapshot);

    // False (posted) when the flat netlist was imported in timing-analysis mode.
    bool check_flat_netlist_exportable();
    std::optional<bool> check_ip_before_import(const std::string& partition_name, const std::string& hpath,
                                               const std::string& file) const;
    bool perform_eco_on_imported_partition(KDB_PATH path, std::string hpath);
    // visited: the blocks walked so far, so that a PARTITION cycle of imported blocks ends.
    bool perform_eco_on_imported_partition(KDB_PATH path, std::string hpath, std::set<std::string>& visited);

    // True (posted, naming the refused action) once an unload has released the design.
    bool refuse_after_unload(const char* action) const;

    // Makes the part of the chip entry (may be null) the current device unless it already is.
    void try_load_ddb(const CDB_CHIP_DB_ENTRY* cdb_chip_db);
    // m_user_family from the flat block's chip entry, whose families (and part) are filled from the
    // family setting when its base family is not set.
    void set_user_family_from_chip_db();

    DEV_FAMILY_ENUM m_user_family = static_cast<DEV_FAMILY_ENUM>(0);
    KDB_SERVICE* m_kdb_service = nullptr;
    HDB_MODEL_LINKER* m_model_linker = nullptr;  // owned
    KHD_DESIGN& m_khd_design;
    KHD_SNAPSHOT m_current_snapshot = KHD_SNAPSHOT::NONE;
    // What the last successful load read, while loaded.
    KHD_SNAPSHOT m_loaded_snapshot = KHD_SNAPSHOT::NONE;
    LOAD_TYPE m_load_type = LOAD_TYPE::NORMAL;
    bool m_checks_as_warnings = false;
    bool m_side_effects_allowed = false;
    bool m_lregion_initialized = false;
    bool m_hard_routing_marked = false;  // by mark_hard_routing_constraints since the load
    bool m_minimal_debug = false;
    bool m_full_debug = false;
    bool m_loaded = false;
    // Set by an unload that released the flat namespace: the partition tree lost its names with it, so
    // this design object takes no further load, commit or snapshot change (its owner makes a new one).
    bool m_unloaded = false;
    bool m_check_took_lock = false;  // the last loaded_snapshots_unchanged took the write lock
    // Partition name -> KDB_FILE_PARTITION value, recorded when an imported snapshot is chosen.
    KTL_HASH_LITE<std::string, std::string> m_partition_kdb_files;
    // Partition name -> name of the snapshot it is preserved, imported or inherited at.
    KTL_HASH_LITE<std::string, std::string> m_preservation_levels;
    std::mutex m_mutex;
    // The loaded partitions' atom targets in load order, for giving constraints their targets back; of
    // targets with one key the first counts.
    std::vector<ATOM_TARGET> m_atom_target_map;
};

// Every part between "@"s of an assignment value; adjacent "@"s give empty parts.
std::vector<std::string> khd_split_at_signs(const std::string& value);

class U2B2_PORT_MAP_DB;
namespace KHD_DATABASE_MODEL_UTILS {
// merge_u2b2_port_map for each database in order, without dumps; the databases are copied side by
// side.
void merge_u2b2_port_maps(const std::vector<const U2B2_PORT_MAP_DB*>& sources);
}  // namespace KHD_DATABASE_MODEL_UTILS
