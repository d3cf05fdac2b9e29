/*
 * Checks how the check messages are posted: retyped from error to warning, passed through as
 * built, suppressed by id, or written as debug lines.
 */
#include <gtest/gtest.h>

#include "khd_check_design.h"
#include "khd_msg.h"
#include "testkit.h"

namespace khd_check_design_test {

// Suppresses one ID for its lifetime.
class SUPPRESSED_ID {
  public:
    // Changes the default message index, which is shared, so the id stays off for any code that
    // runs while the object lives.
    explicit SUPPRESSED_ID(unsigned id) { MSG_INDEX::get_default_index()->set_enabled(id, 0); }
    // The reset names no id, so do not rely on other changes to the default index surviving it,
    // and do not nest these objects.
    ~SUPPRESSED_ID() { MSG_INDEX::get_default_index()->reset(); }
};

}  // namespace khd_check_design_test

TEST(KhdCheckPosting, AnErrorKeepsItsTypeOrIsRetypedAsAWarningWithTheSameText) {
    for (bool as_warning : {false, true}) {
        SCOPED_TRACE(as_warning);
        TK_MESSAGES log;
        // The message is built as an error in both rounds. Only the type may change, while id and
        // text stay the same.
        khd_post_error_or_warning(khd_msg_illegal_partition_name("1abc"), as_warning);
        auto posted = log.all();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, 18820u);
        EXPECT_EQ(posted[0].type, as_warning ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
        EXPECT_EQ(posted[0].text, "Illegal partition name \"1abc\".");
    }
}

TEST(KhdCheckPosting, AMessageIsPostedAsBuiltAndASuppressedOneShowsNothing) {
    TK_MESSAGES log;
    EXPECT_TRUE(khd_post_message(khd_msg_dangling_pr_input_port(), nullptr));
    EXPECT_TRUE(khd_post_message(khd_msg_invalid_preserve_snapshot("pr", "x"), nullptr));
    auto posted = log.all();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(posted[1].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(posted[1].text, "Invalid preservation snapshot \"x\" specified for partition \"pr\".");

    khd_check_design_test::SUPPRESSED_ID suppressed(20727);
    log.clear();
    // With its id disabled, the builder still returns an object, but one whose is_null() is true.
    // Posting it returns false and leaves the log empty.
    MSG_POST* suppressed_warning = khd_msg_dangling_pr_input_port();
    ASSERT_TRUE(suppressed_warning->is_null());
    EXPECT_FALSE(khd_post_message(suppressed_warning, nullptr));
    EXPECT_EQ(log.size(), 0u);
}

TEST(KhdCheckPosting, DebugLinesCarryTheComponentTagAndLevel) {
    // Drops lines left by earlier tests, so that the count of one below holds.
    msg_clear_debug_lines();
    khd_debug_printf(3, "partition %s at %d", "pr", 7);
    auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "KHD");
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, "partition pr at 7");
}
