/*
 * Provides the one shared TDB_MANAGER; resetting its record therefore affects every holder of the
 * pointer.
 */
#include "timing_tdb.h"

TDB_MANAGER* TDB_MANAGER::get() {
    static TDB_MANAGER manager;
    return &manager;
}

void TDB_MANAGER::reset_record() {
    m_khd_enabled = false;
    m_disk_deletions = 0;
    m_memory_deletions = 0;
    m_current_snapshot.clear();
}
