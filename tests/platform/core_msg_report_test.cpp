/*
 * Checks how messages get their text, how IDs are suppressed, what the default report writes and
 * counts, and that locations reach the posted record. The index and the report are objects shared
 * by the whole process, so tests that change them undo their registrations or reset the counts
 * before they end. A message is filled first, then given its ID or sub-messages, and only then
 * posted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core_msg.h"
#include "testkit.h"

namespace core_msg_report_test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Suppresses the IDs it was given.
class LIST_LOOKUP : public MSG_SUPPRESSION_LOOKUP {
  public:
    explicit LIST_LOOKUP(std::vector<unsigned> ids) : m_ids(std::move(ids)) {}
    bool is_suppressed(unsigned id) override {
        ++asked;
        return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
    }
    int asked = 0;

  private:
    std::vector<unsigned> m_ids;
};

TEST(CoreMsgText, IntegerPlaceholdersOfBothSpellingsFillByNumber) {
    MSG_I message;
    // The part after the slash becomes the name, not text. Argument 1 is used twice, so 8 appears
    // in both places.
    message.fill_args("use %1!i! of %2!d! (%1!i!) for %3!s!/IX_TEST", 8, 16, "place");
    EXPECT_EQ(message.get_text(), "use 8 of 16 (8) for place");
    EXPECT_EQ(message.get_name(), "IX_TEST");
}

TEST(CoreMsgText, WideIntegersKeepTheirValue) {
    MSG_I message;
    // The second and third values do not fit in 32 bits, and the third would print as -1 if it
    // were taken as signed.
    message.fill_args("%1!d! %2!d! %3!d! %4!d! %5!d!/IX_TEST", 4294967295u, -5000000000L,
                      18446744073709551615ul, 2147483647u, -7L);
    EXPECT_EQ(message.get_text(), "4294967295 -5000000000 18446744073709551615 2147483647 -7");
}

TEST(CoreMsgLookups, AnyRegisteredLookupSuppressesAndEachIsRegisteredOnce) {
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    LIST_LOOKUP first({100});
    LIST_LOOKUP second({200});
    index->register_lookup_handler(&first);
    // The repeat must be dropped: one query later has to raise the counter by exactly one.
    index->register_lookup_handler(&first);
    index->register_lookup_handler(&second);
    index->register_lookup_handler(nullptr);
    EXPECT_TRUE(index->is_suppressed(100));
    EXPECT_TRUE(index->is_suppressed(200));
    // The queries above may already have asked this lookup, so counting starts afresh. ID 300 is
    // in neither list, so no earlier match can end the search.
    first.asked = 0;
    EXPECT_FALSE(index->is_suppressed(300));
    EXPECT_EQ(first.asked, 1);
    // Disabled IDs need no lookup.
    index->set_enabled(300, 0);
    EXPECT_TRUE(index->is_suppressed(300));
    index->reset();
    EXPECT_TRUE(index->has_lookup_handler(&first));
    // The reset kept the handlers, and these are local objects, so they must be taken out before
    // the test returns.
    index->unregister_lookup_handler(&first);
    index->unregister_lookup_handler(&second);
    EXPECT_FALSE(index->is_suppressed(100));
    EXPECT_FALSE(index->has_lookup_handler(&second));
}

TEST(CoreMsgReport, DefaultReportCountsByTypeAndAppendsToItsFile) {
    // The process ID keeps test processes running at the same time off each other's file.
    const fs::path file = fs::temp_directory_path() / ("kv_msg_report_" + std::to_string(getpid()) + ".kmsg");
    // Old content shows that naming a new output file empties it.
    std::ofstream(file) << "stale\n";
    MSG_REPORT* report = msg_get_default_report();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report, msg_get_default_report());
    report->reset_counts();
    report->set_output_file(file.string());
    EXPECT_EQ(report->get_output_file(), file.string());
    EXPECT_EQ(read_file(file), "");

    auto* error = new MSG_E;
    error->fill_args("Top %1!s!/EXX_TOP", "a");
    error->set_id(20015);
    auto* sub = new MSG_E;
    sub->fill_args("Sub/EXX_SUB");
    sub->set_id(20016);
    // Only the outer message is deleted below. The sub-message is written indented under it and
    // does not add to the error count, which stays 1.
    error->add_msg(sub);
    error->post();
    delete error;
    // A null warning leaves neither a line in the file nor a count.
    MSG_W_NULL suppressed;
    suppressed.post();
    MSG_I info;
    info.fill_args("Note/IXX_NOTE");
    info.set_id(7);
    info.post();

    EXPECT_EQ(read_file(file), "Error (20015): Top a\n    Error (20016): Sub\nInfo (7): Note\n");
    EXPECT_EQ(report->get_count(MSG_POST_TYPE_ERROR), 1);
    EXPECT_EQ(report->get_count(MSG_POST_TYPE_INFO), 1);
    EXPECT_EQ(report->get_count(MSG_POST_TYPE_WARNING), 0);
    EXPECT_EQ(report->get_count(9), 0);

    // The same file again keeps what it holds; stopping leaves the file as it is.
    report->set_output_file(file.string());
    report->set_output_file("");
    // Posted with no output file set, so the Info line must not appear a second time.
    info.post();
    EXPECT_EQ(read_file(file), "Error (20015): Top a\n    Error (20016): Sub\nInfo (7): Note\n");
    report->reset_counts();
    fs::remove(file);
}

TEST(CoreMsgLocations, TravelWithTheRecord) {
    TK_MESSAGES log;
    MSG_E message;
    message.fill_args("x/EXX");
    message.add_location("u.v", "u.v(3)", "unit", "");
    message.post();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log.all()[0].locations.size(), 1u);
    EXPECT_EQ(log.all()[0].locations[0].source_text, "u.v");
    EXPECT_EQ(log.all()[0].locations[0].extra, "");
}

}  // namespace core_msg_report_test
