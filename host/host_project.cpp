// The host's project commands: open and close a project through the project layer (which fires the
// open and close notifications), report its settings, and build the partition hierarchy from them.
#include "host_project.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host_commands.h"
#include "host_preconditions.h"
#include "host_state_owners.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "sysrt_pjc.h"

namespace {

// Returns TCL_ERROR so that a caller can set its refusal and leave in one statement.
int error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// Why the path names no one project file; empty when it does or when the open itself will say.
std::string project_path_refusal(const std::string& path) {
    // With this code passed in, a folder that cannot be opened does not throw: the loop sees no
    // entries and the refusal says that no project file was found.
    std::error_code code;
    // An empty path is checked as the current folder; the caller still hands the empty text to the
    // open.
    const std::filesystem::path given =
        path.empty() ? std::filesystem::path(".") : std::filesystem::path(path);
    if (std::filesystem::is_directory(given, code)) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(given, code))
            if (entry.path().extension() == ".kpf")
                files.push_back(entry.path().filename().string());
        if (files.size() == 1)
            return "";
        // Directory order is unspecified, so sorting keeps the refusal the same from run to run.
        std::sort(files.begin(), files.end());
        std::string listed;
        for (const std::string& file : files)
            listed += (listed.empty() ? "" : ", ") + file;
        return files.empty()
                   ? "no project file (*.kpf) in folder \"" + path + "\""
                   : "folder \"" + path + "\" holds several project files (" + listed + "): name one";
    }
    // A path may leave out the extension: "top" passes when "top.kpf" exists.
    if (!std::filesystem::exists(given, code) && !std::filesystem::exists(path + ".kpf", code))
        return "no folder or project file \"" + path + "\"";
    return "";
}

// project_open DIR ?-revision REV?: opens the project file of the folder (or the file DIR names).
int cmd_project_open(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string revision;
    // objc counts the command's own name, so 2 is the folder alone and 4 adds the option with its
    // value; 3 would be an option without its value.
    if (objc != 2 && objc != 4)
        return error(interp, "usage: project_open dir ?-revision name?");
    if (objc == 4) {
        if (std::string(Tcl_GetString(objv[2])) != "-revision")
            return error(interp,
                         "unknown option \"" + std::string(Tcl_GetString(objv[2])) + "\": must be -revision");
        revision = Tcl_GetString(objv[3]);
    }
    // Asked here because the command's row does not ask about an open project.
    if (PJC_PROJECT::get_current_project() != nullptr)
        return error(interp, "a project is open already: call project_close first");
    const std::string path = Tcl_GetString(objv[1]);
    if (const std::string refusal = project_path_refusal(path); !refusal.empty())
        return error(interp, refusal);
    if (PJC_PROJECT::open(path, revision, true, true) != 0) {
        const std::string& reason = ACF_MANAGER::get_acf_manager()->get_last_error_message();
        return error(interp, reason.empty() ? "cannot open the project" : reason);
    }
    // The result is the active revision's name, which tells a caller who gave no -revision which
    // one was opened.
    Tcl_SetObjResult(
        interp,
        Tcl_NewStringObj(PJC_PROJECT::get_current_project()->get_active_revision()->get_name().c_str(), -1));
    return TCL_OK;
}

// project_close: closes the current project (nothing when none is open).
int cmd_project_close(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: project_close");
    // The project layer closes first, while the folders, log file and hierarchy that
    // host_end_project clears are still set. That second call does not depend on a project having
    // been open, so a hierarchy made without one is dropped too.
    PJC_PROJECT::close();
    host_end_project();
    return TCL_OK;
}

// Gives "NAME = value (from source) (entity name)". Source and entity may be null, and each is
// left out then.
std::string describe(const ACF_ASSIGNMENT& a) {
    std::string text = a.get_variable_string() + " = " + a.get_value();
    if (a.get_source())
        text += " (from " + std::string(a.get_source()) + ")";
    if (a.get_entity_name())
        text += " (entity " + std::string(a.get_entity_name()) + ")";
    return text;
}

// project_report: the revision, its global assignments and each partition's instance assignments.
int cmd_project_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: project_report");
    // Used without a null test: the command's row needs an open project, and that check runs right
    // before this body.
    PJC_PROJECT* project = PJC_PROJECT::get_current_project();
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // Held until the command returns, because the assignment pointers collected below are read up
    // to the last line of the report.
    ACF_READ_LOCK_SCOPE lock(acf);
    std::ostringstream out;
    out << "Project " << project->get_name() << ", revision " << project->get_active_revision()->get_name()
        << " (top-level entity " << acf->get_top_level_entity_name() << ")\n";
    ACF_ASSIGNMENT_LIST all;
    acf->get_all_assignments(&all);
    out << "Global assignments:\n";
    for (const ACF_ASSIGNMENT* a : all)
        if (a->is_global())
            out << "  " << describe(*a) << "\n";
    // Partitions in path order; a partition's instance assignments are those that target its root.
    std::vector<const ACF_ASSIGNMENT*> partitions;
    // Assignments without a target are dropped here, since the sort key and the report below read
    // the target without testing it.
    for (const ACF_ASSIGNMENT* a : all)
        if (a->get_type() == ACF_VARIABLE_TYPE_PARTITION && a->get_target())
            partitions.push_back(a);
    // The root's target "|" becomes the empty key and so sorts first; as plain text it would
    // follow every path that starts with a letter.
    auto key = [](const ACF_ASSIGNMENT* a) {
        std::string target = a->get_target();
        return target == "|" ? std::string() : target;
    };
    std::stable_sort(partitions.begin(), partitions.end(),
                     [&](const ACF_ASSIGNMENT* x, const ACF_ASSIGNMENT* y) { return key(x) < key(y); });
    out << "Partitions and their instance assignments:\n";
    for (const ACF_ASSIGNMENT* p : partitions) {
        out << "  " << p->get_target() << " (" << p->get_value() << ")\n";
        // Only an exact match of the target text counts, so an assignment to a node below the
        // partition's root is not listed. The pointer test skips just the partition's own line.
        for (const ACF_ASSIGNMENT* a : all)
            if (a != p && a->get_target() && std::string(a->get_target()) == p->get_target())
                out << "    " << describe(*a) << "\n";
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

// hierarchy_from_project: the partition hierarchy of the open project's settings: one namespace per
// PARTITION assignment, enclosing partitions first; it replaces the hierarchy of hierarchy_create.
int cmd_hierarchy_from_project(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: hierarchy_from_project");
    std::unique_ptr<HDB_NAMESPACE> top =
        HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
    if (!top)
        return error(interp, "no project is open: call project_open first");
    std::vector<HDB_OPTION*> options;
    top->get_all_generated_options(ACF_VARIABLE_TYPE_PARTITION, &options, false);
    std::vector<HDB_INSTANCE_NAME*> roots;
    // Targets that are not instance names cast to null, and the top's own root already has its
    // namespace, so neither gets a child.
    for (HDB_OPTION* option : options)
        if (HDB_INSTANCE_NAME* name = option->cast_target_to_iname();
            name != nullptr && name != top->get_root())
            roots.push_back(name);
    // A path sorts before its extensions, so "a" comes before "a|b" and the enclosing namespace
    // exists when the inner root is asked for its own.
    std::sort(roots.begin(), roots.end(), [](const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b) {
        return a->get_short_hpath() < b->get_short_hpath();
    });
    for (HDB_INSTANCE_NAME* root : roots)
        root->get_namespace()->create_child_namespace(root);
    // The added one is the top namespace: two partitions below it give 3.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(static_cast<int>(roots.size()) + 1));
    // Handed over only once complete, so a refusal above leaves the previous hierarchy in place.
    host_set_hierarchy(std::move(top));
    return TCL_OK;
}

}  // namespace

int host_register_project_commands(Tcl_Interp* interp) {
    // Neither this row nor the next needs a project, as opening starts without one and closing
    // accepts none. Both are refused while a partition is mounted or inside a command that holds
    // the session.
    host_create_command(interp, "project_open", cmd_project_open, HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "project_close", cmd_project_close, HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "project_report", cmd_project_report,
                        HOST_NEEDS::PROJECT_OPEN | HOST_NESTED_OK);
    // Not marked as allowed nested, unlike the report, because it replaces the hierarchy.
    host_create_command(interp, "hierarchy_from_project", cmd_hierarchy_from_project,
                        HOST_NEEDS::PROJECT_OPEN);
    return TCL_OK;
}
