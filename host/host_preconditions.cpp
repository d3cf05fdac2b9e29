// The shell's one check before every command: what each command needs of the session, asked of the
// live objects (the project, the compile's design and its engine, the fitter environment, the partition
// mount) each time, never of flags kept beside them.
#include "host_preconditions.h"

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "fit2_env_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_tcl_filesystem_sys.h"
#include "sysrt_pjc.h"

namespace {

constexpr unsigned PROJECT = HOST_NEED_PROJECT;
constexpr unsigned DESIGN = HOST_NEED_PROJECT | HOST_NEED_DESIGN;
constexpr unsigned LOADED = DESIGN | HOST_NEED_LOADED;
constexpr unsigned NORMAL = LOADED | HOST_NEED_NORMAL;
constexpr unsigned NO_SHELL_DESIGN = HOST_NEED_NO_SHELL_DESIGN;
constexpr unsigned NO_NETLIST = HOST_NEED_NO_NETLIST;
constexpr unsigned NO_MOUNT = HOST_NEED_NO_MOUNT;
// Commands that make, replace or destroy the project, the design or the fitter netlist.
constexpr unsigned CHANGES = NO_MOUNT;

struct HOST_COMMAND_NEEDS {
    const char* command;
    unsigned needs;
};

// One row per command of the shell and its packages.
constexpr HOST_COMMAND_NEEDS k_needs[] = {
    // hierarchy building and the project
    {"hierarchy_create", HOST_NEED_NOTHING},
    {"hierarchy_partition", HOST_NEED_NOTHING},
    {"kpr_partition_report", HOST_NEED_NOTHING},
    {"project_open", CHANGES},
    {"project_close", CHANGES},
    {"project_report", PROJECT},
    {"hierarchy_from_project", PROJECT},
    {"host_ini_set", HOST_NEED_NOTHING},
    {"host_ipc_mode", HOST_NEED_NOTHING},
    {"regtest_mode", HOST_NEED_NOTHING},
    {"regtest_value", HOST_NEED_NOTHING},
    {"report_output_directory", HOST_NEED_NOTHING},
    // designhub: the design, its engine and its checks
    {"khd_design_open", PROJECT | CHANGES},
    {"khd_design_close", NO_NETLIST | CHANGES},
    {"khd_partition_tree", DESIGN},
    {"khd_partition_utilities", PROJECT},
    {"khd_snapshot_choice", DESIGN},
    {"khd_design_load", PROJECT | NO_NETLIST | CHANGES},
    {"khd_design_unload", PROJECT | NO_NETLIST | CHANGES},
    {"khd_set_current_snapshot", LOADED | NO_NETLIST | CHANGES},
    {"khd_mark_compiled", LOADED | CHANGES},
    {"khd_design_commit", NORMAL | CHANGES},
    {"khd_snapshot_report", PROJECT},
    {"khd_run_checks", LOADED},
    {"khd_check_directives", LOADED},
    {"khd_debug_lines", HOST_NEED_NOTHING},
    {"khd_list_predecessors", LOADED},
    {"khd_reread_global_assignments", LOADED | CHANGES},
    {"khd_reread_instance_assignments", LOADED | CHANGES},
    {"khd_sdc_files", LOADED},
    {"khd_vfs_eval", LOADED},
    {"khd_partition_stats", LOADED},
    {"khd_design_stat", LOADED},
    {"khd_metadata_work_directory", LOADED},
    {"khd_export_block", LOADED | CHANGES},
    {"khd_kdb_content", HOST_NEED_NOTHING},
    {"khd_import_block", LOADED | CHANGES},
    // the stand-in fitter's stage work
    {"sample_fit_stage", NORMAL | NO_NETLIST | CHANGES},
    // compileutil (refuses a missing project itself, after its options)
    {"kcu_report_framework", CHANGES},
    // fitdriver: the fitter loads, owns and releases the design its netlist is made from; its commands
    // refuse a missing project and netlist themselves, after their options
    {"create_fitter_netlist", NO_SHELL_DESIGN | CHANGES},
    {"commit_fitter_netlist", CHANGES},
    {"write_fitter_report", CHANGES},
    {"delete_fitter_netlist", CHANGES},
    {"fit_plan", NO_SHELL_DESIGN | CHANGES},
    {"fit_drafton_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_in_plan_stage", HOST_NEED_NOTHING},
    {"fit_in_place_stage", HOST_NEED_NOTHING},
    {"fit_place", NO_SHELL_DESIGN | CHANGES},
    {"fit_bsyn_unit", CHANGES},
    {"fit_global_route", NO_SHELL_DESIGN | CHANGES},
    {"fit_route", NO_SHELL_DESIGN | CHANGES},
    {"fit_retime", NO_SHELL_DESIGN | CHANGES},
    {"fit_fastforward", NO_SHELL_DESIGN | CHANGES},
    {"fit_finalize", NO_SHELL_DESIGN | CHANGES},
    {"fit_place_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_place_commit", CHANGES},
    {"fit_global_route_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_route_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_global_route_commit", CHANGES},
    {"fit_route_commit", CHANGES},
    {"fit_retime_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_retime_commit", CHANGES},
    {"fit_fastforward_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_fastforward_commit", CHANGES},
    {"fit_finalize_init", NO_SHELL_DESIGN | CHANGES},
    {"fit_finalize_commit", CHANGES},
    {"fit_place_auto", CHANGES},
    {"fit_global_route_auto", CHANGES},
    {"fit_route_auto", CHANGES},
    {"fit_retime_auto", CHANGES},
    {"fit_fastforward_auto", CHANGES},
    {"fit_finalize_auto", CHANGES},
    {"fit_is_28nm", HOST_NEED_NOTHING},
    {"fit_process_regtest_mode", HOST_NEED_NOTHING},
    {"fitter_netlist_exists", HOST_NEED_NOTHING},
    {"fit2_gui_cmd", HOST_NEED_NOTHING},
    {"fit_supports_tcl_fitter_flow", HOST_NEED_NOTHING},
    {"import_fitter_constraints", CHANGES},
    {"write_per_stage_report", CHANGES},
    {"is_veltra_retimer_enabled_in_fitter_flow", HOST_NEED_NOTHING},
    {"full_fit_init", NO_SHELL_DESIGN | CHANGES},
    {"full_fit_uninit", HOST_NEED_NOTHING},
    // fitreport
    {"rpt_collect_panels", NORMAL},
    // bitforge: the assembly binds the design itself (the project's), loading it at the snapshot when none
    // is loaded
    {"asm_assemble_design", NO_NETLIST | CHANGES},
    {"asm_dump_re_network", NO_NETLIST | CHANGES},
    {"asm_process_sof", HOST_NEED_NOTHING},
    {"asm_vsections", HOST_NEED_NOTHING},
    {"asm_options_summary", HOST_NEED_NOTHING},
    // bitbridge: its project is bound to a normally loaded design; a device may be loaded alone. Its
    // commands refuse an unbound bridge themselves, after their usage.
    {"bsgi_init_project", HOST_NEED_NORMAL | CHANGES},
    {"bsgi_unload_project", CHANGES},
    {"bsgi_load_device", CHANGES},
    {"bsgi_proxy_info", HOST_NEED_NOTHING},
    {"bsgi_netlist_new", HOST_NEED_NOTHING},
    {"bsgi_import", HOST_NEED_NOTHING},
    {"bsgi_netlist_info", HOST_NEED_NOTHING},
    {"bsgi_flow_add", HOST_NEED_NOTHING},
    {"bsgi_flow_defaults", HOST_NEED_NOTHING},
    {"bsgi_flow_reset", HOST_NEED_NOTHING},
    {"bsgi_run_flows", HOST_NEED_NOTHING},
    {"bsgi_optimize", HOST_NEED_NOTHING},
    {"bsgi_rename_pins", HOST_NEED_NOTHING},
    {"bsgi_port_used", HOST_NEED_NOTHING},
    {"bsgi_segment_bits", HOST_NEED_NOTHING},
    {"bsgi_used_uids", HOST_NEED_NOTHING},
    {"bsgi_dump_port_mapping", HOST_NEED_NOTHING},
    {"bsgi_extract_json", HOST_NEED_NOTHING},
    {"bsgi_bb_nets_roundtrip", HOST_NEED_NOTHING},
    {"bsgi_bb_nets_write", HOST_NEED_NOTHING},
    {"bsgi_routing_cleanup", HOST_NEED_NOTHING},
    {"bsgi_flow_force_bits", HOST_NEED_NOTHING},
    {"bsgi_dbcm_block_types", HOST_NEED_NOTHING},
    {"bsgi_routing_connect", HOST_NEED_NOTHING},
    {"bsgi_used_blocks", HOST_NEED_NOTHING},
    {"bsgi_netlist_report", HOST_NEED_NOTHING},
    {"bsgi_dump_atom_block_mappings", HOST_NEED_NOTHING},
    {"bsgi_dump_re_block_mappings", HOST_NEED_NOTHING},
    {"bsgi_dump_crf_tie_offs", HOST_NEED_NOTHING},
    {"bsgi_dump_dygr_connectivity", HOST_NEED_NOTHING},
    {"bsgi_dump_dygr_fcd_block_info", HOST_NEED_NOTHING},
    {"bsgi_check_connectivities", HOST_NEED_NOTHING},
    {"bsgi_check_single_port_connectivity", HOST_NEED_NOTHING},
    {"bsgi_check_single_block_connectivity", HOST_NEED_NOTHING},
    {"bsgi_check_block_type_connectivity", HOST_NEED_NOTHING},
    {"bsgi_check_ports_on_single_block", HOST_NEED_NOTHING},
    {"bsgi_dump_connectivities_on_single_block", HOST_NEED_NOTHING},
    {"bsgi_dump_dygr_fcd_port_connectivity", HOST_NEED_NOTHING},
    {"bsgi_dump_fcl_ports_on_single_block", HOST_NEED_NOTHING},
    {"bsgi_dump_single_port_connectivity", HOST_NEED_NOTHING},
};

// A command the shell registers that has no row.
constexpr unsigned k_default_needs = PROJECT;

const std::unordered_map<std::string_view, unsigned>& needs_by_command() {
    static const std::unordered_map<std::string_view, unsigned> table = [] {
        std::unordered_map<std::string_view, unsigned> by_name;
        for (const HOST_COMMAND_NEEDS& row : k_needs)
            by_name.emplace(row.command, row.needs);
        return by_name;
    }();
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

std::string refusal(const std::string& command, unsigned needs) {
    if ((needs & HOST_NEED_NO_MOUNT) != 0 && KHD_TCL_FILESYSTEM_MOUNT_PROXY::is_mounted())
        return command + " cannot run inside a script of khd_vfs_eval: the partition is mounted";
    if ((needs & HOST_NEED_PROJECT) != 0 && PJC_PROJECT::get_current_project() == nullptr)
        return "no project is open: call project_open first";
    KHD_ROOT& root = KHD_ROOT::get();
    KHD_DESIGN* design =
        (needs & (HOST_NEED_DESIGN | HOST_NEED_LOADED | HOST_NEED_NORMAL | HOST_NEED_NO_SHELL_DESIGN)) != 0 &&
                root.ensure_initialized() && root.has_design("")
            ? root.get_design("")
            : nullptr;
    if ((needs & HOST_NEED_LOADED) != 0 && (design == nullptr || !design->get_db_utils().is_loaded()))
        return "no design is loaded: call khd_design_load first";
    if ((needs & HOST_NEED_DESIGN) != 0 && design == nullptr)
        return "no design is open: call khd_design_open or khd_design_load first";
    if ((needs & HOST_NEED_NORMAL) != 0 && design != nullptr && design->get_db_utils().is_loaded() &&
        design->get_db_utils().get_load_type() != KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL)
        return std::string("the design is not loaded in normal mode: it is loaded with -type ") +
               load_type_name(design->get_db_utils().get_load_type()) +
               "; call khd_design_unload, then khd_design_load -type normal";
    if ((needs & HOST_NEED_NO_NETLIST) != 0 && FIT2_ENV::exists(nullptr))
        return "a fitter netlist is alive: delete_fitter_netlist first";
    if ((needs & HOST_NEED_NO_SHELL_DESIGN) != 0 && design != nullptr && !FIT2_ENV::exists(nullptr))
        return "the design is open in the shell: khd_design_unload or khd_design_close it first, the fitter "
               "loads its own";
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

int check(ClientData, Tcl_Interp* interp, int, const char*, Tcl_Command token, int, Tcl_Obj* const[]) {
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfoFromToken(token, &info) == 0 || info.objProc == nullptr)
        return TCL_OK;
    const std::unordered_map<std::string_view, unsigned>& table = needs_by_command();
    const char* name = Tcl_GetCommandName(interp, token);
    auto row = table.find(name);
    unsigned needs;
    if (row != table.end())
        needs = row->second;
    else if (tcl_command_names().count(name) != 0 || is_tcl_own(info.objProc))
        return TCL_OK;
    else
        needs = k_default_needs;
    const std::string text = refusal(name, needs);
    if (text.empty())
        return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

}  // namespace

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
