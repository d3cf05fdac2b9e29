#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "core_msg.h"
#include "fit2_env_sys.h"
#include "fit2_netlist_commands.h"
#include "fit2_tcl_sys.h"
#include "fit2_test_project.h"
#include "placer_fdrgn.h"
#include "testkit.h"

namespace fit2_netlist_commands_test {

using fit2_test_project::FIT2_TEST_PROJECT;

// An opened project without a compile framework: every first load fails at the facade, after the
// options were read.
class Fit2NetlistCommands : public testing::Test {
  protected:
    void SetUp() override {
        atcl_ensure_interpreter();
        fit2_fitter_register_tcl();
        rapid_set_recompile_queries({});
        fdrgn_reset_record();
        msg_clear_posted_messages();
    }
    void TearDown() override {
        FIT2_ENV::destroy();
        fit2_fitter_unregister_tcl();
        rapid_set_recompile_queries({});
    }
    static std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    static int count_posted(unsigned id) {
        const std::vector<MSG_RECORD> posted = msg_posted_messages();
        return static_cast<int>(
            std::count_if(posted.begin(), posted.end(), [id](const MSG_RECORD& r) { return r.id == id; }));
    }
};

// The request is handed on before the refusals of the stage and the part; a post-route value outside the
// table selects nothing, and the eco file is taken as given.
TEST_F(Fit2NetlistCommands, TheRecompileRequestIsHandedOnAsTheOptionsSelectIt) {
    FIT2_TEST_PROJECT project;
    struct CASE {
        std::string options;
        std::optional<std::string> request;
        bool refused;  // by a later step of the option reading, which leaves the new environment
    } cases[] = {
        {"-stage route -post_route hold_fixup_on_new_routing", "route -hold_fixup -use_last_route_snapshot",
         false},
        {"-post_route hold_fixup -eco changes.eco", " -eco changes.eco", false},
        {"-post_route hold_fixup -recompile", "", false},
        {"-recompile -eco changes.eco", std::nullopt, false},
        {"-stage plan -post_route place_fixup", "plan -place_fixup", false},
        {"-post_route route_fixup", " -hold_fixup", false},
        {"-post_route Hold_fixup", std::nullopt, false},
        {"-post_route bogus", std::nullopt, false},
        {"-post_route bogus -recompile", "", false},
        {"-post_route bogus -eco no/such/file", " -eco no/such/file", false},
        {"", std::nullopt, false},
        {"-stage place -part VT6_PART1 -post_route place_fixup", "place -place_fixup", true},
        {"-stage route -read_settings_files ON -post_route hold_fixup", std::nullopt, true},
    };
    for (const CASE& c : cases) {
        rapid_set_recompile_queries({});
        EXPECT_EQ(eval("create_fitter_netlist " + c.options).first, TCL_ERROR) << c.options;
        const std::vector<std::string> requests = rapid_get_recompile_arguments();
        if (c.request)
            EXPECT_EQ(requests, std::vector<std::string>{*c.request}) << c.options;
        else
            EXPECT_TRUE(requests.empty()) << c.options;
        EXPECT_EQ(eval("fitter_netlist_exists"), std::make_pair(TCL_OK, std::string(c.refused ? "1" : "0")))
            << c.options;
        if (c.refused)
            EXPECT_EQ(eval("delete_fitter_netlist").first, TCL_OK);
    }
}

// A first load that fails shuts the new environment down and posts 11900, unless an error was posted
// before; the bin is closed on the way out.
TEST_F(Fit2NetlistCommands, AFailedFirstLoadPostsTheCreationErrorOnlyWithoutEarlierErrors) {
    FIT2_TEST_PROJECT project;
    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(count_posted(11900), 1);
    EXPECT_EQ(fdrgn_get_record().shutdowns, 1);
    EXPECT_TRUE(fdrgn_get_record().initializations.empty());
    EXPECT_FALSE(FIT2_ENV::exists(nullptr));
    const std::vector<std::string> closed = GEN_PROFILE_BINS::get_closed();
    EXPECT_NE(std::find(closed.begin(), closed.end(), "fit2_create_fitter_netlist"), closed.end());

    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(count_posted(11900), 1);
}

TEST_F(Fit2NetlistCommands, ImportingConstraintsOutsidePlanIsAnErrorWithoutText) {
    EXPECT_EQ(eval("import_fitter_constraints"), std::make_pair(TCL_ERROR, std::string()));
    FIT2_TEST_PROJECT project;
    for (const FIT2_ENV::STAGE stage : {FIT2_ENV::NONE, FIT2_ENV::PLACE}) {
        FIT2_ENV::create();
        if (stage != FIT2_ENV::NONE)
            ASSERT_TRUE(FIT2_ENV::get(nullptr)->set_stage(nullptr, stage));
        EXPECT_EQ(eval("import_fitter_constraints"), std::make_pair(TCL_ERROR, std::string())) << stage;
        FIT2_ENV::destroy();
    }
    EXPECT_TRUE(fdrgn_get_record().constraint_loads.empty());
    FIT2_ENV::create();
    ASSERT_TRUE(FIT2_ENV::get(nullptr)->set_stage(nullptr, FIT2_ENV::PLAN));
    EXPECT_EQ(eval("import_fitter_constraints").first, TCL_OK);
    EXPECT_EQ(fdrgn_get_record().constraint_loads, std::vector<bool>{true});
}

// A refused value of a first call is named and leaves the environment it created, at stage none: it is
// there, has no netlist to report on or commit, and is deleted as any other. A value the option reading
// takes (an empty stage is plan, a seed read up to its first non-digit, any post-route text, any eco
// text) reaches the load, which here fails for want of a prepared compile report and says so.
TEST_F(Fit2NetlistCommands, RefusedValuesOfAFirstCallLeaveTheEnvironmentWithoutStage) {
    FIT2_TEST_PROJECT project;
    const std::string seed = "ERROR: Invalid value for seed (must be a whole number from 0 to 4294967295): ";
    const std::string stage =
        "' (must be 'plan', 'early_place', 'late_place', 'place', 'global_route', "
        "'route', 'finalize').";
    const std::string load_failed =
        "ERROR: The compile report is not prepared. Run \"kcu_report_framework -app_name Compile -prepare\" "
        "first.";
    const std::string no_stage =
        "ERROR: The fitter netlist has no stage: its creation was refused. Run \"create_fitter_netlist\" to "
        "create the fitter netlist.";
    const struct CASE {
        std::string options;
        std::string text;
        bool refused;
    } cases[] = {
        {"-seed abc", load_failed, false},
        {"-seed 12abc", load_failed, false},
        {"-seed 1e400", load_failed, false},
        {"-seed 4294967295", load_failed, false},
        {"-seed -1", seed + "-1", true},
        {"-seed 1.5", seed + "1.5", true},
        {"-seed 12345678901234567890123", seed + "12345678901234567890123", true},
        {"-seed 4294967296", seed + "4294967296", true},
        {"-stage {}", load_failed, false},
        {"-stage bogus", "ERROR: invalid stage 'bogus" + stage, true},
        {"-post_route bogus", load_failed, false},
        {"-eco " + (project.dir() / "missing.eco").string(), load_failed, false},
        {"-read_settings_files OFF",
         "ERROR: Invalid value for read_settings_files (must be \"on\" or \"off\"): OFF", true},
        {"-stage place -part VT6_PART1", "ERROR: Can only set part during the planning stage", true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(eval("create_fitter_netlist " + c.options), std::make_pair(TCL_ERROR, c.text)) << c.options;
        EXPECT_EQ(eval("fitter_netlist_exists"), std::make_pair(TCL_OK, std::string(c.refused ? "1" : "0")))
            << c.options;
        if (!c.refused)
            continue;
        EXPECT_EQ(FIT2_ENV::get(nullptr)->get_stage(), FIT2_ENV::NONE) << c.options;
        msg_clear_posted_messages();
        EXPECT_EQ(eval("write_fitter_report"), std::make_pair(TCL_ERROR, no_stage)) << c.options;
        EXPECT_EQ(eval("write_per_stage_report"), std::make_pair(TCL_ERROR, no_stage)) << c.options;
        EXPECT_EQ(eval("import_fitter_constraints"), std::make_pair(TCL_ERROR, std::string())) << c.options;
        EXPECT_EQ(eval("commit_fitter_netlist -khd"),
                  std::make_pair(TCL_ERROR, std::string("ERROR: Unable to commit the fitter netlist.")))
            << c.options;
        EXPECT_EQ(count_posted(20429) + count_posted(20430), 0) << c.options;
        EXPECT_EQ(eval("delete_fitter_netlist"), std::make_pair(TCL_OK, std::string())) << c.options;
        EXPECT_FALSE(FIT2_ENV::exists(nullptr)) << c.options;
    }
}

// The stage a creation loads and its incremental flag, per snapshot. A first creation takes the snapshot's
// stage and final flag (early_placed is late place in pdp mode); a later one loads its own stage, as an
// incremental (ECO) load when the snapshot leads elsewhere; a snapshot that leads before the stage, or
// none, is refused.
TEST_F(Fit2NetlistCommands, TheStageToLoadFollowsTheSnapshotAndThePreviousStage) {
    using STAGE = FIT2_ENV::STAGE;
    struct CASE {
        STAGE stage;     // the environment's, just set
        STAGE previous;  // before this creation
        const char* snapshot;
        bool pdp_mode;
        bool incremental;  // -fitter_incremental_op
        STAGE load;
        bool load_incremental;
        const char* refusal;  // null when accepted
        STAGE eco;            // the snapshot's stage in the ECO debug line; none for no line
    };
    const CASE cases[] = {
        {FIT2_ENV::PLACE, FIT2_ENV::NONE, "", false, false, FIT2_ENV::PLACE, false, nullptr, FIT2_ENV::NONE},
        {FIT2_ENV::ROUTE, FIT2_ENV::PLACE, "", false, true, FIT2_ENV::ROUTE, true, nullptr, FIT2_ENV::NONE},
        {FIT2_ENV::PLAN, FIT2_ENV::NONE, "synthesized", false, true, FIT2_ENV::PLAN, false, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::PLACE, FIT2_ENV::NONE, "planned", false, false, FIT2_ENV::PLACE, false, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::FINALIZE, FIT2_ENV::NONE, "final", false, false, FIT2_ENV::FINALIZE, true, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::FINALIZE, FIT2_ENV::NONE, "retimed", false, false, FIT2_ENV::FINALIZE, false, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::LATE_PLACE, FIT2_ENV::NONE, "early_placed", true, false, FIT2_ENV::LATE_PLACE, false,
         nullptr, FIT2_ENV::NONE},
        {FIT2_ENV::LATE_PLACE, FIT2_ENV::NONE, "early_placed", false, false, FIT2_ENV::PLACE, false, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::PLACE, FIT2_ENV::NONE, "early_placed", true, false, FIT2_ENV::LATE_PLACE, false,
         "Snapshot cannot be earlier than the Fitter stage", FIT2_ENV::NONE},
        {FIT2_ENV::ROUTE, FIT2_ENV::NONE, "synthesized", false, false, FIT2_ENV::PLAN, false,
         "Snapshot cannot be earlier than the Fitter stage", FIT2_ENV::NONE},
        {FIT2_ENV::PLACE, FIT2_ENV::NONE, "wysiwyg", false, false, FIT2_ENV::NONE, false,
         "Invalid snapshot name", FIT2_ENV::NONE},
        {FIT2_ENV::ROUTE, FIT2_ENV::PLACE, "bogus", false, false, FIT2_ENV::NONE, false,
         "Invalid snapshot name", FIT2_ENV::NONE},
        {FIT2_ENV::ROUTE, FIT2_ENV::PLACE, "placed", false, false, FIT2_ENV::ROUTE, false, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::ROUTE, FIT2_ENV::PLACE, "routed", false, false, FIT2_ENV::ROUTE, true, nullptr,
         FIT2_ENV::FINALIZE},
        {FIT2_ENV::ROUTE, FIT2_ENV::PLACE, "synthesized", false, false, FIT2_ENV::ROUTE, true, nullptr,
         FIT2_ENV::PLAN},
        {FIT2_ENV::LATE_PLACE, FIT2_ENV::PLAN, "early_placed", true, false, FIT2_ENV::LATE_PLACE, true,
         nullptr, FIT2_ENV::PLACE},
        {FIT2_ENV::FINALIZE, FIT2_ENV::ROUTE, "final", false, false, FIT2_ENV::FINALIZE, true, nullptr,
         FIT2_ENV::NONE},
        {FIT2_ENV::FINALIZE, FIT2_ENV::ROUTE, "routed", false, true, FIT2_ENV::FINALIZE, false, nullptr,
         FIT2_ENV::NONE},
    };
    FIT2_TEST_PROJECT project;
    FIT2_ENV* env = FIT2_ENV::create();
    Tcl_Interp* interp = atcl_get_interpreter();
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(fit2_stage_name(c.stage)) + " from " + fit2_stage_name(c.previous) + ", \"" +
                     c.snapshot + "\"" + (c.pdp_mode ? ", pdp" : ""));
        env->put_back_stage(c.stage);
        FIT2_CREATE_OPTIONS options;
        options.stage = c.stage;
        options.snapshot = c.snapshot;
        options.pdp_mode = c.pdp_mode;
        options.incremental = c.incremental;
        Tcl_SetObjResult(interp, Tcl_NewStringObj("untouched", -1));
        msg_clear_debug_lines();
        std::pair<STAGE, bool> load{FIT2_ENV::NONE, false};
        const bool accepted = fit2_choose_stage_to_load(interp, *env, c.previous, options, &load);
        EXPECT_EQ(accepted, c.refusal == nullptr);
        EXPECT_EQ(Tcl_GetStringResult(interp), std::string(c.refusal != nullptr ? c.refusal : "untouched"));
        if (c.refusal == nullptr || c.load != FIT2_ENV::NONE) {
            EXPECT_EQ(load, std::make_pair(c.load, c.load_incremental));
        }
        std::vector<std::string> eco_lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text.find("FITTER ECO MODE") == 0)
                eco_lines.push_back(line.text);
        const std::vector<std::string> expected_eco =
            c.eco == FIT2_ENV::NONE ? std::vector<std::string>{}
                                    : std::vector<std::string>{"FITTER ECO MODE due to stage=" +
                                                               std::to_string(static_cast<int>(c.eco)) +
                                                               ", snapshot=" + c.snapshot};
        EXPECT_EQ(eco_lines, expected_eco);
        EXPECT_EQ(env->get_stage(), c.stage);
    }
}

}  // namespace fit2_netlist_commands_test
