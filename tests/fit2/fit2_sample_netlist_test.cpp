#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_msg.h"
#include "fit2_database_expert_sys.h"
#include "fit2_env_sys.h"
#include "fit2_tcl_sys.h"
#include "kcu_framework_sys.h"
#include "kcu_tcl_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "placer_fdrgn.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace fit2_sample_netlist_test {

namespace fs = std::filesystem;

constexpr unsigned k_could_not_create = 11900;
constexpr unsigned k_committed = 20274;
constexpr unsigned k_missing_region_switch = 20586;

// The sample project as the sample writer leaves it, opened in a folder of the test's own with the
// compile framework prepared and the fitter's Tcl package registered, as the host shell runs them.
class Fit2SampleNetlist : public testing::Test {
  protected:
    void SetUp() override {
        m_cwd = fs::current_path();
        m_dir = fs::temp_directory_path() / ("fit2_sample_" + std::to_string(::getpid()) + "_" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        const std::string writer = std::string(KV_SAMPLE_WRITER) + " " + m_dir.string() + " >/dev/null";
        ASSERT_EQ(std::system(writer.c_str()), 0);
        fs::current_path(m_dir);
        atcl_ensure_interpreter();
        kcu_kcu_register_tcl();
        fit2_fitter_register_tcl();
        ASSERT_EQ(eval("package ifneeded iofloor_fitter 1.0 {\n"
                       "    proc ::iofloor_placer_loaded {} {return 0}\n"
                       "    proc ::unload_iofloor_placer {} {}\n"
                       "    package provide iofloor_fitter 1.0\n"
                       "}")
                      .first,
                  TCL_OK);
        open_project();
    }
    void TearDown() override {
        if (FIT2_ENV::exists(nullptr))
            eval("delete_fitter_netlist");
        close_project();
        fit2_fitter_unregister_tcl();
        rapid_set_recompile_queries({});
        fdrgn_reset_record();
        fs::current_path(m_cwd);
        fs::remove_all(m_dir);
    }

    void open_project() {
        ASSERT_EQ(PJC_PROJECT::open(m_dir.string(), "", true, true), 0);
        ASSERT_EQ(eval("kcu_report_framework -app_name Compile -prepare").first, TCL_OK);
        rapid_set_recompile_queries({});
        fdrgn_reset_record();
        msg_clear_posted_messages();
        msg_clear_debug_lines();
    }
    void close_project() {
        if (KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance())
            framework->set_facade(nullptr);
        RDB_REPORT::free_all_reports();
        PJC_PROJECT::close();
        KHD_ROOT::get().reset();
    }
    // The settings file without the lines that hold the text, the project opened again.
    void reopen_without(const std::string& text) {
        close_project();
        const fs::path ksf = m_dir / "sample.ksf";
        std::ifstream in(ksf);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.find(text) == std::string::npos)
                kept += line + "\n";
        in.close();
        std::ofstream(ksf, std::ios::trunc) << kept;
        open_project();
    }

    static std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    static bool has_debug_line(const std::string& tag, const std::string& prefix) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == tag && line.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    static int count_posted(unsigned id) {
        const std::vector<MSG_RECORD> posted = msg_posted_messages();
        return static_cast<int>(
            std::count_if(posted.begin(), posted.end(), [id](const MSG_RECORD& r) { return r.id == id; }));
    }
    // The files below the design database's folder.
    size_t database_files() const {
        size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "kdb"))
            count += entry.is_regular_file();
        return count;
    }
    // The post-commit check's split-route validation left its line.
    static bool ran_route_check() {
        return has_debug_line("KHD", "validate_split_route") ||
               has_debug_line("KHD", "KHD_ROUTE_CHECK::validate_split_route");
    }
    static FIT2_ENV& env() { return *FIT2_ENV::get(nullptr); }
    static KHD_DESIGN& design() { return *KHD_ROOT::get().get_design(""); }
    static bool flat_compiled() { return design().get_flat().get_hdb().complete_successfully(); }

    fs::path m_cwd;
    fs::path m_dir;
};

// The first creation without options loads the plan stage from "synthesized" with the settings files
// read, no seed and the part the settings name, and starts the fitter.
TEST_F(Fit2SampleNetlist, TheFirstCreationLoadsThePlanStageWithTheSettingsRead) {
    ASSERT_EQ(eval("create_fitter_netlist"), std::make_pair(TCL_OK, std::string()));
    EXPECT_EQ(env().get_stage(), FIT2_ENV::PLAN);
    EXPECT_TRUE(env().get_ok());
    EXPECT_TRUE(has_debug_line("FIT2", "Loading KHD design from \"synthesized\" snapshot"));
    EXPECT_TRUE(has_debug_line("FIT2", "Processing requested part \"\""));
    EXPECT_TRUE(has_debug_line("KHD", "Reading instance assignments from KSF"));
    EXPECT_FALSE(has_debug_line("FIT2", "Setting seed"));
    EXPECT_EQ(fdrgn_get_record().initializations.size(), 1u);
    EXPECT_EQ(fdrgn_get_record().constraint_loads, std::vector<bool>{true});
    EXPECT_EQ(count_posted(k_could_not_create), 0);
}

// The seed is read as a stream reads an unsigned number: up to the first character that is no digit, and
// 0 when there is none; each is written, 0 too. A negative, fractional or overflowing seed, which that
// read would misstate, is refused before anything is loaded.
TEST_F(Fit2SampleNetlist, TheSeedIsReadUpToItsFirstNonDigit) {
    const struct {
        const char* seed;
        const char* written;
    } read[] = {{"0", "0"},  {"12abc", "12"}, {"abc", "0"},
                {" 7", "7"}, {"1e400", "1"},  {"4294967295", "4294967295"}};
    for (const auto& c : read) {
        msg_clear_debug_lines();
        ASSERT_EQ(eval(std::string("create_fitter_netlist -seed {") + c.seed + "}").first, TCL_OK) << c.seed;
        EXPECT_TRUE(has_debug_line("FIT2", std::string("Setting seed (KDB) \"") + c.written + "\""))
            << c.seed;
        ASSERT_EQ(eval("delete_fitter_netlist").first, TCL_OK);
    }
    for (const char* seed : {"-1", "1.5", "4294967296", "12345678901234567890123"}) {
        EXPECT_EQ(
            eval(std::string("create_fitter_netlist -seed ") + seed),
            std::make_pair(TCL_ERROR,
                           "ERROR: Invalid value for seed (must be a whole number from 0 to 4294967295): " +
                               std::string(seed)));
        ASSERT_TRUE(FIT2_ENV::exists(nullptr)) << seed;
        EXPECT_EQ(env().get_stage(), FIT2_ENV::NONE) << seed;
        EXPECT_FALSE(KHD_ROOT::get().has_design("")) << seed;
        ASSERT_EQ(eval("delete_fitter_netlist").first, TCL_OK);
    }
}

// Later creations move the loaded design on: the settings files may not be read again, a bad
// -write_settings_files commits nothing, and a misspelt snapshot keeps the environment, its design and the
// running fitter at the stage the call set, with the ok flag cleared.
TEST_F(Fit2SampleNetlist, ALaterCreationMovesTheLoadedDesign) {
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    ASSERT_EQ(eval("commit_fitter_netlist -khd"), std::make_pair(TCL_OK, std::string()));
    EXPECT_EQ(count_posted(k_committed), 1);
    msg_clear_debug_lines();

    EXPECT_EQ(
        eval("create_fitter_netlist -stage place -read_settings_files on"),
        std::make_pair(TCL_ERROR, std::string("ERROR: Can only read KSF on intial call to create_netlist")));
    EXPECT_EQ(env().get_stage(), FIT2_ENV::PLAN);
    EXPECT_EQ(eval("create_fitter_netlist -stage place -read_settings_files off").first, TCL_OK);
    EXPECT_EQ(env().get_stage(), FIT2_ENV::PLACE);
    EXPECT_TRUE(has_debug_line("FIT2", "Moving KHD design to \"planned\" snapshot"));
    EXPECT_FALSE(has_debug_line("KHD", "Reading instance assignments from KSF"));

    const size_t files = database_files();
    EXPECT_EQ(eval("commit_fitter_netlist -khd -write_settings_files maybe"),
              std::make_pair(TCL_ERROR, std::string("ERROR: Invalid value for write_settings_files (must be "
                                                    "\"on\" or \"off\"): maybe")));
    EXPECT_EQ(database_files(), files);
    EXPECT_EQ(count_posted(k_committed), 1);

    EXPECT_EQ(eval("create_fitter_netlist -stage route -snapshot nosuch"),
              std::make_pair(TCL_ERROR, std::string("Invalid snapshot name")));
    ASSERT_TRUE(FIT2_ENV::exists(nullptr));
    EXPECT_EQ(env().get_stage(), FIT2_ENV::ROUTE);
    EXPECT_FALSE(env().get_ok());
    EXPECT_EQ(count_posted(k_could_not_create), 1);
    EXPECT_TRUE(KHD_ROOT::get().has_design(""));
    EXPECT_EQ(fdrgn_get_record().shutdowns, 0);
}

// An incremental first creation reads the stage's output snapshot.
TEST_F(Fit2SampleNetlist, AnIncrementalFirstCreationReadsTheOutputSnapshot) {
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    ASSERT_EQ(eval("commit_fitter_netlist -khd").first, TCL_OK);
    ASSERT_EQ(eval("delete_fitter_netlist").first, TCL_OK);
    msg_clear_debug_lines();
    EXPECT_EQ(eval("create_fitter_netlist -fitter_incremental_op").first, TCL_OK);
    EXPECT_TRUE(has_debug_line("FIT2", "Loading KHD design from \"planned\" snapshot"));
}

// A load that fails with its own error posts no creation error and shuts the new environment down.
TEST_F(Fit2SampleNetlist, AFailedLoadWithItsOwnErrorPostsNoCreationError) {
    reopen_without("RESERVE_PLACE_REGION");
    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(count_posted(k_missing_region_switch), 1);
    EXPECT_EQ(count_posted(k_could_not_create), 0);
    EXPECT_FALSE(FIT2_ENV::exists(nullptr));
    EXPECT_EQ(fdrgn_get_record().shutdowns, 1);
}

// The fitter checks its placement in the global_route stage only when global routing does not follow the
// early placement.
TEST_F(Fit2SampleNetlist, GlobalRouteAfterEarlyPlaceReportsWithoutPlacement) {
    TK_INI_SCOPE ini{{"gr_after_early_place", "on"}};
    for (const char* script :
         {"create_fitter_netlist", "commit_fitter_netlist -khd", "create_fitter_netlist -stage early_place",
          "commit_fitter_netlist -khd", "create_fitter_netlist -stage global_route", "write_fitter_report"})
        ASSERT_EQ(eval(script).first, TCL_OK) << script;
    EXPECT_EQ(fdrgn_get_record().check_and_reports, (std::vector<std::pair<bool, bool>>{{true, false}}));
}

// Committing: a failed stage is written, marked not compiled and without the post-commit check, and its
// commit is announced as any other; the INI switch that disables commits marks the design not compiled and
// fails; a commit that every partition can skip up to the retimed snapshot saves only the flat block and
// deletes the partitions' current states.
TEST_F(Fit2SampleNetlist, AFailedStageIsWrittenWithoutThePostCommitCheck) {
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    env().set_ok(false);
    msg_clear_debug_lines();
    EXPECT_EQ(eval("commit_fitter_netlist -khd").first, TCL_OK);
    EXPECT_EQ(count_posted(k_committed), 1);
    EXPECT_FALSE(flat_compiled());
    EXPECT_FALSE(ran_route_check());

    ASSERT_EQ(eval("delete_fitter_netlist").first, TCL_OK);
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    msg_clear_debug_lines();
    msg_clear_posted_messages();
    EXPECT_EQ(eval("commit_fitter_netlist -khd").first, TCL_OK);
    EXPECT_EQ(count_posted(k_committed), 1);
    EXPECT_TRUE(flat_compiled());
    EXPECT_TRUE(ran_route_check());
}

TEST_F(Fit2SampleNetlist, DisabledCommitsMarkTheDesignNotCompiledAndFail) {
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    TK_INI_SCOPE ini{{"force_disable_commit", "on"}};
    const size_t files = database_files();
    EXPECT_EQ(eval("commit_fitter_netlist -khd"),
              std::make_pair(TCL_ERROR, std::string("ERROR: Unable to commit the fitter netlist.")));
    EXPECT_TRUE(has_debug_line("FIT2", "Commit was disabled due to INI..."));
    EXPECT_FALSE(flat_compiled());
    EXPECT_FALSE(env().get_ok());
    EXPECT_EQ(count_posted(k_committed), 0);
    EXPECT_EQ(database_files(), files);
}

TEST_F(Fit2SampleNetlist, SkipToFinalizeSavesTheFlatBlockAndDeletesThePartitionsStates) {
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    std::vector<KDB_PATH> states;
    for (KHD_PARTITION& partition : design().get_partitions()) {
        const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        ASSERT_NE(state, nullptr);
        states.push_back(state->get_path());
    }
    RAPID_RECOMPILE_QUERIES queries;
    queries.skippable_snapshots = {KHD_SNAPSHOT::RETIMED};
    rapid_set_recompile_queries(queries);
    msg_clear_debug_lines();
    EXPECT_EQ(eval("commit_fitter_netlist -khd").first, TCL_OK);
    EXPECT_TRUE(has_debug_line(
        "FIT2",
        "Skipped writing snapshot on disk for RAPID RECOMPILE skip-to-finalize flow for snapshot planned"));
    EXPECT_TRUE(has_debug_line("KHD",
                               "KHD_UTILS::tell_gui_that_a_snapshot_is_valid is letting the GUI know "
                               "that planned is now valid"));
    EXPECT_EQ(count_posted(k_committed), 0);
    EXPECT_TRUE(flat_compiled());
    KDB_SERVICE& service = *KHD_ROOT::get().get_kdb_service();
    std::vector<std::string> stored;
    for (const KDB_PATH& path : service.list_paths(KDB_PATH(), 0, KDB_PATH::ITERATION))
        stored.push_back(path.as_string());
    ASSERT_EQ(states.size(), 3u);
    for (const KDB_PATH& state : states) {
        EXPECT_TRUE(has_debug_line("FIT2", "RR clean-up snapshot state: " + state.as_string()));
        EXPECT_EQ(std::count(stored.begin(), stored.end(), state.as_string()), 0) << state.as_string();
    }
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const std::string& path) {
        return path.find("/_flat/") != std::string::npos && path.find("/planned/") != std::string::npos;
    }));
}

// In a user rapid-recompile flow that skips the current stage, the report snapshot advances past every
// snapshot all partitions can skip, stepping over early_placed; past final it is an internal error.
TEST_F(Fit2SampleNetlist, TheReportSnapshotStepsOverSkippableSnapshots) {
    RAPID_RECOMPILE_QUERIES queries;
    queries.user_rapid_recompile_flow = true;
    queries.can_skip_current_stage = true;
    queries.skippable_snapshots = {KHD_SNAPSHOT::PLANNED, KHD_SNAPSHOT::PLACED, KHD_SNAPSHOT::ROUTED};
    rapid_set_recompile_queries(queries);
    ASSERT_EQ(eval("create_fitter_netlist").first, TCL_OK);
    const std::vector<int> asked = rapid_get_skip_queries();
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 4),
              (std::vector<int>{KHD_SNAPSHOT::PLANNED, KHD_SNAPSHOT::PLACED, KHD_SNAPSHOT::ROUTED,
                                KHD_SNAPSHOT::RETIMED}));
    ASSERT_EQ(eval("delete_fitter_netlist").first, TCL_OK);

    queries.skippable_snapshots.push_back(KHD_SNAPSHOT::RETIMED);
    queries.skippable_snapshots.push_back(KHD_SNAPSHOT::FINALIZED);
    rapid_set_recompile_queries(queries);
    {
        FIT2_DATABASE_EXPERT_KDB expert;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(expert.load(FIT2_ENV::PLAN, "", nullptr, true, false, false)),
                  "report_snapshot <= KHD_SNAPSHOT::FINALIZED");
        expert.unload();
    }
}

// The first load of a rapid recompile stops when the recompile fails: no netlist results.
TEST_F(Fit2SampleNetlist, AFailedRapidRecompileStopsTheFirstLoad) {
    RAPID_RECOMPILE_QUERIES queries;
    queries.requested_for_any_partition = true;
    rapid_set_recompile_queries(queries);
    rapid_set_recompile_result(false);
    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(rapid_get_recompiles_run(), std::vector<int>{KHD_SNAPSHOT::SYNTHESIZED});
    EXPECT_EQ(eval("fitter_netlist_exists"), std::make_pair(TCL_OK, std::string("0")));
    rapid_set_recompile_queries({});
}

}  // namespace fit2_sample_netlist_test
