/*
 * Pins down the messages of the KPR component: the ids and severities it registers, the exact id,
 * name and text that its factories produce, and the form of a trace line. Factory messages are
 * sent through KPR::post and read back from a message log, while traces are read from the separate
 * debug log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core_mem.h"
#include "kpr_msg.h"
#include "testkit.h"

TEST(KprStartUp, RegistersItsIdsAndMemoryTag) {
    const std::map<unsigned, MSG_POST_TYPE> expected = {
        {20637, MSG_POST_TYPE_WARNING}, {20638, MSG_POST_TYPE_WARNING}, {20836, MSG_POST_TYPE_ERROR},
        {21857, MSG_POST_TYPE_ERROR},   {20863, MSG_POST_TYPE_ERROR},   {20864, MSG_POST_TYPE_ERROR},
        {20865, MSG_POST_TYPE_ERROR},
    };
    // The whole map is compared, so an id that is registered but not listed above fails the test
    // just as a missing one does.
    EXPECT_EQ(msg_registered_ids(), expected);
    auto tags = mem_registered_tags();
    // Exactly one: registering the tag twice would fail too.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "KPR"), 1);
}

TEST(KprMessages, FactoriesBuildErrorsWithExactTexts) {
    struct CASE {
        MSG_E* message;
        unsigned id;
        const char* name;
        const char* text;
    };
    // The messages are created while this array is initialised and posted later, one by one, in
    // the loop. The limit factories take the count found before the limit, as in 8 levels against
    // 7; the sibling one has the parent's name between the two.
    const CASE cases[] = {
        {KPR::msg_preserved_pr_cots_fusa_partition_missing_wirelut("Partial Reconfiguration", "a|b"), 20836,
         "EKPR_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT",
         "Preserved Partial Reconfiguration partition 'a|b' is missing one or more wire LUT(s). Ensure that "
         "the "
         "given partition is marked as a Partial Reconfiguration partition during initial compilation."},
        {KPR::msg_pr_pof_partition_depth_exceeded(8, 7), 20864, "EKPR_PR_POF_PARTITION_DEPTH_EXCEEDED",
         "There are \"8\" levels of partial reconfiguration partitions. Bitstream verification does not "
         "support "
         "more than \"7\" levels."},
        {KPR::msg_pr_pof_sibling_partition_count_exceeded(16, "u0", 15), 20863,
         "EKPR_PR_POF_SIBLING_PARTITION_COUNT_EXCEEDED",
         "There are \"16\" partial reconfiguration partitions under \"u0\". Bitstream verification does not "
         "support more than \"15\" partial reconfiguration partitions."},
        {KPR::msg_pr_pof_total_pr_partition_count_exceeded(33, 32), 21857,
         "EKPR_PR_POF_TOTAL_PR_PARTITION_COUNT_EXCEEDED",
         "There are \"33\" Partial Reconfiguration partitions in total. Bitstream verification does not "
         "support "
         "more than \"32\" Partial Reconfiguration partitions in a design."},
        {KPR::msg_malformed_partition_setting("PR_POF_ID", "0x12", "u_core|u_pr", 8), 20865,
         "EKPR_MALFORMED_PARTITION_SETTING",
         "The PR_POF_ID value \"0x12\" of partition \"u_core|u_pr\" is not 8 hexadecimal digits. The value "
         "is "
         "ignored."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so that exactly one entry is expected every time.
        TK_MESSAGES log;
        EXPECT_TRUE(KPR::post(c.message));
        auto posted = log.all();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, c.id);
        EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(posted[0].name, c.name);
        EXPECT_EQ(posted[0].text, c.text);
    }
}

TEST(KprMessages, TraceGoesToTheDebugLogWithTag) {
    // The arguments are formatted printf-style before the line is stored: %d becomes 4 and %s
    // becomes top.
    KPR::trace(3, "region %d of %s", 4, "top");
    auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "KPR");
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, "region 4 of top");
}
