/*
 * Checks the framework's command-line option tables and the state that parsing through them leaves
 * behind. One test compares the tables row by row. The others send word lists through all three
 * tables at once with parse() and then read the outcome from the framework object, the option
 * store or the processor policy. The option store, the processor value and the machine counts are
 * shared by the whole process, so the fixture clears them for the next test. Standard error is
 * captured during each parse, which lets tests compare messages to the last character.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_put.h"
#include "kcu_framework_sys.h"
#include "kcu_options_sys.h"
#include "kcu_test_project.h"
#include "kcu_thread_resource_manager_sys.h"
#include "khd_cli_impl.h"
#include "testkit.h"

namespace kcu_option_tables_test {

// One row as the option tables give it: short name, long name, placeholder, kind, hidden, option ID.
struct EXPECTED_ROW {
    // 0 where the option has no short form.
    char short_name;
    // Null where the option has a short form only, as in the row for 'p'.
    const char* long_name;
    const char* placeholder;
    int kind;
    int hidden;
    const char* option_id;
};

// Building a std::string from a null pointer is undefined, so null becomes a visible marker. The
// marker also keeps a null name distinct from an empty one in the comparisons.
std::string text_or_null(const char* text) {
    return text ? text : "<null>";
}

// Walks the table by the number of expected rows, then looks at the entry right behind them. The
// table must therefore hold at least rows.size() + 1 entries. A table with an extra row fails at
// the closing comparison, not in the loop.
void expect_table(const KEXE_OPTION_DEFINITION* table, const std::vector<EXPECTED_ROW>& rows,
                  const char* help) {
    // A fatal failure returns from this helper only; the calling test goes on with its next table.
    ASSERT_NE(table, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const KEXE_OPTION_DEFINITION& row = table[i];
        const EXPECTED_ROW& expected = rows[i];
        // Names the row in each failure message, since the checks below share the same source
        // lines for every row.
        SCOPED_TRACE(text_or_null(expected.long_name) + " " + expected.option_id);
        EXPECT_FALSE(kexe_is_end_of_options(row));
        EXPECT_EQ(row.short_name, expected.short_name);
        EXPECT_EQ(text_or_null(row.long_name), text_or_null(expected.long_name));
        EXPECT_EQ(text_or_null(row.placeholder), text_or_null(expected.placeholder));
        EXPECT_EQ(row.argument_kind, expected.kind);
        EXPECT_EQ(row.hidden, expected.hidden);
        EXPECT_NE(row.handler, nullptr);
        EXPECT_EQ(text_or_null(row.option_id), expected.option_id);
        EXPECT_EQ(text_or_null(row.help_file), help);
        EXPECT_EQ(row.reserved1, nullptr);
        EXPECT_EQ(row.reserved2, nullptr);
        EXPECT_EQ(row.reserved3, nullptr);
        EXPECT_EQ(row.reserved4, nullptr);
        EXPECT_EQ(row.reserved5, nullptr);
    }
    const KEXE_OPTION_DEFINITION& end = table[rows.size()];
    // The comparison covers the raw bytes of the whole row, so a non-zero value in any field is
    // caught, not just one in the names.
    const KEXE_OPTION_DEFINITION zero{};
    EXPECT_EQ(std::memcmp(&end, &zero, sizeof zero), 0) << "the table ends in a row of zeros";
}

TEST(KcuOptionTables, RowsInOrderEndedByAZeroRow) {
    // The size equals 13 pointers, and 13 is also the number of fields that expect_table compares.
    // A change of the structure's size stops the build here before any row is read with a wrong
    // layout.
    static_assert(sizeof(KEXE_OPTION_DEFINITION) == 13 * sizeof(void*));
    expect_table(kcu_get_common_options(),
                 {{0, "csf", "csf", 4, 1, "OLD_CSF_ID"},
                  {0, "preserve", "value", 4, 1, "PRESERVE"},
                  {0, "kdb_path", "path", 3, 1, "KDB_PATH"},
                  {0, "set", "assignment=value", 4, 0, "SET_ID"},
                  {0, "smart", nullptr, 0, 1, "SMART_ID"},
                  {'c', "rev", "revision name", 4, 0, "CSF_ID"}},
                 "kcu.options.hlp");
    expect_table(
        kcu_get_ksf_options(),
        {{0, "read_ksf", "file", 4, 1, "READ_KSF"}, {0, "write_ksf", "directory", 4, 1, "WRITE_KSF"}},
        "kcu_ksf.options.hlp");
    expect_table(
        kcu_get_multithread_options(),
        {{0, "parallel", "num_processors", 3, 0, "THREADS"}, {'p', nullptr, nullptr, 1, 0, "PARALLEL_AUTO"}},
        "kcu_multithread.options.hlp");
    // Rows 0 and 5 carry different option IDs but must share one handler, so that --csf, --rev and
    // -c all set the same revision.
    EXPECT_EQ(kcu_get_common_options()[0].handler, kcu_get_common_options()[5].handler);
}

// Parses the words over the three tables; the standard-error text is returned in *err.
bool parse(const std::vector<std::string>& words, std::string* err = nullptr,
           std::vector<std::string>* rest = nullptr) {
    // The first entry stands in the program-name position. The others borrow their text from
    // words, so the pointers hold only as long as that vector is unchanged.
    std::vector<const char*> argv = {"korvane_exe"};
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    // Only one capture of standard error can be active at a time, so each one started here must be
    // ended before parse() is called again.
    testing::internal::CaptureStderr();
    const bool ok = kexe_parse_options(
        static_cast<int>(argv.size()), argv.data(),
        {kcu_get_common_options(), kcu_get_ksf_options(), kcu_get_multithread_options()}, nullptr, rest);
    // Ends the capture and takes the text. It is done whether or not the caller asked for the
    // message.
    const std::string text = testing::internal::GetCapturedStderr();
    if (err != nullptr)
        *err = text;
    return ok;
}

// Starts and leaves each test with an empty option store and a processor value of 0. Both live
// outside the fixture, so without this a value from one test would show up in the next.
class KcuOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        KHD_CLI_IMPL::get_instance().clear();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
    }
    void TearDown() override {
        KHD_CLI_IMPL::get_instance().clear();
        KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(0);
        // Takes back the 8-core machine that processors_after sets up, so that later tests in the
        // same process do not run with it.
        GEN_MACHINE_INFO::reset_counts();
    }
    kcu_test_project::FIT_FRAMEWORK m_framework;
};

// Mixes both spellings of --set with a plain word. In --set=DEVICE=AUTO the first equals sign ends
// the option name and the second belongs to the assignment, giving DEVICE the value AUTO. The
// plain word between them is not an option and comes back in rest.
TEST_F(KcuOptions, SetStoresTheAssignmentAndTheFamilyAlsoInTheOptionStore) {
    std::vector<std::string> rest;
    ASSERT_TRUE(parse({"--set", "FAMILY=Zedra Korvane", "top.kpf", "--set=DEVICE=AUTO"}, nullptr, &rest));
    EXPECT_EQ(rest, std::vector<std::string>{"top.kpf"});
    EXPECT_EQ(m_framework.get_assignment(ACF_VARIABLE_TYPE_FAMILY), "Zedra Korvane");
    EXPECT_EQ(m_framework.get_assignment(ACF_VARIABLE_TYPE_DEVICE), "AUTO");
    // The family is found in the option store under a lower-case key, while the device assignment
    // leaves no entry there under its name.
    EXPECT_EQ(KHD_CLI_IMPL::get_instance().get_values("family"), std::vector<std::string>{"Zedra Korvane"});
    EXPECT_TRUE(KHD_CLI_IMPL::get_instance().get_values("DEVICE").empty());
}

TEST_F(KcuOptions, SetRefusesTextWithoutValueAndUnknownNamesWithTheirLines) {
    struct CASE {
        std::vector<std::string> words;
        std::string line;
    };
    // The cases are text without an equals sign, an equals sign with nothing behind it, no value
    // at all, and a well-formed assignment of an unknown name. With no value the message ends in
    // "Got --set ." because an empty text is put in.
    const CASE cases[] = {
        {{"--set", "X"},
         "Illegal value for --set option.  Expects --set <assignment>=<setting>.  Got --set X.\n"},
        {{"--set=FAMILY="},
         "Illegal value for --set option.  Expects --set <assignment>=<setting>.  Got --set FAMILY=.\n"},
        {{"--set"}, "Illegal value for --set option.  Expects --set <assignment>=<setting>.  Got --set .\n"},
        {{"--set", "NO_SUCH_SETTING=1"}, "Unknown assignment in setting: NO_SUCH_SETTING=1\n"},
    };
    for (const CASE& c : cases) {
        std::string err;
        EXPECT_FALSE(parse(c.words, &err)) << c.words[0];
        EXPECT_EQ(err, c.line);
    }
    // None of the four refusals may leave an assignment behind, not even the one that named
    // FAMILY.
    EXPECT_FALSE(m_framework.has_assignments());
    EXPECT_TRUE(KHD_CLI_IMPL::get_instance().get_values("family").empty());
}

// Each parse replaces the revision set by the one before, so the checks must follow their parse
// directly.
TEST_F(KcuOptions, RevisionByShortOrOldNameAndTheOptionStoreValues) {
    ASSERT_TRUE(parse({"-c", "rev1"}));
    EXPECT_STREQ(m_framework.get_cap(), "rev1");
    ASSERT_TRUE(parse({"--csf=rev2"}));
    EXPECT_STREQ(m_framework.get_cap(), "rev2");
    ASSERT_TRUE(parse({"--rev", "rev3"}));
    EXPECT_STREQ(m_framework.get_cap(), "rev3");
    // A bare --csf is accepted and replaces rev3 with an empty revision.
    ASSERT_TRUE(parse({"--csf"}));
    EXPECT_STREQ(m_framework.get_cap(), "");

    EXPECT_FALSE(m_framework.smart_recompile_is_enabled());
    // A repeated --preserve adds to its list in command-line order, giving a and then b, where a
    // repeated revision overwrites.
    ASSERT_TRUE(parse({"--preserve=a", "--preserve", "b", "--kdb_path=db/x", "--smart"}));
    EXPECT_EQ(KHD_CLI_IMPL::get_instance().get_values("preserve"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(KHD_CLI_IMPL::get_instance().get_values("kdb_path"), std::vector<std::string>{"db/x"});
    EXPECT_TRUE(m_framework.smart_recompile_is_enabled());
}

TEST_F(KcuOptions, SettingsFileAndDatabasePathOptionsRefuseAMissingValueWithoutStopping) {
    struct CASE {
        std::vector<std::string> words;
        const char* option;
    };
    // In the third case the word after --read_ksf is itself an option, so it is not taken as the
    // value. The parse fails, and the check on smart recompile below shows that --smart had no
    // effect either.
    const CASE cases[] = {
        {{"--read_ksf"}, "read_ksf"},
        {{"--read_ksf="}, "read_ksf"},
        {{"--read_ksf", "--smart"}, "read_ksf"},
        {{"--write_ksf"}, "write_ksf"},
        {{"--write_ksf="}, "write_ksf"},
        {{"--kdb_path="}, "kdb_path"},
        {{"--kdb_path"}, "kdb_path"},
    };
    for (const CASE& c : cases) {
        std::string err;
        EXPECT_FALSE(parse(c.words, &err)) << c.words[0];
        EXPECT_EQ(err, "Option --" + std::string(c.option) + " requires a non-empty value.\n");
    }
    EXPECT_FALSE(m_framework.is_read_ksf());
    EXPECT_FALSE(m_framework.is_write_ksf());
    EXPECT_FALSE(m_framework.smart_recompile_is_enabled());
    EXPECT_TRUE(KHD_CLI_IMPL::get_instance().get_values("kdb_path").empty());

    // A settings file to read is handed on as given: what it names is the framework's to find.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kcu_options_" + std::to_string(::getpid()));
    // The folder name contains the process ID, which keeps test processes running at the same time
    // apart.
    std::filesystem::create_directories(folder);
    const std::string ksf = (folder / "in.ksf").string();
    std::ofstream(ksf) << "\n";
    // A missing file, a folder and a name with a space all pass without a message, and each
    // replaces the path of the round before.
    for (const std::string& path : {(folder / "nosuch.ksf").string(), folder.string(), std::string("x y")}) {
        std::string err;
        EXPECT_TRUE(parse({"--read_ksf", path}, &err)) << path;
        EXPECT_EQ(err, "") << path;
        EXPECT_STREQ(m_framework.get_read_ksf(), path.c_str());
    }
    ASSERT_TRUE(parse({"--read_ksf", ksf, "--write_ksf=out"}));
    EXPECT_STREQ(m_framework.get_read_ksf(), ksf.c_str());
    EXPECT_STREQ(m_framework.get_write_ksf(), "out");
    std::filesystem::remove_all(folder);
}

// The processor count a parse leaves, read back through the policy on an 8-core machine: the maximum
// thread count, and whether the user gave one.
std::pair<int, bool> processors_after(const std::vector<std::string>& words, bool* accepted) {
    // 3 differs from the results of the accepted cases, 8, 4 and 1, so reading it back proves that
    // the parse left the value alone.
    KCU_THREAD_RESOURCE_MANAGER::set_command_param_value(3);  // what a refused value must leave
    *accepted = parse(words);
    GEN_MACHINE_INFO::set_counts(8, 8);
    // The manager is reset before the policy runs again, so that the thread count of the previous
    // case is not mistaken for this one's.
    PUT_PROCESSOR_MANAGER::reset();
    EXPECT_TRUE(KCU_THREAD_RESOURCE_MANAGER::initialize(nullptr, true));
    return {PUT_PROCESSOR_MANAGER::get_max_threads(),
            KCU_THREAD_RESOURCE_MANAGER::max_procs_limited_by_user()};
}

TEST_F(KcuOptions, ProcessorCountAloneMeansAllAndNumbersBelowOneAreRefused) {
    struct CASE {
        std::vector<std::string> words;
        bool accepted;
        int threads;
    };
    // Leading digits count and the rest is dropped, so 4abc gives 4 and 1e3 gives 1. The large
    // numbers guard against cutting to 32 bits: 4294967298 is 2^32 + 2 and would turn into 2, and
    // -4294967295 would turn into 1. The last one does not even fit 64 bits. An empty value after
    // the equals sign is refused, unlike the bare option, which yields all 8.
    const CASE cases[] = {
        {{"--parallel"}, true, 8},
        {{"-p"}, true, 8},
        {{"--parallel=4"}, true, 4},
        {{"--parallel=4abc"}, true, 4},
        {{"--parallel=0"}, false, 3},
        {{"--parallel=-2"}, false, 3},
        {{"--parallel=abc"}, false, 3},
        {{"--parallel="}, false, 3},
        {{"--parallel=1e3"}, true, 1},
        {{"--parallel=4294967298"}, false, 3},
        {{"--parallel=-4294967295"}, false, 3},
        {{"--parallel=99999999999999999999"}, false, 3},
    };
    for (const CASE& c : cases) {
        bool accepted = false;
        std::string err;
        const auto [threads, limited] = processors_after(c.words, &accepted);
        EXPECT_EQ(accepted, c.accepted) << c.words[0];
        EXPECT_EQ(threads, c.threads) << c.words[0];
    }
    // A refused count names the option and why.
    for (const char* word : {"--parallel=0", "--parallel=abc", "--parallel=4294967298"}) {
        std::string err;
        EXPECT_FALSE(parse({word}, &err));
        // The message starts with the word exactly as it was typed, including the option name.
        EXPECT_EQ(err, std::string(word) + ": not a processor count\n");
    }
}

}  // namespace kcu_option_tables_test
