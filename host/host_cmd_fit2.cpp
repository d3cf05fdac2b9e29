// The host's side of fitdriver's Tcl package: "package require ::korvane::fitter" loads the statically
// declared package Fitter. The placer's package "iofloor_fitter", which the fitter requires when it first
// creates its netlist, answers that no interactive periphery placer is loaded.
#include <tcl.h>

#include "fit2_tcl_sys.h"
#include "host_commands.h"

namespace host_cmd_fit2 {

int register_commands(Tcl_Interp* interp) {
    // Named here so that the shell links fitdriver even where unused libraries are dropped.
    Tcl_StaticPackage(nullptr, "Fitter", Fitter_Init, nullptr);
    if (Tcl_Eval(interp, "package ifneeded ::korvane::fitter 1.0 {load {} Fitter}") != TCL_OK)
        return TCL_ERROR;
    return Tcl_Eval(interp,
                    "package ifneeded iofloor_fitter 1.0 {\n"
                    "    proc ::iofloor_placer_loaded {} {return 0}\n"
                    "    proc ::unload_iofloor_placer {} {}\n"
                    "    package provide iofloor_fitter 1.0\n"
                    "}");
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_fit2
