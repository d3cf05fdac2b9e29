/*
 * Turns the device graph's fixed connections of placed blocks into net operations that are queued
 * in a recipe, and prints parts of that graph for debugging. The import runs per block: its port
 * GIDs come from the port map cache, their fan-outs in the FCD graph are resolved to netlist
 * ports, and ports that belong together become a create-net operation. Two follow-up passes over
 * such a net then compare it with the logical net behind each port and queue further creates and
 * disconnects, so the order in which operations are added matters. The dumps share the route proxy
 * and the graph filters with the import but write to standard output and leave the recipe alone.
 */
#include "fabric/bsgi_fcd_importer.h"

#include <iostream>
#include <list>
#include <set>
#include <string>

#include "bsgi_assert.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_re_network_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"

namespace {

// Ports of this block type may have no end point of their own; import_block then looks through the
// block to the ports behind it.
constexpr const char* k_filler_type = "cc_dcm_io_filler_1lab";

const BSGI_DYGR_ROUTE_PROXY* route_proxy() {
    return BSGI_DEV_PROXY::get_instance().get_route_proxy();
}

// Works in two steps because the proxy hands out the fan-outs of all graphs together: fetch them,
// then keep those whose edge lies in the wanted graph.
std::vector<uint32_t> fanouts_in(uint32_t gid, DYGR_GRAPH_TYPE type) {
    std::vector<uint32_t> fanouts;
    std::vector<uint32_t> filtered;
    bsgi_dygr_get_fanout_gids(route_proxy(), gid, fanouts);
    bsgi_dygr_filter_fanout_by_graph_type(route_proxy(), gid, fanouts, type, filtered);
    return filtered;
}

// A vector of ports does not convert to a vector of end points, so the pointers are copied one by
// one; the order stays, and the ports themselves are shared, not copied.
std::vector<const BSG_END_POINT*> as_net(const BSGI_FCD_IMPORTER::END_POINTS& ports) {
    return std::vector<const BSG_END_POINT*>(ports.begin(), ports.end());
}

// A tracer's boundary GID when it met the fabric at exactly one GID through used blocks only.
template <class TRACER>
bool usable_boundary(const TRACER& tracer, unsigned& gid) {
    // Two or more boundary GIDs would leave the choice open, and none leaves nothing to connect,
    // so both count as unusable. On false, gid keeps the caller's value.
    if (tracer.m_crf_port_gids.size() != 1 ||
        !BSGI_CDB_BLOCK_MAPPER::get_instance()->contains_all_blocks(tracer.m_blocks))
        return false;
    gid = *tracer.m_crf_port_gids.begin();
    return true;
}

// The end points of the port's logical net, copied; none without a logical port or net.
std::vector<BSG_END_POINT*> logical_net_of(const BSG_PORT* port, const BSG_PORT*& logical) {
    // The logical port is handed back even when the result is empty, and may then be null. A
    // non-empty result implies a non-null logical port, which bridge_crf_connections relies on.
    logical = BSGI_LOGICAL_PHYSICAL_MAP::get_instance()->lookup_physical_entry(port->debug_str());
    if (logical == nullptr || logical->get_net() == nullptr)
        return {};
    return logical->get_net()->get_end_points();
}

// The way back from a logical end point to the port in the block netlist, matched by debug text.
// Callers must expect null for an end point that has no physical port.
BSG_PORT* physical_port_of(const BSG_END_POINT* end_point) {
    return BSGI_LOGICAL_PHYSICAL_MAP::get_instance()->lookup_bsg_port(end_point->debug_str());
}

void no_end_point(const std::string& text) {
    bsgi_debug_printf(2, "FCD import: no end point for %s", text.c_str());
}

}  // namespace

BSGI_FCD_IMPORTER::BSGI_FCD_IMPORTER(BSGI_DBCM_ICD_BLOCK_IMPORTER* block_importer, BSG_NETLIST* netlist)
    : m_netlist(netlist), m_block_importer(block_importer) {}

// GIDs that are not configuration-bit ports, such as inner nodes of the device graph, give null.
// Callers either skip such a GID or assert when the port must exist.
BSG_PORT* BSGI_FCD_IMPORTER::lookup_end_point(uint32_t gid) const {
    if (!bsgi_dygr_is_dbcm_port_gid(gid))
        return nullptr;
    return BSGI_ICD_INSTANCE_PORT(gid).lookup_bsg_port(m_netlist);
}

// Builds one net per port GID of the block: the port itself plus the ports its FCD fan-outs reach.
// Fan-outs into fillers give extra nets of their own.
void BSGI_FCD_IMPORTER::import_block(BSG_RECIPE* recipe, const BSGI_ICD_BLOCK_INSTANCE& block) {
    std::vector<uint32_t> gids;
    BSGI_DEV_PROXY::get_instance()
        .get_re_portmap_cache()
        ->get_port_map_by_name(block.get_uid())
        .get_all_gids(gids);
    const BSGI_DYGR_PLACEMENT_PROXY* placement = BSGI_DEV_PROXY::get_instance().get_placement_proxy();
    for (uint32_t gid : gids) {
        const std::vector<uint32_t> fanouts = fanouts_in(gid, DYGR_SUBGRAPH_FCD);
        BSG_PORT* ep = lookup_end_point(gid);
        // Each GID in the block's port map needs a port, even one without fan-outs, so the block
        // nodes must have been made before this runs.
        BSGI_ASSERT(ep);
        END_POINTS net{ep};
        for (uint32_t subset_gid : fanouts) {
            BSGI_ASSERT(subset_gid != DEV_ILLEGAL_GLOBAL_ID);
            const unsigned block_gid = route_proxy()->get_block_gid(subset_gid);
            BSGI_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
            // Fan-outs into a block without an intent instance in the placement are left out; this
            // also keeps them from the filler search below.
            if (!placement->has_intent_instance(block_gid))
                continue;
            BSG_PORT* dest = lookup_end_point(subset_gid);
            // Looks through a filler: from its port over BLC edges to its inner side, then over
            // FCD edges to the next ports. For example, with ep to filler port f, f to i inside,
            // and i to p and q outside, behind becomes {p, q} and the net queued is {p, q, ep}.
            // That net stays separate from the one collected in net, and the two passes below do
            // not see it.
            if (dest == nullptr && BSGI_ICD_BLOCK_INSTANCE(subset_gid).get_block_type() == k_filler_type) {
                END_POINTS behind;
                for (uint32_t inner : fanouts_in(subset_gid, DYGR_SUBGRAPH_BLC))
                    for (uint32_t reached : fanouts_in(inner, DYGR_SUBGRAPH_FCD))
                        if (BSG_PORT* port = lookup_end_point(reached))
                            behind.push_back(port);
                if (!behind.empty()) {
                    behind.push_back(ep);
                    recipe->add_operation(BSG_CREATE_NET_OP(as_net(behind)));
                }
            }
            if (dest != nullptr)
                net.push_back(dest);
        }
        // A port alone makes no net. The create is queued before the passes because
        // rebuild_fcd_nets may queue disconnects of these same ports and a replacement net after
        // it.
        if (net.size() >= 2) {
            recipe->add_operation(BSG_CREATE_NET_OP(as_net(net)));
            bridge_crf_connections(net, recipe);
            rebuild_fcd_nets(net, recipe);
        }
    }
}

// The plain variant for routing: no placement check, no search through fillers and no follow-up
// passes. Fan-outs without a port are skipped, and each port name is printed whether or not a net
// follows.
void BSGI_FCD_IMPORTER::import_block_routing(BSG_RECIPE* recipe, const BSGI_ICD_BLOCK_INSTANCE& block) {
    std::vector<uint32_t> gids;
    BSGI_DEV_PROXY::get_instance()
        .get_re_portmap_cache()
        ->get_port_map_by_name(block.get_uid())
        .get_all_gids(gids);
    for (uint32_t gid : gids) {
        const std::vector<uint32_t> fanouts = fanouts_in(gid, DYGR_SUBGRAPH_FCD);
        BSG_PORT* ep = lookup_end_point(gid);
        BSGI_ASSERT(ep);
        std::cout << "PORT FCD NAME: " << ep->get_name() << std::endl;
        END_POINTS net{ep};
        for (uint32_t fanout : fanouts)
            if (BSG_PORT* dest = lookup_end_point(fanout))
                net.push_back(dest);
        if (net.size() >= 2)
            recipe->add_operation(BSG_CREATE_NET_OP(as_net(net)));
    }
}

// For each port X of the net, traces to the fabric in both directions, then goes over the other
// ends of X's logical net. Each of them has a physical port U, and the bridge joins U's side to
// the boundary found from X. X without a logical net, or U without a physical port, is passed
// over.
void BSGI_FCD_IMPORTER::bridge_crf_connections(END_POINTS end_points, BSG_RECIPE* recipe) {
    const BSGI_RE_NETWORK_PROXY& networks = BSGI_RE_NETWORK_PROXY::get_instance();
    for (BSG_PORT* x_port : end_points) {
        const BSGI_ICD_INSTANCE_PORT x(x_port->debug_str());
        const BSGI_DYGR_CRF_SRC_TRACER src_tracer(x);
        const BSGI_DYGR_CRF_DEST_TRACER dest_tracer(x);
        unsigned src_boundary = DEV_ILLEGAL_GLOBAL_ID;
        unsigned dest_boundary = DEV_ILLEGAL_GLOBAL_ID;
        // The two directions are judged separately, so X may yield a source boundary, a
        // destination boundary, both or neither; with both, each pair of X and U is bridged twice.
        const bool src_usable = usable_boundary(src_tracer, src_boundary);
        const bool dest_usable = usable_boundary(dest_tracer, dest_boundary);
        const BSG_PORT* logical = nullptr;
        const std::vector<BSG_END_POINT*> logical_net = logical_net_of(x_port, logical);
        if (logical_net.empty())
            continue;
        const std::string logical_text = logical->debug_str();
        for (const BSG_END_POINT* a : logical_net) {
            // X's own logical port is one of the ends of its net; it is recognised by its text and
            // skipped.
            if (a->debug_str() == logical_text)
                continue;
            BSG_PORT* physical = physical_port_of(a);
            if (physical == nullptr)
                continue;
            const std::string physical_text = physical->debug_str();
            const BSGI_ICD_INSTANCE_PORT u(physical_text);
            // Decides between the two forms of bridge: a U that lies in the CRF network itself is
            // paired with the boundary directly, while otherwise U's own boundary must be traced
            // first.
            const bool in_crf = networks.is_in_network(DYGR_SUBGRAPH_CRF, u.get_re_gid());
            // One side: the tracer of X that met the fabric, and the tracer of the other kind from L.
            const auto bridge = [&](unsigned boundary_gid, auto make_other_tracer) {
                const BSGI_ICD_INSTANCE_PORT boundary(boundary_gid);
                if (in_crf) {
                    // The trace from X ended at U itself, so there is no second port to pair it
                    // with.
                    if (boundary.to_string() == u.to_string())
                        return;
                    if (BSG_PORT* q = boundary.lookup_bsg_port(m_netlist))
                        add_crf_direct_net(physical, q, x_port, recipe);
                    return;
                }
                BSG_PORT* q1 = boundary.lookup_bsg_port(m_netlist);
                // U is traced with the opposite kind of tracer: when X's boundary came from the
                // source tracer, U gets the destination tracer, and the reverse. U must meet the
                // same one-boundary rule as X.
                const auto other = make_other_tracer(u);
                unsigned other_gid = DEV_ILLEGAL_GLOBAL_ID;
                if (!usable_boundary(other, other_gid))
                    return;
                BSG_PORT* q2 = BSGI_ICD_INSTANCE_PORT(other_gid).lookup_bsg_port(m_netlist);
                END_POINTS others;
                // With more than two logical ends, the remaining physical ports go onto the
                // bridging net too. For logical ends of X, A and B with U standing for A, others
                // holds B's port and the net is {q2, q1, B}; with just X and A, others stays
                // empty.
                if (logical_net.size() >= 3)
                    for (const BSG_END_POINT* b : logical_net) {
                        BSG_PORT* port = physical_port_of(b);
                        if (port != nullptr && port->debug_str() != physical_text &&
                            port->debug_str() != x_port->debug_str())
                            others.push_back(port);
                    }
                if (q2 == nullptr)
                    return;
                if (q1 == nullptr) {
                    no_end_point(boundary.to_string());
                    return;
                }
                add_crf_bridge_net(q2, physical, q1, x_port, recipe, others);
            };
            if (src_usable)
                bridge(src_boundary,
                       [](const BSGI_ICD_INSTANCE_PORT& p) { return BSGI_DYGR_CRF_DEST_TRACER(p); });
            if (dest_usable)
                bridge(dest_boundary,
                       [](const BSGI_ICD_INSTANCE_PORT& p) { return BSGI_DYGR_CRF_SRC_TRACER(p); });
        }
    }
}

// Looks for ports whose logical partner is also reached through the FCD network, and replaces
// their net by one of the port and its direct FCD fan-outs.
void BSGI_FCD_IMPORTER::rebuild_fcd_nets(END_POINTS end_points, BSG_RECIPE* recipe) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    for (BSG_PORT* x_port : end_points) {
        const std::string x_text = x_port->debug_str();
        const BSGI_ICD_INSTANCE_PORT x(x_text);
        const BSGI_FCD_RE_NETWORK_TRACER tracer(x);
        const BSG_PORT* logical = nullptr;
        const std::vector<BSG_END_POINT*> logical_net = logical_net_of(x_port, logical);
        for (const BSG_END_POINT* a : logical_net) {
            const BSG_PORT* physical = physical_port_of(a);
            if (physical == nullptr)
                return;
            const std::string physical_text = physical->debug_str();
            for (unsigned n : tracer.m_fcd_node_gids) {
                const BSGI_ICD_BLOCK_INSTANCE n_block(n);
                if (!tracker.is_block_type_supported(n_block.get_block_type()))
                    continue;
                const BSGI_ICD_INSTANCE_PORT r(n);
                // A traced node counts when it is the partner's physical port, is not X itself,
                // and belongs to a block the tracer has mapped.
                if (r.to_string() != physical_text || physical_text == x_text ||
                    tracer.m_mapped_blocks.count(r.get_block_instance()) == 0)
                    continue;
                // X and its fan-outs may still sit on the net import_block queued earlier, so each
                // is disconnected before the new net is created from them.
                recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(x_port));
                END_POINTS net{x_port};
                for (uint32_t h : fanouts_in(x.get_re_gid(), DYGR_SUBGRAPH_FCD)) {
                    BSG_PORT* fanout = lookup_end_point(h);
                    // A fan-out without a port is logged and left out; the others still go onto
                    // the new net.
                    if (fanout == nullptr) {
                        no_end_point(bsgi_dygr_get_route_info()->gid_to_string(h));
                        continue;
                    }
                    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(fanout));
                    net.push_back(fanout);
                }
                recipe->add_operation(BSG_CREATE_NET_OP(as_net(net)));
            }
        }
    }
}

void BSGI_FCD_IMPORTER::add_crf_direct_net(BSG_PORT* physical, BSG_PORT* boundary, BSG_PORT* end_point,
                                           BSG_RECIPE* recipe) {
    recipe->add_operation(BSG_CREATE_NET_OP({physical, boundary}));
    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(physical));
    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(end_point));
}

void BSGI_FCD_IMPORTER::add_crf_bridge_net(BSG_PORT* dest_boundary, BSG_PORT* physical,
                                           BSG_PORT* src_boundary, BSG_PORT* end_point, BSG_RECIPE* recipe,
                                           const END_POINTS& others) {
    // The two boundaries come first and others follow. The first parameter receives the boundary
    // traced from U on either side of the bridge, so its name does not tell the direction.
    END_POINTS net{dest_boundary, src_boundary};
    net.insert(net.end(), others.begin(), others.end());
    recipe->add_operation(BSG_CREATE_NET_OP(as_net(net)));
    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(physical));
    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(end_point));
    for (BSG_PORT* port : others)
        recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(port));
}

// ---- device-graph debug dumps ----

namespace {

const std::string& dygr_dump_prefix() {
    static const std::string s_prefix = "DYGR_DUMP: ";
    return s_prefix;
}

// The graph of the edge from a to b, else of the one from b to a (a neighbour met as a fan-in); 0 when
// there is neither.
int edge_graph(unsigned a, unsigned b) {
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    const int graph = route_info->get_top_level_graph_from_edge(a, b, static_cast<DEV_ELEMENT_ENUM>(0));
    return graph != 0 ? graph
                      : route_info->get_top_level_graph_from_edge(b, a, static_cast<DEV_ELEMENT_ENUM>(0));
}

}  // namespace

// Replaces the contents of neighbours with the fan-outs, then appends the fan-ins. A GID linked in
// both directions is therefore listed twice.
void collect_graph_neighbours(unsigned gid, DYGR_GRAPH_TYPE type, std::vector<uint32_t>& neighbours) {
    std::vector<uint32_t> fans;
    std::vector<uint32_t> filtered;
    bsgi_dygr_get_fanout_gids(route_proxy(), gid, fans);
    bsgi_dygr_filter_fanout_by_graph_type(route_proxy(), gid, fans, type, neighbours);
    bsgi_dygr_get_fanin_gids(route_proxy(), gid, fans);
    bsgi_dygr_filter_fanin_by_graph_type(route_proxy(), gid, fans, type, filtered);
    neighbours.insert(neighbours.end(), filtered.begin(), filtered.end());
}

// Names each graph in which the node has a neighbour, in fixed order. A node with BLC and CRF
// neighbours gives "BLC CRF "; the trailing blank lets the node text follow directly, and a node
// without neighbours gives an empty label.
std::string dygr_graph_label(unsigned gid) {
    std::string label;
    std::vector<uint32_t> neighbours;
    for (const auto& [type, text] :
         {std::pair{DYGR_SUBGRAPH_BLC, "BLC "}, std::pair{DYGR_SUBGRAPH_FCD, "FCD "},
          std::pair{DYGR_SUBGRAPH_CRF, "CRF "}}) {
        collect_graph_neighbours(gid, type, neighbours);
        if (!neighbours.empty())
            label += text;
    }
    return label;
}

// Top-level ports print as instance ports; other nodes have no such name, so they print their
// route text with a "(BLC)" mark in front.
std::string dygr_node_text(unsigned gid) {
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    if (route_info->is_top_level_blc_port(gid))
        return BSGI_ICD_INSTANCE_PORT(gid).to_string();
    return "(BLC)" + route_info->gid_to_string(gid);
}

std::string dygr_port_list_text(const std::vector<uint32_t>& gids) {
    std::string text;
    for (uint32_t gid : gids)
        text += (text.empty() ? "" : " ") + dygr_node_text(gid);
    return text;
}

// The pair must be joined in one of the three graphs, in either direction; every other result is
// an internal error, since there is no label to print.
void dygr_print_edge(unsigned a, unsigned b) {
    const char* graph = nullptr;
    switch (edge_graph(a, b)) {
        case DYGR_SUBGRAPH_BLC:
            graph = "BLC ";
            break;
        case DYGR_SUBGRAPH_CRF:
            graph = "CRF ";
            break;
        case DYGR_SUBGRAPH_FCD:
            graph = "FCD ";
            break;
        default:
            BSGI_INTERNAL_ERROR("unexpected DYGR_GRAPH_TYPE");
    }
    std::cout << "EDGE: " << graph << dygr_node_text(a) << " <--> " << dygr_node_text(b) << "\n";
}

// Both entry points run the same walk and differ in how the first node is treated. The visited set
// is a member that the walk does not clear, so a second dump on the same object does not enter
// nodes already printed.
void BSGI_DYGR_DEBUG_DUMP::dump_node(unsigned gid) {
    walk(gid, true);
}

void BSGI_DYGR_DEBUG_DUMP::dump_blc_node(unsigned gid) {
    walk(gid, false);
}

// A frame per node entered: the neighbours still to print an edge to and enter, each as a node or as a
// BLC node. A neighbour is entered to its end before the next one's edge is printed.
void BSGI_DYGR_DEBUG_DUMP::walk(unsigned start_gid, bool start_as_node) {
    // Uses its own stack instead of recursion, so a long chain in the device graph cannot exhaust
    // the call stack. Just FCD and BLC neighbours are followed; CRF appears in a node's label but
    // does not lead the walk on.
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    struct FRAME {
        unsigned gid;
        // Neighbour GID, and whether to enter it as a node (true) or as a BLC node (false).
        std::vector<std::pair<unsigned, bool>> next;
        size_t pos = 0;
    };
    std::vector<FRAME> stack;
    std::vector<uint32_t> neighbours;
    const auto enter = [&](unsigned gid, bool as_node) {
        // Ends the walk on cycles. The edge to a visited node has been printed by then; only the
        // entry is skipped. The first visit also fixes whether the GID prints as a node or a BLC
        // node.
        if (!m_visited.insert(gid).second)
            return;
        FRAME frame{gid, {}};
        if (as_node) {
            // FCD neighbours are queued before BLC ones, which sets the print order. An FCD edge
            // leads to another node, a BLC edge into the block.
            collect_graph_neighbours(gid, DYGR_SUBGRAPH_FCD, neighbours);
            for (uint32_t x : neighbours)
                frame.next.emplace_back(x, true);
            collect_graph_neighbours(gid, DYGR_SUBGRAPH_BLC, neighbours);
            for (uint32_t x : neighbours)
                frame.next.emplace_back(x, false);
            std::cout << "NODE: " << dygr_graph_label(gid) << dygr_node_text(gid) << "\n";
        } else {
            collect_graph_neighbours(gid, DYGR_SUBGRAPH_BLC, neighbours);
            // From inside a block the walk returns to node treatment on reaching a top-level port,
            // so that port's FCD edges are followed again.
            for (uint32_t x : neighbours)
                frame.next.emplace_back(x, route_info->is_top_level_blc_port(x));
            std::cout << "BLC NODE: " << dygr_node_text(gid) << "\n";
        }
        stack.push_back(std::move(frame));
    };
    // If A has neighbours B and C, and each of those has just A, the output is node A, edge A-B,
    // node B, edge B-A, edge A-C, node C, edge C-A.
    enter(start_gid, start_as_node);
    while (!stack.empty()) {
        FRAME& top = stack.back();
        if (top.pos == top.next.size()) {
            stack.pop_back();
            continue;
        }
        // The values are copied and pos is advanced before enter, because enter may push a frame,
        // and growing the vector would leave the reference top dangling.
        const unsigned from = top.gid;
        const auto [gid, as_node] = top.next[top.pos++];
        dygr_print_edge(from, gid);
        enter(gid, as_node);
    }
}

void BSGI_FCD_DEBUG_DUMP::dump_block(const char* uid) {
    BSGI_ASSERT(uid != NULL);
    const BSGI_DBCM_RE_GID_PORT_MAP& port_map =
        BSGI_DEV_PROXY::get_instance().get_re_portmap_cache()->get_port_map_by_name(uid);
    std::vector<std::string> names;
    port_map.get_all_port_names(names);
    for (const std::string& name : names)
        dump_port(port_map.lookup_gid(name), name.c_str(), BLC_PORT_TYPE_INPUT);
}

// The type only selects the word in the "found" line; the counts come from the graph. An illegal
// GID is reported as not found and nothing more is printed.
void BSGI_FCD_DEBUG_DUMP::dump_port(unsigned gid, const char* port_text, BLC_PORT_TYPE type) {
    BSGI_ASSERT(port_text != NULL);
    const std::string& prefix = dygr_dump_prefix();
    if (gid == DEV_ILLEGAL_GLOBAL_ID) {
        std::cout << prefix << "top level port not found " << port_text << "\n";
        return;
    }
    std::vector<uint32_t> fanouts;
    std::vector<uint32_t> fanins;
    bsgi_dygr_get_fanout_gids(route_proxy(), gid, fanouts);
    bsgi_dygr_get_fanin_gids(route_proxy(), gid, fanins);
    // A type outside the input to bidirectional range falls back to index 0, which keeps the table
    // access in bounds.
    const int type_index = type >= BLC_PORT_TYPE_INPUT && type <= BLC_PORT_TYPE_BIDIR ? type : 0;
    std::cout << prefix << "found " << BLC_PORT_TYPE_ENUM_TO_STRING[type_index] << " " << port_text << "\n";
    std::cout << prefix << port_text << " num_fanout=" << fanouts.size() << " num_fanin=" << fanins.size()
              << "\n";
    std::vector<uint32_t> filtered;
    // Both helpers fill the one buffer filtered, so each result must be printed before the next
    // call overwrites it.
    const auto ins = [&](DYGR_GRAPH_TYPE graph) -> const std::vector<uint32_t>& {
        bsgi_dygr_filter_fanin_by_graph_type(route_proxy(), gid, fanins, graph, filtered);
        return filtered;
    };
    const auto outs = [&](DYGR_GRAPH_TYPE graph) -> const std::vector<uint32_t>& {
        bsgi_dygr_filter_fanout_by_graph_type(route_proxy(), gid, fanouts, graph, filtered);
        return filtered;
    };
    // A line appears just for non-empty results, and the FCD lines also list the ports. With three
    // fan-outs, two in FCD and one in BLC, the output has num_fanout=3, num_fcd_fanout=2 with two
    // ports, num_blc_fanout=1 and no CRF fan-out line.
    if (!ins(DYGR_SUBGRAPH_FCD).empty())
        std::cout << prefix << port_text << " num_fcd_fanin=" << filtered.size() << " ("
                  << dygr_port_list_text(filtered) << ")\n";
    if (!outs(DYGR_SUBGRAPH_FCD).empty())
        std::cout << prefix << port_text << " num_fcd_fanout=" << filtered.size() << " ("
                  << dygr_port_list_text(filtered) << ")\n";
    if (!outs(DYGR_SUBGRAPH_BLC).empty())
        std::cout << prefix << port_text << " num_blc_fanout=" << filtered.size() << "\n";
    if (!outs(DYGR_SUBGRAPH_CRF).empty())
        std::cout << prefix << port_text << " num_crf_fanout=" << filtered.size() << "\n";
    if (!ins(DYGR_SUBGRAPH_BLC).empty())
        std::cout << prefix << port_text << " num_blc_fanin=" << filtered.size() << "\n";
    if (!ins(DYGR_SUBGRAPH_CRF).empty())
        std::cout << prefix << port_text << " num_crf_fanin=" << filtered.size() << "\n";
}

// The text is parsed as an instance port to get its GID. A new dump object starts with nothing
// visited, so each call prints the full walk from that port.
void bsgi_dump_dygr_connectivity(const char* port_text) {
    BSGI_ASSERT(port_text != NULL);
    const unsigned gid = BSGI_ICD_INSTANCE_PORT(std::string(port_text)).get_re_gid();
    BSGI_DYGR_DEBUG_DUMP dump;
    dump.dump_node(gid);
}

// The list must not be null, nor may its entries, since dump_block asserts on each; an empty list
// prints nothing.
void bsgi_dump_dygr_fcd_block_info(const std::list<const char*>* value_list) {
    BSGI_ASSERT(value_list != NULL);
    BSGI_FCD_DEBUG_DUMP dump;
    for (const char* uid : *value_list)
        dump.dump_block(uid);
}

// False for a null name and for a chip without a device, so callers need not test either first.
// The proxy is made here if this is its first use.
bool bsgi_is_device_block(const char* uid) {
    if (uid == nullptr)
        return false;
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    return device != nullptr && device->instance_exists(dbcm_symbol(uid));
}
