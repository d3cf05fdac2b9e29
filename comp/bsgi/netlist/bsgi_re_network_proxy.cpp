/*
 * Looks up nodes in three routing graphs (BLC, FCD and CRF), each a forest whose values are node
 * ids, and follows connections across them. The proxy indexes the roots and leaves of each graph
 * by node id and by GID, and find_node tries the two indexes in that order. A GID found in several
 * graphs is the place where they meet: get_fanout_nodes crosses there from a sink into another
 * graph, and the tracer goes from port to port the same way, collecting blocks and GIDs. Walks
 * along forest links are bounded by the forest's size, so broken links cannot keep them going.
 */
#include "netlist/bsgi_re_network_proxy.h"

#include <algorithm>
#include <utility>

#include "bsgi_assert.h"
#include "core_gen.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"

namespace {

using FOREST = KGL::FOREST<int, int>;

const DYGR_ROUTE_INFO* route_info_of_die() {
    const DYGR_DIE_INFO* dygr_die_info = bsgi_get_current_die_info()->get_dygr_die_info();
    const DYGR_ROUTE_INFO* route_info = dygr_die_info != nullptr ? dygr_die_info->get_route_info() : nullptr;
    BSGI_ASSERT(route_info);
    return route_info;
}

unsigned gid_of_node_id(int node_id) {
    return DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(node_id));
}

// A node without parent and children passes both this test and is_leaf, so the order in which
// callers ask matters.
bool is_root(const FOREST& forest, int index) {
    return forest.get_parent(index) == KGL::NONE;
}

bool is_leaf(const FOREST& forest, int index) {
    return forest.get_first_child(index) == KGL::NONE;
}

// The leaves below a node (not the node itself), in depth-first order of the sibling chains. A sound tree
// enters each node once and climbs from each node at most once, so each of the two moves is bounded by
// the forest's slots on its own: broken links end the walk, a tree of any shape is walked whole.
std::vector<int> leaves_below(const FOREST& forest, int top) {
    std::vector<int> leaves;
    const int slots = forest.size();
    int entered = 0;
    int climbed = 0;
    // If top has no children this is NONE at once and the result is empty.
    int at = forest.get_first_child(top);
    while (at != KGL::NONE && entered++ < slots) {
        if (!is_leaf(forest, at)) {
            at = forest.get_first_child(at);
            continue;
        }
        leaves.push_back(at);
        // Climbs until a node has a next sibling, but not past top, so top's own siblings are
        // never entered. With children A and B under top and leaves a1 and a2 under A, the walk
        // yields a1 and a2, climbs to A, moves on to B, yields it and ends at top.
        while (at != top && at != KGL::NONE && forest.get_next_sibling(at) == KGL::NONE) {
            if (climbed++ >= slots)
                return leaves;
            at = forest.get_parent(at);
        }
        if (at == top || at == KGL::NONE)
            break;
        at = forest.get_next_sibling(at);
    }
    return leaves;
}

}  // namespace

// ---- nodes ----

unsigned BSGI_RE_NETWORK_NODE::get_gid() const {
    BSGI_ASSERT(is_valid());
    return BSGI_RE_NETWORK_PROXY::get_instance().get_gid(m_type, m_index);
}

// ---- the proxy ----

BSGI_RE_NETWORK_PROXY& BSGI_RE_NETWORK_PROXY::get_instance() {
    // Built on the first call, which therefore needs the compiler proxy and its networks to be
    // ready. The proxy keeps pointers to those networks, not copies, so they must outlive its use.
    static BSGI_RE_NETWORK_PROXY s_proxy;
    return s_proxy;
}

// Fixes each graph's place in the member arrays; every access goes through it, so the numbers
// matter only within the proxy.
int BSGI_RE_NETWORK_PROXY::slot(DYGR_GRAPH_TYPE type) {
    switch (type) {
        case DYGR_SUBGRAPH_BLC:
            return 0;
        case DYGR_SUBGRAPH_CRF:
            return 1;
        case DYGR_SUBGRAPH_FCD:
            return 2;
    }
    BSGI_INTERNAL_ERROR("unexpected DYGR_GRAPH_TYPE!");
}

BSGI_RE_NETWORK_PROXY::BSGI_RE_NETWORK_PROXY() {
    GEN_PROFILER profiler("BSGI", "BSGI_RE_NETWORK_PROXY()", "");
    BSGI_COMPILER_PROXY* compiler = BSGI_COMPILER_PROXY::get_instance();
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_CRF, DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_BLC}) {
        m_networks[slot(type)] = &compiler->get_re_network(type);
        // The node-id index has to exist before the GID index of the same graph, which takes its
        // capacity from it.
        build_node_id_index(slot(type));
    }
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_CRF, DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_BLC})
        build_gid_index(slot(type));
}

BSGI_RE_NETWORK_PROXY::~BSGI_RE_NETWORK_PROXY() = default;

// Indexes only the ends of the trees, roots and leaves, because connections enter and leave a
// graph there. A first pass counts them to size the index, and a second adds them. Free slots are
// left out: their links and value describe no node.
void BSGI_RE_NETWORK_PROXY::build_node_id_index(int graph) {
    const std::vector<FOREST::NODE>& slots = m_networks[graph]->slots();
    const auto is_end = [](const FOREST::NODE& node) {
        return !node.is_free() && (node.parent == KGL::NONE || node.first_child == KGL::NONE);
    };
    size_t ends = 0;
    for (const FOREST::NODE& node : slots)
        ends += is_end(node) ? 1 : 0;
    auto node_ids = std::make_unique<NODE_ID_INDEX>(ends);
    for (size_t index = 0; index < slots.size(); ++index)
        if (is_end(slots[index]))
            node_ids->add(slots[index].value, static_cast<int32_t>(index));
    m_node_id_index[graph] = std::move(node_ids);
}

void BSGI_RE_NETWORK_PROXY::build_gid_index(int graph) {
    const FOREST& forest = *m_networks[graph];
    const std::vector<FOREST::NODE>& slots = forest.slots();
    // As many entries as the node-id index holds at most: no growth on the way.
    m_gid_index[graph] = std::make_unique<GID_INDEX>(m_node_id_index[graph]->size());
    GID_INDEX* gids = m_gid_index[graph].get();
    // Pre-order from the first root, at most one step per slot.
    size_t steps = slots.size();
    // The step limit equals the number of slots, enough to visit each node once, and ends the loop
    // should the links run in a circle.
    for (int index = forest.get_first_root(); index != KGL::NONE && steps-- > 0;
         index = forest.next_pre_order(index)) {
        const FOREST::NODE& node = slots[static_cast<size_t>(index)];
        const unsigned dest_gid = gid_of_node_id(node.value);
        // Checked for inner nodes as well, although only roots and leaves are entered below.
        BSGI_ASSERT(dest_gid != DEV_ILLEGAL_GLOBAL_ID);
        if (node.parent == KGL::NONE || node.first_child == KGL::NONE)
            gids->set(dest_gid, index);
    }
}

const KGL::FOREST<int, int>& BSGI_RE_NETWORK_PROXY::get_network(DYGR_GRAPH_TYPE type) const {
    return *m_networks[slot(type)];
}

const BSGI_RE_NETWORK_PROXY::GID_INDEX& BSGI_RE_NETWORK_PROXY::get_gid_index(DYGR_GRAPH_TYPE type) const {
    return *m_gid_index[slot(type)];
}

// Returns the node's index in the graph's forest, or -1 when neither index knows the GID. Inner
// nodes are in neither index, so they are not found by their own id or GID.
int32_t BSGI_RE_NETWORK_PROXY::find_node(DYGR_GRAPH_TYPE type, unsigned gid) const {
    const DYGR_ROUTE_INFO* route_info = route_info_of_die();
    const int graph = slot(type);
    const auto node_id = static_cast<int>(route_info->get_node_id(0, gid));
    if (!m_node_id_index[graph]->empty())
        if (const int32_t* index = m_node_id_index[graph]->find(node_id))
            return *index;
    const int32_t* index = m_gid_index[graph]->find(gid);
    return index != nullptr ? *index : -1;
}

bool BSGI_RE_NETWORK_PROXY::is_in_network(DYGR_GRAPH_TYPE type, unsigned gid) const {
    route_info_of_die();
    return find_node(type, gid) != -1;
}

unsigned BSGI_RE_NETWORK_PROXY::get_gid(DYGR_GRAPH_TYPE type, int32_t index) const {
    const DYGR_ROUTE_INFO* route_info = route_info_of_die();
    return route_info->get_global_id(0, static_cast<unsigned>(get_network(type).get_value(index)));
}

// Gives at most one node per graph, in the order BLC, FCD, CRF. The list is cleared first, so a
// port in none of the graphs leaves it empty.
void BSGI_RE_NETWORK_PROXY::get_port_nodes(const BSGI_ICD_INSTANCE_PORT& port,
                                           std::vector<BSGI_RE_NETWORK_NODE>& nodes) const {
    nodes.clear();
    const unsigned gid = port.get_re_gid();
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_BLC, DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_CRF}) {
        const int32_t index = find_node(type, gid);
        if (index != -1)
            nodes.emplace_back(type, index);
    }
}

// The fan-outs are the node's children. A node without children is a sink, and the search goes on
// at the same GID in the other graphs: if a BLC sink is an FCD root, the result is that root's FCD
// children. If the GID leads nowhere else, the list ends up empty.
void BSGI_RE_NETWORK_PROXY::get_fanout_nodes(const BSGI_RE_NETWORK_NODE& src,
                                             std::vector<BSGI_RE_NETWORK_NODE>& nodes) const {
    BSGI_ASSERT(src.is_valid());
    nodes.clear();
    // (graph, GID) pairs passed at sinks: a sink in two graphs does not lead back into the first.
    std::vector<std::pair<DYGR_GRAPH_TYPE, unsigned>> passed;
    // The lambda receives itself as an argument, since it cannot name itself to recurse.
    const auto append_fanouts = [&](const auto& self, const BSGI_RE_NETWORK_NODE& node) -> void {
        const FOREST& forest = get_network(node.get_type());
        const int first = forest.get_first_child(node.get_index());
        if (first != KGL::NONE) {
            size_t steps = static_cast<size_t>(forest.size());
            for (int child = first; child != KGL::NONE && steps-- > 0; child = forest.get_next_sibling(child))
                nodes.emplace_back(node.get_type(), child);
            return;
        }
        const unsigned gid = get_gid(node.get_type(), node.get_index());
        passed.emplace_back(node.get_type(), gid);
        for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_BLC, DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_CRF}) {
            if (type == node.get_type() ||
                std::find(passed.begin(), passed.end(), std::make_pair(type, gid)) != passed.end())
                continue;
            // Marked before the lookup, so each graph is tried at most once for a GID, whether or
            // not it holds it.
            passed.emplace_back(type, gid);
            const int32_t index = find_node(type, gid);
            if (index != -1)
                self(self, BSGI_RE_NETWORK_NODE(type, index));
        }
    };
    append_fanouts(append_fanouts, src);
}

// ---- the FCD tracer ----

BSGI_FCD_RE_NETWORK_TRACER::BSGI_FCD_RE_NETWORK_TRACER(const BSGI_ICD_INSTANCE_PORT& port) {
    const BSGI_ICD_BLOCK_INSTANCE start_block = port.get_block_instance();
    const bool mapped = BSGI_CDB_BLOCK_MAPPER::get_instance()->is_mapped_block(start_block);
    // The start port is not followed through BLC; the ports reached from it are, because the walks
    // below set that flag.
    visit(port.get_re_gid(), false, mapped);
}

// Visits run from an explicit stack: the visits one visit leads to are pushed in reverse, so each one
// and all it leads to finish before the next, as a recursive walk would make them.
void BSGI_FCD_RE_NETWORK_TRACER::visit(unsigned start_gid, bool start_follow_blc, bool start_mapped) {
    const DYGR_ROUTE_INFO* route_info = route_info_of_die();
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    VISITS stack{{start_gid, start_follow_blc, start_mapped}};
    VISITS next;
    while (!stack.empty()) {
        const PENDING_VISIT pending = stack.back();
        stack.pop_back();
        const unsigned gid = pending.gid;
        // Other GIDs are dropped before they are recorded, so they end the trace here and appear
        // in none of the results.
        if (!route_info->is_top_level_blc_port(gid))
            continue;
        // The first visit to a GID decides: a later one is dropped even if its flags differ. The
        // order of visits therefore affects the result, which is why the stack keeps the recursive
        // order.
        if (!m_visited_port_gids.insert(gid).second)
            continue;
        const BSGI_ICD_BLOCK_INSTANCE block(gid);
        m_blocks.insert(block);
        // A block counts as mapped only if every block on the way from the start was mapped too.
        // From a mapped A through an unmapped B to a mapped C, all three enter m_blocks, but only
        // A enters m_mapped_blocks.
        bool mapped = pending.mapped;
        if (mapped && BSGI_CDB_BLOCK_MAPPER::get_instance()->is_mapped_block(block))
            m_mapped_blocks.insert(block);
        else
            mapped = false;
        next.clear();
        if (pending.follow_blc)
            walk_network(gid, DYGR_SUBGRAPH_BLC, mapped, next);
        walk_network(gid, DYGR_SUBGRAPH_FCD, mapped, next);
        if (networks.find_node(DYGR_SUBGRAPH_FCD, gid) != -1)
            m_fcd_node_gids.insert(gid);
        if (networks.find_node(DYGR_SUBGRAPH_CRF, gid) != -1)
            m_crf_node_gids.insert(gid);
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
}

// A root leads to its sinks and a leaf to its source. The root test comes first, so a node that is
// both yields no further visits: it has no leaves below it.
void BSGI_FCD_RE_NETWORK_TRACER::walk_network(unsigned gid, DYGR_GRAPH_TYPE type, bool mapped,
                                              VISITS& next) const {
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    const int32_t node = networks.find_node(type, gid);
    if (node == -1)
        return;
    const FOREST& forest = networks.get_network(type);
    if (is_root(forest, node))
        walk_to_sinks(node, type, mapped, next);
    else if (is_leaf(forest, node))
        walk_to_source(node, type, mapped, next);
}

void BSGI_FCD_RE_NETWORK_TRACER::walk_to_sinks(int32_t node, DYGR_GRAPH_TYPE type, bool mapped,
                                               VISITS& next) const {
    const FOREST& forest = BSGI_RE_NETWORK_PROXY::get_instance().get_network(type);
    const DYGR_ROUTE_INFO* route_info = route_info_of_die();
    for (int leaf : leaves_below(forest, node))
        next.push_back(
            {route_info->get_global_id(0, static_cast<unsigned>(forest.get_value(leaf))), true, mapped});
}

// Adds only the root. The source's other sinks follow when the root is visited in its turn and
// walked downwards, provided that visit accepts the root's GID.
void BSGI_FCD_RE_NETWORK_TRACER::walk_to_source(int32_t node, DYGR_GRAPH_TYPE type, bool mapped,
                                                VISITS& next) const {
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    const FOREST& forest = networks.get_network(type);
    size_t steps = static_cast<size_t>(forest.size());
    int root = node;
    while (forest.get_parent(root) != KGL::NONE && steps-- > 0)
        root = forest.get_parent(root);
    next.push_back({networks.get_gid(type, root), true, mapped});
}
