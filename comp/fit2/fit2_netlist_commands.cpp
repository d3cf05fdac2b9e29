// The fitter netlist commands: creating the fitter's design for a stage, committing it, deleting it,
// and the queries and report writing on the environment.
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "cmp_kcu_facade.h"
#include "cmp_kexe.h"
#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_msg.h"
#include "core_ntf.h"
#include "fit2_assert.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "fit2_msg.h"
#include "fit2_netlist_commands.h"
#include "fit2_profile_bin.h"
#include "fit2_stages.h"
#include "fit2_tcl_args_auto.h"
#include "kcu_framework_sys.h"
#include "placer_fdrgn.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");
constexpr const char* k_iofloor_package = "iofloor_fitter";

const char* option(const ATCL_ARGS& args, FIT2_AUTO_ARGUMENT_ENUM value) {
    return args.get_one_arg_option(value);
}

bool given_and_not_empty(const char* value) {
    return value != nullptr && *value != '\0';
}

// "on" and "off" exactly; anything else leaves the value and gives false.
bool parse_on_off(const char* text, bool* value) {
    const std::string word = text;
    if (word != "on" && word != "off")
        return false;
    *value = word == "on";
    return true;
}

enum FIT2_FIXUP { NO_FIXUP, PLACE_FIXUP, HOLD_FIXUP, HOLD_FIXUP_ON_LAST_ROUTE };

// The fix-up a post-route request selects; any other text selects none.
FIT2_FIXUP parse_post_route(const std::string& request) {
    if (request == "place_fixup")
        return PLACE_FIXUP;
    if (request == "hold_fixup" || request == "route_fixup")
        return HOLD_FIXUP;
    if (request == "hold_fixup_on_new_routing")
        return HOLD_FIXUP_ON_LAST_ROUTE;
    return NO_FIXUP;
}

// The seed as an unsigned decimal stream read takes it: leading white space skipped, reading stops at the
// first character that is no digit, and no digit at all gives 0. False for a text that read would
// misstate: a negative number (it wraps), a fraction (it is cut) or one beyond 32 bits (it saturates).
bool parse_seed(const char* text, unsigned* seed) {
    const char* c = text;
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    if (*c == '-' && std::isdigit(static_cast<unsigned char>(c[1])))
        return false;
    if (*c == '+')
        ++c;
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*c)); ++c) {
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        if (value > std::numeric_limits<uint32_t>::max())
            return false;
    }
    if (c != text && *c == '.' && std::isdigit(static_cast<unsigned char>(c[1])))
        return false;
    *seed = static_cast<unsigned>(value);
    return true;
}

bool refuse(Tcl_Interp* interp, const std::string& text) {
    atcl_error_msg_impl(interp, text.c_str());
    return false;
}

// Hands the recompile request of the options to the rapid-recompile layer.
void request_recompile(const char* stage_text, const std::string& eco_file, bool recompile,
                       FIT2_FIXUP fixup) {
    if (recompile ? !eco_file.empty() : eco_file.empty() && fixup == NO_FIXUP)
        return;
    std::string text = stage_text != nullptr ? stage_text : "";
    if (!eco_file.empty()) {
        fit2_debug_print(2, "Creating TCL Fitter netlist for ECO compile");
        text += " -eco " + eco_file;
    } else if (fixup == PLACE_FIXUP) {
        fit2_debug_print(2, "Creating TCL Fitter netlist for Place Fixup compile");
        text += " -place_fixup";
    } else if (fixup != NO_FIXUP) {
        fit2_debug_print(2, "Creating TCL Fitter netlist for Hold Fixup compile");
        text += " -hold_fixup";
        if (fixup == HOLD_FIXUP_ON_LAST_ROUTE)
            text += " -use_last_route_snapshot";
    }
    RAPID_RECOMPILE_OP::parse_recompile_argument(text);
}

// Whether the fitter engine drops its earlier settings when it reads the user's constraints.
bool reset_fitter_settings(FIT2_ENV::STAGE stage) {
    if (stage == FIT2_ENV::FINALIZE || RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow() ||
        cfg_is_on("use_fitx_flow"))
        return false;
    return !(RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow() &&
             cfg_is_on("fit_prf_dont_reset_tbff_settings", true));
}

// Steps of the option reading that refuse: the text on interp and false.
bool read_create_options(Tcl_Interp* interp, const ATCL_ARGS& args, FIT2_ENV& env, FIT2_ENV::STAGE previous,
                         FIT2_CREATE_OPTIONS* options) {
    if (const char* part = option(args, FIT2_AUTO_ARGUMENT_PART))
        options->part = part;
    if (const char* seed = option(args, FIT2_AUTO_ARGUMENT_SEED); given_and_not_empty(seed)) {
        if (!parse_seed(seed, &options->seed))
            return refuse(interp, "ERROR: Invalid value for seed (must be a whole number from 0 to " +
                                      std::to_string(std::numeric_limits<uint32_t>::max()) + "): " + seed);
        options->has_seed = true;
    }
    options->pdp_mode = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_PDP_MODE);
    options->read_settings_files = previous == FIT2_ENV::NONE;
    if (const char* rsf = option(args, FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES);
        given_and_not_empty(rsf) && !parse_on_off(rsf, &options->read_settings_files))
        return refuse(interp, "ERROR: Invalid value for read_settings_files (must be \"on\" or \"off\"): " +
                                  std::string(rsf));
    const char* stage_text = option(args, FIT2_AUTO_ARGUMENT_STAGE);
    if (given_and_not_empty(stage_text)) {
        bool parsed = false;
        options->stage = env.parse_stage_name(stage_text, &parsed);
        if (!parsed)
            return refuse(interp, "ERROR: invalid stage '" + std::string(stage_text) +
                                      "' (must be 'plan', 'early_place', 'late_place', 'place', "
                                      "'global_route', 'route', 'finalize').");
    }
    if (const char* snapshot = option(args, FIT2_AUTO_ARGUMENT_SNAPSHOT))
        options->snapshot = snapshot;
    const char* eco = option(args, FIT2_AUTO_ARGUMENT_ECO);
    const std::string eco_file = eco != nullptr ? eco : "";
    const bool recompile = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_RECOMPILE);
    options->incremental = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP);
    FIT2_FIXUP fixup = NO_FIXUP;
    if (const char* post_route = option(args, FIT2_AUTO_ARGUMENT_POST_ROUTE);
        post_route != nullptr && eco_file.empty() && !recompile)
        fixup = parse_post_route(post_route);
    // The recompile request stands whatever the refusals below answer.
    request_recompile(stage_text, eco_file, recompile, fixup);

    if (options->stage != FIT2_ENV::PLAN && !options->part.empty()) {
        atcl_error_msg_impl(interp, "ERROR: Can only set part during the planning stage");
        return false;
    }
    if (previous != FIT2_ENV::NONE && options->read_settings_files) {
        atcl_error_msg_impl(interp, "ERROR: Can only read KSF on intial call to create_netlist");
        return false;
    }
    return env.set_stage(interp, options->stage);
}

}  // namespace

bool fit2_choose_stage_to_load(Tcl_Interp* interp, const FIT2_ENV& env, FIT2_ENV::STAGE previous,
                               const FIT2_CREATE_OPTIONS& options, std::pair<FIT2_ENV::STAGE, bool>* load) {
    if (options.snapshot.empty()) {
        *load = {env.get_stage(), options.incremental};
        return true;
    }
    bool parsed = false;
    const auto pair = previous == FIT2_ENV::NONE && options.pdp_mode
                          ? env.pdp_get_stage_to_load_from_snapshot_name(options.snapshot, &parsed)
                          : env.get_stage_to_load_from_snapshot_name(options.snapshot, &parsed);
    if (!parsed) {
        atcl_error_msg_impl(interp, "Invalid snapshot name");
        return false;
    }
    *load = pair;
    if (previous != FIT2_ENV::NONE && pair.first != env.get_stage()) {
        fit2_debug_print(2, "FITTER ECO MODE due to stage=%d, snapshot=%s", static_cast<int>(pair.first),
                         options.snapshot.c_str());
        *load = {env.get_stage(), true};
    }
    if (load->first < env.get_stage()) {
        atcl_error_msg_impl(interp, "Snapshot cannot be earlier than the Fitter stage");
        return false;
    }
    return true;
}

namespace {

// The text of the creation error as the result, where an error posted before keeps it from being
// posted again and nothing posted since says why.
void set_creation_failure_text(Tcl_Interp* interp) {
    const std::unique_ptr<MSG_POST> message(fit2_msg_could_not_create_fitter_netlist());
    atcl_error_msg_impl(interp, ("ERROR: " + message->get_text()).c_str());
}

// Starts the fitter engine on the first creation; false when it, the constraints or the placer's
// package failed.
bool start_fitter(Tcl_Interp* interp, FIT2_ENV& env, bool loaded) {
    bool ok = loaded && fdrgn_initialize_fitter(env.get_facade());
    const bool reset = reset_fitter_settings(env.get_stage());
    if (ok)
        ok = fdrgn_load_user_constraints(reset) && atcl_require_tcl_package(interp, k_iofloor_package);
    return ok;
}

int create_fitter_netlist(Tcl_Interp* interp, const ATCL_ARGS& args) {
    // Without a project the expert of a new environment has no design database: check first.
    if (!fit2_project_is_open(interp))
        return TCL_ERROR;
    if (!FIT2_ENV::exists(nullptr))
        FIT2_ENV::create();
    FIT2_ENV& env = *FIT2_ENV::get(nullptr);
    const FIT2_ENV::STAGE previous = env.get_stage();
    const int mark = fit2_error_mark();
    const bool first = previous == FIT2_ENV::NONE;

    // Refused options leave the environment as it was; a new one stays, at stage none.
    FIT2_CREATE_OPTIONS options;
    if (!read_create_options(interp, args, env, previous, &options))
        return TCL_ERROR;

    msg_get_default_report()->set_stage_boundary(true);
    GEN_STOPWATCH stopwatch(false, 7);
    stopwatch.start();

    std::pair<FIT2_ENV::STAGE, bool> load;
    if (!fit2_choose_stage_to_load(interp, env, previous, options, &load)) {
        fit2_post_message(fit2_msg_could_not_create_fitter_netlist(), nullptr);
        // A later call keeps its environment, design and fitter at the stage it set.
        env.set_ok(false);
        if (first)
            FIT2_ENV::destroy();
        return TCL_ERROR;
    }
    // A loaded design moves on only from the snapshot the stage starts from, and is never loaded again:
    // a move it cannot make changes nothing.
    if (const std::string refusal = env.get_db()->stage_move_refusal(load.first, load.second);
        !first && !refusal.empty()) {
        atcl_error_msg_impl(interp, refusal.c_str());
        env.put_back_stage(previous);
        return TCL_ERROR;
    }
    unsigned seed = options.seed;
    bool ok = env.get_db()->load(load.first, options.part, options.has_seed ? &seed : nullptr,
                                 options.read_settings_files, load.second, options.pdp_mode);
    // The stage's set-up script and the placer's package are Tcl, which may have ended the netlist.
    if (!FIT2_ENV::exists(interp))
        return TCL_ERROR;
    if (first)
        ok = start_fitter(interp, env, ok);
    stopwatch.stop();
    if (!FIT2_ENV::exists(interp))
        return TCL_ERROR;

    if (ok)
        return TCL_OK;
    if (!kexe_found_errors())
        fit2_post_message(fit2_msg_could_not_create_fitter_netlist(), nullptr);
    else if (fit2_error_mark() == mark)
        set_creation_failure_text(interp);
    if (KCU_FRAMEWORK::get_kcu_instance() == nullptr)
        atcl_error_msg_impl(interp,
                            "ERROR: The compile report is not prepared. Run \"kcu_report_framework "
                            "-app_name Compile -prepare\" first.");
    if (!first) {
        env.set_ok(false);
        return TCL_ERROR;
    }
    fit2_shutdown_fitter_environment();
    if (FIT2_ENV::exists(nullptr))
        FIT2_INTERNAL_ERROR("!FIT2_ENV::exists()");
    return TCL_ERROR;
}

int commit_fitter_netlist(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        return TCL_ERROR;
    // An environment whose first creation was refused has neither facade nor design.
    CMP_FACADE* facade = env->get_facade();
    if (facade != nullptr)
        facade->set_do_prefit_flow(args.get_no_arg_option(FIT2_AUTO_ARGUMENT_DO_PREFIT_FLOW));
    if (!args.get_no_arg_option(FIT2_AUTO_ARGUMENT_KHD)) {
        fit2_debug_print(2, "Called commit_fitter_netlist in %s mode, but KHD is on; skipping", "KIC");
        return TCL_OK;
    }
    fit2_debug_print(2, "Called commit_fitter_netlist in %s mode, and KHD is on; committing", "KHD");
    bool write_settings_files = true;
    if (const char* wsf = option(args, FIT2_AUTO_ARGUMENT_WRITE_SETTINGS_FILES);
        given_and_not_empty(wsf) && !parse_on_off(wsf, &write_settings_files)) {
        atcl_error_msg_impl(
            interp,
            ("ERROR: Invalid value for write_settings_files (must be \"on\" or \"off\"): " + std::string(wsf))
                .c_str());
        return TCL_ERROR;
    }
    // A routed snapshot marked successful must have every atom placed; an init that refused on placement
    // leaves such a netlist behind.
    if (facade != nullptr && env->get_ok() && env->get_stage() >= FIT2_ENV::ROUTE &&
        !fit2_check_all_atoms_placed(interp, true)) {
        env->set_ok(false);
        return TCL_ERROR;
    }
    bool committed = false;
    if (facade != nullptr) {
        committed = env->get_db()->commit(
            env->get_ok(), env->get_ok() && env->get_stage() == FIT2_ENV::FINALIZE, write_settings_files);
        fit2_reload_report();
    }
    if (committed)
        return TCL_OK;
    atcl_error_msg_impl(interp, "ERROR: Unable to commit the fitter netlist.");
    env->set_ok(false);
    return TCL_ERROR;
}

// The periphery placer's package unloads its placer when it reports it loaded; then the environment
// is shut down, unless the package's Tcl ended it.
void shut_down_with_placer(Tcl_Interp* interp) {
    if (interp != nullptr && atcl_package_exists(interp, k_iofloor_package) &&
        atcl_run_internal_tcl_cmd_get_int_result(interp, "iofloor_placer_loaded", 0) != 0)
        atcl_run_internal_tcl_cmd(interp, "unload_iofloor_placer", true);
    if (FIT2_ENV::exists(nullptr))
        fit2_shutdown_fitter_environment();
}

int delete_fitter_netlist(Tcl_Interp* interp) {
    fit2_debug_print(2, "FIT2_TCL : delete_fitter_netlist");
    if (!FIT2_ENV::exists(interp))
        return TCL_ERROR;
    shut_down_with_placer(interp);
    // The package probe leaves its answer as the result.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Closing the project deletes the fitter netlist first: designhub resets its root, and with it the
// design the environment holds, on the same notification, which reaches this later-registered target
// before designhub's.
class FIT2_PROJECT_CLOSE_TARGET : public NTF_NOTIFY_TARGET {
  protected:
    const NTF_NOTIFY_MAP* get_notify_map() const override { return &s_notify_map; }

  private:
    int ntf_msg_notify_project_close(uint64_t /*data*/) {
        if (!FIT2_ENV::exists(nullptr))
            return 0;
        fit2_debug_print(2, "Deleting the fitter netlist of the project being closed");
        // The command closing the project keeps its own result.
        fit2_delete_fitter_netlist(atcl_get_interpreter());
        return 1;
    }

    static const NTF_NOTIFY_MAP_ENTRY s_notify_map_entries[2];
    static const NTF_NOTIFY_MAP s_notify_map;
};

const NTF_NOTIFY_MAP_ENTRY FIT2_PROJECT_CLOSE_TARGET::s_notify_map_entries[2] = {
    {ntf_get_registered_message("PJC_NOTIFY_PROJECT_CLOSE"),
     static_cast<NTF_HANDLER>(&FIT2_PROJECT_CLOSE_TARGET::ntf_msg_notify_project_close)},
    {0, nullptr}};
const NTF_NOTIFY_MAP FIT2_PROJECT_CLOSE_TARGET::s_notify_map = {
    &NTF_NOTIFY_TARGET::get_base_notify_map, FIT2_PROJECT_CLOSE_TARGET::s_notify_map_entries};

FIT2_PROJECT_CLOSE_TARGET g_project_close_target;

int write_fitter_report(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        return TCL_ERROR;
    const bool ok = env->get_ok();
    const FIT2_ENV::STAGE stage = env->get_stage();
    const bool gr_after_early_place = cfg_is_on("gr_after_early_place");
    if (!fit2_env_has_netlist(interp, *env))
        return TCL_ERROR;
    if (env->get_facade() == nullptr) {
        fit2_post_message(fit2_msg_failed_to_write_fit_report(), nullptr);
        return TCL_ERROR;
    }
    RDB_REPORT_GEN::set_ff_flow_compile(args.get_no_arg_option(FIT2_AUTO_ARGUMENT_CONTINUE_FLOW));
    {
        FIT2_PROFILE_BIN bin("l_fit2_check_and_report", nullptr);
        fdrgn_check_and_report(ok, !gr_after_early_place && stage >= FIT2_ENV::PLACE);
    }
    if (env->get_db()->write_fitter_report()) {
        fit2_reload_report();
        return TCL_OK;
    }
    fit2_post_message(fit2_msg_failed_to_write_fit_report(), nullptr);
    return TCL_ERROR;
}

}  // namespace

bool fit2_project_is_open(Tcl_Interp* interp) {
    PJC_PROJECT* project = PJC_PROJECT::get_current_project();
    if (project == nullptr) {
        atcl_error_msg_impl(interp, "ERROR: You must open a project before you can use this command.");
        return false;
    }
    if (project->get_active_revision() == nullptr) {
        atcl_error_msg_impl(interp,
                            "ERROR: Unable to find active revision. Specify an active revision name using "
                            "\"set_current_revision <revision name>\".");
        return false;
    }
    return true;
}

bool fit2_env_has_netlist(Tcl_Interp* interp, const FIT2_ENV& env) {
    if (env.get_stage() != FIT2_ENV::NONE)
        return true;
    atcl_error_msg_impl(interp,
                        "ERROR: The fitter netlist has no stage: its creation was refused. Run "
                        "\"create_fitter_netlist\" to create the fitter netlist.");
    return false;
}

void fit2_delete_fitter_netlist(Tcl_Interp* interp) {
    Tcl_InterpState state = interp != nullptr ? Tcl_SaveInterpState(interp, TCL_OK) : nullptr;
    shut_down_with_placer(interp);
    if (state != nullptr)
        Tcl_RestoreInterpState(interp, state);
}

bool fit2_post_message(MSG_POST* message, MSG_REPORT* report) {
    message->set_report(report);
    const bool posted = message->post();
    delete message;
    return posted;
}

void fit2_shutdown_fitter_environment() {
    FIT2_ENV* env = FIT2_ENV::get(nullptr);
    fdrgn_shutdown_fitter();
    env->get_db()->unload();
    FIT2_ENV::destroy();
    msg_get_default_report()->set_stage_boundary(true);
}

int fit2_tcl_create_fitter_netlist(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_create_fitter_netlist", "Fitter - Other");
    return fit2_handler_frame(
        fit2_process_create_fitter_netlist_args, objc, objv,
        [interp](const ATCL_ARGS& args) { return create_fitter_netlist(interp, args); });
}

int fit2_tcl_commit_fitter_netlist(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_commit_fitter_netlist", "Fitter - Other");
    return fit2_handler_frame(
        fit2_process_commit_fitter_netlist_args, objc, objv,
        [interp](const ATCL_ARGS& args) { return commit_fitter_netlist(interp, args); });
}

int fit2_tcl_delete_fitter_netlist(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_delete_fitter_netlist", "Fitter - Other");
    return fit2_handler_frame(fit2_process_delete_fitter_netlist_args, objc, objv,
                              [interp](const ATCL_ARGS&) { return delete_fitter_netlist(interp); });
}

int fit2_tcl_write_fitter_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_write_fitter_report", "Reports");
    return fit2_handler_frame(fit2_process_write_fitter_report_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return write_fitter_report(interp, args); });
}

// The integer result is set whatever the processing gave: 1 only when it succeeded and the environment
// exists.
int fit2_tcl_fitter_netlist_exists(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool handled = false;
    const int status = fit2_process_fitter_netlist_exists_args(&args, &handled, objc, objv);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(status == 0 && FIT2_ENV::exists(nullptr) ? 1 : 0));
    return status;
}

// Outside the plan stage, or without an environment, the command fails without a text.
int fit2_tcl_import_fitter_constraints(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool handled = false;
    const int status = fit2_process_import_fitter_constraints_args(&args, &handled, objc, objv);
    if (status != 0 || handled)
        return status;
    const FIT2_ENV* env = FIT2_ENV::exists(nullptr) ? FIT2_ENV::get(nullptr) : nullptr;
    if (env == nullptr || env->get_stage() != FIT2_ENV::PLAN)
        return TCL_ERROR;
    const int mark = fit2_error_mark();
    return fit2_error_text(fdrgn_load_user_constraints(true) ? TCL_OK : TCL_ERROR, mark, objv);
}
