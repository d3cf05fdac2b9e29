// Host commands over the design rule checks of the compile's loaded design: the check chains around a
// commit, the partition directive rules, and the designhub debug lines the rules leave.
#include <tcl.h>

#include <optional>
#include <string>

#include "core_msg.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_check_design_sys.h"
#include "khd_cli_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "store_kdb.h"

namespace host_cmd_checks {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// The snapshot named by the value, else the engine's current one.
std::optional<KHD_SNAPSHOT> snapshot_of(Tcl_Interp* interp, KHD_DESIGN& design, const char* text) {
    if (text == nullptr)
        return design.get_db_utils().get_current_snapshot();
    return host_snapshot(interp, text);
}

// khd_run_checks pre-commit|post-commit ?-snapshot S?: the chain run before, respectively after, a
// stage's commit, at S or the current snapshot; returns its result.
int cmd_run_checks(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* usage = "usage: khd_run_checks pre-commit|post-commit ?-snapshot name?";
    if (objc != 2 && objc != 4)
        return fail(interp, usage);
    const std::string which = Tcl_GetString(objv[1]);
    if (which != "pre-commit" && which != "post-commit")
        return fail(interp, "bad chain \"" + which + "\": must be pre-commit or post-commit");
    if (objc == 4 && std::string(Tcl_GetString(objv[2])) != "-snapshot")
        return fail(interp, usage);
    KHD_DESIGN* design = &host_design();
    const std::optional<KHD_SNAPSHOT> snapshot =
        snapshot_of(interp, *design, objc == 4 ? Tcl_GetString(objv[3]) : nullptr);
    if (!snapshot)
        return TCL_ERROR;
    // The post-commit chain compares each partition's routing with the flat block's.
    if (which == "post-commit")
        for (const KHD_PARTITION& partition : design->get_partitions())
            if (!partition.get_state(KHD_PARTITION::s_unspecified).has_routing())
                return fail(interp, "partition \"" + partition.get_partition_name() +
                                        "\" has no routing at the loaded snapshot " +
                                        design->get_db_utils().get_loaded_snapshot().to_string() +
                                        ": the post-commit checks follow a fitter stage's commit");
    const bool ok = which == "pre-commit"
                        ? KHD_CHECK_DESIGN::fit_pre_commit_design_check(*design, *snapshot)
                        : KHD_CHECK_DESIGN::fit_post_commit_design_check(*design, *snapshot);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(ok ? 1 : 0));
    return TCL_OK;
}

// khd_check_directives ?-preserve value ...? ?-snapshot S? ?-as_warning?: the partition directive rules
// at S (or the current snapshot), the values added first as command-line "preserve" values (kept until
// the project closes unless the rules refused); returns their result.
int cmd_check_directives(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* usage = "usage: khd_check_directives ?-preserve value ...? ?-snapshot name? ?-as_warning?";
    std::vector<std::string> preserves;
    const char* snapshot_text = nullptr;
    bool as_warning = false;
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (option == "-as_warning")
            as_warning = true;
        else if (option == "-preserve" && i + 1 < objc)
            preserves.push_back(Tcl_GetString(objv[++i]));
        else if (option == "-snapshot" && i + 1 < objc)
            snapshot_text = Tcl_GetString(objv[++i]);
        else
            return fail(interp, usage);
    }
    KHD_DESIGN* design = &host_design();
    const std::optional<KHD_SNAPSHOT> snapshot = snapshot_of(interp, *design, snapshot_text);
    if (!snapshot)
        return TCL_ERROR;
    for (const std::string& value : preserves)
        KHD_CLI::get().add("preserve", value);
    const bool ok =
        design->get_db_utils().check_for_bad_preserve_or_kdb_file_partition_directives(*snapshot, as_warning);
    // Refused values would refuse every later load: they are not kept.
    if (!ok)
        for (const std::string& value : preserves)
            KHD_CLI::get().remove("preserve", value);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(ok ? 1 : 0));
    return TCL_OK;
}

// khd_debug_lines ?-clear? ?pattern?: the designhub debug lines recorded so far that match the glob
// pattern (all without one), one per list element; -clear forgets them afterwards.
int cmd_debug_lines(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    bool clear = false;
    const char* pattern = nullptr;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word == "-clear")
            clear = true;
        else if (pattern == nullptr)
            pattern = Tcl_GetString(objv[i]);
        else
            return fail(interp, "usage: khd_debug_lines ?-clear? ?pattern?");
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && (pattern == nullptr || Tcl_StringMatch(line.text.c_str(), pattern)))
            Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(line.text.c_str(), -1));
    if (clear)
        msg_clear_debug_lines();
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// khd_list_predecessors stage snapshot: the debug listing of the predecessors of the flat block's
// state at the snapshot.
int cmd_list_predecessors(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3)
        return fail(interp, "usage: khd_list_predecessors stage snapshot");
    KHD_DESIGN* design = &host_design();
    KHD_DEBUG::output_partition_tree_predecessors_for_debugging(
        Tcl_GetString(objv[1]), Tcl_GetString(objv[2]), KDB_PATH(design->get_flat_block_vlnv()));
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_run_checks", cmd_run_checks,
                        HOST_NEEDS::NORMAL_LOAD | HOST_NEED_PLACED_FOR_ROUTED_CHECKS);
    host_create_command(interp, "khd_check_directives", cmd_check_directives, HOST_NEEDS::DESIGN_LOADED);
    host_create_command(interp, "khd_debug_lines", cmd_debug_lines, HOST_NESTED_OK);
    host_create_command(interp, "khd_list_predecessors", cmd_list_predecessors,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP group(register_commands);

}  // namespace host_cmd_checks
