// The host's side of fitdriver's Tcl package: "package require ::korvane::fitter" loads the statically
// declared package Fitter, whose commands get their rows here. The placer's package "iofloor_fitter",
// which the fitter requires when it first creates its netlist, answers that no interactive periphery
// placer is loaded.
#include <tcl.h>

#include <string>

#include "fit2_tcl_sys.h"
#include "host_commands.h"
#include "host_preconditions.h"

namespace host_cmd_fit2 {

using namespace HOST_NEEDS;

// The fitter loads, owns and releases the design its netlist is made from, on the project's device; its
// commands refuse a missing project and netlist themselves, after their options.
constexpr unsigned LOADS_ITS_OWN = HOST_NEED_NO_SHELL_DESIGN | HOST_NEED_NO_BRIDGE_DEVICE | CHANGES_SESSION;
// The netlist and stage commands go on with the netlist after the Tcl they evaluate: the stage's set-up
// script, the placer's package, the flow script's checks, a commit the flow script may wrap. The
// forwarding commands hold nothing: their procedures may end the netlist.
constexpr unsigned USES = HOST_USES_NETLIST;
constexpr unsigned QUERY = HOST_NESTED_OK;

struct FITTER_ROW {
    const char* command;
    unsigned needs;
};

constexpr FITTER_ROW k_rows[] = {
    {"create_fitter_netlist", LOADS_ITS_OWN | USES},
    {"commit_fitter_netlist", CHANGES_SESSION | USES},
    {"write_fitter_report", CHANGES_SESSION | USES},
    {"delete_fitter_netlist", CHANGES_SESSION | USES},
    {"fit_plan", LOADS_ITS_OWN | USES},
    {"fit_drafton_init", LOADS_ITS_OWN | USES},
    {"fit_in_plan_stage", QUERY},
    {"fit_in_place_stage", QUERY},
    {"fit_place", LOADS_ITS_OWN},
    {"fit_bsyn_unit", CHANGES_SESSION | USES},
    {"fit_global_route", LOADS_ITS_OWN},
    {"fit_route", LOADS_ITS_OWN},
    {"fit_retime", LOADS_ITS_OWN},
    {"fit_fastforward", LOADS_ITS_OWN},
    {"fit_finalize", LOADS_ITS_OWN},
    {"fit_place_init", LOADS_ITS_OWN | USES},
    {"fit_place_commit", CHANGES_SESSION | USES},
    {"fit_global_route_init", LOADS_ITS_OWN | USES},
    {"fit_route_init", LOADS_ITS_OWN | USES},
    {"fit_global_route_commit", CHANGES_SESSION | USES},
    {"fit_route_commit", CHANGES_SESSION | USES},
    {"fit_retime_init", LOADS_ITS_OWN | USES},
    {"fit_retime_commit", CHANGES_SESSION | USES},
    {"fit_fastforward_init", LOADS_ITS_OWN | USES},
    {"fit_fastforward_commit", CHANGES_SESSION | USES},
    {"fit_finalize_init", LOADS_ITS_OWN | USES},
    {"fit_finalize_commit", CHANGES_SESSION | USES},
    {"fit_place_auto", CHANGES_SESSION | USES},
    {"fit_global_route_auto", CHANGES_SESSION | USES},
    {"fit_route_auto", CHANGES_SESSION | USES},
    {"fit_retime_auto", CHANGES_SESSION | USES},
    {"fit_fastforward_auto", CHANGES_SESSION | USES},
    {"fit_finalize_auto", CHANGES_SESSION | USES},
    {"fit_is_28nm", QUERY},
    {"fit_process_regtest_mode", NOTHING},
    {"fitter_netlist_exists", QUERY},
    {"fit2_gui_cmd", NOTHING},
    {"fit_supports_tcl_fitter_flow", QUERY},
    {"import_fitter_constraints", CHANGES_SESSION | USES},
    {"write_per_stage_report", CHANGES_SESSION | USES},
    {"is_veltra_retimer_enabled_in_fitter_flow", QUERY},
    {"full_fit_init", LOADS_ITS_OWN},
    {"full_fit_uninit", NOTHING},
};

int register_commands(Tcl_Interp* interp) {
    // Named here so that the shell links fitdriver even where unused libraries are dropped.
    Tcl_StaticPackage(nullptr, "Fitter", Fitter_Init, nullptr);
    for (const FITTER_ROW& row : k_rows) {
        Tcl_ObjCmdProc* handler = fit2_tcl_handler(row.command);
        if (handler == nullptr) {
            Tcl_SetObjResult(
                interp,
                Tcl_NewStringObj((std::string("the fitter has no command ") + row.command).c_str(), -1));
            return TCL_ERROR;
        }
        host_set_command_needs(handler, row.needs);
    }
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
