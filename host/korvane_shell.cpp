// The stand-in host: a Tcl 8.6 shell that installs its interpreter in the Tcl layer and offers the
// host's own commands beside the deliverables it loads.
#include <tcl.h>

#include "core_atcl.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "sysrt_pjc.h"

namespace {

// A script that stops on an error, or exits with its project open, still closes the project while
// the process-wide services its designs release are alive; static destruction comes too late.
void close_project_at_exit(ClientData) {
    if (PJC_PROJECT::get_current_project() != nullptr)
        PJC_PROJECT::close();
}

int app_init(Tcl_Interp* interp) {
    if (Tcl_Init(interp) != TCL_OK)
        return TCL_ERROR;
    atcl_set_interpreter(interp);
    Tcl_CreateExitHandler(close_project_at_exit, nullptr);
    host_install_preconditions();
    return host_register_commands(interp);
}

}  // namespace

int main(int argc, char** argv) {
    Tcl_Main(argc, argv, app_init);
    return 0;
}
