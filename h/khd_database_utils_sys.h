// The design's handle on the design database engine, which loads it from and commits it to the
// design database.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "khd_snapshot_sys.h"

class HDB_MODEL_LINKER;
class KDB_PATH;
class HDB_NAMESPACE;
class KHD_DESIGN;
class KHD_PARTITION;
class RDB_TABLE_OBJECT;
class CMP_FACADE;
class FIO_PATH;
class KHD_STATE;
struct KDB_VLNV;
namespace KHD_EXPORT_IMPORT {
struct KHD_EXPORT_BLOCK_SETTING;
}

class KHD_DATABASE_UTILS {
  public:
    struct IMPL;

    enum class LOAD_TYPE : int {
        NORMAL = 0,         // everything, side effects allowed
        LIGHT = 1,          // flat block and partition tree for viewing
        GUI_FLAT_ONLY = 2,  // flat block only
    };

    struct LOAD_SETTING {
        bool checks_as_warnings = false;         // load-time checks post warnings and never fail the load
        bool reread_global_assignments = false;  // re-read the settings file's globals after the flat block
        bool keep_stale_snapshots = false;       // keep snapshots later than the one made current
    };

    // The path filter an archive restore takes: every path except the metadata model's file and its
    // work directory six levels down.
    static const std::string RESTORATION_PATH_FILTER;

    // The engine of the design; the root must hold a design-database service.
    explicit KHD_DATABASE_UTILS(KHD_DESIGN& design);
    ~KHD_DATABASE_UTILS();
    KHD_DATABASE_UTILS(const KHD_DATABASE_UTILS&) = delete;
    KHD_DATABASE_UTILS& operator=(const KHD_DATABASE_UTILS&) = delete;

    // Loads the design at the snapshot: the flat block, then (unless flat only) the partition tree; a
    // normal load also loads the device data, checks the design, makes the snapshot current and
    // merges the partitions' routing, port maps and tile settings. True when loaded or already
    // loaded; false when a step failed (posted, except for "none").
    bool load_design(KHD_SNAPSHOT snapshot, LOAD_TYPE load_type, const LOAD_SETTING& settings);
    // Writes every partition and the flat block as the current snapshot; notify_gui announces the
    // partitions' paths as valid, also after a failure. Unless the commit records a failed stage,
    // check_commit passes first: a refused commit writes nothing and answers false.
    bool commit_design(bool notify_gui);
    // The commit gate: the load's own checks on what a commit at the snapshot would write from this
    // normally loaded design. Every partition netlist a load of the snapshot reads has the snapshot's
    // netlist type; each stored constraint names a node (and terminal) of those netlists; the
    // partitions the commit rewrites hold the models the snapshot needs; preserved output ports have
    // their routing. False, with the load's messages posted, where the snapshot would not load; it
    // writes and deletes nothing.
    bool check_commit(KHD_SNAPSHOT snapshot);
    // The part of the gate that no stage run can change (the load type, netlist types and constraint
    // targets against the netlists and stored states a load of the snapshot reads): checked before a
    // snapshot is made current and its stale snapshots are deleted. A refusal lets go of the write lock
    // that check_loaded_snapshots_unchanged took just before it.
    bool check_snapshot_change(KHD_SNAPSHOT snapshot);
    // Whether a commit now records a failed stage (the flat block is marked compiled with failure):
    // such a commit writes its snapshot without the gate.
    bool commit_records_failure() const;
    // Exports the top partition's subtree and the flat block into the export file, appending the
    // written files.
    bool export_design(const std::string& file, bool backup, std::list<FIO_PATH>& files, bool flag,
                       const std::vector<std::string>& strings, const std::string& text);
    void mark_read_only_a2c_constraints();
    // Writes the partition's subtree into the export folder under the VLNV, children first (those
    // left out by the setting excepted); files receives one entry per state written. design_export:
    // the worker of a whole-design export.
    bool export_ip(const std::string& folder, KHD_PARTITION& partition, const KDB_VLNV& vlnv,
                   std::list<FIO_PATH>& files, const KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING& setting,
                   bool design_export);
    // Imports a partition database archive as the block the target path text names, its own child
    // blocks under new names; imported receives the block's path, then each child's. All or nothing:
    // a failure leaves the project's database and the list as they were. keep: the target's other
    // snapshots stay; from_kdb_file: SDC-preserved states are allowed.
    bool import_ip(const std::string& file, const std::string& target, std::list<KDB_PATH>& imported,
                   bool keep, bool from_kdb_file);
    // Whether the archive may be imported into the partition: true import, false keep the preserved
    // results, empty refused (posted).
    std::optional<bool> check_ip_before_import(const std::string& partition_name, const std::string& hpath,
                                               const std::string& file);
    // Applies the project's entity rebindings and partition renames to the imported partition's stored
    // names and below it; true when something was saved.
    bool perform_eco_on_imported_partition(const KHD_PARTITION& partition);

    // Releases what a load bound for the design; does nothing while a load or unload runs.
    void unload_design();
    bool is_loaded() const;
    // The snapshot and the type of the load that made the design loaded ("none" when not loaded).
    KHD_SNAPSHOT get_loaded_snapshot() const;
    LOAD_TYPE get_load_type() const;
    // The linker with which partition namespaces are linked below their parents; null after an unload.
    HDB_MODEL_LINKER* get_model_linker();
    KHD_SNAPSHOT get_current_snapshot();
    // Takes the write lock and checks that the stored snapshots the design was loaded from are still
    // what is stored (this process's own writes aside); false (posted, naming the refused action as in
    // "commit the design") when another process replaced one since the load or the lock is refused.
    bool check_loaded_snapshots_unchanged(const std::string& action);
    // Makes the snapshot current before a stage writes it: the flat block and the partitions being
    // recompiled move to a new iteration of it and their stale snapshots are deleted (unless kept);
    // the partitions that keep their results become read-only. eco: nothing moves, all writable. False
    // (posted, nothing written) when the stored snapshots the design stands on changed since the load.
    bool set_current_snapshot(KHD_SNAPSHOT snapshot, bool eco, bool keep_stale_snapshots);
    // Deletes the snapshots of the block path (no iteration, no model) that writing the snapshot
    // makes stale; the single form deletes that one snapshot.
    void invalidate_stale_snapshots(const KDB_PATH& path, KHD_SNAPSHOT snapshot);
    void invalidate_stale_snapshot(const KDB_PATH& path, KHD_SNAPSHOT snapshot);
    // Whether the partition's state, or one of its predecessors, was imported.
    static bool partition_was_imported(const KHD_PARTITION& partition);

    // Sets the process's logic-region manager up for the design (nothing in qt mode, without a top
    // netlist or without a current device); always true.
    bool initialize_lregion();
    // Adds the nodes of the preserved (read-only) routing of the partitions to the flat chip entry's
    // hard routing constraints; once per load.
    void mark_hard_routing_constraints();
    // Evaluates the project's "<revision>.<stage>.tcl" when there is one; false only when it failed.
    bool run_setup_script(CMP_FACADE* facade, const std::string& stage);
    // Completion flag of the namespace and validity of the stored state (0 valid, 1 invalid).
    static void set_partition_successfully_compiled(KHD_PARTITION& partition, bool success);
    static void set_flat_successfully_compiled(KHD_STATE& state, bool success);
    // Links every partition's namespace again below its parent's, the root's below the flat block's.
    void relink_names();
    // Finds the clone partitions, records their offsets and moves their atoms into their own regions;
    // false when a clone does not fit its region.
    bool process_clone_partitions();

    // Snapshots of the flat block on disk with a "names" model ("fastforward" and unreadable paths
    // never count), ordered by index; successful_only keeps the successfully compiled ones.
    static std::set<KHD_SNAPSHOT> get_available_snapshots(bool successful_only);
    static KHD_SNAPSHOT get_latest_snapshot();
    static KHD_SNAPSHOT get_latest_successful_snapshot();
    // The latest of them ("none" when there is none), filling the set with all of them when given.
    static KHD_SNAPSHOT get_latest_snapshot(bool successful_only, std::set<KHD_SNAPSHOT>* snapshots);
    // The flat block's state at the snapshot exists, loads and is valid.
    static bool is_successful_compiled_snapshot(KHD_SNAPSHOT snapshot);
    // Loads the partition's subtree for synthesis: light, at the snapshots chosen before, children that
    // are root-recompilable left out.
    bool load_pre_compile_partition_in_syn(KHD_PARTITION& partition);
    // The snapshot to load the partition at for the stage; false when the choice is refused (posted).
    bool get_snapshot_to_load(const KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot,
                              KHD_SNAPSHOT& snapshot) const;
    // Whether a descendant of the partition was emptied.
    static bool partition_has_any_empty_descendant(const KHD_PARTITION* partition);

    // A new table (owned by the caller) with one row per partition whose snapshot was chosen, parents
    // first and indented by depth: name, hierarchy path, type, classification (hidden), preservation,
    // emptied, KDB file. A partition without a choice is left out with its subtree.
    RDB_TABLE_OBJECT* create_partition_summary_table(const std::string& name);
    // The first partition, by id, whose KDB_FILE_PARTITION assignment is exactly the file; null if none.
    KHD_PARTITION* get_partition_for_kdb_file(const std::string& file);
    // The snapshot name the partition is preserved at; "" when none was recorded.
    std::string get_partition_preservation_level(const KHD_PARTITION& partition) const;

    // Posts why a partition name is not acceptable (as warnings when asked) and answers whether it is.
    static bool valid_partition_name(const std::string& name, bool as_warning);
    // The partition's name; for the root partition its PARTITION assignment and name must be
    // "root_partition".
    static bool valid_partition_name(const KHD_PARTITION* partition, bool as_warning);
    // Posts unless the name is "root_partition".
    static bool valid_root_partition_name(const std::string& name, bool as_warning);

    // The load-time check chain on the loaded design at the snapshot, failures posted as errors.
    bool check_design(const KHD_SNAPSHOT& snapshot);
    // Whether every instance name of the design's namespaces points back to its own namespace.
    bool check_inames_back_pointer_to_namespace() const;
    // The periphery IP placement rules on a namespace (the handle itself is not used).
    bool check_ip_things_are_in_root_partition(HDB_NAMESPACE* ns) const;
    bool check_ip_things_are_in_same_partition(HDB_NAMESPACE* ns) const;
    // The partition directives against the design at the snapshot; false when one is invalid (posted).
    bool check_for_bad_preserve_or_kdb_file_partition_directives(KHD_SNAPSHOT snapshot,
                                                                 bool as_warning) const;
    // The partition's interface may not carry a post-fit tap (posted as an error).
    bool check_partition_not_postfit_tapped(KHD_PARTITION* partition) const;
    // The design may not have both PR and reserved-core partitions (see the design rule).
    bool check_for_exclusive_pr_or_cots_partitions() const;
    // All on-chip-termination atoms of the design lie in one netlist (see the design rule).
    bool check_oct_things_are_in_same_partition(bool as_warning) const;
    // No boundary port of the partition drives a veltra register directly.
    static bool check_each_partition_for_no_vepi_reg_connections(const KHD_PARTITION* partition,
                                                                 bool as_warning);
    // Every partition's routing carries its HS/LP tile settings and usage at "final" (families with
    // HS/LP tiles); checked against the flat block's chip, when it has one. False when a vector is
    // missing (posted as an error).
    bool check_for_hslp_settings(KHD_SNAPSHOT snapshot) const;

    // Rebuilds the flat chip entry's routing from the routing models of the partitions' current
    // states (from "routed" on, emptied first), clone partitions relocated when clone reuse is on.
    // dump writes the routings as gzip files. False when a partition's routing cannot be merged; the
    // partitions after it are left out and the chip routing is compressed all the same.
    static bool merge_re_networks(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, bool dump);

    // Writes every partition's stored HS/LP tile settings into the flat chip's and constrains the
    // tiles of partitions first compiled at "final" (families with trait 146; not in unit-test mode).
    static void merge_all_hslp_tile_info(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot);
    static void merge_hslp_tile_info(KHD_DESIGN& design, KHD_PARTITION& partition,
                                     const KHD_SNAPSHOT& snapshot, bool has_pr);
    // Deletes the stored copies of the temporary models of the partition's state.
    void delete_temp_models(const KHD_PARTITION& partition);

    // Creates the empty transceiver reconfiguration source model in the partition's state (its netlist
    // must be modifiable).
    bool create_dynamic_reconfig_model_for_partition(KHD_PARTITION& partition);
    // Copies the settings file of every transceiver atom of the partition's netlist into that model
    // and points the atom at the stored copy. False at the first file that cannot be found (posted)
    // or stored; the atoms before it keep their new references.
    bool populate_dynamic_reconfig_model_for_partition(KHD_PARTITION& partition);

  private:
    std::unique_ptr<IMPL> m_impl;
};

namespace KHD_UTILS {

// Runs the PR row-clock, wire-LUT and imported row-clock region checks, then builds the design's PR
// splitter data when they passed and the family needs it; false when a check failed (posted).
bool initialize_splitter_data(KHD_DESIGN& design);

}  // namespace KHD_UTILS
