// The host's side of the regression-test library: the process's regression-test mode and its test
// values, as a regression-test driver sets them before a compiler command runs.
#include <tcl.h>

#include <string>

#include "core_tst.h"
#include "host_commands.h"
#include "host_preconditions.h"

namespace host_cmd_regtest {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// regtest_mode ?on|off?: sets the mode, returns it (1 or 0).
int cmd_regtest_mode(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc > 2)
        return fail(interp, "usage: regtest_mode ?on|off?");
    if (objc == 2) {
        int on = 0;
        if (Tcl_GetBooleanFromObj(interp, objv[1], &on) != TCL_OK)
            return TCL_ERROR;
        tst_set_regtest_mode(on != 0);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(tst_is_regtest_mode() ? 1 : 0));
    return TCL_OK;
}

// regtest_value SECTION KEY ?VALUE?: records the value; without one, returns the list of the values
// set for the key, in order.
int cmd_regtest_value(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3 && objc != 4)
        return fail(interp, "usage: regtest_value SECTION KEY ?VALUE?");
    const std::string section = Tcl_GetString(objv[1]);
    const std::string key = Tcl_GetString(objv[2]);
    if (objc == 4) {
        tst_set_value(section, key, Tcl_GetString(objv[3]));
        return TCL_OK;
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const std::string& value : tst_get_values(section, key))
        Tcl_ListObjAppendElement(interp, list,
                                 Tcl_NewStringObj(value.c_str(), static_cast<int>(value.size())));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "regtest_mode", cmd_regtest_mode, HOST_NEEDS::NOTHING);
    host_create_command(interp, "regtest_value", cmd_regtest_value, HOST_NEEDS::NOTHING);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_regtest
