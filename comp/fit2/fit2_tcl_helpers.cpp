// The forwarding commands, the small commands and the run helpers with which the stage commands and the
// host evaluate the netlist commands and the flow script's design-rule check.
#include <cstring>
#include <string>

#include "core_atcl.h"
#include "core_atcl_permit.h"
#include "core_fstr.h"
#include "core_mem.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "fit2_msg.h"
#include "fit2_netlist_commands.h"
#include "fit2_profile_bin.h"
#include "fit2_stages.h"
#include "fit2_tcl_args_auto.h"
#include "fit2_tcl_helpers_sys.h"
#include "khd_root_sys.h"
#include "placer_frpt.h"
#include "store_rdb.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

// Whether the text can stand as one brace-quoted word on one line: no line break, braces balanced in
// order, no backslash escaping the closing brace.
bool fits_in_braces(const char* text) {
    int depth = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r')
            return false;
        // A backslash takes the next character with it, so \{ and \} do not count towards the
        // depth, which is also how Tcl finds the end of a braced word. A lone backslash at the end
        // would swallow the closing brace that the caller adds.
        if (*c == '\\') {
            if (c[1] == '\0')
                return false;
            ++c;
            // Tcl replaces a backslash and line break even inside braces, and the line break would
            // also split the output line, so the pair is refused like a bare one.
            if (*c == '\n' || *c == '\r')
                return false;
        } else if (*c == '{') {
            ++depth;
        } else if (*c == '}' && --depth < 0) {
            // The depth must not drop below zero on the way: "}{" has equal counts, but its first
            // brace would already close the word.
            return false;
        }
    }
    return depth == 0;
}

// The text as one backslash-quoted Tcl word (line breaks as \n).
std::string backslash_word(const char* text) {
    int flags = 0;
    const int length = static_cast<int>(std::strlen(text));
    // The scan returns an upper bound for the quoted length and sets the flags that the conversion
    // needs. The extra byte is room for a terminator.
    std::string word(static_cast<size_t>(Tcl_ScanCountedElement(text, length, &flags)) + 1, '\0');
    // TCL_DONT_USE_BRACES forces backslash quoting even where the scan would have chosen braces.
    // The return value is the length really written, so the resize below cuts off the unused tail.
    const int written = Tcl_ConvertCountedElement(text, length, word.data(), flags | TCL_DONT_USE_BRACES);
    word.resize(static_cast<size_t>(written));
    return word;
}

// What each forwarding command hands on, in order: -eco, the incremental flag, the force flag, the
// stage's own value option (none for the last four), -read_settings_files, the recompile flag, then
// -snapshot; the last four put -read_settings_files before the recompile flag and -snapshot.
struct FIT2_FORWARD_ROW {
    // With flag set, the word is "1" or "0" for the option's presence; without it, the word is the
    // option's value, or an empty word if the option was not given.
    FIT2_AUTO_ARGUMENT_ENUM value;
    bool flag;
};

// The words are positional: each row yields exactly one word after the procedure name, so moving
// or dropping a row shifts the meaning of those that follow.
constexpr FIT2_FORWARD_ROW k_place_route_words[] = {
    {FIT2_AUTO_ARGUMENT_ECO, false},
    {FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP, true},
    {FIT2_AUTO_ARGUMENT_FORCE_COMMIT, true},
    {FIT2_AUTO_ARGUMENT_NONE, false},
    {FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES, false},
    {FIT2_AUTO_ARGUMENT_RECOMPILE, true},
    {FIT2_AUTO_ARGUMENT_SNAPSHOT, false},
};
constexpr FIT2_FORWARD_ROW k_stage_words[] = {
    {FIT2_AUTO_ARGUMENT_ECO, false},         {FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP, true},
    {FIT2_AUTO_ARGUMENT_FORCE_COMMIT, true}, {FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES, false},
    {FIT2_AUTO_ARGUMENT_RECOMPILE, true},    {FIT2_AUTO_ARGUMENT_SNAPSHOT, false},
};

// Evaluates the procedure with the rows' words; own_value stands for the row NONE (the post-place or
// post-route value).
template <size_t N>
int forward(Tcl_Interp* interp, const char* procedure, const ATCL_ARGS& args,
            const FIT2_FORWARD_ROW (&rows)[N], FIT2_AUTO_ARGUMENT_ENUM own_value) {
    // Building a list instead of a string keeps a value with spaces, brackets or dollar signs as
    // one argument that Tcl does not substitute again. The reference taken here keeps the list
    // alive through the evaluation.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(procedure, -1));
    for (const FIT2_FORWARD_ROW& row : rows) {
        Tcl_Obj* word = nullptr;
        if (row.flag) {
            word = Tcl_NewStringObj(args.get_no_arg_option(row.value) ? "1" : "0", -1);
        } else {
            // Only k_place_route_words has a NONE row, so for k_stage_words own_value is not read
            // and its callers pass NONE.
            const FIT2_AUTO_ARGUMENT_ENUM value =
                row.value == FIT2_AUTO_ARGUMENT_NONE ? own_value : row.value;
            word = args.option_exists(value) ? args.get_tcl_obj_one_arg_option(value) : nullptr;
            // An empty object holds the place of a missing value; without it the later words would
            // move one position to the left.
            if (word == nullptr)
                word = Tcl_NewObj();
        }
        Tcl_ListObjAppendElement(interp, list, word);
    }
    const int status = Tcl_EvalObjEx(interp, list, 0);
    Tcl_DecrRefCount(list);
    return status;
}

template <class BODY>
int run_command(FIT2_PROCESS_ARGS process, int objc, Tcl_Obj* const objv[], BODY body) {
    return fit2_handler_frame(process, objc, objv, body);
}

}  // namespace

// Builds the command from the options that were given and evaluates it. On success the interpreter
// result is cleared and true returned; on failure the result is left for the caller to report, and
// *status holds the Tcl code. *status is set in both cases.
bool fit2_run_create_fitter_netlist(Tcl_Interp* interp, const std::string& stage, const ATCL_ARGS& args,
                                    int* status) {
    Tcl_Obj* command = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(command);
    auto word = [&](const char* text) {
        Tcl_ListObjAppendElement(interp, command, Tcl_NewStringObj(text, -1));
    };
    word("create_fitter_netlist");
    word("-stage");
    word(stage.c_str());
    struct OPTION {
        FIT2_AUTO_ARGUMENT_ENUM value;
        bool flag;
    };
    // Here flag means that the option goes out as a bare name, unlike the forwarding rows, which
    // turn a flag into "1" or "0". Options that were not given are left out altogether, because
    // this command takes named options and not positions.
    static constexpr OPTION k_options[] = {
        {FIT2_AUTO_ARGUMENT_PDP_MODE, true},
        {FIT2_AUTO_ARGUMENT_PART, false},
        {FIT2_AUTO_ARGUMENT_SEED, false},
        {FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES, false},
        {FIT2_AUTO_ARGUMENT_ECO, false},
        {FIT2_AUTO_ARGUMENT_RECOMPILE, true},
        {FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP, true},
        {FIT2_AUTO_ARGUMENT_POST_ROUTE, false},
        {FIT2_AUTO_ARGUMENT_SNAPSHOT, false},
    };
    for (const OPTION& option : k_options) {
        if (!args.option_exists(option.value))
            continue;
        const std::string name = std::string("-") + fit2_auto_argument_name(option.value);
        if (option.flag) {
            word(name.c_str());
            continue;
        }
        const char* value = args.get_one_arg_option(option.value);
        // An empty value counts as not given. The name is added only after this test, since a name
        // without its value would take the next word as the value.
        if (value == nullptr || *value == '\0')
            continue;
        word(name.c_str());
        word(value);
    }
    // The list's text is the plain command for plain words; any other value stays one word.
    const std::string script = Tcl_GetString(command);
    // The text was copied into a string first, because Tcl_GetString points into the object that
    // may be freed here.
    Tcl_DecrRefCount(command);
    // The one creation this evaluation makes, through a procedure of the user's too.
    const ATCL_NESTED_PERMIT permit(fit2_tcl_create_fitter_netlist);
    *status = atcl_tcl_eval(script);
    if (*status != TCL_OK)
        return false;
    Tcl_ResetResult(interp);
    return true;
}

// Records the outcome, commits the netlist and leaves 1 or 0 as the command result. A failed stage
// whose commit works therefore returns TCL_OK with result 0. The environment must exist on entry,
// as its pointer is used without a test.
int fit2_commit_result(Tcl_Interp* interp, bool success) {
    FIT2_ENV::get(nullptr)->set_ok(success);
    int status = TCL_OK;
    {
        // The permit lives only for this block, so it has ended before the environment is looked
        // at again.
        const ATCL_NESTED_PERMIT permit(fit2_tcl_commit_fitter_netlist, "-khd");
        status = atcl_tcl_eval("commit_fitter_netlist -khd");
    }
    // The command evaluated may be the flow script's, which may have ended the netlist: its own error
    // stays, else the netlist's absence is the answer.
    if (!FIT2_ENV::exists(status == TCL_OK ? interp : nullptr))
        return status == TCL_OK ? TCL_ERROR : status;
    if (status != TCL_OK) {
        // A failed commit overrides the success recorded on entry, so the environment does not
        // stay marked as ok.
        FIT2_ENV::get(nullptr)->set_ok(false);
        return status;
    }
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(success ? 1 : 0));
    return status;
}

// Returns false only when the script yields a value that Tcl reads as boolean false. A script
// error or a non-boolean result leaves the answer true, with the error trace going to the debug
// output.
bool fit2_run_drc(Tcl_Interp* interp, const std::string& stage) {
    const std::string revision = KHD_ROOT::get().get_revision_name();
    for (int label : {1, 8, 3, 15, 4})
        RDB_REPORT::set_as_exe_report(revision, RDB_REPORT_TYPE(label, 0));
    // The interpreter's current result is copied into the script before the evaluation replaces
    // it. If that result is "1" and initialize_drc returns false, the script ends with set success
    // {1}, and its value is 1.
    const std::string script =
        "if { [::initialize_drc] } { set success [::kfit2_default_fitter_flow::run_drc " + stage +
        "] } else { set success {" + Tcl_GetStringResult(interp) + "} }";
    bool passed = true;
    if (atcl_tcl_eval(script) != TCL_OK) {
        const char* info = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
        fit2_debug_print(2, "TCL Error Info: %s",
                         (std::string("Tcl error: ") + (info != nullptr ? info : "")).c_str());
    } else {
        int value = 0;
        // Passing no interpreter keeps a failed conversion from leaving an error message as the
        // result.
        if (Tcl_GetBooleanFromObj(nullptr, Tcl_GetObjResult(interp), &value) == TCL_OK)
            passed = value != 0;
    }
    // Reached after a script error too, so the reports set above do not stay the executable's
    // reports.
    RDB_REPORT::unset_exe_report();
    return passed;
}

bool fit2_run_internal_status_tcl_cmd(Tcl_Interp* interp, const std::string& command) {
    if (atcl_run_internal_tcl_cmd(interp, command.c_str(), false) != TCL_OK)
        return false;
    // The result is copied before the reset clears it. Only the exact text "1" counts as success,
    // so "true" gives false. When the command itself fails, its result stays in the interpreter.
    const std::string result = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    fit2_debug_print(2, "Result = %s", result.c_str());
    return result == "1";
}

bool fit2_in_fitw_mode() {
    return true;
}

// The command name is pasted into three places: for fit_place they are the handler
// fit2_tcl_fit_place, the parser fit2_process_fit_place_args and the Tcl procedure
// fit_place_internal.
#define FIT2_FORWARDING_COMMAND(command, rows, own_value)                                               \
    int fit2_tcl_##command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {           \
        return run_command(fit2_process_##command##_args, objc, objv, [interp](const ATCL_ARGS& args) { \
            return forward(interp, #command "_internal", args, rows, own_value);                        \
        });                                                                                             \
    }

FIT2_FORWARDING_COMMAND(fit_place, k_place_route_words, FIT2_AUTO_ARGUMENT_POST_PLACE)
FIT2_FORWARDING_COMMAND(fit_route, k_place_route_words, FIT2_AUTO_ARGUMENT_POST_ROUTE)
FIT2_FORWARDING_COMMAND(fit_global_route, k_stage_words, FIT2_AUTO_ARGUMENT_NONE)
FIT2_FORWARDING_COMMAND(fit_retime, k_stage_words, FIT2_AUTO_ARGUMENT_NONE)
FIT2_FORWARDING_COMMAND(fit_fastforward, k_stage_words, FIT2_AUTO_ARGUMENT_NONE)
FIT2_FORWARDING_COMMAND(fit_finalize, k_stage_words, FIT2_AUTO_ARGUMENT_NONE)

int fit2_tcl_fit_is_28nm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_fit_is_28nm_args, objc, objv, [interp](const ATCL_ARGS&) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        Tcl_IncrRefCount(list);
        Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj("fit_is_28nm_internal", -1));
        // The procedure's result stays in the interpreter and becomes the answer of this command.
        const int status = Tcl_EvalObjEx(interp, list, 0);
        Tcl_DecrRefCount(list);
        return status;
    });
}

int fit2_tcl_fit_supports_tcl_fitter_flow(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_fit_supports_tcl_fitter_flow_args, objc, objv,
                       [interp](const ATCL_ARGS&) {
                           Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
                           return TCL_OK;
                       });
}

int fit2_tcl_full_fit_init(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_full_fit_init_args, objc, objv, [](const ATCL_ARGS&) {
        // The flag is static state of FIT2_ENV, so it outlasts this command and holds until
        // full_fit_uninit clears it.
        FIT2_ENV::set_full_fit(true);
        return TCL_OK;
    });
}

int fit2_tcl_full_fit_uninit(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_full_fit_uninit_args, objc, objv, [](const ATCL_ARGS&) {
        FIT2_ENV::set_full_fit(false);
        return TCL_OK;
    });
}

// A text that cannot stand brace-quoted on one line goes out as one backslash-quoted word, so the GUI
// reads exactly one command line.
int fit2_tcl_fit2_gui_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_fit2_gui_cmd_args, objc, objv, [](const ATCL_ARGS& args) {
        Tcl_Obj* word = args.get_tcl_obj_one_arg_pos_option(0);
        const char* text = word != nullptr ? Tcl_GetString(word) : nullptr;
        // Without a text, or outside this mode, nothing is written and the command still succeeds,
        // so scripts can call it unconditionally.
        if (text == nullptr || !atcl_is_ipc_sh_mode())
            return TCL_OK;
        fit2_mem_debug_print("SEND_TO_GUI: %s", text);
        // For example, "a b" goes out as itc_gui_cmd {a b}, while "a}" fails the brace test and
        // goes out as itc_gui_cmd a\}.
        const std::string line = fits_in_braces(text) ? std::string("itc_gui_cmd {") + text + "}"
                                                      : "itc_gui_cmd " + backslash_word(text);
        std::fputs((line + "\n").c_str(), stdout);
        // Stdout may be buffered when it is not a terminal, so without the flush the reader could
        // wait for a line already written.
        std::fflush(stdout);
        return TCL_OK;
    });
}

int fit2_tcl_write_per_stage_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_command(fit2_process_write_per_stage_report_args, objc, objv, [interp](const ATCL_ARGS& args) {
        FIT2_ENV* env = FIT2_ENV::get(interp);
        if (env == nullptr || !fit2_env_has_netlist(interp, *env))
            return TCL_ERROR;
        // The current stage is the default; a requested name replaces it only if it parses, and an
        // unknown name is noted in the debug output without failing the command.
        FIT2_ENV::STAGE stage = env->get_stage();
        const char* requested = args.get_one_arg_option(FIT2_AUTO_ARGUMENT_STAGE);
        if (requested != nullptr && *requested != '\0') {
            bool parsed = false;
            const FIT2_ENV::STAGE named = env->parse_stage_name(requested, &parsed);
            if (parsed)
                stage = named;
            else
                fit2_debug_print(2, "Could not parse stage %s, falling back to current stage", requested);
        }
        // The report is reloaded only after a successful write. A failure posts a message naming
        // the stage that was really used, which may be the fallback.
        if (env->get_db()->write_per_stage_report(stage)) {
            fit2_reload_report();
            return TCL_OK;
        }
        fit2_post_message(fit2_msg_failed_to_write_fit_report_for_stage(env->stage_name(stage)), nullptr);
        return TCL_ERROR;
    });
}

void fit2_reload_report() {
    frpt_reload_report(fstr_get_app_name(FSTR_EXECUTABLE_FIT));
}
