/*
 * Checks process-wide modes and limits: the internal Tcl folder, the record of thread limits,
 * debug levels with their recorded lines, and elapsed time texts. Debug messages take two paths,
 * into a bounded list whatever their level and to stderr when the component's level allows it.
 * Because this state outlives a test, the tests reset it or measure from its current size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core_gen.h"
#include "core_msg.h"
#include "core_put.h"
#include "core_tst.h"

namespace core_modes_test {

// Resets the debug levels for its lifetime.
class DEBUG_LEVELS {
  public:
    // Resetting in the destructor also covers a test that returns early, so no level leaks into
    // the next one.
    ~DEBUG_LEVELS() { MSG_D::reset_debug_levels(); }
};

TEST(CoreModes, TheInternalTclFolderAndTheThreadLimitsAsked) {
    const char* saved = std::getenv("KORVANE_TCL_INTERNAL");
    // The text is copied because changing the environment may invalidate the pointer from getenv;
    // afterwards the pointer serves only to tell whether the variable was set.
    const std::string kept = saved != nullptr ? saved : "";
    unsetenv("KORVANE_TCL_INTERNAL");
    EXPECT_EQ(gen_get_tcl_internal_fullpath(), "/opt/korvane/common/tcl/internal");
    setenv("KORVANE_TCL_INTERNAL", "/env/tcl", 1);
    EXPECT_EQ(gen_get_tcl_internal_fullpath(), "/env/tcl");
    // A path set by call wins over the environment variable, which in turn wins over the built-in
    // default.
    gen_set_tcl_internal_fullpath("/set/tcl");
    EXPECT_EQ(gen_get_tcl_internal_fullpath(), "/set/tcl");
    gen_set_tcl_internal_fullpath("");
    if (saved != nullptr)
        setenv("KORVANE_TCL_INTERNAL", kept.c_str(), 1);
    else
        unsetenv("KORVANE_TCL_INTERNAL");

    // Earlier code may have asked for limits already, so the new entries are found from this
    // starting count. The call without an argument adds none, hence two more entries after three
    // calls.
    const size_t asked = PUT_PROCESSOR_MANAGER::get_thread_limits_asked().size();
    const int threads = PUT_PROCESSOR_MANAGER::get_max_threads();
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(2147483647), threads);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(0), 0);
    const std::vector<int> limits = PUT_PROCESSOR_MANAGER::get_thread_limits_asked();
    ASSERT_EQ(limits.size(), asked + 2);
    EXPECT_EQ(limits[asked], 2147483647);
    EXPECT_EQ(limits[asked + 1], 0);
}

}  // namespace core_modes_test

TEST(CoreModes, DebugLevelsPerComponent) {
    core_modes_test::DEBUG_LEVELS levels;
    EXPECT_FALSE(MSG_D::debug_messages_enabled());
    EXPECT_FALSE(MSG_D::debug_messages_enabled("KHD"));
    MSG_D::set_debug_level("KHD", 2);
    EXPECT_TRUE(MSG_D::debug_messages_enabled());
    EXPECT_TRUE(MSG_D::debug_messages_enabled("KHD"));
    EXPECT_FALSE(MSG_D::debug_messages_enabled("KPR"));
    EXPECT_EQ(MSG_D::get_debug_level("KHD"), 2);

    // Lines are recorded whatever the level; only those at or below the level are shown.
    msg_clear_debug_lines();
    testing::internal::CaptureStderr();
    // With KHD at level 2, the first line is shown and the level 3 line is not; KPR has no level
    // set, so its line stays hidden too. All three are still recorded.
    msg_local_vdebug("KHD", 2, "shown %d", 2);
    msg_local_vdebug("KHD", 3, "kept %d", 3);
    msg_local_vdebug("KPR", 1, "other");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(msg_debug_lines().size(), 3u);
    // The exact output is compared only when MSG_DEBUG is absent from the environment.
    if (std::getenv("MSG_DEBUG") == nullptr) {
        EXPECT_EQ(shown, "[KHD:2] shown 2\n");
    }

    MSG_D::set_debug_level("KHD", 0);
    EXPECT_FALSE(MSG_D::debug_messages_enabled());
}

// A long session keeps only the newest lines, oldest first.
TEST(CoreModes, DebugLinesKeepABoundedTail) {
    msg_clear_debug_lines();
    const size_t extra = 3;
    for (size_t i = 0; i < MSG_DEBUG_LINES_KEPT + extra; ++i)
        msg_local_vdebug("KHD", 9, "line %zu", i);
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), MSG_DEBUG_LINES_KEPT);
    EXPECT_EQ(lines.front().text, "line " + std::to_string(extra));
    EXPECT_EQ(lines.back().text, "line " + std::to_string(MSG_DEBUG_LINES_KEPT + extra - 1));
    msg_clear_debug_lines();
    msg_local_vdebug("KHD", 9, "after");
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines().front().text, "after");
}

TEST(CoreModes, ProcessModesAndElapsedTime) {
    EXPECT_FALSE(MSG_DISPLAY::m_ipc_mode);
    EXPECT_FALSE(gen_get_is_qt());
    gen_set_is_qt(true);
    EXPECT_TRUE(gen_get_is_qt());
    gen_set_is_qt(false);
    EXPECT_FALSE(tst_is_regtest_mode());
    tst_set_regtest_mode(true);
    EXPECT_TRUE(tst_is_regtest_mode());
    tst_set_regtest_mode(false);

    const double now = gen_get_sec_wallclock();
    // A start time in the future gives zero rather than a negative time.
    EXPECT_EQ(gen_format_elapsed_sec(now + 100), "00:00:00");
    // The start lies 7384.5 seconds back, or 02:03:04.5. Leaving out the last digit of the seconds
    // lets the clock run on for a few seconds between the two readings.
    EXPECT_EQ(gen_format_elapsed_sec(now - (2 * 3600 + 3 * 60 + 4.5)).substr(0, 7), "02:03:0");
    // Hours are not folded into days and may take more than two digits.
    EXPECT_EQ(gen_format_elapsed_sec(now - 120 * 3600.0).substr(0, 4), "120:");
    int owner = 0;
    GEN_DEP::memory_is_being_invalidated(&owner);
    EXPECT_TRUE(GEN_DEP::memory_is_now_safe_to_invalidate(&owner));
}
