// Host commands over designhub's Tcl filesystem and statistics dumps: a script run with a partition's
// SDC files mounted, as entity-bound SDC files run; the partition statistics and the design statistics
// document.
#include <tcl.h>

#include <sstream>
#include <string>

#include "core_msg.h"
#include "khd_debug_sys.h"

#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_tcl_filesystem_sys.h"

namespace host_cmd_vfs {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// khd_vfs_eval -partition NAME SCRIPT: evaluates the script with the partition mounted; the script's
// result or error is the command's (an error too when the script took a refused command's name).
int cmd_vfs_eval(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 4 || std::string(Tcl_GetString(objv[1])) != "-partition")
        return fail(interp, "usage: khd_vfs_eval -partition name script");
    KHD_DESIGN* design = &host_design();
    const std::string name = Tcl_GetString(objv[2]);
    KHD_PARTITION* partition = nullptr;
    for (KHD_PARTITION& candidate : design->get_partitions())
        if (candidate.get_partition_name() == name)
            partition = &candidate;
    if (partition == nullptr)
        return fail(interp, "no partition \"" + name + "\"");
    // A script inside a mounted script may not mount again.
    if (KHD_TCL_FILESYSTEM_MOUNT_PROXY::is_mounted())
        return fail(interp, "already mounted");
    Tcl_Obj* script = objv[3];
    Tcl_IncrRefCount(script);
    int rc;
    {
        KHD_TCL_FILESYSTEM_MOUNT_PROXY mount(interp, partition);
        rc = Tcl_EvalObjEx(interp, script, 0);
        if (mount.unmount() != TCL_OK)
            rc = TCL_ERROR;
    }
    Tcl_DecrRefCount(script);
    return rc;
}

// khd_partition_stats: the lines dump_design_partition_stat writes to the debug log.
int cmd_partition_stats(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return fail(interp, "usage: khd_partition_stats");
    KHD_DESIGN* design = &host_design();
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(*design);
    std::string text;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD")
            text += (text.empty() ? "" : "\n") + line.text;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

// khd_design_stat -stage TEXT: the design statistics document (JSON).
int cmd_design_stat(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3 || std::string(Tcl_GetString(objv[1])) != "-stage")
        return fail(interp, "usage: khd_design_stat -stage text");
    KHD_DESIGN* design = &host_design();
    std::ostringstream document;
    KHD_DEBUG::dump_design_stat(document, *design, Tcl_GetString(objv[2]));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(document.str().c_str(), -1));
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_vfs_eval", cmd_vfs_eval,
                        HOST_NEEDS::DESIGN_LOADED | HOST_USES_DESIGN | HOST_NESTED_OK);
    host_create_command(interp, "khd_partition_stats", cmd_partition_stats,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NESTED_OK);
    host_create_command(interp, "khd_design_stat", cmd_design_stat,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEED_NOT_FLAT | HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_vfs
