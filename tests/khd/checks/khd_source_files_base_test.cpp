/*
 * Tests the comparison of a design's global assignments, device and source files with those of a
 * base design. The fixture holds two namespaces that start out alike; a test makes them differ,
 * then reads the verdict and the messages. A critical difference or another device gives false,
 * while an important difference is warned about and the result stays true. The tests go from a
 * single option through the whole comparison to the source files by themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "khd_check_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_source_files_base_test {

constexpr unsigned CRITICAL_MISMATCH = 18500;
constexpr unsigned DEVICE_MISMATCH = 18501;
constexpr unsigned IMPORTANT_MISMATCH = 18502;

ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

class KhdBaseComparison : public ::testing::Test {
  protected:
    // The table test for one option also calls this directly, once per row. Both sides get the
    // same device, so the device comparison stays silent unless a test changes one.
    void SetUp() override {
        m_current = HDB_NAMESPACE::create("top", "current");
        m_base = HDB_NAMESPACE::create("top", "base");
        m_current->create_chip("chip", 0)->set_device("VT6_PART1");
        m_base->create_chip("chip", 0)->set_device("VT6_PART1");
    }
    // A global assignment of the namespace, read back as the comparison reads it.
    static const HDB_OPTION* set_global(HDB_NAMESPACE& ns, int variable, const char* value) {
        // For null no assignment is made, and the null option returned is how the comparison is
        // told that this side has none.
        if (value == nullptr)
            return nullptr;
        HDB_CREATE_ASGN_INFO info;
        info.variable = var(variable);
        info.value = value;
        ns.create_assignment(info)->create_option(&ns);
        return HDB_OPTION::get_option(&ns, var(variable), true, 4);
    }
    // Callers pass whole phrases, not bare values. With = "top" and does not exist, the text ends
    // in (assignment in current design = "top", assignment in base design does not exist). The
    // tests look for this at position 0 only, so a posted text may go on after it.
    static std::string mismatch(int variable, const std::string& current, const std::string& base) {
        return "The " + std::string(acf_get_variable_user_name(var(variable))) +
               " assignment in the current design does not match the base design (assignment in current "
               "design " +
               current + ", assignment in base design " + base + ").";
    }

    std::unique_ptr<HDB_NAMESPACE> m_current;
    std::unique_ptr<HDB_NAMESPACE> m_base;
};

TEST_F(KhdBaseComparison, TheTableHasTwentyEightRowsThreeOfThemImportant) {
    const KHD_BASE_ASSIGNMENT_OPTIONS options = KHD_CHECK_DESIGN::get_base_assignment_options(false);
    EXPECT_EQ(options.size(), 28u);
    int important = 0;
    for (const auto& [variable, critical] : options)
        important += critical == 0;
    EXPECT_EQ(important, 3);
    EXPECT_EQ(options.at(83), 0);
    EXPECT_EQ(options.at(1335), 1);
    // Passing true may raise a level but not lower one. The lookup with at also needs each
    // variable of the first table to be in the second.
    for (const auto& [variable, critical] : options)
        EXPECT_EQ(KHD_CHECK_DESIGN::get_base_assignment_options(true).at(variable) >= critical, true);
}

TEST_F(KhdBaseComparison, OneOptionAgainstTheBase) {
    struct CASE {
        int variable;
        const char* current;  // nullptr: absent
        const char* base;
        int critical;
        bool passes;
        unsigned id;  // 0: nothing posted
        const char* current_text;
        const char* base_text;
    };
    // Option 386 ignores letter case and 1182 does not. For 728 the direction counts: Off in the
    // current design passes against AUTO in the base, and the reverse fails. The same Off and AUTO
    // fail for 146, so the exception belongs to the option and not to the values. The last row has
    // level 0, so it passes although a message is posted.
    const CASE cases[] = {
        {386, nullptr, nullptr, 1, true, 0, "", ""},
        {386, "top", nullptr, 1, false, CRITICAL_MISMATCH, "= \"top\"", "does not exist"},
        {386, nullptr, "top", 1, false, CRITICAL_MISMATCH, "does not exist", "= \"top\""},
        {386, "Top", "TOP", 1, true, 0, "", ""},
        // Without a base option the current value meets the variable's default.
        {1182, "NONE", nullptr, 1, true, 0, "", ""},
        {1182, "rev_b", nullptr, 1, false, CRITICAL_MISMATCH, "= \"rev_b\"", "does not exist"},
        // Trait 1: the letter case counts.
        {1182, "none", nullptr, 1, false, CRITICAL_MISMATCH, "= \"none\"", "does not exist"},
        {1182, "Rev_A", "rev_a", 1, false, CRITICAL_MISMATCH, "= \"Rev_A\"", "= \"rev_a\""},
        {728, "Off", "AUTO", 1, true, 0, "", ""},
        {729, "OFF", "auto", 1, true, 0, "", ""},
        {728, "AUTO", "Off", 1, false, CRITICAL_MISMATCH, "= \"AUTO\"", "= \"Off\""},
        {146, "Off", "AUTO", 1, false, CRITICAL_MISMATCH, "= \"Off\"", "= \"AUTO\""},
        // The family by what the texts name.
        {380, "Zedra Korvane E", "brisko", 1, true, 0, "", ""},
        {380, "Zedra Korvane E", "tervalunde", 1, false, CRITICAL_MISMATCH, "= \"Zedra Korvane E\"",
         "= \"tervalunde\""},
        {146, "a", "b", 0, true, IMPORTANT_MISMATCH, "= \"a\"", "= \"b\""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.variable) + " " + (c.current ? c.current : "-") + " " +
                     (c.base ? c.base : "-"));
        // Gives each row fresh namespaces. An assignment left by an earlier row could otherwise be
        // found where this row expects none.
        SetUp();
        const HDB_OPTION* current = set_global(*m_current, c.variable, c.current);
        const HDB_OPTION* base = set_global(*m_base, c.variable, c.base);
        // Checks the set-up first: an option that was not found would look like an absent one, and
        // the row would test another case.
        ASSERT_EQ(current != nullptr, c.current != nullptr);
        ASSERT_EQ(base != nullptr, c.base != nullptr);
        TK_MESSAGES log;
        EXPECT_EQ(
            KHD_CHECK_DESIGN::compare_global_assignment_with_base(current, base, var(c.variable), c.critical),
            c.passes);
        if (c.id == 0) {
            EXPECT_EQ(log.size(), 0u);
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.all()[0].id, c.id);
        EXPECT_EQ(log.all()[0].text.rfind(mismatch(c.variable, c.current_text, c.base_text), 0), 0u)
            << log.all()[0].text;
    }
}

TEST_F(KhdBaseComparison, ImportantDifferencesWarnAndTheComparisonHolds) {
    // Options 83 and 146 have different values on the two sides, while 88 exists only in the
    // current design. The total equals the count of the important id, so nothing else is posted.
    set_global(*m_current, 83, "a.sdc");
    set_global(*m_base, 83, "b.sdc");
    set_global(*m_current, 88, "x");
    set_global(*m_current, 146, "lib_a");
    set_global(*m_base, 146, "lib_b");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::verify_global_assignments_against_base(m_current.get(), m_base.get()));
    EXPECT_EQ(log.count(IMPORTANT_MISMATCH), 3u);
    EXPECT_EQ(log.size(), 3u);
    for (const MSG_RECORD& record : log.all())
        EXPECT_EQ(record.type, MSG_POST_TYPE_WARNING);
}

TEST_F(KhdBaseComparison, ADifferentPartFailsTheComparison) {
    m_base->get_chip()->set_device("PLX7205M31C3S2QRT");
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::verify_global_assignments_against_base(m_current.get(), m_base.get()));
    EXPECT_EQ(log.count(DEVICE_MISMATCH), 1u);
}

// The whole comparison takes in the source files: a file only the base has is reported, and passes.
TEST_F(KhdBaseComparison, TheComparisonReportsDifferingSourceFiles) {
    m_base->create_source_file("old.sdc", 47, "", "work", "", 0);
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::verify_global_assignments_against_base(m_current.get(), m_base.get()));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, IMPORTANT_MISMATCH);
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(log.all()[0].text.rfind(mismatch(83, "does not contain file", "contains file: \"old.sdc\""), 0),
              0u)
        << log.all()[0].text;
}

// Both namespaces must have their chip: the current one's is asked for first.
TEST_F(KhdBaseComparison, AMissingChipIsAnInternalError) {
    const std::unique_ptr<HDB_NAMESPACE> no_chip = HDB_NAMESPACE::create("top", "no_chip");
    const std::unique_ptr<HDB_NAMESPACE> none_either = HDB_NAMESPACE::create("top", "none_either");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CHECK_DESIGN::verify_global_assignments_against_base(m_current.get(), no_chip.get())),
              "base_chip");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CHECK_DESIGN::verify_global_assignments_against_base(no_chip.get(), m_base.get())),
              "current_chip");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CHECK_DESIGN::verify_global_assignments_against_base(no_chip.get(), none_either.get())),
              "current_chip");
}

// Files are matched by name and library together: other_lib.sdc is in lib_a on one side and in
// lib_b on the other, so it is reported once from each side. The file shared.sdc is equal and
// stays silent. Files only in the current design are posted first, then those only in the base,
// each group in order of creation. Type 47 is reported under assignment 83, and type 191 under 82.
TEST_F(KhdBaseComparison, AddedAndRemovedSourceFilesPostOneMessageEachAndPass) {
    m_current->create_source_file("shared.sdc", 47, "", "work", "", 0);
    m_base->create_source_file("shared.sdc", 47, "", "work", "", 0);
    m_current->create_source_file("new.sdc", 47, "", "work", "", 0);
    m_base->create_source_file("old.ip", 191, "", "work", "", 0);
    m_base->create_source_file("other_lib.sdc", 47, "", "lib_b", "", 0);
    m_current->create_source_file("other_lib.sdc", 47, "", "lib_a", "", 0);
    m_current->create_source_file("design.v", 12, "", "work", "", 0);  // not a compared type
    TK_MESSAGES log;
    // The result is true although four differences are posted, so it does not tell whether the
    // files match.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_source_files_match_base(m_current.get(), m_base.get()));
    const std::vector<MSG_RECORD> posted = log.all();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].id, IMPORTANT_MISMATCH);
    EXPECT_EQ(posted[0].text.rfind(mismatch(83, "contains file: \"new.sdc\"", "does not contain file"), 0),
              0u)
        << posted[0].text;
    EXPECT_EQ(
        posted[1].text.rfind(mismatch(83, "contains file: \"other_lib.sdc\"", "does not contain file"), 0),
        0u);
    EXPECT_EQ(posted[2].text.rfind(mismatch(82, "does not contain file", "contains file: \"old.ip\""), 0), 0u)
        << posted[2].text;
    EXPECT_EQ(
        posted[3].text.rfind(mismatch(83, "does not contain file", "contains file: \"other_lib.sdc\""), 0),
        0u);

    // A namespace compared with itself lacks nothing, and an empty list still gives true.
    std::vector<HDB_SOURCE_FILE*> missing;
    EXPECT_TRUE(collect_source_files_missing_in(m_current.get(), m_current.get(), missing));
    EXPECT_TRUE(missing.empty());
    // These helpers give the phrases that the messages put after the words current design and base
    // design.
    EXPECT_EQ(describe_source_file_presence(true, "f.sdc"), "contains file: \"f.sdc\"");
    EXPECT_EQ(describe_option_value(nullptr), "does not exist");
}

}  // namespace khd_source_files_base_test
