// Notices to a GUI that analyses snapshots while the compiler writes them.
#pragma once

#include <vector>

#include "khd_snapshot_sys.h"
#include "store_kdb.h"

class KHD_DESIGN;

namespace KHD_CONCURRENT_ANALYSIS {

// The flat block's path, then each partition's current state path in the design's order.
std::vector<KDB_PATH> get_paths_from_design(const KHD_DESIGN& design);
// Marks the paths read-only, then announces the snapshot as valid (IPC mode only). Nothing for
// "source"; "partitioned" marks nothing.
void tell_gui_that_a_snapshot_is_valid(const std::vector<KDB_PATH>& paths, const KHD_SNAPSHOT& snapshot);
void tell_gui_that_a_snapshot_is_valid(const KDB_PATH& path, const KHD_SNAPSHOT& snapshot);
// Announces that the snapshot at the path is about to be overwritten or is stale (IPC mode only),
// then releases the path's read-only mark.
void tell_gui_that_a_snapshot_is_no_longer_valid(const KDB_PATH& path, const KHD_SNAPSHOT& snapshot);

}  // namespace KHD_CONCURRENT_ANALYSIS
