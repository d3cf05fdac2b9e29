/*
 * Tells the GUI and the KDB service when the data of a snapshot becomes valid or stops being so.
 * The valid call marks the paths read-only in the service and then writes a status line to
 * standard output; the opposite call writes its line first and then releases one path. Status
 * lines appear only in IPC mode, and one setting turns both calls off. Unit tests leave the
 * read-only marks alone.
 */
#include <iostream>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"

namespace {

void write_status_line(const char* command, const KHD_SNAPSHOT& snapshot) {
    // std::endl also flushes, so the line goes out at once instead of waiting in the buffer.
    std::cout << command << " -snapshot \"" << snapshot.to_string() << "\"" << std::endl;
}

}  // namespace

namespace KHD_CONCURRENT_ANALYSIS {

// The flat state's path comes first, followed by one path for each partition.
std::vector<KDB_PATH> get_paths_from_design(const KHD_DESIGN& design) {
    std::vector<KDB_PATH> paths;
    paths.push_back(design.get_flat().get_kdb_state()->get_path());
    for (const KHD_PARTITION& partition : design.get_partitions())
        paths.push_back(partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path());
    return paths;
}

void tell_gui_that_a_snapshot_is_valid(const std::vector<KDB_PATH>& paths, const KHD_SNAPSHOT& snapshot) {
    if (snapshot == KHD_SNAPSHOT::SOURCE)
        return;
    GEN_PROFILER profiler("KHD", "tell_gui_that_a_snapshot_is_valid", "Databases");
    if (cfg_is_on("khd_disable_concurrent_analysis"))
        return;
    if (cfg_is_on("dbmui_snapshot_notify_extra_consistency_checks") &&
        !KHD_DATABASE_UTILS::is_successful_compiled_snapshot(snapshot))
        KHD_INTERNAL_ERROR("KHD_DATABASE_UTILS::is_successful_compiled_snapshot( stage_snapshot )");
    KDB_SERVICE* kdb_service = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb_service);
    // Marking precedes the status line, so the paths are already read-only when the GUI hears of
    // the snapshot. PARTITIONED is announced without being marked.
    if (!KHD_UNIT_TEST::unit_test() && snapshot != KHD_SNAPSHOT::PARTITIONED) {
        for (const KDB_PATH& original : paths) {
            const KDB_PATH path = original;
            KHD_ASSERT(!path.get_snapshot().empty());
            kdb_service->mark_read_only(path);
        }
    }
    khd_debug_printf(
        3,
        "KHD_UTILS::tell_gui_that_a_snapshot_is_valid is letting the GUI know that %s is now valid "
        "(and read-only from now on)",
        snapshot.to_string().c_str());
    if (MSG_DISPLAY::m_ipc_mode)
        write_status_line("snapshot_is_valid", snapshot);
}

void tell_gui_that_a_snapshot_is_valid(const KDB_PATH& path, const KHD_SNAPSHOT& snapshot) {
    // Wraps the path in a one-element vector so that the overload above does all the work.
    tell_gui_that_a_snapshot_is_valid(std::vector<KDB_PATH>{path}, snapshot);
}

void tell_gui_that_a_snapshot_is_no_longer_valid(const KDB_PATH& path, const KHD_SNAPSHOT& snapshot) {
    GEN_PROFILER profiler("KHD", "tell_gui_that_a_snapshot_is_no_longer_valid", "Databases");
    if (cfg_is_on("khd_disable_concurrent_analysis"))
        return;
    khd_debug_printf(
        3,
        "KHD_UTILS::tell_gui_that_a_snapshot_is_no_longer_valid is letting the GUI know that %s is "
        "no longer valid",
        snapshot.to_string().c_str());
    if (MSG_DISPLAY::m_ipc_mode)
        write_status_line("snapshot_is_no_longer_valid", snapshot);
    KDB_SERVICE* kdb_service = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb_service);
    // Undoes mark_read_only for this path. commit_partition and invalidate_stale_snapshot rely on
    // this before they save or delete.
    if (!KHD_UNIT_TEST::unit_test())
        kdb_service->release_read_only(path);
}

}  // namespace KHD_CONCURRENT_ANALYSIS
