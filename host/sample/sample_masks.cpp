/*
 * Prints which floorplan region owns each routed wire of a stored fitted snapshot. The report
 * opens the project, makes its device current and then opens the design database, because each
 * step takes its input from the one before. The newest stored partition states are joined through
 * their black boxes into one netlist, the region settings become a tree of regions, and both meet
 * in a temporary chip from which the mask is generated. The project, the current device and the
 * region manager are process-wide state, torn down again on return. The chip only borrows the
 * netlist, which stays with the loaded states.
 */
#include "sample_masks.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dsym.h"
#include "devstore_dygr.h"
#include "kpr_interface_sys.h"
#include "legal_lregion.h"
#include "sample_design.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"

namespace {

// Texts as the assignments hold them; an empty route text makes the region route within its
// placement boxes.
struct REGION_SETTINGS {
    std::string place, route;
    bool is_pr = false;
};

// Region settings by target path, parents before their children.
std::map<std::string, REGION_SETTINGS> region_settings() {
    // The map's sorting gives the parents-first order: "a" is a prefix of "a|b" and so compares
    // less.
    std::map<std::string, REGION_SETTINGS> regions;
    ACF_ASSIGNMENT_LIST list;
    ACF_MANAGER::get_acf_manager()->get_assignment_coll(nullptr, &list, true);
    // The placement pass runs first over the whole list, since a target's other assignments may
    // stand before its placement region.
    for (const ACF_ASSIGNMENT* a : list)
        if (a->get_type() == ACF_VARIABLE_TYPE_PLACE_REGION && a->get_target() != nullptr)
            regions[a->get_target()].place = a->get_value();
    // Only targets that already have a placement region are completed here; a route region or
    // reconfiguration flag on any other target makes no region.
    for (const ACF_ASSIGNMENT* a : list) {
        if (a->get_target() == nullptr || regions.count(a->get_target()) == 0)
            continue;
        // The upper-case copy serves only the comparison with ON, so "on" and "On" count too; the
        // route region is stored with its own spelling.
        std::string value = a->get_value();
        std::transform(value.begin(), value.end(), value.begin(), ::toupper);
        if (a->get_type() == ACF_VARIABLE_TYPE_ROUTE_REGION)
            regions[a->get_target()].route = a->get_value();
        else if (a->get_type() == ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION)
            regions[a->get_target()].is_pr = value == "ON";
    }
    return regions;
}

const char* const k_fitted_snapshot = "final";

// The fitted snapshot's partitions, joined into the chip's netlist: each black box linked to the
// partition whose root instance it names.
struct FITTED_DESIGN {
    // The state owns the models that ns and netlist point into. Moving a PARTITION moves only the
    // owning pointer, so both stay valid while the vector grows.
    struct PARTITION {
        std::string name;
        std::unique_ptr<KDB_BASIC_STATE> state;
        HDB_NAMESPACE* ns = nullptr;
        CDB_ATOM_NETLIST* netlist = nullptr;
    };
    std::vector<PARTITION> partitions;
    // Declared after the partitions and so destroyed before them, while the namespaces it linked
    // still exist.
    HDB_MODEL_LINKER linker;
    CDB_ATOM_NETLIST* top = nullptr;
    CDB_ROUTING_MODEL* routing = nullptr;  // of the top partition
};

// Loads every partition before linking, and links before looking for the top. On failure the
// design may be partly filled, so the caller must not use it.
bool load_fitted_design(KDB_SERVICE& service, FITTED_DESIGN& design, std::ostream& err) {
    std::map<std::string, KDB_PATH> newest;
    // Keeps one path per partition name, the one with the highest iteration: listed as 1, 3, 2,
    // the 3 replaces the 1 and the 2 is passed over. The "_flat" block is left out because it is
    // not a partition to be joined.
    for (const KDB_PATH& path : service.list_paths(KDB_PATH(), 0, KDB_PATH::ITERATION))
        if (path.get_snapshot() == k_fitted_snapshot && path.get_name() != "_flat" &&
            (newest.count(path.get_name()) == 0 ||
             newest.at(path.get_name()).get_iteration() < path.get_iteration()))
            newest.insert_or_assign(path.get_name(), path);
    if (newest.empty()) {
        err << "no fitted snapshot \"" << k_fitted_snapshot << "\" is stored\n";
        return false;
    }
    for (const auto& [name, path] : newest) {
        FITTED_DESIGN::PARTITION p{name, std::make_unique<KDB_BASIC_STATE>()};
        if (!p.state->load(&service, path)) {
            err << "partition " << name << " of the fitted snapshot cannot be loaded\n";
            return false;
        }
        // The cast gives null for a missing model as well as for one of another type, so a single
        // test below covers both.
        auto* names = dynamic_cast<HDB_MODEL*>(p.state->get_model(HDB_MODEL::s_model_type_string));
        auto* atoms = dynamic_cast<CDB_ATOM_KDB_MODEL*>(p.state->get_model("netlist"));
        if (names == nullptr || atoms == nullptr) {
            err << "partition " << name << " of the fitted snapshot has no names or no netlist\n";
            return false;
        }
        p.ns = names->get_namespace();
        p.netlist = atoms->get_atom_netlist();
        p.netlist->set_namespace(p.ns);
        design.partitions.push_back(std::move(p));
    }
    // Needs all partitions loaded, since a parent may sort after its child by name. The order of
    // the tests matters: a box without an instance name is skipped before it is dereferenced,
    // linking is tried only on equal names, and the child netlist is attached only when the link
    // succeeded.
    for (FITTED_DESIGN::PARTITION& parent : design.partitions)
        for (CDB_ATOM_BLACKBOX* box : parent.netlist->blackboxes())
            for (FITTED_DESIGN::PARTITION& child : design.partitions)
                if (box->get_instance_name() != nullptr &&
                    child.ns->get_root()->get_name() == box->get_instance_name()->get_name() &&
                    design.linker.link(box->get_instance_name(), child.ns->get_root()))
                    box->set_child_netlist(child.netlist);
    // The top is the netlist that no black box stands for, which can be told only after the
    // linking above. If several qualify, the last in name order is kept.
    for (FITTED_DESIGN::PARTITION& p : design.partitions)
        if (p.netlist->get_parent_blackbox() == nullptr) {
            design.top = p.netlist;
            design.routing =
                dynamic_cast<CDB_ROUTING_MODEL*>(p.state->get_model(CDB_ROUTING_MODEL::s_model_type_string));
        }
    if (design.top == nullptr || design.routing == nullptr || design.routing->get_routing() == nullptr) {
        err << "the fitted snapshot holds no routed chip\n";
        return false;
    }
    return true;
}

// The stitched network of a routing: each net as a tree of its routing-graph nodes (kind -1) and atom
// ports (kind: the port type, raised above the device's element codes for output ports).
KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE> stitched_network_of(const CDB_RE_ROUTING& routing) {
    // A routing word is either a wire's ID or an index into the port table. Raising output ports
    // by the device's maximum code M keeps the directions apart: port type 3 stays 3 on an input
    // and becomes M + 3 on an output.
    KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE> stitched;
    auto value_of = [&](int element) -> CDB_RE_STITCHED_NETWORK_NODE {
        CDB_RE_NODE_WORD word = routing.node(element);
        if (cdb_re_is_gid_word(word))
            return {word, -1};
        const CDB_RE_PORT& port = routing.ports()[word];
        return {static_cast<int>(port.atom),
                port.output ? dsym_get_max_enum() + port.port_type : port.port_type};
    };
    for (int root : routing.net_roots()) {
        // Pairs of a routing element and the index of its copy in the forest. An explicit stack
        // keeps long wire chains off the call stack.
        std::vector<std::pair<int, int>> stack{{root, stitched.add_root(value_of(root))}};
        while (!stack.empty()) {
            auto [element, node] = stack.back();
            stack.pop_back();
            std::vector<std::pair<int, int>> children;
            for (int c = routing.stitched_first_child(element); c != -1; c = routing.stitched_next_sibling(c))
                children.push_back({c, stitched.add_child(node, value_of(c))});
            // Pushed in reverse so that the first child is popped next: children a, b go on as b,
            // a.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    return stitched;
}

std::string region_text(int id) {
    return id == LREGION::INVALID_ID ? std::string("(no region)") : LREGION::UTIL::get_region_name(id);
}

}  // namespace

bool sample_report_masks(const std::string& dir, std::ostream& out, std::ostream& err) {
    if (PJC_PROJECT::open(dir, "") != 0) {
        err << "cannot open the project in " << dir << ": "
            << ACF_MANAGER::get_acf_manager()->get_last_error_message() << "\n";
        return false;
    }
    // Constructed only once the project is open, so every later return cleans up. The locals
    // declared below it are destroyed first, which releases the database, netlists and chip before
    // the device and project go.
    struct CLOSE {
        ~CLOSE() {
            LREGION::MANAGER::get().destroy();
            DMGR_UTILITY::destroy_device();
            PJC_PROJECT::close();
        }
    } close_project;
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    const DEV_PART_ENUM part = acf->get_project_part_enum();
    const DEV_FAMILY_ENUM family = acf->get_project_family_enum();
    if (!DMGR_UTILITY::create_device(part)) {
        err << "the project's device is not in the catalogue\n";
        return false;
    }
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Both kinds of die data must be in before the route information is used for the die's size
    // and the wire names.
    DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    if (!die->load_data(DEV_DIE_INFO_TYPE_PLACE) || !die->load_data(DEV_DIE_INFO_TYPE_ROUTE)) {
        err << "the device data of " << dstr_get_user_string(part) << " cannot be loaded\n";
        return false;
    }
    const DYGR_ROUTE_INFO* rt_info = die->get_route_info();
    const std::string revision = PJC_PROJECT::get_current_project()->get_active_revision()->get_name();
    std::unique_ptr<KDB_SERVICE> service = sample_open_database(dir, revision);
    if (service == nullptr) {
        err << "cannot open the design database in " << dir << "\n";
        return false;
    }
    FITTED_DESIGN design;
    if (!load_fitted_design(*service, design, err))
        return false;

    // The floorplan: the root over the whole die, and a region per partition with a placement region,
    // nested under the nearest region above its path.
    LREGION::MANAGER& regions = LREGION::MANAGER::get();
    // The manager is shared by the process, so regions left by an earlier use are dropped first.
    regions.destroy();
    std::map<std::string, int> by_path;
    int root = regions.create_region("|", LREGION::INVALID_ID, false);
    // Gives the root the whole die for each polygon type. Corners are inclusive, hence the minus
    // one: a width of 100 covers columns 0 to 99.
    for (auto& boxes : regions.get_region_for_update(root).boxes)
        boxes.push_back(LREGION::BOX(0, 0, rt_info->get_width() - 1, rt_info->get_height() - 1));
    for (const auto& [path, settings] : region_settings()) {
        int parent = root;
        // The last match wins, and as longer paths sort later it is the nearest one: for "a|b|c"
        // first "a" matches, then "a|b". The appended "|" keeps "ab" from counting as a child of
        // "a".
        for (const auto& [other, id] : by_path)
            if (path.compare(0, other.size() + 1, other + "|") == 0)
                parent = id;
        int id = regions.create_region(path, parent, settings.is_pr);
        LREGION::REGION& r = regions.get_region_for_update(id);
        LREGION::UTIL::get_bboxes(settings.place, r.boxes[POLYGON_TYPE_PLACEMENT]);
        // Without a usable route region the placement boxes serve for routing too.
        if (settings.route.empty() || !LREGION::UTIL::get_bboxes(settings.route, r.boxes[POLYGON_TYPE_ROUTE]))
            r.boxes[POLYGON_TYPE_ROUTE] = r.boxes[POLYGON_TYPE_PLACEMENT];
        by_path[path] = id;
    }

    // Atoms take the region of the partition root they lie below.
    for (const FITTED_DESIGN::PARTITION& p : design.partitions) {
        const HDB_INSTANCE_NAME* partition_root = p.ns->get_root();
        auto it = by_path.find(partition_root->get_short_hpath(HDB_HPATH_FORMAT_0));
        // The top partition belongs to the root region whatever its path. A partition without a
        // region of its own becomes a member of none.
        int id = p.netlist == design.top ? root : it != by_path.end() ? it->second : LREGION::INVALID_ID;
        if (id != LREGION::INVALID_ID)
            regions.get_region_for_update(id).members.push_back(partition_root);
    }

    KPR::INTERFACE pr;
    // Comes after the regions have their boxes and members, because the splitter data is set up
    // from them.
    if (KPR::SPLITTER_DATA::required_for_family(family))
        pr.initialize_splitter_data(family, device, regions, {});
    CDB_CHIP_DB_ENTRY chip;
    chip.set_base_family_enum(DEV_FAMILY_MANAGER().get_base_family_enum(family));
    chip.set_part_enum(part);
    chip.set_atom_netlist(design.top);
    // Declared after the chip, so it detaches the netlist before the chip's own destructor runs.
    struct RELEASE {
        CDB_CHIP_DB_ENTRY& chip;
        ~RELEASE() { chip.set_atom_netlist(nullptr); }  // the netlist stays with its partition's state
    } release{chip};
    CDB_RE_ROUTING& routing = *chip.get_routing();
    routing = *design.routing->get_routing();
    // The attachment follows the assignment, which would otherwise overwrite it. FLATTEN takes in
    // atoms below the linked black boxes, as nets cross partition boundaries.
    routing.attach_atom_netlist(design.top, CDB_TRAVERSE::FLATTEN);
    // Both networks are optional in the snapshot; without one the chip keeps the network it was
    // created with.
    if (const CDB_ROUTING_MODEL::NETWORK* blc = design.routing->get_network(CDB_ROUTING_MODEL::BLC))
        *chip.get_blc_re_network() = *blc;
    if (const CDB_ROUTING_MODEL::NETWORK* crf = design.routing->get_network(CDB_ROUTING_MODEL::CRF))
        *chip.get_crf_re_network() = *crf;
    const KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE> stitched = stitched_network_of(routing);
    KPR::MASK::ROUTE_MASK<DYGR_ROUTE_INFO> mask = pr.generate_pr_route_masks(&chip, &stitched);

    out << "Route mask of " << dstr_get_user_string(part) << " from the routing of snapshot "
        << k_fitted_snapshot << ": " << mask.size() << " routing elements\n";
    for (int net : routing.net_roots()) {
        const CDB_RE_NODE_WORD word = routing.node(net);
        // Only a port word can index the port table; a net whose root is a wire is printed with
        // "?" as its source.
        const CDB_ATOM_NODE* source =
            cdb_re_is_port_word(word) ? design.top->get_atom_by_id(routing.ports()[word].atom) : nullptr;
        out << "  net from " << (source != nullptr ? source->get_hpath() : std::string("?")) << ":";
        // The subtree also holds atom ports, which are skipped because only wires have a global ID
        // to look up in the mask.
        for (int element : routing.subtree_range(net))
            if (cdb_re_is_gid_word(routing.node(element))) {
                unsigned gid = DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(element)));
                out << " " << rt_info->get_route_element(gid)->get_name() << " ["
                    << region_text(mask.get_region(gid)) << "]";
            }
        out << "\n";
    }
    // Tallies one region ID per routing element: IDs 0, 0, 2 give 0: 2 and 2: 1. A region that
    // owns no element gets no line.
    std::map<int, size_t> counts;
    for (int id : mask.get_region_ids())
        ++counts[id];
    out << "Routing elements by region\n";
    for (const auto& [id, count] : counts)
        out << "  " << region_text(id) << ": " << count << "\n";
    return true;
}
