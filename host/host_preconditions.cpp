// The shell's one check before each of its commands: what the command needs of the session, asked of
// the live objects (the project, the compile's design and its engine, the fitter environment, the
// partition mount, the bridge's device) each time, never of flags kept beside them, and whether a
// command running around it holds the session. The check is the command's own procedure,
// which calls the body after it, so the command keeps it under another name or in a namespace and
// nothing runs between the two.
#include "host_preconditions.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_block_mapper_sys.h"
#include "bsgi_compiler_proxy_sys.h"
#include "core_atcl.h"
#include "core_atcl_permit.h"
#include "devstore_dbcm.h"
#include "fit2_env_sys.h"
#include "host_commands.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_tcl_filesystem_sys.h"
#include "store_hdb.h"
#include "sysrt_pjc.h"

namespace {

struct ROW {
    Tcl_ObjCmdProc* body;
    ClientData data;
    unsigned needs;
};

using ROW_KEY = std::pair<Tcl_ObjCmdProc*, ClientData>;

// Rows stay for the life of the process: a command's procedure holds its row's address.
std::map<ROW_KEY, ROW>& rows() {
    static std::map<ROW_KEY, ROW> table;
    return table;
}

// The checked commands whose bodies are running, innermost last, each with the name it was called by.
struct RUNNING {
    const ROW* row;
    Tcl_Obj* name;
};

std::vector<RUNNING>& running() {
    static std::vector<RUNNING> stack;
    return stack;
}

// What a holder uses, the most particular first.
const char* used_by(unsigned needs) {
    if ((needs & HOST_USES_NETLIST) != 0)
        return "the fitter netlist";
    if ((needs & HOST_USES_DESIGN) != 0)
        return "the design";
    return "the project";
}

// The refusal of a nested call inside a holder; empty when none runs, the row allows it or the
// evaluation around it permits this call.
std::string nested_refusal(const std::string& command, const ROW& row, int objc, Tcl_Obj* const objv[]) {
    constexpr unsigned uses_any = HOST_USES_PROJECT | HOST_USES_DESIGN | HOST_USES_NETLIST;
    if ((row.needs & HOST_NESTED_OK) != 0)
        return "";
    for (auto it = running().rbegin(); it != running().rend(); ++it) {
        if ((it->row->needs & uses_any) == 0)
            continue;
        if (ATCL_NESTED_PERMIT::take(row.body, objc, objv))
            return "";
        const std::string holder = Tcl_GetString(it->name);
        return command + " cannot run inside " + holder + ": " + holder + " still uses " +
               used_by(it->row->needs);
    }
    return "";
}

const char* load_type_name(KHD_DATABASE_UTILS::LOAD_TYPE type) {
    switch (type) {
        case KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL:
            return "normal";
        case KHD_DATABASE_UTILS::LOAD_TYPE::LIGHT:
            return "light";
        case KHD_DATABASE_UTILS::LOAD_TYPE::GUI_FLAT_ONLY:
            return "flat";
    }
    return "unknown";
}

// The snapshot the checks of khd_run_checks run at: its -snapshot value, else the current snapshot;
// empty for a chain other than the one before a commit, or words the command itself refuses.
std::optional<KHD_SNAPSHOT> checked_snapshot(KHD_DESIGN& design, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2 || std::strcmp(Tcl_GetString(objv[1]), "pre-commit") != 0)
        return std::nullopt;
    if (objc == 2)
        return design.get_db_utils().get_current_snapshot();
    if (objc != 4 || std::strcmp(Tcl_GetString(objv[2]), "-snapshot") != 0 || *Tcl_GetString(objv[3]) == '\0')
        return std::nullopt;
    const std::optional<KHD_SNAPSHOT> snapshot = khd_parse_snapshot_name(Tcl_GetString(objv[3]));
    if (!snapshot || *snapshot < KHD_SNAPSHOT::SOURCE || *snapshot > KHD_SNAPSHOT::FINALIZED)
        return std::nullopt;
    return snapshot;
}

std::string refusal(const std::string& command, const ROW& row, int objc, Tcl_Obj* const objv[]) {
    const unsigned needs = row.needs;
    if ((needs & HOST_NEED_NO_MOUNT) != 0 && KHD_TCL_FILESYSTEM_MOUNT_PROXY::is_mounted())
        return command + " cannot run inside a script of khd_vfs_eval: the partition is mounted";
    if (std::string nested = nested_refusal(command, row, objc, objv); !nested.empty())
        return nested;
    if ((needs & HOST_NEED_NO_BRIDGE_DEVICE) != 0) {
        const DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
        if (manager != nullptr && manager->get_name() == "korvane_bsg_instance")
            return "a device loaded by bsgi_load_device is current: start a new shell";
    }
    if ((needs & HOST_NEED_PROJECT) != 0 && PJC_PROJECT::get_current_project() == nullptr)
        return "no project is open: call project_open first";
    constexpr unsigned asks_design = HOST_NEED_DESIGN | HOST_NEED_LOADED | HOST_NEED_NOT_LIGHT |
                                     HOST_NEED_NOT_FLAT | HOST_NEED_NO_SHELL_DESIGN |
                                     HOST_NEED_PLACED_FOR_ROUTED_CHECKS;
    KHD_ROOT& root = KHD_ROOT::get();
    if ((needs & (asks_design | HOST_NEED_DATABASE)) != 0 && PJC_PROJECT::get_current_project() != nullptr &&
        root.ensure_initialized() && root.get_kdb_service() == nullptr)
        return "the open project's design database did not start: project_close, put right what project_open "
               "reported and open the project again";
    KHD_DESIGN* design = (needs & asks_design) != 0 && PJC_PROJECT::get_current_project() != nullptr &&
                                 root.ensure_initialized() && root.has_design("")
                             ? root.get_design("")
                             : nullptr;
    const bool loaded = design != nullptr && design->get_db_utils().is_loaded();
    if ((needs & HOST_NEED_LOADED) != 0 && !loaded)
        return "no design is loaded: call khd_design_load first";
    if ((needs & HOST_NEED_DESIGN) != 0 && design == nullptr)
        return "no design is open: call khd_design_open or khd_design_load first";
    if (loaded) {
        const KHD_DATABASE_UTILS::LOAD_TYPE type = design->get_db_utils().get_load_type();
        if (((needs & HOST_NEED_NOT_LIGHT) != 0 && type == KHD_DATABASE_UTILS::LOAD_TYPE::LIGHT) ||
            ((needs & HOST_NEED_NOT_FLAT) != 0 && type == KHD_DATABASE_UTILS::LOAD_TYPE::GUI_FLAT_ONLY))
            return std::string("the design is not loaded in normal mode: it is loaded with -type ") +
                   load_type_name(type) + "; call khd_design_unload, then khd_design_load -type normal";
    }
    if ((needs & HOST_NEED_NO_NETLIST) != 0 && FIT2_ENV::exists(nullptr))
        return "a fitter netlist is alive: delete_fitter_netlist first";
    if ((needs & HOST_NEED_NO_SHELL_DESIGN) != 0 && design != nullptr && !FIT2_ENV::exists(nullptr))
        return "the design is open in the shell: khd_design_unload or khd_design_close it first, the fitter "
               "loads its own";
    if ((needs & HOST_NEED_PLACED_FOR_ROUTED_CHECKS) != 0 && loaded) {
        const std::optional<KHD_SNAPSHOT> snapshot = checked_snapshot(*design, objc, objv);
        if (snapshot && *snapshot >= KHD_SNAPSHOT::ROUTED &&
            design->get_flat().get_hdb().complete_successfully() &&
            KHD_CHECK_DESIGN::has_unplaced_atoms(*design))
            return "the design has unplaced atoms: the checks before a commit at snapshot " +
                   snapshot->to_string() + " need it placed";
    }
    if ((needs & HOST_NEED_BRIDGE_DESIGN_PLACED) != 0 && BSGI_COMPILER_PROXY::s_instance != nullptr &&
        PJC_PROJECT::get_current_project() != nullptr && root.ensure_initialized() && root.has_design("") &&
        BSGI_COMPILER_PROXY::s_instance->bcm_data_available())
        return bsgi_unplaced_atom_refusal();
    return "";
}

// The procedure of every command with a row: the row's check, then its body.
int checked_call(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const ROW& row = *static_cast<const ROW*>(data);
    const std::string text = refusal(Tcl_GetString(objv[0]), row, objc, objv);
    if (!text.empty()) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
        return TCL_ERROR;
    }
    struct RUN {
        explicit RUN(RUNNING entry) { running().push_back(entry); }
        ~RUN() { running().pop_back(); }
        RUN(const RUN&) = delete;
        RUN& operator=(const RUN&) = delete;
    } run({&row, objv[0]});
    return row.body(row.data, interp, objc, objv);
}

ROW* find_row(Tcl_ObjCmdProc* proc, ClientData data) {
    auto it = rows().find({proc, data});
    return it != rows().end() ? &it->second : nullptr;
}

// The Tcl layer's creator of the packages' commands: a command without a row of its own gets an empty
// one, so that it is refused inside a holder like any other.
Tcl_Command create_package_command(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc,
                                   ClientData data) {
    ROW* row = find_row(proc, data);
    if (row == nullptr) {
        host_set_command_needs(proc, HOST_NEEDS::NOTHING, data);
        row = find_row(proc, data);
    }
    return Tcl_CreateObjCommand(interp, name, checked_call, row, nullptr);
}

}  // namespace

Tcl_Command host_create_command(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc, unsigned needs,
                                ClientData data) {
    host_set_command_needs(proc, needs, data);
    return Tcl_CreateObjCommand(interp, name, checked_call, find_row(proc, data), nullptr);
}

void host_set_command_needs(Tcl_ObjCmdProc* proc, unsigned needs, ClientData data) {
    rows()[{proc, data}] = ROW{proc, data, needs};
}

void host_install_preconditions() {
    atcl_set_command_creator(create_package_command);
}
