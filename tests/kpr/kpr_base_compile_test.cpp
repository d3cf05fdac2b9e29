/*
 * Opens a small project with revision "top" and checks that is_base_compile is true only when the
 * state's library equals that revision name in full.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kpr_mask_sys.h"
#include "store_acf.h"
#include "store_kdb.h"

TEST(KprBaseCompile, ComparesTheWholeRevisionName) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kv_kpr_base_" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "chip.kpf") << "PROJECT_REVISION = \"top\"\n";
    std::ofstream(dir / "top.ksf") << "set_global_assignment -name FAMILY \"Zedra Korvane E\"\n";
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ASSERT_EQ(acf->open_project(dir.string(), "chip", "top"), ACF_MANAGER::LEGAL)
        << acf->get_last_error_message();
    struct CASE {
        const char* library;
        bool base;
    } cases[] = {{"top", true}, {"to", false}, {"top2", false}, {"", false}};
    // A comparison limited to a common prefix would wrongly accept "to" or "top2".
    for (const CASE& c : cases) {
        KDB_PATH path;
        path.set(KDB_PATH::LIBRARY, c.library);
        KDB_BASIC_STATE state(path);
        EXPECT_EQ(KPR::MASK::is_base_compile(state), c.base) << c.library;
    }
    acf->close_project(false);
    fs::remove_all(dir);
}
