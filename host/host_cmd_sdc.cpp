// Host commands over the settings-file re-read and the design's constraint files: the re-read of
// global and instance assignments, the SDC files in read order and a partition's SDC model files.
#include <tcl.h>

#include <sstream>
#include <string>

#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_design_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"

namespace host_cmd_sdc {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// khd_reread_global_assignments: the flat block's global assignments again from the settings.
int cmd_reread_global(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return fail(interp, "usage: khd_reread_global_assignments");
    KHD_DESIGN* design = &host_design();
    khd_reread_global_asgns_from_ksf(design->get_flat().get_hdb());
    return TCL_OK;
}

// khd_reread_instance_assignments -tool NAME -snapshot NAME: the instance re-read into the top
// partition's namespace as the tool does it at the snapshot; returns whether it succeeded.
int cmd_reread_instance(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string usage = "usage: khd_reread_instance_assignments -tool name -snapshot name";
    std::string tool, snapshot_text;
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (i + 1 == objc || (option != "-tool" && option != "-snapshot"))
            return fail(interp, usage);
        (option == "-tool" ? tool : snapshot_text) = Tcl_GetString(objv[++i]);
    }
    if (tool.empty() || snapshot_text.empty())
        return fail(interp, usage);
    const std::optional<KHD_SNAPSHOT> parsed = host_snapshot(interp, snapshot_text);
    if (!parsed)
        return TCL_ERROR;
    const KHD_SNAPSHOT snapshot = *parsed;
    KHD_DESIGN* design = &host_design();
    HDB_NAMESPACE& top = design->get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb();
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(khd_reread_instance_asgns_from_ksf(tool, snapshot, top)));
    return TCL_OK;
}

// khd_sdc_files ?-partition NAME?: "SDC files in read order:" with one line per file (number, file as
// written, partition or "global"); with a partition, the files of its SDC model instead, the models
// filled first.
int cmd_sdc_files(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string partition_name;
    for (int i = 1; i < objc; ++i) {
        if (std::string(Tcl_GetString(objv[i])) != "-partition" || i + 1 == objc)
            return fail(interp, "usage: khd_sdc_files ?-partition name?");
        partition_name = Tcl_GetString(objv[++i]);
    }
    KHD_DESIGN* design = &host_design();
    std::ostringstream out;
    if (!partition_name.empty()) {
        const KHD_PARTITION* found = nullptr;
        for (const KHD_PARTITION& partition : design->get_partitions())
            if (partition.get_partition_name() == partition_name)
                found = &partition;
        if (found == nullptr)
            return fail(interp, "no partition \"" + partition_name + "\"");
        // The models are filled from the partitions' constraint file records first, as the listing of
        // the whole design fills them.
        if (!KHD_SDC_DIR_MODEL_UTILS::move_from_src_to_models())
            return fail(interp, "the SDC models of the design cannot be refilled");
        out << "SDC model files of " << partition_name << ":";
        for (const std::string& path : KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(*found))
            out << "\n  " << path;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
        return TCL_OK;
    }
    const auto files =
        KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&design->get_flat().get_hdb(), true, false);
    if (!files)
        return fail(interp, "the SDC models of the design cannot be refilled");
    out << "SDC files in read order:";
    for (const KHD_SDC_FILE_INTERFACE& entry : *files)
        out << "\n  " << entry.order << " " << entry.file->get_unmodified_filename() << " "
            << (entry.partition ? entry.partition->get_partition_name() : std::string("global"));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_reread_global_assignments", cmd_reread_global,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_reread_instance_assignments", cmd_reread_instance,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEED_NOT_FLAT | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_sdc_files", cmd_sdc_files,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEED_NOT_FLAT);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_sdc
