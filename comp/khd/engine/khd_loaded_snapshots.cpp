// Whether the stored snapshots a loaded design was read from are still what the design database holds.
#include <string>

#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_kdb.h"

bool KHD_DATABASE_UTILS::IMPL::loaded_snapshots_unchanged(const std::string& action) {
    if (m_kdb_service == nullptr)
        return true;
    const bool held = m_kdb_service->holds_write_lock();
    if (!m_kdb_service->lock_for_writing())
        return false;
    // Under the write lock no other process changes them until this process lets go.
    const auto unchanged = [&](const KHD_STATE& state) {
        const KDB_STATE* kdb_state = state.get_kdb_state();
        return kdb_state == nullptr || kdb_state->source_unchanged(action);
    };
    bool ok = unchanged(m_khd_design.get_flat());
    for (const KHD_PARTITION& partition : m_khd_design.get_partitions())
        for (const KHD_PARTITION::STATE_ENUM kind : {KHD_PARTITION::DEFAULT, KHD_PARTITION::BBIC})
            ok = ok && (!partition.has_state(kind) || unchanged(partition.get_state(kind)));
    // A refusal wrote nothing: a lock taken for it alone goes again.
    if (!ok && !held)
        m_kdb_service->release_write_lock();
    return ok;
}

bool KHD_DATABASE_UTILS::check_loaded_snapshots_unchanged(const std::string& action) {
    return m_impl->loaded_snapshots_unchanged(action);
}
