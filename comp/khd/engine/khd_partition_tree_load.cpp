// Loading a design's partitions, parents first: each partition's state, its models brought into
// shape (settings namespace, netlist, SDC and source models, A2C data, routing and port maps), then
// the children its namespace names. The children's states are loaded in order, their model files read
// side by side on tasks, and each child is brought into shape in order (its own children with it) as
// soon as its files are read.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ksym.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "engine/khd_model_processing.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

// Read once per process: atom ids keep their stored values and the port maps follow them.
bool lock_vepi_to_re_flow() {
    static const bool on = cfg_is_on("bk_lock_vepi_to_re_flow", false);
    return on;
}

std::string vlnv_path(const KHD_PARTITION& partition) {
    return partition.get_vlnv().to_path_string();
}

// Needs a state that load_partition_state has loaded: the pointer is followed without a check.
KDB_STATE& kdb_state_of(KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
}

// The models a load goes on to read, in the order it reads them: a normal load reads every stored
// model of the state.
std::vector<std::string> models_to_preload(const KDB_STATE& state, KHD_SNAPSHOT snapshot,
                                           KHD_DATABASE_UTILS::LOAD_TYPE load_type) {
    // The netlist must stay first and the namespace second. MODEL_READS finds them by these
    // positions, both to list the atom targets and to join the two.
    std::vector<std::string> names{khd_default_model_name<CDB_ATOM_KDB_MODEL>(),
                                   khd_default_model_name<HDB_MODEL>()};
    // The other load types stop in process_models before A2C data, port maps and routing, so
    // reading those files early would be wasted work.
    if (load_type != KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL)
        return names;
    if (snapshot >= KHD_SNAPSHOT::PLANNED) {
        // Named here without asking whether they are stored. One that cannot be read leaves its
        // slot empty, and the checks of the load then decide whether it was needed.
        names.emplace_back(U2B2_MAPPING_MODEL::s_model_type_string);
        names.emplace_back(CDB_ROUTING_MODEL::s_model_type_string);
    }
    // Adds what is not listed yet. If the headers name the netlist, the namespace and an SDC
    // model, just the SDC model is appended, and no file is read by two tasks.
    for (const KDB_MODEL_HEADER& header : state.get_stored_headers())
        if (std::find(names.begin(), names.end(), header.get_name()) == names.end())
            names.push_back(header.get_name());
    return names;
}

using ATOM_TARGET = KHD_DATABASE_UTILS::IMPL::ATOM_TARGET;

KSYM partition_symbol(const KHD_PARTITION& partition) {
    return KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), partition.get_partition_name());
}

// Appends the (partition, atom id) targets of the netlist's own atoms.
void append_atom_targets(std::vector<ATOM_TARGET>& targets, const KSYM_SCOPED_SYMBOL<DESIGN_NS>& symbol,
                         const CDB_ATOM_NETLIST& netlist) {
    targets.reserve(targets.size() + netlist.local_nodes().size());
    // Atoms of child netlists are left out here; they are listed under the child's own symbol when
    // that partition is loaded.
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL))
        targets.emplace_back(std::make_pair(symbol, atom->get_id()), atom);
}

// The models of one partition's loaded state, read from their files side by side on tasks while the
// load goes on. A model that cannot be read is left to the load, which reads it again and posts why.
// The task that reads the netlist lists its atom targets; an atom netlist finds its instance names in
// the namespace read beside it, on the task that reads the second of the two.
class MODEL_READS {
  public:
    // Starts the reads at once, so the partition's state must be loaded before and must stay in
    // place until finish or the destructor has waited for them.
    MODEL_READS(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, KHD_DATABASE_UTILS::LOAD_TYPE load_type)
        : m_atoms(snapshot >= KHD_SNAPSHOT::SYNTHESIZED), m_symbol(partition_symbol(partition)) {
        KDB_STATE& state = kdb_state_of(partition);
        for (std::string& name : models_to_preload(state, snapshot, load_type))
            m_reads.push_back({&state, std::move(name), nullptr});
        // A second loop, because the tasks hold references into m_reads: the list must have its
        // final size before the first task starts, or its growth would move the elements under
        // them.
        for (size_t i = 0; i < m_reads.size(); ++i)
            m_group.run([this, i] {
                READ& read = m_reads[i];
                read.model = read.state->read_stored_model_quietly(read.name);
                // Done before the counter goes down, so the atoms are never listed while the other
                // task is setting the namespace on the same netlist.
                if (i == 0)
                    list_atom_targets();
                // fetch_sub gives the value before the subtraction. The first of the two tasks to
                // finish sees 2 and goes on; the second sees 1 and joins them, whichever of the
                // two it is. A failed read counts down as well, and resolve_names then finds a
                // null model.
                if (i < 2 && m_names_and_netlist.fetch_sub(1) == 1)
                    resolve_names();
            });
    }
    // The running tasks hold a pointer to this object, so it must stay where it was built. That is
    // why the children's reads are kept behind unique_ptr.
    MODEL_READS(const MODEL_READS&) = delete;
    MODEL_READS& operator=(const MODEL_READS&) = delete;
    // Waits for the reads; each model arrives in its state in the order the load would read it. The
    // atom targets of the netlist read, or null.
    const std::vector<ATOM_TARGET>* finish() {
        // Throws again what a task has thrown, in which case no model has been put into the state
        // yet.
        m_group.wait();
        // Works through the list in order, not in the order in which the reads ended, so the state
        // is filled the same way on each run. The state takes over the released pointer.
        for (READ& read : m_reads)
            if (read.model != nullptr)
                read.state->put_model(read.model.release());
        // The pointer leads into this object and is good for as long as the object lives. A
        // netlist without atoms gives an empty list, not null; null tells the load to list the
        // atoms itself.
        return m_targets_listed ? &m_targets : nullptr;
    }

  private:
    // Each task writes the model of its own element, so the reads need no lock. The pointer is
    // null until then, and stays null if the file could not be read.
    struct READ {
        KDB_STATE* state;
        std::string name;
        std::unique_ptr<KDB_MODEL> model;
    };
    // The netlist and the names come first among the reads.
    CDB_ATOM_NETLIST* netlist_read() const {
        // To be called once the first read is done. A failed read is covered, since a dynamic_cast
        // of null gives null.
        auto* atoms = dynamic_cast<CDB_ATOM_KDB_MODEL*>(m_reads[0].model.get());
        return atoms != nullptr && atoms->get_type() == CDB_ATOM_KDB_MODEL::s_model_type_string
                   ? atoms->get_atom_netlist()
                   : nullptr;
    }
    void list_atom_targets() {
        const CDB_ATOM_NETLIST* netlist = netlist_read();
        if (netlist == nullptr)
            return;
        append_atom_targets(m_targets, m_symbol, *netlist);
        m_targets_listed = true;
    }
    void resolve_names() {
        CDB_ATOM_NETLIST* netlist = netlist_read();
        auto* names = dynamic_cast<HDB_MODEL*>(m_reads[1].model.get());
        // Before SYNTHESIZED m_atoms is false and nothing is joined. Any missing part is passed
        // over without a message, as the load goes through the same models later and reports it.
        if (!m_atoms || netlist == nullptr || names == nullptr ||
            names->get_type() != HDB_MODEL::s_model_type_string || names->get_namespace() == nullptr)
            return;
        // process_netlist makes the same call later on the loading thread; making it here as well
        // moves the work of finding the names onto the task.
        netlist->set_namespace(names->get_namespace());
    }

    const bool m_atoms;
    const KSYM_SCOPED_SYMBOL<DESIGN_NS> m_symbol;
    std::vector<ATOM_TARGET> m_targets;
    bool m_targets_listed = false;
    // How many of the first two reads are still unfinished; it has to match the two positions
    // tested in the constructor.
    std::atomic<int> m_names_and_netlist{2};
    std::vector<READ> m_reads;
    // Destroyed first: a load left by an exception cancels the reads not started and waits for the
    // others.
    tbb::task_group m_group;
};

}  // namespace

// Entry for the top of a tree. The state comes first because the reads are taken from it, then the
// models, then everything that changes shared design data. Children do not come back through here
// but go through load_partition_state and load_loaded_partition_tree, so that their files can be
// read side by side.
bool KHD_DATABASE_UTILS::IMPL::load_partition_tree(KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot,
                                                   LOAD_TYPE load_type, bool light,
                                                   bool skip_root_recompilable) {
    GEN_PROFILER profiler("KHD", "load_partition_tree", "Databases");
    KHD_SNAPSHOT snapshot = KHD_SNAPSHOT::NONE;
    if (!load_partition_state(partition, stage_snapshot, snapshot))
        return false;
    // Must live until the call below returns, because finish hands out a pointer to the target
    // list inside it.
    MODEL_READS reads(partition, snapshot, load_type);
    return load_loaded_partition_tree(partition, snapshot, stage_snapshot, load_type, light,
                                      skip_root_recompilable, reads.finish());
}

// Loads the state alone, without its models, and sets snapshot to the one chosen for this
// partition. Failures are posted in here, apart from one in choosing the snapshot, so callers just
// pass on the false.
bool KHD_DATABASE_UTILS::IMPL::load_partition_state(KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot,
                                                    KHD_SNAPSHOT& snapshot) {
    // A namespace already present means that the partition has been loaded; a second load over it
    // is a mistake of the caller, not a fault in the stored data.
    if (partition.get_state(KHD_PARTITION::s_unspecified).has_hdb())
        KHD_INTERNAL_ERROR("Load_partition_tree is called on a loaded partition");

    snapshot = KHD_SNAPSHOT::NONE;
    if (!get_snapshot_to_load(partition, stage_snapshot, snapshot))
        return false;
    const std::string name = partition.get_partition_name();
    const std::string snapshot_name = snapshot.to_string();
    const KHD_PARTITION* parent = partition.get_parent();
    khd_debug_printf(2, "Loading partition %s (ss %s) with parent %s", name.c_str(), snapshot_name.c_str(),
                     parent != nullptr ? parent->get_partition_name().c_str() : "<none>");
    khd_post_message(khd_msg_loaded_partition_from_snapshot(snapshot_name, name), nullptr);
    // A block that names itself below itself (an archive imported into one of its own partitions)
    // would make the walk endless.
    for (const KHD_PARTITION* above = parent; above != nullptr; above = above->get_parent())
        if (above->get_vlnv() == partition.get_vlnv()) {
            // The block is compared with its ancestors alone. A chain A, B, A is refused at the
            // second A, while two sibling partitions made from the same block are allowed.
            MSG_E* message = khd_msg_cannot_load_partition_state(name, snapshot_name);
            message->add_msg(
                khd_msg_string_message("Block \"" + partition.get_vlnv().name + "\" contains itself."));
            khd_post_message(message, nullptr);
            return false;
        }

    // Filled by load_state to tell a database that is not compatible from one that cannot be
    // loaded. The first has its own message; the second is worded for the design at the root and
    // for the partition below it.
    bool not_compatible = false;
    if (!partition.load_state(snapshot_name, m_kdb_service, &not_compatible)) {
        if (not_compatible)
            khd_post_message(khd_msg_database_not_bak(name, snapshot_name), nullptr);
        else if (parent == nullptr)
            khd_post_message(khd_msg_cannot_load_design_state(snapshot_name), nullptr);
        else
            khd_post_message(khd_msg_cannot_load_partition_state(name, snapshot_name), nullptr);
        return false;
    }
    // A state stays marked invalid when the stage writing it never committed (a process killed midway).
    if (kdb_state_of(partition).get_validity() != 0 && !m_checks_as_warnings) {
        // With m_checks_as_warnings set this is passed over and the load goes on; process_hdb
        // treats a namespace that did not complete in the same way.
        khd_post_message(khd_msg_partition_compilation_failed(snapshot_name, partition.get_partition_hpath()),
                         nullptr);
        return false;
    }
    return true;
}

// Goes through the tree depth first, a parent's models before its children: a child needs the
// parent's linked namespace to attach to and, when the parent has a netlist, the black box in it.
bool KHD_DATABASE_UTILS::IMPL::load_loaded_partition_tree(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                                          KHD_SNAPSHOT stage_snapshot, LOAD_TYPE load_type,
                                                          bool light, bool skip_root_recompilable,
                                                          const std::vector<ATOM_TARGET>* atom_targets) {
    // The targets must be taken before process_models, which renumbers the atoms: their keys carry
    // the stored ids.
    if (atom_targets != nullptr) {
        m_atom_target_map.insert(m_atom_target_map.end(), atom_targets->begin(), atom_targets->end());
    } else if (partition.has_netlist()) {
        // Used when the early read brought no netlist but the partition can still supply one.
        append_atom_targets(m_atom_target_map, partition_symbol(partition), partition.get_netlist());
    }

    if (load_type == LOAD_TYPE::NORMAL) {
        // Comes before the check below, which looks at the routing and port maps that the state
        // now holds.
        if (!read_stored_models(kdb_state_of(partition), snapshot))
            return false;
        if (const std::string unfit =
                KHD_DATABASE_MODEL_UTILS::models_unfit_for_snapshot(partition, snapshot);
            !unfit.empty()) {
            khd_debug_printf(2, "%s", unfit.c_str());
            khd_post_message(khd_msg_cannot_load_database(snapshot.to_string()), nullptr);
            return false;
        }
    }
    // Has to precede the discovery, which works on the partition's namespace after it has been
    // checked and linked.
    if (!process_models(partition, snapshot, load_type, light))
        return false;
    if (!m_khd_design.discover_partitions(partition.get_hdb()))
        return false;
    // Can be tested only after the discovery, as it compares black boxes with the partitions now
    // known. A design without a chip database skips the test.
    if (m_khd_design.get_flat().has_chip_db() &&
        !KHD_UTILS::validate_blackbox_partitions(m_khd_design, &partition)) {
        post_unloadable(snapshot, "A CDB_ATOM_BLACKBOX does not have an associated partition");
        return false;
    }

    // The children's states in order; their models are read side by side, and each child's subtree is
    // loaded in order as soon as its own models are in.
    std::vector<KHD_PARTITION*> children;
    // Kept in step with children by index. A child that is skipped is in none of the three lists,
    // and one whose state failed is in all of them.
    std::vector<KHD_SNAPSHOT> snapshots;
    std::vector<bool> state_loaded;
    for (KHD_PARTITION& child : partition.children()) {
        if (skip_root_recompilable && child.is_root_recompilable())
            continue;
        KHD_SNAPSHOT child_snapshot = KHD_SNAPSHOT::NONE;
        children.push_back(&child);
        // A failure is noted and the loop goes on, so the remaining children's states are tried
        // and their messages posted in the same pass.
        state_loaded.push_back(load_partition_state(child, stage_snapshot, child_snapshot));
        snapshots.push_back(child_snapshot);
    }
    // A child whose state did not load keeps a null entry, and no task is started for it.
    std::vector<std::unique_ptr<MODEL_READS>> reads(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        if (state_loaded[i])
            reads[i] = std::make_unique<MODEL_READS>(*children[i], snapshots[i], load_type);

    bool result = true;
    for (size_t i = 0; i < children.size(); ++i) {
        // Waits for this child's files alone; those of later children go on being read while this
        // subtree is brought into shape.
        const std::vector<ATOM_TARGET>* atom_targets = reads[i] != nullptr ? reads[i]->finish() : nullptr;
        // Room for siblings of the same size, at least doubling: room never used is never touched,
        // and the table is not copied once per child.
        if (atom_targets != nullptr) {
            // With 50 targets held and three children of 100 each, the first asks for 50 + 100 * 3
            // = 350. If the children have no partitions of their own, the second asks for 150 +
            // 100 * 2 = 350, which already fits, and nothing is copied.
            const size_t wanted = m_atom_target_map.size() + atom_targets->size() * (children.size() - i);
            if (wanted > m_atom_target_map.capacity())
                m_atom_target_map.reserve(std::max(wanted, 2 * m_atom_target_map.capacity()));
        }
        // Evaluated even after a sibling has failed, so that one load reports the trouble in all
        // the children; the failure itself is kept in result.
        const bool loaded = state_loaded[i] &&
                            load_loaded_partition_tree(*children[i], snapshots[i], stage_snapshot, load_type,
                                                       light, skip_root_recompilable, atom_targets);
        // Frees the child's target list, by now copied into m_atom_target_map, before the next
        // child is taken up. atom_targets must not be used after this.
        reads[i].reset();
        result = result && loaded;
        // Once one child has failed, this is left out for that child and for those after it.
        if (result)
            KHD_UTILS::derive_child_vlnv(snapshot, stage_snapshot, *children[i]);
    }
    return result;
}

// The order matters: the namespace is checked and linked first, the netlist is then tied to it and
// renumbered, and the remaining steps use the id map that comes out of that.
bool KHD_DATABASE_UTILS::IMPL::process_models(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                              LOAD_TYPE load_type, bool light) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::process_models", "Databases");
    if (load_type == LOAD_TYPE::GUI_FLAT_ONLY)
        KHD_INTERNAL_ERROR("load_type != LOAD_TYPE::GUI_FLAT_ONLY");
    kdb_state_of(partition).delete_models_when_cleared();

    if (!process_hdb(partition, snapshot, light))
        return false;
    // Null means failure. An empty map is a good result, given for synthesis-gate netlists and
    // when the stored ids are kept.
    const std::unique_ptr<KHD_ATOM_ID_MAP> atom_id_map = process_netlist(partition, snapshot, light);
    if (atom_id_map == nullptr)
        return false;
    if (!load_sdc_src_models(partition))
        return false;
    // The other load types are complete here, with namespace, netlist, SDC and source models but
    // no A2C data, port maps or routing.
    if (load_type != LOAD_TYPE::NORMAL)
        return true;

    // Reaches the port-map step as load_singletons, so a light load fits the model's locations to
    // the new ids without writing them to the configuration manager.
    const bool normal = !light;
    // Finished before the two parallel steps start, because it works on the same netlist and a
    // failure here should end the load before they begin.
    if (!KHD_DATABASE_MODEL_UTILS::process_a2c(partition, *atom_id_map, snapshot, normal, m_full_debug))
        return false;

    // Port maps on a task, routing on this thread; the walk goes on once both are done. The group
    // carries an exception of either side to the wait, which throws it again.
    KHD_STATE& flat = m_khd_design.get_flat();
    // The context is named so that the routing side can ask about it: if the port-map task has
    // already thrown, the group is cancelled and the routing is not started. Both lambdas refer to
    // locals, so the wait must come before the return.
    tbb::task_group_context context;
    tbb::task_group group(context);
    group.run([&] {
        KHD_DATABASE_MODEL_UTILS::process_u2b2_maps(partition, *atom_id_map, snapshot, normal, flat,
                                                    m_full_debug);
    });
    group.run_and_wait([&] {
        if (!context.is_group_execution_cancelled())
            KHD_DATABASE_MODEL_UTILS::process_routing_model(partition, *atom_id_map, flat, snapshot, normal);
    });

    if (m_full_debug)
        KHD_DEBUG::dump_preserved_slacks(partition, snapshot, true);
    return true;
}

bool KHD_DATABASE_UTILS::IMPL::process_hdb(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, bool light) {
    GEN_PROFILER profiler("KHD", "process_hdb", "Databases");
    // Reported on the debug channel alone; the caller just sees the load fail.
    if (!partition.has_hdb()) {
        khd_debug_printf(2, "While loading partition \"%s:\" block %s is missing HDB",
                         partition.get_hpath().c_str(), vlnv_path(partition).c_str());
        return false;
    }
    HDB_NAMESPACE& hdb = partition.get_hdb();
    if (!hdb.complete_successfully() && !m_checks_as_warnings) {
        khd_post_message(
            khd_msg_partition_compilation_failed(snapshot.to_string(), partition.get_partition_hpath()),
            nullptr);
        return false;
    }
    HDB_NAMESPACE& flat_hdb = m_khd_design.get_flat().get_hdb();
    // Done once per tree, for the root, and before the linking, so that the name manager is
    // already set to this design's root namespace when the children follow.
    if (!partition.has_parent())
        KHD_DATABASE_MODEL_UTILS::process_hdb_cap(hdb, &flat_hdb, !light);
    // With the setting on, the partition's chip takes the device name of the flat block. If either
    // chip or the flat device is missing, the partition keeps its own.
    if (snapshot == KHD_SNAPSHOT::SYNTHESIZED && cfg_is_on("khd_enable_device_change_workaround", false)) {
        const HDB_CHIP* flat_chip = flat_hdb.get_chip();
        HDB_CHIP* chip = hdb.get_chip();
        if (flat_chip != nullptr && flat_chip->get_device() != nullptr && chip != nullptr)
            chip->set_device(flat_chip->get_device()->get_name());
    }
    if (partition.has_parent())
        link_child_namespace_to_parent(partition);
    else
        link_root_namespace_to_flat(hdb);
    if (m_full_debug)
        KHD_DEBUG::dump_hdb(partition, snapshot, true);
    return true;
}

void KHD_DATABASE_UTILS::IMPL::link_root_namespace_to_flat(HDB_NAMESPACE& root_namespace) {
    KHD_ASSERT(m_model_linker != nullptr);
    // The upper side goes first and the root of the lower namespace second, as in
    // link_child_namespace_to_parent.
    m_model_linker->link(m_khd_design.get_flat().get_hdb().get_root(), root_namespace.get_root());
    khd_debug_printf(2, "Linked root partition's namespace to the flat block's namespace.");
}

void KHD_DATABASE_UTILS::IMPL::link_child_namespace_to_parent(KHD_PARTITION& partition) {
    KHD_ASSERT(m_model_linker != nullptr);
    HDB_INSTANCE_NAME* partition_iname = partition.get_instance_name();
    KHD_PARTITION* parent_partition = partition.get_parent();
    // Climbs past ancestors that have neither a namespace nor the mark of a user partition. It
    // stops at the first one with either, since the link needs a namespace that is really there.
    while (parent_partition != nullptr && !parent_partition->has_hdb() &&
           !parent_partition->is_user_partition())
        parent_partition = parent_partition->get_parent();
    KHD_ASSERT(parent_partition != nullptr);
    // The instance name can belong to another namespace than that of the ancestor found. The
    // matching name is then looked up by its short path from the top partition's root across
    // linked namespaces, which works because the ancestors have been linked before their children.
    if (partition_iname->get_namespace() != &parent_partition->get_hdb()) {
        partition_iname = m_khd_design.get_top_partition().get_hdb().get_root()->find_in_descendants(
            partition_iname->get_short_hpath(), false, HDB_SCOPE_LINKED);
        KHD_ASSERT(partition_iname);
        KHD_ASSERT(partition_iname->get_namespace() == &parent_partition->get_hdb());
    }
    m_model_linker->link(partition_iname, partition.get_hdb().get_root());
    khd_debug_printf(2, "Linked namespace for child partition '%s' to parent at '%s'.",
                     partition.get_instance_name()->get_short_hpath().c_str(),
                     partition_iname->get_short_hpath().c_str());
}

// Returns the map from stored to new atom ids, or null after posting why the netlist cannot be
// used. The caller must not take an empty map for a failure.
std::unique_ptr<KHD_ATOM_ID_MAP> KHD_DATABASE_UTILS::IMPL::process_netlist(KHD_PARTITION& partition,
                                                                           KHD_SNAPSHOT snapshot,
                                                                           bool light) {
    GEN_PROFILER profiler("KHD", "process_netlist", "Databases");
    const bool lock_ids = lock_vepi_to_re_flow();
    KDB_STATE& kdb_state = kdb_state_of(partition);
    if (const std::string unfit = KHD_DATABASE_MODEL_UTILS::netlist_unfit_for_snapshot(partition, snapshot);
        !unfit.empty()) {
        post_unloadable(snapshot, unfit);
        return nullptr;
    }

    if (snapshot < KHD_SNAPSHOT::SYNTHESIZED) {
        khd_debug_printf(2, "Processing SGATES netlist ...");
        // The check above has already established that this model and its hierarchy exist, so the
        // assertions guard that agreement and not the stored data.
        auto* sgates_model =
            dynamic_cast<CDB_SGATE_KDB_MODEL*>(kdb_state.get_model(CDB_SGATE_KDB_MODEL::s_model_type_string));
        KHD_ASSERT(sgates_model);
        CDB_HIERARCHY_BASE* hier = sgates_model->get_sgate_hierarchy();
        KHD_ASSERT(hier);
        hier->set_namespace(&partition.get_hdb());
        return std::make_unique<KHD_ATOM_ID_MAP>();
    }

    auto atom_id_map = std::make_unique<KHD_ATOM_ID_MAP>();
    if (!partition.has_parent()) {
        // Parents load first, so the root's netlist starts the id space.
        CDB_ATOM_NODE::reset_next_id();
        CDB_ATOM_NODE::forbid_id_manipulation();
        CDB_ATOM_FACTORY_SINGLETON_POOL::release_singleton_pool();
    }
    KHD_STATE& flat = m_khd_design.get_flat();
    if (kdb_state.get_compatible()) {
        // A compatible state needs a current device. If there is none yet, one is created from the
        // device named by the flat block's chip.
        if (DMGR_UTILITY::get_current_device() == nullptr) {
            const HDB_CHIP* flat_chip = flat.get_hdb().get_chip();
            const std::string device_name = flat_chip != nullptr && flat_chip->get_device() != nullptr
                                                ? flat_chip->get_device()->get_name()
                                                : std::string();
            // A name that is not a known device part creates nothing, and the test below then ends
            // the load.
            if (dstr_exists_dev_part_enum_by_string(device_name))
                DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string(device_name));
        }
        if (DMGR_UTILITY::get_current_device() == nullptr)
            KHD_INTERNAL_ERROR(
                "Something is wrong while loading version-compatible partition database file.");
        KHD_UTILS::load_place_and_route_ddb();
    }

    CDB_ATOM_NETLIST& netlist = partition.get_netlist();
    khd_debug_printf(2, "Processing netlist with %u nodes",
                     static_cast<unsigned>(netlist.size(CDB_TRAVERSE::FLATTEN)));
    netlist.set_namespace(&partition.get_hdb());
    KHD_ASSERT(netlist.get_own_all_nodes());
    netlist.sanity_check(0);

    // Null when the flat block has no chip database; the renumbering still takes place, and just
    // the registration of the root's entry is skipped.
    CDB_CHIP_DB_ENTRY* chip_db = flat.has_chip_db() ? &flat.get_chip_db() : nullptr;
    if (!lock_ids) {
        KHD_ATOM_ID_MAP& map = *atom_id_map;
        map.reserve(netlist.local_nodes().size());
        // All partitions draw on the one counter that was reset for the root, so ids that two
        // stored netlists have in common become different ones in the loaded design.
        netlist.reindex_ids(CDB_ATOM_NODE::s_next_id, [&map](CDB_ATOM_ID old_id, CDB_ATOM_ID new_id) {
            const int key = static_cast<int>(old_id);
            // The first pair given for an old id stays: if 5 is reported as becoming 20 and then
            // 21, the map keeps 20.
            if (map.find(key) == nullptr)
                map.set(key, static_cast<int>(new_id));
        });
        netlist.set_chip_db_entry(chip_db);
    }

    // The root's netlist becomes that of the chip entry, while a child's is hung into the black
    // box that stands for it in its parent.
    if (!partition.has_parent()) {
        if (chip_db != nullptr)
            KHD_DATABASE_MODEL_UTILS::set_chip_entry(netlist, *chip_db, &flat.get_hdb(), !light);
        else
            khd_debug_printf(2, "BEWARE: chip_db initialization is skipped!");
    } else {
        KHD_PARTITION& parent = partition.get_parent_ref();
        // A parent without an atom netlist has no black box to fill; the child is then left
        // unattached and the load goes on.
        if (parent.has_netlist()) {
            CDB_ATOM_NODE* blackbox =
                KHD_UTILS::find_partition_blackbox_in_parent(partition.get_instance_name(), &parent);
            if (blackbox == nullptr || !blackbox->is_blackbox()) {
                post_unloadable(snapshot, "While loading partition \"" + partition.get_hpath() +
                                              "\" with block " + vlnv_path(partition) +
                                              ": cannot find corresponding component in parent netlist");
                return nullptr;
            }
            // The cast relies on the is_blackbox test above, and must not be moved ahead of it.
            static_cast<CDB_ATOM_BLACKBOX*>(blackbox)->set_child_netlist(&netlist);
        }
    }

    if (m_minimal_debug && !gen_get_is_qt())
        KHD_DEBUG::dump_netlist(partition, snapshot, chip_db, m_user_family, &flat.get_hdb(), true);
    return atom_id_map;
}

bool KHD_DATABASE_UTILS::IMPL::load_sdc_src_models(KHD_PARTITION& partition) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::load_sdc_src_models", "Databases");
    KHD_ASSERT(m_kdb_service != nullptr);
    KDB_STATE& kdb_state = kdb_state_of(partition);
    // The state writes back only models that were loaded, so these are loaded on every stage.
    for (const KDB_MODEL_HEADER& header : m_kdb_service->list_model_headers(kdb_state.get_path())) {
        if (header.get_type() != KHD_SDC_DATABASE_MODEL::s_model_type_string &&
            header.get_type() != KHD_SOURCE_DATABASE_MODEL::s_model_type_string)
            continue;
        // One unreadable model fails the whole load. Going on would lose it, since it would be
        // missing when the state is written back.
        if (kdb_state.get_model(header.get_name(), false) == nullptr) {
            khd_debug_printf(2, "Unable to load model \"%s\" for partition \"%s\"", header.get_name().c_str(),
                             partition.get_partition_name().c_str());
            return false;
        }
    }
    return true;
}

// Asks for no particular stage and runs as a light load, so it brings in namespaces, netlists, SDC
// and source models alone. Children marked root recompilable are left out together with everything
// below them.
bool KHD_DATABASE_UTILS::load_pre_compile_partition_in_syn(KHD_PARTITION& partition) {
    return m_impl->load_partition_tree(partition, KHD_SNAPSHOT::NONE, LOAD_TYPE::LIGHT, true, true);
}
