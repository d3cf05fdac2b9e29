/*
 * Checks how the compile flow settles on a processor count, and what it then posts and reports.
 * The usual test fakes a machine's core and thread counts, supplies a count through one or more
 * sources (user INI, environment, project setting, INI value, command line), calls initialize, and
 * reads the result from PUT_PROCESSOR_MANAGER and the captured messages. Those counts, the
 * command-line count and the manager are process-wide state, so the fixture sets them before each
 * of its tests. Messages follow a change of the thread count, which makes the order of
 * initialisations matter. The report panel tests build on an initialised manager, and the cap
 * tests start a process of their own because the cap is read at load.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "core_cfg_ini.h"
#include "core_put.h"
#include "core_tst.h"
#include "kcu_test_project.h"
#include "kcu_thread_resource_manager_sys.h"
#include "kcu_utility_sys.h"
#include "own_process.h"
#include "store_acf.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_thread_resource_manager_test {

// A project "top" whose settings file holds the given lines, opened for the test's lifetime.
class OPEN_PROJECT {
  public:
    // The process id and a running number give each project its own folder, so parallel test
    // processes and successive projects do not meet. Both files must be complete before
    // open_project; the unnamed streams are closed, and so flushed, at the end of their
    // statements.
    explicit OPEN_PROJECT(const std::string& ksf_lines) {
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_trm_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << ksf_lines;
        ACF_MANAGER::get_acf_manager()->open_project(m_dir.string(), "top", "top");
    }
    // The project is closed before its folder is deleted, so the manager does not hold a project
    // whose files are gone.
    ~OPEN_PROJECT() {
        ACF_MANAGER::get_acf_manager()->close_project();
        std::filesystem::remove_all(m_dir);
    }

  private:
    static inline int s_count = 0;
    std::filesystem::path m_dir;
};

// The value goes into the line unquoted, exactly as given. A test that wants an empty setting
// therefore has to pass the two quote characters itself.
std::string procs(const char* value) {
    return std::string("set_global_assignment -name NUM_PARALLEL_PROCESSORS ") + value + "\n";
}

class KcuProcessors : public ::testing::Test {
  protected:
    // Every test starts from 8 cores with 16 threads, an uninitialised manager and no count from
    // the command line (0) or the environment. A variable left over from the developer's shell
    // would otherwise act as a source and change the expected counts.
    void SetUp() override {
        GEN_MACHINE_INFO::set_counts(8, 16);
        PUT_PROCESSOR_MANAGER::reset();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
        unsetenv("KORVANE_NUM_PARALLEL_PROCESSORS");
    }
    // The machine counts and the command-line count outlive the fixture object, so they are put
    // back here for tests outside this fixture. The manager itself is reset in SetUp.
    void TearDown() override {
        GEN_MACHINE_INFO::reset_counts();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
    }
};

// Runs first in its own process: the messages follow a change of the thread count.
TEST_F(KcuProcessors, NothingSetUsesEveryCoreOnceAndReportsOnce) {
    OPEN_PROJECT project("");
    TK_MESSAGES messages;
    // No facade is passed, so the setting comes from the project opened above. The second argument
    // says that parallel compilation is on by default, which the panel test varies.
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    // With no count given, the 8 cores decide and not the 16 hardware threads: both the core count
    // and the thread limit become 8.
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 8);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 8);
    EXPECT_FALSE(KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user());
    auto all = messages.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 19354u);
    EXPECT_EQ(all[1].id, 20030u);
    EXPECT_EQ(all[1].text, "Parallel compilation is enabled and will use 8 of the 8 processors detected");

    messages.clear();
    // The same inputs give the same 8 threads again, so the "enabled" message is not repeated.
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(messages.count(20030), 0u);

    // With this switch on, the thread limit follows the hardware threads: it rises from 8 to 16
    // while the core count stays 8. The count has changed, so a message is posted again, this time
    // 11104, which names both numbers.
    TK_INI_SCOPE ini{{"enable_korvane_veltrathreading", "on"}};
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 16);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 8);
    ASSERT_EQ(messages.count(11104), 1u);
    EXPECT_EQ(
        messages.with_id(11104)[0].text,
        "Parallel Compilation has detected 16 hardware threads are supported by 8 physical processor cores. "
        "Parallel compilation will use up to 16 threads.");
}

TEST_F(KcuProcessors, SettingThatIsNotACountIsRefused) {
    // The project setting is read strictly: zero, a word, a number with trailing letters, a number
    // too big for a 32-bit int and an empty value are all errors. The environment is more lenient
    // and takes "4x" as 4, as a later test shows.
    for (const char* value : {"0", "abc", "4x", "99999999999", "\"\""}) {
        OPEN_PROJECT project(procs(value));
        PUT_PROCESSOR_MANAGER::reset();
        TK_MESSAGES messages;
        EXPECT_FALSE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true)) << value;
        // A refused setting must leave the manager uninitialised, not running with some default
        // count.
        EXPECT_FALSE(PUT_PROCESSOR_MANAGER::is_initialized()) << value;
        ASSERT_EQ(messages.count(20026), 1u) << value;
        EXPECT_EQ(messages.with_id(20026)[0].type, MSG_POST_TYPE_ERROR);
    }
}

TEST_F(KcuProcessors, CommandLineWinsOverTheSetting) {
    OPEN_PROJECT project(procs("4"));
    // 2 on the command line against 4 in the project: the smaller number wins here because of its
    // source, and both the thread and the core count follow it.
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(2);
    TK_MESSAGES messages;
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), 2);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), 2);
    EXPECT_TRUE(KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user());
    ASSERT_EQ(messages.count(20032), 1u);
    EXPECT_EQ(messages.with_id(20032)[0].text,
              "Parallel compilation is enabled and will use up to 2 processors");
    // -1 is the lowest value accepted, used further down to ask for every processor; anything
    // below it stops with an internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(-2)), "value >= -1");
}

// A user INI, environment or INI count that is neither ALL (as the source spells it: the environment's
// keyword is upper-case only) nor a number above 0 as atoi reads it changes nothing: a line names the
// source and the value, and the counts of the earlier sources stand. The user INI, when set, is 3 for
// the later sources; the user INI is the first source, so its slip leaves every processor.
TEST_F(KcuProcessors, ACountSourceThatIsNoCountChangesNothing) {
    struct CASE {
        const char* source;
        const char* value;
        int threads;
        bool warned;
    };
    // The thread column tells which count survived. A refused user INI leaves all 8, while a
    // refused later source falls back to the user INI's 3. The unwarned rows show what is
    // accepted: "4x" gives 4 and " 6" gives 6 because atoi skips leading blanks and stops at the
    // first non-digit, and "ALL" gives the 8 processors.
    const CASE cases[] = {
        {"NUM_PARALLEL_PROCESSORS", "-1", 8, true},
        {"NUM_PARALLEL_PROCESSORS", "abc", 8, true},
        {"NUM_PARALLEL_PROCESSORS", "0", 8, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "-1", 3, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "abc", 3, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "all", 3, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "", 3, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "99999999999", 3, true},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "4x", 4, false},
        {"KORVANE_NUM_PARALLEL_PROCESSORS", "ALL", 8, false},
        {"kcu_num_procs", "-1", 3, true},
        {"kcu_num_procs", "0", 3, true},
        {"kcu_num_procs", "abc", 3, true},
        {"kcu_num_procs", "99999999999", 3, true},
        {"kcu_num_procs", " 6", 6, false},
    };
    for (const CASE& c : cases) {
        const std::string source = c.source;
        const std::string label = source + "=" + c.value;
        // DEFAULT in the project names no count, so it does not override the user INI or the
        // environment. With a number here, the 3 and 4 expected from the earlier sources could not
        // show.
        OPEN_PROJECT project(procs("DEFAULT"));
        // The user INI carries the case's value only when it is the source under test. Otherwise
        // it is 3, which differs from the machine's 8, so a fallback to it can be told from a
        // fallback to every processor.
        cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(77),
                               source == "NUM_PARALLEL_PROCESSORS" ? c.value : "3");
        // An empty string still sets the variable. That differs from an unset one: the empty case
        // expects a warning, while the cases that leave the variable unset expect none for it.
        if (source == "KORVANE_NUM_PARALLEL_PROCESSORS")
            setenv(c.source, c.value, 1);
        // An empty INI value counts as no value, so cases for the other sources get neither a
        // count nor a warning from here.
        TK_INI_SCOPE ini{{"kcu_num_procs", source == "kcu_num_procs" ? c.value : ""}};
        PUT_PROCESSOR_MANAGER::reset();
        TK_MESSAGES messages;
        // The warning goes to stderr and not through the message system, hence a capture beside
        // the message log. It has to be fetched again in the same pass, since the next pass starts
        // a new one.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true)) << label;
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            c.warned ? label + ": not a processor count (a whole number from 1, or ALL); ignored\n" : "")
            << label;
        EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), c.threads) << label;
        EXPECT_EQ(messages.count(19354), 0u) << label << ": a count was given";
        // Cleared within the pass, because the variable belongs to the process and would also act
        // in the following cases.
        unsetenv("KORVANE_NUM_PARALLEL_PROCESSORS");
    }
    // The user INI value is process-wide as well, and SetUp does not clear it.
    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(77), "");
}

// A set assignment made in the revision's settings namespace is the setting the policy reads.
TEST_F(KcuProcessors, SetAssignmentOfTheRevisionIsThePolicysSetting) {
    // The thread number of the refused row is a filler that is not compared. "ALL" gives 8 and not
    // 16, as the switch for hardware threads is off.
    const std::tuple<const char*, bool, int> cases[] = {{"2", true, 2}, {"0", false, 0}, {"ALL", true, 8}};
    for (const auto& [value, accepted, threads] : cases) {
        kcu_test_project::KCU_TEST_PROJECT project("");
        // The project's settings file has no lines, so the value can reach the policy only through
        // the namespace behind the facade. That is why initialize gets the facade here instead of
        // null.
        ASSERT_TRUE(kcu_set_assignment(project.facade(), ACF_VARIABLE_TYPE_NUM_PARALLEL_PROCESSORS, value));
        PUT_PROCESSOR_MANAGER::reset();
        TK_MESSAGES messages;
        EXPECT_EQ(KCU_THREAD_RESOURCE_MANAGER::initialize(project.facade(), true), accepted) << value;
        EXPECT_EQ(messages.count(19354), 0u) << value;
        EXPECT_EQ(messages.count(20026), accepted ? 0u : 1u) << value;
        if (accepted) {
            EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), threads) << value;
        }
    }
}

// The sources in rising precedence: user INI 77, the environment, the project setting, the INI value
// "kcu_num_procs"; "ALL" in any of them stands for every thread.
TEST_F(KcuProcessors, LaterSourcesOverrideEarlierOnes) {
    struct CASE {
        const char* user_ini;
        const char* project;
        const char* ini;
        int threads;
    };
    // The rows show that precedence decides, not size: "ALL" in the user INI with 5 in the project
    // gives 5, and "ALL" in the project with 2 in the INI gives 2. A null project means no setting
    // line at all, so the user INI's 3 or 5 stands. The INI takes lower-case "all" too, unlike the
    // environment.
    const CASE cases[] = {
        {"3", nullptr, "", 3}, {"3", "5", "", 5},   {"3", "ALL", "", 8}, {"ALL", "5", "", 5},
        {"", "5", "6", 6},     {"", "ALL", "2", 2}, {"", "3", "all", 8}, {"5", nullptr, "", 5},
    };
    for (const CASE& c : cases) {
        OPEN_PROJECT project(c.project ? procs(c.project) : "");
        cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(77), c.user_ini);
        TK_INI_SCOPE ini{{"kcu_num_procs", c.ini}};
        TK_MESSAGES messages;
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
        EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), c.threads)
            << c.user_ini << " / " << (c.project ? c.project : "-") << " / " << c.ini;
        EXPECT_EQ(messages.count(19354), 0u) << "a count was given";
    }
    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(77), "");
}

// The processor messages by machine and count; each case changes the thread count, so each posts.
TEST_F(KcuProcessors, MessagesByMachineAndCount) {
    struct CASE {
        int cores, threads;
        const char* count;  // nullptr: every processor
        bool regtest;
        std::vector<unsigned> ids;
    };
    // The ids are compared in posting order. Asking for 6 on a 4-processor machine posts the limit
    // message and then 20031, as does 2 on a single processor. One processor out of four posts
    // 19353, but nothing in regression-test mode; one out of one posts nothing. Neighbouring rows
    // must ask for different counts (all of 4, all of 1, then 6, 1, 3, 1, 2, 1), since an
    // unchanged count posts nothing and would fail the row.
    const CASE cases[] = {
        {-1, -1, nullptr, false, {20027}},
        {4, 4, nullptr, false, {20030}},
        {1, 1, nullptr, false, {20029}},
        {4, 4, "6", false, {20032, 20031}},
        {4, 4, "1", false, {19353}},
        {4, 4, "3", false, {20032}},
        {4, 4, "1", true, {}},
        {1, 1, "2", false, {20032, 20031}},
        {1, 1, "1", false, {}},
    };
    OPEN_PROJECT project("");
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(7);  // a count no case uses
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    for (const CASE& c : cases) {
        GEN_MACHINE_INFO::set_counts(c.cores, c.threads);
        tst_set_regtest_mode(c.regtest);
        // Every processor is asked for with -1. The 0 that SetUp uses means that the command line
        // gives no count, which would let the project's sources decide.
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(c.count ? std::atoi(c.count) : -1);
        TK_MESSAGES messages;
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.cores << "/" << c.threads << " count " << (c.count ? c.count : "all");
        // An initialisation with an unchanged thread count posts nothing.
        messages.clear();
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
        EXPECT_EQ(messages.size(), 0u);
    }
    tst_set_regtest_mode(false);
    {
        // In regression-test mode the serial-compile message needs its INI switch.
        GEN_MACHINE_INFO::set_counts(4, 4);
        // The last row of the table left one thread. Going to 2 first makes the later step to 1 a
        // change; without it 19353 would not be posted whatever the INI switch says.
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(2);
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
        tst_set_regtest_mode(true);
        TK_INI_SCOPE ini{{"KCU_CRIT_WARN_SERIAL_COMPILE_WITH_MULTIPLE_PROCESSORS", "on"}};
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(1);
        TK_MESSAGES messages;
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
        EXPECT_EQ(messages.count(19353), 1u);
        // The mode is global and the fixture does not restore it, so it must be off before the
        // test ends.
        tst_set_regtest_mode(false);
    }
}

// Copies the table into plain strings so that one comparison covers its shape and contents. The
// cell loop takes each row's own length, so rows of unequal length are copied as they are.
std::vector<std::vector<std::string>> rows_of(const RDB_TABLE_OBJECT& table) {
    std::vector<std::vector<std::string>> rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        rows.emplace_back();
        for (size_t c = 0; c < table.get_row(r).size(); ++c)
            rows.back().push_back(table.get_cell_string(r, c));
    }
    return rows;
}

const char* const k_disabled_header =
    "Parallel compilation was disabled, but you have multiple processors available. Enable parallel "
    "compilation to reduce compilation time.";
const char* const k_too_many_header =
    "Parallel compilation attempted to use more processors than were available, which may cause increased "
    "compilation time. For lowest compilation time, correct your settings.";

TEST_F(KcuProcessors, PanelShowsDetectedAndAllowedCountsWithTheirWarning) {
    OPEN_PROJECT project("");
    RDB_FOLDER_OBJECT folder("Flow");
    // SetUp has reset the manager and nothing has initialised it since, so there are no counts to
    // show and the folder must stay empty.
    KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&folder);  // manager not initialised
    EXPECT_TRUE(folder.empty());

    struct CASE {
        int cores, threads;  // of the machine
        int command;         // the command-line count
        bool on_by_default;
        int rows;  // 0: no panel
        const char* header;
    };
    // A panel needs more than one processor, so the 1/1 machine gets none. One allowed processor
    // out of 8 gets the "disabled" header when parallel compilation is on by default, but no panel
    // at all when it is off. Six asked for on a machine with 2 gets the "too many" header. Counts
    // within the machine's range leave the header empty.
    const CASE cases[] = {
        {8, 16, 0, true, 3, ""},
        {8, 8, 4, true, 3, ""},
        {8, 8, 1, true, 3, k_disabled_header},
        {8, 8, 1, false, 0, ""},
        {2, 2, 6, true, 3, k_too_many_header},
        {1, 1, 0, true, 0, ""},
    };
    for (const CASE& c : cases) {
        const std::string label = std::to_string(c.cores) + "/" + std::to_string(c.threads) + " -" +
                                  std::to_string(c.command) + (c.on_by_default ? " on" : " off");
        GEN_MACHINE_INFO::set_counts(c.cores, c.threads);
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(c.command);
        ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, c.on_by_default)) << label;
        RDB_FOLDER_OBJECT out("Flow");
        // An object already in the folder makes the position visible: the panel has to be inserted
        // before it, not appended. It also sets the sizes to expect, 1 without a panel and 2 with
        // one.
        out.add_object_to_list(new RDB_TEXT_OBJECT("Flow Summary", "text"));
        KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&out);
        if (c.rows == 0) {
            EXPECT_EQ(out.size(), 1u) << label;
            continue;
        }
        ASSERT_EQ(out.size(), 2u) << label;
        EXPECT_EQ((*out.begin())->get_name(), "Parallel Compilation") << label;  // first in the folder
        auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(*out.begin());
        ASSERT_NE(table, nullptr);
        // Taken from the manager's statistics, so the row is checked against what initialisation
        // stored. The detected number in the other row is the machine's threads: 16, not 8, in the
        // first case.
        const int allowed = PUT_PROCESSOR_MANAGER::get_stats().max_procs_allowed;
        EXPECT_EQ(rows_of(*table), (std::vector<std::vector<std::string>>{
                                       {"Processors", "Number"},
                                       {"Number detected on machine", std::to_string(c.threads)},
                                       {"Maximum allowed", std::to_string(allowed)}}))
            << label;
        EXPECT_EQ(table->get_header(), c.header) << label;
    }
}

TEST_F(KcuProcessors, PanelIsReusedThroughTheReportsCurrentFolder) {
    OPEN_PROJECT project("");
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(1);
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    RDB_REPORT report("top");
    RDB_FOLDER_OBJECT* folder = report.get_current_folder();
    ASSERT_NE(folder, nullptr);
    // Given a report instead of a folder, the panel goes into the report's current folder, which
    // is the one fetched above.
    KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&report);
    ASSERT_EQ(folder->size(), 1u);
    // Kept to compare addresses later: the second call must refill this very table and not replace
    // it with a new one.
    auto* table = static_cast<RDB_TABLE_OBJECT*>(*folder->begin());
    EXPECT_EQ(table->get_header(), k_disabled_header);

    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(4);
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&report);
    ASSERT_EQ(folder->size(), 1u);
    EXPECT_EQ(*folder->begin(), table);
    // Refilling also has to remove what no longer applies. The "disabled" header from the run with
    // 1 processor is gone, there are still 3 rows and not 6, and the "Maximum allowed" cell now
    // reads 4.
    EXPECT_EQ(table->get_header(), "");
    EXPECT_EQ(table->get_number_of_rows(), 3u);
    EXPECT_EQ(table->get_cell_string(2, 1), "4");

    folder->clear();
    // An object of another type under the panel's name cannot be refilled, so the call stops with
    // an internal error instead of treating it as a table.
    folder->add_object_to_list(new RDB_TEXT_OBJECT("Parallel Compilation", "not a table"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KCU_THREAD_RESOURCE_MANAGER::create_report_panel(folder)),
              "parallel_object->get_type() == RDB_TABLE_TYPE");
    // A report without a current folder leaves no place for the panel, which is an internal error
    // too.
    report.set_current_folder(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&report)),
              "parent_folder != NULL");
}

// Own process: the cap is read once at load. KCU_EXPECTED_CAP names the cap the process must have
// read (set by the test below, which runs this one in a folder with its own INI file).
TEST(KcuProcessorCap, CapLimitsAllProcessors) {
    // The machine must have more processors than the cap under test, or the cap would not show:
    // with a cap of 4, the 16 here come down to 4.
    GEN_MACHINE_INFO::set_counts(16, 16);
    TK_MESSAGES messages;
    ASSERT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    const int cap = KCU_THREAD_RESOURCE_MANAGER::get_max_num_procs_supported();
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), cap);
    ASSERT_EQ(messages.count(20030), 1u);
    EXPECT_EQ(messages.with_id(20030)[0].text, "Parallel compilation is enabled and will use " +
                                                   std::to_string(cap) + " of the 16 processors detected");
    // Without the variable the test only checks that the limit and the message agree with the cap
    // the process reports. The parent test sets it to tie the cap to a known number.
    if (const char* expected = std::getenv("KCU_EXPECTED_CAP")) {
        EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(), std::atoi(expected));
        EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_num_cores(), std::atoi(expected));
    }
    GEN_MACHINE_INFO::reset_counts();
}

// A cap below 1 would leave no processor: it is ignored with a line naming it, and the default stands.
TEST(KcuProcessorCap, IniCapLimitsASixteenThreadMachine) {
    // Each row holds the INI cap, the count the child must end with, and whether a warning is due.
    // For -1 and 0 the child still uses all 16 processors, so the default cap does not cut into a
    // machine of that size.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"4", "4", false}, {"-1", "16", true}, {"0", "16", true}};
    for (const auto& [cap, expected, warned] : cases) {
        const kv_test_support::OWN_PROCESS_RUN r = kv_test_support::run_with_ini(
            "kcu_cap", std::string("KCU_MAX_DEFAULT_PROCESSORS=") + cap + "\n",
            "KcuProcessorCap.CapLimitsAllProcessors", std::string("KCU_EXPECTED_CAP=") + expected);
        EXPECT_EQ(r.status, 0) << cap << ": " << r.out;
        // The exit status alone is not enough, because GoogleTest by default also exits with 0
        // when the filter matches no test. This line proves that the one test ran.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << cap << ": " << r.out;
        // Comparing the search result with the flag checks both directions: the line must appear
        // for a refused cap and must be absent for 4.
        EXPECT_EQ(r.out.find(std::string("KCU_MAX_DEFAULT_PROCESSORS=") + cap +
                             ": not a processor count (a whole number from 1); ignored") != std::string::npos,
                  warned)
            << r.out;
    }
}

}  // namespace kcu_thread_resource_manager_test
