/*
 * Exercises the check that tells whether the settings of a partition contradict each other or
 * those of its relatives. The helpers each produce the text of one assignment, so a case is a
 * concatenation of them, loaded with open() and then queried by one hierarchical path. The outcome
 * is a bool plus a problem string, which is compared with the texts RULE_1 to RULE_8. A second
 * test covers input on which the check stops with an internal error instead of answering.
 */
#include <gtest/gtest.h>

#include <string>

#include "khd_design_utils_sys.h"
#include "khd_settings_project.h"
#include "testkit.h"

namespace khd_partition_checks_test {

using KhdPartitionAttributes = KHD_SETTINGS_PROJECT;

std::string empty(const std::string& target) {
    return KHD_SETTINGS_PROJECT::instance("EMPTY", "on", target);
}
std::string kdb_file(const std::string& target) {
    return KHD_SETTINGS_PROJECT::instance("KDB_FILE_PARTITION", "part.kdb", target);
}
// The value is a parameter so that cases can vary it: "on" and "On" must count as PR, "off" must
// not.
std::string pr(const std::string& target, const std::string& value = "ON") {
    return KHD_SETTINGS_PROJECT::instance("PARTIAL_RECONFIGURATION", value, target);
}
std::string reserved_core(const std::string& target) {
    return KHD_SETTINGS_PROJECT::instance("RESERVED_CORE", "ON", target);
}
// The name is fixed, so the case that makes partitions of a and a|x calls both p; paths alone tell
// them apart.
std::string partition(const std::string& target) {
    return KHD_SETTINGS_PROJECT::instance("PARTITION", "p", target);
}

// The %s stays in the expected texts because the check hands back the unfilled format, not a
// message with the path in it.
const char* const RULE_1 = "The PARTIAL RECONFIGURATION partition '%s' cannot be EMPTY.";
const char* const RULE_2 = "The RESERVED CORE partition '%s' cannot be EMPTY.";
const char* const RULE_3 =
    "A KDB_FILE_PARTITION assignment has been applied to a descendant of '%s'. This is incompatible with a "
    "PRESERVE "
    "directive that is applied to the partition.";
// Counterpart of RULE_3: with a preserved and a file on a|b, asking about a gives RULE_3 and
// asking about a|b gives this one.
const char* const RULE_4 =
    "A PRESERVE assignment has been applied to an ancestor of '%s'. This is incompatible with a "
    "KDB_FILE_PARTITION "
    "assignment that is applied to the partition.";
const char* const RULE_5 =
    "The EMPTY assignment has been applied to '%s' or one of its descendants. This is incompatible with a "
    "KDB_FILE_PARTITION assignment that is applied to an ancestor or descendant partition.";
const char* const RULE_6 =
    "The EMPTY assignment has been applied to '%s' or one of its descendants. This is incompatible with a "
    "PRESERVE "
    "directive that is applied to an ancestor or descendant partition.";
const char* const RULE_7 = "The partition at '%s' has a child partition and therefore cannot be EMPTY.";
// Has no %s, as the finding is not tied to the queried path: the cases ask about z or q and still
// get it.
const char* const RULE_8 =
    "A partition has a preservation directive on one of its ancestor partitions at a snapshot later than its "
    "own.";

TEST_F(KhdPartitionAttributes, FirstBrokenRuleGivesItsProblem) {
    struct CASE {
        const char* what;
        std::string settings;
        const char* hpath;
        const char* problem;  // nullptr: the partition passes
    };
    // Rules 1 and 2 need EMPTY on the queried path, but the PR or reserved core assignment may sit
    // elsewhere, here on x. Rule 8 compares ancestor and descendant: a at final with a|b at
    // synthesized breaks it, the reverse passes, and one PR or reserved core partition turns the
    // rule off. Relations hold at whole path levels, so a|bc is no descendant of a|b.
    const CASE cases[] = {
        {"nothing assigned", "", "a", nullptr},
        {"1: another partition is PR", pr("x", "on") + empty("a"), "a", RULE_1},
        {"1: letter case ignored", pr("x", "On") + empty("A"), "a", RULE_1},
        {"2: another partition is reserved core", reserved_core("x") + empty("a"), "a", RULE_2},
        {"3: preserved, file below", preserve("a", "final") + kdb_file("a|b"), "a", RULE_3},
        {"4: file, preserved above", preserve("a", "final") + kdb_file("a|b"), "a|b", RULE_4},
        {"5: empty and file on itself", empty("a") + kdb_file("a"), "a", RULE_5},
        {"5: file on an ancestor", empty("a|b") + kdb_file("a"), "a|b", RULE_5},
        {"6: empty child, preserved parent", empty("a|b|c") + preserve("a", "final"), "a|b", RULE_6},
        {"7: empty with a child partition", empty("a") + partition("a") + partition("a|x"), "a", RULE_7},
        {"7 not: only a sibling below ab", empty("a") + partition("ab|x"), "a", nullptr},
        {"8: child preserved earlier", preserve("a", "final") + preserve("a|b", "synthesized"), "z", RULE_8},
        {"8: through the root", preserve("|", "final") + preserve("a", "placed"), "q", RULE_8},
        {"8: through a farther ancestor", preserve("a", "final") + preserve("a|b|c", "placed"), "q", RULE_8},
        {"8 not: child later than parent", preserve("a", "synthesized") + preserve("a|b", "final"), "z",
         nullptr},
        {"8 not: skipped with a PR partition",
         pr("a|b") + preserve("a", "final") + preserve("a|b", "synthesized"), "z", nullptr},
        {"8 not: skipped with a reserved core",
         reserved_core("a|b") + preserve("a", "final") + preserve("a|b", "synthesized"), "z", nullptr},
        {"8 not: ancestors match with their case", preserve("A", "final") + preserve("a|b", "synthesized"),
         "z", nullptr},
        {"a sibling's prefix is not a line", empty("a|bc") + preserve("a|b", "final") + kdb_file("a|bcd"),
         "a|b", nullptr},
        {"PR off is no PR", pr("x", "off") + empty("a"), "a", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.settings);
        // A passing check must leave the caller's string alone, which this marker makes visible.
        std::string problem = "untouched";
        // Created anew for each case; the check reports through its result and string and posts
        // nothing itself.
        TK_MESSAGES messages;
        const bool ok = KHD_UTILS::check_for_incompatible_partition_attributes(c.hpath, problem);
        EXPECT_EQ(ok, c.problem == nullptr);
        EXPECT_EQ(problem, c.problem ? c.problem : "untouched");
        EXPECT_EQ(messages.size(), 0u);
    }
}

TEST_F(KhdPartitionAttributes, BrokenInvariantsStop) {
    std::string problem;
    open("");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::check_for_incompatible_partition_attributes("", problem)),
              "!hpath.empty()");
    // Asking about z still reaches the bad value on a|b, because rule 8 looks at preservation
    // throughout the design.
    open(preserve("a", "final") + preserve("a|b", "later"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::check_for_incompatible_partition_attributes("z", problem)),
              "Parse error: invalid enum string 'later'.");
    // An empty snapshot gets its own error, which names the path of the assignment and not the
    // queried z.
    open(preserve("a", "final") + preserve("a|b", ""));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::check_for_incompatible_partition_attributes("z", problem)),
              "The preservation assignment at a|b does not have a snapshot value");
}

}  // namespace khd_partition_checks_test
