/*
 * Checks the message factories against a catalogue table and the set of message IDs registered at
 * start-up. A factory returns a new message that the caller owns; it is posted and deleted through
 * a helper, or deleted unposted. Suppressing an ID makes a warning or info factory return a null
 * message, on which the same calls remain valid, while errors are built regardless. The table
 * drives three of the tests, so a new message needs a row there and new values for the fixed
 * counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "core_mem.h"
#include "khd_msg.h"
#include "msg_catalogue_check.h"
#include "testkit.h"

namespace khd_msg_test {

struct CATALOGUE_ROW {
    // Calls the factory with sample arguments; each call returns a message that the caller must
    // post or delete.
    std::function<MSG_POST*()> build;
    unsigned id;
    MSG_POST_TYPE type;
    int level;
    const char* name;
    const char* text;
};

// The rows are spliced in from the include, so each entry there must be a valid initializer for
// CATALOGUE_ROW.
const CATALOGUE_ROW k_catalogue[] = {
#include "khd_msg_catalogue.inc"
};

// These IDs are registered at start-up but have no catalogue row, so only the registration test
// uses them.
const std::pair<unsigned, MSG_POST_TYPE> k_ids_without_factory[] = {
#include "khd_msg_extra_ids.inc"
};

// regionkit, which designhub links, registers these.
const std::set<unsigned> k_regionkit_ids = {20637, 20638, 20836, 21857, 20863, 20864, 20865};

// Suppresses IDs for its lifetime.
using kv_test_support::post_and_delete;
using SUPPRESS_SCOPE = kv_test_support::MSG_SUPPRESS_SCOPE;

TEST(KhdMessages, EveryFactoryBuildsItsIdTypeLevelAndText) {
    // Pins the number of rows, so that a row lost from the include does not go unnoticed.
    ASSERT_EQ(std::size(k_catalogue), 179u);
    for (const CATALOGUE_ROW& row : k_catalogue)
        kv_test_support::expect_factory_posts_row(row);
}

TEST(KhdMessages, SuppressedWarningsAndInfosPostNothingWhileErrorsStillBuild) {
    SUPPRESS_SCOPE scope;
    // Errors are suppressed along with the rest, which is what shows that suppression has no
    // effect on them.
    for (const CATALOGUE_ROW& row : k_catalogue)
        scope.suppress(row.id);
    TK_MESSAGES log;
    for (const CATALOGUE_ROW& row : k_catalogue) {
        SCOPED_TRACE(row.name);
        MSG_POST* first = row.build();
        MSG_POST* second = row.build();
        // Null messages must be separate objects too, because the caller deletes each one.
        EXPECT_NE(first, second);
        if (row.type == MSG_POST_TYPE_ERROR) {
            EXPECT_FALSE(first->is_null());
            EXPECT_EQ(first->get_id(), row.id);
            // Only first is posted, so each error row adds exactly one entry to the log.
            delete second;
            EXPECT_TRUE(post_and_delete(first));
            continue;
        }
        EXPECT_TRUE(first->is_null());
        // A null message does not keep the ID it was requested for; it reports 0 and an empty
        // text.
        EXPECT_EQ(first->get_id(), 0u);
        EXPECT_EQ(first->get_text(), "");
        // The null object still matches the requested kind, so a caller that expects a warning or
        // an info gets that type.
        EXPECT_TRUE(row.type == MSG_POST_TYPE_WARNING ? dynamic_cast<MSG_W_NULL*>(first) != nullptr
                                                      : dynamic_cast<MSG_I_NULL*>(first) != nullptr);
        // The posting protocol stays valid on a null message.
        first->add_msg(khd_msg_string_message("sub"));
        first->set_type(MSG_POST_TYPE_WARNING);
        // The helper returns false because nothing was posted.
        EXPECT_FALSE(post_and_delete(first));
        delete second;
    }
    auto posted = log.all();
    // Of the 179 rows, 109 are errors; the other 70 must have left no trace in the log.
    ASSERT_EQ(posted.size(), 109u);
    for (const auto& r : posted)
        EXPECT_EQ(r.type, MSG_POST_TYPE_ERROR);
}

TEST(KhdMessages, SuppressionIsDecidedPerIdOnEachCall) {
    SUPPRESS_SCOPE scope;
    scope.suppress(20186);
    std::unique_ptr<MSG_I> suppressed(khd_msg_string_message("x"));
    std::unique_ptr<MSG_I> other(khd_msg_commit_design("final"));
    EXPECT_TRUE(suppressed->is_null());
    EXPECT_FALSE(other->is_null());
    // Enables the ID again while the scope is still alive; the next call must see the change, so
    // the answer cannot be cached.
    MSG_INDEX::get_default_index()->set_enabled(20186, 1);
    std::unique_ptr<MSG_I> shown(khd_msg_string_message("x"));
    EXPECT_FALSE(shown->is_null());
    EXPECT_EQ(shown->get_text(), "x.");
}

TEST(KhdMessages, PlaceholdersFillByTheirOwnNumber) {
    // The texts use a placeholder more than once: DEV_B and the partition name p each appear in
    // two places. An empty argument leaves just the full stop of its template.
    struct CASE {
        MSG_POST* message;
        const char* text;
    };
    const CASE cases[] = {
        {khd_msg_cannot_load_partition_state("u1|u2", "final"),
         "Cannot load final snapshot of partition \"u1|u2\" - ensure the partition has been compiled through "
         "all earlier stages."},
        {khd_msg_cross_device_cross_family("p", "DEV_A", "DEV_B"),
         "Partition \"p\" was generated with device:\"DEV_A\", which does not match the family of the "
         "current "
         "device:\"DEV_B\" set in this project. Ensure the device family of the partition matches the device "
         "family of the project or regenerate the partition in a project with the device set to \"DEV_B\"."},
        {khd_msg_partition_not_preserved("p", "final", "synthesized"),
         "Partition 'p' has the preservation level set to 'final' which does not exist. Partition 'p' will "
         "be "
         "compiled from 'synthesized'."},
        {khd_msg_unexpected_path_token(0, "a/b"),
         "Unexpected path \"a/b\" found on line 0 of the User Metadata configuration file.  No more than two "
         "paths are allowed to appear on each line of a User Metadata configuration file."},
        {khd_msg_string_message(""), "."},
        {khd_msg_route_region_splits_dsp_column_sub("RR_1"), "RR_1"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(c.message->get_text(), c.text);
        delete c.message;
    }
}

TEST(KhdMessages, TextArgumentsAreCopied) {
    MSG_E* message;
    {
        std::string path = "some|partition";
        message = khd_msg_illegal_partition_name(path);
        // Overwrites the string before it goes out of scope, so a message that kept only a
        // reference would not show the original text.
        path.assign(64, 'x');
    }
    EXPECT_EQ(message->get_text(), "Illegal partition name \"some|partition\".");
    delete message;
}

TEST(KhdMessages, SubMessagesPostUnderTheirParent) {
    TK_MESSAGES log;
    MSG_W* parent = khd_msg_dangling_pr_input_port();
    // The parent takes the sub-messages over, so they are neither posted nor deleted here.
    parent->add_msg(khd_msg_dangling_pr_input_port_sub("din[0]", "u_pr"));
    parent->add_msg(khd_msg_dangling_pr_input_port_sub("din[1]", "u_pr"));
    EXPECT_TRUE(post_and_delete(parent));
    auto posted = log.all();
    // The log has one entry for the parent with both sub-messages inside it, in the order they
    // were added.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].severity_level, 1);
    ASSERT_EQ(posted[0].subs.size(), 2u);
    EXPECT_EQ(posted[0].subs[1].id, 20728u);
    EXPECT_EQ(posted[0].subs[1].text, "The input port din[1] is dangling on partition u_pr.");
}

TEST(KhdStartUp, RegistersExactlyItsIdsWithTheirPostTypes) {
    std::map<unsigned, MSG_POST_TYPE> expected;
    // The result of emplace is ignored here, so a repeated ID keeps its first type; the extra IDs
    // below must be new.
    for (const CATALOGUE_ROW& row : k_catalogue)
        expected.emplace(row.id, row.type);
    for (const auto& [id, type] : k_ids_without_factory)
        EXPECT_TRUE(expected.emplace(id, type).second) << id;
    ASSERT_EQ(expected.size(), 219u);

    std::map<unsigned, MSG_POST_TYPE> designhub_ids;
    // The process also holds the IDs of regionkit, which are left out before the comparison.
    // Comparing whole maps then catches a missing ID, a surplus one and a wrong type.
    for (const auto& [id, type] : msg_registered_ids())
        if (k_regionkit_ids.count(id) == 0)
            designhub_ids.emplace(id, type);
    EXPECT_EQ(designhub_ids, expected);
}

TEST(KhdStartUp, HoldsItsMemoryTag) {
    auto tags = mem_registered_tags();
    // Exactly one: 0 would mean that the tag is missing, 2 that it was registered twice.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "KHD"), 1);
}

}  // namespace khd_msg_test
