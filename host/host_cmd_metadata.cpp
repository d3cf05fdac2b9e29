// Host command over exported-partition metadata: where the metadata of a partition of the loaded
// design is gathered.
#include <tcl.h>

#include <string>

#include "core_fio.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_kcd.h"
#include "store_kdb.h"

namespace host_cmd_metadata {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// khd_metadata_work_directory NAME: the metadata work directory beside the current state of the
// loaded design's partition NAME (by partition name), whether or not it exists yet.
int cmd_work_directory(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return fail(interp, "usage: khd_metadata_work_directory name");
    const std::string name = Tcl_GetString(objv[1]);
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    if (kdb == nullptr)
        return fail(interp, "no design database is open");
    for (const KHD_PARTITION& partition : KHD_ROOT::get().get_design("")->get_partitions()) {
        if (partition.get_partition_name() != name)
            continue;
        const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        if (state == nullptr)
            return fail(interp, "partition \"" + name + "\" has no database state");
        const FIO_PATH work =
            kdb->get_state_directory(state->get_path()).joined(".temp/" + KHD_METADATA_STATE::MODEL_NAME);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(work.fullpath().c_str(), -1));
        return TCL_OK;
    }
    return fail(interp, "no partition \"" + name + "\" in the loaded design");
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_metadata_work_directory", cmd_work_directory,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_metadata
