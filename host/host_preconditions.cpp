// The shell's one check before every command: what each command needs of the session, asked of the
// live objects (the project, the compile's design and its engine, the fitter environment, the partition
// mount, the bridge's device) each time, never of flags kept beside them. A command's row is kept by its
// procedure, so that the same command under another name or in a namespace meets the same check.
#include "host_preconditions.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

using ROW_KEY = std::pair<Tcl_ObjCmdProc*, ClientData>;

std::map<ROW_KEY, unsigned>& rows() {
    static std::map<ROW_KEY, unsigned> table;
    return table;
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

std::string refusal(const std::string& command, unsigned needs, int objc, Tcl_Obj* const objv[]) {
    if ((needs & HOST_NEED_NO_MOUNT) != 0 && KHD_TCL_FILESYSTEM_MOUNT_PROXY::is_mounted())
        return command + " cannot run inside a script of khd_vfs_eval: the partition is mounted";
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
    return "";
}

// The names of Tcl's own commands, which the host may wrap ("load") and a mount replaces ("open").
std::unordered_set<std::string>& tcl_command_names() {
    static std::unordered_set<std::string> names;
    return names;
}

// Whether the command's procedure is Tcl's own (a built-in, a proc, an alias or an ensemble).
bool is_tcl_own(Tcl_ObjCmdProc* proc) {
    static std::unordered_map<Tcl_ObjCmdProc*, bool> known;
    auto it = known.find(proc);
    if (it != known.end())
        return it->second;
    Dl_info tcl{}, of_proc{};
    const bool own = dladdr(reinterpret_cast<void*>(&Tcl_CreateObjCommand), &tcl) != 0 &&
                     dladdr(reinterpret_cast<void*>(proc), &of_proc) != 0 &&
                     tcl.dli_fbase == of_proc.dli_fbase;
    known.emplace(proc, own);
    return own;
}

int check(ClientData, Tcl_Interp* interp, int, const char*, Tcl_Command token, int objc,
          Tcl_Obj* const objv[]) {
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfoFromToken(token, &info) == 0 || info.objProc == nullptr)
        return TCL_OK;
    const char* name = Tcl_GetCommandName(interp, token);
    auto row = rows().find({info.objProc, info.objClientData});
    if (row == rows().end())
        row = rows().find({info.objProc, nullptr});
    std::string text;
    if (row != rows().end())
        text = refusal(name, row->second, objc, objv);
    else if (tcl_command_names().count(name) == 0 && !is_tcl_own(info.objProc))
        text = std::string(name) + " has no precondition in this shell: it is refused";
    if (text.empty())
        return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

}  // namespace

Tcl_Command host_create_command(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc, unsigned needs,
                                ClientData data) {
    host_set_command_needs(proc, needs, data);
    return Tcl_CreateObjCommand(interp, name, proc, data, nullptr);
}

void host_set_command_needs(Tcl_ObjCmdProc* proc, unsigned needs, ClientData data) {
    rows()[{proc, data}] = needs;
}

void host_install_preconditions(Tcl_Interp* interp) {
    Tcl_Interp* plain = Tcl_CreateInterp();
    if (Tcl_Eval(plain, "info commands") == TCL_OK) {
        Tcl_Obj* list = Tcl_GetObjResult(plain);
        int count = 0;
        Tcl_Obj** names = nullptr;
        Tcl_ListObjGetElements(nullptr, list, &count, &names);
        for (int i = 0; i < count; ++i)
            tcl_command_names().insert(Tcl_GetString(names[i]));
    }
    Tcl_DeleteInterp(plain);
    Tcl_CreateObjTrace(interp, 0, TCL_ALLOW_INLINE_COMPILATION, check, nullptr, nullptr);
}
