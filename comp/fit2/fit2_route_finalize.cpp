// The stage commands after placement: global routing, routing with its place fix-up loop, retiming,
// fast-forward and finalisation, and the retimer query.
#include <cstdlib>
#include <memory>
#include <string>

#include "cmp_kcu_facade.h"
#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_mem.h"
#include "devstore_dmgr.h"
#include "devstore_dygr_kdl.h"
#include "devstore_fdi_data.h"
#include "fit2_assert.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "fit2_profile_bin.h"
#include "fit2_stages.h"
#include "fit2_tcl_args_auto.h"
#include "fit2_tcl_helpers_sys.h"
#include "kcl_vepi.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "placer_fdrgn.h"
#include "placer_ffv.h"
#include "store_cut_dev.h"
#include "store_kdb.h"
#include "timing_tdb.h"

namespace {

// No function here refers to this object. Its constructor runs during static initialisation, ahead
// of the first call to a command below.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

// Second argument of the profile bin for each command that goes through with_bin, so those
// commands share it whatever their stage.
constexpr const char* k_other = "Fitter - Other";

// A commit that does not write the timing netlist removes the stage's from disk, which the stage's auto
// command brought into memory at the stage's snapshot. A stage whose auto has not run on this netlist is
// refused with a text, before anything is committed or ended: the timing netlist in memory may be one an
// earlier netlist's auto left.
bool delete_stage_tdb(Tcl_Interp* interp, const FIT2_ENV& env, const char* stage, const char* snapshot) {
    // Both conditions must hold: the netlist has recorded the current stage's auto, which
    // auto_result does, and the timing netlist in memory is at the stage's snapshot. Callers have
    // already passed env_in_stage, so get_stage() is the stage named in the text. For "route" the
    // snapshot is "routed" and the text points to "fit_route_auto" and "fit_route_commit".
    TDB_MANAGER* tdb = TDB_MANAGER::get();
    if (!env.has_stage_work_run(env.get_stage()) || tdb->get_current_snapshot() != snapshot) {
        const std::string text = std::string("ERROR: The ") + stage + " stage has not run. Run \"fit_" +
                                 stage + "_auto\" before \"fit_" + stage + "_commit\".";
        atcl_error_msg_impl(interp, text.c_str());
        return false;
    }
    tdb->delete_tdb_netlist_from_disk();
    return true;
}

// Auto commands: the operation's outcome recorded on the netlist and given as the integer result, after
// the report reload.
int auto_result(Tcl_Interp* interp, FIT2_ENV& env, bool ok) {
    // A failed outcome is recorded too, so delete_stage_tdb can tell from the record whether the
    // auto was run at all.
    env.record_stage_work(ok);
    fit2_reload_report();
    // A failed operation still returns TCL_OK with the result 0. A script has to read the integer,
    // because catching Tcl errors does not reveal the failure.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(ok ? 1 : 0));
    return TCL_OK;
}

// The environment in the stage, or null with the text set.
FIT2_ENV* env_in_stage(Tcl_Interp* interp, FIT2_ENV::STAGE stage) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    return env != nullptr && env->ensure_stage(interp, stage) ? env : nullptr;
}

int init_global_route(Tcl_Interp* interp, const ATCL_ARGS& args) {
    // A null environment does not have to mean an error: the init then returns whatever
    // fit2_create_stage_netlist left in status, which starts as TCL_OK.
    int status = TCL_OK;
    if (fit2_create_stage_netlist(interp, "global_route", args, &status) == nullptr)
        return status;
    // After early placement the global router runs on a partly placed design.
    if (cfg_is_on("gr_after_early_place"))
        return TCL_OK;
    return fit2_check_all_atoms_placed(interp, true) ? TCL_OK : TCL_ERROR;
}

// The route, retime, fast-forward and finalize inits: the compile stage, the placement check and the
// stage object's start.
template <class STAGE_OBJECT>
int init_compile_stage(Tcl_Interp* interp, const ATCL_ARGS& args, const char* stage,
                       const char* compile_stage) {
    // STAGE_OBJECT is the stage singleton to start, or void for a stage that has none here, as
    // with retime and fast-forward. An unplaced design fails the command before that singleton is
    // initialised.
    int status = TCL_OK;
    FIT2_ENV* env = fit2_create_stage_netlist(interp, stage, args, &status);
    if (env == nullptr)
        return status;
    fit2_begin_compile_stage(*env, compile_stage);
    if (!fit2_check_all_atoms_placed(interp, true))
        return TCL_ERROR;
    // The void case has to be discarded at compile time, since void::get_instance() would not
    // compile. A plain if would break the retime and fast-forward instantiations.
    if constexpr (!std::is_void_v<STAGE_OBJECT>)
        STAGE_OBJECT::get_instance()->initialize();
    return TCL_OK;
}

// Only the value "1" turns this on; an unset variable or a text such as "true" leaves it off.
bool fixup_in_route_requested() {
    const char* value = std::getenv("FIT2_RUN_FIXUP_IN_ROUTE");
    return value != nullptr && gen_stricmp(value, "1") == 0;
}

int route_auto(Tcl_Interp* interp) {
    FIT2_ENV* env = env_in_stage(interp, FIT2_ENV::ROUTE);
    if (env == nullptr)
        return TCL_ERROR;
    // In a bsyn recompile the fix-up loop replaces the plain route. Otherwise fdrgn_route runs
    // alone, or is followed by the loop when FIT2_RUN_FIXUP_IN_ROUTE is 1.
    const bool bsyn = RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn();
    bool ok = bsyn ? fit2_run_place_fixup_route(interp) : fdrgn_route();
    // The bsyn condition keeps the loop from running a second time here after it has already stood
    // in for the route. A failed route skips the loop, because ok is tested first.
    if (fixup_in_route_requested() && !RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn())
        ok = ok && fit2_run_place_fixup_route(interp);
    return auto_result(interp, *env, ok);
}

int global_route_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    if (env_in_stage(interp, FIT2_ENV::GLOBAL_ROUTE) == nullptr)
        return TCL_ERROR;
    return fit2_commit_result(interp, !args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL));
}

int route_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = env_in_stage(interp, FIT2_ENV::ROUTE);
    if (env == nullptr)
        return TCL_ERROR;
    // Under conditional commit, fit2_run_place_fixup_route commits from inside its loop each time
    // an iteration asks for it. This command therefore makes no commit of its own and just reports
    // 1.
    if (RAPID_RECOMPILE_OP::is_recompile_conditional_commit()) {
        Tcl_ResetResult(interp);
        Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
        return TCL_OK;
    }
    const bool fail = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL);
    const bool force = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FORCE_COMMIT);
    const bool router_fixup = cfg_is_on("korvane_compile_with_router_fixup");
    // With force or intermediate snapshots the stage is committed, and write chooses between
    // writing the timing netlist and deleting it from disk. Without either, only a failure is
    // committed: plain success gives commit = false, so status stays TCL_OK and just the closing
    // calls run, while the fail option gives commit = true and write = false.
    int status = TCL_OK;
    bool commit = true;
    bool write = false;
    if (force || fit2_write_intermediate_snapshot(interp))
        write = !fail && cfg_is_on("khd_write_out_tdb_netlist_after_route", router_fixup) &&
                !RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow();
    else
        commit = fail;
    if (commit) {
        // The fail option forces write to false, so a failing commit also takes the delete path
        // and is refused if the route auto has not run.
        if (write)
            fdrgn_write_out_tdb_netlist(false, force);
        else if (!delete_stage_tdb(interp, *env, "route", "routed"))
            return TCL_ERROR;
        status = fit2_commit_result(interp, !fail);
        // The commit and the flow script's checks are Tcl, which may have ended the netlist.
        if ((env = FIT2_ENV::get(interp)) == nullptr)
            return TCL_ERROR;
    }
    // The stage object hears only whether the commit went through, while the compile stage is also
    // marked unsuccessful when the fail option was given. Both calls are made even when nothing
    // was committed.
    FITTER::FFV::ROUTE_STAGE::get_instance()->finalize(status == TCL_OK);
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_ROUTE, !fail && status == TCL_OK);
    return status;
}

int retime_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = env_in_stage(interp, FIT2_ENV::RETIME);
    if (env == nullptr)
        return TCL_ERROR;
    const bool fail = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL);
    const bool force = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FORCE_COMMIT);
    // Same choice as in route_commit, but success without force or intermediate snapshots returns
    // early, ending the compile stage as successful with no commit. A failure in that case falls
    // through with write = false, so the timing netlist is deleted and the failure is committed.
    bool write = false;
    if (force || fit2_write_intermediate_snapshot(interp)) {
        write = !fail && cfg_is_on("khd_write_out_tdb_netlist_after_retime");
    } else if (!fail) {
        fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_RETIME, true);
        return TCL_OK;
    }
    if (write)
        fdrgn_write_out_tdb_netlist(false, force);
    else if (!delete_stage_tdb(interp, *env, "retime", "retimed"))
        return TCL_ERROR;
    const int status = fit2_commit_result(interp, !fail);
    // The environment is fetched again because the commit runs Tcl that may have ended the
    // netlist, which would leave the earlier pointer dangling.
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_RETIME, !fail && status == TCL_OK);
    return status;
}

int fastforward_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = env_in_stage(interp, FIT2_ENV::FASTFORWARD);
    if (env == nullptr)
        return TCL_ERROR;
    // Unlike route and retime, this stage commits whatever the intermediate snapshot setting is.
    // When the timing netlist is not written, nothing is deleted from disk, so no earlier auto is
    // demanded here.
    const bool fail = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL);
    if (!fail && cfg_is_on("khd_write_out_tdb_netlist_after_ffc", true))
        fdrgn_write_out_tdb_netlist(false, true);
    const int status = fit2_commit_result(interp, !fail);
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_FASTFORWARD, !fail && status == TCL_OK);
    return status;
}

int finalize_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = env_in_stage(interp, FIT2_ENV::FINALIZE);
    if (env == nullptr)
        return TCL_ERROR;
    const bool fail = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL);
    if (!fail && env->get_facade() != nullptr)
        fdrgn_write_out_tdb_netlist(false, true);
    // Unloading is allowed only after the timing netlist has been written, and before the commit.
    // It happens for a failing commit as well.
    FDI_TIMING_MODEL::fdi_allow_timing_model_unload(nullptr, -1, 0, false, false);
    EMULATOR_DYGR_KDL::allow_unload(DMGR_UTILITY::get_current_device());
    const int status = fit2_commit_result(interp, !fail);
    // Only the netlist's existence matters at this point. The pointer is fetched again after the
    // design rule check, which is given the interpreter and may end the netlist too.
    if (FIT2_ENV::get(interp) == nullptr)
        return TCL_ERROR;
    FITTER::FFV::FINALIZE_STAGE::get_instance()->finalize(status == TCL_OK);
    // The check runs only after a successful commit, and drc stays false otherwise. A failed check
    // marks the compile stage unsuccessful, yet the command still returns the commit's status.
    bool drc = false;
    if (!fail && status == TCL_OK)
        drc = fit2_run_drc(interp, "finalize");
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_FINALIZE, !fail && status == TCL_OK && drc);
    return status;
}

// With a netlist open, its facade decides: the family must be VEPI and the retimer enabled for
// that design. A netlist without a facade gives false and does not fall back to the configuration,
// which is consulted only when no netlist is open. The fit2_enable_fit_retime setting can veto
// either answer.
bool retimer_enabled(Tcl_Interp* interp) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    bool retimer = false;
    if (env != nullptr) {
        CMP_FACADE* facade = env->get_facade();
        retimer = facade != nullptr && VEPI::is_vepi_family(facade->get_base_family()) &&
                  CUT_DEV_VEPI_UTIL::is_veltra_retimer_enabled(facade);
    } else {
        retimer = CUT_DEV_VEPI_UTIL::is_veltra_retimer_configured();
    }
    return retimer && cfg_is_on("fit2_enable_fit_retime", true);
}

template <class BODY>
int with_bin(const char* bin_name, const char* user_tag, FIT2_PROCESS_ARGS process, int objc,
             Tcl_Obj* const objv[], BODY body) {
    // The bin is a local, so it spans the whole handler frame, argument processing included, and
    // ends when this function returns.
    FIT2_PROFILE_BIN bin(bin_name, k_other, user_tag);
    return fit2_handler_frame(process, objc, objv, body);
}

}  // namespace

// Repeats the post-route fix-up until an iteration fails or asks for no more. Both recompile flags
// are read before parse_recompile_argument is called, so the loop works with their values on
// entry.
bool fit2_run_place_fixup_route(Tcl_Interp* interp) {
    const bool conditional = RAPID_RECOMPILE_OP::is_recompile_conditional_commit();
    const bool bsyn = RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn();
    // These flags describe the opening iteration only: first/second is true/false in a bsyn
    // recompile and false/true otherwise. Both are false from the next iteration on.
    bool first = true;
    bool second = false;
    if (!bsyn) {
        RAPID_RECOMPILE_OP::parse_recompile_argument("route -place_fixup");
        first = false;
        second = true;
    }
    bool ok = true;
    bool committed = false;
    bool more = false;
    do {
        bool commit = false;
        more = false;
        ok = fdrgn_bsyn_post_route_fixup_iter(first, second, &commit, &more);
        if (!ok)
            break;
        // Without conditional commit the iteration's request is ignored, and committing is left to
        // route_commit.
        if (commit && conditional) {
            fit2_commit_result(interp, true);
            // The commit is Tcl and may end the netlist. Going on would iterate on a design that
            // is gone, so the loop stops as a failure and the clean-up below is skipped.
            if (!FIT2_ENV::exists(interp))
                return false;
            committed = true;
        }
        first = false;
        second = false;
    } while (more);
    // Reached with no commit made, also when an iteration failed. The stored path of each
    // partition's state is then deleted; a single commit in the loop is enough to keep them all.
    // The return value is not affected.
    if (conditional && !committed) {
        KHD_DESIGN* design = KHD_ROOT::get().get_design("");
        for (KHD_PARTITION& partition : design->get_partitions()) {
            const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
            design->get_kdb_service()->delete_path(state->get_path(), false);
        }
    }
    return ok;
}

// The command name yields the function, the bin and the argument parser: fit_route_init gives
// fit2_tcl_fit_route_init, "fit2_fit_route_init" and fit2_process_fit_route_init_args. The body is
// an expression pasted into the lambda, so it can use interp and args by name. A body with
// template commas needs its own parentheses, or the preprocessor would split it.
#define FIT2_INIT_COMMAND(command, body)                                                      \
    int fit2_tcl_##command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) { \
        return with_bin("fit2_" #command, nullptr, fit2_process_##command##_args, objc, objv, \
                        [interp](const ATCL_ARGS& args) { return body; });                    \
    }

// Global routing does not go through init_compile_stage: its init begins no compile stage, and
// global_route_commit ends none.
FIT2_INIT_COMMAND(fit_global_route_init, init_global_route(interp, args))
FIT2_INIT_COMMAND(fit_route_init,
                  (init_compile_stage<FITTER::FFV::ROUTE_STAGE>(interp, args, "route",
                                                                FSTR_FLOW_APP_NAME_FIT_ROUTE)))
FIT2_INIT_COMMAND(fit_retime_init,
                  (init_compile_stage<void>(interp, args, "retime", FSTR_FLOW_APP_NAME_FIT_RETIME)))
FIT2_INIT_COMMAND(fit_finalize_init,
                  (init_compile_stage<FITTER::FFV::FINALIZE_STAGE>(interp, args, "finalize",
                                                                   FSTR_FLOW_APP_NAME_FIT_FINALIZE)))

// The scheduler's name is set before the arguments are read, so also when they are refused.
int fit2_tcl_fit_fastforward_init(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    mem_set_tbb_exe_string("KFIT_Fast_Forward");
    return with_bin("fit2_fit_fastforward_init", nullptr, fit2_process_fit_fastforward_init_args, objc, objv,
                    [interp](const ATCL_ARGS& args) {
                        return init_compile_stage<void>(interp, args, "fastforward",
                                                        FSTR_FLOW_APP_NAME_FIT_FASTFORWARD);
                    });
}

// The operation is called with no arguments, and only once the stage is confirmed. Routing needs
// the interpreter for its fix-up loop and carries a user tag, so it has its own function below.
#define FIT2_AUTO_COMMAND(command, stage, operation)                                          \
    int fit2_tcl_##command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) { \
        return with_bin("fit2_" #command, nullptr, fit2_process_##command##_args, objc, objv, \
                        [interp](const ATCL_ARGS&) {                                          \
                            FIT2_ENV* env = env_in_stage(interp, stage);                      \
                            if (env == nullptr)                                               \
                                return TCL_ERROR;                                             \
                            return auto_result(interp, *env, operation());                    \
                        });                                                                   \
    }

FIT2_AUTO_COMMAND(fit_global_route_auto, FIT2_ENV::GLOBAL_ROUTE, fdrgn_global_route)
FIT2_AUTO_COMMAND(fit_retime_auto, FIT2_ENV::RETIME, fdrgn_retime)
FIT2_AUTO_COMMAND(fit_fastforward_auto, FIT2_ENV::FASTFORWARD, fdrgn_fastforward)
FIT2_AUTO_COMMAND(fit_finalize_auto, FIT2_ENV::FINALIZE, fdrgn_finalize)

int fit2_tcl_fit_route_auto(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return with_bin("fit2_fit_route_auto", "Route", fit2_process_fit_route_auto_args, objc, objv,
                    [interp](const ATCL_ARGS&) { return route_auto(interp); });
}

// Here body is the name of a function taking interp and args, not an expression as in
// FIT2_INIT_COMMAND.
#define FIT2_COMMIT_COMMAND(command, body, user_tag)                                           \
    int fit2_tcl_##command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {  \
        return with_bin("fit2_" #command, user_tag, fit2_process_##command##_args, objc, objv, \
                        [interp](const ATCL_ARGS& args) { return body(interp, args); });       \
    }

FIT2_COMMIT_COMMAND(fit_global_route_commit, global_route_commit, nullptr)
FIT2_COMMIT_COMMAND(fit_route_commit, route_commit, "Commit Route")
FIT2_COMMIT_COMMAND(fit_retime_commit, retime_commit, "Commit Retime")
FIT2_COMMIT_COMMAND(fit_fastforward_commit, fastforward_commit, nullptr)
FIT2_COMMIT_COMMAND(fit_finalize_commit, finalize_commit, "Commit Finalize")

int fit2_tcl_fit_bsyn_unit(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return fit2_handler_frame(fit2_process_fit_bsyn_unit_args, objc, objv, [interp](const ATCL_ARGS& args) {
        // An open netlist is enough, whatever its stage. No outcome is recorded, so this command
        // does not count as a stage's auto.
        if (FIT2_ENV::get(interp) == nullptr)
            return TCL_ERROR;
        // The argument may be left out, in which case an empty string is passed on. Failure shows
        // as the result 0 with TCL_OK.
        Tcl_Obj* command = args.get_tcl_obj_one_arg_pos_option(0);
        Tcl_SetObjResult(interp,
                         Tcl_NewIntObj(fdrgn_bsyn(command != nullptr ? Tcl_GetString(command) : "") ? 1 : 0));
        return TCL_OK;
    });
}

int fit2_tcl_is_veltra_retimer_enabled_in_fitter_flow(ClientData, Tcl_Interp* interp, int objc,
                                                      Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool handled = false;
    const int status =
        fit2_process_is_veltra_retimer_enabled_in_fitter_flow_args(&args, &handled, objc, objv);
    // When the argument parser has dealt with the call itself, its status is returned and the
    // retimer is not queried. Past this point status is 0.
    if (status != 0 || handled)
        return status;
    const bool enabled = retimer_enabled(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(enabled ? 1 : 0));
    return status;
}
