/*
 * Finds the PR region that a net, port or routing element belongs to, and assigns regions to the
 * routing elements of the static network. The element-type queries branch on the device family, 28
 * or 48. The lookups go from a port or CRF node through the maps in DATA to an atom and from there
 * to a region, with the root region standing in when the atom has none. The STATIC_NETWORK_WALK
 * constructor does its whole walk itself, starting from the type 659 elements of the stitched
 * network and handing each assignment to the generator.
 */
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dsym.h"
#include "kpr_assignments_sys.h"
#include "kpr_mask.h"
#include "kpr_wireluts_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// The do/while form makes the macro a single statement, so it can follow an unbraced else, as in
// get_single_pr. The report carries the text of the condition.
#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

bool is_family_28(const KPR::MASK::FAMILY_QUERY& fq) {
    return fq.m_family == 28;
}
bool is_family_48(const KPR::MASK::FAMILY_QUERY& fq) {
    return fq.m_family == 48;
}

[[noreturn]] void unhandled_family() {
    MSG_INTERNAL_ERROR::report("unhandled family", "KPR", KV_UNIT_PATH, __LINE__);
}

// Element types that end the static walk below them.
bool ends_static_walk(DEV_ELEMENT_ENUM type) {
    // Such an element still gets its own region; only its fan-outs are left out.
    return type == 704 || type == 910 || type == 911;
}

}  // namespace

namespace KPR::MASK {

// ---- family queries ----

bool is_vepi_re_leaf_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type) {
    if (is_family_28(fq))
        return type == 266;
    if (is_family_48(fq))
        return type == 1929;
    MSG_INTERNAL_ERROR::report("unhandled family, or non-vepi family", "KPR", KV_UNIT_PATH, __LINE__);
}

// In family 28 the leaf type 266 is one of three types accepted here; in family 48 this and
// is_vepi_re_leaf_type both accept only 1929.
bool is_vepi_re_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type) {
    if (is_family_28(fq))
        return type == 266 || type == 911 || type == 3287;
    if (is_family_48(fq))
        return type == 1929;
    MSG_INTERNAL_ERROR::report("unhandled family, or non-vepi family", "KPR", KV_UNIT_PATH, __LINE__);
}

bool is_excluded_re_type(const FAMILY_QUERY& fq, DEV_ELEMENT_ENUM type) {
    if (is_family_28(fq))
        return false;
    if (is_family_48(fq))
        return type == 270;
    unhandled_family();
}

// Family 28 uses SCLKMUX_RE only when the symbol is known and the current route information has
// elements of that type; otherwise it falls back to 311, the type family 48 uses. The symbol is
// looked up once and kept, while the element count is taken on every call.
DEV_ELEMENT_ENUM get_rowclk_re_type(const FAMILY_QUERY& fq, const DYGR_ROUTE_INFO* rt_info) {
    if (is_family_28(fq)) {
        static const DEV_ELEMENT_ENUM sclkmux = dsym_symbol_to_enum("SCLKMUX_RE");
        if (sclkmux != DEV_ELEMENT_INVALID && rt_info->get_num_elements_of_type(sclkmux) > 0)
            return sclkmux;
        return static_cast<DEV_ELEMENT_ENUM>(311);
    }
    if (is_family_48(fq))
        return static_cast<DEV_ELEMENT_ENUM>(311);
    unhandled_family();
}

// The sets are function statics, so the returned reference stays valid after the call. Family 28
// has no such types and gets an empty set.
const std::set<DEV_ELEMENT_ENUM>& get_chain_start_re_types(const FAMILY_QUERY& fq) {
    static const std::set<DEV_ELEMENT_ENUM> family_48_types{static_cast<DEV_ELEMENT_ENUM>(287)};
    static const std::set<DEV_ELEMENT_ENUM> family_28_types;
    if (is_family_28(fq))
        return family_28_types;
    if (is_family_48(fq))
        return family_48_types;
    unhandled_family();
}

// The fixed type ranges are tested before the family, so they give true for every family; only
// other types lead to the unhandled-family report. Those are decided by the clock category, where
// 4 and 5 count. A type without a description gets category 0. Type 280 counts in family 48
// whatever its category.
bool is_clock_network_re_type(const FAMILY_QUERY& fq, const DEV_BASIC_INFO* basic_info,
                              DEV_ELEMENT_ENUM type) {
    if ((type >= 271 && type <= 278) || (type >= 292 && type <= 294) || (type >= 297 && type <= 300) ||
        (type >= 3237 && type <= 3240))
        return true;
    if (!is_family_28(fq) && !is_family_48(fq))
        unhandled_family();
    const DEV_ELEMENT_DESC* desc = basic_info->get_element_by_enum(type);
    int v = desc != nullptr ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLOCK_CATEGORY) : 0;
    if (is_family_28(fq))
        return v == 4 || v == 5;
    return v == 4 || v == 5 || type == 280;
}

// ---- route information ----

void report_missing_route_element() {
    MSG_INTERNAL_ERROR::report("route_element != NULL", "KPR", KV_UNIT_PATH, __LINE__);
}

// ---- stitched-network nodes ----

bool is_input_atom_port_node(const CDB_RE_STITCHED_NETWORK_NODE& n) {
    // The kind field also encodes the direction: values below dsym_get_max_enum() are input ports
    // and values from there upwards are output ports. -1 is neither.
    return n.kind != -1 && n.kind < dsym_get_max_enum();
}

bool is_output_atom_port_node(const CDB_RE_STITCHED_NETWORK_NODE& n) {
    return n.kind != -1 && n.kind >= dsym_get_max_enum();
}

// ---- region lookups ----

int get_pr_region_of_netlist(const CDB_ATOM_NETLIST& netlist) {
    // A netlist without a namespace, or outside any recompilable partition, belongs to the root
    // region. Otherwise the partition's root instance must have a region and that region must be
    // marked is_pr; both are asserted.
    const LREGION::MANAGER& lreg_man = LREGION::MANAGER::get();
    const HDB_NAMESPACE* ns = netlist.get_namespace();
    const HDB_NAMESPACE* partition =
        ns != nullptr ? KPR::ASSIGNMENTS::get_root_recompilable_partition(*ns) : nullptr;
    if (partition == nullptr)
        return lreg_man.get_root_region_id();
    LREGION::MANAGER::REGION_ITER lreg_itr = lreg_man.get_region_iter(*partition->get_root(), false);
    KPR_ASSERT(lreg_itr != lreg_man.end_regions());
    KPR_ASSERT(lreg_itr->is_pr);
    return lreg_itr->id;
}

// Returns the nets type of the source atom and writes its region to *pr_region. Wire LUTs are
// tested before the general case because their region or nets type follows other rules.
NETS_TYPE get_region_and_nets_type_of_source_atom(const DATA& data, const CDB_ATOM_NODE* node,
                                                  int* pr_region) {
    KPR_ASSERT(node);
    const int root_lregion_id = data.m_root_region_id;
    bool is_pr_leaf = false;
    if (node->get_instance_name() != nullptr && node->get_instance_name()->get_namespace() != nullptr) {
        const HDB_NAMESPACE* partition =
            KPR::ASSIGNMENTS::get_root_recompilable_partition(*node->get_instance_name()->get_namespace());
        // A leaf is a recompilable partition with no recompilable partitions inside it. Only atoms
        // of a leaf can yield PR_NETS; one in a partition that contains others yields STATIC_NETS.
        is_pr_leaf = partition != nullptr && !KPR::ASSIGNMENTS::has_recompilable_sub_partitions(*partition);
    }
    auto region_or_root = [&](int region) {
        return region == LREGION::INVALID_ID ? root_lregion_id : region;
    };
    // Replaces the region already in *pr_region with its PR region, or with the root when there is
    // none. It reads the current value, so *pr_region must be set first.
    auto lift = [&]() { *pr_region = region_or_root(LREGION::UTIL::get_pr_lregion_id(*pr_region)); };

    if (KPR::WIRELUTS::is_pr_input_wirelut(node)) {
        *pr_region = region_or_root(LREGION::UTIL::get_pr_lregion_id_for_atom(node));
        msg_local_vdebug("KPR", 2, "Input wirelut %s is in lregion %d", node->get_hpath().c_str(),
                         *pr_region);
        // Checked before lift, since lift may itself turn the region into the root.
        KPR_ASSERT(*pr_region != root_lregion_id);
        lift();
        return is_pr_leaf ? PR_NETS : STATIC_NETS;
    }
    // An output wire LUT drives into the surrounding logic, so its region is that of the netlist
    // holding the partition's black box, not its own. If B lies inside A, the output wire LUT of B
    // starts from the region of A. The result is STATIC_NETS even when its own partition is a
    // leaf.
    if (KPR::WIRELUTS::is_pr_output_wirelut(node)) {
        const CDB_ATOM_NETLIST& netlist = *node->get_parent_netlist();
        KPR_ASSERT(netlist.get_parent_blackbox());
        *pr_region = get_pr_region_of_netlist(*netlist.get_parent_blackbox()->get_parent_netlist());
        KPR_ASSERT(*pr_region != LREGION::INVALID_ID);
        lift();
        return STATIC_NETS;
    }
    // A clock buffer gets no region, not even the root, so the caller must be ready for INVALID_ID
    // with this nets type.
    if (node->is_clkbuf()) {
        *pr_region = LREGION::INVALID_ID;
        return CLKBUF_NETS;
    }
    *pr_region = region_or_root(LREGION::UTIL::get_pr_lregion_id_for_atom(node));
    KPR_ASSERT(*pr_region != LREGION::INVALID_ID);
    lift();
    return is_pr_leaf ? PR_NETS : STATIC_NETS;
}

// node_id serves directly as an index into ports(). Ids outside that range and output ports are
// internal errors, and the range is tested before the port is read. An atom without a PR region
// gives the root region.
int get_region_of_routing_input_port(const DATA& data, const CDB_RE_ROUTING& routing, int node_id) {
    const bool is_port = node_id >= 0 && static_cast<size_t>(node_id) < routing.ports().size();
    if (!is_port || routing.ports()[node_id].output)
        MSG_INTERNAL_ERROR::report("node.is_input_atom_port()", "KPR", KV_UNIT_PATH, __LINE__);
    const CDB_RE_PORT& node = routing.ports()[node_id];
    int region = LREGION::UTIL::get_pr_lregion_id_for_atom(get_atom_by_id(data.m_atom_map, node.atom));
    return region == LREGION::INVALID_ID ? data.m_root_region_id : region;
}

// Folds the regions of the nodes into one, two at a time, starting from INVALID_ID. An empty list
// therefore returns INVALID_ID, not the root region. Each node must be an input atom port.
int get_combined_region_of_nodes(const DATA& data, const std::vector<CDB_RE_STITCHED_NETWORK_NODE>& nodes,
                                 bool lower_wins) {
    int result = LREGION::INVALID_ID;
    for (const CDB_RE_STITCHED_NETWORK_NODE& stitched_node : nodes) {
        if (!is_input_atom_port_node(stitched_node))
            MSG_INTERNAL_ERROR::report("stitched_node.is_input_atom_port()", "KPR", KV_UNIT_PATH, __LINE__);
        int region =
            LREGION::UTIL::get_pr_lregion_id_for_atom(get_atom_by_id(data.m_atom_map, stitched_node.value));
        if (region == LREGION::INVALID_ID)
            region = data.m_root_region_id;
        result =
            LREGION::UTIL::combine_region_ids_of_nodes(data.m_root_region_id, result, region, lower_wins);
    }
    return result;
}

// Looks the id up in both the map and the netlist and asserts that they agree, which exposes a map
// gone stale. An id unknown to both gives null. Without a netlist, only an id that is missing from
// the map passes the assertion.
CDB_ATOM_NODE* get_atom_by_id(const ATOM_MAP& atom_map, int atom_id) {
    auto it = atom_map.m_atoms.find(atom_id);
    CDB_ATOM_NODE* result_from_map = it == atom_map.m_atoms.end() ? nullptr : it->second;
    CDB_ATOM_NODE* result_from_netlist =
        atom_map.m_netlist != nullptr ? atom_map.m_netlist->get_atom_by_id(atom_id) : nullptr;
    KPR_ASSERT(result_from_netlist == result_from_map);
    return result_from_map;
}

namespace {

// The CRF node must already have an entry in the map; a missing one is an internal error rather
// than a result the callers handle.
int stitched_node_of_crf_node(const DATA& data, int crf_node) {
    const std::unordered_map<int, int>& m_crf_to_stitched_node_id = data.m_crf_map.m_crf_to_stitched_node_id;
    auto itr = m_crf_to_stitched_node_id.find(crf_node);
    KPR_ASSERT(itr != m_crf_to_stitched_node_id.end());
    return itr->second;
}

}  // namespace

// Climbs the stitched network from the node to its root, which must be an output atom port, and
// returns the atom that drives it. The result is never null.
const CDB_ATOM_NODE* get_source_atom_of_crf_node(const DATA& data, int crf_node) {
    const STITCHED_NETWORK& stitched = *data.m_crf_map.m_stitched_network;
    int n = stitched_node_of_crf_node(data, crf_node);
    while (stitched.get_parent(n) != KGL::NONE)
        n = stitched.get_parent(n);
    const CDB_RE_STITCHED_NETWORK_NODE& root_node = stitched.get_value(n);
    if (!is_output_atom_port_node(root_node))
        MSG_INTERNAL_ERROR::report("root_node.is_output_atom_port()", "KPR", KV_UNIT_PATH, __LINE__);
    const CDB_ATOM_NODE* node = get_atom_by_id(data.m_atom_map, root_node.value);
    KPR_ASSERT(node);
    return node;
}

// Collects the input atom ports among the leaves below the node. Leaves of another kind are
// skipped, so the result may be empty.
std::vector<CDB_RE_STITCHED_NETWORK_NODE> get_input_ports_below_crf_node(const DATA& data, int crf_node) {
    const STITCHED_NETWORK& stitched = *data.m_crf_map.m_stitched_network;
    std::vector<CDB_RE_STITCHED_NETWORK_NODE> result;
    for_each_leaf(stitched, stitched_node_of_crf_node(data, crf_node), true, [&](int leaf) {
        const CDB_RE_STITCHED_NETWORK_NODE& node = stitched.get_value(leaf);
        if (is_input_atom_port_node(node))
            result.push_back(node);
    });
    return result;
}

// ---- the static-network walk ----

STATIC_NETWORK_WALK::STATIC_NETWORK_WALK(const STITCHED_NETWORK* stitched_network, const int* const* grid,
                                         CDB_RE_GLOBAL_NODE_SET& global_nodes, GENERATOR_INTERFACE& generator,
                                         int root_region_id, bool debug)
    : m_global_nodes(global_nodes),
      m_generator(generator),
      m_rt_info(nullptr),
      m_grid(grid),
      m_root_region_id(root_region_id),
      m_debug(debug) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KPR_ASSERT(device);
    m_rt_info = device->get_die_info()->get_dygr_die_info()->get_route_info();
    KPR_ASSERT(m_rt_info);
    // A null network is accepted: the route information is set up and nothing is walked.
    if (stitched_network == nullptr)
        return;
    for (int i = 0; i < stitched_network->size(); ++i) {
        // Node ids can have gaps, so each index is checked before its value is read.
        if (!stitched_network->is_valid(i))
            continue;
        const CDB_RE_STITCHED_NETWORK_NODE& node = stitched_network->get_value(i);
        // The kind test must stay first, as the gid is only taken from nodes that are routing
        // elements.
        if (is_routing_element_node(node) && get_re_type(m_rt_info, stitched_gid(node)) == 659)
            process_static_root(stitched_gid(node));
    }
}

// The root element itself goes to the root region, while its fan-outs get regions from the grid
// through follow. The root is not entered in m_followed, so if the graph leads back to it, follow
// treats it like any other fan-out.
void STATIC_NETWORK_WALK::process_static_root(unsigned a) {
    static const ASSIGNMENT_POLICY policy{0, 0, 2};
    m_global_nodes.insert(a);
    m_generator.add_node_gid_to_region(a, m_root_region_id, policy);
    if (ends_static_walk(get_re_type(m_rt_info, a)))
        return;
    for (auto it = m_rt_info->begin_fanout_gids(a); it != m_rt_info->end_fanout_gids(a); ++it) {
        unsigned g = DYGR_ROUTE_INFO::get_global_id(*it);
        if (m_debug) {
            const DYGR_ROUTE_ELEMENT* element = m_rt_info->get_route_element(g);
            msg_local_vdebug("KPR", 2, "KPR process static: %lld \t %s", static_cast<long long>(a),
                             element != nullptr ? element->get_name().c_str() : "");
        }
        follow(g);
    }
}

void STATIC_NETWORK_WALK::follow(unsigned start) {
    // Every fan-out below a static root gets the same assignment on every path that reaches it, so each
    // is followed once; a cycle in the graph ends there.
    static const ASSIGNMENT_POLICY policy{0, 0, 2};
    // An explicit stack replaces recursion, so a long routing path cannot exhaust the call stack.
    std::vector<unsigned> stack{start};
    while (!stack.empty()) {
        unsigned g = stack.back();
        stack.pop_back();
        // m_followed lasts across roots, so an element reached from two roots is assigned and
        // expanded only the first time.
        if (!m_followed.insert(g).second)
            continue;
        DEV_ELEMENT_ENUM type = get_re_type(m_rt_info, g);
        // Type 311 gets no assignment of its own, but the walk goes on through its fan-outs. The
        // same holds for an element whose columns lie in no region.
        if (type != 311) {
            int region = get_single_pr(g);
            if (region != LREGION::INVALID_ID) {
                m_global_nodes.insert(g);
                m_generator.add_node_gid_to_region(g, region, policy);
            }
        }
        if (ends_static_walk(type))
            continue;
        auto begin = m_rt_info->begin_fanout_gids(g), end = m_rt_info->end_fanout_gids(g);
        // Pushed from last to first, so the first fan-out is popped first. The generator thus
        // receives nodes in the depth-first order a recursive walk would give.
        for (auto it = end; it != begin;)
            stack.push_back(DYGR_ROUTE_INFO::get_global_id(*--it));
    }
}

// Reduces the regions under all columns the element covers to one. INVALID_ID means it touches
// none; the root region is never returned.
int STATIC_NETWORK_WALK::get_single_pr(unsigned gid) const {
    const DYGR_ROUTE_ELEMENT* rt_element = m_rt_info->get_route_element(gid);
    KPR_ASSERT(rt_element);
    int x = rt_element->get_x(), y = rt_element->get_y(), length = rt_element->get_length();
    DEV_DIRECTION_ENUM dir = rt_element->get_direction();
    // An element without a direction counts as a single column. The others must run left or right,
    // and both cover x to x + length - 1: x = 5 with length 4 covers columns 5 to 8 of row y.
    if (dir == DEV_DIRECTION_INVALID)
        length = 1;
    else
        KPR_ASSERT(dir == DEV_DIRECTION_INVALID || dir == DEV_DIRECTION_LEFT || dir == DEV_DIRECTION_RIGHT);
    int result = LREGION::INVALID_ID;
    const int nx = m_rt_info->get_width(), ny = m_rt_info->get_height();
    for (int i = x; i < x + length; ++i) {
        // Columns off the grid own no region.
        if (i < 0 || i >= nx || y < 0 || y >= ny)
            continue;
        int coord_region = m_grid[i][y];
        // The grid must mark cells outside PR regions with INVALID_ID, not with the root region's
        // id.
        KPR_ASSERT(coord_region != m_root_region_id);
        // Cells without a region do not change the result. For columns with INVALID_ID, 3, 3 and
        // 7, the result becomes 3, stays 3, and is then chosen by get_lower_level_pr_region(3, 7).
        if (result == LREGION::INVALID_ID) {
            result = coord_region;
        } else if (coord_region != result && coord_region != LREGION::INVALID_ID) {
            if (m_debug)
                msg_local_vdebug("KPR", 2, " .. KPR::get_single_pr (%d,%d) is in region(%d %s)", i, y,
                                 coord_region, LREGION::UTIL::get_region_name(coord_region).c_str());
            result = LREGION::UTIL::get_lower_level_pr_region(result, coord_region);
        }
    }
    int iregion = result;
    if (m_debug)
        msg_local_vdebug("KPR", 2, "KPR::get_single_pr gid(%lld) region(%d %s)", static_cast<long long>(gid),
                         iregion, LREGION::UTIL::get_region_name(iregion).c_str());
    KPR_ASSERT(iregion != m_root_region_id);
    return iregion;
}

// ---- base compile ----

bool is_base_compile(const KDB_STATE& state) {
    // The compile counts as a base compile when the active revision has the same name as the
    // library part of the state's path.
    const std::string& revision = ACF_MANAGER::get_acf_manager()->get_active_revision_name();
    return revision == state.get_path().get(KDB_PATH::LIBRARY);
}

}  // namespace KPR::MASK
