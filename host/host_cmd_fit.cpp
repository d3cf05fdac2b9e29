// The stand-in fitter's stage work on the compile's loaded design, and the IPC switch and error count of
// the stage script: sample_fit_stage placed|routed, host_ipc_mode on|off, host_error_count.
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_atcl.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "placer_fdrgn.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"

namespace {

int fit_error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// sample_fit_stage placed|routed: places every unplaced atom of the loaded design on a free site of its
// type; for "routed" also routes every net not yet routed into the flat block's chip routing and maps
// the partition outputs that routing carries, as the fitter's routing does. Returns
// "placed N atoms" or "placed N atoms, routed M nets".
int cmd_sample_fit_stage(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string stage = objc == 2 ? Tcl_GetString(objv[1]) : "";
    if (stage != "placed" && stage != "routed")
        return fit_error(interp, "usage: sample_fit_stage placed|routed");
    KHD_ROOT& root = KHD_ROOT::get();
    KHD_DESIGN& design = *root.get_design("");
    if (!design.get_flat().has_chip_db())
        return fit_error(interp, "the flat block has no chip database");
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DYGR_DIE_INFO* die = device != nullptr && device->get_die_info() != nullptr
                             ? device->get_die_info()->get_dygr_die_info()
                             : nullptr;
    if (die == nullptr || !die->load_data(DEV_DIE_INFO_TYPE_PLACE) ||
        !die->load_data(DEV_DIE_INFO_TYPE_ROUTE))
        return fit_error(interp, "the device's placement and routing data cannot be loaded");

    if (die->get_blacklisting() == nullptr)
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);

    std::vector<FDRGN_FIT_PARTITION> partitions;
    std::vector<const CDB_ATOM_NETLIST*> netlists;
    for (KHD_PARTITION& partition : design.get_partitions()) {
        KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            continue;
        FDRGN_FIT_PARTITION p{&state.get_netlist(), std::nullopt};
        if (const ACF_ASSIGNMENT* region = KHD_UTILS::get_acf_instance_assignment(
                ACF_VARIABLE_TYPE_PLACE_REGION, partition.get_hpath())) {
            p.region = fdrgn_fit_parse_region(region->get_value());
            if (!p.region)
                return fit_error(interp, "partition " + partition.get_hpath() + ": placement region \"" +
                                             region->get_value() + "\" is not \"x1 y1 x2 y2\"");
        }
        partitions.push_back(p);
        netlists.push_back(p.netlist);
    }

    std::string problem;
    const int placed = fdrgn_fit_place(partitions, *die, die->get_blacklisting(), problem);
    if (placed < 0)
        return fit_error(interp, "placement failed: " + problem);
    std::string result = "placed " + std::to_string(placed) + " atoms";
    if (stage == "routed") {
        const int routed = fdrgn_fit_route_and_map(netlists, *die, die->get_blacklisting(),
                                                   design.get_flat().get_chip_db(), problem);
        if (routed < 0)
            return fit_error(interp, "routing failed: " + problem);
        result += ", routed " + std::to_string(routed) + " nets";
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.c_str(), -1));
    return TCL_OK;
}

// host_ipc_mode on|off: whether the process runs under the GUI, which reads its status lines.
int cmd_host_ipc_mode(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string mode = objc == 2 ? Tcl_GetString(objv[1]) : "";
    if (mode != "on" && mode != "off")
        return fit_error(interp, "usage: host_ipc_mode on|off");
    MSG_DISPLAY::m_ipc_mode = mode == "on";
    kexe_set_ipc_mode(MSG_DISPLAY::m_ipc_mode, false);
    atcl_set_ipc_sh_mode(MSG_DISPLAY::m_ipc_mode);
    return TCL_OK;
}

// host_error_count: the number of error messages posted in this process.
int cmd_host_error_count(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return fit_error(interp, "usage: host_error_count");
    Tcl_SetObjResult(interp, Tcl_NewIntObj(msg_error_count()));
    return TCL_OK;
}

int register_fit_commands(Tcl_Interp* interp) {
    host_create_command(interp, "sample_fit_stage", cmd_sample_fit_stage,
                        HOST_NEEDS::NORMAL_LOAD | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "host_ipc_mode", cmd_host_ipc_mode, HOST_NEEDS::NOTHING);
    host_create_command(interp, "host_error_count", cmd_host_error_count, HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP fit_commands(register_fit_commands);

}  // namespace
