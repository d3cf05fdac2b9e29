/*
 * Checks how a KCU_FACADE_IMPL turns progress calls and stage boundaries into lines on standard
 * output and into flow-status records on disk, and how it answers from a bound settings section.
 * The KcuProgress fixture builds a facade with text output on and captures what a call prints; a
 * test switches to JSON by flipping the two IPC flags. Module name, IPC mode, bar name, project
 * folder, library paths and user INI values belong to the process, not to the facade. They
 * therefore have to be set before the facade that reads them, and the tests put many of them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_msg.h"
#include "kcu_facade_impl.h"
#include "kcu_test_project.h"
#include "testkit.h"

namespace kcu_facade_progress_test {

// Splits captured output at newlines. A trailing newline adds no empty entry, and empty text gives
// an empty vector, so "nothing was printed" can be tested with empty().
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gives a test a fresh facade on project "top" with text lines on and no bar name. The module name
// is set before the facade is built, because the choice of having a flow-status database depends
// on it.
class KcuProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        fstr_set_module_file_name("korvane_map_test");  // no flow-status database
        kexe_set_ipc_mode(true, false);
        kexe_set_ipc_progress_bar_name("");
        facade = std::make_unique<KCU_FACADE_IMPL>("top.kpf", "db", "top", "fit");
    }
    void TearDown() override {
        // The facade goes first, while the modes it ran under still hold; after that the
        // process-wide output modes and bar name are cleared for the next test.
        facade.reset();
        kexe_set_ipc_mode(false, false);
        kexe_set_ipc_progress_bar_name("");
    }
    // Runs the body with standard output captured and returns what it wrote as lines. GoogleTest
    // allows one stdout capture at a time, so a body must not start another.
    std::vector<std::string> run(const std::function<void()>& body) {
        ::testing::internal::CaptureStdout();
        body();
        return lines_of(::testing::internal::GetCapturedStdout());
    }
    std::unique_ptr<KCU_FACADE_IMPL> facade;
};

// The values fit a default range from 5 to 100: 0 gives 5, 1 gives 5.95 shown as 6, and 50 gives
// 52.5 shown as 53. 100 is held at 99, since 100 is reported by a successful stage end. The final
// 30 would map to 34, below the last percent, so it prints nothing.
TEST_F(KcuProgress, PercentsOfTheFullRangeClimbAndNeverShowHundred) {
    const std::vector<std::string> lines = run([&] {
        for (int p : {0, 1, 50, 100, 30})
            facade->set_progress(p);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"report_status 5", "report_status 6", "report_status 53",
                                               "report_status 99"}));
    // The dropped call must not lower the stored percent either.
    EXPECT_EQ(facade->get_last_percent(), 99);
}

// A sub-range is itself mapped through the outer one: 20 becomes 5 + 19 = 24 and 40 becomes 5 + 38
// = 43. Progress is then spread between those two, so 50 gives 33.5, shown as 34.
TEST_F(KcuProgress, SubRangeScalesIntoTheOuterRange) {
    facade->set_progress_range(20, 40);
    EXPECT_EQ(facade->get_progress_low(), 24);
    EXPECT_EQ(facade->get_progress_high(), 43);
    const auto lines = run([&] { facade->set_progress(50); });
    EXPECT_EQ(lines, std::vector<std::string>{"report_status 34"});
    // A reversed range, a high end above 100 and a percent above 100 each stop with an internal
    // error whose text is the failed condition, so rewording a condition breaks these checks.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress_range(50, 40)),
              "(high <= 100) && (low >= 0) && (high >= low)");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress_range(0, 101)),
              "(high <= 100) && (low >= 0) && (high >= low)");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->set_progress(101)), "percent >= 0 && percent <= 100");
}

// With bit 25 set only the printing stops. The percent is still worked out and stored, here 53 for
// an input of 50.
TEST_F(KcuProgress, ClientDataBit25KeepsProgressSilent) {
    facade->set_client_data(uint64_t{1} << 25);
    const auto lines = run([&] { facade->set_progress(50); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(facade->get_last_percent(), 53);
}

// In text mode a successful end writes 100 under the stage's name and then a refresh line, and
// clears the current stage so that the next one may begin.
TEST_F(KcuProgress, SuccessfulStageEndWritesExactLines) {
    facade->begin_compile_stage("place");
    auto lines = run([&] {
        facade->set_progress(0);
        facade->end_compile_stage("place", true);
    });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"report_status 5 -progress_bar \"place\"",
                                        "report_status 100 -progress_bar \"place\"", "refresh_report"}));
    EXPECT_EQ(facade->get_current_stage_name(), "");

    // In JSON mode the same successful end writes the percent line alone, with no refresh line
    // after it.
    kexe_set_ipc_mode(false, true);
    facade->begin_compile_stage("route");
    lines = run([&] { facade->end_compile_stage("route", true); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "{\"object_type\":\"report_status\",\"percent\":100, \"progress_bar\": \"route\"}"});

    facade->begin_compile_stage("retime");
    // A failed end writes no line at all, so a reader of the output never sees 100 for a stage
    // that failed.
    lines = run([&] { facade->end_compile_stage("retime", false); });
    EXPECT_TRUE(lines.empty());
}

// With no bar name the JSON line leaves the progress_bar key out instead of giving it an empty
// value. The spacing after the commas differs between the named and the unnamed form, and both are
// compared character by character.
TEST_F(KcuProgress, JsonLinesWithoutANameAndRefresh) {
    kexe_set_ipc_mode(false, true);
    const auto lines = run([&] {
        facade->set_progress(0);
        kcu_write_refresh_line();
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"object_type\":\"report_status\", \"percent\":5}",
                                               "{\"object_type\":\"refresh_report\"}"}));
}

TEST_F(KcuProgress, NamesWithQuotesBackslashesAndControlsParseBackFromJson) {
    kexe_set_ipc_mode(false, true);
    // The names cover a quote, a backslash, a tab, a newline and multi-byte UTF-8 letters.
    const std::string names[] = {"pl\"ace", "a\\b", "tab\there", "new\nline", "gr\xc3\xbc\xc3\x9f"};
    for (const std::string& name : names) {
        const auto lines = run([&] { kcu_write_progress_line(42, name); });
        // One progress call must stay one line: a raw newline in the name would split it in two
        // and leave the first half unparseable.
        ASSERT_EQ(lines.size(), 1u) << name;
        const nlohmann::json parsed = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(parsed["progress_bar"].get<std::string>(), name);
        EXPECT_EQ(parsed["percent"].get<int>(), 42);
    }
    // Text lines stay as they are.
    kexe_set_ipc_mode(true, false);
    const auto lines = run([&] { kcu_write_progress_line(7, "pl\"ace"); });
    EXPECT_EQ(lines, std::vector<std::string>{"report_status 7 -progress_bar \"pl\"ace\""});
}

// Stages do not nest. Ending one when none is open names the current stage as "null", and
// beginning one while another is open is refused with both names in the text.
TEST_F(KcuProgress, StageErrorsNameBothStagesOrNull) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->end_compile_stage("place", false)),
              "Attempting to end compile stage \"place\" when compile stage is \"null\"");
    facade->begin_compile_stage("place");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->begin_compile_stage("route")),
              "Attempting to start compile stage \"route\" when \"place\" is still in progress");
}

TEST_F(KcuProgress, DesignBaseNameOfTheProjectText) {
    struct CASE {
        const char* project;
        const char* base;
    };
    // The folder and the .kpf ending are dropped. "a.b/top" shows that a dot in a folder name is
    // not taken for the start of an extension.
    for (const CASE& c : {CASE{"dir/sub/top.kpf", "top"}, CASE{"top", "top"}, CASE{"a.b/top", "top"}}) {
        KCU_FACADE_IMPL f(c.project, "db", "rev", "fit");
        EXPECT_EQ(f.get_design_base_name(), c.base) << c.project;
        EXPECT_EQ(f.get_database_directory(), std::string("db/") + c.base + ".kdbd");
        // No database here, because the fixture's module name is still in force.
        EXPECT_EQ(f.get_flow_status_db(), nullptr);
    }
}

// A module other than synthesis keeps flow-status records in the project folder: a stage's record is
// started, follows the progress of its bar, and ends done with its success (at 100 only on success);
// ending a stage without a record writes the debug line before the stage mismatch stops.
TEST(KcuFlowStatus, StageRecordsFollowBeginProgressAndEnd) {
    const std::string saved_module = fstr_get_module_file_name();
    const std::filesystem::path saved_cwd = std::filesystem::current_path();  // the facade enters the project
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kcu_flow_status_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string saved_project_dir = gen_get_project_dir_path();
    gen_set_project_dir_path(dir.string() + "/");
    fstr_set_module_file_name("korvane_fit_test");
    kexe_set_ipc_mode(false, false);
    // Reads the file again on each call, so a check sees what the facade has already put on disk
    // at that moment, not what it holds in memory.
    auto records = [&] {
        std::ifstream in(dir / "flow_status.top.json");
        return nlohmann::json::parse(in);
    };
    {
        // The inner block ends the facade's life before the module name, project folder and
        // current directory are put back below.
        KCU_FACADE_IMPL facade("top.kpf", "db", "top", "fit");
        facade.begin_compile_stage("place");
        EXPECT_TRUE(records()[0]["started"].get<bool>());
        EXPECT_FALSE(records()[0]["finished"].get<bool>());
        facade.set_progress(40);
        const int shown = records()[0]["percent"].get<int>();
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, 100);
        facade.end_compile_stage("place", true);
        facade.begin_compile_stage("route");
        // Progress is set before the failing end so that the record has a percent above 0 to keep.
        facade.set_progress(30);
        facade.end_compile_stage("route", false);
        const nlohmann::json all = records();
        ASSERT_EQ(all.size(), 2u) << all.dump();
        EXPECT_EQ(all[0]["stage"], "place");
        EXPECT_EQ(all[0]["run"], "run1");
        EXPECT_EQ(all[0]["status"], "done");
        EXPECT_TRUE(all[0]["success"].get<bool>());
        EXPECT_EQ(all[0]["percent"].get<int>(), 100);
        EXPECT_EQ(all[1]["stage"], "route");
        EXPECT_TRUE(all[1]["finished"].get<bool>());
        EXPECT_FALSE(all[1]["success"].get<bool>());
        const int last = all[1]["percent"].get<int>();
        EXPECT_TRUE(last > 0 && last < 100) << "a failed stage keeps its last percent, not 100: " << last;

        // Old debug lines are dropped first, so that a match can come only from the call below.
        // Both stages have ended by now, which is why the error names "null".
        msg_clear_debug_lines();
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade.end_compile_stage("ghost", true)),
                  "Attempting to end compile stage \"ghost\" when compile stage is \"null\"");
        bool noted = false;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            noted = noted || line.text == "Unable to find status record: ghost";
        EXPECT_TRUE(noted);
    }
    fstr_set_module_file_name(saved_module);
    gen_set_project_dir_path(saved_project_dir);
    kexe_set_ipc_progress_bar_name("");
    // The current directory is moved out of the project folder before that folder is removed.
    std::filesystem::current_path(saved_cwd);
    std::filesystem::remove_all(dir);
}

// Binding a settings section publishes its library paths (356, then every 357, ";"-joined), its output
// folder (146) and the user library paths (user INI 54, replaced by 103), and gives the section a
// project identifier (155, flag 5) only when it has none.
TEST(KcuFacadeSection, SettingsSectionSetsPathsAndOneIdentifier) {
    kcu_test_project::KCU_TEST_PROJECT project("");
    HDB_NAMESPACE* cap = project.cap();
    // The identifier is there before this test binds the section itself. It is remembered so that
    // the later binding can be shown to keep it.
    const std::string identifier = project.value_of(static_cast<ACF_VARIABLE_TYPE_ENUM>(155));
    EXPECT_FALSE(identifier.empty());
    const HDB_OPTION* option =
        HDB_OPTION::get_option(cap, static_cast<ACF_VARIABLE_TYPE_ENUM>(155), false, 0);
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->get_assignment()->test_flag(5));

    // Puts a value in the section's default settings. The ASSERT inside leaves only this lambda,
    // not the test, when it fails.
    const auto in_defaults = [&](int variable, const char* value) {
        ASSERT_TRUE(hdb_set_assignment_in_section(cap, ACF_SECTION_TYPE_DEFAULT_SETTINGS,
                                                  static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), value, "",
                                                  ""));
    };
    in_defaults(356, "/lib/a");
    in_defaults(357, "/lib/b");
    in_defaults(146, "/out");
    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(54), "/user54");
    // Emptied first, so that "/out" below can only have come from binding the section.
    gen_set_project_output_directory("");
    project.facade()->set_hdb_section(cap, 0);
    EXPECT_EQ(gen_get_project_library_paths(), "/lib/a;/lib/b");
    EXPECT_EQ(gen_get_project_output_directory(), "/out");
    EXPECT_EQ(gen_get_user_library_paths(), "/user54");
    EXPECT_EQ(project.value_of(static_cast<ACF_VARIABLE_TYPE_ENUM>(155)), identifier) << "kept";

    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(103), "/user103");
    // A changed user INI value is taken up by binding the section again. 54 is still set here, so
    // 103 wins over it and is not merely a fallback.
    project.facade()->set_hdb_section(cap, 0);
    EXPECT_EQ(gen_get_user_library_paths(), "/user103");
    // These values outlive the test, so they are emptied again for tests that run later in the
    // process.
    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(54), "");
    cfg_set_user_ini_value(static_cast<CFG_USER_INI_VAR_ENUM>(103), "");
    gen_set_project_output_directory("");
    gen_set_project_library_paths("");
    gen_set_user_library_paths("");
}

// Without an option: tech mapper 84, optimisation technique 51, shown as 31 for base families 28 and
// 48 (the balanced technique reads as speed there). A missing instance stops.
TEST(KcuFacadeSection, TechMapperAndOptimisationTechniqueDefaults) {
    kcu_test_project::KCU_TEST_PROJECT project("");
    KCU_FACADE_IMPL* facade = project.facade();
    HDB_INSTANCE_NAME* root = project.cap()->get_root();
    // Pairs of family and expected technique. 15, 50 and 72 keep the plain default of 51, which
    // shows that the change to 31 is tied to single families and not to a range: 50 lies just
    // above 48.
    const std::pair<int, int> cases[] = {{28, 31}, {48, 31}, {15, 51}, {50, 51}, {72, 51}};
    for (const auto& [family, technique] : cases) {
        facade->set_family(static_cast<DEV_FAMILY_ENUM>(family));
        EXPECT_EQ(facade->get_tech_mapper_value(root), 84) << family;
        EXPECT_EQ(facade->get_optimization_technique_value(root), technique) << family;
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->get_tech_mapper_value(nullptr)), "iname != 0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(facade->get_optimization_technique_value(nullptr)), "iname != 0");
}

}  // namespace kcu_facade_progress_test
