/*
 * Runs the attribution passes that give clock and signal routing its regions in the route mask.
 * Row-clock trees take the region their clock location lies in, CRF networks take the region of
 * their source atom or the combined region of the input ports below them, and clock routing trees
 * combine regions from the leaves upwards. The passes share the route mask, the set of global
 * nodes and the lower bounds in m_cant_be_lower_than. Entries written by one walk are read by
 * later ones, so the order of passes matters. The walks over trees use explicit stacks in place of
 * recursion.
 */
#include <set>
#include <unordered_set>
#include <vector>

#include "core_msg.h"
#include "kpr_mask.h"
#include "store_hdb.h"

namespace {

#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

using namespace KPR::MASK;

// Zero for both conflicts means that a gid already held by a different region is an error, whether
// or not the regions are nested.
constexpr ASSIGNMENT_POLICY k_clock_policy{0, 0, 2};
// On nested regions the ancestor wins, and unrelated regions are an error. Mode 1 also makes
// attribute_crf_subtree stop at gids already marked global.
constexpr ASSIGNMENT_POLICY k_crf_policy{2, 0, 1};
// Same conflict rules as k_crf_policy, but mode 2 lets attribute_crf_subtree go on through global
// nodes.
constexpr ASSIGNMENT_POLICY k_tree_policy{2, 0, 2};

// A row-clock tree walk handles at most this many work-list entries.
constexpr int k_max_rowclk_entries = 9999;

bool is_routing_element_id(CDB_RE_NODE_WORD id) {
    return cdb_re_is_gid_word(id);
}

unsigned gid_of_word(CDB_RE_NODE_WORD id) {
    return DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(id));
}

// Gives a row-clock tree and the elements it feeds the one region its row clocks lie in.
void attribute_rowclk_tree(DATA& data, GENERATOR_INTERFACE& generator, unsigned s) {
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    std::unordered_set<unsigned> visited;
    std::vector<unsigned> visit_order;
    std::vector<unsigned> work_list{s};
    int taken = 0;
    // Indexed because the loop body appends to work_list, which can reallocate it and would
    // invalidate iterators.
    for (size_t i = 0; i < work_list.size(); ++i) {
        // Counts entries, repeats included: a gid reached over three paths uses three. The 9999th
        // entry is still handled and the 10000th is an error, even if few distinct gids were
        // visited.
        if (++taken > k_max_rowclk_entries)
            MSG_INTERNAL_ERROR::report_varg(
                "KPR", KV_UNIT_PATH, __LINE__,
                "Encountered unexpected clock routing from %u during PR mask generation", s);
        unsigned entry = work_list[i];
        if (!visited.insert(entry).second)
            continue;
        visit_order.push_back(entry);
        for (auto it = rt_info->begin_fanout_gids(entry); it != rt_info->end_fanout_gids(entry); ++it) {
            unsigned f = DYGR_ROUTE_INFO::get_global_id(*it);
            DEV_ELEMENT_ENUM type = get_re_type(rt_info, f);
            // A 310 fan-out ends the scan of this entry, so fan-outs listed after it are not
            // followed either; the types tested next are passed over one at a time.
            if (type == 310)
                break;
            if (type == 312 || type == 3003 || type == 3006 || type == 3295 || type == 3299)
                continue;
            work_list.push_back(f);
        }
    }
    int lregion_id = LREGION::INVALID_ID;
    for (unsigned gid : visit_order) {
        // Elements without a clock region of their own are accepted and take the region of the
        // rest. Results of none, 4, none and 4 give the whole tree region 4, while 4 followed by 6
        // is an error.
        int rowclk_lregion_id = PASSES::get_single_pr(data, gid);
        if (lregion_id == LREGION::INVALID_ID)
            lregion_id = rowclk_lregion_id;
        else
            KPR_ASSERT(rowclk_lregion_id == LREGION::INVALID_ID || rowclk_lregion_id == lregion_id);
    }
    // A tree in which no element has a region is left out of both the mask and the global nodes.
    if (lregion_id == LREGION::INVALID_ID)
        return;
    // A second loop, since the region is known and checked for conflicts only after the whole tree
    // has been looked at.
    for (unsigned gid : visit_order) {
        data.m_global_nodes.insert(gid);
        generator.add_node_gid_to_region(gid, lregion_id, k_clock_policy);
    }
}

// The routing's children of a node, across stitches, in order.
std::vector<int> routing_children(const CDB_RE_ROUTING& routing, int node) {
    std::vector<int> children;
    for (int c = routing.stitched_first_child(node); c != -1; c = routing.stitched_next_sibling(c))
        children.push_back(c);
    return children;
}

// Visits of one clock routing tree (pass 2), without recursion: each frame combines the regions of its
// children as they return.
class CLOCK_TREE_VISIT {
  public:
    // Sub-pass 0 also writes the region of vepi partners; any other value leaves them alone.
    CLOCK_TREE_VISIT(DATA& data, int sub_pass) : m_data(data), m_sub_pass(sub_pass) {}

    int run(int start) {
        // The chain rule on input ports holds within one start's tree, so ports of an earlier
        // start must not count.
        m_input_port_regions.clear();
        int returned = LREGION::INVALID_ID;
        push(start, returned);
        while (!m_stack.empty()) {
            FRAME& f = m_stack.back();
            // A finished child leaves its region in returned, and it is merged here, before the
            // next child overwrites it.
            if (f.has_pending_child) {
                f.region = LREGION::UTIL::combine_region_ids_of_nodes(m_data.m_root_region_id, f.region,
                                                                      returned, f.lower_wins);
                f.has_pending_child = false;
            }
            if (f.next_child < f.children.size()) {
                int c = f.children[f.next_child++];
                // A child whose word is -1 is passed over and contributes no region.
                if (routing().node(c) == -1)
                    continue;
                // Set before push, because push may grow m_stack and leave f dangling. A leaf
                // child adds no frame; the loop then comes back to this same frame with the leaf's
                // region already in returned.
                f.has_pending_child = true;
                push(c, returned);
                continue;
            }
            // finish reads the frame through f, so the pop has to come after it.
            returned = finish(f);
            m_stack.pop_back();
        }
        return returned;
    }

  private:
    struct FRAME {
        int node;
        int value;
        int region = LREGION::INVALID_ID;
        // Handed to combine_region_ids_of_nodes; push clears it for vepi leaf types that have
        // routing children.
        bool lower_wins = true;
        std::vector<int> children;
        // Index into children of the next one to visit, which lets the frame resume where it
        // stopped.
        size_t next_child = 0;
        // True between starting a child and merging its region.
        bool has_pending_child = false;
    };

    const CDB_RE_ROUTING& routing() const { return *m_data.m_routing; }

    // Starts the visit of a node; a leaf is finished at once (its region lands in returned).
    void push(int node, int& returned) {
        FRAME f;
        f.node = node;
        f.value = routing().node(node);
        f.children = routing_children(routing(), node);
        const FAMILY_QUERY& fq = m_data.m_family_query;
        if (is_routing_element_id(f.value)) {
            unsigned v = gid_of_word(f.value);
            DEV_ELEMENT_ENUM type = get_re_type(m_data.m_rt_info, v);
            bool has_routing_child = false;
            for (int c : f.children)
                has_routing_child = has_routing_child || is_routing_element_id(routing().node(c));
            if ((CDB_RE_PR_NODE_QUERIES::is_vepi_type(type) || is_vepi_re_leaf_type(fq, type)) &&
                !has_routing_child) {
                // Such a leaf has no routing below it to derive a region from, so it depends on an
                // entry made earlier; finish reports an error if the mask holds none.
                f.region = m_data.m_route_mask.get_region(v);
                returned = finish(f);
                return;
            }
            f.lower_wins = !is_vepi_re_leaf_type(fq, type);
        }
        if (f.children.empty()) {
            // A childless node that gets here must be an atom input port, and the lookup below
            // needs an id of at least zero.
            if (f.value < 0)
                MSG_INTERNAL_ERROR::report("is_vepi_re_leaf", "KPR", KV_UNIT_PATH, __LINE__);
            int iport_region = get_region_of_routing_input_port(m_data, routing(), f.value);
            // The input ports of one tree must have regions on a single line of descent. Regions 3
            // and its child 5 have 3 as lowest common ancestor and pass; siblings 5 and 7 also
            // meet in 3, which is neither of them, and fail. A region already in the set was
            // checked when it was inserted.
            if (m_input_port_regions.count(iport_region) == 0) {
                for (int lregion_id : m_input_port_regions) {
                    int lca_lregion =
                        LREGION::UTIL::get_lowest_common_ancestor_pr_region(iport_region, lregion_id);
                    KPR_ASSERT(lca_lregion == iport_region || lca_lregion == lregion_id);
                }
                m_input_port_regions.insert(iport_region);
            }
            f.region = iport_region;
            returned = finish(f);
            return;
        }
        m_stack.push_back(std::move(f));
    }

    int finish(const FRAME& f) {
        int lregion_id = f.region;
        KPR_ASSERT(lregion_id != LREGION::INVALID_ID);
        // Ports only pass their region up; they have no gid to enter in the mask.
        if (!is_routing_element_id(f.value))
            return lregion_id;
        const unsigned v = gid_of_word(f.value);
        const DYGR_ROUTE_INFO* rt_info = m_data.m_rt_info;
        // A gid raised earlier to cover several regions must not sink again. With bound 3, a
        // result of 5 below 3 is lifted to 3, an ancestor of 3 is kept as it is, and an unrelated
        // region is an error.
        auto bound = m_data.m_cant_be_lower_than.find(v);
        if (bound != m_data.m_cant_be_lower_than.end()) {
            bool is_descendant = LREGION::UTIL::region_is_descendant_of(lregion_id, bound->second);
            bool is_ancestor = lregion_id == bound->second ||
                               LREGION::UTIL::region_is_descendant_of(bound->second, lregion_id);
            KPR_ASSERT(is_ancestor || is_descendant);
            if (is_descendant)
                lregion_id = bound->second;
        }
        // A partner entered here can be what a later visit reads back in push, where vepi leaves
        // take their region from the mask.
        if (m_sub_pass == 0 && has_vepi_partner(rt_info, v)) {
            unsigned vepi_gid = rt_info->get_vepi_partner(v);
            if (!CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(rt_info, vepi_gid)))
                MSG_INTERNAL_ERROR::report(
                    "CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(m_data.m_rt_info, vepi_gid))", "KPR",
                    KV_UNIT_PATH, __LINE__);
            KPR::add_node_gid_to_region(m_data, vepi_gid, lregion_id, k_tree_policy);
        }
        KPR::add_node_gid_to_region(m_data, v, lregion_id, k_tree_policy);
        // These elements give their region to all their fan-outs in the device graph, including
        // those that the routing itself does not use. The null test on m_block_db must come first,
        // as the pointer is dereferenced right after it.
        if (m_data.m_family == 28 &&
            ((m_data.m_block_db && m_data.m_block_db->get_node_type(v) == CLK::ROWCLK_DELAY_MUX) ||
             get_re_type(rt_info, v) == 3247)) {
            for (auto it = rt_info->begin_fanout_gids(v); it != rt_info->end_fanout_gids(v); ++it)
                KPR::add_node_gid_to_region(m_data, DYGR_ROUTE_INFO::get_global_id(*it), lregion_id,
                                            k_tree_policy);
        }
        // The parent combines the region after the bound was applied, so a lift also affects the
        // nodes above.
        return lregion_id;
    }

    DATA& m_data;
    int m_sub_pass;
    std::vector<FRAME> m_stack;
    std::set<int> m_input_port_regions;
};

// Pass 1 takes static and PR nets, pass 2 takes clock buffer nets, and any other pass takes none.
// The region is looked up before the pass is considered, so the caller receives it whatever the
// answer.
bool should_process_atom(const DATA& data, const CDB_ATOM_NODE* atom, int pass, int* region) {
    NETS_TYPE type = get_region_and_nets_type_of_source_atom(data, atom, region);
    bool answer = false;
    if (pass == 1)
        answer = type == STATIC_NETS || type == PR_NETS;
    else if (pass == 2)
        answer = type == CLKBUF_NETS;
    if (data.m_debug)
        msg_local_vdebug("KPR", 2, "KPR: should_process_atom(%s, type=%d) -> %d pr_region=%s",
                         atom->get_hpath().c_str(), pass, answer ? 1 : 0,
                         LREGION::UTIL::get_region_name(*region).c_str());
    return answer;
}

// The region below a CRF node, given to the node and to everything below it, children first.
void attribute_downstream(DATA& data, GENERATOR_INTERFACE& generator, int root) {
    const RE_NETWORK& crf = *data.m_crf;
    struct FRAME {
        int node;
        unsigned gid;
        int region;
        // The child to visit next, or KGL::NONE when all are done.
        int next_child;
    };
    std::vector<FRAME> stack;
    auto push = [&](int node) {
        unsigned gid = data.m_rt_info->get_global_id(crf.get_value(node));
        // Nodes become global on the way down but get their region on the way up, when the regions
        // below them are known.
        data.m_global_nodes.insert(gid);
        stack.push_back({node, gid, LREGION::INVALID_ID, crf.get_first_child(node)});
    };
    push(root);
    int returned = LREGION::INVALID_ID;
    bool child_returned = false;
    while (!stack.empty()) {
        FRAME& f = stack.back();
        if (child_returned) {
            int this_child_single_downstream_bs_region_or_static = returned;
            KPR_ASSERT(this_child_single_downstream_bs_region_or_static != LREGION::INVALID_ID);
            // Folds in one child at a time with lower_wins false, the same setting the leaves use
            // for their ports.
            f.region =
                LREGION::UTIL::combine_region_ids_of_nodes(data.m_root_region_id, f.region, returned, false);
            child_returned = false;
        }
        if (f.next_child != KGL::NONE) {
            int c = f.next_child;
            // Advanced before push, which may reallocate the stack and invalidate f.
            f.next_child = crf.get_next_sibling(c);
            push(c);
            continue;
        }
        int this_node_single_downstream_bs_region_or_static = f.region;
        // Only leaves look at input ports; an inner node's region comes from its children alone.
        if (crf.get_first_child(f.node) == KGL::NONE) {
            std::vector<CDB_RE_STITCHED_NETWORK_NODE> ports = get_input_ports_below_crf_node(data, f.node);
            this_node_single_downstream_bs_region_or_static =
                ports.empty() ? LREGION::INVALID_ID : get_combined_region_of_nodes(data, ports, false);
        }
        // Replaces whatever came from below, so a 659 leaf without input ports gets through the
        // check that follows, whereas another leaf without ports is an error. The parent receives
        // the root region too.
        if (get_re_type(data.m_rt_info, f.gid) == 659)
            this_node_single_downstream_bs_region_or_static = data.m_root_region_id;
        KPR_ASSERT(this_node_single_downstream_bs_region_or_static != LREGION::INVALID_ID);
        generator.add_node_gid_to_region(f.gid, this_node_single_downstream_bs_region_or_static,
                                         k_tree_policy);
        returned = this_node_single_downstream_bs_region_or_static;
        child_returned = true;
        stack.pop_back();
    }
}

}  // namespace

namespace KPR::MASK::PASSES {

int get_single_pr(const DATA& data, unsigned gid) {
    short clock_region = data.m_clock_region_lookup.get_clock_region(gid, data.m_rt_info);
    // A negative clock region means that the gid has none; callers treat the invalid id as no
    // opinion, not as a conflict.
    if (clock_region < 0)
        return LREGION::INVALID_ID;
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    data.m_clock_region_lookup.get_clock_region_size(clock_region, xmin, ymin, xmax, ymax);
    // The region lookup takes a single row, so the clock region may not span several.
    KPR_ASSERT(ymin == ymax);
    int lregion = data.m_region_map.get_lower_level_pr_region_for_row(data.m_family, xmin, xmax, ymin);
    if (data.m_debug_high)
        msg_local_vdebug("KPR", 2, "KPR::get_single_pr gid(%lld) region(%d %s)", static_cast<long long>(gid),
                         lregion, LREGION::UTIL::get_region_name(lregion).c_str());
    // A row clock has to belong to something narrower than the whole device, so a result at the
    // root is an error.
    if (lregion == data.m_root_region_id)
        MSG_INTERNAL_ERROR::report("lregion != m_data.m_root_region_id", "KPR", KV_UNIT_PATH, __LINE__);
    return lregion;
}

void create_signal_rowclk_usages(DATA& data, GENERATOR_INTERFACE& generator) {
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    std::vector<unsigned> clock_roots;
    if (data.m_blc != nullptr && !data.m_blc->empty())
        for_each_leaf(*data.m_blc, data.m_blc->get_first_root(), false, [&](int leaf) {
            unsigned gid = rt_info->get_global_id(data.m_blc->get_value(leaf));
            if (get_re_type(rt_info, gid) == 318)
                clock_roots.push_back(gid);
        });

    const DEV_ELEMENT_ENUM rowclk_type = get_rowclk_re_type(data.m_family_query, rt_info);
    for (unsigned g : clock_roots) {
        data.m_global_nodes.insert(g);
        // A sector clock tap feeds row clocks that may lie in different regions, so it goes to the
        // root region.
        generator.add_node_gid_to_region(g, data.m_root_region_id, k_clock_policy);
        if (data.m_debug_high) {
            const DYGR_ROUTE_ELEMENT* element = rt_info->get_route_element(g);
            msg_local_vdebug("KPR", 2, "KPR assigning %s to %d", element->get_name().c_str(),
                             data.m_root_region_id);
        }
        for (auto it = rt_info->begin_fanout_gids(g); it != rt_info->end_fanout_gids(g); ++it) {
            unsigned f = DYGR_ROUTE_INFO::get_global_id(*it);
            if (get_re_type(rt_info, f) != rowclk_type)
                continue;
            // With 311 the fan-out itself starts a row-clock tree. Otherwise there is one more
            // level in between: f goes to the root region, and each of its fan-outs, which must be
            // of the same type, starts a tree of its own.
            if (rowclk_type == 311) {
                attribute_rowclk_tree(data, generator, f);
                continue;
            }
            data.m_global_nodes.insert(f);
            generator.add_node_gid_to_region(f, data.m_root_region_id, k_clock_policy);
            for (auto u_it = rt_info->begin_fanout_gids(f); u_it != rt_info->end_fanout_gids(f); ++u_it) {
                unsigned vt6_revb_rowclk_gid = DYGR_ROUTE_INFO::get_global_id(*u_it);
                if (get_re_type(rt_info, vt6_revb_rowclk_gid) != rowclk_type)
                    MSG_INTERNAL_ERROR::report(
                        "get_re_type(m_data.m_rt_info, vt6_revb_rowclk_gid) == rowclk_type", "KPR",
                        KV_UNIT_PATH, __LINE__);
                attribute_rowclk_tree(data, generator, vt6_revb_rowclk_gid);
            }
        }
    }

    // The rest of each global network below a sector clock tap.
    const STITCHED_NETWORK* stitched = data.m_stitched_network;
    if (stitched == nullptr)
        return;
    for (int i = 0; i < stitched->size(); ++i) {
        if (!stitched->is_valid(i))
            continue;
        const CDB_RE_STITCHED_NETWORK_NODE& node = stitched->get_value(i);
        if (!is_routing_element_node(node))
            continue;
        unsigned gid = stitched_gid(node);
        // Taps handled above are already global and are skipped, as are those reached from an
        // earlier node of this loop. The rest are only marked global, with everything below them,
        // and receive no region here.
        if (get_re_type(rt_info, gid) != 318 || data.m_global_nodes.contains(gid))
            continue;
        std::vector<int> stack{i};
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            const CDB_RE_STITCHED_NETWORK_NODE& sub = stitched->get_value(n);
            if (is_routing_element_node(sub))
                data.m_global_nodes.insert(stitched_gid(sub));
            for (int c = stitched->get_first_child(n); c != KGL::NONE; c = stitched->get_next_sibling(c))
                stack.push_back(c);
        }
    }
}

void attribute_crf_networks(DATA& data, GENERATOR_INTERFACE& generator) {
    if (data.m_crf == nullptr)
        MSG_INTERNAL_ERROR::report("m_data.m_crf", "KPR", KV_UNIT_PATH, __LINE__);
    const RE_NETWORK& crf = *data.m_crf;
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    if (crf.empty())
        return;
    for (int root = crf.get_first_root(); root != KGL::NONE; root = crf.get_next_sibling(root)) {
        // One child of type 1931 is enough to leave the whole tree out of this pass.
        bool feeds_inter_block = false;
        for (int c = crf.get_first_child(root); c != KGL::NONE && !feeds_inter_block;
             c = crf.get_next_sibling(c))
            feeds_inter_block = get_re_type(rt_info, rt_info->get_global_id(crf.get_value(c))) == 1931;
        if (feeds_inter_block)
            continue;
        const CDB_ATOM_NODE* atom = get_source_atom_of_crf_node(data, root);
        int region = LREGION::INVALID_ID;
        NETS_TYPE type = get_region_and_nets_type_of_source_atom(data, atom, &region);
        attribute_crf_subtree(data, generator, root, type, region, k_crf_policy);
    }
}

void attribute_clock_routing_trees(DATA& data) {
    const CDB_RE_ROUTING& routing = *data.m_routing;
    const DYGR_ROUTE_INFO* rt_info = data.m_rt_info;
    const DEV_ELEMENT_ENUM rowclk_type = get_rowclk_re_type(data.m_family_query, rt_info);
    // Collected once, so that both rounds below visit the same trees in the same order.
    std::vector<int> starts;
    for (int node : routing.elements()) {
        if (routing.is_stitch(node))
            continue;
        int id = routing.node(node);
        if (!is_routing_element_id(id) || get_re_type(rt_info, gid_of_word(id)) != 318)
            continue;
        for (int child : routing_children(routing, node)) {
            int child_id = routing.node(child);
            if (!is_routing_element_id(child_id) ||
                get_re_type(rt_info, gid_of_word(child_id)) != rowclk_type)
                continue;
            // As in create_signal_rowclk_usages, 311 starts at the tap's child, while other
            // row-clock types have an extra level and start one step further down.
            if (rowclk_type == 311) {
                starts.push_back(child);
                continue;
            }
            for (int grandchild : routing_children(routing, child))
                if (is_routing_element_id(routing.node(grandchild)))
                    starts.push_back(grandchild);
        }
    }
    // Round 0 goes through all trees before round 2 begins, so the second round reads vepi entries
    // and lower bounds left by the whole of the first.
    for (int sub_pass : {0, 2}) {
        CLOCK_TREE_VISIT visit(data, sub_pass);
        for (int start : starts)
            visit.run(start);
    }
}

void attribute_signals_mz(DATA& data, GENERATOR_INTERFACE& generator, int32_t pass) {
    if (data.m_crf == nullptr)
        MSG_INTERNAL_ERROR::report("m_data.m_crf", "KPR", KV_UNIT_PATH, __LINE__);
    const RE_NETWORK& crf = *data.m_crf;
    if (crf.empty())
        return;
    for (int root = crf.get_first_root(); root != KGL::NONE; root = crf.get_next_sibling(root)) {
        const CDB_ATOM_NODE* atom = get_source_atom_of_crf_node(data, root);
        int region = LREGION::INVALID_ID;
        if (!should_process_atom(data, atom, pass, &region))
            continue;
        // Pass 2 derives regions from the loads and does not use the source atom's region. Pass 1
        // gives that region to the whole tree; static nets are then passed as PR_NETS too, which
        // has no effect because k_tree_policy never reaches the check on type.
        if (pass == 2)
            attribute_downstream(data, generator, root);
        else
            attribute_crf_subtree(data, generator, root, static_cast<NETS_TYPE>(pass), region, k_tree_policy);
    }
}

}  // namespace KPR::MASK::PASSES
