#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core_mem.h"
#include "fit2_stage_fixture.h"
#include "fit2_stages.h"
#include "fit2_tcl_args_auto.h"
#include "khd_database_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_kdb.h"
#include "testkit.h"

namespace fit2_stage_commands_test {

using fit2_stage_fixture::FIT2_STAGE_FIXTURE;
using STRINGS = std::vector<std::string>;

class Fit2StageCommands : public FIT2_STAGE_FIXTURE {
  protected:
    void SetUp() override {
        FIT2_STAGE_FIXTURE::SetUp();
        // The engine's placement and routing work needs a die; here their answers are set.
        for (FDRGN_OPERATION op : {FDRGN_OP_PLACE, FDRGN_OP_ROUTE})
            fdrgn_set_operation_result(op, true);
    }
    void TearDown() override {
        unsetenv("FIT2_RUN_FIXUP_IN_ROUTE");
        FIT2_STAGE_FIXTURE::TearDown();
    }
    // The words of each netlist creation since the last call.
    static STRINGS created() {
        const std::string list = var("::created");
        eval("set ::created {}");
        STRINGS words;
        Tcl_Obj* obj = Tcl_NewStringObj(list.c_str(), -1);
        Tcl_IncrRefCount(obj);
        int count = 0;
        Tcl_Obj** items = nullptr;
        Tcl_ListObjGetElements(nullptr, obj, &count, &items);
        for (int i = 0; i < count; ++i)
            words.emplace_back(Tcl_GetString(items[i]));
        Tcl_DecrRefCount(obj);
        return words;
    }
    // Every partition can skip the stage in a user's rapid recompile (the per-stage report is then
    // left out).
    static void skip_every_partition() {
        RAPID_RECOMPILE_QUERIES queries;
        queries.can_skip_current_stage = true;
        queries.user_rapid_recompile_flow = true;
        rapid_set_recompile_queries(queries);
    }
    static std::string commits() {
        const std::string list = var("::commits");
        eval("set ::commits {}");
        return list;
    }
};

// Every partition can skip the plan: no periphery planning, but the post-plan operations, the commit,
// the stage object, the design-rule check and the compile stage's end; the elapsed time is posted.
TEST_F(Fit2StageCommands, PlanWithEveryPartitionSkippingStillCommitsAndReports) {
    skip_every_partition();
    ASSERT_EQ(eval("proc ::initialize_drc {} {return 1}; namespace eval ::kfit2_default_fitter_flow {}; "
                   "proc ::kfit2_default_fitter_flow::run_drc {stage} {set ::drc $stage; return 1}")
                  .first,
              TCL_OK);
    const auto [status, text] = eval("fit_plan");
    EXPECT_EQ(status, TCL_OK) << text;
    EXPECT_EQ(created(), STRINGS{"create_fitter_netlist -stage plan"});
    EXPECT_EQ(commits(), "1");
    EXPECT_TRUE(pcc_get_calls().empty());
    EXPECT_EQ(ffv_get_calls(), (STRINGS{"plan initialize", "plan hints 1", "plan finalize 1"}));
    EXPECT_EQ(fdrgn_get_operations(),
              (STRINGS{"process_design_without_device", "post_plan_ops", "write_intermediate_snapshot"}));
    EXPECT_EQ(frpt_get_split_reports(), STRINGS{"plan"});
    EXPECT_EQ(var("::drc"), "plan");
    EXPECT_EQ(compile_stage(), "");
    EXPECT_TRUE(has_debug_line("All periphery cells are placed; running U2B2 and other post-plan ops"));
    EXPECT_TRUE(posted(12517));
    for (const MSG_RECORD& record : msg_posted_messages())
        if (record.id == 12517) {
            EXPECT_EQ(record.text.rfind("Periphery placement operations ending: elapsed time is 00:00:0", 0),
                      0U);
        }
    // Every modifiable partition's FIB assignments were dropped first.
    EXPECT_FALSE(rapid_get_fib_deletions().empty());
}

// The plan's outcomes: a periphery left unplaced commits the stage as failed; a plan that fails posts
// the floorplan error with nothing committed; an intermediate snapshot that is not written skips the
// commit and goes on to the report; errors posted during the stage fail it after its report.
TEST_F(Fit2StageCommands, PlanCommitsFailedOrSkipsTheCommitAsItsStepsAnswer) {
    struct CASE {
        const char* name;
        PCC_RESULTS pcc;
        bool skip;
        bool intermediate;
        bool error_posted;
        int status;
        const char* commits;
        const char* text;
        bool floorplan_error;
        bool ok_after;
    } cases[] = {
        {"not all placed",
         {std::nullopt, std::make_pair(true, false), std::nullopt, std::nullopt},
         false,
         true,
         false,
         TCL_ERROR,
         "0",
         "ERROR: An error occurred during automatic periphery placement",
         false,
         false},
        {"plan failed",
         {std::nullopt, std::make_pair(false, false), std::nullopt, std::nullopt},
         false,
         true,
         false,
         TCL_ERROR,
         "",
         "",
         true,
         false},
        {"pre-plan failed",
         {false, std::nullopt, std::nullopt, std::nullopt},
         false,
         true,
         false,
         TCL_ERROR,
         "",
         "",
         true,
         false},
        {"no intermediate snapshot", {}, true, false, false, TCL_OK, "", "", false, true},
        {"an error posted", {}, true, true, true, TCL_ERROR, "1", "", false, true},
    };
    for (const CASE& c : cases) {
        fresh_env_at({});
        eval("set ::created {}; set ::commits {}");
        if (c.skip)
            skip_every_partition();
        else
            rapid_set_recompile_queries({});
        pcc_set_results(c.pcc);
        fdrgn_set_operation_result(FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT, c.intermediate);
        if (c.error_posted) {
            ASSERT_EQ(eval("proc ::initialize_drc {} {return 0}; proc commit_fitter_netlist {args} {"
                           "lappend ::commits [test_env_ok]; post_test_error; return}")
                          .first,
                      TCL_OK);
        }
        ffv_clear_calls();
        msg_clear_posted_messages();
        const auto [status, text] = eval("fit_plan");
        EXPECT_EQ(status, c.status) << c.name << ": " << text;
        EXPECT_EQ(commits(), c.commits) << c.name;
        if (*c.text != '\0') {
            EXPECT_EQ(text, c.text) << c.name;
        }
        EXPECT_EQ(posted(16297), c.floorplan_error) << c.name;
        EXPECT_EQ(FIT2_ENV::get(nullptr)->get_ok(), c.ok_after) << c.name;
        if (c.status == TCL_OK) {
            EXPECT_EQ(ffv_get_calls(), (STRINGS{"plan initialize", "plan hints 1", "plan finalize 1"}));
        }
        EXPECT_EQ(compile_stage(),
                  c.floorplan_error || (c.status == TCL_ERROR && !c.error_posted) ? "plan" : "")
            << c.name;
    }
}

// With -recompile the ECO package's answer 1 opens no split report; any other answer opens one; a host
// without the package refuses the plan with its text and the shell goes on.
TEST_F(Fit2StageCommands, PlanRecompileOpensTheSplitReportOnlyWhenTheEcoFlowWasNotTried) {
    skip_every_partition();
    EXPECT_EQ(eval("fit_plan -recompile").first, TCL_ERROR);
    EXPECT_TRUE(created().empty());
    for (const char* answer : {"1", "0", "yes"}) {
        fresh_env_at({});
        frpt_clear_split_reports();
        ASSERT_EQ(
            eval(std::string("proc load_package {name} {}; proc eco {what} {return ") + answer + "}").first,
            TCL_OK);
        EXPECT_EQ(eval("fit_plan -recompile").first, TCL_OK) << answer;
        EXPECT_EQ(frpt_get_split_reports(), std::string(answer) == "1" ? STRINGS{} : STRINGS{"plan"})
            << answer;
        EXPECT_EQ(created(), STRINGS{"create_fitter_netlist -stage plan -recompile"});
    }
}

TEST_F(Fit2StageCommands, PlaceAutoRunsThePostPlaceOperationOnlyForBsyn) {
    move_to("plan");
    move_to("place");
    struct CASE {
        const char* options;
        const char* operation;
    } cases[] = {{"-post_place bsyn", "post_place_operation"},
                 {"-post_place BSYN", "place"},
                 {"-post_place bsyn2", "place"},
                 {"", "place"}};
    for (const CASE& c : cases) {
        fdrgn_reset_operations();
        EXPECT_EQ(eval(std::string("fit_place_auto ") + c.options), std::make_pair(TCL_OK, std::string("1")));
        EXPECT_EQ(fdrgn_get_operations(), STRINGS{c.operation}) << c.options;
    }
    fdrgn_set_operation_result(FDRGN_OP_PLACE, false);
    EXPECT_EQ(eval("fit_place_auto"), std::make_pair(TCL_OK, std::string("0")));
    move_to("route");
    EXPECT_EQ(eval("fit_place_auto"), std::make_pair(TCL_ERROR, std::string("ERROR: wrong stage")));
}

// The place stage from init to commit; the checks of the periphery and of the placement; the commit
// without an intermediate snapshot; -fail.
TEST_F(Fit2StageCommands, PlaceStageChecksPlacementAndCommitsAsItsFlagsSay) {
    move_to("plan");
    EXPECT_EQ(eval("fit_place_init -eco f.eco -snapshot planned -force_commit").first, TCL_OK);
    EXPECT_EQ(created(), STRINGS{"create_fitter_netlist -stage place -eco f.eco -snapshot planned"});
    EXPECT_EQ(compile_stage(), "place");
    EXPECT_EQ(ffv_get_calls(), STRINGS{"place initialize"});
    EXPECT_EQ(eval("fit_in_place_stage"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_in_plan_stage"), std::make_pair(TCL_OK, std::string("0")));

    // An unplaced atom stops the commit; the compile stage ends unsuccessful.
    CDB_ATOM_NODE* atom = add_unplaced_register();
    EXPECT_EQ(eval("fit_place_commit"),
              std::make_pair(TCL_ERROR,
                             std::string("ERROR: The design has not been fully placed. Run \"fit_place\" "
                                         "or equivalent commands to place the design.")));
    EXPECT_TRUE(has_debug_line("Design is not placed (1 atoms)"));
    EXPECT_EQ(compile_stage(), "");
    EXPECT_EQ(commits(), "");
    atom->set_location(644, 0);

    // No intermediate snapshot: nothing committed, the result 1, the check and the stage's end.
    fresh_env_at({"plan"});
    ASSERT_EQ(eval("fit_place_init").first, TCL_OK);
    fdrgn_set_operation_result(FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT, false);
    ASSERT_EQ(eval("proc ::initialize_drc {} {return 1}; namespace eval ::kfit2_default_fitter_flow {}; "
                   "proc ::kfit2_default_fitter_flow::run_drc {stage} {lappend ::drc $stage; return 1}")
                  .first,
              TCL_OK);
    EXPECT_EQ(eval("fit_place_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(commits(), "");
    EXPECT_EQ(var("::drc"), "place");
    EXPECT_EQ(compile_stage(), "");
    EXPECT_TRUE(fdrgn_get_tdb_writes().empty());

    // -force_commit skips the intermediate snapshot and writes the timing netlist.
    fresh_env_at({"plan"});
    ASSERT_EQ(eval("fit_place_init").first, TCL_OK);
    fdrgn_reset_operations();
    TDB_MANAGER::get()->set_current_snapshot("placed");
    EXPECT_EQ(eval("fit_place_commit -force_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"write_out_tdb_netlist"});
    EXPECT_EQ(fdrgn_get_tdb_writes(), STRINGS{"placed"});
    EXPECT_EQ(commits(), "1");

    // -fail on a design not at early_placed: committed as failed, no timing netlist, no check.
    fresh_env_at({"plan"});
    ASSERT_EQ(eval("fit_place_init; set ::drc {}").first, TCL_OK);
    fdrgn_reset_operations();
    ffv_clear_calls();
    EXPECT_EQ(eval("fit_place_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(commits(), "0");
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"write_intermediate_snapshot"});
    EXPECT_EQ(var("::drc"), "");
    EXPECT_EQ(ffv_get_calls(), STRINGS{"place finalize 1"});
    EXPECT_EQ(compile_stage(), "");

    // -fail at early_placed: the environment's ok flag cleared and TCL_ERROR naming the command, nothing
    // committed, no stage object finalised, and the compile stage left open.
    fresh_env_at({"plan"});
    ASSERT_EQ(eval("fit_place_init").first, TCL_OK);
    m_design->get_db_utils().set_current_snapshot(KHD_SNAPSHOT(KHD_SNAPSHOT::EARLY_PLACED), false, false);
    fdrgn_reset_operations();
    ffv_clear_calls();
    ASSERT_TRUE(FIT2_ENV::get(nullptr)->get_ok());
    EXPECT_EQ(eval("fit_place_commit -fail"),
              std::make_pair(TCL_ERROR, std::string("ERROR: fit_place_commit failed.")));
    EXPECT_FALSE(FIT2_ENV::get(nullptr)->get_ok());
    EXPECT_EQ(commits(), "");
    EXPECT_TRUE(fdrgn_get_operations().empty());
    EXPECT_TRUE(ffv_get_calls().empty());
    EXPECT_EQ(compile_stage(), "place");
}

// An init creates its stage's netlist first and then checks placement: a refused check leaves the netlist
// at the new stage with the stage's compile stage begun (global_route has none), and the ok flag set.
TEST_F(Fit2StageCommands, ARefusedInitLeavesTheNetlistAtItsNewStage) {
    const std::string unplaced =
        "ERROR: The design has not been fully placed. Run \"fit_place\" or equivalent commands to place the "
        "design.";
    const std::string periphery =
        "ERROR: The periphery has not been fully placed. Run \"fit_plan\" or equivalent commands to place "
        "the periphery.";
    struct CASE {
        std::vector<const char*> before;
        const char* stage;
        bool periphery;
        const std::string& text;
        FIT2_ENV::STAGE moved_to;
        const char* compile_stage;
    };
    const CASE cases[] = {
        {{"plan"}, "place", true, periphery, FIT2_ENV::PLACE, "place"},
        {{"plan", "place"}, "global_route", false, unplaced, FIT2_ENV::GLOBAL_ROUTE, ""},
        {{"plan", "place"}, "route", false, unplaced, FIT2_ENV::ROUTE, "route"},
        {{"plan", "place", "route"}, "retime", false, unplaced, FIT2_ENV::RETIME, "retime"},
        {{"plan", "place", "route"}, "fastforward", false, unplaced, FIT2_ENV::FASTFORWARD, "fastforward"},
        {{"plan", "place", "route"}, "finalize", false, unplaced, FIT2_ENV::FINALIZE, "finalize"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.stage);
        fresh_env_at(c.before);
        pcc_set_results({std::nullopt, std::nullopt, std::nullopt, !c.periphery});
        CDB_ATOM_NODE* atom = c.periphery ? nullptr : add_unplaced_register();
        created();
        commits();
        const std::string stage = c.stage;
        EXPECT_EQ(eval("fit_" + stage + "_init"), std::make_pair(TCL_ERROR, c.text));
        EXPECT_EQ(created(), STRINGS{"create_fitter_netlist -stage " + stage});
        EXPECT_EQ(FIT2_ENV::get(nullptr)->get_stage(), c.moved_to);
        EXPECT_EQ(compile_stage(), c.compile_stage);
        EXPECT_EQ(commits(), "");
        EXPECT_TRUE(FIT2_ENV::get(nullptr)->get_ok());
        if (*c.compile_stage != '\0')
            m_facade->end_compile_stage(c.compile_stage, false);
        if (atom != nullptr)
            atom->set_location(644, 0);
    }
    // An init that passes ends a fitter compile stage left open before it begins its own.
    pcc_set_results({});
    fresh_env_at({"plan"});
    ASSERT_EQ(eval("fit_place_init").first, TCL_OK);
    EXPECT_EQ(compile_stage(), "place");
    EXPECT_EQ(eval("fit_route_init").first, TCL_OK);
    EXPECT_EQ(compile_stage(), "route");
    EXPECT_EQ(eval("fit_place_commit"), std::make_pair(TCL_ERROR, std::string("ERROR: wrong stage")));
    EXPECT_EQ(compile_stage(), "route");
}

TEST_F(Fit2StageCommands, StageQueriesWithoutAnEnvironmentAnswerZero) {
    FIT2_ENV::destroy();
    EXPECT_EQ(eval("fit_in_place_stage"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(eval("fit_in_plan_stage"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(eval("fit_in_plan_stage -bogus").first, TCL_ERROR);
    EXPECT_EQ(eval("fit_place_auto").first, TCL_ERROR);
    EXPECT_EQ(eval("fit_route_commit").first, TCL_ERROR);
    EXPECT_EQ(eval("fit_bsyn_unit x").first, TCL_ERROR);
    FIT2_ENV::create();
}

// Routing: the conditional-commit recompile leaves the commit to the fix-up loop; -fail removes the
// timing netlist of "routed" and commits failed; the default writes no timing netlist.
TEST_F(Fit2StageCommands, RouteCommitFollowsTheRecompileAndItsFlags) {
    move_to("plan");
    move_to("place");
    ASSERT_EQ(eval("fit_route_init -post_route hold_fixup").first, TCL_OK);
    EXPECT_EQ(created(), STRINGS{"create_fitter_netlist -stage route -post_route hold_fixup"});
    EXPECT_EQ(compile_stage(), "route");
    EXPECT_EQ(ffv_get_calls(), STRINGS{"route initialize"});

    rapid_set_conditional_commit(true);
    ffv_clear_calls();
    EXPECT_EQ(eval("fit_route_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(commits(), "");
    EXPECT_TRUE(ffv_get_calls().empty());
    EXPECT_EQ(compile_stage(), "route");
    rapid_set_conditional_commit(false);

    ASSERT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    ASSERT_EQ(TDB_MANAGER::get()->get_current_snapshot(), "routed");
    fdrgn_reset_operations();
    ffv_clear_calls();
    EXPECT_EQ(eval("fit_route_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"write_intermediate_snapshot"});
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 1);
    EXPECT_EQ(commits(), "0");
    EXPECT_EQ(ffv_get_calls(), STRINGS{"route finalize 1"});
    EXPECT_EQ(compile_stage(), "");

    // The routing itself leaves the timing netlist at "routed"; the commit then removes it from disk.
    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    TDB_MANAGER::get()->set_current_snapshot("placed");
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_route_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 2);
    EXPECT_TRUE(fdrgn_get_tdb_writes().empty());

    // With the INI switch the timing netlist is written instead.
    cfg_set_on("khd_write_out_tdb_netlist_after_route");
    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    EXPECT_EQ(eval("fit_route_commit").first, TCL_OK);
    cfg_unset("khd_write_out_tdb_netlist_after_route");
    EXPECT_EQ(fdrgn_get_tdb_writes(), STRINGS{"routed"});
    EXPECT_EQ(commits(), "1 1");

    // A failed routing leaves the timing netlist at "routed" too: -fail removes it and commits failed.
    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    TDB_MANAGER::get()->set_current_snapshot("placed");
    fdrgn_set_operation_result(FDRGN_OP_ROUTE, false);
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(eval("fit_route_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 3);
    EXPECT_EQ(commits(), "0");
    EXPECT_EQ(compile_stage(), "");
}

// A route or retime commit whose auto has not run on this netlist is refused with a text before anything
// is committed, finalised or ended, also where the timing netlist in memory stands at the stage's
// snapshot (an earlier netlist's auto left it there); the auto and the same commit then go on as ever.
TEST_F(Fit2StageCommands, CommitOfAStageWhoseAutoHasNotRunIsRefused) {
    const std::string route =
        "ERROR: The route stage has not run. Run \"fit_route_auto\" before \"fit_route_commit\".";
    move_to("plan");
    move_to("place");
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    ASSERT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    ASSERT_EQ(TDB_MANAGER::get()->get_current_snapshot(), "routed");
    EXPECT_EQ(eval("fit_route_commit"), std::make_pair(TCL_ERROR, route));
    EXPECT_EQ(commits(), "");

    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_route_init").first, TCL_OK);
    TDB_MANAGER::get()->reset_record();
    TDB_MANAGER::get()->set_current_snapshot("placed");
    ffv_clear_calls();
    for (const char* command : {"fit_route_commit -fail", "fit_route_commit"})
        EXPECT_EQ(eval(command), std::make_pair(TCL_ERROR, route)) << command;
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 0);
    EXPECT_EQ(commits(), "");
    EXPECT_TRUE(ffv_get_calls().empty());
    EXPECT_EQ(compile_stage(), "route");
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_route_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(commits(), "0");

    fresh_env_at({"plan", "place", "route"});
    ASSERT_EQ(eval("fit_retime_init").first, TCL_OK);
    const std::string retime =
        "ERROR: The retime stage has not run. Run \"fit_retime_auto\" before \"fit_retime_commit\".";
    EXPECT_EQ(eval("fit_retime_commit"), std::make_pair(TCL_ERROR, retime));
    EXPECT_EQ(compile_stage(), "retime");
    EXPECT_EQ(eval("fit_retime_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_retime_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(compile_stage(), "");
}

// FIT2_RUN_FIXUP_IN_ROUTE=1 outside the place fix-up recompile adds the fix-up loop after the routing;
// a failed routing skips it; a loop whose first iteration fails deletes every partition's current state
// in a conditional-commit recompile.
TEST_F(Fit2StageCommands, RouteRunsThePlaceFixupLoopWhenTheEnvironmentAsks) {
    move_to("plan");
    move_to("place");
    move_to("route");
    setenv("FIT2_RUN_FIXUP_IN_ROUTE", "1", 1);
    fdrgn_set_fixup_iterations({{false, true}, {false, false}});
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(fdrgn_get_operations(),
              (STRINGS{"route", "bsyn_post_route_fixup_iter", "bsyn_post_route_fixup_iter"}));
    EXPECT_EQ(rapid_get_recompile_arguments(), STRINGS{"route -place_fixup"});

    fdrgn_reset_operations();
    fdrgn_set_operation_result(FDRGN_OP_ROUTE, false);
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"route"});

    // Only "1" asks for the loop.
    setenv("FIT2_RUN_FIXUP_IN_ROUTE", "yes", 1);
    fdrgn_reset_operations();
    EXPECT_EQ(eval("fit_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"route"});

    // A conditional-commit loop commits where an iteration asks and keeps the partitions' states.
    Tcl_Interp* interp = atcl_get_interpreter();
    rapid_set_conditional_commit(true);
    fdrgn_set_fixup_iterations({{false, true}, {true, true}, {false, false}});
    EXPECT_TRUE(fit2_run_place_fixup_route(interp));
    EXPECT_EQ(commits(), "1");
    std::vector<KDB_PATH> states;
    for (KHD_PARTITION& partition : m_design->get_partitions())
        states.push_back(partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path());
    ASSERT_FALSE(states.empty());
    for (KHD_PARTITION& partition : m_design->get_partitions()) {
        KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        ASSERT_TRUE(state->save(m_design->get_kdb_service(), state->get_path()));
    }
    for (const KDB_PATH& path : states)
        EXPECT_TRUE(m_design->get_kdb_service()->state_exists(path)) << path.get_snapshot();

    // Its first iteration failing: false at once, nothing committed, every current state deleted.
    fdrgn_reset_operations();
    fdrgn_set_operation_result(FDRGN_OP_BSYN_POST_ROUTE_FIXUP_ITER, false);
    EXPECT_FALSE(fit2_run_place_fixup_route(interp));
    EXPECT_EQ(fdrgn_get_operations(), STRINGS{"bsyn_post_route_fixup_iter"});
    EXPECT_EQ(commits(), "");
    for (const KDB_PATH& path : states)
        EXPECT_FALSE(m_design->get_kdb_service()->state_exists(path)) << path.get_snapshot();
}

// Retiming without an intermediate snapshot ends its stage well and commits nothing; with one it
// requires the timing netlist at "retimed" and removes it; fast-forward with -fail writes no timing
// netlist and ends its stage unsuccessful.
TEST_F(Fit2StageCommands, RetimeAndFastForwardCommitAsTheirStepsSay) {
    move_to("plan");
    move_to("place");
    mem_set_tbb_exe_string("");
    const auto [status, text] = eval("fit_retime_init");
    ASSERT_EQ(status, TCL_OK) << text;
    EXPECT_EQ(compile_stage(), "retime");
    EXPECT_EQ(eval("fit_retime_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(TDB_MANAGER::get()->get_current_snapshot(), "retimed");
    fdrgn_set_operation_result(FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT, false);
    EXPECT_EQ(eval("fit_retime_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(commits(), "");
    EXPECT_EQ(compile_stage(), "");

    fdrgn_set_operation_result(FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT, std::nullopt);
    fresh_env_at({"plan", "place"});
    ASSERT_EQ(eval("fit_retime_init").first, TCL_OK);
    ASSERT_EQ(eval("fit_retime_auto"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_retime_commit"), std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 1);
    EXPECT_EQ(commits(), "1");

    // The scheduler's name is set also when the arguments are refused.
    EXPECT_EQ(eval("fit_fastforward_init -bogus").first, TCL_ERROR);
    EXPECT_EQ(mem_get_tbb_exe_string(), "KFIT_Fast_Forward");
    ASSERT_EQ(eval("fit_fastforward_init").first, TCL_OK);
    EXPECT_EQ(compile_stage(), "fastforward");
    fdrgn_reset_operations();
    EXPECT_EQ(eval("fit_fastforward_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_TRUE(fdrgn_get_operations().empty());
    EXPECT_EQ(commits(), "0");
    EXPECT_EQ(compile_stage(), "");
}

// Finalisation releases the device data and commits; without a facade it writes no timing netlist;
// the design-rule check runs after a good commit.
TEST_F(Fit2StageCommands, FinalizeReleasesTheDeviceDataWithOrWithoutAFacade) {
    move_to("plan");
    move_to("place");
    ASSERT_EQ(eval("fit_finalize_init").first, TCL_OK);
    EXPECT_EQ(compile_stage(), "finalize");
    EXPECT_EQ(eval("fit_finalize_auto"), std::make_pair(TCL_OK, std::string("1")));
    fdrgn_reset_operations();
    ASSERT_EQ(eval("proc ::initialize_drc {} {return 1}; namespace eval ::kfit2_default_fitter_flow {}; "
                   "proc ::kfit2_default_fitter_flow::run_drc {stage} {lappend ::drc $stage; return 0}")
                  .first,
              TCL_OK);
    EXPECT_EQ(eval("fit_finalize_commit"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(fdrgn_get_tdb_writes(), STRINGS{"final"});
    EXPECT_EQ(var("::drc"), "finalize");
    EXPECT_EQ(compile_stage(), "");
    ASSERT_EQ(fdi_get_unload_permissions().size(), 1U);
    EXPECT_EQ(fdi_get_unload_permissions()[0].timing_models, -1);
    EXPECT_EQ(dygr_kdl_get_unload_permissions().size(), 1U);

    // Without a facade: no timing netlist, the device data released, committed, checked.
    FIT2_ENV::destroy();
    FIT2_ENV::create();
    move_to("plan");
    move_to("finalize");
    fdrgn_reset_operations();
    EXPECT_EQ(eval("fit_finalize_commit"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_TRUE(fdrgn_get_tdb_writes().empty());
    EXPECT_EQ(dygr_kdl_get_unload_permissions().size(), 2U);
    EXPECT_EQ(commits(), "1 1");
    EXPECT_EQ(var("::drc"), "finalize finalize");
}

// Global routing: the placement check unless it runs after early placement, no compile stage; its
// commit commits and nothing else.
TEST_F(Fit2StageCommands, GlobalRouteChecksPlacementAndBeginsNoCompileStage) {
    move_to("plan");
    move_to("place");
    add_unplaced_register();
    EXPECT_EQ(eval("fit_global_route_init").first, TCL_ERROR);
    EXPECT_EQ(compile_stage(), "");
    cfg_set_on("gr_after_early_place");
    fresh_env_at({"plan", "place"});
    EXPECT_EQ(eval("fit_global_route_init").first, TCL_OK);
    cfg_unset("gr_after_early_place");
    EXPECT_EQ(eval("fit_global_route_auto"), std::make_pair(TCL_OK, std::string("1")));
    ffv_clear_calls();
    EXPECT_EQ(eval("fit_global_route_commit -fail"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_TRUE(ffv_get_calls().empty());
    EXPECT_EQ(commits(), "0");
    EXPECT_EQ(eval("fit_bsyn_unit {move x}"), std::make_pair(TCL_OK, std::string("1")));
}

TEST_F(Fit2StageCommands, RetimerQueryNeedsTheRetimerAndTheIniSwitch) {
    struct CASE {
        bool env;
        bool enabled;
        bool configured;
        const char* ini;
        const char* answer;
    } cases[] = {
        {true, true, false, nullptr, "1"},  {true, true, false, "off", "0"},
        {true, false, true, nullptr, "0"},  {false, false, false, nullptr, "0"},
        {false, false, true, nullptr, "1"}, {false, true, true, "off", "0"},
    };
    for (const CASE& c : cases) {
        if (!c.env)
            FIT2_ENV::destroy();
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_enabled(c.enabled);
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_configured(c.configured);
        if (c.ini != nullptr)
            cfg_set_value("fit2_enable_fit_retime", c.ini);
        EXPECT_EQ(eval("is_veltra_retimer_enabled_in_fitter_flow"),
                  std::make_pair(TCL_OK, std::string(c.answer)))
            << c.env << c.enabled << c.configured;
        cfg_unset("fit2_enable_fit_retime");
        if (!c.env) {
            FIT2_ENV::create();
            attach_facade();
        }
    }
}

}  // namespace fit2_stage_commands_test
