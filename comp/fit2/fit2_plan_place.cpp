// The planning and placement stage commands and the helpers the later stages share: the placement
// checks, the intermediate snapshot, the early-placed snapshot clean-up, the clean-up of partition
// assignments before planning and the compile-stage bookkeeping.
#include <algorithm>
#include <memory>
#include <string>

#include "cmp_kcu_facade.h"
#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_msg.h"
#include "fit2_assert.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "fit2_msg.h"
#include "fit2_netlist_commands.h"
#include "fit2_profile_bin.h"
#include "fit2_reporting.h"
#include "fit2_stages.h"
#include "fit2_tcl_args_auto.h"
#include "fit2_tcl_helpers_sys.h"
#include "iofloor_pcc.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "placer_fdrgn.h"
#include "placer_ffv.h"
#include "placer_frpt.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

constexpr const char* k_other = "Fitter - Other";

// The fitter's compile stages, which a failed command may leave open.
bool is_fitter_stage(const std::string& stage) {
    // The match is on the whole name, so a compile stage opened by another application is not
    // taken for one of the fitter's.
    for (const char* name :
         {FSTR_FLOW_APP_NAME_FIT_PLAN, FSTR_FLOW_APP_NAME_FIT_PLACE, FSTR_FLOW_APP_NAME_FIT_ROUTE,
          FSTR_FLOW_APP_NAME_FIT_RETIME, FSTR_FLOW_APP_NAME_FIT_FASTFORWARD, FSTR_FLOW_APP_NAME_FIT_FINALIZE})
        if (stage == name)
            return true;
    return false;
}

// Creates the netlist at the plan stage, processes the design, plans the periphery, then commits,
// reports and checks. Two flags keep the outcomes apart: planned false gives up before anything is
// committed, while all_placed false goes on to the commit so that the failed state is recorded,
// and fails after it.
int fit_plan(Tcl_Interp* interp, const ATCL_ARGS& args) {
    const bool force = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FORCE_COMMIT);
    const int64_t start = gen_get_current_time_seconds();

    bool split_report = true;
    if (args.get_no_arg_option(FIT2_AUTO_ARGUMENT_RECOMPILE)) {
        // A host without the ECO package refuses the recompile with the script's own text.
        if (atcl_tcl_eval("load_package eco_advanced; eco tried_rapid_recompile_fitter_flow") != TCL_OK)
            return TCL_ERROR;
        // The null interpreter keeps a conversion error out of the result. A script answer that is
        // no integer counts as not tried, so the split report is still made; only a non-zero
        // integer such as 1 suppresses it.
        int tried = 0;
        split_report =
            !(Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &tried) == TCL_OK && tried != 0);
    }
    if (split_report)
        frpt_create_split_fit_message_report("plan");

    int status = TCL_OK;
    if (!fit2_run_create_fitter_netlist(interp, "plan", args, &status))
        return status;
    // A trace of the creation may have ended the netlist again.
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        return TCL_ERROR;
    // From here on a failing return can leave this compile stage open; the next
    // fit2_begin_compile_stage then closes it as failed.
    fit2_begin_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLAN);
    std::shared_ptr<FITTER::FFV::PLAN_PERIPH_PLACE_STAGE> stage =
        FITTER::FFV::PLAN_PERIPH_PLACE_STAGE::get_instance();
    stage->initialize();

    bool ok = fdrgn_process_design_without_device();
    // Runs whatever the processing gave, and before planning.
    fit2_delete_partition_fib_assignments();

    bool planned = false;
    bool all_placed = false;
    if (ok) {
        // When the recompile can skip this stage for all partitions, nothing is planned and the
        // periphery counts as planned and fully placed, so the post-plan operations below still
        // run.
        if (RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions()) {
            planned = true;
            all_placed = true;
        } else if (PCC_PERIPH_FLOW::pre_plan_drafton_flow() && fdrgn_load_user_constraints(true)) {
            // Reached only when the pre-plan step and the reload of the user constraints both
            // succeeded; otherwise both flags stay false.
            std::tie(planned, all_placed) = PCC_PERIPH_FLOW::plan();
        }
    }
    if (!planned) {
        env->set_ok(false);
        fit2_post_message(fit2_msg_could_not_initialize_floorplan_stage(), nullptr);
        fit2_reload_report();
        return TCL_ERROR;
    }

    // Takes the hints from incomplete plans too, with the flag telling which kind it was.
    stage->collect_post_periph_plan_hints(all_placed);
    if (all_placed) {
        fit2_debug_print(2, "All periphery cells are placed; running U2B2 and other post-plan ops");
        report_dangling_pr_boundary_ports(env->get_facade());
        ok = fdrgn_post_plan_ops(force);
    } else {
        // No return yet: the failure still has to reach the commit and the stage's finalize below.
        ok = false;
    }
    const bool intermediate = fdrgn_write_intermediate_snapshot();
    // A good plan is committed only on a forced commit or when an intermediate snapshot was
    // written; a failed one is committed in either case, marked as failed.
    if (!ok || force || intermediate) {
        // The second test of ok keeps a failed plan failed: with ok false and a commit that
        // returns TCL_OK, the result is still false.
        ok = fit2_commit_result(interp, ok) == TCL_OK && ok;
        // The commit and the flow script's checks are Tcl, which may have ended the netlist.
        if ((env = FIT2_ENV::get(interp)) == nullptr)
            return TCL_ERROR;
    }
    // Comes after the commit so that the stage is told of a failed commit as well as of a failed
    // plan.
    stage->finalize(ok);
    if (!ok) {
        atcl_error_msg_impl(interp, "ERROR: An error occurred during automatic periphery placement");
        fit2_reload_report();
        return TCL_ERROR;
    }

    if (!env->get_db()->write_per_stage_report(FIT2_ENV::PLAN)) {
        fit2_post_message(fit2_msg_failed_to_write_fit_report_for_stage("plan"), nullptr);
        return TCL_ERROR;
    }
    fit2_reload_report();
    ok = fit2_run_drc(interp, "plan");
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    // Errors counted in the default report fail the stage even when the check itself passed, so an
    // error posted earlier without stopping the command still shows in its status.
    if (ok && msg_get_default_report()->get_count(MSG_POST_TYPE_ERROR) > 0)
        ok = false;
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLAN, ok);

    // The clock is in whole seconds and may be set back during the run: a start of 100 and an end
    // of 95 would give -5, which becomes 0.
    const int64_t elapsed = std::max<int64_t>(0, gen_get_current_time_seconds() - start);
    // Posted for a failed check too; only the earlier returns skip it.
    fit2_post_message(fit2_msg_periphery_placement_end_info(gen_format_elapsed_time(elapsed)), nullptr);
    return ok ? TCL_OK : TCL_ERROR;
}

// Does the opening part of fit_plan without planning: it creates the netlist at the plan stage,
// processes the design and initializes the periphery flow. Unlike fit_plan it opens no compile
// stage and commits nothing.
int fit_drafton_init(Tcl_Interp* interp, const ATCL_ARGS& args) {
    frpt_create_split_fit_message_report("plan");
    int status = TCL_OK;
    if (!fit2_run_create_fitter_netlist(interp, "plan", args, &status))
        return status;
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        return TCL_ERROR;
    const bool processed = fdrgn_process_design_without_device();
    bool success = processed;
    // If all partitions can skip the stage, the processing alone decides. Otherwise the
    // initialization must succeed too, and it is not tried after failed processing.
    if (!RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions())
        success = processed && PCC_PERIPH_FLOW::drafton_init();
    // Does not return here, so the report is reloaded after a failure as well.
    if (!success) {
        env->set_ok(false);
        fit2_post_message(fit2_msg_could_not_initialize_floorplan_stage(), nullptr);
    }
    fit2_reload_report();
    return success ? TCL_OK : TCL_ERROR;
}

// Prepares the place stage for fit_place_auto and fit_place_commit, which work on the environment
// this leaves behind.
int fit_place_init(Tcl_Interp* interp, const ATCL_ARGS& args) {
    int status = TCL_OK;
    FIT2_ENV* env = fit2_create_stage_netlist(interp, "place", args, &status);
    if (env == nullptr)
        return status;
    fit2_begin_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLACE);
    fit2_clean_up_early_placed_snapshot(env);
    // The placer stage is initialized only on a complete periphery. A refusal returns with the
    // compile stage open and the error text already on the interpreter.
    if (!fit2_check_all_periph_atoms_placed(interp, true))
        return TCL_ERROR;
    FITTER::FFV::PLACE_STAGE::get_instance()->initialize();
    return TCL_OK;
}

// A placement that fails still returns TCL_OK: the outcome is the integer result, 1 or 0, so a
// calling script must read the result and not rely on a Tcl error. TCL_ERROR means only that the
// environment was missing or not ready.
int fit_place_auto(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr || !env->ensure_stage(interp, FIT2_ENV::PLACE) || !env->ensure_stage_facade(interp))
        return TCL_ERROR;
    const char* post_place = args.get_one_arg_option(FIT2_AUTO_ARGUMENT_POST_PLACE);
    // Just the exact text bsyn selects the post-place operation; any other text, or none, runs the
    // placement itself.
    const bool ok = post_place != nullptr && std::string(post_place) == "bsyn" ? fdrgn_post_place_operation()
                                                                               : fdrgn_place();
    env->record_stage_work(ok);
    fit2_reload_report();
    Tcl_SetObjResult(interp, Tcl_NewIntObj(ok ? 1 : 0));
    return TCL_OK;
}

// Closes the place stage. Without the fail argument the design must be fully placed and is
// committed on request or with an intermediate snapshot; with it, the stage is recorded as failed.
int fit_place_commit(Tcl_Interp* interp, const ATCL_ARGS& args) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        return TCL_ERROR;
    if (!env->ensure_stage(interp, FIT2_ENV::PLACE)) {
        // Does nothing unless place is the open compile stage, so a call made in another stage
        // leaves that stage's bookkeeping alone.
        fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLACE, false);
        return TCL_ERROR;
    }
    const bool fail = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FAIL);
    const bool force = args.get_no_arg_option(FIT2_AUTO_ARGUMENT_FORCE_COMMIT);
    // A failure while the design is still at the early-placed snapshot only marks the environment
    // as failed; no commit is made.
    if (fail && KHD_ROOT::get().get_design("")->get_db_utils().get_current_snapshot() ==
                    KHD_SNAPSHOT(KHD_SNAPSHOT::EARLY_PLACED)) {
        env->set_ok(false);
        return TCL_ERROR;
    }
    // Skipped for a reported failure, where unplaced atoms are to be expected and must not stop
    // the failed commit.
    if (!fail && !fit2_check_all_atoms_placed(interp, true)) {
        fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLACE, false);
        return TCL_ERROR;
    }
    int status = TCL_OK;
    // A forced commit does not ask for the intermediate snapshot at all. If it is asked for and
    // not written, a successful placement stays uncommitted, status remains TCL_OK and the
    // interpreter's result is 1.
    if (force || fit2_write_intermediate_snapshot(interp)) {
        if (!fail && cfg_is_on("khd_write_out_tdb_netlist_after_place", true))
            fdrgn_write_out_tdb_netlist(false, force);
        status = fit2_commit_result(interp, !fail);
    } else if (fail) {
        // A failure is committed as such even when no snapshot was due, since success false has to
        // reach the commit.
        status = fit2_commit_result(interp, false);
    }
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    FITTER::FFV::PLACE_STAGE::get_instance()->finalize(status == TCL_OK);
    // The check affects only how the compile stage is closed: with status TCL_OK and a failed
    // check the stage ends as unsuccessful, yet the command returns TCL_OK. After a failed commit
    // the check is not run.
    bool drc = false;
    if (!fail && status == TCL_OK)
        drc = fit2_run_drc(interp, "place");
    if ((env = FIT2_ENV::get(interp)) == nullptr)
        return TCL_ERROR;
    fit2_end_compile_stage(*env, FSTR_FLOW_APP_NAME_FIT_PLACE, !fail && status == TCL_OK && drc);
    return status;
}

// The stage queries set their result only when the arguments were accepted.
int stage_query(Tcl_Interp* interp, FIT2_PROCESS_ARGS process, int objc, Tcl_Obj* const objv[],
                FIT2_ENV::STAGE stage) {
    ATCL_ARGS args;
    bool handled = false;
    const int status = process(&args, &handled, objc, objv);
    if (status != 0 || handled)
        return status;
    // Existence is tested first, so a missing environment answers 0 instead of being dereferenced.
    const bool in_stage = FIT2_ENV::exists(nullptr) && FIT2_ENV::get(nullptr)->get_stage() == stage;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(in_stage ? 1 : 0));
    return status;
}

}  // namespace

// With report false the caller gets the bare answer and the interpreter's result is left alone.
bool fit2_check_all_periph_atoms_placed(Tcl_Interp* interp, bool report) {
    FIT2_PROFILE_BIN bin("fit2_check_all_periph_atoms_placed", "Prefit - Other");
    if (PCC_PERIPH_FLOW::all_periphery_atoms_are_placed())
        return true;
    fit2_debug_print(2, "Periphery is not placed");
    if (report)
        atcl_error_msg_impl(interp,
                            "ERROR: The periphery has not been fully placed. Run \"fit_plan\" or "
                            "equivalent commands to place the periphery.");
    return false;
}

// The environment must exist and its chip entry must have an atom netlist, as neither is reported
// as an error here. A netlist with no atoms that need a site counts as fully placed.
bool fit2_check_all_atoms_placed(Tcl_Interp* interp, bool report) {
    CDB_CHIP_DB_ENTRY* chip = FIT2_ENV::get(nullptr)->get_chip_entry();
    const CDB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    FIT2_ASSERT(netlist);
    // The loop counts to the end instead of stopping at the first unplaced atom, because the debug
    // text gives the number.
    int unplaced = 0;
    // Black boxes and boundary ports take no site.
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (!atom->is_hierarchical() && !CUT_ATOM_UTIL::is_vepi_marked_reg(atom) &&
            atom->get_location_index() == CDB_ATOM_UNPLACED)
            ++unplaced;
    if (unplaced == 0) {
        fit2_debug_print(2, "Design is fully placed; routing can proceed");
        return true;
    }
    fit2_debug_print(2, "Design is not placed (%d atoms)", unplaced);
    if (report)
        atcl_error_msg_impl(interp,
                            "ERROR: The design has not been fully placed. Run \"fit_place\" or "
                            "equivalent commands to place the design.");
    return false;
}

// Besides the answer, this sets the interpreter's result when nothing was written: it becomes 1,
// after the reset has cleared any text or error state left there. When a snapshot was written, the
// result is left for the commit that follows.
bool fit2_write_intermediate_snapshot(Tcl_Interp* interp) {
    const bool written = fdrgn_write_intermediate_snapshot();
    if (!written) {
        Tcl_ResetResult(interp);
        Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    }
    return written;
}

void fit2_clean_up_early_placed_snapshot(FIT2_ENV* /*env*/) {
    // Being static, the setting is read on the first call and kept for the life of the process;
    // changing it later has no effect.
    static const bool clean_up = cfg_is_on("fit2_cleanup_early_place_snapshot", true);
    if (!clean_up)
        return;
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    design->get_db_utils().invalidate_stale_snapshot(KDB_PATH(design->get_flat_block_vlnv()),
                                                     KHD_SNAPSHOT::EARLY_PLACED);
}

void fit2_delete_partition_fib_assignments() {
    // Partitions whose netlist cannot be modified keep their assignments.
    for (KHD_PARTITION& partition : KHD_ROOT::get().get_design("")->get_partitions())
        if (partition.get_netlist().is_modifiable())
            RAPID_RECOMPILE_OP::delete_all_fib_assignments(&partition.get_hdb());
}

// Keeps at most one fitter stage open: if place was left open by a failed command and plan begins,
// place is ended as failed first and plan opened after it. Open stages that are not the fitter's
// are not ended here. Without a facade there is no bookkeeping to do.
void fit2_begin_compile_stage(FIT2_ENV& env, const char* stage) {
    CMP_FACADE* facade = env.get_facade();
    if (facade == nullptr)
        return;
    const std::string open = facade->get_current_stage_name();
    if (is_fitter_stage(open))
        facade->end_compile_stage(open, false);
    facade->begin_compile_stage(stage);
}

// Ends the stage only if it is the current one, so error paths may call this without knowing
// whether the stage was ever begun.
void fit2_end_compile_stage(FIT2_ENV& env, const char* stage, bool success) {
    CMP_FACADE* facade = env.get_facade();
    if (facade != nullptr && facade->get_current_stage_name() == stage)
        facade->end_compile_stage(stage, success);
}

// On null, status holds what the command must return, either from the creation or TCL_ERROR when
// the environment has gone since. The split report is made before the creation, so it exists even
// when the creation fails.
FIT2_ENV* fit2_create_stage_netlist(Tcl_Interp* interp, const char* stage, const ATCL_ARGS& args,
                                    int* status) {
    frpt_create_split_fit_message_report(stage);
    if (!fit2_run_create_fitter_netlist(interp, stage, args, status))
        return nullptr;
    // A trace of the creation may have ended the netlist again.
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr)
        *status = TCL_ERROR;
    else
        env->note_stage_facade();
    return env;
}

// The commands below share this shape: the frame processes the arguments and hands them to the
// lambda, and the profile bin lives until the function returns, so it covers both steps.
int fit2_tcl_fit_plan(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_fit_plan", k_other, "Periphery Placement");
    return fit2_handler_frame(fit2_process_fit_plan_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return fit_plan(interp, args); });
}

int fit2_tcl_fit_drafton_init(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_fit_drafton_init", k_other);
    return fit2_handler_frame(fit2_process_fit_drafton_init_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return fit_drafton_init(interp, args); });
}

int fit2_tcl_fit_place_init(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_fit_place_init", k_other);
    return fit2_handler_frame(fit2_process_fit_place_init_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return fit_place_init(interp, args); });
}

// Needs the place stage that fit_place_init sets up; the work function refuses in other stages.
int fit2_tcl_fit_place_auto(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_fit_place_auto", k_other, "Place");
    return fit2_handler_frame(fit2_process_fit_place_auto_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return fit_place_auto(interp, args); });
}

int fit2_tcl_fit_place_commit(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_PROFILE_BIN bin("fit2_fit_place_commit", k_other, "Commit Place");
    return fit2_handler_frame(fit2_process_fit_place_commit_args, objc, objv,
                              [interp](const ATCL_ARGS& args) { return fit_place_commit(interp, args); });
}

// Asks about the environment's current stage only; it does not tell whether that stage's work was
// done or succeeded.
int fit2_tcl_fit_in_plan_stage(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return stage_query(interp, fit2_process_fit_in_plan_stage_args, objc, objv, FIT2_ENV::PLAN);
}

int fit2_tcl_fit_in_place_stage(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return stage_query(interp, fit2_process_fit_in_place_stage_args, objc, objv, FIT2_ENV::PLACE);
}
