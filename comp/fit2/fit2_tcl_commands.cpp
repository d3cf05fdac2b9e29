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

FIT2_UNAVAILABLE_COMMAND(fit_process_regtest_mode)
