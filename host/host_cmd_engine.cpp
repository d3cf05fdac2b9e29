// Host commands over the design database engine of the compile's design: load, current snapshot,
// completion marks, commit, unload and the stored snapshots.
#include <tcl.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core_msg.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_snapshot_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace host_cmd_engine {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// The one choice that is the text or starts with it; empty when none or several are.
std::optional<std::string> match(const std::string& text, const std::vector<std::string>& choices) {
    return host_match(text, choices);
}

// Options of a command: flags and options with one value, parsed in full before the command acts.
struct OPTIONS {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
};

bool parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const std::vector<std::string>& flags,
           const std::vector<std::string>& valued, size_t max_positional, const std::string& usage,
           OPTIONS& options) {
    std::vector<std::string> all = flags;
    all.insert(all.end(), valued.begin(), valued.end());
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word.size() > 1 && word[0] == '-') {
            const std::optional<std::string> name = match(word.substr(1), all);
            if (!name) {
                fail(interp, "bad option \"" + word + "\": usage: " + usage);
                return false;
            }
            const bool has_value = match(*name, valued).value_or("") == *name;
            if (has_value && i + 1 == objc) {
                fail(interp, "option \"-" + *name + "\" needs a value: usage: " + usage);
                return false;
            }
            options.values[*name] = has_value ? Tcl_GetString(objv[++i]) : "1";
        } else if (options.positional.size() < max_positional) {
            options.positional.push_back(word);
        } else {
            fail(interp, "usage: " + usage);
            return false;
        }
    }
    return true;
}

int set_bool(Tcl_Interp* interp, bool value) {
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(value ? 1 : 0));
    return TCL_OK;
}

// khd_design_load -snapshot S ?-type normal|light|flat? ?-checks_as_warnings? ?-keep_stale_snapshots?:
// creates the compile's design of the open project when there is none and loads it at S; returns
// whether the load succeeded (its messages are posted; a failed load leaves no design).
int cmd_design_load(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string usage =
        "khd_design_load -snapshot name ?-type normal|light|flat? ?-checks_as_warnings? "
        "?-keep_stale_snapshots?";
    OPTIONS options;
    if (!parse(interp, objc, objv, {"checks_as_warnings", "keep_stale_snapshots"}, {"snapshot", "type"}, 0,
               usage, options))
        return TCL_ERROR;
    if (options.values.count("snapshot") == 0)
        return fail(interp, "usage: " + usage);
    const std::optional<KHD_SNAPSHOT> snapshot = host_snapshot(interp, options.values["snapshot"]);
    if (!snapshot)
        return TCL_ERROR;
    using LOAD_TYPE = KHD_DATABASE_UTILS::LOAD_TYPE;
    LOAD_TYPE type = LOAD_TYPE::NORMAL;
    if (options.values.count("type") != 0) {
        const std::optional<std::string> name = match(options.values["type"], {"normal", "light", "flat"});
        if (!name)
            return fail(interp, "bad type \"" + options.values["type"] + "\": must be normal, light or flat");
        type = *name == "normal"  ? LOAD_TYPE::NORMAL
               : *name == "light" ? LOAD_TYPE::LIGHT
                                  : LOAD_TYPE::GUI_FLAT_ONLY;
    }
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized())
        return fail(interp, "no project is open: call project_open first");
    // A design only opened is released first: a load starts afresh.
    if (root.has_design("") && !root.get_design("")->get_db_utils().is_loaded()) {
        root.get_design("")->get_db_utils().unload_design();
        root.destroy_design("");
    }
    // A loaded design answers for the load it had; another snapshot or type would load nothing.
    if (root.has_design("")) {
        const KHD_DATABASE_UTILS& loaded = root.get_design("")->get_db_utils();
        if (loaded.get_loaded_snapshot() != *snapshot || loaded.get_load_type() != type)
            return fail(interp, "the design is loaded at " + loaded.get_loaded_snapshot().to_string() +
                                    (loaded.get_load_type() == type ? "" : " with another -type") +
                                    ": unload it first");
    }
    KHD_DESIGN* design = root.has_design("") ? root.get_design("") : root.create_design("");
    KHD_DATABASE_UTILS::LOAD_SETTING settings;
    settings.checks_as_warnings = options.values.count("checks_as_warnings") != 0;
    settings.keep_stale_snapshots = options.values.count("keep_stale_snapshots") != 0;
    const bool loaded = design->get_db_utils().load_design(*snapshot, type, settings);
    // What a failed load left is released now: every command then finds no design, as before the load.
    if (!loaded) {
        design->get_db_utils().unload_design();
        root.destroy_design("");
    }
    return set_bool(interp, loaded);
}

// khd_set_current_snapshot S ?-keep_stale_snapshots?: makes S the snapshot the next commit writes.
int cmd_set_current_snapshot(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string usage = "khd_set_current_snapshot name ?-keep_stale_snapshots?";
    OPTIONS options;
    if (!parse(interp, objc, objv, {"keep_stale_snapshots"}, {}, 1, usage, options))
        return TCL_ERROR;
    if (options.positional.size() != 1)
        return fail(interp, "usage: " + usage);
    const std::optional<KHD_SNAPSHOT> snapshot = host_snapshot(interp, options.positional[0]);
    if (!snapshot)
        return TCL_ERROR;
    KHD_DESIGN* design = &host_design();
    const std::string name = snapshot->to_string();
    const size_t posted_before = msg_posted_messages().size();
    if (!design->get_db_utils().check_loaded_snapshots_unchanged("make snapshot \"" + name + "\" current"))
        return fail(interp, "snapshot " + name + " was not made current: " + host_error_since(posted_before));
    // Nothing is deleted for a snapshot the loaded design cannot be committed at.
    if (!design->get_db_utils().check_snapshot_change(*snapshot))
        return fail(interp, "the design cannot be committed at " + snapshot->to_string() +
                                " (its messages say why): no snapshot was made current or deleted");
    design->get_db_utils().set_current_snapshot(*snapshot, false,
                                                options.values.count("keep_stale_snapshots") != 0);
    return TCL_OK;
}

// khd_mark_compiled ?-failed?: marks the flat block and every writable partition as successfully
// compiled (or not).
int cmd_mark_compiled(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    OPTIONS options;
    if (!parse(interp, objc, objv, {"failed"}, {}, 0, "khd_mark_compiled ?-failed?", options))
        return TCL_ERROR;
    KHD_DESIGN* design = &host_design();
    const size_t posted_before = msg_posted_messages().size();
    if (!design->get_db_utils().check_loaded_snapshots_unchanged("mark the design compiled"))
        return fail(interp, "the design was not marked: " + host_error_since(posted_before));
    const bool success = options.values.count("failed") == 0;
    for (KHD_PARTITION& partition : design->get_partitions())
        if (!hdb_namespace_is_readonly(&partition.get_hdb()))
            KHD_DATABASE_UTILS::set_partition_successfully_compiled(partition, success);
    KHD_DATABASE_UTILS::set_flat_successfully_compiled(design->get_flat(), success);
    return TCL_OK;
}

// khd_design_commit ?-notify?: commits the loaded design at its current snapshot; returns whether it
// was committed.
int cmd_design_commit(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    OPTIONS options;
    if (!parse(interp, objc, objv, {"notify"}, {}, 0, "khd_design_commit ?-notify?", options))
        return TCL_ERROR;
    KHD_DESIGN* design = &host_design();
    return set_bool(interp, design->get_db_utils().commit_design(options.values.count("notify") != 0));
}

// khd_design_unload: releases what the load (also a failed one) bound and, as the design's owner,
// destroys the design: the next khd_design_load starts afresh (khd_design_close has nothing left).
int cmd_design_unload(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    OPTIONS options;
    if (!parse(interp, objc, objv, {}, {}, 0, "khd_design_unload", options))
        return TCL_ERROR;
    // An unloaded or failed design takes no engine call but its unload.
    if (!KHD_ROOT::get().has_design(""))
        return fail(interp, "no design is loaded: call khd_design_load first");
    KHD_DESIGN* design = &host_design();
    design->get_db_utils().unload_design();
    KHD_ROOT::get().destroy_design("");
    return TCL_OK;
}

// khd_snapshot_report: one line per stored state of the open project's design database, the flat
// block's first: its path, a blank and "valid" or "invalid".
int cmd_snapshot_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    OPTIONS options;
    if (!parse(interp, objc, objv, {}, {}, 0, "khd_snapshot_report", options))
        return TCL_ERROR;
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized() || root.get_kdb_service() == nullptr)
        return fail(interp, "no project is open: call project_open first");
    KDB_SERVICE& service = *root.get_kdb_service();
    const KDB_VLNV flat = service.get_flat_block_vlnv(root.get_revision_name());
    std::vector<KDB_PATH> paths = service.list_paths(KDB_PATH(flat), 0, 5);
    for (const KDB_PATH& path : service.list_paths(KDB_PATH(), 0, 5))
        if (path.get_vlnv() != flat)
            paths.push_back(path);
    std::ostringstream out;
    for (const KDB_PATH& path : paths) {
        KDB_BASIC_STATE state;
        const bool valid = service.load_state(state, path, true, nullptr) && state.get_validity() == 0;
        out << path.as_string() << " " << (valid ? "valid" : "invalid") << "\n";
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_design_load", cmd_design_load,
                        HOST_NEEDS::DATABASE_OPEN | HOST_NEEDS::CHANGES_DESIGN | HOST_NEED_NO_BRIDGE_DEVICE);
    host_create_command(interp, "khd_set_current_snapshot", cmd_set_current_snapshot,
                        HOST_NEEDS::NORMAL_LOAD | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_mark_compiled", cmd_mark_compiled,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEED_NOT_FLAT | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_design_commit", cmd_design_commit,
                        HOST_NEEDS::NORMAL_LOAD | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_design_unload", cmd_design_unload,
                        HOST_NEEDS::PROJECT_OPEN | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_snapshot_report", cmd_snapshot_report,
                        HOST_NEEDS::DATABASE_OPEN | HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_engine
