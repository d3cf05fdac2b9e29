// Whether the stored snapshots a loaded design was read from are still what the design database holds.
#include <string>

#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_kdb.h"

namespace {

// Visits the stored state behind the flat block and each partition state of the design, in that order,
// while visit answers true; answers whether every visit did.
template <class VISIT>
bool visit_stored_states(const KHD_DESIGN& design, VISIT visit) {
    const auto one = [&](const KHD_STATE& state) {
        KDB_STATE* kdb_state = state.get_kdb_state();
        return kdb_state == nullptr || visit(*kdb_state);
    };
    if (!one(design.get_flat()))
        return false;
    for (const KHD_PARTITION& partition : design.get_partitions())
        for (const KHD_PARTITION::STATE_ENUM kind : {KHD_PARTITION::DEFAULT, KHD_PARTITION::BBIC})
            if (partition.has_state(kind) && !one(partition.get_state(kind)))
                return false;
    return true;
}

}  // namespace

bool KHD_DATABASE_UTILS::IMPL::loaded_snapshots_unchanged(const std::string& action) {
    if (m_kdb_service == nullptr)
        return true;
    // Only a normal load writes: the lock is taken for what it writes next, and kept.
    const bool lock = m_load_type == LOAD_TYPE::NORMAL;
    const bool held = m_kdb_service->holds_write_lock();
    if (lock && !m_kdb_service->lock_for_writing())
        return false;
    const bool ok =
        visit_stored_states(m_khd_design, [&](KDB_STATE& state) { return state.source_unchanged(action); });
    // A refusal wrote nothing: a lock taken for it alone goes again.
    if (!ok && lock && !held)
        m_kdb_service->release_write_lock();
    m_check_took_lock = ok && lock && !held;
    return ok;
}

void KHD_DATABASE_UTILS::IMPL::release_lock_of_refused_change() {
    if (m_check_took_lock && m_kdb_service != nullptr)
        m_kdb_service->release_write_lock();
    m_check_took_lock = false;
}

void KHD_DATABASE_UTILS::IMPL::forget_loaded_stamps() {
    visit_stored_states(m_khd_design, [](KDB_STATE& state) {
        state.forget_stamps();
        return true;
    });
}

bool KHD_DATABASE_UTILS::check_loaded_snapshots_unchanged(const std::string& action) {
    return m_impl->loaded_snapshots_unchanged(action);
}
