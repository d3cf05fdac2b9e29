/*
 * Checks the fitter environment's stage machine and the lookups around it against tables written
 * out by hand. The fixture creates one environment per test on a test project and destroys it
 * afterwards, because the environment is a process-wide single instance. Tests put it at a chosen
 * stage, try a move, a check or a name, and then read the answer in up to three places: the return
 * value, the Tcl result, and the debug lines captured by the message system. Refused requests
 * return false with a message, while misuse raises an internal error whose text is compared
 * through TK_INTERNAL_ERROR_OF. The stage tables are indexed by the numeric stage value, so their
 * order must match the STAGE enum.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_atcl.h"
#include "fit2_database_expert_sys.h"
#include "fit2_env_sys.h"
#include "fit2_tcl_sys.h"
#include "fit2_test_project.h"
#include "testkit.h"

namespace fit2_env_test {

using STAGE = FIT2_ENV::STAGE;

// The stage moves, written out independently: row the current stage, column the next, "" allowed, else
// the refusal's key in k_texts.
const char* const k_moves[10][10] = {
    // none plan   early  late   place  gr     route  retime ff     final
    {"", "", "", "", "", "", "", "", "", ""},                    // none
    {"", "pi", "", "", "", "", "", "", "", ""},                  // plan
    {"", "pa", "ae", "", "", "", "", "", "", ""},                // early place
    {"", "pa", "ap", "ap", "ap", "", "", "", "", ""},            // late place
    {"", "pa", "ap", "ap", "ap", "", "", "", "", ""},            // place
    {"", "pa", "ac", "ac", "ac", "ag", "ac", "", "", ""},        // global route
    {"", "pa", "ac", "ac", "ac", "gc", "ar", "", "", ""},        // route
    {"", "pa", "ac", "ac", "ac", "gc", "ac", "at", "", ""},      // retime
    {"", "pa", "ac", "ac", "ac", "gc", "ac", "rf", "af", "ac"},  // fast-forward
    {"", "pa", "ac", "ac", "ac", "gc", "ac", "rf", "ff", "fz"},  // finalize
};

// What one refusal key stands for: the text left as the Tcl result, and the debug notice that goes
// with it. With a null description no notice is expected, and tracking_case is then not looked at.
struct REFUSAL_TEXT {
    const char* text;
    const char* description;  // of the notice, null for none
    unsigned tracking_case;
};

// Keyed by the codes in k_moves. Lookups use at(), so a code added to the table without an entry
// here throws instead of passing unnoticed. One key can serve many moves: "ac" covers most returns
// to placement from global route onwards.
const std::map<std::string, REFUSAL_TEXT> k_texts = {
    {"pi", {"ERROR: The fitter is already in interactive mode of the periphery placer.", nullptr, 0}},
    {"pa",
     {"ERROR: cannot plan after placement or routing", "Better error messages for backwards transitions",
      119900}},
    {"ae", {"ERROR: already early placing", "Better error messages for PNR reentry", 119900}},
    {"ap", {"ERROR: already placing", "Better error messages for PNR reentry", 119900}},
    {"ac",
     {"ERROR: cannot place and route after commit", "Better error messages for backwards transitions",
      119900}},
    {"ag", {"ERROR: already global routing", nullptr, 0}},
    {"gc", {"ERROR: cannot global_route after commit", nullptr, 0}},
    {"ar", {"ERROR: already routing", "Better error messages for PNR reentry", 119900}},
    {"at", {"ERROR: already in RETIME stage", "Better error messages for PNR reentry", 119900}},
    {"rf",
     {"ERROR: cannot RETIME after finalize", "Better error messages for backwards transitions", 119900}},
    {"af", {"ERROR: already in FASTFORWARD stage", "Better error messages for PNR reentry", 119900}},
    {"ff",
     {"ERROR: cannot FASTFORWARD after finalize", "Better error messages for backwards transitions", 119900}},
    {"fz", {"ERROR: already finalized", "Need to implement finalize reentry", 211809}},
};

// Indexed by stage value, as the rows and columns of k_moves are. These are the spellings expected
// in the transition lines and from stage_name(); parse_stage_name() takes all of them but "none".
const char* const k_stage_names[10] = {"none",         "plan",  "early_place", "late_place",  "place",
                                       "global_route", "route", "retime",      "fastforward", "finalize"};

// The project is a member, so it exists before SetUp creates the environment and outlives the
// destroy in TearDown. Creating an environment needs its design database, as the last test shows.
class Fit2Env : public testing::Test {
  protected:
    void SetUp() override {
        m_interp = atcl_ensure_interpreter();
        m_env = FIT2_ENV::create();
    }
    // Also right for tests that have already destroyed the environment, since destroying twice
    // does nothing. Without it the next SetUp would fail, because create() refuses a second
    // instance.
    void TearDown() override { FIT2_ENV::destroy(); }
    std::string result() const { return Tcl_GetStringResult(m_interp); }
    // An environment at the stage (every stage can be entered from none).
    void enter(STAGE stage) {
        // Going through none makes every stage reachable: column none of k_moves is allowed from
        // every row, and row none allows every column. A direct move such as route to place would
        // be refused. The ASSERTs end only this helper, not the test that called it.
        ASSERT_TRUE(m_env->set_stage(nullptr, FIT2_ENV::NONE));
        ASSERT_TRUE(m_env->set_stage(nullptr, stage));
    }
    // Keeps the FIT2 lines other than the "Transitioning" line that set_stage writes on each
    // attempt, so what remains is the notice text alone.
    std::vector<MSG_DEBUG_LINE> hack_notices() const {
        std::vector<MSG_DEBUG_LINE> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "FIT2" && line.text.find("Transitioning") != 0)
                lines.push_back(line);
        return lines;
    }

    fit2_test_project::FIT2_TEST_PROJECT m_project;
    Tcl_Interp* m_interp = nullptr;
    // Not owned: it points to the single instance and dangles after FIT2_ENV::destroy(), so a test
    // that goes on using it must assign it again.
    FIT2_ENV* m_env = nullptr;
};

TEST_F(Fit2Env, ANewEnvironmentStartsAtNoneWithItsExpert) {
    EXPECT_EQ(FIT2_ENV::s_instance, m_env);
    EXPECT_EQ(FIT2_ENV::get(nullptr), m_env);
    EXPECT_EQ(m_env->get_stage(), FIT2_ENV::NONE);
    EXPECT_TRUE(m_env->get_ok());
    m_env->set_ok(false);
    EXPECT_FALSE(m_env->get_ok());
    ASSERT_NE(m_env->get_db(), nullptr);
    EXPECT_TRUE(m_env->get_db()->is_kdb_based());
    EXPECT_EQ(m_env->get_facade(), nullptr);
    EXPECT_FALSE(FIT2_ENV::is_full_fit());
    // A second create() raises an error and leaves the first instance in place, which the next
    // line confirms.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(FIT2_ENV::create()), "FIT2_ENV is already created");
    EXPECT_EQ(FIT2_ENV::s_instance, m_env);
    // The chip entry is reached through the facade, which is still null in a new environment.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->get_chip_entry()), "facade != nullptr");
}

TEST_F(Fit2Env, OnlyAnEnvironmentAtGlobalRouteIsAtGlobalRoute) {
    for (int stage = 0; stage < 10; ++stage) {
        enter(static_cast<STAGE>(stage));
        EXPECT_EQ(FIT2_ENV::is_at_global_route(), stage == FIT2_ENV::GLOBAL_ROUTE) << k_stage_names[stage];
    }
    enter(FIT2_ENV::GLOBAL_ROUTE);
    // With no environment the question is answered with false and raises no error, unlike
    // get(nullptr).
    FIT2_ENV::destroy();
    EXPECT_FALSE(FIT2_ENV::is_at_global_route());
    m_env = FIT2_ENV::create();
}

// Tries all 100 pairs of stages. For example, plan to early_place has an empty key, so the stage
// becomes 2 and the Tcl result stays as it was; place to early_place has key "ap", so the stage
// stays 4 and the result is "ERROR: already placing".
TEST_F(Fit2Env, EveryMoveIsAllowedOrRefusedInItsOwnWords) {
    for (int from = 0; from < 10; ++from)
        for (int to = 0; to < 10; ++to) {
            SCOPED_TRACE(std::string(k_stage_names[from]) + " -> " + k_stage_names[to]);
            enter(static_cast<STAGE>(from));
            // A marker value: an allowed move must leave the interpreter's result alone, and an
            // old error text would hide a stray write.
            Tcl_SetObjResult(m_interp, Tcl_NewStringObj("untouched", -1));
            // Has to follow enter(), whose own moves write transition lines; otherwise lines[0]
            // would describe one of those.
            msg_clear_debug_lines();
            const bool moved = m_env->set_stage(m_interp, static_cast<STAGE>(to));
            const std::string key = k_moves[from][to];
            EXPECT_EQ(moved, key.empty());
            EXPECT_EQ(m_env->get_stage(), key.empty() ? to : from);
            EXPECT_EQ(result(), key.empty() ? "untouched" : k_texts.at(key).text);
            const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
            // The transition line comes first and is written for refused moves too, so it records
            // the attempt and not the outcome.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].level, 2);
            EXPECT_EQ(lines[0].text, std::string("Transitioning next from \"") + k_stage_names[from] +
                                         "\" to \"" + k_stage_names[to] + "\"");
        }
}

// A notice appears once for each pair of target stage and refusal key, whatever the starting
// stage. Late_place to early_place writes the "ap" notice for early_place; place to early_place
// then stays silent, while late_place to late_place writes its own. The first sighting must
// produce the lines, so none of these notices may have been used up before the test starts.
TEST_F(Fit2Env, EachRefusalNoticeIsWrittenOnce) {
    std::set<std::pair<int, std::string>> seen;
    // By the second pass every pair has been seen, so all refusals must be silent even though they
    // still return false.
    for (int pass = 0; pass < 2; ++pass)
        for (int from = 0; from < 10; ++from)
            for (int to = 0; to < 10; ++to) {
                const std::string key = k_moves[from][to];
                if (key.empty())
                    continue;
                SCOPED_TRACE(std::string(k_stage_names[from]) + " -> " + k_stage_names[to]);
                enter(static_cast<STAGE>(from));
                msg_clear_debug_lines();
                EXPECT_FALSE(m_env->set_stage(m_interp, static_cast<STAGE>(to)));
                const REFUSAL_TEXT& refusal = k_texts.at(key);
                // insert() reports true only for a pair not met before, which is exactly when a
                // notice is due.
                const bool first = seen.insert({to, key}).second;
                const std::vector<MSG_DEBUG_LINE> lines = hack_notices();
                if (refusal.description == nullptr || !first) {
                    EXPECT_TRUE(lines.empty());
                    continue;
                }
                // A notice is four lines: header, place and tracking case, description, footer.
                ASSERT_EQ(lines.size(), 4U);
                EXPECT_EQ(lines[0].text, "****** HACK WARNING ******");
                // Only the beginning and end of the second line are compared; what stands between
                // the parentheses is left open, so edits to the source that move the notice do not
                // break the test.
                const std::string head = "\tcomp/fit2/fit2_env(";
                EXPECT_EQ(lines[1].text.substr(0, head.size()), head);
                const std::string tail = ") contains a hack by maintainer and is tracked by case " +
                                         std::to_string(refusal.tracking_case);
                EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - tail.size()), tail);
                EXPECT_EQ(lines[2].text, std::string("\tDescription: ") + refusal.description + ".");
                EXPECT_EQ(lines[3].text, "**** END HACK WARNING ****");
                for (const MSG_DEBUG_LINE& line : lines)
                    EXPECT_EQ(line.level, 2);
            }
    // The wrong-stage notice of ensure_stage, once as well.
    enter(FIT2_ENV::PLACE);
    msg_clear_debug_lines();
    EXPECT_FALSE(m_env->ensure_stage(m_interp, FIT2_ENV::ROUTE));
    const std::vector<MSG_DEBUG_LINE> lines = hack_notices();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[2].text, "\tDescription: Need user message for bad state.");
    msg_clear_debug_lines();
    // Unlike the notices of set_stage, this one is shared by the required stages: ROUTE has used
    // it up, so FINALIZE gets none.
    EXPECT_FALSE(m_env->ensure_stage(m_interp, FIT2_ENV::FINALIZE));
    EXPECT_TRUE(hack_notices().empty());
    msg_clear_debug_lines();
    EXPECT_FALSE(m_env->ensure_stage(m_interp, FIT2_ENV::PLAN));
    EXPECT_TRUE(hack_notices().empty());
}

// ensure_stage only compares. A mismatch returns false with a message and leaves the stage as it
// was; PLAN has its own text naming the command to run, and ROUTE gets the general one.
TEST_F(Fit2Env, EnsureStageNamesThePlanningStageOrTheWrongStage) {
    enter(FIT2_ENV::PLACE);
    EXPECT_TRUE(m_env->ensure_stage(m_interp, FIT2_ENV::PLACE));
    EXPECT_FALSE(m_env->ensure_stage(m_interp, FIT2_ENV::PLAN));
    EXPECT_EQ(result(),
              "ERROR: The fitter is not currently in the planning stage. Run \"fit_plan_init\" to enter the "
              "planning "
              "stage.");
    EXPECT_FALSE(m_env->ensure_stage(m_interp, FIT2_ENV::ROUTE));
    EXPECT_EQ(result(), "ERROR: wrong stage");
    EXPECT_EQ(m_env->get_stage(), FIT2_ENV::PLACE);
}

// Values outside 0 to 9 raise an internal error instead of an ordinary refusal, and the stage
// stays at none. stage_name is the lenient one and answers "none" for them.
TEST_F(Fit2Env, StageValuesOutsideTheMachineAreInternalErrors) {
    const auto bad = static_cast<STAGE>(12);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->set_stage(m_interp, bad)), "Bad next state: 12");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->set_stage(m_interp, static_cast<STAGE>(-1))), "Bad next state: -1");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->ensure_stage(m_interp, bad)), "Bad required state: 12");
    EXPECT_EQ(m_env->get_stage(), FIT2_ENV::NONE);
    EXPECT_STREQ(m_env->stage_name(bad), "none");
}

// Parsing is case-sensitive and takes whole names, with "final" as a second spelling of finalize.
// The ok flag decides how a bad name is reported: with it the result is NONE and false, without it
// an internal error.
TEST_F(Fit2Env, StageNamesParseExactly) {
    for (int stage = 1; stage < 10; ++stage) {
        bool ok = false;
        EXPECT_EQ(m_env->parse_stage_name(k_stage_names[stage], &ok), stage);
        EXPECT_TRUE(ok);
        EXPECT_EQ(m_env->parse_stage_name(k_stage_names[stage]), stage);
        EXPECT_STREQ(m_env->stage_name(static_cast<STAGE>(stage)), k_stage_names[stage]);
    }
    EXPECT_EQ(m_env->parse_stage_name("final"), FIT2_ENV::FINALIZE);
    for (const char* refused : {"none", "Plan", "finalized", "fast_forward"}) {
        // Starts at the opposite of the expected value, so the check fails if the parser never
        // writes the flag.
        bool ok = true;
        EXPECT_EQ(m_env->parse_stage_name(refused, &ok), FIT2_ENV::NONE) << refused;
        EXPECT_FALSE(ok) << refused;
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->parse_stage_name("bogus")),
              "Parse error: invalid stage name 'bogus'.");
    bool ok = true;
    // An empty name is a broken precondition and raises an error even when a flag is passed.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_env->parse_stage_name("", &ok)), "!name.empty()");
    // Retime and fastforward have no upper-case name and give null, as does the value 10 just past
    // the last stage, so callers must be ready for null.
    const char* const upper[10] = {"NONE",         "PLAN",  "EARLY_PLACE", "LATE_PLACE", "PLACE",
                                   "GLOBAL_ROUTE", "ROUTE", nullptr,       nullptr,      "FINALIZE"};
    for (int stage = 0; stage < 10; ++stage)
        EXPECT_STREQ(fit2_stage_upper_name(static_cast<STAGE>(stage)), upper[stage]) << stage;
    EXPECT_EQ(fit2_stage_upper_name(static_cast<STAGE>(10)), nullptr);
}

// One snapshot name with the answers expected from both lookups. final is the second half of the
// returned pair, and accepted is the value expected in the ok flag.
struct SNAPSHOT_CASE {
    const char* name;
    STAGE stage;
    STAGE pdp_stage;
    bool final;
    bool accepted;
};

// The stage is the one to run after the snapshot: "placed" leads to ROUTE. The two lookups differ
// only for "early_placed", PLACE against LATE_PLACE. "routed", "retimed" and "final" all lead to
// FINALIZE, and only "final" sets the flag in the pair. Refused names give NONE and false.
const SNAPSHOT_CASE k_snapshots[] = {
    {"synthesized", FIT2_ENV::PLAN, FIT2_ENV::PLAN, false, true},
    {"planned", FIT2_ENV::PLACE, FIT2_ENV::PLACE, false, true},
    {"early_placed", FIT2_ENV::PLACE, FIT2_ENV::LATE_PLACE, false, true},
    {"placed", FIT2_ENV::ROUTE, FIT2_ENV::ROUTE, false, true},
    {"routed", FIT2_ENV::FINALIZE, FIT2_ENV::FINALIZE, false, true},
    {"retimed", FIT2_ENV::FINALIZE, FIT2_ENV::FINALIZE, false, true},
    {"final", FIT2_ENV::FINALIZE, FIT2_ENV::FINALIZE, true, true},
    {"fastforward", FIT2_ENV::NONE, FIT2_ENV::NONE, false, false},
    {"none", FIT2_ENV::NONE, FIT2_ENV::NONE, false, false},
    {"wysiwyg", FIT2_ENV::NONE, FIT2_ENV::NONE, false, false},
    {"Final", FIT2_ENV::NONE, FIT2_ENV::NONE, false, false},
    {"bogus", FIT2_ENV::NONE, FIT2_ENV::NONE, false, false},
};

TEST_F(Fit2Env, SnapshotNamesLeadToTheStageToRunNext) {
    for (const SNAPSHOT_CASE& c : k_snapshots) {
        SCOPED_TRACE(c.name);
        bool ok = !c.accepted;
        EXPECT_EQ(m_env->get_stage_to_load_from_snapshot_name(c.name, &ok), std::make_pair(c.stage, c.final));
        EXPECT_EQ(ok, c.accepted);
        ok = !c.accepted;
        EXPECT_EQ(m_env->pdp_get_stage_to_load_from_snapshot_name(c.name, &ok),
                  std::make_pair(c.pdp_stage, c.final));
        EXPECT_EQ(ok, c.accepted);
        // Refused names are left out here because without a flag they raise an error, which the
        // next test covers.
        if (c.accepted) {
            EXPECT_EQ(m_env->get_stage_to_load_from_snapshot_name(c.name), std::make_pair(c.stage, c.final));
        }
    }
}

TEST_F(Fit2Env, SnapshotNamesWithoutAnOkFlagAreInternalErrorsOfTheFitter) {
    // Returns the error's condition and tag, or two empty strings if nothing was thrown, which
    // then fails the comparison. The tag is checked to show that the error is raised under the
    // fitter's name.
    const auto error_of = [&](const std::string& name) -> std::pair<std::string, std::string> {
        try {
            m_env->get_stage_to_load_from_snapshot_name(name);
        } catch (const TK_INTERNAL_ERROR& e) {
            return {e.condition(), e.tag()};
        }
        return {};
    };
    // "fastforward" and "bogus" fail with different messages: the first is called an invalid
    // snapshot name, the second an invalid enum string.
    EXPECT_EQ(error_of("fastforward"),
              std::make_pair(std::string("Parse error: invalid snapshot name 'fastforward'."),
                             std::string("FIT2")));
    EXPECT_EQ(error_of("bogus"),
              std::make_pair(std::string("Parse error: invalid enum string 'bogus'."), std::string("FIT2")));
    EXPECT_EQ(error_of(""), std::make_pair(std::string("!str.empty()"), std::string("FIT2")));
}

// With an interpreter, both exists() and get() leave the message as its result and return false or
// null. Without one, exists() just answers false, while get() raises an internal error because it
// has no other way to report.
TEST_F(Fit2Env, ExistsAndGetReportAMissingEnvironmentOnlyOnAnInterpreter) {
    FIT2_ENV::destroy();
    FIT2_ENV::destroy();  // nothing to destroy: nothing happens
    const std::string missing =
        "ERROR: The fitter netlist does not exist. Run \"create_fitter_netlist\" to create the fitter "
        "netlist.";
    Tcl_SetObjResult(m_interp, Tcl_NewStringObj("untouched", -1));
    EXPECT_FALSE(FIT2_ENV::exists(nullptr));
    EXPECT_EQ(result(), "untouched");
    EXPECT_FALSE(FIT2_ENV::exists(m_interp));
    EXPECT_EQ(result(), missing);
    // Puts the marker back, so the message checked next must come from get() and not be left over
    // from exists().
    Tcl_SetObjResult(m_interp, Tcl_NewStringObj("untouched", -1));
    EXPECT_EQ(FIT2_ENV::get(m_interp), nullptr);
    EXPECT_EQ(result(), missing);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(FIT2_ENV::get(nullptr)),
              "FIT2_ENV has not been created with FIT2_ENV::create yet");
    m_env = FIT2_ENV::create();
    EXPECT_TRUE(FIT2_ENV::exists(nullptr));
}

TEST_F(Fit2Env, FitterNetlistExistsAnswersOneWithAnEnvironment) {
    fit2_fitter_register_tcl();
    std::string answer;
    EXPECT_EQ(atcl_tcl_eval("fitter_netlist_exists", &answer), TCL_OK);
    EXPECT_EQ(answer, "1");
    FIT2_ENV::destroy();
    // The command reports a missing environment as the answer "0" with TCL_OK, not as a Tcl error,
    // so scripts can test for it.
    EXPECT_EQ(atcl_tcl_eval("fitter_netlist_exists", &answer), TCL_OK);
    EXPECT_EQ(answer, "0");
    fit2_fitter_unregister_tcl();
}

// Uses no fixture, as that would set up a project and an environment. The design root is emptied
// first, and the failed create() must leave no instance behind, or later tests could not create
// theirs.
TEST(Fit2EnvWithoutProject, CreatingWithoutADesignDatabaseIsAnInternalError) {
    KHD_ROOT::get().reset();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(FIT2_ENV::create()), "m_kdb_service != NULL");
    EXPECT_EQ(FIT2_ENV::s_instance, nullptr);
}

}  // namespace fit2_env_test
