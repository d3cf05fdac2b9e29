/*
 * Checks the rules for directives that preserve, import or export partitions. A test writes
 * assignments as settings text, loads them into a project, discovers the partitions, adds
 * command-line values and perhaps a stored state, then runs the rule group and compares result,
 * message ids, types, order and often the text. Later tests call single rules directly or go
 * through the design's own handle. Command-line values and the regression flag belong to the
 * process, not to the project, so they must be reset between cases.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "checks/khd_check_database_state.h"
#include "core_tst.h"
#include "khd_cli_impl.h"
#include "khd_database_utils_impl.h"
#include "khd_design_fixture.h"
#include "khd_partition_sys.h"
#include "store_acf.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_directive_rules_test {

using S = KHD_SNAPSHOT;
constexpr int E = MSG_POST_TYPE_ERROR;
constexpr int W = MSG_POST_TYPE_WARNING;
// Used to fetch the final-export assignments directly. The table below reaches the same option
// through its name in the settings text.
constexpr auto k_export_final = static_cast<ACF_VARIABLE_TYPE_ENUM>(183);

// Writes one settings line: assign("PRESERVE", "final", "a|b") gives set_instance_assignment -name
// PRESERVE "final" -to "a|b" and a line end. The extra text is put after the target as it stands,
// so it must bring its own leading space, as " -library lib" does.
std::string assign(const std::string& variable, const std::string& value, const std::string& path,
                   const std::string& extra = "") {
    return "set_instance_assignment -name " + variable + " \"" + value + "\" -to \"" + path + "\"" + extra +
           "\n";
}

// Partitions u_a at a, u_b at a|b and u_c at c below the root.
const std::string k_partitions =
    assign("PARTITION", "u_a", "a") + assign("PARTITION", "u_b", "a|b") + assign("PARTITION", "u_c", "c");

// One expected message. The id and type are compared in each case; an empty text leaves the
// wording open.
struct POSTED {
    unsigned id;
    int type;
    std::string text;  // "" when not compared
};

// The helpers depend on an order: discover has to run first, because the partitions that named
// looks up, and whose block store_imported uses, exist only after it.
class KhdDirectiveRules : public KHD_DESIGN_FIXTURE {
  protected:
    // Clears the process-wide state first, so that neither command-line values nor regression mode
    // leak into the next test, even when this one stopped early at an ASSERT.
    void TearDown() override {
        KHD_CLI_IMPL::get_instance().clear();
        tst_set_regtest_mode(false);
        KHD_DESIGN_FIXTURE::TearDown();
    }
    // The three fixed partitions are put in front of the settings, so a case can refer to a, a|b
    // and c without declaring them. An ASSERT that fails here leaves just this helper, not the
    // calling test.
    void discover(const std::string& settings) {
        start_loaded(k_partitions + settings);
        ASSERT_TRUE(m_design->discover_partitions(flat()));
    }
    // Searches by partition name, such as u_b, not by hierarchy path. The result refers to the
    // design's own object, so it must not be used after the design is gone.
    KHD_PARTITION& named(const std::string& name) {
        for (KHD_PARTITION& p : m_design->get_partitions())
            if (p.get_partition_name() == name)
                return p;
        // A reference cannot express "not found", so an unknown name throws, and the test
        // framework reports that as a failure.
        throw std::runtime_error("no partition " + name);
    }
    // An imported state of the partition's block at the snapshot on disk.
    void store_imported(const KHD_PARTITION& partition, const std::string& snapshot) {
        // The path is built from the name of the partition's block and the snapshot. The state is
        // saved under the path without the model name, while the model is created with the full
        // one.
        KDB_PATH path(partition.get_vlnv());
        path.set_snapshot(snapshot);
        path.set_model("names");
        KDB_BASIC_STATE state;
        state.set_path(path.state_path());
        state.put_model(KHD_TEST::create_names_model(path));
        // Has to be set before the save, since the state object is local and only its stored form
        // is left for the rules to find.
        state.set_imported(true);
        ASSERT_TRUE(state.save(m_helper->service(), path.state_path()));
    }
    // Replaces the earlier values instead of adding to them. An empty list therefore leaves no
    // "preserve" value at all, which the table relies on between rows.
    static void preserve(const std::vector<std::string>& values) {
        KHD_CLI_IMPL::get_instance().clear();
        for (const std::string& value : values)
            KHD_CLI_IMPL::get_instance().add("preserve", value);
    }
};

}  // namespace khd_directive_rules_test
using namespace khd_directive_rules_test;

// One fresh project per row: the directives, the "preserve" values, the switches, the snapshot under
// check and the messages the group posts, in order.
TEST_F(KhdDirectiveRules, EachRuleOfTheGroup) {
    // An existing directory serves as an export target that cannot be written as a file, which
    // leads to 20442.
    const std::string dir = std::filesystem::temp_directory_path().string();
    struct CASE {
        std::string what;
        // Added after the three partitions. Paths count as files, not as spelling: "x.qdb" on a
        // and "./x.qdb" on c are one file in the project directory, so they collide with 20422.
        std::string settings;
        // Values have the form name@snapshot. "u_a@final@x" has one part too many and is quoted in
        // the message as typed. The values "u_a" and "u_c" after it lack a snapshot as well but
        // add no message, because validation stops at the first bad one.
        std::vector<std::string> values;
        // Switches for this row. The rule on final exports near preserved or imported partitions
        // runs only when its switch is on: the same assignments on a and a|b give 20295 with it
        // and nothing without it.
        std::vector<std::pair<std::string, std::string>> ini;
        // The rule on sharing one file depends on the snapshot under check. With a state stored at
        // "placed", m.qdb on both c and a fails under SYNTHESIZED and passes under PLACED.
        S snapshot;
        // In regression mode a partition may be named by its path on the command line:
        // "a@synthesized" passes there and gives 19276 otherwise.
        bool regtest;
        // Turns messages into warnings with exceptions: a bad command-line snapshot (16167) and an
        // import below a preserved partition (19934) stay errors. In the last row 16167 comes
        // twice, as an error for the command line and as a warning for the assignment, and the
        // group still fails.
        bool as_warning;
        // A null pointer means that no state is stored, so the file has no known snapshot for the
        // sharing rule to object to.
        const char* imported_at;  // an imported state of u_a on disk at this snapshot
        // Not the same as an empty posted list: rows with nothing but the export warning 20442
        // pass.
        bool ok;
        // The list is exact and ordered. An empty list requires silence, not merely a passing
        // result.
        std::vector<POSTED> posted;
    };
    const std::string final_x = "EXPORT_PARTITION_SNAPSHOT_FINAL";
    const std::string synth_x = "EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED";
    // The rows also fix how the rules depend on each other. An unknown target (20292) makes the
    // group skip the import-sharing and final-export rules, yet the export locations are still
    // tried, so 20442 follows. A root partition preserved both by assignment and on the command
    // line gives one 19824, not two. A PR partition in the design lifts the root rule altogether.
    const std::vector<CASE> cases = {
        {"nothing to check", "", {}, {}, S::SYNTHESIZED, false, false, nullptr, true, {}},
        {"two final exports of one file as written differently",
         assign(final_x, "x.qdb", "a") + assign(final_x, "./x.qdb", "c"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20422, E,
           "Multiple partitions specify the file name \"" + project_dir() +
               "x.qdb\" to export the synthesized or final snapshot. Choose different file names to save "
               "exported partitions."}}},
        {"an exported file imported, and one file imported twice",
         assign(synth_x, "y.qdb", "a") + assign("KDB_FILE_PARTITION", "y.qdb", "c") +
             assign("KDB_FILE_PARTITION", "k.qdb", "a") + assign("KDB_FILE_PARTITION", "k.qdb", "a|b"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20417, E, ""}}},
        {"two imports with a library argument",
         assign("KDB_FILE_PARTITION", "k1.qdb", "a", " -library lib") +
             assign("KDB_FILE_PARTITION", "k2.qdb", "c", " -library lib"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{19325, E, ""}}},
        {"command line names a partition by its path",
         "",
         {"a@synthesized"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{19276, E, ""}}},
        {"the same in a regression test",
         "",
         {"a@synthesized"},
         {},
         S::PLACED,
         true,
         false,
         nullptr,
         true,
         {}},
        {"command line names no partition, then a bad snapshot is not validated",
         "",
         {"nowhere@final", "u_c@placed"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{18111, E,
           "Partition \"nowhere\" specified to be preserved does not exist in the design. Specify a valid "
           "partition for preservation."}}},
        {"a command-line value without one snapshot part is named as typed; later ones are not validated",
         "",
         {"u_a@final@x", "u_a", "u_c"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{16167, E, "Invalid preservation snapshot \"u_a@final@x\" specified for partition \"u_a\"."}}},
        {"targets that name no partition, per directive",
         assign("PRESERVE", "final", "nowhere") + assign("KDB_FILE_PARTITION", "z.qdb", "a|zz") +
             assign(final_x, "f.qdb", "c|q") + assign(synth_x, "s.qdb", "elsewhere"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20292, E,
           "The instance hierarchy path \"nowhere\" specified by a \"PRESERVE\" assignment does not match "
           "any "
           "partition in the design. Specify a valid partition hierarchy path for this assignment."},
          {20292, E, ""},
          {20292, E, ""}}},
        {"imports below a preserved partition stop at the first, an error even as a warning",
         assign("PRESERVE", "synthesized", "a") + assign("KDB_FILE_PARTITION", "k1.qdb", "a|b") +
             assign("KDB_FILE_PARTITION", "k2.qdb", "a|b"),
         {},
         {},
         S::PLACED,
         false,
         true,
         nullptr,
         false,
         {{19934, E, ""}}},
        {"the root preserved by an assignment",
         assign("PRESERVE", "synthesized", "|"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{19824, E,
           "A Preservation Level setting cannot be applied to the root partition.  Remove the preservation "
           "assignment associated with the root partition before recompiling the design."}}},
        {"the root preserved on the command line",
         "",
         {"root_partition@synthesized"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{19824, E, ""}}},
        {"the root preserved in a design with a PR partition",
         assign("PARTIAL_RECONFIGURATION", "on", "c"),
         {"root_partition@synthesized"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         true,
         {}},
        {"the root check switched off",
         assign("PRESERVE", "synthesized", "|"),
         {},
         {{"khd_skip_root_preservation_check", "on"}},
         S::PLACED,
         false,
         false,
         nullptr,
         true,
         {}},
        {"a file preserved at placed imported twice",
         assign("KDB_FILE_PARTITION", "m.qdb", "c") + assign("KDB_FILE_PARTITION", "m.qdb", "a"),
         {},
         {},
         S::SYNTHESIZED,
         false,
         false,
         "placed",
         false,
         {{19329, E,
           "The Partition Database File \"m.qdb\" implements a partition that was preserved at the "
           "\"placed\" "
           "snapshot and is assigned to 2 design partitions. Only Partition Database Files preserved at the "
           "\"synthesized\" snapshot can be imported into more than one design partition."}}},
        {"the same at another snapshot under check",
         assign("KDB_FILE_PARTITION", "m.qdb", "c") + assign("KDB_FILE_PARTITION", "m.qdb", "a"),
         {},
         {},
         S::PLACED,
         false,
         false,
         "placed",
         true,
         {}},
        {"a file preserved at synthesized imported twice",
         assign("KDB_FILE_PARTITION", "m.qdb", "c") + assign("KDB_FILE_PARTITION", "m.qdb", "a"),
         {},
         {},
         S::SYNTHESIZED,
         false,
         false,
         "synthesized",
         true,
         {}},
        {"a final export above a preserved child",
         assign(final_x, "f.qdb", "a") + assign("PRESERVE", "synthesized", "a|b"),
         {},
         {{"khd_check_for_export_at_final_invalid_combination", "on"}},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20295, E,
           "EXPORT_PARTITION_SNAPSHOT_FINAL cannot be used on hierachical path \"a\" because its child "
           "partition hierachical instance \"a|b\" has KDB_FILE_PARTITION or PRESERVE assignment targetting "
           "on."}}},
        {"a final export below an imported parent, and one on an imported partition",
         assign(final_x, "f.qdb", "a|b") + assign("KDB_FILE_PARTITION", "k.qdb", "a") +
             assign(final_x, "g.qdb", "c") + assign("KDB_FILE_PARTITION", "kc.qdb", "c"),
         {},
         {{"khd_check_for_export_at_final_invalid_combination", "on"}},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20295, E,
           "EXPORT_PARTITION_SNAPSHOT_FINAL cannot be used on hierachical path \"a|b\" because its parent "
           "partition hierachical instance \"a\" has KDB_FILE_PARTITION or PRESERVE assignment targetting "
           "on."},
          {20294, E,
           "EXPORT_PARTITION_SNAPSHOT_FINAL cannot be used on hierachical path \"c\" because it also has a "
           "KDB_FILE_PARTITION or PRESERVE assignment targetting on."}}},
        {"the same two given the other way round: the messages follow the settings file",
         assign(final_x, "g.qdb", "c") + assign("KDB_FILE_PARTITION", "kc.qdb", "c") +
             assign(final_x, "f.qdb", "a|b") + assign("KDB_FILE_PARTITION", "k.qdb", "a"),
         {},
         {{"khd_check_for_export_at_final_invalid_combination", "on"}},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{20294, E,
           "EXPORT_PARTITION_SNAPSHOT_FINAL cannot be used on hierachical path \"c\" because it also has a "
           "KDB_FILE_PARTITION or PRESERVE assignment targetting on."},
          {20295, E,
           "EXPORT_PARTITION_SNAPSHOT_FINAL cannot be used on hierachical path \"a|b\" because its parent "
           "partition hierachical instance \"a\" has KDB_FILE_PARTITION or PRESERVE assignment targetting "
           "on."}}},
        {"the same without the switch",
         assign(final_x, "f.qdb", "a") + assign("PRESERVE", "synthesized", "a|b"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         true,
         {}},
        {"an export into a directory is only a warning",
         assign(synth_x, dir, "a"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         true,
         {{20442, W,
           "Write denied for assignment \"EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED\" value \"" + dir +
               "\" when accessing the specified file. Check for file write permission if file exists, or "
               "directory write and access permission if file does not exist."}}},
        {"an export into a folder that cannot be made is only a warning",
         assign(synth_x, "/nonexistent_khd_folder/s.qdb", "a"),
         {},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         true,
         {{20442, W,
           "Write denied for assignment \"EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED\" value "
           "\"/nonexistent_khd_folder/s.qdb\" when accessing the specified file. Check for file write "
           "permission if file exists, or directory write and access permission if file does not exist."}}},
        {"an earlier failure skips the import-sharing and final-export rules, not the export locations",
         assign("PRESERVE", "final", "nowhere") + assign("KDB_FILE_PARTITION", "m.qdb", "c") +
             assign("KDB_FILE_PARTITION", "m.qdb", "a") + assign(final_x, "f.qdb", "a") +
             assign("PRESERVE", "synthesized", "a|b") + assign(synth_x, dir, "c"),
         {},
         {{"khd_check_for_export_at_final_invalid_combination", "on"}},
         S::SYNTHESIZED,
         false,
         false,
         "placed",
         false,
         {{20292, E, ""}, {20442, W, ""}}},
        {"the root preserved by an assignment and on the command line: the command line is not checked",
         assign("PRESERVE", "synthesized", "|"),
         {"root_partition@synthesized"},
         {},
         S::PLACED,
         false,
         false,
         nullptr,
         false,
         {{19824, E, ""}}},
        {"as warnings, except the command-line snapshot, and still failing",
         assign("PRESERVE", "synthesized", "|") + assign(final_x, "x.qdb", "a") +
             assign(final_x, "x.qdb", "c") + assign("PRESERVE", "placed", "c"),
         {"u_a@placed"},
         {},
         S::PLACED,
         false,
         true,
         nullptr,
         false,
         {{20422, W, ""}, {16167, E, ""}, {16167, W, ""}, {19824, W, ""}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Created inside the loop so that the switches of one row end with it and do not reach the
        // next.
        TK_INI_SCOPE ini;
        for (const auto& [name, value] : c.ini)
            ini.set(name, value);
        // Comes after the switches, so they hold while the project is loaded as well as during the
        // check.
        discover(c.settings);
        // Called for an empty list too, because this is what removes the values of the previous
        // row.
        preserve(c.values);
        // Set in both directions: the row after the regression row needs the flag turned off
        // again.
        tst_set_regtest_mode(c.regtest);
        // Needs the discovered partition, so it cannot move above discover. The snapshot stored
        // here is the one that message 19329 quotes.
        if (c.imported_at != nullptr)
            store_imported(named("u_a"), c.imported_at);
        KHD_DATABASE_UTILS::IMPL impl(*m_design);
        // Opened after discovery and storing, so that their messages do not mix with those of the
        // rule group.
        TK_MESSAGES messages;
        EXPECT_EQ(impl.check_for_bad_preserve_or_kdb_file_partition_directives(c.snapshot, c.as_warning),
                  c.ok);
        const std::vector<MSG_RECORD> all = messages.all();
        // Guards the loop below, which indexes both lists by the same counter. A wrong count ends
        // the test at this row, because the following rows are not reached.
        ASSERT_EQ(all.size(), c.posted.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].id, c.posted[i].id) << i;
            EXPECT_EQ(all[i].type, c.posted[i].type) << i;
            if (!c.posted[i].text.empty()) {
                EXPECT_EQ(all[i].text, c.posted[i].text) << i;
            }
        }
        // Message 19329 carries one sub-message per partition. The settings assign the file to c
        // before a, but the sub-messages are expected as u_a, then u_c, so their order is not that
        // of the settings.
        if (!all.empty() && all[0].id == 19329) {
            ASSERT_EQ(all[0].subs.size(), 2u);
            EXPECT_EQ(all[0].subs[0].text,
                      "The \"m.qdb\" Partition Database File is assigned to the \"u_a\" design partition.");
            EXPECT_EQ(all[0].subs[1].id, 19791u);
            EXPECT_EQ(all[0].subs[1].text,
                      "The \"m.qdb\" Partition Database File is assigned to the \"u_c\" design partition.");
        }
        // The helper and the design pointer belong to the finished row. Both are dropped before
        // the project is closed, so that nothing in the fixture still refers to the old design.
        m_helper.reset();
        m_design = nullptr;
        // Calls the project's own steps by name and so skips the TearDown of this fixture. The
        // command-line values and the regression flag survive until the next row sets them. After
        // the last row a new project is left open for the regular TearDown.
        KHD_TEST_PROJECT::TearDown();
        KHD_TEST_PROJECT::SetUp();
    }
}

TEST_F(KhdDirectiveRules, PartitionOfAnAssignmentNeedsTheSettingsLocked) {
    // One assignment has a real target, u_b, and the other names no partition, so the calls below
    // can show how an unmatched target is treated.
    discover(assign("PRESERVE", "final", "a|b") + assign("PRESERVE", "final", "nowhere"));
    const KHD_ACF_ASSIGNMENTS preserves =
        KHD_CHECK_DESIGN::get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_PRESERVE, true);
    // Fetching the assignments needs no lock and does not filter by target: both come back,
    // including the one for "nowhere".
    ASSERT_EQ(preserves.size(), 2u);
    // Must stay above the lock scope below, which lasts to the end of the test and would hide this
    // error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_partition_given_acf_instance_assignment(*m_design, preserves.front())),
              "ACF must be locked before calling get_partition_given_acf_instance_assignment");
    ACF_READ_LOCK_SCOPE lock;
    EXPECT_EQ(get_partition_given_acf_instance_assignment(*m_design, preserves.front()), &named("u_b"));
    // The assignment without a partition is left out instead of being mapped to null: two go in
    // and one comes out.
    const KHD_ASSIGNMENT_PARTITIONS map =
        KHD_CHECK_DESIGN::map_assignments_to_partitions(*m_design, preserves);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, &named("u_b"));
    // The rule accepts certain variables. Given another one, here PARTITION, it raises an internal
    // error instead of posting a message, since that is a mistake of the caller and not of the
    // design.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_for_invalid_target_partition_for_assignment(
                  *m_design, ACF_VARIABLE_TYPE_PARTITION, preserves, false)),
              "Unsupported ACF variable to this function.");
}

// The final-export rule posts in the order of the assignments it is given, whatever their addresses: the
// settings file's order and its reverse.
TEST_F(KhdDirectiveRules, TheFinalExportRulePostsInTheOrderOfItsAssignments) {
    const std::string final_x = "EXPORT_PARTITION_SNAPSHOT_FINAL";
    // Two separate conflicts: the export at a|b has an imported parent a and gives 20295, while
    // the export at c is on a partition that is itself imported and gives 20294.
    discover(assign(final_x, "f.qdb", "a|b") + assign("KDB_FILE_PARTITION", "k.qdb", "a") +
             assign(final_x, "g.qdb", "c") + assign("KDB_FILE_PARTITION", "kc.qdb", "c"));
    KHD_ACF_ASSIGNMENTS finals = KHD_CHECK_DESIGN::get_instance_assignments_of_variable(k_export_final, true);
    const KHD_ACF_ASSIGNMENTS kdb_files =
        KHD_CHECK_DESIGN::get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, true);
    ASSERT_EQ(finals.size(), 2u);
    // The first pass expects the order of the settings file, the second the reverse. The expected
    // lists and the reversal at the end of the loop body must stay in step.
    for (const std::vector<unsigned>& expected : {std::vector<unsigned>{20295, 20294}, {20294, 20295}}) {
        // Mapping assignments to partitions looks up their targets, which needs the settings
        // locked. The lock is taken anew in each pass.
        ACF_READ_LOCK_SCOPE lock;
        TK_MESSAGES messages;
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_export_at_final_invalid_combination(
            KHD_CHECK_DESIGN::map_assignments_to_partitions(*m_design, finals),
            KHD_CHECK_DESIGN::map_assignments_to_partitions(*m_design, kdb_files), false));
        std::vector<unsigned> posted;
        for (const MSG_RECORD& record : messages.all())
            posted.push_back(record.id);
        EXPECT_EQ(posted, expected);
        // Runs after the comparison, so the second pass starts with the export at c and expects
        // 20294 first.
        finals.reverse();
    }
}

// Own process: the clone-reuse switch is read once.
TEST_F(KhdDirectiveRules, CloneReuseLetsAPlacedFileServeSeveralPartitions) {
    // Has to be in place before anything reads the switch, because a later change would go
    // unnoticed.
    TK_INI_SCOPE ini{{"khd_reuse_kdb_for_clone_partition", "on"}};
    // The same input that fails with 19329 in the table: one file on two partitions, with a state
    // at "placed" and a check at SYNTHESIZED. With the switch on it passes in silence.
    discover(assign("KDB_FILE_PARTITION", "m.qdb", "c") + assign("KDB_FILE_PARTITION", "m.qdb", "a"));
    store_imported(named("u_a"), "placed");
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    TK_MESSAGES messages;
    EXPECT_TRUE(impl.check_for_bad_preserve_or_kdb_file_partition_directives(S::SYNTHESIZED, false));
    EXPECT_EQ(messages.size(), 0u);
}

// Goes through the handle that the design gives out instead of building the implementation
// directly, so it covers the forwarding of arguments and results.
TEST_F(KhdDirectiveRules, TheHandleForwardsToTheRules) {
    discover(assign("PRESERVE", "synthesized", "|"));
    TK_MESSAGES messages;
    // The root is preserved by an assignment, which fails. That the message arrives as a warning
    // shows that the second argument was passed on, and the false result shows that the return
    // value was.
    EXPECT_FALSE(
        m_design->get_db_utils().check_for_bad_preserve_or_kdb_file_partition_directives(S::PLACED, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.all()[0].type, W);
    KHD_PARTITION& c = named("u_c");
    // The option holds JSON text with a list of types. The entry "post_fit_tap" in it is what
    // makes the check on u_c fail.
    c.get_instance_name()->get_namespace()->set_option(
        *c.get_instance_name(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1900), R"({"types": ["post_fit_tap"]})");
    EXPECT_FALSE(m_design->get_db_utils().check_partition_not_postfit_tapped(&c));
    // The capture still holds the warning from the first call, so the new message is looked for at
    // the end.
    EXPECT_EQ(messages.all().back().id, 19742u);
    EXPECT_EQ(messages.all().back().type, E);
    // The counterpart without the option: u_a passes, so the failure above belongs to the setting
    // on u_c and not to the design as a whole.
    EXPECT_TRUE(m_design->get_db_utils().check_partition_not_postfit_tapped(&named("u_a")));
}
