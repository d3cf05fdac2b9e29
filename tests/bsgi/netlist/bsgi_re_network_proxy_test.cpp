/*
 * Exercises lookups, fan-out walks and traces over three routing forests, BLC, FCD and CRF, that
 * describe one small die. The fixture fills the forests of m_chip by hand; a BSGI_RE_NETWORK_PROXY
 * then indexes their roots and leaves by gid while it is constructed, so a test changes a forest
 * before it builds the proxy. A port that is a leaf in one forest may be a root in another, and
 * that shared gid is how walks pass between graphs. Expected indexes are literal numbers that
 * depend on the order in which nodes are added.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_re_network_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "testkit.h"

namespace bsgi_re_network_proxy_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The forests hold signed ints, so the id is cast here; a test below uses -1 as a payload that
// stands for no routing element.
int node_id(unsigned gid) {
    return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid));
}

// The small die's ports and wires in three networks (node indexes in comments):
//  BLC: p0.o0.0 (0) -> blc_wire (1) -> p2.i0.0 (2); p1.i0.0 (3) -> p0.io (4); p1.io (5) alone;
//       p2.o0.0 (6) -> p3.i0.0 (7)
//  FCD: p0.o0.0 (0) -> p1.i0.0 (1); p1.o0.0 (2) -> p0.d[0] (3), p0.d[1] (4); p2.i0.0 (5) -> p0.x (6);
//       p2.o0.0 (7) -> p3.d (8)
//  CRF: crf_wire (0) -> p0.i0.0 (1), p0.d[1] (2), p0.io (3); crf_wire2 (4) -> p2.o0.0 (5);
//       p2.i0.0 (6) -> p3.o0.0 (7)
class BsgiReNetwork : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        die = install_small_die();
        KGL::FOREST<int, int>& blc = *m_chip->get_blc_re_network();
        KGL::FOREST<int, int>& fcd = *m_chip->get_fcd_re_network();
        KGL::FOREST<int, int>& crf = *m_chip->get_crf_re_network();
        // Indexes count from 0 in order of insertion across all trees of a forest, so leftover
        // nodes would shift the numbers the tests rely on.
        for (KGL::FOREST<int, int>* forest : {&blc, &fcd, &crf})
            forest->clear();
        // Adds a root with its direct children and returns the root's index. Deeper levels need
        // nested add_child calls, as for blc_wire below.
        const auto tree = [](KGL::FOREST<int, int>& forest, unsigned root, std::vector<unsigned> children) {
            const int at = forest.add_root(node_id(root));
            for (unsigned child : children)
                forest.add_child(at, node_id(child));
            return at;
        };
        // The innermost call runs first because each result is the parent for the next: the root
        // takes index 0, the wire 1 and the port 2.
        blc.add_child(blc.add_child(blc.add_root(node_id(die.port(0, "o0.0"))), node_id(die.blc_wire)),
                      node_id(die.port(2, "i0.0")));
        tree(blc, die.port(1, "i0.0"), {die.port(0, "io")});
        tree(blc, die.port(1, "io"), {});
        tree(blc, die.port(2, "o0.0"), {die.port(3, "i0.0")});
        tree(fcd, die.port(0, "o0.0"), {die.port(1, "i0.0")});
        tree(fcd, die.port(1, "o0.0"), {die.port(0, "d[0]"), die.port(0, "d[1]")});
        tree(fcd, die.port(2, "i0.0"), {die.ports[0][6]});
        tree(fcd, die.port(2, "o0.0"), {die.port(3, "d")});
        // The order of this list is the sibling order, which the fan-out test expects back as 1,
        // 2, 3.
        tree(crf, die.crf_wire, {die.port(0, "i0.0"), die.port(0, "d[1]"), die.port(0, "io")});
        tree(crf, die.crf_wire2, {die.port(2, "o0.0")});
        tree(crf, die.port(2, "i0.0"), {die.port(3, "o0.0")});
        bsgi_init_project();
    }
    // Ports are addressed by block number. In the texts the tests parse, block 0 is LAB_X0_Y0_N0,
    // 1 is LAB_X0_Y1_N0 and 2 is LAB_X1_Y0_N0.
    SMALL_DIE die;
};

// The process's network proxy and the device proxy behind instance ports: one test per process.
class BsgiReNetworkProcess : public BsgiReNetwork {};

using NODES = std::vector<BSGI_RE_NETWORK_NODE>;

// Names come out in the set's own order, not in the order a trace met the blocks.
std::vector<std::string> names_of(const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks) {
    std::vector<std::string> names;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
        names.push_back(block.get_name());
    return names;
}

}  // namespace bsgi_re_network_proxy_test

using bsgi_re_network_proxy_test::BsgiReNetwork;
using bsgi_re_network_proxy_test::BsgiReNetworkProcess;
using bsgi_re_network_proxy_test::names_of;
using bsgi_re_network_proxy_test::node_id;
using bsgi_re_network_proxy_test::NODES;

// An inner node such as blc_wire exists at index 1 but cannot be looked up by gid: find_node
// answers -1, the same as for a gid that is absent from the graph.
TEST_F(BsgiReNetwork, SourcesAndSinksAreIndexedInsideNodesAreNot) {
    const BSGI_RE_NETWORK_PROXY proxy;
    const struct {
        DYGR_GRAPH_TYPE type;
        unsigned gid;
        int32_t index;
    } cases[] = {
        {DYGR_SUBGRAPH_BLC, die.port(0, "o0.0"), 0},    {DYGR_SUBGRAPH_BLC, die.blc_wire, -1},
        {DYGR_SUBGRAPH_BLC, die.port(2, "i0.0"), 2},    {DYGR_SUBGRAPH_BLC, die.port(1, "io"), 5},
        {DYGR_SUBGRAPH_FCD, die.port(0, "d[1]"), 4},    {DYGR_SUBGRAPH_FCD, die.port(2, "i0.0"), 5},
        {DYGR_SUBGRAPH_CRF, die.port(0, "io"), 3},      {DYGR_SUBGRAPH_CRF, die.port(1, "i0.0"), -1},
        {DYGR_SUBGRAPH_CRF, DEV_ILLEGAL_GLOBAL_ID, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.gid));
        EXPECT_EQ(proxy.find_node(c.type, c.gid), c.index);
        EXPECT_EQ(proxy.is_in_network(c.type, c.gid), c.index != -1);
        // -1 is no index, so the way back from index to gid is tried only for nodes that were
        // found.
        if (c.index != -1) {
            EXPECT_EQ(proxy.get_gid(c.type, c.index), c.gid);
        }
    }
    // Eight nodes less one. The lone p1.io is root and leaf at once but is counted once.
    EXPECT_EQ(proxy.get_gid_index(DYGR_SUBGRAPH_BLC).size(), 7u);  // blc_wire is inside
    EXPECT_EQ(*proxy.get_gid_index(DYGR_SUBGRAPH_CRF).find(die.port(2, "o0.0")), 5);
    for (int type : {0, 4}) {
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_gid_index(static_cast<DYGR_GRAPH_TYPE>(type))),
                  "unexpected DYGR_GRAPH_TYPE!");
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.find_node(static_cast<DYGR_GRAPH_TYPE>(type), die.crf_wire)),
                  "unexpected DYGR_GRAPH_TYPE!");
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_RE_NETWORK_NODE().get_gid()), "is_valid()");
    // This has to come last: the proxy still exists, but these queries check for the die's route
    // data when they are called, and the lookups above need it loaded.
    current_die().unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.is_in_network(DYGR_SUBGRAPH_BLC, die.crf_wire)), "route_info");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_gid(DYGR_SUBGRAPH_BLC, 0)), "route_info");
}

TEST_F(BsgiReNetwork, EqualKeysKeepTheFirstNodeIdAndTheLastGidInPreOrder) {
    KGL::FOREST<int, int>& blc = *m_chip->get_blc_re_network();
    blc.clear();
    // The roots take indexes 0 and 1 before either child exists, so pre-order is 0, 2, 1, 3. Both
    // children carry the same gid, and the two lookups below settle that differently: find_node
    // gives 2, the gid index gives 3.
    const int a = blc.add_root(node_id(die.crf_wire));
    const int b = blc.add_root(node_id(die.fcd_wire));
    const int first = blc.add_child(a, node_id(die.blc_wire));   // index 2, earlier in pre-order
    const int second = blc.add_child(b, node_id(die.blc_wire));  // index 3, later in pre-order
    const BSGI_RE_NETWORK_PROXY proxy;
    EXPECT_EQ(proxy.find_node(DYGR_SUBGRAPH_BLC, die.blc_wire), first);
    EXPECT_EQ(*proxy.get_gid_index(DYGR_SUBGRAPH_BLC).find(die.blc_wire), second);

    // The proxy above is already built; a new one walks the forest again and meets the bad node in
    // its constructor.
    blc.add_root(-1);  // no routing element
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_RE_NETWORK_PROXY broken), "dest_gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST_F(BsgiReNetwork, FanOutsContinueAtSinksIntoTheOtherGraphs) {
    const BSGI_RE_NETWORK_PROXY proxy;
    // Runs while the table is being built, before SCOPED_TRACE can name a case, so the gid goes
    // into the failure text. The check is not fatal: a missing gid continues as a node with index
    // -1.
    const auto node = [&](DYGR_GRAPH_TYPE type, unsigned gid) {
        const int32_t index = proxy.find_node(type, gid);
        EXPECT_NE(index, -1) << gid;
        return BSGI_RE_NETWORK_NODE(type, index);
    };
    // p2.o0.0 shows the crossing: it is leaf 5 in CRF, root 6 in BLC and root 7 in FCD, so its
    // fan-outs are BLC 7 and FCD 8. p0.d[1] is a leaf in both FCD and CRF; following each into the
    // other would never end, so its result has to be empty.
    const struct {
        const char* what;
        BSGI_RE_NETWORK_NODE from;
        NODES fanouts;
    } cases[] = {
        {"a source: its children in sibling order",
         node(DYGR_SUBGRAPH_CRF, die.crf_wire),
         {{DYGR_SUBGRAPH_CRF, 1}, {DYGR_SUBGRAPH_CRF, 2}, {DYGR_SUBGRAPH_CRF, 3}}},
        {"an inner node", BSGI_RE_NETWORK_NODE(DYGR_SUBGRAPH_BLC, 1), {{DYGR_SUBGRAPH_BLC, 2}}},
        {"a CRF sink: BLC before FCD",
         node(DYGR_SUBGRAPH_CRF, die.port(2, "o0.0")),
         {node(DYGR_SUBGRAPH_BLC, die.port(3, "i0.0")), node(DYGR_SUBGRAPH_FCD, die.port(3, "d"))}},
        {"a BLC sink: FCD before CRF",
         node(DYGR_SUBGRAPH_BLC, die.port(2, "i0.0")),
         {node(DYGR_SUBGRAPH_FCD, die.ports[0][6]), node(DYGR_SUBGRAPH_CRF, die.port(3, "o0.0"))}},
        {"a sink in FCD and CRF: the walk does not come back",
         node(DYGR_SUBGRAPH_FCD, die.port(0, "d[1]")),
         {}},
        {"a single-node tree", node(DYGR_SUBGRAPH_BLC, die.port(1, "io")), {}},
        {"a sink nowhere else", node(DYGR_SUBGRAPH_FCD, die.port(3, "d")), {}},
    };
    NODES fanouts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two stale nodes go in, so a call that appended instead of replacing would fail, even
        // where no fan-out is expected.
        fanouts.assign(2, BSGI_RE_NETWORK_NODE(DYGR_SUBGRAPH_BLC, 0));
        proxy.get_fanout_nodes(c.from, fanouts);
        EXPECT_EQ(fanouts, c.fanouts);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_fanout_nodes(BSGI_RE_NETWORK_NODE(), fanouts)),
              "src.is_valid()");
}

TEST_F(BsgiReNetworkProcess, PortNodesAndTheFcdTrace) {
    const BSGI_RE_NETWORK_PROXY& proxy = BSGI_RE_NETWORK_PROXY::get_instance();
    EXPECT_EQ(&BSGI_RE_NETWORK_PROXY::get_instance(), &proxy);
    EXPECT_EQ(BSGI_RE_NETWORK_NODE(DYGR_SUBGRAPH_FCD, 3).get_gid(), die.port(0, "d[0]"));

    // An FCD source that is a BLC sink and a CRF source: BLC, FCD, CRF.
    NODES nodes{BSGI_RE_NETWORK_NODE()};
    proxy.get_port_nodes(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X1_Y0_N0:i0.0")), nodes);
    EXPECT_EQ(nodes, (NODES{{DYGR_SUBGRAPH_BLC, 2}, {DYGR_SUBGRAPH_FCD, 5}, {DYGR_SUBGRAPH_CRF, 6}}));
    // A port in no network is not an error; the three nodes of the previous call are dropped.
    proxy.get_port_nodes(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:nowire")), nodes);
    EXPECT_TRUE(nodes.empty());

    // From LAB_X0_Y0_N0:o0.0 only its FCD network is walked (its BLC network reaches LAB_X1_Y0_N0);
    // from LAB_X0_Y1_N0:i0.0 on, BLC and FCD. No block is used by the design.
    BSGI_CDB_BLOCK_MAPPER mapper;
    // p0.o0.0 is FCD root 0 and leads to p1.i0.0. That leaf is BLC root 3 and leads to p0.io,
    // which heads no tree, so the trace ends with three ports. The mapper is not passed in, but
    // the tracers here are built while one is alive.
    const BSGI_FCD_RE_NETWORK_TRACER tracer(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:o0.0")));
    const unsigned start = die.port(0, "o0.0");
    const unsigned lab1_in = die.port(1, "i0.0");
    const unsigned lab0_io = die.port(0, "io");
    EXPECT_EQ(tracer.m_visited_port_gids, (std::set<unsigned>{start, lab1_in, lab0_io}));
    EXPECT_EQ(names_of(tracer.m_blocks), (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    EXPECT_TRUE(tracer.m_mapped_blocks.empty());
    // Visited ports are sorted by the graph that holds them: o0.0 and i0.0 occur in FCD, while io
    // occurs in CRF and not in FCD.
    EXPECT_EQ(tracer.m_fcd_node_gids, (std::set<unsigned>{start, lab1_in}));
    EXPECT_EQ(tracer.m_crf_node_gids, std::set<unsigned>{lab0_io});

    // A start port that is no top-level BLC port records nothing.
    const BSGI_FCD_RE_NETWORK_TRACER nothing(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:nowire")));
    EXPECT_TRUE(nothing.m_visited_port_gids.empty());
    EXPECT_TRUE(nothing.m_blocks.empty());
}

TEST_F(BsgiReNetworkProcess, UsedBlocksAreMappedUntilTheTracePassesAnUnusedOne) {
    // LAB_X0_Y0_N0:o0.0 reaches LAB_X0_Y1_N0:i0.0 and, through it, LAB_X0_Y0_N0:io.
    const auto trace = [](std::initializer_list<const char*> used) {
        // The tracker is shared by the whole process, so each trace begins by dropping the flows
        // of the one before.
        BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
        tracker.reset();
        for (const char* block : used)
            tracker.add_flow(std::string("instance:") + block);
        const BSGI_CDB_BLOCK_MAPPER mapper;
        const BSGI_FCD_RE_NETWORK_TRACER tracer(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:o0.0")));
        EXPECT_EQ(names_of(tracer.m_blocks), (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
        return names_of(tracer.m_mapped_blocks);
    };
    EXPECT_EQ(trace({"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}),
              (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    // Mapping stops at the unused LAB_X0_Y1_N0, though m_blocks still records both blocks. In the
    // next case the start block itself is unused, so the used one behind it is not mapped either.
    EXPECT_EQ(trace({"LAB_X0_Y0_N0"}), std::vector<std::string>{"LAB_X0_Y0_N0"});
    EXPECT_TRUE(trace({"LAB_X0_Y1_N0"}).empty());
    BSGI_FLOW_TRACKER::get_instance().reset();
}

TEST_F(BsgiReNetworkProcess, TheOutputWalkOfAMultiOutputMapEndsOnARing) {
    // A CRF tree from LAB_X0_Y0_N0:x back to LAB_X0_Y0_N0:o0.0 closes a ring: o0.0 -BLC-> LAB_X1_Y0_N0:i0.0
    // -FCD-> x -CRF-> o0.0, each step from a sink into the next network.
    KGL::FOREST<int, int>& crf = *m_chip->get_crf_re_network();
    // The new root and child get CRF indexes 8 and 9. Without them p0.x is a leaf in FCD alone,
    // and this path would simply end there.
    crf.add_child(crf.add_root(node_id(die.ports[0][6])), node_id(die.port(0, "o0.0")));
    const PLACED_DESIGN design = add_placed_design();
    BSG_NETLIST netlist;
    // Copies an atom into the netlist under the name given by the atom name proxy, because
    // BSGI_ATOM_NETLIST_ADAPTER finds an atom's node by that name.
    const auto import = [&](const CDB_ATOM_NODE* atom) {
        BSG_NODE* node =
            netlist
                .create_node_if_needed(
                    BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_name(atom))
                .node;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            auto* port = new BSG_PORT(node, "i", BSG_END_POINT::INPUT, {(*it)->get_literal_index()});
            // The inputs all share the name i, so the type property and the index are what tell
            // them apart.
            port->get_properties().set_int("db_input_port_type", (*it)->get_port_type());
            node->add_port(port);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            auto* port = new BSG_PORT(node, "o", BSG_END_POINT::OUTPUT, {(*it)->get_literal_index()});
            port->get_properties().set_int("db_output_port_type", (*it)->get_port_type());
            node->add_port(port);
        }
    };
    import(design.lc);
    import(design.reg);
    BSG_NODE* block = netlist.create_node_if_needed("LAB_X0_Y0_N0").node;
    block->add_port(new BSG_PORT(block, "o0.0", BSG_END_POINT::OUTPUT, {0}));
    const BSGI_CDB_BLOCK_MAPPER mapper;

    BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN gen(design.lc->get_output_term_by_type(DB_PORT_COMBOUT), block);
    gen.add_top_level_port(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:o0.0")));
    BSG_RECIPE recipe;
    // Returning at all is part of the test: a walk that did not notice the ring would go round it
    // forever.
    gen.generate(&recipe);
    // Fatal on failure, because the next check reads element 0.
    ASSERT_EQ(recipe.get_operations().size(), 1u);
    // rfind with position 0 is a prefix test, so the rest of the operation's text is left open.
    EXPECT_EQ(recipe.get_operations()[0].to_string().rfind("BSG_DISCONNECT_END_POINT_OP ", 0), 0u);
}

TEST_F(BsgiReNetworkProcess, TheFcdTraceReachesEverySinkOfABranchingTreeThatFillsItsForest) {
    // One FCD tree of seven nodes: LAB_X0_Y0_N0:o0.0 -> three wires -> one sink each. A depth-first walk
    // enters seven nodes and climbs three times, more steps than the forest has slots.
    KGL::FOREST<int, int>& fcd = *m_chip->get_fcd_re_network();
    fcd.clear();
    const int root = fcd.add_root(node_id(die.port(0, "o0.0")));
    const unsigned sinks[] = {die.port(1, "i0.0"), die.port(2, "i0.0"), die.port(2, "d")};
    // The wires serve as inner nodes. crf_wire is also a CRF root, but inside this tree it is
    // neither recorded as visited nor followed into that graph.
    const unsigned wires[] = {die.crf_wire, die.crf_wire2, die.fcd_wire};
    for (size_t k = 0; k < 3; ++k)
        fcd.add_child(fcd.add_child(root, node_id(wires[k])), node_id(sinks[k]));
    // A spare slot would weaken the step count described above, so the exact size is a
    // precondition.
    ASSERT_EQ(fcd.size(), 7);

    const BSGI_CDB_BLOCK_MAPPER mapper;
    const BSGI_FCD_RE_NETWORK_TRACER tracer(BSGI_ICD_INSTANCE_PORT(std::string("LAB_X0_Y0_N0:o0.0")));
    // From LAB_X0_Y1_N0:i0.0 its BLC network leads on to LAB_X0_Y0_N0:io.
    EXPECT_EQ(tracer.m_visited_port_gids, (std::set<unsigned>{die.port(0, "o0.0"), sinks[0], sinks[1], sinks[2],
                                                              die.port(0, "io")}));
    EXPECT_EQ(tracer.m_fcd_node_gids, (std::set<unsigned>{die.port(0, "o0.0"), sinks[0], sinks[1], sinks[2]}));
    // LAB_X1_Y0_N0 holds two of the three sinks and is listed once.
    EXPECT_EQ(names_of(tracer.m_blocks),
              (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "LAB_X1_Y0_N0"}));
}
