/*
 * Drives the routing importer over a small die and compares the recipe operations it records, and
 * the text it prints, with exact expectations. The fixture builds the die, an emulator with a few
 * routing edges and a netlist of block nodes; a test adds trees to the three routing-element
 * forests or atoms to the project, calls start, runs a step and reads the result with take_ops,
 * which empties the recipe for the next step. Trees have to be in place before start, because the
 * importer indexes the forests while it is constructed. Hand-made edge records feed the connection
 * steps without a trace.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bsgi_assert.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_dygr_kdl.h"
#include "fabric/bsgi_routing_importer.h"
#include "fabric/bsgi_routing_processor.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "own_process.h"
#include "testkit.h"

namespace bsgi_routing_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using bsgi_bridge_fixture::internal_error_of;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using STRINGS = std::vector<std::string>;

// The importer with the steps of run open to the tests.
class TEST_IMPORTER : public BSGI_ROUTING_IMPORTER {
  public:
    using BSGI_ROUTING_IMPORTER::BSGI_ROUTING_IMPORTER;
    using BSGI_ROUTING_IMPORTER::connect_fanin_chain;
    using BSGI_ROUTING_IMPORTER::convert_bp_to_virtual_io;
    using BSGI_ROUTING_IMPORTER::import_atom_routing;
    using BSGI_ROUTING_IMPORTER::index_roots;
};

// Blocks of lab indices 0 and 1 in port() and of the LAB sites (0, 0) and (0, 1) in lcell. A block
// counts as enabled in a test only if its name is passed to start.
constexpr const char* L0 = "LAB_X0_Y0_N0";
constexpr const char* L1 = "LAB_X0_Y1_N0";
// No test passes this block to start, so it stays unmapped throughout.
constexpr const char* L2 = "LAB_X1_Y0_N0";

// The small die with three more routing wires w1, w2, w3 and no routing-element forests. The emulator
// knows w1 (emulator gid 1), w2 (2) and w3 (3): w1 -> w2 is an edge of the routing block RB with mux
// input RB:in0 and the outputs of k_rb_outputs; w2 -> w3 one of RB2 with neither mux port. Netlist
// nodes: the block nodes of the LABs (every port of the small die's port list), RB (in0, out0, out1),
// HB (the hop ports a, b, c) and SRC (p), a prev source.
class BsgiRoutingImporter : public BSGI_BRIDGE_FIXTURE {
  protected:
    // The order matters: the die gives the gids, the emulator is filled with those gids, and the
    // netlist gets nodes whose names match the blocks of both.
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        // Has to be set before install_small_die, which runs it while the die is built. The three
        // wire gids used for the emulator further down are known only after that.
        m_small_die_extra = [this](DYGR_DIE_BUILDER& builder, SMALL_DIE& die) {
            m_w1 = builder.add_routing_element(k_wire, 0, 0, "w1");
            m_w2 = builder.add_routing_element(k_wire, 0, 0, "w2");
            m_w3 = builder.add_routing_element(k_wire, 0, 0, "w3");
            // LAB_X0_Y1_N0:o0.0 -> chain -> LAB_X0_Y0_N0:io, the chain element of kind 266.
            const unsigned chain =
                builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(266), 1, 0, "chain");
            // Two fan-outs in a row make L0's io reachable from L1's o0.0 by walking back over
            // single fan-ins, which the test of the undriven input needs.
            builder.add_fanout(die.port(1, "o0.0"), chain);
            builder.add_fanout(chain, die.port(0, "io"));
        };
        m_die = install_small_die();
        // Configuration-bit ports the port maps below name, on the tree node of the instance's i0.0.
        DBCM_DEVICE* device = dbcm_chip()->get_device();
        // Tests pass these three names to map_routing as "instance.port". Each new port borrows
        // the tree index of i0.0, which the instance already has.
        for (const auto& [instance, name] :
             {std::pair<const char*, const char*>{L1, "o0.0"}, {L0, "io"}, {L0, "x"}})
            device->add_port(instance, name,
                             device->get_port_tree_index(device->find_port(dbcm_symbol(instance), "i0.0")));
        // Leaves the three forests empty, so node ids start at 0 in each of them and a test can
        // name the ids it expects.
        set_re_networks({}, {}, {});
        bsgi_init_project();
        set_bcm_data(true);
        BSGI_FLOW_TRACKER::get_instance().reset();
        m_emulator = std::make_shared<DYGR_KDL::EMULATOR>(1);
        // From here on two numberings are in use: add_gid ties a gid of the die to an emulator
        // gid, and add_edge takes emulator gids. The edge 1 to 2 below is therefore m_w1 to m_w2.
        m_emulator->add_gid(m_w1, 1);
        m_emulator->add_gid(m_w2, 2);
        m_emulator->add_gid(m_w3, 3);
        m_emulator->add_node(10, "RB", "in0");
        m_emulator->add_node(11, "RB", "mux");
        m_emulator->add_node(12, "RB", "out0");
        m_emulator->add_node(13, "RB", "out1");
        m_emulator->add_edge(1, 2, {"RB", EM_HIER_NODE{10}, EM_HIER_NODE{11}});
        // The outputs hang on the mux node 11, the destination end of the edge, so an edge record
        // for w1 to w2 has the single output RB:out0. RB:out1 is added by the test that needs two.
        m_emulator->add_mapped_ports(11, {EM_HIER_NODE{12}});
        // Default-made nodes stand for missing mux ports: the edge belongs to RB2 but has no input
        // or output port to connect.
        m_emulator->add_edge(2, 3, {"RB2", EM_HIER_NODE{}, EM_HIER_NODE{}});
        DYGR_KDL::EMULATOR::install_for_test(m_emulator);
        // The die also lists a port d[0] that these nodes do not get. The create-net test relies
        // on that gap to have a gid whose port text is known but whose port is missing.
        for (const char* lab : {L0, L1, L2})
            add_block(lab, {"i0.0", "o0.0", "io", "x"});
        add_block("RB", {"in0", "out0", "out1"});
        add_block("HB", {"a", "b", "c"});
        // SRC belongs to no block of the die. Tests hand its port to a step as prev, so SRC:p[0]
        // in an operation shows that the given prev was used.
        m_src = add_block("SRC", {"p"})->get_ports().front();
        // Lines written during the set-up must not count in debug_lines_with.
        msg_clear_debug_lines();
    }
    // Takes things down in the reverse order of start, the importer before the mapper, and then
    // clears what is static and would reach the next test.
    void TearDown() override {
        m_importer.reset();
        m_mapper.reset();
        // The processor is held in a static pointer and outlives the fixture unless it is deleted;
        // here it goes while this test's emulator is still installed.
        delete BSGI_ROUTING_PROCESSOR::s_instance;
        DYGR_KDL::EMULATOR::install_for_test(nullptr);
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    // Creates the node or finds the one of that name, and adds just the ports it lacks, so a
    // repeated name or port does no harm. Each port has index 0, which is why expected texts end
    // in "[0]", as in SRC:p[0].
    BSG_NODE* add_block(const std::string& name, const STRINGS& ports) {
        BSG_NODE* node = m_netlist.create_node_if_needed(name).node;
        for (const std::string& port : ports)
            if (node->lookup_full_port_string(port) == nullptr)
                node->add_port(new BSG_PORT(node, port, BSG_END_POINT::INPUT, {0}));
        return node;
    }
    // The blocks the flow maps, then a new mapper and importer.
    TEST_IMPORTER& start(const STRINGS& mapped = {}) {
        // The old pair has to be gone before the new one is made. Assigning over m_importer alone
        // would construct the second importer while the first still holds the port map, which is
        // the internal error "s_instance == NULL".
        m_importer.reset();
        m_mapper.reset();
        // Makes the given list the whole set of mapped blocks, whatever an earlier start in the
        // same test had added.
        BSGI_FLOW_TRACKER::get_instance().reset();
        for (const std::string& block : mapped)
            BSGI_FLOW_TRACKER::get_instance().add_flow("instance:" + block);
        // Made after the flows are added, so that the blocks are known by the time the mapper and
        // then the importer are constructed.
        m_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
        // Netlist and recipe belong to the fixture, so operations not yet taken survive a new
        // start.
        m_importer = std::make_unique<TEST_IMPORTER>(&m_netlist, &m_recipe);
        return *m_importer;
    }
    // Any type other than BLC and CRF gives the FCD forest; callers pass one of the three.
    KGL::FOREST<int, int>& forest(DYGR_GRAPH_TYPE type) {
        return type == DYGR_SUBGRAPH_BLC   ? *m_chip->get_blc_re_network()
               : type == DYGR_SUBGRAPH_CRF ? *m_chip->get_crf_re_network()
                                           : *m_chip->get_fcd_re_network();
    }
    // The forest stores the node id that belongs to the gid, not the gid itself. The returned
    // value is a third number, the position in the forest, which find_roots reports and the trace
    // prints as node_id.
    int root(DYGR_GRAPH_TYPE type, unsigned gid) {
        return forest(type).add_root(static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid)));
    }
    // The parent is a position returned by root or child, not a gid. So child(type, root(type, a),
    // b) builds the edge from gid a to gid b.
    int child(DYGR_GRAPH_TYPE type, int parent, unsigned gid) {
        return forest(type).add_child(parent, static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid)));
    }
    unsigned port(int lab, const char* name) const { return m_die.port(static_cast<unsigned>(lab), name); }
    // The recipe's lines; cleared.
    STRINGS take_ops() {
        // The operations are turned into text before the recipe is emptied, so each call returns
        // just what was recorded since the one before.
        STRINGS lines;
        for (const BSG_RECIPE_OPERATION& op : m_recipe.get_operations())
            lines.push_back(op.to_string());
        // Assigns in place: the importer keeps a pointer to m_recipe, which stays valid.
        m_recipe = BSG_RECIPE();
        return lines;
    }
    // A logic cell at the small die's LAB site (x, y).
    CDB_ATOM_NODE* lcell(const std::string& path, int x, int y) {
        // The site decides the block the cell lies in: (0, 0) is in L0 and (0, 1) in L1. Whether
        // that block is mapped then decides how the importer treats the cell's terms.
        CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_LCELL_COMB, path);
        atom->set_location(0, site(x, y, 0));
        return atom;
    }
    static int debug_lines_with(const std::string& text) {
        // Tag, level and the whole text have to match; each match adds the comparison's true as 1.
        int count = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            count += line.tag == "BSGI" && line.level == 2 && line.text == text;
        return count;
    }
    static size_t count_of(const std::string& text, const std::string& part) {
        size_t count = 0;
        // Moves on by one character after each hit, so overlapping occurrences count too. The part
        // must not be empty.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    // The standard output of the call.
    template <class CALL>
    static std::string output_of(CALL call) {
        // GoogleTest allows one capture of standard output at a time, so the call must not capture
        // on its own.
        CaptureStdout();
        call();
        return GetCapturedStdout();
    }
    // Asks the adapter for the name of an atom's port instead of spelling it out in the tests. The
    // cast is needed because the adapter takes a netlist it may change, while this helper is
    // const.
    std::string port_text(const CDB_ATOM_ITERM* iterm) const {
        return BSGI_ATOM_NETLIST_ADAPTER(const_cast<BSG_NETLIST*>(&m_netlist))
            .get_iterm_port(iterm)
            ->debug_str();
    }
    std::string port_text(const CDB_ATOM_OTERM* oterm) const {
        return BSGI_ATOM_NETLIST_ADAPTER(const_cast<BSG_NETLIST*>(&m_netlist))
            .get_oterm_port(oterm)
            ->debug_str();
    }

    // Gives the gid of a port by lab index and name, for instance port(1, "o0.0") for
    // LAB_X0_Y1_N0:o0.0.
    SMALL_DIE m_die;
    // Zero until the hook in SetUp has run during the building of the die.
    unsigned m_w1 = 0, m_w2 = 0, m_w3 = 0;
    std::shared_ptr<DYGR_KDL::EMULATOR> m_emulator;
    // Declared before the importer, which points to both netlist and recipe, so that they also
    // outlive it on destruction.
    BSG_NETLIST m_netlist;
    BSG_RECIPE m_recipe;
    // Owned by the SRC node of m_netlist; it is passed around here without ownership.
    BSG_PORT* m_src = nullptr;
    std::unique_ptr<BSGI_CDB_BLOCK_MAPPER> m_mapper;
    std::unique_ptr<TEST_IMPORTER> m_importer;
};

// An edge record made by hand: flags and ports as the case gives them.
struct RECORD {
    // The cases fill these by position: top, enabled, routing, enabled_routing, inputs, outputs,
    // uid. With the defaults left alone the record is a plain wire. Moving a field changes the
    // meaning of the tables below without a compile error.
    bool top = false, enabled = false, routing = false, enabled_routing = false;
    STRINGS inputs, outputs;
    std::string uid;
    BSGI_ROUTING_RE_INFO make(unsigned dest) const {
        // Without a source gid and with the last argument false, the constructor finds no routing
        // edge. Each flag and list is then overwritten, so of the constructor's work just the
        // destination gid counts; it has to be a legal one.
        BSGI_ROUTING_RE_INFO re(DEV_ILLEGAL_GLOBAL_ID, dest, false);
        re.m_is_top_level = top;
        re.m_is_enabled = enabled;
        re.m_is_routing = routing;
        re.m_is_enabled_routing = enabled_routing;
        re.m_input_ports = inputs;
        re.m_output_ports = outputs;
        re.m_routing_uid = uid;
        return re;
    }
};

}  // namespace bsgi_routing_importer_test

using bsgi_bridge_fixture::internal_error_of;
using bsgi_routing_importer_test::BsgiRoutingImporter;
using bsgi_routing_importer_test::L0;
using bsgi_routing_importer_test::L1;
using bsgi_routing_importer_test::L2;
using bsgi_routing_importer_test::RECORD;
using bsgi_routing_importer_test::STRINGS;
using bsgi_routing_importer_test::TEST_IMPORTER;

// ---- construction ----

TEST_F(BsgiRoutingImporter, RootsAreIndexedByGidTheLaterRootOfAGidKept) {
    // The same gid is rooted twice in the CRF forest, here and as "later" below; the index is to
    // keep the second.
    root(DYGR_SUBGRAPH_CRF, m_w1);
    child(DYGR_SUBGRAPH_CRF, root(DYGR_SUBGRAPH_CRF, m_w2), m_w3);  // a child is no root
    const int later = root(DYGR_SUBGRAPH_CRF, m_w1);
    // The gid of w3 is now a child in the CRF forest and a root in the BLC forest, and the look-up
    // must report the BLC root alone.
    root(DYGR_SUBGRAPH_BLC, m_w3);
    TEST_IMPORTER& importer = start();
    // A ROOT_MAP goes from the position in a forest to the type of that forest.
    EXPECT_EQ(importer.find_roots(m_w1), (TEST_IMPORTER::ROOT_MAP{{later, DYGR_SUBGRAPH_CRF}}));
    EXPECT_EQ(importer.find_roots(m_w3), (TEST_IMPORTER::ROOT_MAP{{0, DYGR_SUBGRAPH_BLC}}));
    EXPECT_TRUE(importer.find_roots(port(0, "i0.0")).empty());

    // Values just outside the three forests. Asking for a forest and indexing its roots refuse
    // them with different messages.
    for (const int type : {0, 4}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(internal_error_of([&] { importer.get_forest(static_cast<DYGR_GRAPH_TYPE>(type)); }),
                  "unexpected DYGR_GRAPH_TYPE");
    }
    EXPECT_EQ(internal_error_of([&] { importer.index_roots(static_cast<DYGR_GRAPH_TYPE>(4)); }),
              "unknown DYGR_GRAPH_TYPE");
    // The importer works on the chip's own forest, not on a copy.
    EXPECT_EQ(&importer.get_forest(DYGR_SUBGRAPH_FCD), m_chip->get_fcd_re_network());
}

// Any node without GID stops the construction, which leaves no port map registered.
TEST_F(BsgiRoutingImporter, ANodeWithoutGidStopsTheConstruction) {
    // One forest at a time holds the bad node, which shows that each of the three is checked.
    for (const DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_CRF, DYGR_SUBGRAPH_BLC, DYGR_SUBGRAPH_FCD}) {
        SCOPED_TRACE(type);
        // Removes the bad node of the round before, which would otherwise cause the same error and
        // hide a forest that is not checked.
        set_re_networks({}, {}, {});
        // The bad node hangs below a good root, so checking the roots alone would miss it.
        forest(type).add_child(root(type, m_w1), -1);
        EXPECT_EQ(internal_error_of([&] { start(); }), "dest_gid != DEV_ILLEGAL_GLOBAL_ID");
        // start had already made the mapper when the importer's constructor failed.
        m_mapper.reset();
    }
    set_re_networks({}, {}, {});
    // If one of the failed constructions had left its port map registered, this one would stop
    // with "s_instance == NULL".
    EXPECT_EQ(internal_error_of([&] { start(); }), "");
}

// The port map is a single instance that lives as long as its importer: a second importer is
// refused while the first lives, and after the first is gone there is no map to ask for.
TEST_F(BsgiRoutingImporter, OneImporterAtATimeHoldsThePortMap) {
    start();
    EXPECT_EQ(BSGI_RE_GID_PORT_MAP::get_instance() != nullptr, true);
    EXPECT_EQ(internal_error_of([&] { TEST_IMPORTER second(&m_netlist, &m_recipe); }), "s_instance == NULL");
    m_importer.reset();
    EXPECT_EQ(internal_error_of([] { BSGI_RE_GID_PORT_MAP::get_instance(); }), "s_instance != NULL");
    // Also shows that the refused second importer left nothing behind that blocks a new one.
    EXPECT_EQ(internal_error_of([&] { TEST_IMPORTER again(&m_netlist, &m_recipe); }), "");
}

// ---- create-net ----

// Each form tests one side first; a missing side names what was looked up, a given none "(none)".
TEST_F(BsgiRoutingImporter, CreateNetFormsAndTheirMessages) {
    // Neither the blocks nor a trace matter here: create_net resolves texts, gids and end points
    // by itself, so start gets no mapped block.
    TEST_IMPORTER& importer = start();
    const std::string good = std::string(L0) + ":i0.0";
    // The block exists and the port does not, so it is the port look-up that fails.
    const std::string bad = std::string(L0) + ":nope";
    const unsigned gid = port(0, "o0.0");
    const unsigned no_node_port = port(0, "d[0]");  // listed in the block's port list, the node lacks it
    const unsigned no_intent = port(3, "i0.0");     // a block without intent instance
    const std::string no_intent_text = bsgi_dygr_get_route_info()->gid_to_string(no_intent);
    // A typed null selects the end point forms of create_net; its text in the messages is
    // "(none)".
    BSG_PORT* none = nullptr;
    const auto gid_part = [](unsigned g) { return std::to_string(static_cast<int>(g)); };
    const std::string l0 = L0;
    // The rows with both sides missing show which side a form checks first, as the message names
    // just that one. A text or gid joined to an end point checks the destination first; the other
    // forms check the source first.
    const struct {
        const char* what;
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {"text text", [&] { importer.create_net(good, std::string(l0 + ":o0.0")); }, ""},
        {"text text, both missing", [&] { importer.create_net(bad, bad); },
         "Failed to connect source port: " + bad},
        {"text text, destination", [&] { importer.create_net(good, bad); },
         "Failed to connect destination port: " + bad},
        {"text end point", [&] { importer.create_net(good, m_src); }, ""},
        {"text end point, both missing", [&] { importer.create_net(bad, none); },
         "Failed to connect destination port: (none)"},
        {"text end point, source", [&] { importer.create_net(bad, m_src); },
         "Failed to connect source port: " + bad},
        {"gid text", [&] { importer.create_net(gid, good); }, ""},
        {"gid text, both missing", [&] { importer.create_net(no_node_port, bad); },
         "Failed to connect source port: " + l0 + ":d[0], (GID: " + gid_part(no_node_port) + ")"},
        {"gid text, destination (kept wording)", [&] { importer.create_net(gid, bad); },
         "Failed to destination port: " + bad},
        {"gid gid", [&] { importer.create_net(gid, port(0, "i0.0")); }, ""},
        {"gid gid, source without intent instance", [&] { importer.create_net(no_intent, no_node_port); },
         "Failed to connect source port: " + no_intent_text + ", (GID: " + gid_part(no_intent) + ")"},
        {"gid gid, destination", [&] { importer.create_net(gid, no_node_port); },
         "Failed to connect destination port: " + l0 + ":d[0], (GID: " + gid_part(no_node_port) + ")"},
        {"gid end point", [&] { importer.create_net(gid, m_src); }, ""},
        {"gid end point, both missing", [&] { importer.create_net(no_node_port, none); },
         "Failed to connect destination port: (none)"},
        {"gid end point, source (no comma)", [&] { importer.create_net(no_node_port, m_src); },
         "Failed to connect source port: " + l0 + ":d[0] (GID: " + gid_part(no_node_port) + ")"},
        {"end point end point", [&] { importer.create_net(m_src, importer.lookup_port(good)); }, ""},
        {"end point end point, both none", [&] { importer.create_net(none, none); },
         "Failed to connect source port: (none)"},
        {"end point end point, destination", [&] { importer.create_net(m_src, none); },
         "Failed to connect destination port: (none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(internal_error_of(c.call), c.error);
        // A good call records one operation and a failed one none. Taking them in each round also
        // keeps one row's operation out of the next.
        EXPECT_EQ(take_ops().size(), c.error.empty() ? 1u : 0u);
    }
    // Source first, destination second, whatever the form.
    importer.create_net(gid, m_src);
    // The text "SRC:p" has no index and still finds the port, which the operation prints as
    // SRC:p[0].
    importer.create_net(std::string("SRC:p"), std::string(l0 + ":i0.0"));
    EXPECT_EQ(take_ops(), (STRINGS{"BSG_CREATE_NET_OP LAB_X0_Y0_N0:o0.0[0] SRC:p[0]",
                                   "BSG_CREATE_NET_OP SRC:p[0] LAB_X0_Y0_N0:i0.0[0]"}));
}

// ---- the trace ----

TEST_F(BsgiRoutingImporter, RootsOfAGidInEveryForestSmallerNodeIdFirst) {
    // This gid is a root in each forest: position 1 in CRF, 0 in FCD and 1 in BLC. The map has one
    // entry per position, so CRF and BLC compete for 1 and CRF wins.
    const unsigned g = port(1, "o0.0");
    // A filler that moves the next CRF root to position 1; w2 does the same in the BLC forest.
    root(DYGR_SUBGRAPH_CRF, m_w3);
    root(DYGR_SUBGRAPH_CRF, g);  // node 1
    root(DYGR_SUBGRAPH_FCD, g);  // node 0
    root(DYGR_SUBGRAPH_BLC, m_w2);
    root(DYGR_SUBGRAPH_BLC, g);  // node 1, the CRF's id
    // Rooted in the BLC and the FCD forest under one node id: the BLC tree is the one kept.
    const unsigned h = port(0, "o0.0");
    // Fills position 1 of the FCD forest, so that the next root gets 2 there, as it does in the
    // BLC forest.
    root(DYGR_SUBGRAPH_FCD, m_w1);
    root(DYGR_SUBGRAPH_FCD, h);  // node 2
    root(DYGR_SUBGRAPH_BLC, h);  // node 2
    TEST_IMPORTER& importer = start({L0, L1});
    EXPECT_EQ(importer.find_roots(g),
              (TEST_IMPORTER::ROOT_MAP{{0, DYGR_SUBGRAPH_FCD}, {1, DYGR_SUBGRAPH_CRF}}));
    EXPECT_EQ(importer.find_roots(h), (TEST_IMPORTER::ROOT_MAP{{2, DYGR_SUBGRAPH_BLC}}));
    // The trace follows the same map: the FCD root at 0, then the CRF root at 1. The BLC root that
    // lost its place is not traced, hence the count of two below.
    const std::string out = output_of([&] { importer.trace_from_gid(g, nullptr); });
    const size_t first = out.find("Begin of trace from parent -- node_id: 0\n");
    const size_t second = out.find("Begin of trace from parent -- node_id: 1\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(first, second) << out;
    EXPECT_EQ(count_of(out, "Begin of trace"), 2u) << out;

    // Rooted nowhere: nothing at all.
    EXPECT_EQ(output_of([&] { importer.trace_from_gid(port(0, "i0.0"), m_src); }), "");
    // Having a prev is not enough to make a net when the gid has no tree.
    EXPECT_TRUE(take_ops().empty());
    // The CRF forest holds two nodes, 0 and 1, so 7 is outside its range.
    EXPECT_EQ(internal_error_of([&] { importer.trace(DYGR_SUBGRAPH_CRF, 7, nullptr); }),
              "id >= 0 && id < network.get_num_node_ids() && network.is_valid_node_id(id)");
}

// Both ends enabled top-level ports in the CRF forest: one net, prev handed on unchanged to the FCD tree
// at the leaf. The account is compared with golden/routing_trace_one_edge.txt
// (tests/bsgi/fabric/regenerate-golden rewrites it on purpose).
TEST_F(BsgiRoutingImporter, TheAccountOfOneEdgeMatchesItsGoldenFile) {
    // Source in L1 and destination in L0, both mapped by the start below, which makes both ends
    // enabled.
    const unsigned src = port(1, "o0.0"), dest = port(0, "i0.0");
    child(DYGR_SUBGRAPH_CRF, root(DYGR_SUBGRAPH_CRF, src), dest);
    // Gives the trace somewhere to go when it reaches the leaf: it looks up the leaf's gid again
    // and finds this FCD tree.
    child(DYGR_SUBGRAPH_FCD, root(DYGR_SUBGRAPH_FCD, dest), m_w1);
    TEST_IMPORTER& importer = start({L0, L1});
    const std::string text = output_of([&] { importer.trace_from_gid(src, m_src); });
    // The net runs between the two enabled ports themselves. The given prev, SRC:p, takes no part
    // in it.
    EXPECT_EQ(take_ops(), STRINGS{"BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] LAB_X0_Y0_N0:i0.0[0]"});
    // The parent is the root and has no parent of its own; the account prints that missing
    // grandparent as 4294967295.
    EXPECT_NE(text.find("- Node GID is: " + std::to_string(dest) + ", Parent GID: " + std::to_string(src) +
                        ", Grandparent GID: 4294967295\n"),
              std::string::npos);
    EXPECT_NE(text.find("- Has prev_logical_src = SRC:p[0]\n- Src top level"), std::string::npos) << text;

    const std::string golden = std::string(BSGI_FABRIC_GOLDEN_DIR) + "/routing_trace_one_edge.txt";
    // With the variable set the text is written first and then read back, so the comparison below
    // passes by construction. A real check needs the variable unset.
    if (std::getenv("BSGI_REGENERATE_GOLDEN") != nullptr)
        std::ofstream(golden) << text;
    std::ifstream in(golden);
    // The extra parentheses keep this from being parsed as the declaration of a function. A file
    // that cannot be opened gives an empty text and so a failed comparison.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected) << "golden file " << golden;
}

// In a BLC forest a top-level node is neither anchor nor blocked: rule 6 applies and keeps prev.
TEST_F(BsgiRoutingImporter, ABlcTopLevelNodeUnderAnAnchorKeepsPrev) {
    // The same shape as the tree of the golden test, but in the BLC forest and with both ports in
    // L0. There a pair of enabled ports gave a net; here it must give none.
    const unsigned src = port(0, "o0.0"), dest = port(0, "i0.0");
    child(DYGR_SUBGRAPH_BLC, root(DYGR_SUBGRAPH_BLC, src), dest);
    child(DYGR_SUBGRAPH_FCD, root(DYGR_SUBGRAPH_FCD, dest), m_w1);
    TEST_IMPORTER& importer = start({L0});
    const std::string out = output_of([&] { importer.trace_from_gid(src, m_src); });
    EXPECT_NE(out.find("Parent_RE is either enabled top level or enabled routing block\n"), std::string::npos)
        << out;
    // Once for the edge in the BLC tree and once for the edge in the FCD tree, which shows that
    // prev crosses the hand-over unchanged.
    EXPECT_EQ(count_of(out, "- Has prev_logical_src = SRC:p[0]\n"), 2u) << out;
    EXPECT_TRUE(take_ops().empty());
}

// Rule 7: a routing edge out of a plain wire. Without prev only its first line; with prev, on base
// family 28, the port path of the source names the mux input or the edge's hops make the nets.
TEST_F(BsgiRoutingImporter, RoutingOutOfAPlainWireConnectsPrevToTheMuxInputOrAlongTheHops) {
    // The edge w1 to w2 belongs to RB, which is mapped below. The FCD edge w2 to w3 belongs to the
    // unmapped RB2 and serves to show which prev reaches the next tree.
    child(DYGR_SUBGRAPH_CRF, root(DYGR_SUBGRAPH_CRF, m_w1), m_w2);
    child(DYGR_SUBGRAPH_FCD, root(DYGR_SUBGRAPH_FCD, m_w2), m_w3);
    TEST_IMPORTER& importer = start({"RB"});
    // What follows holds for this base family, so a fixture with another device has to stop here
    // and not fail in the details.
    ASSERT_EQ(BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum(), 28);
    const std::string rule7 = "Parent_RE is not top level and not routing, Node_RE is routing and enabled\n";

    std::string out = output_of([&] { importer.trace_from_gid(m_w1, nullptr); });
    // The leaf line follows rule 7's line directly, so nothing was printed or connected in
    // between.
    EXPECT_NE(out.find(rule7 + "node is leaf "), std::string::npos) << out;
    EXPECT_EQ(out.find("create net between"), std::string::npos);
    EXPECT_NE(out.find("- No prev_logical_src\n"), std::string::npos);  // the FCD tree: no prev
    EXPECT_EQ(out.find("- Has prev_logical_src"), std::string::npos) << out;
    EXPECT_TRUE(take_ops().empty());

    // The uid is set by emulator gid and the port path by the die's gid, though both mean w1. The
    // path gives the port on RB that the wire leads to.
    m_emulator->set_node_uid(1, "RB");
    m_emulator->set_port_path(m_w1, "rb:in0");
    out = output_of([&] { importer.trace_from_gid(m_w1, m_src); });
    EXPECT_NE(out.find(rule7 + "create net between prev logical and child\nchild input port size1\n"
                               "node output port size = 1\nassign src to child output\n"),
              std::string::npos)
        << out;
    // After the connection prev is the output of the block that was passed, so the next tree goes
    // on from RB:out0 and no longer from SRC:p.
    EXPECT_NE(out.find("- Has prev_logical_src = RB:out0[0]\n"), std::string::npos) << out;
    EXPECT_EQ(take_ops(), STRINGS{"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]"});

    // Hops without end point are dropped; pairs after the first hop.
    m_emulator->set_port_path(m_w1, "");
    // Takes back the path and the uid set above, so that the rows below depend on the hops alone.
    m_emulator->set_node_uid(1, "");
    m_emulator->add_node(20, "HB", "a");
    // HB has no port of this name, so this hop has no end point.
    m_emulator->add_node(21, "HB", "gone");
    m_emulator->add_node(22, "HB", "b");
    m_emulator->add_node(23, "HB", "c");
    // In the first row a, gone, b, c shrinks to a, b, c: prev joins a, then b and c form a pair.
    // In the second row b is left without a partner and gets no net. Without hops, or when the
    // first hop is the mux input itself, the net goes straight to RB:in0 and no line is printed.
    const struct {
        std::vector<EM_HIER_NODE> hops;
        STRINGS ops;
        STRINGS lines;
    } cases[] = {
        {{EM_HIER_NODE{20}, EM_HIER_NODE{21}, EM_HIER_NODE{22}, EM_HIER_NODE{23}},
         {"BSG_CREATE_NET_OP HB:a[0] SRC:p[0]", "BSG_CREATE_NET_OP HB:b[0] HB:c[0]"},
         {"CREATE NET BETWEEN: SRC:p[0] and HB:a\n", "CREATE NET BETWEEN: HB:c and HB:b\n"}},
        {{EM_HIER_NODE{20}, EM_HIER_NODE{22}},
         {"BSG_CREATE_NET_OP HB:a[0] SRC:p[0]"},
         {"CREATE NET BETWEEN: SRC:p[0] and HB:a\n"}},
        {{}, {"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]"}, {}},  // no hops: the mux input
        {{EM_HIER_NODE{10}, EM_HIER_NODE{20}}, {"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]"}, {}},  // first is it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops.front());
        // Replaces the hops of the row before; otherwise the row without hops would still see HB's
        // ports.
        m_emulator->add_hops(1, 2, c.hops);
        out = output_of([&] { importer.trace_from_gid(m_w1, m_src); });
        EXPECT_EQ(take_ops(), c.ops);
        for (const std::string& line : c.lines)
            EXPECT_NE(out.find(line), std::string::npos) << out;
        // The count rules out a line beyond those listed, which the search above would not notice.
        EXPECT_EQ(count_of(out, "CREATE NET BETWEEN: "), c.lines.size()) << out;
    }
}

// A root that is also a leaf hands over to itself; a leaf whose tree leads back to the first root the
// same: each tree is traced once and the hand-over back is a debug line.
TEST_F(BsgiRoutingImporter, HandOversBackToAGidBeingTracedEnd) {
    // The importer looks up a leaf's gid again to go on in another tree. Here that leads straight
    // back to the tree just being traced, and without a record of the gids in progress the trace
    // would not end.
    const unsigned a = port(1, "o0.0");
    root(DYGR_SUBGRAPH_CRF, a);
    start();
    std::string out = output_of([&] { m_importer->trace_from_gid(a, nullptr); });
    EXPECT_EQ(out, "Begin of trace from parent -- node_id: 0\nnode is leaf " + std::to_string(a) +
                       " node_str=\nis leaf\n");
    const std::string again = "Routing trace: gid " + std::to_string(a) + " is already being traced";
    EXPECT_EQ(debug_lines_with(again), 1);

    // a -CRF-> w1, w1 -FCD-> w2, w2 -BLC-> a.
    set_re_networks({}, {}, {});
    // Each tree's leaf is the next tree's root, so the third hand-over comes back to the first
    // gid.
    child(DYGR_SUBGRAPH_CRF, root(DYGR_SUBGRAPH_CRF, a), m_w1);
    child(DYGR_SUBGRAPH_FCD, root(DYGR_SUBGRAPH_FCD, m_w1), m_w2);
    child(DYGR_SUBGRAPH_BLC, root(DYGR_SUBGRAPH_BLC, m_w2), a);
    // The first part already left one such line, and the count below is to see just the ring's.
    msg_clear_debug_lines();
    // The forests were rebuilt, so their roots have to be indexed again.
    start();
    TEST_IMPORTER& ring = *m_importer;
    out = output_of([&] { ring.trace_from_gid(a, nullptr); });
    EXPECT_EQ(count_of(out, "Begin of trace from parent -- node_id: 0\n"), 3u) << out;  // three trees
    // One line for each node visited: three trees of a root and a child make six. A second pass
    // round the ring would print more.
    EXPECT_EQ(count_of(out, "Begin of trace"), 6u) << out;
    EXPECT_EQ(debug_lines_with(again), 1);
    // The path is left when the trace ends: the next trace starts afresh.
    out = output_of([&] { ring.trace_from_gid(a, nullptr); });
    // The same count as before: gids left marked as being traced would cut this run short.
    EXPECT_EQ(count_of(out, "Begin of trace"), 6u);
}

// The connection steps on records made by hand, P's destination LAB_X0_Y1_N0:o0.0 and N's
// LAB_X0_Y0_N0:i0.0; RB's ports are its mux ports. No atom term is recorded on any GID.
TEST_F(BsgiRoutingImporter, ConnectionStepsByTheTwoEdgeRecords) {
    // Calls the four steps directly, which leaves out the rules by which a trace picks one. Prev
    // is passed by reference, and its value after the step is part of what is checked.
    TEST_IMPORTER& importer = start({L0, L1});
    enum STEP { FROM_ENABLED, TO_ENABLED, DISABLED, ROUTING_TO_ROUTING };
    // The three kinds without a routing block: plain is an ordinary wire, anchor an enabled
    // top-level port, blocked a top-level port whose block is not enabled.
    const RECORD plain, anchor{true, true, false, false, {}, {}, ""},
        blocked{true, false, false, false, {}, {}, ""};
    // Its output is out1 while the parent records use out0, so the expected text tells whose
    // output was taken.
    const RECORD rb{false, false, true, true, {"RB:in0"}, {"RB:out1"}, "RB"};
    const RECORD rb_out0{false, false, true, true, {}, {"RB:out0"}, "RB"};
    // A known routing edge whose block is not enabled. Its port names are filled in to show that a
    // step does not connect them.
    const RECORD rb_disabled{false, false, true, false, {"RB:in0"}, {"RB:out0"}, "RB"};
    const RECORD rb_no_inputs{false, false, true, true, {}, {"RB:out1"}, "RB"};
    const RECORD rb_one_input_same_uid{false, false, true, true, {"RB:in0"}, {}, "RB"};
    const RECORD rb2_one_output{false, false, true, true, {}, {"RB:out0"}, "RB2"};
    // Top level and enabled routing at once, which tests that the routing ports are used although
    // the port itself is blocked.
    const RECORD blocked_rb{true, false, true, true, {"RB:in0"}, {"RB:out1"}, "RB"};
    const std::string p_port = "LAB_X0_Y1_N0:o0.0[0]", n_port = "LAB_X0_Y0_N0:i0.0[0]";
    // For example, in the first row P's port is joined to RB:in0 and prev becomes RB:out1[0], the
    // place from which the next edge goes on. With the disabled block of the second row no net is
    // made and prev stays at P's own port.
    const struct {
        const char* what;
        // Selects the method to call. Just two of the four read "root" and two read "leaf"; in the
        // other rows these flags have no effect.
        STEP step;
        RECORD p, n;
        // With with_prev the step starts from SRC:p, else from null.
        bool with_prev, root, leaf;
        // Nets that end at an enabled N name N's port first and what feeds it second, as in the
        // row where RB:out1 reaches LAB_X0_Y0_N0:i0.0.
        STRINGS ops;
        // An enabled routing parent or node moves prev to its output in most of the routing rows.
        // Where the parent is disabled and SRC:p feeds the node's input, prev stays SRC:p.
        std::string prev;  // the debug text of prev after the step, "(none)" for none
        std::string out;
    } cases[] = {
        {"from: node enabled routing",
         FROM_ENABLED,
         anchor,
         rb,
         false,
         false,
         false,
         {"BSG_CREATE_NET_OP " + p_port + " RB:in0[0]"},
         "RB:out1[0]",
         ""},
        {"from: node disabled routing",
         FROM_ENABLED,
         anchor,
         rb_disabled,
         false,
         false,
         false,
         {},
         p_port,
         ""},
        {"from: node blocked leaf without input terms",
         FROM_ENABLED,
         anchor,
         blocked,
         true,
         false,
         true,
         {},
         p_port,
         ""},
        {"to: both enabled routing",
         TO_ENABLED,
         rb_out0,
         rb,
         false,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:out0[0] RB:in0[0]", "BSG_CREATE_NET_OP " + n_port + " RB:out1[0]"},
         "(none)",
         ""},
        {"to: parent enabled routing",
         TO_ENABLED,
         rb_out0,
         plain,
         false,
         false,
         false,
         {"BSG_CREATE_NET_OP " + n_port + " RB:out0[0]"},
         "(none)",
         ""},
        {"to: parent disabled routing without prev",
         TO_ENABLED,
         rb_disabled,
         plain,
         false,
         false,
         false,
         {},
         "(none)",
         ""},
        {"to: parent disabled routing, node enabled routing",
         TO_ENABLED,
         rb_disabled,
         rb,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]", "BSG_CREATE_NET_OP " + n_port + " RB:out1[0]"},
         "SRC:p[0]",
         ""},
        {"to: parent disabled routing, node enabled routing without inputs",
         TO_ENABLED,
         rb_disabled,
         rb_no_inputs,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP " + n_port + " RB:out1[0]"},
         "SRC:p[0]",
         ""},
        {"to: no routing, prev",
         TO_ENABLED,
         plain,
         plain,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP " + n_port + " SRC:p[0]"},
         "SRC:p[0]",
         ""},
        {"to: no routing, node enabled routing without inputs",
         TO_ENABLED,
         plain,
         rb_no_inputs,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP " + n_port + " SRC:p[0]"},
         "SRC:p[0]",
         ""},
        {"to: blocked root without output term",
         TO_ENABLED,
         blocked,
         plain,
         false,
         true,
         false,
         {},
         "(none)",
         ""},
        {"disabled: both top, root, not leaf",
         DISABLED,
         blocked,
         blocked,
         true,
         true,
         false,
         {},
         "(none)",
         ""},
        {"disabled: both top, not root, leaf",
         DISABLED,
         blocked,
         blocked,
         true,
         false,
         true,
         {},
         "SRC:p[0]",
         ""},
        {"disabled: routing parent, nothing to reach",
         DISABLED,
         rb_out0,
         blocked,
         true,
         false,
         false,
         {},
         "RB:out0[0]",
         ""},
        {"disabled: both enabled routing",
         DISABLED,
         rb_out0,
         blocked_rb,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:out0[0] RB:in0[0]"},
         "RB:out1[0]",
         ""},
        {"disabled: parent top, node enabled routing, prev",
         DISABLED,
         blocked,
         rb,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]"},
         "SRC:p[0]",
         "- Node is top level but not enabled, child is routing block\n"},
        {"routing: both enabled",
         ROUTING_TO_ROUTING,
         rb_out0,
         rb,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:out0[0] RB:in0[0]"},
         "RB:out1[0]",
         ""},
        {"routing: parent enabled",
         ROUTING_TO_ROUTING,
         rb_out0,
         rb_disabled,
         true,
         false,
         false,
         {},
         "RB:out0[0]",
         ""},
        {"routing: node enabled, prev",
         ROUTING_TO_ROUTING,
         rb_disabled,
         rb,
         true,
         false,
         false,
         {"BSG_CREATE_NET_OP RB:in0[0] SRC:p[0]"},
         "SRC:p[0]",
         ""},
        {"routing: node enabled, no prev",
         ROUTING_TO_ROUTING,
         rb_disabled,
         rb,
         false,
         false,
         false,
         {},
         "(none)",
         "prev logical src is null\n"},
        {"routing: one block passed through",
         ROUTING_TO_ROUTING,
         rb_one_input_same_uid,
         rb_out0,
         false,
         false,
         false,
         {},
         "RB:out0[0]",
         ""},
        {"routing: one input and one output of two blocks",
         ROUTING_TO_ROUTING,
         rb_one_input_same_uid,
         rb2_one_output,
         true,
         false,
         false,
         {},
         "SRC:p[0]",
         ""},
    };
    // The gids are the same in each row, so differences in the results come from the flags and
    // port lists of the records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BSGI_ROUTING_RE_INFO p = c.p.make(port(1, "o0.0"));
        const BSGI_ROUTING_RE_INFO n = c.n.make(port(0, "i0.0"));
        // Set anew for each row, since a step may change it.
        BSG_PORT* prev = c.with_prev ? m_src : nullptr;
        const std::string out = output_of([&] {
            switch (c.step) {
                case FROM_ENABLED:
                    importer.connect_from_enabled_top_level(p, n, prev, c.leaf);
                    break;
                case TO_ENABLED:
                    importer.connect_to_enabled_top_level(p, n, prev, c.root);
                    break;
                case DISABLED:
                    importer.connect_disabled_top_level(p, n, prev, c.root, c.leaf);
                    break;
                case ROUTING_TO_ROUTING:
                    importer.connect_routing_to_routing(p, n, prev);
                    break;
            }
        });
        // An empty list is a check too: the step must not have recorded anything.
        EXPECT_EQ(take_ops(), c.ops);
        EXPECT_EQ(prev != nullptr ? prev->debug_str() : "(none)", c.prev);
        // Compared as a whole, so the rows with an empty text require a silent step.
        EXPECT_EQ(out, c.out);
    }
}

// The port text of a step: the node's first output when it is enabled routing, else the parent's; a
// first port taken from an empty list is the standard range error.
TEST_F(BsgiRoutingImporter, SelectedPortTextsAndMissingFirstPorts) {
    TEST_IMPORTER& importer = start({L0, L1});
    const RECORD rb{false, false, true, true, {"RB:in0"}, {"RB:out1"}, "RB"};
    const RECORD disabled{false, false, true, false, {"RB:in0"}, {"RB:out0"}, "RB"};
    const RECORD empty{false, false, true, true, {}, {}, "RB"};
    const unsigned dest = port(0, "i0.0");
    // The node is enabled and its own out1 is taken. In the next line neither is enabled, and the
    // parent's out0 is taken even so.
    EXPECT_EQ(TEST_IMPORTER::select_port_text(disabled.make(dest), rb.make(dest)), "RB:out1");
    EXPECT_EQ(TEST_IMPORTER::select_port_text(disabled.make(dest), disabled.make(dest)), "RB:out0");
    // Gives the text of the range error, or an empty text if the call returns. Exceptions of other
    // kinds pass through and fail the test.
    const auto range_error = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // A disabled node sends the choice to the parent, whose output list is empty.
    EXPECT_EQ(range_error([&] { TEST_IMPORTER::select_port_text(empty.make(dest), disabled.make(dest)); }),
              "invalid vector<T> subscript");
    const RECORD anchor{true, true, false, false, {}, {}, ""};
    BSG_PORT* prev = nullptr;
    // The node counts as enabled routing but has no input to join P's port to.
    EXPECT_EQ(range_error([&] {
                  importer.connect_from_enabled_top_level(anchor.make(port(1, "o0.0")), empty.make(dest),
                                                          prev, false);
              }),
              "invalid vector<T> subscript");
    // The error comes before the net is recorded, so no half-made connection remains.
    EXPECT_TRUE(take_ops().empty());
}

// Steps that reach the atoms' terms at the GIDs. Under a blocked root without prev, an enabled top-level
// node takes the root's output term as prev and is joined to it by both create-nets of the step. Below a
// blocked parent that is no root, only a leaf joins prev to the input terms at its GID.
TEST_F(BsgiRoutingImporter, StepsThatReachTheAtomTermsAtTheGids) {
    // The cell a in L1 drives b in L0, and both terms are mapped onto routing ports. That lets a
    // step get from the gid of a record to the atom term.
    CDB_ATOM_NODE* a = lcell("top|a", 0, 1);
    CDB_ATOM_NODE* b = lcell("top|b", 0, 0);
    cdb_connect(a->get_output_term(0), b->get_input_term(0));
    map_routing(a->get_output_term(0), std::string(L1) + ".o0.0");
    map_routing(b->get_input_term(0), std::string(L0) + ".i0.0");
    TEST_IMPORTER& importer = start({L0, L1});
    const RECORD plain, blocked{true, false, false, false, {}, {}, ""};
    // Marked blocked by hand although L1 is mapped: the steps go by the record, not by the
    // mapping.
    const BSGI_ROUTING_RE_INFO p = blocked.make(port(1, "o0.0"));

    BSG_PORT* prev = nullptr;
    // Prev is null and the root flag is set, which sends the step to the atom output at P's gid.
    importer.connect_to_enabled_top_level(p, plain.make(port(0, "i0.0")), prev, true);
    const std::string a_out = port_text(a->get_output_term(0));
    // The atom's port is first taken off what it was connected to. The two equal nets after it are
    // expected and both have to be there.
    EXPECT_EQ(take_ops(), (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + a_out,
                                   "BSG_CREATE_NET_OP LAB_X0_Y0_N0:i0.0[0] " + a_out,
                                   "BSG_CREATE_NET_OP LAB_X0_Y0_N0:i0.0[0] " + a_out}));
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev->debug_str(), a_out);

    // The same kind of record for the destination side, whose gid leads to b's input term.
    const BSGI_ROUTING_RE_INFO n = blocked.make(port(0, "i0.0"));
    prev = m_src;
    importer.connect_disabled_top_level(p, n, prev, false, false);
    EXPECT_TRUE(take_ops().empty());
    // The records and prev are those of the call above; just the leaf flag differs, and it alone
    // brings the connection.
    importer.connect_disabled_top_level(p, n, prev, false, true);
    const std::string b_in = port_text(b->get_input_term(0));
    EXPECT_EQ(take_ops(),
              (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + b_in, "BSG_CREATE_NET_OP SRC:p[0] " + b_in}));
    // Joining the input terms uses prev as the driver and does not move it on.
    EXPECT_EQ(prev, m_src);
}

// ---- edge records ----

// Mux port lists of two or more names are announced (the inputs' line says "output" too).
TEST_F(BsgiRoutingImporter, EdgeRecordsOfRoutingAndTopLevelDestinations) {
    // L1 is left out, so that one of its ports can serve as the blocked destination below.
    start({L0, "RB"});
    // Two outputs on the mux are what it takes to trigger the warning; the set-up gives just one.
    m_emulator->add_mapped_ports(11, {EM_HIER_NODE{12}, EM_HIER_NODE{13}});
    std::string out = output_of([&] {
        const BSGI_ROUTING_RE_INFO re(m_w1, m_w2, true);
        EXPECT_TRUE(re.m_is_routing);
        EXPECT_TRUE(re.m_is_enabled_routing);
        EXPECT_FALSE(re.m_is_top_level);
        EXPECT_EQ(re.m_routing_uid, "RB");
        EXPECT_EQ(re.m_output_ports, (STRINGS{"RB:out0", "RB:out1"}));
        EXPECT_EQ(re.m_input_ports, STRINGS{"RB:in0"});
    });
    EXPECT_EQ(out, "WARNING: Number of output ports is 2 for BLOCK RB\n");
    out = output_of([&] {
        // A false last argument or a missing source gid each keep the record from being a routing
        // one, though w2 is the end of RB's edge.
        for (const BSGI_ROUTING_RE_INFO& re : {BSGI_ROUTING_RE_INFO(m_w1, m_w2, false),
                                               BSGI_ROUTING_RE_INFO(DEV_ILLEGAL_GLOBAL_ID, m_w2, true)}) {
            EXPECT_FALSE(re.m_is_routing);
            EXPECT_TRUE(re.m_output_ports.empty());
        }
        // A top-level destination is recognised by its own gid and needs no source.
        const BSGI_ROUTING_RE_INFO top(DEV_ILLEGAL_GLOBAL_ID, port(0, "i0.0"), true);
        EXPECT_TRUE(top.m_is_top_level && top.m_is_enabled);
        // The block is known but not mapped: top level without being enabled. There is no edge
        // from w1 to this port, so it is not routing either.
        const BSGI_ROUTING_RE_INFO blocked(m_w1, port(1, "o0.0"), true);
        EXPECT_TRUE(blocked.m_is_top_level && !blocked.m_is_enabled && !blocked.m_is_routing);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(internal_error_of([] { BSGI_ROUTING_RE_INFO(1, DEV_ILLEGAL_GLOBAL_ID, true); }),
              "m_dest_gid != DEV_ILLEGAL_GLOBAL_ID");

    // The description layer may list two mux inputs.
    delete BSGI_ROUTING_PROCESSOR::s_instance;
    // From here on the edges have to come from the translator installed below, in place of the
    // emulator of the fixture.
    DYGR_KDL::EMULATOR::install_for_test(std::make_shared<DYGR_KDL::EMULATOR>(0));
    auto translator = std::make_shared<DYGR_KDL_TRANSLATOR>();
    // The translator has a numbering of its own too: 100 and 101 stand for w1 and w2 in its edge.
    translator->add_gid(m_w1, 100);
    translator->add_gid(m_w2, 101);
    translator->add_edge(100, 101, {"RB", {"a", "b"}, {"c"}});
    DYGR_KDL_TRANSLATOR::install_for_test(translator);
    out = output_of([&] {
        const BSGI_ROUTING_RE_INFO re(m_w1, m_w2, true);
        EXPECT_EQ(re.m_input_ports, (STRINGS{"RB:a", "RB:b"}));
    });
    // The one output c causes no warning, so this line comes from the two inputs.
    EXPECT_EQ(out, "WARNING: Number of output ports is 2 for BLOCK RB\n");
    // The processor and the translator are static and go here; the emulator is taken out by
    // TearDown.
    delete BSGI_ROUTING_PROCESSOR::s_instance;
    DYGR_KDL_TRANSLATOR::install_for_test(nullptr);
}

// ---- chains of single fan-ins ----

TEST_F(BsgiRoutingImporter, FanInChainsJoinEnabledPortsAndRoutingBlocks) {
    TEST_IMPORTER& importer = start({L0, L1, "RB"});
    // r is the port being fed and f the one that feeds it.
    const unsigned r = port(0, "i0.0"), f = port(1, "o0.0");
    const struct {
        const char* what;
        // Lists the gids from the fed port back towards its sources, closed by the illegal gid as
        // an end mark.
        std::vector<uint32_t> chain;
        // In the second row r waits for a source; the step from w2 back to w1 crosses RB, so
        // RB:out0 becomes that source. In the last row f has already served r, and the third port
        // adds nothing.
        STRINGS ops;
    } cases[] = {
        {"two enabled ports",
         {r, f, DEV_ILLEGAL_GLOBAL_ID},
         {"BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] LAB_X0_Y0_N0:i0.0[0]"}},
        {"through a routing block",
         {r, m_w2, m_w1, DEV_ILLEGAL_GLOBAL_ID},
         {"BSG_CREATE_NET_OP RB:out0[0] LAB_X0_Y0_N0:i0.0[0]"}},
        {"nothing pending", {m_w2, m_w1, DEV_ILLEGAL_GLOBAL_ID}, {}},
        {"three enabled ports: the pending end joined once",
         {r, f, port(1, "i0.0"), DEV_ILLEGAL_GLOBAL_ID},
         {"BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] LAB_X0_Y0_N0:i0.0[0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        importer.connect_fanin_chain(c.chain);
        EXPECT_EQ(take_ops(), c.ops);
    }
    // An empty list, and two lists without the end mark: they are refused before any net is made.
    for (const std::vector<uint32_t>& malformed :
         {std::vector<uint32_t>{}, std::vector<uint32_t>{r}, std::vector<uint32_t>{r, f}}) {
        EXPECT_EQ(internal_error_of([&] { importer.connect_fanin_chain(malformed); }),
                  "!re_gids.empty() && re_gids.back() == DEV_ILLEGAL_GLOBAL_ID");
    }
}

// ---- the import of atoms ----

// An output without routing element connects its first fan-out directly, unless a mapped block holds
// the connection: two disconnects and one net between the atom ports.
TEST_F(BsgiRoutingImporter, AnOutputWithoutRoutingElementJoinsItsFirstFanOutDirectly) {
    // The source cell always lies in L1 and its output has no routing element, so its gid cannot
    // lead anywhere. The net is made directly only if neither the source's nor the fan-out's block
    // is mapped.
    const struct {
        const char* what;
        STRINGS mapped;
        // The site of the fan-out cell: by 0 puts it in L0 and by 1 in L1, next to the source.
        int bx, by;
        bool net;
        bool routed = true;  // the fan-out's term mapped onto a routing port
    } cases[] = {
        {"neither block mapped", {}, 0, 0, true},
        {"one mapped block", {L1}, 0, 1, false},
        {"the destination block mapped", {L0}, 0, 0, false},
        {"neither block mapped, the fan-out without routing element", {}, 0, 0, true, false},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cells of earlier rows stay in the netlist, so each row needs names of its own.
        const std::string n = std::to_string(k++);
        CDB_ATOM_NODE* a = lcell("top|a" + n, 0, 1);
        CDB_ATOM_NODE* b = lcell("top|b" + n, c.bx, c.by);
        // A second fan-out, connected after b. It must not show up in the operations, as just the
        // first one is joined.
        CDB_ATOM_NODE* other = lcell("top|c" + n, 1, 0);
        cdb_connect(a->get_output_term(0), b->get_input_term(0));
        cdb_connect(a->get_output_term(0), other->get_input_term(0));
        if (c.routed)
            map_routing(b->get_input_term(0), std::string(c.by == 0 ? L0 : L1) + ".i0.0");
        TEST_IMPORTER& importer = start(c.mapped);
        const std::string out = output_of([&] { importer.import_atom_routing(a); });
        if (!c.net) {
            EXPECT_TRUE(take_ops().empty());
            continue;
        }
        const std::string a_out = port_text(a->get_output_term(0)), b_in = port_text(b->get_input_term(0));
        // Both atom ports are taken off their old connections before the new net joins them.
        EXPECT_EQ(take_ops(),
                  (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + a_out, "BSG_DISCONNECT_END_POINT_OP " + b_in,
                           "BSG_CREATE_NET_OP " + a_out + " " + b_in}));
        // No gid for the output means no trace and so no text.
        EXPECT_EQ(out, "");
    }
}

// A routed output whose fan-out has no physical port: the GID's end point drives it when the source
// block is mapped, else the atom ports are joined; the trace of the GID follows either way.
TEST_F(BsgiRoutingImporter, ARoutedOutputReachesAFanOutWithoutPhysicalPortThenTracesItsGid) {
    // Rooted without children, so the trace that follows has one node to visit and ends there.
    const unsigned g = port(1, "o0.0");
    root(DYGR_SUBGRAPH_CRF, g);
    CDB_ATOM_NODE* a = lcell("top|a", 0, 1);
    // Its input is not given to map_routing, which makes it the fan-out without a physical port.
    CDB_ATOM_NODE* b = lcell("top|b", 1, 0);
    cdb_connect(a->get_output_term(0), b->get_input_term(0));
    map_routing(a->get_output_term(0), std::string(L1) + ".o0.0");
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped);
        TEST_IMPORTER& importer = start(mapped ? STRINGS{L1} : STRINGS{});
        const std::string out = output_of([&] { importer.import_atom_routing(a); });
        const std::string b_in = port_text(b->get_input_term(0));
        // With the source block mapped, the block's port LAB_X0_Y1_N0:o0.0 drives the net, and the
        // atom's output is neither disconnected nor joined.
        if (mapped) {
            EXPECT_EQ(take_ops(), (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + b_in,
                                           "BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] " + b_in}));
        } else {
            const std::string a_out = port_text(a->get_output_term(0));
            EXPECT_EQ(take_ops(),
                      (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + a_out, "BSG_DISCONNECT_END_POINT_OP " + b_in,
                               "BSG_CREATE_NET_OP " + a_out + " " + b_in}));
        }
        // The same text in both rounds: the way the fan-out was reached does not affect the trace.
        EXPECT_EQ(out, "Begin of trace from parent -- node_id: 0\nnode is leaf " + std::to_string(g) +
                           " node_str=\nis leaf\n");
    }
}

// Pads, pins and boundary ports start nothing; a fan-out into a boundary port is passed over. Only the
// logic cell's routed output is traced.
TEST_F(BsgiRoutingImporter, PadsAndBoundaryPortsStartNothingWithTheSwitchOff) {
    // The boundary ports behave differently with the switch on, so the expectations below need it
    // off.
    ASSERT_FALSE(bsgi_convert_bp_to_virtual_io());
    // Rooted in this order, the three gids get positions 0, 1 and 2. The single trace of position
    // 2 then shows that the pad and the boundary port were not followed.
    const unsigned g_pad = port(0, "o0.0"), g_bp = port(0, "x"), g_lc = port(1, "o0.0");
    for (const unsigned g : {g_pad, g_bp, g_lc})
        root(DYGR_SUBGRAPH_CRF, g);
    CDB_ATOM_NODE* pad = add_atom(CDB_ATOM_TYPE_IO_PAD, "pin_a");
    pad->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    pad->set_location(0, DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(0)->get_global_id());
    CDB_ATOM_NODE* a = lcell("top|a", 0, 1);
    CDB_ATOM_NODE* c = lcell("top|c", 1, 0);
    CDB_ATOM_NODE* bp_in = adopt_atom(new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_BIDIR, 0), "bp_in");
    CDB_ATOM_NODE* bp_out = adopt_atom(new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_BIDIR, 1), "bp_out");
    cdb_connect(pad->get_output_term(0), c->get_input_term(1));
    // The boundary port is the first fan-out of a and c the second, so the import has to get past
    // the first.
    cdb_connect(a->get_output_term(0), bp_in->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN));
    cdb_connect(a->get_output_term(0), c->get_input_term(2));
    map_routing(c->get_input_term(2), std::string(L0) + ".i0.0");
    cdb_connect(bp_out->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT), c->get_input_term(0));
    // The outputs of the pad and the boundary port get routing elements with trees of their own,
    // so that they are left out for what they are and not for want of a gid.
    map_routing(pad->get_output_term(0), std::string(L0) + ".o0.0");
    map_routing(bp_out->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT), std::string(L0) + ".x");
    map_routing(a->get_output_term(0), std::string(L1) + ".o0.0");
    TEST_IMPORTER& importer = start();
    // Goes through the whole import instead of a single step.
    const std::string out = output_of([&] { importer.run(); });
    EXPECT_EQ(out, "Begin of trace from parent -- node_id: 2\nnode is leaf " + std::to_string(g_lc) +
                       " node_str=\nis leaf\n");
    EXPECT_TRUE(take_ops().empty());
}

// The GID of a virtual pin's terminal stands for the atom's port, not the block's.
TEST_F(BsgiRoutingImporter, AVirtualPinsGidLooksUpTheAtomPort) {
    // The test compares one look-up before and after the run, because it is the import that ties
    // the gid to the atom's port.
    CDB_ATOM_NODE* v = lcell("vp[1]", 0, 1);
    v->set_bit_legal(41, true);
    v->set_bit(41);
    CDB_ATOM_NODE* b = lcell("top|b", 0, 0);
    cdb_connect(v->get_output_term(0), b->get_input_term(0));
    map_routing(v->get_output_term(0), std::string(L1) + ".o0.0");
    map_routing(b->get_input_term(0), std::string(L0) + ".i0.0");
    TEST_IMPORTER& importer = start({L0, L1});
    // Before the run the gid still leads to the port on the block node.
    EXPECT_EQ(importer.lookup_end_point(port(1, "o0.0"))->debug_str(), "LAB_X0_Y1_N0:o0.0[0]");
    output_of([&] { importer.run(); });
    const std::string v_out = port_text(v->get_output_term(0));
    EXPECT_EQ(importer.lookup_end_point(port(1, "o0.0"))->debug_str(), v_out);
    // b is an ordinary cell, so its gid keeps leading to the block's port.
    EXPECT_EQ(importer.lookup_end_point(port(0, "i0.0"))->debug_str(), "LAB_X0_Y0_N0:i0.0[0]");
    const STRINGS ops = take_ops();
    ASSERT_FALSE(ops.empty());
    // The operation names the atom's port, which shows that the import already worked with the new
    // meaning of the gid.
    EXPECT_EQ(ops.front(), "BSG_DISCONNECT_END_POINT_OP " + v_out);
}

// An undriven connected input fed through a chain of kind 266 from an enabled port: one net.
TEST_F(BsgiRoutingImporter, AnUndrivenInputOnAChainIsJoinedToItsEnabledSource) {
    CDB_ATOM_NODE* t = lcell("top|t", 0, 0);
    CDB_ATOM_ITERM* input = t->get_input_term(0);
    // The input has no driver in the netlist, so this mark alone says that something feeds it. It
    // is cleared further down to show that the import depends on it.
    input->set_attribute(CDB_ATOM_ITERM::MARK_CONNECTED, true);
    map_routing(input, std::string(L0) + ".io");
    TEST_IMPORTER& importer = start({L0, L1});
    importer.import_atom_routing(t);
    // Walking back from io, the chain element has one fan-in, o0.0 of the mapped L1. The net goes
    // from there to io and leaves the chain element out.
    EXPECT_EQ(take_ops(), STRINGS{"BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] LAB_X0_Y0_N0:io[0]"});
    input->set_attribute(CDB_ATOM_ITERM::MARK_CONNECTED, false);
    importer.import_atom_routing(t);
    EXPECT_TRUE(take_ops().empty());
}

// Runs in a process whose working folder's korvane.ini turns the load-time switch on: a boundary port's
// source GIDs drive its input, its output drives the GIDs of its fan-outs' port handles.
TEST_F(BsgiRoutingImporter, BoundaryPortsConnectToTheirGidsWithTheSwitchOnAtLoad) {
    // The switch is read when the process loads and cannot be turned on here. In an ordinary run
    // this test is skipped; the last test of the file runs it in a process of its own.
    if (!bsgi_convert_bp_to_virtual_io())
        GTEST_SKIP() << "bsgi_convert_bp_to_virtual_io is off in this process";
    CDB_ATOM_NODE* a = lcell("top|a", 0, 1);
    CDB_ATOM_NODE* b = lcell("top|b", 0, 0);
    CDB_ATOM_NODE* bp = adopt_atom(new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_BIDIR, 0), "bp");
    bp->set_location(0, site(0, 0, 0));
    CDB_ATOM_ITERM* bp_in = bp->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN);
    CDB_ATOM_OTERM* bp_out = bp->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT);
    // The signal goes from a through the boundary port to b, so one port covers both directions.
    cdb_connect(a->get_output_term(0), bp_in);
    cdb_connect(bp_out, b->get_input_term(0));
    map_routing(a->get_output_term(0), std::string(L1) + ".o0.0");
    map_routing(b->get_input_term(0), std::string(L0) + ".i0.0");
    TEST_IMPORTER& importer = start();
    // Calls the conversion alone, so the operations contain nothing from the import of atoms.
    importer.convert_bp_to_virtual_io(BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist());
    const std::string in = port_text(bp_in), out = port_text(bp_out);
    // Each direction gives a disconnect of the boundary port's own term and a net to the block
    // port at the far end: a's gid for the input, b's gid for the output.
    EXPECT_EQ(
        take_ops(),
        (STRINGS{"BSG_DISCONNECT_END_POINT_OP " + in, "BSG_CREATE_NET_OP LAB_X0_Y1_N0:o0.0[0] " + in,
                 "BSG_DISCONNECT_END_POINT_OP " + out, "BSG_CREATE_NET_OP LAB_X0_Y0_N0:i0.0[0] " + out}));
    // Builds the debug line with the atom's path and id, so a match ties the line to that atom.
    const auto line = [](const char* kind, const char* usage, const CDB_ATOM_NODE* atom) {
        return std::string("Processing ") + kind + " " + usage + " on atom " + atom->get_string_hpath() +
               " (" + std::to_string(atom->get_id()) + ")";
    };
    EXPECT_EQ(debug_lines_with(line("oterm", "COMBOUT", a)), 1);
    EXPECT_EQ(debug_lines_with(line("iterm", b->get_input_term(0)->get_any_usage_as_symbol().cname(), b)), 1);
    // A source without routing element.
    CDB_ATOM_NODE* unrouted = lcell("top|u", 0, 1);
    // Its source u has no gid, which the conversion treats as an internal error and does not skip.
    CDB_ATOM_NODE* bp2 = adopt_atom(new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_BIDIR, 1), "bp2");
    cdb_connect(unrouted->get_output_term(0), bp2->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN));
    start();
    EXPECT_EQ(
        internal_error_of([&] {
            m_importer->convert_bp_to_virtual_io(BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist());
        }),
        "gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST(BsgiRoutingImporterSwitchAtLoad, BoundaryPortsOfAProcessStartedWithTheSwitchOn) {
    // The filter names a single test, since the other tests of the fixture are not written for the
    // switch being on.
    const kv_test_support::OWN_PROCESS_RUN r = kv_test_support::run_with_ini(
        "bsgi_routing_bp_switch", "bsgi_convert_bp_to_virtual_io=on\n",
        "BsgiRoutingImporter.BoundaryPortsConnectToTheirGidsWithTheSwitchOnAtLoad");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    // A skipped test also ends with status 0, so without this check the run could succeed though
    // the switch never came on.
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}
