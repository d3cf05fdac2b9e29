/*
 * Checks the notices that tell the GUI whether a snapshot may be read, along with the read-only
 * marks that the database service keeps for the same paths. The fixture opens a project and turns
 * IPC mode on; the tests then compare captured standard output with the expected command and look
 * at the marks. Output and marks are separate effects: without IPC mode there are marks but no
 * output, in unit-test mode output but no change to the marks, and with the feature switched off
 * neither.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_test_project.h"
#include "khd_unit_test_sys.h"
#include "testkit.h"

namespace khd_concurrent_analysis_test {

using S = KHD_SNAPSHOT;

// The project open and the design model initialised without the test helper, which would switch the
// unit-test mode on for the rest of the process.
class KhdConcurrentAnalysis : public KHD_TEST_PROJECT {
  protected:
    void SetUp() override {
        KHD_TEST_PROJECT::SetUp();
        // The project text names the folder that holds the project file.
        std::filesystem::create_directories("proj");
        // The project files are written from inside the folder, and the next step goes back up,
        // because the project is opened by the name "proj" from the parent folder.
        ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory("proj"));
        write_project();
        ASSERT_TRUE(FIO_FILE_SYSTEM::change_current_directory(m_folder.string()));
        ASSERT_TRUE(KHD_TEST::open_project_and_revision("proj", "top"));
        // service() dereferences this pointer without a check, so a missing service has to stop
        // the test here.
        ASSERT_NE(KHD_ROOT::get().get_kdb_service(), nullptr);
        // Turned on only after the project is open. It is a static switch, so TearDown has to turn
        // it off again or later tests in the process would inherit it.
        MSG_DISPLAY::m_ipc_mode = true;
    }
    void TearDown() override {
        MSG_DISPLAY::m_ipc_mode = false;
        KHD_TEST::close_project_and_revision();
        KHD_TEST_PROJECT::TearDown();
    }
    static KDB_VLNV vlnv(const std::string& name) { return KDB_VLNV("_compiler", "top", name, "1.0"); }
    static KDB_SERVICE& service() { return *KHD_ROOT::get().get_kdb_service(); }
    std::vector<KDB_PATH> paths(const std::string& snapshot) {
        std::vector<KDB_PATH> result;
        // The order matters to the tests, which take index 0 as the flat block and index 1 as
        // "blk".
        for (const char* block : {"_flat", "blk"}) {
            KDB_PATH path(vlnv(block));
            path.set_snapshot(snapshot);
            path.set_iteration(1);
            result.push_back(path);
        }
        return result;
    }
    // Standard output of the notice.
    template <class F>
    static std::string output_of(F notice) {
        // The notice has to return normally: leaving by an exception would skip the end of the
        // capture. The internal-error cases are therefore not run through this helper.
        testing::internal::CaptureStdout();
        notice();
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace khd_concurrent_analysis_test
using namespace khd_concurrent_analysis_test;

TEST_F(KhdConcurrentAnalysis, ValidSnapshotsAreMarkedThenAnnouncedAndReleasedAfterTheirNotice) {
    // Unit-test mode suppresses the marks, so the checks below make sense only while it is off.
    ASSERT_FALSE(KHD_UNIT_TEST::unit_test());
    const auto routed = paths("routed");
    // Two paths are passed but only one line is printed: the notice names the snapshot, not the
    // blocks.
    EXPECT_EQ(
        output_of([&] { KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(routed, S::ROUTED); }),
        "snapshot_is_valid -snapshot \"routed\"\n");
    // Both paths are marked, in the order in which they were passed.
    EXPECT_EQ(service().get_read_only_marks(), routed);

    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(routed[1], S::ROUTED);
              }),
              "snapshot_is_no_longer_valid -snapshot \"routed\"\n");
    // Only the path named in the notice is released; the flat block stays marked although the GUI
    // was told about the whole snapshot.
    EXPECT_EQ(service().get_read_only_marks(), std::vector<KDB_PATH>{routed[0]});

    // Outside IPC mode: marked, nothing written.
    MSG_DISPLAY::m_ipc_mode = false;
    const auto placed = paths("placed");
    EXPECT_EQ(
        output_of([&] { KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(placed[0], S::PLACED); }),
        "");
    EXPECT_TRUE(service().is_marked_read_only(placed[0]));
    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(placed[0], S::PLACED);
              }),
              "");
    // The release does not depend on IPC mode either.
    EXPECT_FALSE(service().is_marked_read_only(placed[0]));
}

TEST_F(KhdConcurrentAnalysis, SourcePartitionedEmptyAndSwitchedOff) {
    ASSERT_FALSE(KHD_UNIT_TEST::unit_test());
    msg_clear_debug_lines();
    // "source" is ignored altogether: no output, no debug line, and no mark, as the check further
    // down shows.
    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(paths("source"), S::SOURCE);
              }),
              "");
    EXPECT_TRUE(msg_debug_lines().empty());
    // "partitioned" is announced like the others, but its two paths are not marked.
    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(paths("partitioned"),
                                                                             S::PARTITIONED);
              }),
              "snapshot_is_valid -snapshot \"partitioned\"\n");
    // An empty list still produces the notice. The vector type is written out to choose between
    // the overloads for one path and for a list.
    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(std::vector<KDB_PATH>(),
                                                                             S::FINALIZED);
              }),
              "snapshot_is_valid -snapshot \"final\"\n");
    EXPECT_TRUE(service().get_read_only_marks().empty());

    const auto final_paths = paths("final");
    // Marks one path while the feature is still on, so that the switched-off calls below have a
    // mark they could wrongly remove.
    KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(final_paths[0], S::FINALIZED);
    TK_INI_SCOPE ini{{"khd_disable_concurrent_analysis", "on"}};
    msg_clear_debug_lines();
    EXPECT_EQ(output_of([&] {
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(final_paths[1], S::FINALIZED);
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(final_paths[0],
                                                                                       S::FINALIZED);
              }),
              "");
    // Shows both halves at once: the second path was not added and the first was not released.
    EXPECT_EQ(service().get_read_only_marks(), std::vector<KDB_PATH>{final_paths[0]});
    EXPECT_TRUE(msg_debug_lines().empty());
}

TEST_F(KhdConcurrentAnalysis, PathsWithoutSnapshotAndUnsuccessfulSnapshotsAreInternalErrors) {
    // Holds only the block, without a snapshot.
    KDB_PATH no_snapshot(vlnv("blk"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(no_snapshot, S::PLACED)),
              "!path.get_snapshot().empty()");
    // The fixture opens the project but compiles nothing, so this check finds no successful
    // snapshot. Without the setting, such calls go through, as the first test shows.
    TK_INI_SCOPE ini{{"dbmui_snapshot_notify_extra_consistency_checks", "on"}};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(paths("placed"), S::PLACED)),
              "KHD_DATABASE_UTILS::is_successful_compiled_snapshot( stage_snapshot )");
}

// The unit-test mode stays on once set: checked in a fresh process.
TEST_F(KhdConcurrentAnalysis, UnitTestModeAnnouncesWithoutMarking) {
    // In this style the child starts the test program again and runs this test from its beginning,
    // so the fixture is set up anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not reach the parent, so all conditions are folded
    // into the exit code: 0 only if nothing was marked, a mark set by hand survived the release,
    // and both lines were printed. Leaving through _exit skips the fixture's teardown in the
    // child.
    EXPECT_EXIT(
        {
            KHD_UNIT_TEST::set_unit_test_mode();
            MSG_DISPLAY::m_ipc_mode = true;
            const auto routed = paths("routed");
            const std::string valid = output_of(
                [&] { KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(routed, S::ROUTED); });
            const bool none_marked = service().get_read_only_marks().empty();
            service().mark_read_only(routed[0]);
            const std::string no_longer = output_of([&] {
                KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_no_longer_valid(routed[0], S::ROUTED);
            });
            _exit(none_marked && service().is_marked_read_only(routed[0]) &&
                          valid == "snapshot_is_valid -snapshot \"routed\"\n" &&
                          no_longer == "snapshot_is_no_longer_valid -snapshot \"routed\"\n"
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
