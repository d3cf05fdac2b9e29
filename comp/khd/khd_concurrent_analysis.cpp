/*
 * Handles a snapshot that has become stale: unless an INI switch turns concurrent analysis off, it
 * writes a debug line and requires the root to have a database service.
 */
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_root_sys.h"

namespace KHD_CONCURRENT_ANALYSIS {

void tell_gui_that_a_snapshot_is_no_longer_valid(const KDB_PATH& /*path*/, const KHD_SNAPSHOT& snapshot) {
    GEN_PROFILER profiler("KHD", "tell_gui_that_a_snapshot_is_no_longer_valid", "Databases");
    // Returning here also skips the assertion below, so a root without a service is accepted only
    // with the switch on.
    if (cfg_is_on("khd_disable_concurrent_analysis"))
        return;
    msg_local_vdebug(
        "KHD", 3,
        "KHD_UTILS::tell_gui_that_a_snapshot_is_no_longer_valid is letting the GUI know that %s is no "
        "longer valid",
        snapshot.to_string().c_str());
    KDB_SERVICE* kdb_service = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb_service);
}

}  // namespace KHD_CONCURRENT_ANALYSIS
