#include "sample_masks.h"

#include <algorithm>
#include <map>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dsym.h"
#include "devstore_dygr.h"
#include "kpr_interface_sys.h"
#include "legal_lregion.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "sysrt_pjc.h"

namespace {

struct REGION_SETTINGS {
    std::string place, route;
    bool is_pr = false;
};

// Region settings by target path, parents before their children.
std::map<std::string, REGION_SETTINGS> region_settings() {
    std::map<std::string, REGION_SETTINGS> regions;
    ACF_ASSIGNMENT_LIST list;
    ACF_MANAGER::get_acf_manager()->get_assignment_coll(nullptr, &list, true);
    for (const ACF_ASSIGNMENT* a : list)
        if (a->get_type() == ACF_VARIABLE_TYPE_PLACE_REGION && a->get_target() != nullptr)
            regions[a->get_target()].place = a->get_value();
    for (const ACF_ASSIGNMENT* a : list) {
        if (a->get_target() == nullptr || regions.count(a->get_target()) == 0)
            continue;
        std::string value = a->get_value();
        std::transform(value.begin(), value.end(), value.begin(), ::toupper);
        if (a->get_type() == ACF_VARIABLE_TYPE_ROUTE_REGION)
            regions[a->get_target()].route = a->get_value();
        else if (a->get_type() == ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION)
            regions[a->get_target()].is_pr = value == "ON";
    }
    return regions;
}

// The fitted chip's routing: one static signal net, from a LUT of the top partition to a register,
// over the horizontal wires of the die's first rows, held as its CRF tree and its stitched network.
// Returns the number of wires it uses.
size_t route_static_net(CDB_CHIP_DB_ENTRY& chip, KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>& stitched,
                        const DYGR_ROUTE_INFO& rt_info) {
    const std::vector<unsigned>& wires = rt_info.gids(static_cast<DEV_ELEMENT_ENUM>(283));
    if (wires.empty())
        return 0;
    auto* netlist = new CDB_ATOM_NETLIST;
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    netlist->add_node(lut);
    netlist->add_node(reg);
    chip.set_atom_netlist(netlist);
    const size_t used = std::min<size_t>(wires.size(), 4);
    KGL::FOREST<int, int>& crf = *chip.get_crf_re_network();
    int crf_node = -1;
    int stitched_node = stitched.add_root({static_cast<int>(lut->get_id()), dsym_get_max_enum()});
    for (size_t i = 0; i < used; ++i) {
        int index = static_cast<int>(DYGR_ROUTE_INFO::get_node_id(wires[i]));
        crf_node = crf_node < 0 ? crf.add_root(index) : crf.add_child(crf_node, index);
        stitched_node = stitched.add_child(stitched_node, {static_cast<int>(wires[i]), -1});
    }
    stitched.add_child(stitched_node, {static_cast<int>(reg->get_id()), 0});
    return used;
}

}  // namespace

bool sample_report_masks(const std::string& dir, std::ostream& out, std::ostream& err) {
    if (PJC_PROJECT::open(dir, "") != 0) {
        err << "cannot open the project in " << dir << ": "
            << ACF_MANAGER::get_acf_manager()->get_last_error_message() << "\n";
        return false;
    }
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
    DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    if (!die->load_data(DEV_DIE_INFO_TYPE_PLACE) || !die->load_data(DEV_DIE_INFO_TYPE_ROUTE)) {
        err << "the device data of " << dstr_get_user_string(part) << " cannot be loaded\n";
        return false;
    }
    const DYGR_ROUTE_INFO* rt_info = die->get_route_info();

    // The floorplan: the root over the whole die, and a region per partition with a placement region,
    // nested under the nearest region above its path.
    LREGION::MANAGER& regions = LREGION::MANAGER::get();
    regions.destroy();
    std::map<std::string, int> by_path;
    int root = regions.create_region("|", LREGION::INVALID_ID, false);
    for (auto& boxes : regions.get_region_for_update(root).boxes)
        boxes.push_back(LREGION::BOX(0, 0, rt_info->get_width() - 1, rt_info->get_height() - 1));
    for (const auto& [path, settings] : region_settings()) {
        int parent = root;
        for (const auto& [other, id] : by_path)
            if (path.compare(0, other.size() + 1, other + "|") == 0)
                parent = id;
        int id = regions.create_region(path, parent, settings.is_pr);
        LREGION::REGION& r = regions.get_region_for_update(id);
        LREGION::UTIL::get_bboxes(settings.place, r.boxes[POLYGON_TYPE_PLACEMENT]);
        if (settings.route.empty() || !LREGION::UTIL::get_bboxes(settings.route, r.boxes[POLYGON_TYPE_ROUTE]))
            r.boxes[POLYGON_TYPE_ROUTE] = r.boxes[POLYGON_TYPE_PLACEMENT];
        by_path[path] = id;
    }

    KPR::INTERFACE pr;
    if (KPR::SPLITTER_DATA::required_for_family(family))
        pr.initialize_splitter_data(family, device, regions, {});
    CDB_CHIP_DB_ENTRY chip;
    chip.set_base_family_enum(DEV_FAMILY_MANAGER().get_base_family_enum(family));
    chip.set_part_enum(part);
    KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE> stitched;
    size_t net_wires = route_static_net(chip, stitched, *rt_info);
    KPR::MASK::ROUTE_MASK<DYGR_ROUTE_INFO> mask = pr.generate_pr_route_masks(&chip, &stitched);

    std::map<int, size_t> counts;
    for (int id : mask.get_region_ids())
        ++counts[id];
    out << "Route mask of " << dstr_get_user_string(part) << ": " << mask.size() << " routing elements, "
        << net_wires << " of them routing a static net\n";
    for (const auto& [id, count] : counts)
        out << "  "
            << (id == LREGION::INVALID_ID ? std::string("(no region)") : LREGION::UTIL::get_region_name(id))
            << ": " << count << "\n";
    return true;
}
