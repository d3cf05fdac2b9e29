/*
 * Prints the programming-file identifiers, placement counts and boundary-port findings of the
 * reconfigurable partitions in a stored fitted snapshot. The newest state of every partition is
 * loaded and the netlists are joined through their black boxes before the first check, so that the
 * checks run on a connected design. The project is process-wide and is closed on return; the
 * loaded states own the names and netlists that the checks read.
 */
#include "sample_pr_checks.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "kpr_assignments_sys.h"
#include "kpr_checks_sys.h"
#include "kpr_utils_sys.h"
#include "sample_design.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"

namespace {

const char* const k_fitted_snapshot = "final";

// The state owns what ns and netlist point to, so an entry must outlive every use of them; moving
// it into the vector leaves both valid.
struct LOADED {
    std::string name;
    std::unique_ptr<KDB_BASIC_STATE> state;
    HDB_NAMESPACE* ns = nullptr;
    CDB_ATOM_NETLIST* netlist = nullptr;
};

// Pads to eight digits: 0x1F becomes "0x0000001F", ten characters that fit the buffer with their
// terminator.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Writes one line per finding, with "none" for an empty list so that a check without results still
// shows.
void print_ports(std::ostream& out, const char* what,
                 const std::vector<const CDB_ATOM_BOUNDARY_PORT*>& ports) {
    out << "    " << what << ":";
    if (ports.empty())
        out << " none";
    for (const CDB_ATOM_BOUNDARY_PORT* port : ports)
        out << " " << port->get_hpath();
    out << "\n";
}

}  // namespace

bool sample_report_pr_checks(const std::string& dir, std::ostream& out, std::ostream& err) {
    if (PJC_PROJECT::open(dir, "") != 0) {
        err << "cannot open the project in " << dir << ": "
            << ACF_MANAGER::get_acf_manager()->get_last_error_message() << "\n";
        return false;
    }
    // Closes the project on every return from here on, after the database and the loaded states
    // declared below have been released.
    struct CLOSE {
        ~CLOSE() { PJC_PROJECT::close(); }
    } close_project;
    const std::string revision = PJC_PROJECT::get_current_project()->get_active_revision()->get_name();
    std::unique_ptr<KDB_SERVICE> service = sample_open_database(dir, revision);
    if (service == nullptr) {
        err << "cannot open the design database in " << dir << "\n";
        return false;
    }

    // The newest iteration of each partition's fitted state.
    std::map<std::string, KDB_PATH> newest;
    // A later iteration replaces an earlier one whatever the listing order: 2 then 1 keeps 2, and
    // 1 then 2 ends with 2.
    for (const KDB_PATH& path : service->list_paths(KDB_PATH(), 0, KDB_PATH::ITERATION))
        if (path.get_snapshot() == k_fitted_snapshot && path.get_name() != "_flat" &&
            (newest.count(path.get_name()) == 0 ||
             newest.at(path.get_name()).get_iteration() < path.get_iteration()))
            newest.insert_or_assign(path.get_name(), path);
    if (newest.empty()) {
        err << "no fitted snapshot \"" << k_fitted_snapshot << "\" is stored in " << dir << "\n";
        return false;
    }
    std::vector<LOADED> loaded;
    for (const auto& [name, path] : newest) {
        LOADED entry{name, std::make_unique<KDB_BASIC_STATE>()};
        if (!entry.state->load(service.get(), path)) {
            err << "partition " << name << " of the fitted snapshot cannot be loaded\n";
            return false;
        }
        // Null stands for a missing model and for one of an unexpected type alike.
        auto* names = dynamic_cast<HDB_MODEL*>(entry.state->get_model(HDB_MODEL::s_model_type_string));
        auto* atoms = dynamic_cast<CDB_ATOM_KDB_MODEL*>(entry.state->get_model("netlist"));
        if (names == nullptr || atoms == nullptr) {
            err << "partition " << name << " of the fitted snapshot has no names or no netlist\n";
            return false;
        }
        entry.ns = names->get_namespace();
        entry.netlist = atoms->get_atom_netlist();
        entry.netlist->set_namespace(entry.ns);
        loaded.push_back(std::move(entry));
    }

    // Join the partitions: a black box names the root instance of the partition it stands for.
    HDB_MODEL_LINKER linker;
    // Runs once everything is loaded, since the child of a box may come before or after its
    // parent. A box that has no instance name or matches no root keeps no child netlist.
    for (LOADED& parent : loaded)
        for (CDB_ATOM_BLACKBOX* box : parent.netlist->blackboxes())
            for (LOADED& child : loaded)
                if (box->get_instance_name() != nullptr &&
                    child.ns->get_root()->get_name() == box->get_instance_name()->get_name() &&
                    linker.link(box->get_instance_name(), child.ns->get_root()))
                    box->set_child_netlist(child.netlist);

    out << "Reconfigurable partitions of snapshot " << k_fitted_snapshot << "\n";
    // The other partitions were loaded only for the joining. When none is reconfigurable, the
    // heading stands alone and the report still succeeds.
    for (const LOADED& p : loaded) {
        if (!KPR::ASSIGNMENTS::is_root_recompilable_partition(*p.ns->get_root()))
            continue;
        out << "  partition " << p.name << " (" << p.ns->get_root()->get_short_hpath(HDB_HPATH_FORMAT_0)
            << "): programming-file index " << hex(KPR::UTILS::get_pr_pof_index(*p.ns)) << ", ID value "
            << hex(KPR::UTILS::get_pr_pof_value(*p.ns)) << "\n";
        size_t placed = 0;
        // LOCAL keeps the walk inside this partition's own netlist, so atoms of partitions linked
        // below it are not counted as its own.
        for (const CDB_ATOM_NODE* atom : p.netlist->cnodes(CDB_TRAVERSE::LOCAL))
            placed += atom->is_placed() ? 1 : 0;
        out << "    atoms placed: " << placed << " of " << p.netlist->size() << "\n";
        print_ports(out, "dangling ports", KPR::CHECKS::get_dangling_pr_ports(*p.netlist));
        print_ports(out, "dangling inputs for the design-rule check",
                    KPR::UTILS::get_dangling_pr_input_ports_for_drc(*p.netlist));
        print_ports(out, "constant-driven outputs",
                    KPR::UTILS::get_constant_driven_pr_output_ports(*p.netlist));
        print_ports(out, "unregistered ports", KPR::UTILS::get_unregistered_pr_boundary_ports(*p.netlist));
    }
    return true;
}
