#include "host_commands.h"

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host_project.h"
#include "kpr_assignments_sys.h"
#include "store_hdb.h"

namespace {

// The hierarchy the host's commands build, until projects are opened from settings files.
std::unique_ptr<HDB_NAMESPACE> g_top;

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '|'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

HDB_NAMESPACE* find_partition(HDB_NAMESPACE* ns, const HDB_INSTANCE_NAME* root) {
    if (ns->get_root() == root)
        return ns;
    for (HDB_NAMESPACE* child : ns->children())
        if (HDB_NAMESPACE* found = find_partition(child, root))
            return found;
    return nullptr;
}

HDB_INSTANCE_NAME* find_or_create_instance(HDB_INSTANCE_NAME* parent, const std::string& name) {
    for (HDB_INSTANCE_NAME* child : parent->children())
        if (child->get_name() == name)
            return child;
    return parent->create_child(name);
}

int error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// hierarchy_create TOP: starts a new design hierarchy whose root instance is TOP.
int cmd_hierarchy_create(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return error(interp, "usage: hierarchy_create top_name");
    g_top = HDB_NAMESPACE::create("top", Tcl_GetString(objv[1]));
    return TCL_OK;
}

// hierarchy_partition PATH ?-pr? ?-reuse?: makes the instance at PATH ("a|b") a partition root.
int cmd_hierarchy_partition(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2)
        return error(interp, "usage: hierarchy_partition path ?-pr? ?-reuse?");
    if (!g_top)
        return error(interp, "no hierarchy: call hierarchy_create first");
    bool pr = false, reuse = false;
    for (int i = 2; i < objc; ++i) {
        std::string opt = Tcl_GetString(objv[i]);
        if (opt == "-pr")
            pr = true;
        else if (opt == "-reuse")
            reuse = true;
        else
            return error(interp, "unknown option \"" + opt + "\": must be -pr or -reuse");
    }
    std::vector<std::string> parts = split_path(Tcl_GetString(objv[1]));
    if (parts.empty())
        return error(interp, "empty partition path");
    HDB_INSTANCE_NAME* instance = g_top->get_root();
    for (const std::string& part : parts)
        instance = find_or_create_instance(instance, part);
    HDB_NAMESPACE* ns = find_partition(g_top.get(), instance);
    if (ns == nullptr)
        ns = instance->get_namespace()->create_child_namespace(instance);
    if (pr)
        ns->set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    if (reuse)
        ns->set_option(*instance, ACF_VARIABLE_TYPE_RESERVED_CORE, "on");
    return TCL_OK;
}

std::string partition_path(const HDB_NAMESPACE& ns) {
    std::string path = ns.get_root()->get_short_hpath(HDB_HPATH_FORMAT_0);
    return path.empty() ? "|" : path;
}

void report(const HDB_NAMESPACE& ns, std::ostream& out) {
    using namespace KPR::ASSIGNMENTS;
    std::string kind =
        is_root_recompilable_partition(*ns.get_root()) ? get_recompilable_partition_type(ns) : "plain";
    const HDB_NAMESPACE* root = get_root_recompilable_partition(ns);
    out << std::left << std::setw(22) << partition_path(ns) << std::setw(26) << kind << std::setw(20)
        << (root ? partition_path(*root) : "-") << (is_mask_generation_required(ns) ? "yes" : "no") << "\n";
    for (const HDB_NAMESPACE* child : ns.children())
        report(*child, out);
}

// kpr_partition_report: one line per partition with its kind, nearest recompilable ancestor and
// whether route masks are required below it.
int cmd_kpr_partition_report(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    if (!g_top)
        return error(interp, "no hierarchy: call hierarchy_create first");
    std::ostringstream out;
    out << std::left << std::setw(22) << "Partition" << std::setw(26) << "Kind" << std::setw(20)
        << "Recompilable root"
        << "Route masks\n";
    report(*g_top, out);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

}  // namespace

void host_set_hierarchy(std::unique_ptr<HDB_NAMESPACE> top) {
    g_top = std::move(top);
}

int host_register_commands(Tcl_Interp* interp) {
    host_register_project_commands(interp);
    Tcl_CreateObjCommand(interp, "hierarchy_create", cmd_hierarchy_create, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "hierarchy_partition", cmd_hierarchy_partition, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kpr_partition_report", cmd_kpr_partition_report, nullptr, nullptr);
    return TCL_OK;
}
