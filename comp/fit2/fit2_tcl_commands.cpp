// The handlers of the fitter commands. Each processes its arguments first; a command whose work is not
// available yet then answers TCL_ERROR.
#include "core_mem.h"
#include "fit2_env_sys.h"
#include "fit2_tcl_args_auto.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

int fit2_unavailable(const ATCL_ARGS& /*args*/) {
    return TCL_ERROR;
}

}  // namespace

#define FIT2_UNAVAILABLE_COMMAND(command)                                                       \
    int fit2_tcl_##command(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {          \
        return fit2_handler_frame(fit2_process_##command##_args, objc, objv, fit2_unavailable); \
    }

FIT2_UNAVAILABLE_COMMAND(fit_plan)
FIT2_UNAVAILABLE_COMMAND(fit_drafton_init)
FIT2_UNAVAILABLE_COMMAND(fit_in_plan_stage)
FIT2_UNAVAILABLE_COMMAND(fit_in_place_stage)
FIT2_UNAVAILABLE_COMMAND(fit_place)
FIT2_UNAVAILABLE_COMMAND(fit_bsyn_unit)
FIT2_UNAVAILABLE_COMMAND(fit_global_route)
FIT2_UNAVAILABLE_COMMAND(fit_route)
FIT2_UNAVAILABLE_COMMAND(fit_retime)
FIT2_UNAVAILABLE_COMMAND(fit_fastforward)
FIT2_UNAVAILABLE_COMMAND(fit_finalize)
FIT2_UNAVAILABLE_COMMAND(fit_place_init)
FIT2_UNAVAILABLE_COMMAND(fit_place_commit)
FIT2_UNAVAILABLE_COMMAND(fit_global_route_init)
FIT2_UNAVAILABLE_COMMAND(fit_route_init)
FIT2_UNAVAILABLE_COMMAND(fit_global_route_commit)
FIT2_UNAVAILABLE_COMMAND(fit_route_commit)
FIT2_UNAVAILABLE_COMMAND(fit_retime_init)
FIT2_UNAVAILABLE_COMMAND(fit_retime_commit)
FIT2_UNAVAILABLE_COMMAND(fit_fastforward_init)
FIT2_UNAVAILABLE_COMMAND(fit_fastforward_commit)
FIT2_UNAVAILABLE_COMMAND(fit_finalize_init)
FIT2_UNAVAILABLE_COMMAND(fit_finalize_commit)
FIT2_UNAVAILABLE_COMMAND(fit_place_auto)
FIT2_UNAVAILABLE_COMMAND(fit_global_route_auto)
FIT2_UNAVAILABLE_COMMAND(fit_route_auto)
FIT2_UNAVAILABLE_COMMAND(fit_retime_auto)
FIT2_UNAVAILABLE_COMMAND(fit_fastforward_auto)
FIT2_UNAVAILABLE_COMMAND(fit_finalize_auto)
FIT2_UNAVAILABLE_COMMAND(fit_is_28nm)
FIT2_UNAVAILABLE_COMMAND(fit2_gui_cmd)
FIT2_UNAVAILABLE_COMMAND(fit_supports_tcl_fitter_flow)
FIT2_UNAVAILABLE_COMMAND(write_per_stage_report)
FIT2_UNAVAILABLE_COMMAND(is_veltra_retimer_enabled_in_fitter_flow)
FIT2_UNAVAILABLE_COMMAND(full_fit_init)
FIT2_UNAVAILABLE_COMMAND(full_fit_uninit)
