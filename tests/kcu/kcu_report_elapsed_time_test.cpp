/*
 * Checks how an executable's run time reaches the flow's elapsed time table, from parsing a time
 * text up to two processes working on one revision. The fixture prepares a report project, fixes
 * the peak memory and notes the run time, so that a case can state the expected row in full.
 * Outside inter-process mode the row goes straight into the table. Inside it, a text file with one
 * block per module holds the entries until the last executable moves them into the table together.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cmp_kexe.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_thr.h"
#include "kcu_report_project.h"
#include "kcu_report_sys.h"
#include "store_rdb.h"
#include "store_rstr.h"
#include "testkit.h"

namespace kcu_report_elapsed_time_test {

using kcu_report_project::REPORT_PROJECT;
using kcu_report_project::rows_in;
using kcu_report_project::TABLE_ROWS;

const std::vector<std::string> k_heads = {"Module Name", "Elapsed Time", "Peak Virtual Memory",
                                          "Average Processors Used"};

TEST(KcuElapsedTimeText, ParsesBothFormsAndNothingElse) {
    // A text needs three fields, or four with days in front: 1:02:03:04 is 86400 + 7200 + 180 + 4
    // = 93784 seconds. Anything else yields 0, the same value as a genuine 00:00:00, so the result
    // alone does not tell the two apart.
    const std::pair<const char*, int64_t> cases[] = {
        {"1:02:03:04", 93784},
        {"02:03:04", 7384},
        {"00:00:00", 0},
        {"12:34", 0},
        {"1:2:3:4:5", 0},
        {"", 0},
        {"abc", 0},
        {"1:02:03:", 0},
        {"::", 0},
        {"10:00:00:00", 864000},
        {"999999999:00:00:00", int64_t{999999999} * 86400},
        // Fields beyond their width or below zero are unparsable, not an overflow.
        {"99999999999999999:00:00:00", 0},
        {"9223372036854775807:23:59:59", 0},
        {"-1:00:00:00", 0},
        {"1:-2:00:00", 0},
        {"100:00:00", 0},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(kcu_parse_elapsed_time(text), seconds) << text;
    // 86399 and 86400 lie on either side of one day, where a day count comes into play.
    for (const int64_t seconds : {0L, 59L, 3599L, 86399L, 86400L, 93784L})
        EXPECT_EQ(kcu_parse_elapsed_time(gen_format_elapsed_time(seconds)), seconds) << "round trip";
}

TEST(KcuElapsedTimeModule, FitterStagesFromTheCommandLine) {
    // The stages come out in an order of their own, not that of the options: --route --plan gives
    // Plan before Route. Letter case does not matter, and --early_place does not count as --place
    // as well.
    const std::pair<const char*, const char*> cases[] = {
        {"korvane_fit top --route --plan", " (Plan, Route)"},
        {"korvane_fit top --PLACE", " (Place)"},
        {"korvane_fit top --placement", " (Place)"},
        {"korvane_fit top --early_place --late_place --fastforward",
         " (Early Place, Late Place, Fast Forward)"},
        {"korvane_fit top", ""},
    };
    for (const auto& [command_line, suffix] : cases) {
        kexe_set_command_line(command_line);
        EXPECT_EQ(kcu_get_fitter_stage_suffix(), suffix) << command_line;
    }
    // The command line outlives this test, so a stage option left in it would change the module
    // name in later ones.
    kexe_set_command_line("");
}

class KcuElapsedTime : public testing::Test {
  protected:
    // The preparation has to come first, because it creates the table that table() looks up. The
    // peak is given in bytes: 3 << 20 is shown as 3 MB.
    void SetUp() override {
        kcu_prep_report_folder(&m_project.framework());
        mem_info_set_process_peak_virtual_used(uint64_t(3) << 20);
        // Run times are whole seconds: start each case just after a tick, so that it reads one value.
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read right after the tick, this is the value the reporting call should see as well,
        // provided the case gets to that call within the same second.
        m_own_seconds = m_project.framework().get_elapsed_time();
        m_own = gen_format_elapsed_time(m_own_seconds);
    }
    // These settings belong to the process and not to the fixture, so they are put back by hand
    // for the tests that follow.
    void TearDown() override {
        mem_info_set_process_peak_virtual_used(0);
        thr_set_interprocess_mode(false);
        kexe_set_command_line("");
    }
    // Looks the table up afresh on each call. The flow folder must hold a table of this name,
    // which the preparation in SetUp provides.
    RDB_TABLE_OBJECT& table() {
        return *dynamic_cast<RDB_TABLE_OBJECT*>(m_project.flow_folder()->find_object("Flow Elapsed Time"));
    }
    // Replaces the head row too, so the rows passed in have to begin with k_heads.
    void set_rows(const TABLE_ROWS& rows) {
        table().clear_rows();
        for (const auto& row : rows)
            table().add_row(rdb_create_row(row));
    }
    // Creates the database directory on the way, since an output stream creates a file but not the
    // directory it is in.
    std::string parallel_file() const {
        std::filesystem::create_directories(gen_get_db_dir_full_name());
        return gen_get_db_dir_full_name() + "/top.parallel.txt";
    }
    void write_parallel(const std::string& text) const { std::ofstream(parallel_file()) << text; }
    std::string read_parallel() const {
        std::ifstream in(parallel_file());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    REPORT_PROJECT m_project;
    std::string m_own;
    int64_t m_own_seconds = 0;
};

// The new total is the old Total plus the own run time, not a sum over the rows: with 2 seconds of
// its own it is 60 + 2, and the Assembler's 30 seconds do not count again.
TEST_F(KcuElapsedTime, TotalGrowsAndMovesLastOutsideInterprocessMode) {
    set_rows({k_heads,
              {"Analysis & Synthesis", "00:01:00", "7 MB"},
              {"Total", "00:01:00", "--", "--"},
              {"Assembler", "00:00:30", "2 MB"}});
    write_parallel("<module:Fitter>\n</module:Fitter>\n");
    kexe_set_command_line("korvane_fit top --route");
    kcu_report_elapsed_time(&m_project.framework());
    const TABLE_ROWS expected = {k_heads,
                                 {"Analysis & Synthesis", "00:01:00", "7 MB"},
                                 {"Fitter (Route)", m_own, "3 MB"},
                                 {"Assembler", "00:00:30", "2 MB"},
                                 {"Total", gen_format_elapsed_time(60 + m_own_seconds), "--", "--"}};
    EXPECT_EQ(rows_in(table()), expected);
    EXPECT_EQ(read_parallel(), "<module:Fitter>\n</module:Fitter>\n") << "the file is ignored";
}

// 5000000000 is above 4294967295, so a megabyte count kept in 32 bits would be cut off. With no
// Total row to start from, one is made that equals the own time.
TEST_F(KcuElapsedTime, NewTotalAndAPeakBeyondThirtyTwoBitsOfMegabytes) {
    mem_info_set_process_peak_virtual_used(uint64_t(5000000000) << 20);
    kcu_report_elapsed_time(&m_project.framework());
    const TABLE_ROWS expected = {k_heads, {"Fitter", m_own, "5000000000 MB"}, {"Total", m_own, "--", "--"}};
    EXPECT_EQ(rows_in(table()), expected);
}

// The Assembler's block is still empty, so the Fitter is not the last to end: it leaves the table
// alone and puts its entry into its own block. The entry replaces the old content, and the blank
// line between the blocks goes away.
TEST_F(KcuElapsedTime, ParallelFileWaitsForTheLastExecutable) {
    thr_set_interprocess_mode(true);
    set_rows({k_heads, {"Total", "00:01:00", "--", "--"}});
    write_parallel(
        "header\n<module:Fitter>\nold\n</module:Fitter>\n\n<module:Assembler>\n</module:Assembler>\n");
    kcu_report_elapsed_time(&m_project.framework());
    EXPECT_EQ(rows_in(table()), (TABLE_ROWS{k_heads, {"Total", "00:01:00", "--", "--"}}));
    EXPECT_EQ(read_parallel(), "header\n<module:Fitter>\nelapsed_time_entry:" + m_own +
                                   "\nelapsed_time_entry_column:Fitter\n" +
                                   "elapsed_time_entry_column:" + m_own +
                                   "\nelapsed_time_entry_column:3 MB\n</module:Fitter>\n"
                                   "<module:Assembler>\n</module:Assembler>\n");
}

// Both blocks are filled, so this executable is the last and moves the entries into the table
// after its own row. Executables running side by side add the longest time, not the sum: 60 + 120
// = 180 seconds, or 00:03:00, as long as the own time stays below 120.
TEST_F(KcuElapsedTime, LastExecutableAddsEveryRowAndTheLongestTimeOnce) {
    thr_set_interprocess_mode(true);
    set_rows({k_heads, {"Total", "00:01:00", "--", "--"}});
    const std::string file =
        "<module:Assembler>\nelapsed_time_entry:00:02:00\nelapsed_time_entry_column:Assembler\n"
        "elapsed_time_entry_column:00:02:00\nelapsed_time_entry_column:1 MB\n</module:Assembler>\n"
        "<module:Timing Analyzer>\nelapsed_time_entry:00:00:10\nelapsed_time_entry_column:Timing Analyzer\n"
        "elapsed_time_entry_column:00:00:10\n</module:Timing Analyzer>\n";
    write_parallel(file);
    kcu_report_elapsed_time(&m_project.framework());
    const TABLE_ROWS expected = {k_heads,
                                 {"Fitter", m_own, "3 MB"},
                                 {"Assembler", "00:02:00", "1 MB"},
                                 {"Timing Analyzer", "00:00:10"},
                                 {"Total", "00:03:00", "--", "--"}};
    EXPECT_EQ(rows_in(table()), expected);
    EXPECT_EQ(read_parallel(), file) << "no block of this executable: the file keeps no entry of it";
}

TEST_F(KcuElapsedTime, OperatingSystemRowAndMissingTables) {
    kcu_report_operating_system(&m_project.framework());
    const auto* os = dynamic_cast<RDB_TABLE_OBJECT*>(
        m_project.flow_folder()->find_object(RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY));
    ASSERT_NE(os, nullptr);
    const TABLE_ROWS rows = rows_in(*os);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "Fitter");
    EXPECT_EQ(rows[1][1], gen_get_host_name().empty() ? std::string(RDB_NONE) : gen_get_host_name());
    EXPECT_EQ(rows[1].size(), 5u);

    // A folder without the tables is accepted and stays empty, whereas an object of the right name
    // that is not a table is an internal error.
    RDB_FOLDER_OBJECT empty("flow");
    kcu_report_elapsed_time(empty, &m_project.framework());
    kcu_report_operating_system(empty, &m_project.framework());
    EXPECT_TRUE(empty.empty());
    empty.add_object_to_list(new RDB_TEXT_OBJECT("Flow Elapsed Time", ""));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_report_elapsed_time(empty, &m_project.framework())), "table != 0");
}

// Two executables of one revision in separate processes: whichever ends last fills the table with
// both rows and adds the longest run time once, whether they end in turn or together.
TEST_F(KcuElapsedTime, TwoProcessesInInterprocessMode) {
    thr_set_interprocess_mode(true);
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "in turn");
        // The rows are set in the parent, and each child gets its own copy through fork. What a
        // child adds stays in that child, so its row count travels back as the exit code.
        set_rows({k_heads, {"Total", "00:01:00", "--", "--"}});
        write_parallel("<module:Fitter>\n</module:Fitter>\n<module:Assembler>\n</module:Assembler>\n");
        // Runs in the child. _exit leaves without running destructors or exit handlers, so the
        // child neither tears down the project the parent still uses nor goes on with the tests.
        auto run_as = [&](FSTR_EXECUTABLE_ENUM e) {
            m_project.framework().setup_exe_info(e);
            kcu_report_elapsed_time(&m_project.framework());
            // The row counts reached this process's table: 1 head + Total, or all four.
            _exit(static_cast<int>(table().get_number_of_rows()));
        };
        // A child that was ended by a signal gives -1, which matches neither expected row count.
        auto exit_code = [](pid_t child) {
            int status = 0;
            waitpid(child, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        std::vector<int> row_counts;
        std::vector<pid_t> running;
        for (const FSTR_EXECUTABLE_ENUM e : {FSTR_EXECUTABLE_FIT, FSTR_EXECUTABLE_ASM}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                run_as(e);
            // Waiting here, before the next fork, is what makes the runs happen in turn. In the
            // other round both children are started before either is waited for.
            if (together)
                running.push_back(child);
            else
                row_counts.push_back(exit_code(child));
        }
        for (const pid_t child : running)
            row_counts.push_back(exit_code(child));
        // Which child ends last is open when they run together, so the counts are compared in
        // sorted order.
        std::sort(row_counts.begin(), row_counts.end());
        EXPECT_EQ(row_counts, (std::vector<int>{2, 4}));
        const std::string file = read_parallel();
        // The first to end left its entry; the last only read it.
        size_t entries = 0;
        // The colon keeps the elapsed_time_entry_column lines out of the count.
        for (size_t at = file.find("elapsed_time_entry:"); at != std::string::npos;
             at = file.find("elapsed_time_entry:", at + 1))
            ++entries;
        EXPECT_EQ(entries, 1u) << file;
    }
    m_project.framework().setup_exe_info(FSTR_EXECUTABLE_FIT);
}

}  // namespace kcu_report_elapsed_time_test
