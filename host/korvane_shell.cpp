// The stand-in host: a Tcl 8.6 shell that installs its interpreter in the Tcl layer and offers the
// host's own commands beside the deliverables it loads.
#include <tcl.h>

#include "core_atcl.h"
#include "host_commands.h"

namespace {

int app_init(Tcl_Interp* interp) {
    if (Tcl_Init(interp) != TCL_OK)
        return TCL_ERROR;
    atcl_set_interpreter(interp);
    return host_register_commands(interp);
}

}  // namespace

int main(int argc, char** argv) {
    Tcl_Main(argc, argv, app_init);
    return 0;
}
