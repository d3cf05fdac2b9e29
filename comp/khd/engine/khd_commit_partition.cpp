/*
 * Commits a partition tree to the database for one snapshot. commit_partition_tree needs the flat
 * chip_db and recurses from the top partition. For each partition, commit_partition removes
 * temporary and atom-traits models, flags names, splits routing and u2b2 data into models from
 * PLANNED on, and then saves the KDB state, so whatever the save should contain must be in the
 * state by then. Read-only partitions are not saved, except imported ones without a u2b2 port map,
 * which are made writable for the save and then set back. A separate check logs whether routing is
 * complete.
 */
#include <memory>
#include <string>
#include <vector>

#include "atom_atmx.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

const char* const k_base_assignments_model = "base_assignments";

KDB_STATE& kdb_state_of(const KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
}

bool is_read_only(const KHD_PARTITION& partition) {
    return KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(
        partition.get_state(KHD_PARTITION::s_unspecified));
}

// Pre-order: the partition, then each child's subtree; every child is committed whatever the others
// gave.
bool commit_subtree(KHD_DATABASE_UTILS::IMPL& impl, KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) {
    // Held by value, so the comparison at the end sees the predecessor from before the commit; the
    // commits of the children are covered as well.
    const KDB_PATH predecessor = kdb_state_of(partition).get_predecessor();
    bool result = impl.commit_partition(partition, snapshot);
    // The recursive call stands left of && so that an earlier failure cannot short-circuit it.
    for (KHD_PARTITION& child : partition.children())
        result = commit_subtree(impl, child, snapshot) && result;
    if (cfg_is_on("check_kdb_state_is_unchanged", true)) {
        const KDB_PATH& now = kdb_state_of(partition).get_predecessor();
        if (!(now == predecessor))
            KHD_INTERNAL_ERROR("Check kdb state is changed from %s to %s ", predecessor.as_string().c_str(),
                               now.as_string().c_str());
    }
    return result;
}

}  // namespace

bool KHD_DATABASE_UTILS::IMPL::commit_partition_tree(KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "commit_partition_tree", "Databases");
    // Splitting the routing and dumping the netlist both take the chip_db from the flat state, so
    // it is checked once, before the first partition.
    if (!m_khd_design.get_flat().has_chip_db())
        MSG_INTERNAL_ERROR::report("commit expects chip_db for commiting netlist", "KHD", khd_unit_path,
                                   __LINE__);
    return commit_subtree(*this, m_khd_design.get_top_partition(), snapshot);
}

namespace {

// Takes the atom-traits models out of the state and frees them (a state that deletes what it lets go
// has done so already).
void drop_atom_traits_models(KDB_STATE& state) {
    const std::string& type = ATMX_ATOM_TRAITS_MODEL::s_model_type_string;
    std::vector<KDB_MODEL*> taken;
    // Collected before the clear, because afterwards the state no longer leads to these pointers.
    // A match on either name or type is enough.
    for (KDB_MODEL* model : state.get_models())
        if (model->get_name() == type || model->get_type() == type)
            taken.push_back(model);
    state.clear_models_by_filter(type);
    // If the state has already deleted them, a second delete here would free the same models
    // twice.
    if (!state.deletes_models_when_cleared())
        for (KDB_MODEL* model : taken)
            delete model;
}

}  // namespace

bool KHD_DATABASE_UTILS::IMPL::commit_partition(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "commit_partition", "Databases");
    // Taken before the recommit branch lifts the status, so the end of the method still knows what
    // to restore.
    const bool read_only = is_read_only(partition);
    khd_debug_printf(2, "Partition %s is %s", partition.get_hpath().c_str(),
                     read_only ? "read-only" : "writeable");

    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    KDB_STATE& kdb = *state.get_kdb_state();
    KHD_STATE& flat = m_khd_design.get_flat();
    if (kdb.get_compatible())
        MSG_INTERNAL_ERROR::report(
            "commit_partition should never be called for snapshot in backward-compatible format.", "KHD",
            khd_unit_path, __LINE__);

    const KDB_PATH path = kdb.get_path();
    khd_debug_printf(2, "Writing out partition to snapshot path from kdb state is %s",
                     path.as_string().c_str());

    delete_temp_models(partition);
    drop_atom_traits_models(kdb);
    // The flat state belongs to the design, not to this partition, so later partitions of the tree
    // repeat this on a state that was already cleared.
    drop_atom_traits_models(*flat.get_kdb_state());

    // Runs before the dumps so that they show the names with their post-fitting flags.
    KHD_DATABASE_MODEL_UTILS::commit_models(state.get_hdb(), state.get_netlist());
    if (m_full_debug)
        KHD_DEBUG::dump_hdb(partition, snapshot, false);
    if (m_minimal_debug)
        KHD_DEBUG::dump_netlist(partition, snapshot, &flat.get_chip_db(), m_user_family, &flat.get_hdb(),
                                false);

    // Decided before commit_partition_u2b2_model runs: the test looks for a missing
    // U2B2_MAPPING_MODEL, and that method may put one into this state.
    const bool recommit = needs_port_map_recommit(partition);
    if (snapshot >= KHD_SNAPSHOT::PLANNED) {
        commit_base_assignments_hdb_model_if_needed(partition, snapshot);
        commit_partition_u2b2_model(partition, path, snapshot, recommit);
        // A failed split returns before the read-only status is lifted, so there is nothing to
        // restore, and this partition's state is not saved.
        if (!KHD_DATABASE_MODEL_UTILS::split_routing_into_models(
                partition, path, snapshot, &flat.get_chip_db(), snapshot >= KHD_SNAPSHOT::ROUTED))
            return false;
        if (m_full_debug)
            KHD_DEBUG::dump_preserved_slacks(partition, snapshot, false);
    }

    // recommit is true only for a read-only state, so this branch never touches a partition that
    // was writable already.
    if (recommit) {
        KHD_UTILS::set_read_only_status(kdb, false);
        khd_debug_printf(2,
                         "commit_partition:: Read-only partition %s @ stage %s will be committed again even "
                         "though it's read-only because it's coming                     .. from a BAK model "
                         "missing u2b2 port map",
                         partition.get_partition_name().c_str(), snapshot.to_string().c_str());
    }

    bool result = true;
    // Three cases: a writable partition is saved, a read-only one with recommit is saved, and any
    // other read-only one is skipped with result still true.
    if (recommit || !read_only) {
        // Comes before the save because, besides notifying the GUI, it releases the service's
        // read-only mark on path.
        KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(path, snapshot);
        result = kdb.save(m_kdb_service, path);
        khd_debug_printf(2, "Save database: %s", result ? "ok" : "failed");
    }

    // Runs whether or not the save worked, so a failed save does not leave the partition writable.
    if (read_only && recommit) {
        khd_debug_printf(2, "Partition %s is set back to read-only", partition.get_partition_name().c_str());
        KHD_UTILS::set_read_only_status(kdb, true);
    }
    return result;
}

// Saves the flat HDB model a second time, as base_assignments under the partition's own VLNV. Just
// the writable root partition qualifies, and only in a design that has a PR partition.
void KHD_DATABASE_UTILS::IMPL::commit_base_assignments_hdb_model_if_needed(KHD_PARTITION& partition,
                                                                           KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "commit_base_assignments_hdb_model_if_needed", "Databases");
    if (partition.has_parent() || is_read_only(partition) ||
        !KHD_DESIGN_UTILS::has_pr_partition(m_khd_design))
        return;
    khd_debug_printf(2, "KHD_DATABASE: Writing base_assignments.hdb into root_partition.");

    KDB_MODEL* model = m_khd_design.get_flat().get_kdb_state()->get_model(HDB_MODEL::s_model_type_string);
    KHD_ASSERT(model);
    const bool hdb_model = model->get_type() == HDB_MODEL::s_model_type_string;
    KHD_ASSERT(hdb_model);

    // The live flat model is saved under a borrowed path, so its own path is kept and put back;
    // otherwise later users of the model would find the base_assignments path on it.
    const KDB_PATH kept = model->get_path();
    KDB_PATH target(partition.get_vlnv());
    target.set_model(k_base_assignments_model);
    target.set_snapshot(snapshot.to_string());
    model->set_path(target);
    m_kdb_service->save_model(*model);
    model->set_path(kept);
}

// Splits the u2b2 maps into a model for this partition and hands its ownership to the KDB state,
// which the later save writes. A read-only partition is skipped unless recommit is set, since a
// recommit exists to supply exactly this model.
void KHD_DATABASE_UTILS::IMPL::commit_partition_u2b2_model(KHD_PARTITION& partition, const KDB_PATH& path,
                                                           KHD_SNAPSHOT snapshot, bool recommit) {
    GEN_PROFILER profiler("KHD", "commit_partition_u2b2_model", "Databases");
    if (!(snapshot > KHD_SNAPSHOT::SYNTHESIZED))
        MSG_INTERNAL_ERROR::report("snapshot > KHD_SNAPSHOT::SYNTHESIZED", "KHD", khd_unit_path, __LINE__);
    KDB_STATE& kdb = kdb_state_of(partition);
    KHD_ASSERT(!kdb.get_compatible());
    const bool read_only = is_read_only(partition);
    if (!recommit && read_only)
        return;
    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    // No configuration-bit bundle (nothing was fitted in this process): no port maps to split.
    if (std::unique_ptr<U2B2_MAPPING_MODEL> model = KHD_DATABASE_MODEL_UTILS::split_u2b2_maps(
            partition, state.get_netlist(), path, snapshot, m_minimal_debug))
        kdb.put_model(model.release());
    if (recommit && read_only)
        khd_debug_printf(2, "Split u2b2 is triggered for read_only partition");
}

// Goes by the trait in each model's header and deletes the stored model through the service. A
// failed delete is logged and the loop goes on, so it does not stop the commit.
void KHD_DATABASE_UTILS::IMPL::delete_temp_models(const KHD_PARTITION& partition) {
    GEN_PROFILER profiler("KHD", "delete_temp_models", "Databases");
    for (const KDB_MODEL* model : kdb_state_of(partition).get_models()) {
        if (model->get_header().get_trait() != KDB_MODEL_TRAIT_TEMPORARY)
            continue;
        const KDB_PATH path = model->get_path();
        khd_debug_printf(2, "Deleting temp model: %s", path.as_string().c_str());
        bool deleted = false;
        m_kdb_service->delete_model(path, deleted);
        if (!deleted)
            khd_debug_printf(2, "Failed to delete temp: %s", path.as_string().c_str());
    }
}

void KHD_DATABASE_UTILS::delete_temp_models(const KHD_PARTITION& partition) {
    m_impl->delete_temp_models(partition);
}

// Logs whether routing is complete and returns nothing. Snapshots up to SYNTHESIZED, and designs
// whose flat HDB did not complete successfully, are left unchecked.
void KHD_DATABASE_UTILS::IMPL::check_snapshot_has_complete_routing(const KHD_DESIGN& design,
                                                                   KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_snapshot_has_complete_routing",
                          "Databases");
    if (snapshot <= KHD_SNAPSHOT::SYNTHESIZED)
        return;
    const KHD_STATE& flat = design.get_flat();
    if (!flat.get_hdb().complete_successfully())
        return;
    const bool unplaced = KHD_CHECK_DESIGN::has_unplaced_atoms(design);
    const bool routed = snapshot >= KHD_SNAPSHOT::ROUTED;
    if (routed && unplaced)
        MSG_INTERNAL_ERROR::report("Post-routed snapshot with unplaced atoms!", "KHD", khd_unit_path,
                                   __LINE__);
    bool complete = false;
    // The network checker runs only when no atom is unplaced; otherwise the snapshot is logged as
    // not having completed routing.
    if (!unplaced) {
        U2B2_RE_NETWORK_CHECKER checker(&flat.get_chip_db());
        complete = checker.work(routed);
    }
    khd_debug_printf(2, "Snapshot %s completed routing", complete ? "has" : "has not");
}

// Both conditions must hold: messages of level 2 need debug messages switched on and a KHD debug
// level of 2 or higher.
bool KHD_DATABASE_UTILS::IMPL::khd_debug_level_enabled(unsigned level) {
    return MSG_D::debug_messages_enabled() && MSG_D::get_debug_level("KHD") >= static_cast<int>(level);
}
