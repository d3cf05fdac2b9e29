/*
 * Drives the fitter's Tcl-facing helpers against one live interpreter and checks what they hand to
 * Tcl and what they leave behind. A test usually defines a Tcl procedure under the name the helper
 * calls, runs the helper, then reads back the global variable the procedure filled, the
 * interpreter's result text and the recorded debug lines or messages. The interpreter, those
 * globals and the recordings are shared by all steps of a test, so procedures are defined and old
 * records cleared before the call under test. Environment state such as the ok flag, the full-fit
 * flag and the current stage is checked through FIT2_ENV or through message text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_mem.h"
#include "fit2_stage_fixture.h"
#include "fit2_tcl_args_auto.h"
#include "fit2_tcl_helpers_sys.h"

namespace fit2_tcl_helpers_test {

using fit2_stage_fixture::FIT2_STAGE_FIXTURE;

// Adds one static helper to the shared fixture; the script evaluation, variable reading and stage
// moves used by the tests come from the base class.
class Fit2TclHelpers : public FIT2_STAGE_FIXTURE {
  protected:
    // Runs the helper with the arguments the command was given.
    static std::pair<bool, int> create_for(FIT2_TCL_COMMAND command, const std::string& stage,
                                           const std::string& words) {
        // The text is read as a Tcl list, so braces group a value but brackets in it are not
        // evaluated. The leading "cmd" fills the place of the command name, because the argument
        // processors take the whole objv including word 0.
        Tcl_Obj* list = Tcl_NewStringObj(("cmd " + words).c_str(), -1);
        // A new Tcl object starts with no references. This one must be held because objv points at
        // elements owned by the list, and they have to stay alive until the processor has run.
        Tcl_IncrRefCount(list);
        int objc = 0;
        Tcl_Obj** objv = nullptr;
        Tcl_ListObjGetElements(nullptr, list, &objc, &objv);
        ATCL_ARGS args;
        bool handled = false;
        using PROCESS = int (*)(ATCL_ARGS*, bool*, int, Tcl_Obj* const[]);
        // Both processors have the same signature, so one pointer serves either. Any command other
        // than fit_drafton_init is read with the options of fit_place_init.
        PROCESS process = command == FIT2_TCL_COMMAND_fit_drafton_init ? fit2_process_fit_drafton_init_args
                                                                       : fit2_process_fit_place_init_args;
        // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
        // function that returns a pair.
        EXPECT_EQ(process(&args, &handled, objc, objv), TCL_OK) << words;
        Tcl_DecrRefCount(list);
        // Neither TCL_OK (0) nor TCL_ERROR (1) is -1, so a helper that never writes the status
        // shows up in the returned pair.
        int status = -1;
        const bool ok = fit2_run_create_fitter_netlist(atcl_get_interpreter(), stage, args, &status);
        return {ok, status};
    }
};

// Each forwarding command hands its options to its procedure as positional words; a value with
// blanks or brackets stays one word and is never evaluated.
TEST_F(Fit2TclHelpers, ForwardingCommandsHandTheirOptionsOnInTheirOrder) {
    // In the quoted body $p is filled in when the procedure is defined, while the escaped bracket
    // and \$args wait until it is called. fit_route_internal thus becomes "set ::forwarded
    // [linsert $args 0 fit_route]", which records its own name and then its arguments.
    // fit_place_internal is then redefined to return "placed", so that a procedure's result can be
    // followed back to the command.
    ASSERT_EQ(eval(R"(
        foreach p {fit_place fit_route fit_global_route fit_retime fit_fastforward fit_finalize fit_is_28nm} {
            proc ${p}_internal {args} "set ::forwarded \[linsert \$args 0 $p\]"
        }
        proc fit_place_internal {args} {set ::forwarded [list fit_place {*}$args]; return placed}
    )")
                  .first,
              TCL_OK);
    // The words after the name stand for -eco, -fitter_incremental_op, -force_commit, the post
    // option, -read_settings_files, -recompile and -snapshot. Only fit_place and fit_route have
    // the post word, so they pass seven values; fit_is_28nm passes none and the others pass six. A
    // flag becomes "0" or "1", and a missing value becomes an empty word that keeps its position.
    // The "-rec" and "-snap" cases show that shortened option names are accepted.
    struct CASE {
        const char* command;
        std::vector<std::string> words;
    } cases[] = {
        {"fit_place", {"fit_place", "", "0", "0", "", "", "0", ""}},
        {"fit_route -post_route hold_fixup -recompile",
         {"fit_route", "", "0", "0", "hold_fixup", "", "1", ""}},
        {"fit_global_route -eco a.eco -force_commit -snapshot placed",
         {"fit_global_route", "a.eco", "0", "1", "", "0", "placed"}},
        {"fit_finalize -read_settings_files off -fitter_incremental_op",
         {"fit_finalize", "", "1", "0", "off", "0", ""}},
        {"fit_retime -rec", {"fit_retime", "", "0", "0", "", "1", ""}},
        {"fit_fastforward -snap final", {"fit_fastforward", "", "0", "0", "", "0", "final"}},
        {"fit_place -eco {my [set ::injected 1].eco} -post_place bsyn",
         {"fit_place", "my [set ::injected 1].eco", "0", "0", "bsyn", "", "0", ""}},
        {"fit_is_28nm", {"fit_is_28nm"}},
    };
    for (const CASE& c : cases) {
        // A failed command would leave ::forwarded from the previous case, so the test stops here
        // instead of comparing old words.
        ASSERT_EQ(eval(c.command).first, TCL_OK) << c.command;
        Tcl_Obj* forwarded = Tcl_GetVar2Ex(atcl_get_interpreter(), "::forwarded", nullptr, 0);
        int count = 0;
        Tcl_Obj** words = nullptr;
        ASSERT_EQ(Tcl_ListObjGetElements(nullptr, forwarded, &count, &words), TCL_OK);
        // The words are compared as list elements and not as one string, so empty words count and
        // a blank inside a value does not split it.
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i)
            got.emplace_back(Tcl_GetString(words[i]));
        EXPECT_EQ(got, c.words) << c.command;
    }
    // The -eco value above holds "[set ::injected 1]"; this variable would exist if any step on
    // the way had evaluated it.
    EXPECT_EQ(eval("info exists ::injected").second, "0");
    // The procedure's result and status are the command's; a missing procedure gives Tcl's own error.
    EXPECT_EQ(eval("fit_place"), std::make_pair(TCL_OK, std::string("placed")));
    // Replacing the procedure with one that raises an error shows that the error text arrives
    // without a prefix or rewording.
    ASSERT_EQ(eval("proc fit_route_internal {args} {error {route broke}}").first, TCL_OK);
    EXPECT_EQ(eval("fit_route"), std::make_pair(TCL_ERROR, std::string("route broke")));
    // Renaming a command to the empty string deletes it in Tcl.
    ASSERT_EQ(eval("rename fit_retime_internal {}").first, TCL_OK);
    EXPECT_EQ(eval("fit_retime"),
              std::make_pair(TCL_ERROR, std::string("invalid command name \"fit_retime_internal\"")));
    // fit_place_internal still exists and succeeds, so this error can only come from reading the
    // options.
    EXPECT_EQ(eval("fit_place -bogus").first, TCL_ERROR);
}

// The netlist creation is one word per value in the fixed option order; plain words give the text of
// the command byte for byte, an empty value is left out, and a value is never evaluated.
TEST_F(Fit2TclHelpers, CreationCommandKeepsItsOptionOrderAndEachValueOneWord) {
    // The stage is passed apart from the words and comes out first. The second case gives its
    // options in nearly the reverse order to prove that the output order does not follow the
    // input. In the third, the empty -eco and -snapshot vanish, and -force_commit and
    // -count_errors are not passed on either.
    struct CASE {
        FIT2_TCL_COMMAND command;
        const char* stage;
        const char* words;
        const char* evaluated;
    } cases[] = {
        {FIT2_TCL_COMMAND_fit_place_init, "place", "-eco f.eco -snapshot placed",
         "create_fitter_netlist -stage place -eco f.eco -snapshot placed"},
        {FIT2_TCL_COMMAND_fit_drafton_init, "plan",
         "-snapshot s -post_route p -fitter_incremental_op -recompile -eco e -read_settings_files on -seed 3 "
         "-part P -pdp_mode",
         "create_fitter_netlist -stage plan -pdp_mode -part P -seed 3 -read_settings_files on -eco e "
         "-recompile "
         "-fitter_incremental_op -post_route p -snapshot s"},
        {FIT2_TCL_COMMAND_fit_place_init, "place", "-eco {} -snapshot {} -force_commit -count_errors",
         "create_fitter_netlist -stage place"},
        {FIT2_TCL_COMMAND_fit_place_init, "place", "-eco {[set ::injected 1]} -snapshot {a b}",
         "create_fitter_netlist -stage place -eco {[set ::injected 1]} -snapshot {a b}"},
    };
    for (const CASE& c : cases) {
        // Clearing ::last keeps the command recorded by one case from satisfying the next.
        ASSERT_EQ(eval("set ::created {}; set ::last {}").first, TCL_OK);
        // "info level 0" returns the procedure's own call as a list, name included, so a value
        // with blanks appears braced, as in {a b}. The returned "made" gives the next check
        // something that has to be cleared.
        ASSERT_EQ(eval("proc create_fitter_netlist {args} {set ::last [info level 0]; return made}").first,
                  TCL_OK);
        EXPECT_EQ(create_for(c.command, c.stage, c.words), std::make_pair(true, TCL_OK)) << c.words;
        EXPECT_STREQ(Tcl_GetStringResult(atcl_get_interpreter()), "") << c.words;
        EXPECT_EQ(var("::last"), c.evaluated) << c.words;
    }
    EXPECT_EQ(eval("info exists ::injected").second, "0");

    // A refusal leaves the command's text and status.
    ASSERT_EQ(eval("proc create_fitter_netlist {args} {error {ERROR: invalid stage}}").first, TCL_OK);
    // With no words the list holds only the command name, so the arguments are those of a command
    // without options. Unlike the success cases, the interpreter's result is kept here, since it
    // carries the reason for the refusal.
    EXPECT_EQ(create_for(FIT2_TCL_COMMAND_fit_place_init, "place", ""), std::make_pair(false, TCL_ERROR));
    EXPECT_STREQ(Tcl_GetStringResult(atcl_get_interpreter()), "ERROR: invalid stage");
}

// The outcome handed in is an answer, not a status: false still returns TCL_OK, with "0" as the
// result. Only a commit that fails returns TCL_ERROR.
TEST_F(Fit2TclHelpers, CommitResultSetsTheOkFlagAndAnswersTheOutcome) {
    Tcl_Interp* interp = atcl_get_interpreter();
    EXPECT_EQ(fit2_commit_result(interp, false), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "0");
    EXPECT_EQ(fit2_commit_result(interp, true), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1");
    // One commit was made for each call, carrying the outcome of that call in order.
    EXPECT_EQ(var("::commits"), "0 1");
    EXPECT_TRUE(FIT2_ENV::get(nullptr)->get_ok());

    ASSERT_EQ(eval("set ::commit_fails 1").first, TCL_OK);
    // The outcome handed in is true, yet the ok flag ends up false, because the failed commit
    // overrides it.
    EXPECT_EQ(fit2_commit_result(interp, true), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "ERROR: Unable to commit the fitter netlist.");
    EXPECT_FALSE(FIT2_ENV::get(nullptr)->get_ok());
}

// Without a check to run the stage's own result decides; a check script that fails, or answers no
// boolean, passes; the reports are the executable's only while the check runs.
TEST_F(Fit2TclHelpers, DesignRuleCheckKeepsTheStageResultWithoutACheck) {
    Tcl_Interp* interp = atcl_get_interpreter();
    // The bodies of the two check procedures, then the interpreter result standing before the
    // call, which is the stage's own result. When initialize returns 0 that result decides: "1"
    // and an empty one pass, "0" fails. When it returns 1 the run decides alone, so "return 0"
    // fails over a previous "1" and "return yes" passes over a previous "0".
    struct CASE {
        const char* initialize;
        const char* run;
        const char* previous;
        bool passed;
    } cases[] = {
        {"return 0", "return 0", "1", true},          {"return 0", "return 0", "0", false},
        {"return 0", "return 0", "", true},           {"return 1", "return 0", "1", false},
        {"return 1", "return yes", "0", true},        {"return 1", "return maybe", "0", true},
        {"return 1", "error {drc broke}", "0", true}, {"error {no drc}", "return 0", "0", true},
    };
    for (const CASE& c : cases) {
        ASSERT_EQ(eval(std::string("proc ::initialize_drc {} {") + c.initialize + "}").first, TCL_OK);
        // The namespace is created first because Tcl refuses to define a procedure in one that
        // does not exist. The body also stores its stage argument, which is checked after the
        // loop.
        ASSERT_EQ(eval(std::string("namespace eval ::kfit2_default_fitter_flow {}; proc "
                                   "::kfit2_default_fitter_flow::run_drc {stage} {set ::drc_stage $stage; ") +
                       c.run + "}")
                      .first,
                  TCL_OK);
        rdb_clear_exe_reports();
        msg_clear_debug_lines();
        // Set last, since evaluating the scripts above replaces the interpreter's result.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(c.previous, -1));
        EXPECT_EQ(fit2_run_drc(interp, "place"), c.passed)
            << c.initialize << " / " << c.run << " / " << c.previous;
        std::vector<int> labels;
        for (const auto& [revision, label] : rdb_get_exe_reports()) {
            EXPECT_EQ(revision, "fit");
            labels.push_back(label);
        }
        // The same labels in the same order, and a single unset, are expected in each case,
        // including those where no check runs or a script fails.
        EXPECT_EQ(labels, (std::vector<int>{1, 8, 3, 15, 4}));
        EXPECT_EQ(rdb_get_exe_report_unsets(), 1);
        // rfind with position 0 tests for a prefix. A script that raises an error leaves one such
        // debug line; "return maybe" passes the check as well but leaves none.
        EXPECT_EQ(
            count_debug_lines_starting("TCL Error Info: Tcl error: "),
            std::string(c.run).rfind("error", 0) == 0 || std::string(c.initialize).rfind("error", 0) == 0
                ? 1U
                : 0U);
    }
    EXPECT_EQ(var("::drc_stage"), "place");
}

TEST_F(Fit2TclHelpers, InternalStatusCommandIsTrueOnlyForTheResultOne) {
    Tcl_Interp* interp = atcl_get_interpreter();
    // The result is compared as text and not as a number or boolean: "01" and "yes" are both true
    // to Tcl but answer false. "error 1" leaves the text "1" but fails on its status.
    struct CASE {
        const char* body;
        bool answer;
    } cases[] = {{"return 1", true}, {"return 01", false}, {"return yes", false}, {"error 1", false}};
    for (const CASE& c : cases) {
        ASSERT_EQ(eval(std::string("proc status_cmd {} {") + c.body + "}").first, TCL_OK);
        msg_clear_debug_lines();
        EXPECT_EQ(fit2_run_internal_status_tcl_cmd(interp, "status_cmd"), c.answer) << c.body;
        // substr(7) drops "return ", so "return 01" expects the line "Result = 01". The value goes
        // to the debug log while the interpreter's result is emptied.
        if (std::string(c.body).rfind("return", 0) == 0) {
            EXPECT_STREQ(Tcl_GetStringResult(interp), "") << c.body;
            EXPECT_TRUE(has_debug_line("Result = " + std::string(c.body).substr(7))) << c.body;
        }
    }
    EXPECT_TRUE(fit2_in_fitw_mode());
}

// Outside IPC shell mode nothing is written; under it a text that cannot stand brace-quoted on one line
// goes out as one backslash-quoted word, so no second GUI line can be forged.
TEST_F(Fit2TclHelpers, GuiCommandWritesOneProtocolLineOnlyInIpcShellMode) {
    // Text with balanced braces is sent unchanged inside braces. A newline, an open brace left
    // over, a closing brace before its opening one as in "x}{", or a final backslash, which would
    // escape the closing brace, each switch to backslash quoting.
    struct CASE {
        const char* text;
        const char* line;
    } cases[] = {
        {"refresh_report", "itc_gui_cmd {refresh_report}\n"},
        {"open {a b} $x [y]", "itc_gui_cmd {open {a b} $x [y]}\n"},
        {"", "itc_gui_cmd {}\n"},
        {"a}\nitc_gui_cmd {forged", "itc_gui_cmd a\\}\\nitc_gui_cmd\\ \\{forged\n"},
        {"x {", "itc_gui_cmd x\\ \\{\n"},
        {"x}{", "itc_gui_cmd x\\}\\{\n"},
        {"tail\\", "itc_gui_cmd tail\\\\\n"},
    };
    for (const CASE& c : cases) {
        Tcl_Obj* words[] = {Tcl_NewStringObj("fit2_gui_cmd", -1), Tcl_NewStringObj(c.text, -1)};
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        for (bool ipc : {false, true}) {
            atcl_set_ipc_sh_mode(ipc);
            // Cleared for each mode, so the count below is exactly one line in IPC shell mode and
            // none outside it.
            mem_clear_debug_lines();
            testing::internal::CaptureStdout();
            const int status = fit2_tcl_fit2_gui_cmd(nullptr, atcl_get_interpreter(), 2, words);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, TCL_OK) << c.text;
            EXPECT_EQ(out, ipc ? c.line : "") << c.text;
            EXPECT_EQ(mem_debug_lines().size(), ipc ? 1U : 0U) << c.text;
        }
        // The mode is set through a global call and outlasts the loop, so it is switched off
        // again.
        atcl_set_ipc_sh_mode(false);
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
    }
    // The line the GUI reads back is one command whose one argument is the text.
    EXPECT_EQ(eval("lindex {itc_gui_cmd a\\}\\nitc_gui_cmd\\ \\{forged} 1").second,
              "a}\nitc_gui_cmd {forged");
    EXPECT_EQ(eval("fit2_gui_cmd").first, TCL_ERROR);
}

// The full-fit flag is read without an environment object, and the uninit command leaves it false
// again for whatever runs next.
TEST_F(Fit2TclHelpers, SmallCommandsSetTheFullFitFlagAndAnswerSupport) {
    EXPECT_EQ(eval("full_fit_init"), std::make_pair(TCL_OK, std::string()));
    EXPECT_TRUE(FIT2_ENV::is_full_fit());
    EXPECT_EQ(eval("full_fit_uninit").first, TCL_OK);
    EXPECT_FALSE(FIT2_ENV::is_full_fit());
    EXPECT_EQ(eval("fit_supports_tcl_fitter_flow -family x -part p -seed 2 -read_settings_files on"),
              std::make_pair(TCL_OK, std::string("1")));
    EXPECT_EQ(eval("fit_supports_tcl_fitter_flow").first, TCL_ERROR);
}

// The stage's report: the named stage, reached or not, or with a name that does not parse (after a debug
// line) or an empty one the current stage; a failed report is posted with the stage's name.
TEST_F(Fit2TclHelpers, PerStageReportFallsBackToTheCurrentStage) {
    // The setting is on only while the environment is rebuilt. The stage moves come after that, so
    // they apply to the new environment and leave place as its current stage.
    cfg_set_on("fit2_testing_mock_db_expert_kdb_reporting");
    FIT2_ENV::destroy();
    FIT2_ENV::create();
    cfg_unset("fit2_testing_mock_db_expert_kdb_reporting");
    move_to("plan");
    move_to("place");
    // stage_text is the stage name expected in the message. Each command fails here, so the
    // message shows which stage was chosen: "Route" differs from "route" only in case but does not
    // parse, while {} picks the current stage without a debug line.
    struct CASE {
        const char* command;
        const char* stage_text;
        bool fallback;
    } cases[] = {
        {"write_per_stage_report", "place", false},
        {"write_per_stage_report -stage plan", "plan", false},
        {"write_per_stage_report -stage route", "route", false},
        {"write_per_stage_report -stage finalize", "finalize", false},
        {"write_per_stage_report -stage Route", "place", true},
        {"write_per_stage_report -stage {}", "place", false},
    };
    for (const CASE& c : cases) {
        msg_clear_posted_messages();
        msg_clear_debug_lines();
        const auto [status, text] = eval(c.command);
        EXPECT_EQ(status, TCL_ERROR) << c.command;
        const std::vector<MSG_RECORD> posted = msg_posted_messages();
        ASSERT_EQ(posted.size(), 1U) << c.command;
        EXPECT_EQ(posted[0].id, 20430U);
        EXPECT_EQ(posted[0].text, std::string("Failed to generate compilation reports for the ") +
                                      c.stage_text + " stage. Please ensure you have enough disk space.");
        // The posted message has no prefix; the Tcl result is the same text with "ERROR: " in
        // front.
        EXPECT_EQ(text, "ERROR: " + posted[0].text);
        EXPECT_EQ(has_debug_line("Could not parse stage Route, falling back to current stage"), c.fallback)
            << c.command;
    }
    // Without an environment, or with one whose first creation was refused (no stage), the text says so
    // and no report failure is posted.
    FIT2_ENV::destroy();
    // Emptied once for both commands below, so the last check covers the two of them.
    msg_clear_posted_messages();
    const auto [status, text] = eval("write_per_stage_report");
    EXPECT_EQ(status, TCL_ERROR);
    EXPECT_NE(text, "");
    // No stage move follows this creation. Naming plan does not help then, although the same
    // command reached the report step in the table above.
    FIT2_ENV::create();
    EXPECT_EQ(
        eval("write_per_stage_report -stage plan"),
        std::make_pair(TCL_ERROR, std::string("ERROR: The fitter netlist has no stage: its creation was "
                                              "refused. Run \"create_fitter_netlist\" to create the "
                                              "fitter netlist.")));
    EXPECT_FALSE(posted(20430));
}

}  // namespace fit2_tcl_helpers_test
