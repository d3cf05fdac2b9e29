// The host's side of fitdriver's Tcl package: "package require ::korvane::fitter" loads the statically
// declared package Fitter.
#include <tcl.h>

#include "fit2_tcl_sys.h"
#include "host_commands.h"

namespace host_cmd_fit2 {

int register_commands(Tcl_Interp* interp) {
    // Named here so that the shell links fitdriver even where unused libraries are dropped.
    Tcl_StaticPackage(nullptr, "Fitter", Fitter_Init, nullptr);
    return Tcl_Eval(interp, "package ifneeded ::korvane::fitter 1.0 {load {} Fitter}");
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_fit2
