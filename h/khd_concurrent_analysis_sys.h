// Notices to a GUI that analyses snapshots while the compiler writes them.
#pragma once

#include "khd_snapshot_sys.h"
#include "store_kdb.h"

namespace KHD_CONCURRENT_ANALYSIS {

// Announces that the snapshot at the path is about to be overwritten or is stale.
void tell_gui_that_a_snapshot_is_no_longer_valid(const KDB_PATH& path, const KHD_SNAPSHOT& snapshot);

}  // namespace KHD_CONCURRENT_ANALYSIS
