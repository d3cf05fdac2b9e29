// The current snapshot of a loaded design: new iterations, stale snapshots and read-only partitions.
#include <set>
#include <string>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "iofloor_fpp.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_sys.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

const char* on_off(bool on) {
    return on ? "on" : "off";
}

// Dereferences without a test, so the partition's unspecified state must already have a KDB state.
KDB_STATE& partition_kdb_state(const KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
}

}  // namespace

// Makes snapshot current for the flat state first and then for each partition in the tree. A new
// snapshot outside ECO mode gets new paths and iterations; in ECO mode the existing paths stay and
// the partitions become writable. On a false return, no path, read-only status or current snapshot
// has been changed here.
bool KHD_DATABASE_UTILS::IMPL::set_current_snapshot(KHD_SNAPSHOT snapshot, bool eco,
                                                    bool keep_stale_snapshots) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::set_current_snapshot", "Databases");
    const bool force_eco = cfg_is_on("khd_force_eco_mode", false);
    const bool skip_cached_copy = cfg_is_on("khd_skip_cached_model_copy", false);
    eco = eco || force_eco;

    // Worked out once, before start_new_flat_snapshot gives the flat state its new path. Asked
    // afterwards, the names would match and the partitions would be treated as unchanged.
    const bool new_snapshot = is_new_snapshot(snapshot, eco);
    // Nothing is deleted or moved over what another process stored since the load.
    if (new_snapshot && !eco &&
        !loaded_snapshots_unchanged("make snapshot \"" + snapshot.to_string() + "\" current"))
        return false;
    if (new_snapshot && !eco)
        start_new_flat_snapshot(snapshot, keep_stale_snapshots, skip_cached_copy);

    KDB_STATE* flat_state = m_khd_design.get_flat().get_kdb_state();
    // These handlers receive the flat state after its path has been moved, and they are set in ECO
    // mode and for an unchanged snapshot too.
    IDB_DATABASE::get_instance().set_kdb_service_and_state(m_kdb_service, flat_state);
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_service(m_kdb_service);
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_state(flat_state);

    for (KHD_PARTITION& partition : m_khd_design.get_top_partition().tree())
        set_partition_read_only(partition, snapshot, new_snapshot, eco, keep_stale_snapshots,
                                skip_cached_copy);
    // Recorded last, after the flat state and the partitions have been switched.
    m_current_snapshot = snapshot;
    m_check_took_lock = false;
    return true;
}

// Compares snapshot names only; eco serves just the debug message. Before PLANNED the flat path
// may have no snapshot yet, which counts as new, but from PLANNED on an empty one is an internal
// error.
bool KHD_DATABASE_UTILS::IMPL::is_new_snapshot(KHD_SNAPSHOT snapshot, bool eco) const {
    const std::string flat_snapshot = m_khd_design.get_flat().get_kdb_state()->get_path().get_snapshot();
    if (snapshot >= KHD_SNAPSHOT(KHD_SNAPSHOT::PLANNED) && flat_snapshot.empty())
        KHD_INTERNAL_ERROR("!flat_snapshot.empty()");
    const std::string name = snapshot.to_string();
    const bool new_snapshot = flat_snapshot != name;
    khd_debug_printf(
        2, "Setting current ss to %s, against base snapshot of %s (ECO mode is %s); new snapshot %s",
        name.c_str(), flat_snapshot.c_str(), on_off(eco), on_off(new_snapshot));
    return new_snapshot;
}

void KHD_DATABASE_UTILS::IMPL::start_new_flat_snapshot(KHD_SNAPSHOT snapshot, bool keep_stale_snapshots,
                                                       bool skip_cached_copy) {
    KDB_STATE& flat_state = *m_khd_design.get_flat().get_kdb_state();
    // Copied before set_path, because it is still needed as the predecessor and as the source of
    // the copies.
    const KDB_PATH old_path = flat_state.get_path();
    const KDB_PATH vlnv_path(m_khd_design.get_flat_block_vlnv());

    khd_debug_printf(2, "Looks like we're writing a new snapshot - deleting stale flat block snapshots");
    if (!keep_stale_snapshots)
        invalidate_stale_snapshots(vlnv_path, snapshot);

    KDB_PATH new_path = vlnv_path;
    new_path.set_snapshot(snapshot.to_string());
    // The iteration is requested after stale snapshots have been deleted, and for a path that
    // already carries the snapshot name.
    new_path.set_iteration(m_kdb_service->get_next_iteration(new_path));
    flat_state.set_path(new_path);

    KDB_PATH predecessor = old_path;
    // A predecessor without an iteration takes over the one just chosen for the new path; an empty
    // path stays empty.
    if (!predecessor.is_empty() && predecessor.get_iteration_str().empty())
        predecessor.set_iteration_str(new_path.get_iteration_str());
    flat_state.set_predecessor(predecessor);

    // The IDB model is carried over whenever there is an old path, even if skip_cached_copy or
    // keep_stale_snapshots rules out the wider copy below.
    if (!old_path.is_empty()) {
        KDB_PATH idb_path = old_path;
        idb_path.set_model(IDB_MODEL::s_model_type_string);
        m_kdb_service->copy(idb_path, new_path, 0);
    }
    if (!skip_cached_copy && old_path.is_path_complete() && !keep_stale_snapshots)
        m_kdb_service->copy(old_path, new_path, 2);
}

void KHD_DATABASE_UTILS::IMPL::set_partition_read_only(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                                       bool new_snapshot, bool eco, bool keep_stale_snapshots,
                                                       bool skip_cached_copy) {
    // In ECO mode the result is always false. Otherwise an unchanged snapshot gives read-only, and
    // a new one does so only if the partition's first snapshot is not earlier. With PLANNED as the
    // new snapshot, a first snapshot of PLANNED gives read-only, while SYNTHESIZED gives writable
    // and leads to a new iteration.
    const bool read_only = !eco && (first_snapshot_at_or_after(partition, snapshot) || !new_snapshot);
    khd_debug_printf(2, "Setting partition read-only flag to %s: \"%s\"", on_off(read_only),
                     partition.get_instance_name()->get_short_hpath().c_str());
    KHD_UTILS::set_read_only_status(partition_kdb_state(partition), read_only);

    // A read-only partition keeps its stored data and an ECO works on the existing iteration, so
    // neither gets a new path.
    if (read_only || eco)
        return;
    if (cfg_is_on("kis_enable_itc_flow_check", false)) {
        KHD_SNAPSHOT preserve_snapshot = KHD_SNAPSHOT::NONE;
        const bool preserved_check = get_preserve_option_on_partition(partition, preserve_snapshot);
        // With this check on, the preserve option must be found, and its level must be NONE or
        // earlier than snapshot; an equal level already counts as an error.
        if (!preserved_check || (preserve_snapshot != KHD_SNAPSHOT::NONE && preserve_snapshot >= snapshot))
            KHD_INTERNAL_ERROR("preserved_check && (preserve_snapshot < next_snapshot)");
    }
    start_new_partition_snapshot(partition, snapshot, keep_stale_snapshots, skip_cached_copy);
}

bool KHD_DATABASE_UTILS::IMPL::first_snapshot_at_or_after(const KHD_PARTITION& partition,
                                                          KHD_SNAPSHOT snapshot) const {
    return m_khd_design.get_first_snapshot(partition) >= snapshot;
}

// Follows the flat version, with differences: the old path becomes the predecessor without a
// borrowed iteration, and the copy depends only on skip_cached_copy and a non-empty old path.
void KHD_DATABASE_UTILS::IMPL::start_new_partition_snapshot(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                                            bool keep_stale_snapshots,
                                                            bool skip_cached_copy) {
    KDB_STATE& state = partition_kdb_state(partition);
    const KDB_PATH old_path = state.get_path();
    const KDB_PATH vlnv_path(partition.get_vlnv());
    if (!keep_stale_snapshots)
        invalidate_stale_snapshots(vlnv_path, snapshot);

    KDB_PATH new_path = vlnv_path;
    new_path.set_snapshot(snapshot.to_string());
    new_path.set_iteration(m_kdb_service->get_next_iteration(new_path));
    state.set_path(new_path);

    if (!old_path.is_empty()) {
        if (!skip_cached_copy)
            m_kdb_service->copy(old_path, new_path, 2);
        // Clears the BAK mark on the models held in memory, whether or not the stored files were
        // copied.
        for (KDB_MODEL* model : state.get_models())
            if (m_kdb_service->is_bak_header(model->get_header()))
                model->get_header().set_bak(false);
        // Directory models get a copy call of their own, one for each header listed under the old
        // path.
        if (!skip_cached_copy)
            for (const KDB_MODEL_HEADER& header : m_kdb_service->list_model_headers(old_path))
                if (header.get_type() == KDB_DIRECTORY_MODEL::s_model_type_string)
                    m_kdb_service->copy(header.get_path(), new_path, 0);
    }
    state.set_predecessor(old_path);
    // The new iteration itself is not an import; partition_was_imported looks for an earlier
    // import through the predecessor set above.
    state.set_imported(false);
}

// Deletes the given snapshot and those after it up to FINALIZED, so starting again at PLANNED
// removes the old PLANNED as well. The path must name neither iteration nor model. A snapshot
// beyond FINALIZED deletes nothing.
void KHD_DATABASE_UTILS::IMPL::invalidate_stale_snapshots(KDB_PATH path, KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::invalidate_stale_snapshots", "Databases");
    if (!path.get_iteration_str().empty())
        KHD_INTERNAL_ERROR("vlnv.get_iteration_str().empty()");
    if (!path.get_model().empty())
        KHD_INTERNAL_ERROR("vlnv.get_model().empty()");
    static const bool disabled = cfg_is_on("khd_disable_invalidate_stale_snapshots", false);
    if (disabled)
        return;
    // FASTFORWARD invalidates only itself and leaves its neighbours in the order alone.
    if (snapshot == KHD_SNAPSHOT::FASTFORWARD) {
        invalidate_stale_snapshot(path, snapshot);
        return;
    }
    if (snapshot > KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED))
        return;
    for (int32_t index = snapshot.get_index(); index <= KHD_SNAPSHOT::FINALIZED; ++index) {
        // A start later than ROUTED leaves FASTFORWARD in place; a start at ROUTED or earlier does
        // not skip it.
        if (index == KHD_SNAPSHOT::FASTFORWARD && snapshot > KHD_SNAPSHOT(KHD_SNAPSHOT::ROUTED))
            continue;
        invalidate_stale_snapshot(path, KHD_SNAPSHOT(static_cast<KHD_SNAPSHOT::ENUM>(index)));
    }
}

void KHD_DATABASE_UTILS::IMPL::invalidate_stale_snapshot(KDB_PATH path, KHD_SNAPSHOT snapshot) {
    static const bool disabled = cfg_is_on("khd_disable_invalidate_stale_snapshots", false);
    if (disabled)
        return;
    // path is this method's own copy, so the loop in invalidate_stale_snapshots can pass the same
    // path for each snapshot.
    path.set_snapshot(snapshot.to_string());
    // Has to come before the delete, since it withdraws the snapshot from the GUI and releases its
    // read-only mark.
    KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(path, snapshot);
    khd_debug_printf(3, "Delete snapshot %s", path.as_string().c_str());
    m_kdb_service->delete_path(path);
}

// True only if all three hold: an import somewhere in the predecessor chain, a read-only state,
// and no U2B2_MAPPING_MODEL in it. commit_partition then saves the partition despite its status.
bool KHD_DATABASE_UTILS::IMPL::needs_port_map_recommit(KHD_PARTITION& partition) const {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    return partition_was_imported(partition) && KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(state) &&
           !state.has_typed_model<U2B2_MAPPING_MODEL>();
}

// Follows the predecessors from the live state back through stored ones until one is marked as
// imported. An empty predecessor, or one that cannot be loaded, ends the search with false.
bool KHD_DATABASE_UTILS::partition_was_imported(const KHD_PARTITION& partition) {
    KDB_SERVICE* kdb_service = KHD_ROOT::get().get_kdb_service();
    if (kdb_service == nullptr)
        KHD_INTERNAL_ERROR("kdb_service");
    const KDB_STATE* state = &partition_kdb_state(partition);
    KDB_BASIC_STATE scratch;
    std::set<KDB_PATH> visited;
    while (true) {
        if (state->get_imported())
            return true;
        // Must be a copy: from the second round on, state points at scratch, which is cleared just
        // below.
        const KDB_PATH predecessor = state->get_predecessor();
        // Catches cycles that would otherwise never end. Starting at A with predecessors A to B
        // and B to A, the set takes B, then A, and the second B raises the error.
        if (!visited.insert(predecessor).second)
            KHD_INTERNAL_ERROR("Loop detected in predecessor list!");
        scratch.clear();
        scratch.set_path(predecessor);
        if (predecessor.is_empty() || !kdb_service->load_state(scratch, predecessor, true, nullptr))
            return false;
        state = &scratch;
    }
}

bool KHD_DATABASE_UTILS::set_current_snapshot(KHD_SNAPSHOT snapshot, bool eco, bool keep_stale_snapshots) {
    // After an unload the request is refused before the implementation looks at the design.
    if (m_impl->refuse_after_unload("set the current snapshot"))
        return false;
    return m_impl->set_current_snapshot(snapshot, eco, keep_stale_snapshots);
}

// The implementation takes the path by value, so the caller's path keeps its snapshot field.
void KHD_DATABASE_UTILS::invalidate_stale_snapshots(const KDB_PATH& path, KHD_SNAPSHOT snapshot) {
    m_impl->invalidate_stale_snapshots(path, snapshot);
}

void KHD_DATABASE_UTILS::invalidate_stale_snapshot(const KDB_PATH& path, KHD_SNAPSHOT snapshot) {
    m_impl->invalidate_stale_snapshot(path, snapshot);
}
