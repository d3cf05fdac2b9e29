/*
 * Fills the data record that region attribution works on and writes gids into the route mask under
 * a conflict policy. The DATA constructor indexes the netlist's atoms and ties CRF roots and
 * leaves to stitched-network nodes. Regions then come either from the driver location of device
 * elements or from one region given to a CRF subtree, and both walks hand their gids to the
 * generator. KPR::add_node_gid_to_region settles what happens when a gid already holds a region.
 * The mask and m_cant_be_lower_than persist between calls, so the order of calls can change the
 * outcome.
 */
#include <unordered_map>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dstr.h"
#include "devstore_dsym.h"
#include "kpr_mask.h"

namespace {

#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

// Must not return: the switch cases in add_node_gid_to_region that end in this call have no break
// and would run on into the next case. A gid without a route element is printed with an empty
// name.
[[noreturn]] void report_conflict(const KPR::MASK::DATA& data, unsigned gid, int region_id,
                                  int used_region_id) {
    const DYGR_ROUTE_ELEMENT* element = data.m_rt_info->get_route_element(gid);
    MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__,
                                    "KPR::add_node_gid_to_region failed to add gid (%u %s) to region (%d %s) "
                                    "because it's already added to "
                                    "another incompatible region (%d %s)",
                                    gid, element != nullptr ? element->get_name().c_str() : "", region_id,
                                    LREGION::UTIL::get_region_name(region_id).c_str(), used_region_id,
                                    LREGION::UTIL::get_region_name(used_region_id).c_str());
}

}  // namespace

namespace KPR::MASK {

template <class RT_INFO, class DRIVER_LOCATION_UTIL, class CLOCK_REGION_LOOKUP, class BLOCK_DB_PTR>
DATA_TEMPLATE<RT_INFO, DRIVER_LOCATION_UTIL, CLOCK_REGION_LOOKUP, BLOCK_DB_PTR>::DATA_TEMPLATE(
    DEV_FAMILY_ENUM family, const RT_INFO* rt_info, const DEV_BASIC_INFO* basic_info,
    const REGION_MAP_2D& region_map, ROUTE_MASK<RT_INFO>& route_mask,
    const DRIVER_LOCATION_UTIL& driver_location_util, const CLOCK_REGION_LOOKUP& clock_region_lookup,
    BLOCK_DB_PTR block_db, const CDB_ATOM_NETLIST* netlist, const STITCHED_NETWORK* stitched_network,
    const CDB_RE_ROUTING* routing, const RE_NETWORK* crf, const RE_NETWORK* blc)
    : m_debug(cfg_is_on("kpr_mask_generator_debug", false)),
      m_debug_high(cfg_is_on("kpr_mask_generator_debug_high", false)),
      m_route_mask(route_mask),
      m_rt_info(rt_info),
      m_basic_info(basic_info),
      m_family(family),
      m_region_map(region_map),
      m_driver_location_util(driver_location_util),
      m_clock_region_lookup(clock_region_lookup),
      m_block_db(std::move(block_db)),
      m_family_query{family},
      m_netlist(netlist),
      m_stitched_network(stitched_network),
      m_routing(routing),
      m_crf(crf),
      m_blc(blc) {
    m_atom_map.m_netlist = netlist;
    if (netlist != nullptr)
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN))
            m_atom_map.m_atoms[atom->get_id()] = atom;

    m_crf_map.m_stitched_network = stitched_network;
    // Only roots and leaves are entered, so inner CRF nodes get no stitched counterpart. A
    // one-node tree is both root and leaf and yields a single entry; a gid carried by two entered
    // nodes keeps the one entered last.
    std::unordered_map<unsigned, int> crf_gid_to_network_id;
    if (crf != nullptr && !crf->empty()) {
        for (int root = crf->get_first_root(); root != KGL::NONE; root = crf->get_next_sibling(root))
            crf_gid_to_network_id[rt_info->get_global_id(crf->get_value(root))] = root;
        for_each_leaf(*crf, crf->get_first_root(), false, [&](int leaf) {
            crf_gid_to_network_id[rt_info->get_global_id(crf->get_value(leaf))] = leaf;
        });
    }
    if (stitched_network != nullptr) {
        for (int i = 0; i < stitched_network->size(); ++i) {
            if (!stitched_network->is_valid(i))
                continue;
            const CDB_RE_STITCHED_NETWORK_NODE& node = stitched_network->get_value(i);
            if (!is_routing_element_node(node))
                continue;
            auto it = crf_gid_to_network_id.find(stitched_gid(node));
            // Indices ascend, so among stitched nodes with the same gid the one with the highest
            // index stays.
            if (it != crf_gid_to_network_id.end())
                m_crf_map.m_crf_to_stitched_node_id[it->second] = i;
        }
    }
    const auto& m_crf_to_stitched_node_id = m_crf_map.m_crf_to_stitched_node_id;
    // Each gid leads to one CRF node and no two gids share a node, so the sizes agree only if each
    // entered gid was found in the stitched network. Five gids with four matches is an error, and
    // so is a non-empty CRF without a stitched network.
    KPR_ASSERT(crf_gid_to_network_id.size() == m_crf_to_stitched_node_id.size());
    m_root_region_id = LREGION::MANAGER::get().get_root_region_id();
}

template class DATA_TEMPLATE<DYGR_ROUTE_INFO, CUT_DEV_DRIVER_LOCATION_UTIL, CUT_DEV_CLOCK_REGION_LOOKUP,
                             std::shared_ptr<CLK::BLOCK_DB>>;

GENERATOR_INTERFACE::~GENERATOR_INTERFACE() = default;

void GENERATOR_COMMON::attribute_routing_gids_for_all_regions_common(DATA& data,
                                                                     GENERATOR_INTERFACE& generator,
                                                                     const ASSIGNMENT_POLICY& policy) {
    GEN_PROFILER profiler("KPR", "GENERATOR_COMMON::attribute_routing_gids_for_all_regions_common", "");
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    const int nx = rt_info->get_width();
    const int ny = rt_info->get_height();
    const int* const* grids[2] = {data.m_region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT),
                                  data.m_region_map.get_loc_to_reg(POLYGON_TYPE_ROUTE)};
    for (DEV_ELEMENT_ENUM type : dsym_get_dev_element_enums()) {
        const std::vector<unsigned>& gids = rt_info->gids(type);
        int n = static_cast<int>(gids.size());
        if (n == 0)
            continue;
        // Type 1931 is let in here whatever the two queries say, but its gids must still pass the
        // fan-in test below; other types need to be inter-block and not global.
        bool taken = type == 1931 ||
                     (CDB_RE_PR_NODE_QUERIES::is_inter_block_element(type) &&
                      !CDB_RE_PR_NODE_QUERIES::get_is_node_global(data.m_basic_info, data.m_family, type));
        if (!taken)
            continue;
        if (type == 0 || type >= dsym_get_generic_dev_element_enum())
            MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__, "Invalid element %d",
                                            static_cast<int>(type));
        msg_local_vdebug("KPR", 2,
                         "Element %s is a routing element with %d members because its category is %s",
                         dsym_enum_to_symbol(type).c_str(), n,
                         dstr_get_user_string(CDB_RE_PR_NODE_QUERIES::get_element_category(type)).c_str());
        for (unsigned gid : gids) {
            if (type == 1931) {
                // A 1931 element without fan-ins passes; a single fan-in that is invalid or not of
                // type 1929 rules it out.
                bool all_fanins_pass = true;
                for (auto it = rt_info->begin_fanin_gids(gid); it != rt_info->end_fanin_gids(gid); ++it) {
                    unsigned fanin = DYGR_ROUTE_INFO::get_global_id(*it);
                    if (!rt_info->is_valid_gid(fanin) || get_re_type(rt_info, fanin) != 1929) {
                        all_fanins_pass = false;
                        break;
                    }
                }
                if (!all_fanins_pass)
                    continue;
            }
            bool inter_block = CDB_RE_PR_NODE_QUERIES::is_inter_block_gid(
                data.m_basic_info, data.m_global_nodes, data.m_family, type, gid);
            // Inter-block gids are looked up in the route map and the others in the placement map,
            // so the same driver location can give two gids different regions.
            const int* const* grid = grids[inter_block ? 1 : 0];
            std::pair<int, int> loc = data.m_driver_location_util.get_driver_location(rt_info, gid);
            int xdriver = loc.first, ydriver = loc.second;
            KPR_ASSERT(xdriver >= 0 && xdriver < nx);
            KPR_ASSERT(ydriver >= 0 && ydriver < ny);
            int region = grid[xdriver][ydriver];
            // A driver location outside the mapped regions leaves the gid's entry alone;
            // KPR::add_node_gid_to_region treats an invalid region id as an error.
            if (region != LREGION::INVALID_ID)
                generator.add_node_gid_to_region(gid, region, policy);
        }
    }
}

// Reads type only for the check at a global node, so under a policy whose vepi_partner_mode is not
// 1 its value has no effect. data.m_crf must not be null.
void attribute_crf_subtree(DATA& data, GENERATOR_INTERFACE& generator, int crf_node, NETS_TYPE type,
                           int region_id, const ASSIGNMENT_POLICY& policy) {
    // Pre-order with an explicit stack: a node, then its children first to last.
    const RE_NETWORK& crf = *data.m_crf;
    std::vector<int> stack{crf_node};
    std::vector<int> children;
    while (!stack.empty()) {
        int node = stack.back();
        stack.pop_back();
        unsigned gid = data.m_rt_info->get_global_id(crf.get_value(node));
        // Skipping the node also keeps its children off the stack, so this walk leaves everything
        // below a global node untouched.
        if (policy.vepi_partner_mode == 1 && data.m_global_nodes.contains(gid)) {
            KPR_ASSERT(type == STATIC_NETS);
            continue;
        }
        generator.add_node_gid_to_region(gid, region_id, policy);
        children.clear();
        for (int c = crf.get_first_child(node); c != KGL::NONE; c = crf.get_next_sibling(c))
            children.push_back(c);
        // Pushed in reverse because the stack returns the last entry first: children 1, 2, 3 go in
        // as 3, 2, 1 and come out as 1, 2, 3.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace KPR::MASK

namespace KPR {

// Tests the cases in a fixed order: nothing held, same region, ancestor, descendant, unrelated.
// The last switch relies on the earlier tests having ruled out nesting. vepi_partner_mode is not
// read here, so a caller that wants the partner in the mask has to add it separately.
void add_node_gid_to_region(MASK::DATA& data, unsigned gid, int region_id,
                            const MASK::ASSIGNMENT_POLICY& policy) {
    KPR_ASSERT(region_id != LREGION::INVALID_ID);
    const int used_region_id = data.m_route_mask.get_region(gid);
    if (used_region_id == LREGION::INVALID_ID) {
        data.m_route_mask.set_region(gid, region_id);
        return;
    }
    if (used_region_id == region_id)
        return;

    if (LREGION::UTIL::region_is_descendant_of(used_region_id, region_id)) {
        // The new region is an ancestor of the one held.
        switch (policy.nested_conflict) {
            case 0:
            case 1:
                report_conflict(data, gid, region_id, used_region_id);
            case 2:
                // Under nested_conflict 2 the ancestor wins whichever comes first: with 5 held and
                // its parent 3 requested the entry becomes 3, and with 3 held and 5 requested the
                // switch below keeps 3.
                data.m_route_mask.set_region(gid, region_id);
                return;
            case 3:
                // Under nested_conflict 3 the lower region is the one to keep, so a request for an
                // ancestor changes nothing.
                return;
            default:
                MSG_INTERNAL_ERROR::report("unhandled", "KPR", KV_UNIT_PATH, __LINE__);
        }
    }
    if (LREGION::UTIL::region_is_descendant_of(region_id, used_region_id)) {
        // The new region lies below the one held.
        switch (policy.nested_conflict) {
            case 0:
                report_conflict(data, gid, region_id, used_region_id);
            case 1:
                // nested_conflict 1 tolerates just this nesting: an entry at the root region stays
                // there when a lower region is requested.
                if (used_region_id == data.m_root_region_id)
                    return;
                report_conflict(data, gid, region_id, used_region_id);
            case 2:
                return;
            case 3: {
                // Without a recorded bound the entry moves down to the new region. With one, the
                // gid was raised earlier to cover unrelated regions, and moving it down would drop
                // one of them, so the entry is not lowered.
                auto it = data.m_cant_be_lower_than.find(gid);
                if (it == data.m_cant_be_lower_than.end() || it->second == LREGION::INVALID_ID) {
                    data.m_route_mask.set_region(gid, region_id);
                    return;
                }
                const int cant_be_lower_than_id = it->second;
                KPR_ASSERT(cant_be_lower_than_id == -1 ||
                           LREGION::UTIL::region_is_descendant_of(cant_be_lower_than_id, used_region_id));
                if (!LREGION::UTIL::region_is_descendant_of(region_id, cant_be_lower_than_id))
                    MSG_INTERNAL_ERROR::report("cant_be_lower_than_id == -1", "KPR", KV_UNIT_PATH, __LINE__);
                return;
            }
            default:
                MSG_INTERNAL_ERROR::report("unhandled", "KPR", KV_UNIT_PATH, __LINE__);
        }
    }
    switch (policy.unrelated_conflict) {
        case 0:
            report_conflict(data, gid, region_id, used_region_id);
        case 1: {
            int lca = LREGION::UTIL::get_lowest_common_ancestor_pr_region(used_region_id, region_id);
            data.m_route_mask.set_region(gid, lca);
            // Records why the entry sits this high. If 5 and 7 are siblings under 3, a gid held by
            // 5 and requested for 7 goes to 3 with bound 3, and the clock tree visits later lift
            // any region below 3 back to it.
            data.m_cant_be_lower_than[gid] = lca;
            return;
        }
        default:
            MSG_INTERNAL_ERROR::report("unhandled", "KPR", KV_UNIT_PATH, __LINE__);
    }
}

}  // namespace KPR
