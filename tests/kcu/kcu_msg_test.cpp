/*
 * Compares the message factories and the load-time registration with two hand-written tables. One
 * table holds a build call per factory with the ID, type, name and finished text expected from it;
 * the tests walk it once with messages shown and once with its IDs suppressed. The other lists the
 * registered IDs with their types in order, and the start-up test also looks up each factory row
 * in it, which ties the two together. Further tests cover suppression of a single ID, nested
 * messages with locations, and the memory tag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "core_mem.h"
#include "kcu_msg.h"
#include "msg_catalogue_check.h"
#include "testkit.h"

namespace kcu_msg_test {

// One expected message. The row keeps a callable instead of a finished message because several
// tests use the table, and each needs a fresh object built under its own suppression state, which
// it then posts and deletes.
struct CATALOGUE_ROW {
    std::function<MSG_POST*()> build;
    unsigned id;
    MSG_POST_TYPE type;
    const char* name;
    const char* text;  // as shown for the arguments given to build
};

constexpr MSG_POST_TYPE E = MSG_POST_TYPE_ERROR;
constexpr MSG_POST_TYPE W = MSG_POST_TYPE_WARNING;
constexpr MSG_POST_TYPE I = MSG_POST_TYPE_INFO;

// Shared by two rows, the error 20004 and the warning 13177, which differ in ID and type but not
// in wording. The family name is part of the literal, so both rows have to pass "Brisko".
const char* const k_family_text =
    "Your design targets the device family \"Brisko\". The specified family is not a valid device family, is "
    "not installed, or is not supported in this version of the Korvane Crest software. If you restored a "
    "project from an archived version, your project was successfully restored, but you still must specify or "
    "install a supported device family.";

// The text is the finished message, so it also pins which argument lands where. For 20000 the
// arguments are part, its family, overridden setting, yet the text starts with the third:
// "Overriding device family setting Brisko -- part VT6_PART1 belongs to device family Tervalunde".
// Adjacent literals are joined without a separator, so a space at a break has to stand inside one
// of them.
const CATALOGUE_ROW k_catalogue[] = {
    {[] { return kcu_msg_dev_fam_conflict("VT6_PART1", "Tervalunde", "Brisko"); }, 20000, W,
     "WKCU_DEV_FAM_CONFLICT",
     "Overriding device family setting Brisko -- part VT6_PART1 belongs to device family Tervalunde"},
    {[] { return kcu_msg_acf_illegal_value("Optimization Mode", "FAST"); }, 20001, W,
     "WKCU_ACF_ILLEGAL_VALUE",
     "Ignored setting Optimization Mode -- value \"FAST\" is illegal.  Refer to --help for legal values."},
    {[] { return kcu_msg_invalid_character("#"); }, 20002, E, "EKCU_INVALID_CHARACTER",
     "Character # is illegal"},
    {[] { return kcu_msg_invalid_directory("/no/such"); }, 20003, E, "EKCU_INVALID_DIRECTORY",
     "Directory \"/no/such\" does not exist"},
    {[] { return kcu_msg_invalid_family("Brisko"); }, 20004, E, "EKCU_INVALID_FAMILY", k_family_text},
    {[] { return kcu_msg_could_not_set_part("DEVICE", "XYZ"); }, 20011, E, "EKCU_COULD_NOT_SET_PART",
     "Can't make assignment DEVICE -- device \"XYZ\" is illegal"},
    {[] { return kcu_msg_blackbox_unresolved_top(); }, 20015, E, "EKCU_BLACKBOX_UNRESOLVED_TOP",
     "Project contains unresolved partitions"},
    {[] { return kcu_msg_blackbox_unresolved_sub("u_core|u_pr"); }, 20016, E, "EKCU_BLACKBOX_UNRESOLVED_SUB",
     "Unresolved partition \"u_core|u_pr\""},
    {[] { return kcu_msg_project_does_not_exist("chip"); }, 20025, E, "EKCU_PROJECT_DOES_NOT_EXIST",
     "Project \"chip\" does not exist"},
    {[] { return kcu_msg_parallel_bad_acf("4x"); }, 20026, E, "EKCU_PARALLEL_BAD_ACF",
     "Invalid assignment for NUM_PARALLEL_PROCESSORS: 4x"},
    {[] { return kcu_msg_parallel_cant_autodetect_processors(); }, 20027, W,
     "WKCU_PARALLEL_CANT_AUTODETECT_PROCESSORS",
     "Cannot detect the number of processors available - disabling parallel compilation"},
    {[] { return kcu_msg_parallel_autodetect_one_processor(); }, 20029, I,
     "IKCU_PARALLEL_AUTODETECT_ONE_PROCESSOR",
     "Only one processor detected - disabling parallel compilation"},
    {[] { return kcu_msg_parallel_autodetect_multiple_processors(8, 16); }, 20030, I,
     "IKCU_PARALLEL_AUTODETECT_MULTIPLE_PROCESSORS",
     "Parallel compilation is enabled and will use 8 of the 16 processors detected"},
    {[] { return kcu_msg_parallel_too_many_processors(32, 8); }, 20031, W,
     "WKCU_PARALLEL_TOO_MANY_PROCESSORS",
     "Parallel compilation is enabled for 32 processors, but there are only 8 processors in the system. "
     "Runtime "
     "may increase due to over usage of the processor space."},
    {[] { return kcu_msg_parallel_show_manual_num_procs(4); }, 20032, I,
     "IKCU_PARALLEL_SHOW_MANUAL_NUM_PROCS",
     "Parallel compilation is enabled and will use up to 4 processors"},
    {[] { return kcu_msg_auto_device_replaced("Brisko", "BK_MINIDEV_45_PART1"); }, 20034, I,
     "IKCU_AUTO_DEVICE_REPLACED",
     "Auto device selection is not supported for Brisko device family. The default device, "
     "BK_MINIDEV_45_PART1, "
     "is set."},
    {[] { return kcu_msg_parallel_autodetect_multiple_processors_more_logical(16, 8, 16); }, 11104, I,
     "IKCU_PARALLEL_AUTODETECT_MULTIPLE_PROCESSORS_MORE_LOGICAL",
     "Parallel Compilation has detected 16 hardware threads are supported by 8 physical processor cores. "
     "Parallel compilation will use up to 16 threads."},
    {[] { return kcu_msg_serial_compile_detected_multiple_processors(12); }, 19353, I,
     "IKCU_SERIAL_COMPILE_DETECTED_MULTIPLE_PROCESSORS",
     "User specified to use only one processors but 12 processors were detected which could be used to "
     "decrease "
     "run time."},
    {[] { return kcu_msg_unsupported_archived_family("Brisko"); }, 13177, W,
     "WKCU_UNSUPPORTED_ARCHIVED_FAMILY", k_family_text},
    {[] { return kcu_msg_bypass_update_summary(); }, 13198, I, "IKCU_BYPASS_UPDATE_SUMMARY",
     "Your project was successfully restored, but the device information in the Flow Summary report cannot "
     "be "
     "updated until the design targets a supported device family."},
    {[] { return kcu_msg_opt_mode_description("Performance", "timing", "area"); }, 16303, I,
     "IKCU_OPT_MODE_DESCRIPTION",
     "Performance optimization mode selected -- timing will be prioritized at the potential cost of area"},
    {[] { return kcu_msg_opt_mode_override("FITTER_EFFORT", "AUTO FIT"); }, 16304, I,
     "IKCU_OPT_MODE_OVERRIDE",
     "Mode behavior is affected by advanced setting FITTER_EFFORT (default for this mode is AUTO FIT)"},
    {[] { return kcu_msg_parallel_user_should_specify_num_proc(); }, 19354, I,
     "IKCU_PARALLEL_USER_SHOULD_SPECIFY_NUM_PROC",
     "Number of processors has not been specified which may cause overloading on shared machines.  Set the "
     "global assignment NUM_PARALLEL_PROCESSORS in your KSF to an appropriate value for best performance."},
    {[] { return kcu_msg_khd_disallows_write_settings_files(); }, 17863, W,
     "WKCU_KHD_DISALLOWS_WRITE_SETTINGS_FILES",
     "The --write_settings_files option cannot be on in KHD mode.  This option will be ignored, leaving the "
     "Korvane settings file unmodified.  Use the command-line option --write_settings_files=off to avoid "
     "this "
     "warning."},
    {[] { return kcu_msg_revision_name_conflict("top", "TOP"); }, 20386, E, "EKCU_REVISION_NAME_CONFLICT",
     "Revision name \"top\" conflicts with the existing revision name \"TOP\". Choose a different name."},
    {[] { return kcu_msg_database_build_conflict("21.3", "22.1"); }, 20456, E, "EKCU_DATABASE_BUILD_CONFLICT",
     "Database files were created using version \"21.3\" of the Korvane Crest software. The current version "
     "is "
     "\"22.1\""},
};

// The registration at load, in its order.
const std::pair<unsigned, MSG_POST_TYPE> k_registered[] = {
    {20000, W}, {20001, W}, {20002, E}, {20003, E}, {20004, E}, {20011, E}, {20012, E}, {20013, W},
    {20014, W}, {20015, E}, {20016, E}, {20017, E}, {20018, E}, {20019, E}, {20020, E}, {20021, E},
    {20022, E}, {20023, E}, {20024, E}, {20025, E}, {20026, E}, {17863, W}, {20027, W}, {20029, I},
    {20030, I}, {20031, W}, {20032, I}, {20033, I}, {20034, I}, {11104, I}, {19353, I}, {13177, W},
    {13198, I}, {16303, I}, {16304, I}, {19354, I}, {18893, E}, {20386, E}, {20456, E},
};

using kv_test_support::post_and_delete;
using SUPPRESS_SCOPE = kv_test_support::MSG_SUPPRESS_SCOPE;

TEST(KcuMessages, EveryFactoryBuildsItsIdTypeNameAndText) {
    // Keeps a row from being dropped unnoticed. A new row changes this number, and a new E row
    // also changes the error count of 10 in the next test.
    ASSERT_EQ(std::size(k_catalogue), 26u);
    for (const CATALOGUE_ROW& row : k_catalogue)
        kv_test_support::expect_factory_posts_row(row);
}

TEST(KcuMessages, SuppressedWarningsAndInfosAreNullWhileErrorsAreNeverSuppressed) {
    SUPPRESS_SCOPE scope;
    // The error IDs are suppressed as well, so an error that still gets through does so because of
    // its type and not because its ID was left out.
    for (const CATALOGUE_ROW& row : k_catalogue)
        scope.suppress(row.id);
    TK_MESSAGES log;
    size_t errors = 0;
    for (const CATALOGUE_ROW& row : k_catalogue) {
        // The checks in this loop do not mention the row, so the trace adds its name to any
        // failure.
        SCOPED_TRACE(row.name);
        // Built only after the IDs are suppressed, since the factory picks the real or the null
        // class at this point.
        MSG_POST* message = row.build();
        if (row.type == MSG_POST_TYPE_ERROR) {
            ++errors;
            EXPECT_FALSE(message->is_null());
            EXPECT_EQ(message->get_id(), row.id);
            EXPECT_TRUE(post_and_delete(message));
            continue;
        }
        EXPECT_TRUE(message->is_null());
        EXPECT_EQ(message->get_text(), "");
        EXPECT_TRUE(row.type == MSG_POST_TYPE_WARNING ? dynamic_cast<MSG_W_NULL*>(message) != nullptr
                                                      : dynamic_cast<MSG_I_NULL*>(message) != nullptr);
        // The caller's protocol stays valid on a null message.
        message->add_msg(kcu_msg_blackbox_unresolved_sub("u"));
        EXPECT_FALSE(post_and_delete(message));
    }
    auto posted = log.all();
    EXPECT_EQ(errors, 10u);
    // The 16 null messages were each given a 20016 error as a sub-message and then posted. A log
    // of exactly 10 entries shows that none of those came out as an entry of its own.
    ASSERT_EQ(posted.size(), errors);
    for (const auto& r : posted)
        EXPECT_EQ(r.type, MSG_POST_TYPE_ERROR);
}

TEST(KcuMessages, SuppressionOfOneIdLeavesTheOthersShown) {
    SUPPRESS_SCOPE scope;
    // Both messages below are infos, 20030 and 20032, so the different outcome can only come from
    // the ID and not from the type.
    scope.suppress(20030);
    std::unique_ptr<MSG_I> suppressed(kcu_msg_parallel_autodetect_multiple_processors(8, 8));
    std::unique_ptr<MSG_I> other(kcu_msg_parallel_show_manual_num_procs(8));
    EXPECT_TRUE(suppressed->is_null());
    EXPECT_FALSE(other->is_null());
}

TEST(KcuMessages, SubMessagesPostUnderTheirParentWithTheirLocations) {
    TK_MESSAGES log;
    MSG_E* top = kcu_msg_blackbox_unresolved_top();
    MSG_E* sub = kcu_msg_blackbox_unresolved_sub("u_pr");
    sub->add_location("pr.v", "pr.v(12)", "pr_unit", "");
    // From here on the test handles the sub-message only through its parent: just top is passed to
    // post_and_delete, and sub is not used or deleted separately.
    top->add_msg(sub);
    top->add_msg(kcu_msg_blackbox_unresolved_sub("<no name>"));
    // Counted before posting, because top must not be touched once post_and_delete has run. The
    // later checks read the log's records instead.
    EXPECT_EQ(top->get_num_submsg(), 2u);
    EXPECT_TRUE(post_and_delete(top));
    auto posted = log.all();
    ASSERT_EQ(posted.size(), 1u);
    // The size checks are ASSERTs because the lines after them index into these lists.
    // Sub-messages are expected in the order they were added.
    ASSERT_EQ(posted[0].subs.size(), 2u);
    EXPECT_EQ(posted[0].subs[0].id, 20016u);
    ASSERT_EQ(posted[0].subs[0].locations.size(), 1u);
    EXPECT_EQ(posted[0].subs[0].locations[0].location, "pr.v(12)");
    EXPECT_EQ(posted[0].subs[0].locations[0].unit_name, "pr_unit");
    EXPECT_EQ(posted[0].subs[1].text, "Unresolved partition \"<no name>\"");
}

TEST(KcuStartUp, RegistersExactlyItsIdsWithTheirPostTypesInOrder) {
    std::vector<std::pair<unsigned, MSG_POST_TYPE>> expected(std::begin(k_registered),
                                                             std::end(k_registered));
    // There are 13 more IDs here than catalogue rows: 20012 and 18893, for example, are registered
    // but have no row. The check at the end therefore runs one way only, from row to registration.
    ASSERT_EQ(expected.size(), 39u);
    std::vector<std::vector<std::pair<unsigned, MSG_POST_TYPE>>> registrations = msg_id_registrations();
    // The result holds a list of lists, so the right one is picked by its content: the first that
    // contains ID 20000 at any position. That ID therefore has to stay registered for the search
    // to succeed.
    auto ours = std::find_if(registrations.begin(), registrations.end(), [](const auto& ids) {
        return std::any_of(ids.begin(), ids.end(), [](const auto& entry) { return entry.first == 20000; });
    });
    ASSERT_NE(ours, registrations.end());
    // Vector equality covers length, order, IDs and types together, so an added ID or two swapped
    // entries fail even if every expected pair is present.
    EXPECT_EQ(*ours, expected);
    // Every factory's ID is among them with the factory's type.
    for (const CATALOGUE_ROW& row : k_catalogue)
        EXPECT_NE(std::find(expected.begin(), expected.end(), std::make_pair(row.id, row.type)),
                  expected.end())
            << row.name;
}

TEST(KcuStartUp, HoldsItsMemoryTagOnce) {
    auto tags = mem_registered_tags();
    // A missing tag would count 0 and a repeated registration 2; the position among other tags
    // does not matter.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "KCU"), 1);
}

}  // namespace kcu_msg_test
