#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "fabric/bsgi_fcd_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "testkit.h"

namespace bsgi_fcd_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A row of LAB sites at y = 3, x = 1..8: LAB_A, LAB_B, FILL_F (a filler without configuration-bit
// ports), LAB_C, one without intent instance, LAB_D, LAB_E, LAB_R; every one with the BLC ports i0.0,
// i1.0, o0.0, o1.0, the configuration-bit blocks listing them (class 1 inputs, class 2 outputs).
// Edges (FCD unless said):
//   A.o0.0 -> B.i0.0 and -> the port i0.0 without intent instance
//   A.o1.0 -> B.i1.0 and -> D.i0.0
//   B.o0.0 -> F.i0.0 -BLC-> F.o0.0 -> C.i0.0;   B.o1.0 -> F.i1.0 -BLC-> F.o1.0 (no further)
//   A.i0.0 -BLC-> wa -BLC-> A.o0.0, crf -CRF-> A.i0.0     (B.i0.0's source meets the fabric at A.i0.0)
//   A.i1.0 -BLC-> wb -BLC-> A.o1.0, crf -CRF-> A.i1.0, crf -CRF-> B.i1.0   (two boundary GIDs)
//   C.i1.0 -BLC-> wc -BLC-> C.o1.0 -CRF-> crf2        (C.i1.0's destination meets it at C.o1.0)
//   E.o0.0 -> E.i1.0, D.i1.0 -BLC-> we -BLC-> E.o0.0, crf -CRF-> D.i1.0  (E.i1.0's source meets it at D)
//   a ring: R.o0.0 -> E.i0.0 -BLC-> E.o1.0 -> R.i0.0 -BLC-> R.o0.0
// The CRF network holds R.i1.0; the FCD network has A.o0.0 as source of B.i0.0.
class BsgiFcdImporter : public BSGI_BRIDGE_FIXTURE {
  protected:
    enum BLOCK { A, B, F, C, NONE, D, E, R };
    static constexpr const char* k_names[] = {"LAB_A", "LAB_B", "FILL_F", "LAB_C",
                                              "",      "LAB_D", "LAB_E",  "LAB_R"};

    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        BSGI_FLOW_TRACKER::get_instance().reset();
        DYGR_DIE_BUILDER builder(10, 5);
        for (int x = 1; x <= 8; ++x)
            builder.add_site(k_lab, x, 3);
        builder.add_blc_port_class(k_blc_port, k_lab,
                                   {{"i0.0", BLC_PORT_TYPE_INPUT},
                                    {"i1.0", BLC_PORT_TYPE_INPUT},
                                    {"o0.0", BLC_PORT_TYPE_OUTPUT},
                                    {"o1.0", BLC_PORT_TYPE_OUTPUT}});
        for (unsigned site = 0; site < 8; ++site)
            m_ports.push_back(builder.add_blc_ports(k_blc_port, site));
        const unsigned wa = builder.add_routing_element(k_wire, 1, 3, "wa");
        const unsigned wb = builder.add_routing_element(k_wire, 1, 3, "wb");
        const unsigned wc = builder.add_routing_element(k_wire, 4, 3, "wc");
        const unsigned crf = builder.add_routing_element(k_wire, 0, 3, "crf");
        const unsigned crf2 = builder.add_routing_element(k_wire, 0, 3, "crf2");
        builder.add_fanout(port(A, "o0.0"), port(B, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(A, "o0.0"), port(NONE, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(A, "o1.0"), port(B, "i1.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(A, "o1.0"), port(D, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(B, "o0.0"), port(F, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(F, "i0.0"), port(F, "o0.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(port(F, "o0.0"), port(C, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(B, "o1.0"), port(F, "i1.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(F, "i1.0"), port(F, "o1.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(port(A, "i0.0"), wa, DYGR_SUBGRAPH_BLC);
        builder.add_fanout(wa, port(A, "o0.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(crf, port(A, "i0.0"), DYGR_SUBGRAPH_CRF);
        builder.add_fanout(port(A, "i1.0"), wb, DYGR_SUBGRAPH_BLC);
        builder.add_fanout(wb, port(A, "o1.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(crf, port(A, "i1.0"), DYGR_SUBGRAPH_CRF);
        builder.add_fanout(crf, port(B, "i1.0"), DYGR_SUBGRAPH_CRF);
        builder.add_fanout(port(C, "i1.0"), wc, DYGR_SUBGRAPH_BLC);
        builder.add_fanout(wc, port(C, "o1.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(port(C, "o1.0"), crf2, DYGR_SUBGRAPH_CRF);
        const unsigned we = builder.add_routing_element(k_wire, 7, 3, "we");
        builder.add_fanout(port(E, "o0.0"), port(E, "i1.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(D, "i1.0"), we, DYGR_SUBGRAPH_BLC);
        builder.add_fanout(we, port(E, "o0.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(crf, port(D, "i1.0"), DYGR_SUBGRAPH_CRF);
        builder.add_fanout(port(R, "o0.0"), port(E, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(E, "i0.0"), port(E, "o1.0"), DYGR_SUBGRAPH_BLC);
        builder.add_fanout(port(E, "o1.0"), port(R, "i0.0"), DYGR_SUBGRAPH_FCD);
        builder.add_fanout(port(R, "i0.0"), port(R, "o0.0"), DYGR_SUBGRAPH_BLC);
        if (m_extra_die)
            m_extra_die(builder);
        builder.install(current_die());

        DBCM_DEVICE* device = dbcm_chip()->get_device();
        for (int block = A; block <= R; ++block) {
            if (block == NONE)
                continue;
            const bool filler = block == F;
            device->add_intent_instance(k_names[block], filler ? "cc_dcm_io_filler_1lab" : "la_lab",
                                        block + 1, 3, 0, true);
            if (filler)
                continue;
            IHC_BLOCK& ihc = dbcm_chip()->get_impl()->add_instance(k_names[block])->get_ihc_block();
            ihc.add_port(1, "i0.0", IHC_PORT::INPUT);
            ihc.add_port(1, "i1.0", IHC_PORT::INPUT);
            ihc.add_port(2, "o0.0", IHC_PORT::OUTPUT);
            ihc.add_port(2, "o1.0", IHC_PORT::OUTPUT);
        }
        set_re_networks({}, {{port(A, "o0.0"), {port(B, "i0.0")}}}, {{port(R, "i1.0"), {}}});
        bsgi_init_project();
        BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    }

    void TearDown() override {
        m_importer.reset();
        m_mapper.reset();
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    unsigned port(int block, const std::string& name) const {
        static const char* const k_port_names[] = {"i0.0", "i1.0", "o0.0", "o1.0"};
        for (size_t k = 0; k < 4; ++k)
            if (name == k_port_names[k])
                return m_ports[static_cast<size_t>(block)][k];
        ADD_FAILURE() << "no port " << name;
        return DEV_ILLEGAL_GLOBAL_ID;
    }

    // The blocks used by the design (the mapper's), then the nodes of the blocks given.
    void make_nodes(const std::vector<int>& used, const std::vector<int>& nodes) {
        for (int block : used)
            BSGI_FLOW_TRACKER::get_instance().add_flow(std::string("instance:") + k_names[block]);
        m_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
        m_importer = std::make_unique<BSGI_DBCM_ICD_BLOCK_IMPORTER>();
        BSG_RECIPE recipe;
        for (int block : nodes)
            m_importer->create_block_node(BSGI_ICD_BLOCK_INSTANCE(k_names[block]), &m_netlist, &recipe);
    }

    // A new flow: no nodes, mapper, importer or logical map; the la_lab flow tracked.
    void restart() {
        m_importer.reset();
        m_mapper.reset();
        m_map.reset();
        m_map = std::make_unique<BSGI_LOGICAL_PHYSICAL_MAP>();
        for (BSG_NODE* node : m_netlist.get_nodes())
            m_netlist.delete_node(node->get_name());
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    }

    BSG_PORT* bsg_port(int block, const std::string& name) const {
        BSG_PORT* found = m_netlist.lookup_node(k_names[block])->lookup_full_port_string(name);
        EXPECT_NE(found, nullptr) << k_names[block] << ":" << name;
        return found;
    }

    // An atom-side port on the logical net, mapped onto the block's port (none: unmapped).
    BSG_PORT* logical(const std::string& name, const std::string& net, int block = -1,
                      const char* port_name = "") {
        BSG_NODE* atoms = m_netlist.create_node_if_needed("atoms").node;
        auto* atom_port = new BSG_PORT(atoms, name, BSG_END_POINT::INPUT, {});
        atoms->add_port(atom_port);
        atom_port->connect_net(net);
        if (block >= 0)
            m_map->add(atom_port, bsg_port(block, port_name));
        return atom_port;
    }

    // The recipe of one block's import and its standard output.
    std::string import(int block, bool routing = false) {
        BSGI_FCD_IMPORTER importer(m_importer.get(), &m_netlist);
        BSG_RECIPE recipe;
        if (routing)
            importer.import_block_routing(&recipe, BSGI_ICD_BLOCK_INSTANCE(k_names[block]));
        else
            importer.import_block(&recipe, BSGI_ICD_BLOCK_INSTANCE(k_names[block]));
        return recipe.to_string();
    }

    std::vector<std::vector<unsigned>> m_ports;
    // Elements and edges a derived fixture adds before the die is installed.
    std::function<void(DYGR_DIE_BUILDER&)> m_extra_die;
    std::unique_ptr<BSGI_CDB_BLOCK_MAPPER> m_mapper;
    std::unique_ptr<BSGI_DBCM_ICD_BLOCK_IMPORTER> m_importer;
    std::unique_ptr<BSGI_LOGICAL_PHYSICAL_MAP> m_map = std::make_unique<BSGI_LOGICAL_PHYSICAL_MAP>();
    BSG_NETLIST m_netlist;
};

// The row with device data out of step with the design: C.o0.0 -FCD-> a BLC port at (9, 3), where the
// die has no block; A.o0.0 -FCD-> D.o1.0, an output fed through fixed connections from A.
class BsgiFcdImporterStaleDevice : public BsgiFcdImporter {
  protected:
    void SetUp() override {
        m_extra_die = [this](DYGR_DIE_BUILDER& builder) {
            const unsigned orphan = builder.add_routing_element(k_blc_port, 9, 3, "orphan");
            builder.add_fanout(port(C, "o0.0"), orphan, DYGR_SUBGRAPH_FCD);
            builder.add_fanout(port(A, "o0.0"), port(D, "o1.0"), DYGR_SUBGRAPH_FCD);
        };
        BsgiFcdImporter::SetUp();
    }
};

}  // namespace bsgi_fcd_importer_test

using bsgi_fcd_importer_test::BsgiFcdImporter;
using bsgi_fcd_importer_test::BsgiFcdImporterStaleDevice;

// Plain fixed nets in UID order: fan-outs into blocks without intent instance or without node are left
// out; a filler passes its block's fixed connections through to a net of their own.
TEST_F(BsgiFcdImporter, FixedNetsAndFillerPassThroughInUidOrder) {
    make_nodes({A, B, C}, {C, A, B});
    CaptureStdout();
    m_importer->import_fcd_connections(&m_netlist);
    EXPECT_EQ(GetCapturedStdout(),
              "FCD_IMPORT: LAB_A\n"
              "BSG_CREATE_NET_OP LAB_A:o0.0[0] LAB_B:i0.0[0]\n"
              "BSG_CREATE_NET_OP LAB_A:o1.0[0] LAB_B:i1.0[0]\n"
              "FCD_IMPORT: LAB_B\n"
              "BSG_CREATE_NET_OP LAB_C:i0.0[0] LAB_B:o0.0[0]\n"
              "FCD_IMPORT: LAB_C\n");
    EXPECT_EQ(m_netlist.get_recipes().size(), 3u);
    EXPECT_EQ(m_netlist.get_recipes()[1].to_string(), "BSG_CREATE_NET_OP LAB_C:i0.0[0] LAB_B:o0.0[0]\n");

    // The routing flow: plain nets, each port named; a block of the block-name index is skipped.
    CaptureStdout();
    EXPECT_EQ(
        import(A, true),
        "BSG_CREATE_NET_OP LAB_A:o0.0[0] LAB_B:i0.0[0]\nBSG_CREATE_NET_OP LAB_A:o1.0[0] LAB_B:i1.0[0]\n");
    EXPECT_EQ(GetCapturedStdout(),
              "PORT FCD NAME: i0.0\nPORT FCD NAME: i1.0\nPORT FCD NAME: o0.0\nPORT FCD NAME: o1.0\n");
}

TEST_F(BsgiFcdImporter, RoutingFlowSkipsBlocksOfTheNameIndex) {
    dbcm_chip()->get_device()->add_intent_instance("LAB_Z", "la_lab", 9, 3, 0, false);
    BSGI_FLOW_TRACKER::get_instance().add_flow("instance:LAB_Z");
    make_nodes({A, B}, {A, B});
    BSG_RECIPE recipe;
    m_importer->create_block_node(BSGI_ICD_BLOCK_INSTANCE("LAB_Z"), &m_netlist, &recipe);
    ASSERT_TRUE(m_mapper->in_block_name_index("LAB_Z"));
    CaptureStdout();
    m_importer->import_fcd_connections_routing(&m_netlist);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("FCD_IMPORT: LAB_A\n"), std::string::npos);
    EXPECT_NE(out.find("FCD_IMPORT: LAB_B\n"), std::string::npos);
    EXPECT_EQ(out.find("LAB_Z"), std::string::npos);
    EXPECT_EQ(m_netlist.get_recipes().size(), 2u);
}

// First pass: a logical connection through the fabric becomes a net between the fabric's boundary
// ports; tracers with two boundary GIDs or through unused blocks give nothing; a boundary port without
// end point is left out with a debug line.
TEST_F(BsgiFcdImporter, LogicalConnectionsThroughTheFabricAreBridged) {
    struct CASE {
        const char* what;
        std::vector<int> used;
        std::vector<int> nodes;
        std::vector<std::pair<int, const char*>> net;  // the physical ports of the logical net's end points
        int block;
        const char* recipe;
        const char* noted;  // the boundary port noted without end point
    };
    const std::string net_a0 = "BSG_CREATE_NET_OP LAB_A:o0.0[0] LAB_B:i0.0[0]\n";
    const std::string net_a1 = "BSG_CREATE_NET_OP LAB_A:o1.0[0] LAB_B:i1.0[0]\n";
    const CASE cases[] = {
        {"L in the fabric",
         {A, B, C, R},
         {A, B, C, R},
         {{B, "i0.0"}, {R, "i1.0"}},
         A,
         "BSG_CREATE_NET_OP LAB_R:i1.0[0] LAB_A:i0.0[0]\nBSG_DISCONNECT_END_POINT_OP LAB_R:i1.0[0]\n"
         "BSG_DISCONNECT_END_POINT_OP LAB_B:i0.0[0]\n",
         ""},
        {"L outside, three end points",
         {A, B, C, R},
         {A, B, C, R},
         {{B, "i0.0"}, {C, "i1.0"}, {R, "i0.0"}},
         A,
         "BSG_CREATE_NET_OP LAB_C:o1.0[0] LAB_A:i0.0[0] LAB_R:i0.0[0]\nBSG_DISCONNECT_END_POINT_OP "
         "LAB_C:i1.0[0]\n"
         "BSG_DISCONNECT_END_POINT_OP LAB_B:i0.0[0]\nBSG_DISCONNECT_END_POINT_OP LAB_R:i0.0[0]\n",
         ""},
        {"through an unused block", {B, C, R}, {A, B, C, R}, {{B, "i0.0"}, {R, "i1.0"}}, A, "", ""},
        {"two boundary GIDs", {A, B, C, R}, {A, B, C, R}, {{B, "i1.0"}, {R, "i1.0"}}, A, "", ""},
        {"no end point at the boundary",
         {C, D, E},
         {C, E},
         {{E, "i1.0"}, {C, "i1.0"}},
         E,
         "",
         "FCD import: no end point for LAB_D:i1.0[0]"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        make_nodes(c.used, c.nodes);
        int k = 0;
        for (const auto& [block, name] : c.net)
            logical("g" + std::to_string(k++), "net", block, name);
        msg_clear_debug_lines();
        const std::string expected = c.block == A
                                         ? net_a0 + c.recipe + net_a1
                                         : std::string("BSG_CREATE_NET_OP LAB_E:o0.0[0] LAB_E:i1.0[0]\n");
        EXPECT_EQ(import(c.block), expected);
        bool noted = false;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            noted |= line.level == 2 && line.text == c.noted;
        EXPECT_EQ(noted, *c.noted != '\0');
    }
}

// Second pass: a logical connection along used blocks' fixed connections rebuilds the fixed net; a
// fan-out without end point is left out with a debug line; a logical end point without physical port
// ends the pass.
TEST_F(BsgiFcdImporter, LogicalConnectionsAlongFixedNetsRebuildThem) {
    make_nodes({A, B}, {A, B});
    logical("g_out", "n1", A, "o0.0");
    logical("g_in", "n1", B, "i0.0");
    msg_clear_debug_lines();
    const std::string net = "BSG_CREATE_NET_OP LAB_A:o0.0[0] LAB_B:i0.0[0]\n";
    // From A.o0.0: B.i0.0 is reached through used blocks; from B.i0.0: A.o0.0 is.
    EXPECT_EQ(import(A),
              net + "BSG_DISCONNECT_END_POINT_OP LAB_A:o0.0[0]\nBSG_DISCONNECT_END_POINT_OP LAB_B:i0.0[0]\n" +
                  net + "BSG_DISCONNECT_END_POINT_OP LAB_B:i0.0[0]\nBSG_CREATE_NET_OP LAB_B:i0.0[0]\n" +
                  "BSG_CREATE_NET_OP LAB_A:o1.0[0] LAB_B:i1.0[0]\n");
    bool noted = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        noted |= line.level == 2 && line.text.rfind("FCD import: no end point for ", 0) == 0;
    EXPECT_TRUE(noted);

    // An unmapped logical end point first: nothing.
    m_map.reset();
    m_map = std::make_unique<BSGI_LOGICAL_PHYSICAL_MAP>();
    logical("g_gap", "n2");
    logical("g_out2", "n2", A, "o0.0");
    logical("g_in2", "n2", B, "i0.0");
    EXPECT_EQ(import(A), net + "BSG_CREATE_NET_OP LAB_A:o1.0[0] LAB_B:i1.0[0]\n");
}

// A port of the block without end point is refused.
TEST_F(BsgiFcdImporter, APortWithoutEndPointIsRefused) {
    make_nodes({A, B}, {A, B});
    m_netlist.lookup_node("LAB_A")->delete_port(bsg_port(A, "i1.0"));
    BSGI_FCD_IMPORTER importer(m_importer.get(), &m_netlist);
    BSG_RECIPE recipe;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.import_block(&recipe, BSGI_ICD_BLOCK_INSTANCE("LAB_A"))), "ep");
    EXPECT_EQ(importer.lookup_end_point(port(NONE, "i0.0")), nullptr);
    EXPECT_EQ(importer.lookup_end_point(port(B, "o1.0")), bsg_port(B, "o1.0"));
}

// An input fed through fixed connections from a block the design does not use inherits the RPI
// inversions of the fabric boundary ports behind it: one inversion however many are set; none when
// the source block is used, or when the only boundary port with its bit set lies in a used block.
TEST_F(BsgiFcdImporter, InversionsInheritedFromUnusedSourceBlocks) {
    DBCM_CHIP* chip = dbcm_chip();
    chip->get_impl()->add_instance("LAB_A")->set_location(11);
    chip->get_impl()->add_instance("LAB_B")->set_location(12);
    const DBCM_DEVICE* device = chip->get_device();
    const struct {
        const char* what;
        bool a_bit;  // A.i1.0's RPI bit; B.i1.0's is set
        std::vector<int> used;
        std::vector<std::string> inversions;
    } cases[] = {
        // B's own setting of i1.0, then one inherited from the two boundary ports B.i1.0 and A.i1.0.
        {"unused source", true, {}, {"BSG_INVERT_PORT_OP LAB_B:i1.0[0]", "BSG_INVERT_PORT_OP LAB_B:i1.0[0]"}},
        {"used source", true, {A}, {"BSG_INVERT_PORT_OP LAB_B:i1.0[0]"}},
        {"unused source, the set boundary port in a used block",
         false,
         {B},
         {"BSG_INVERT_PORT_OP LAB_B:i1.0[0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip->edit_rpi(11) = DBCM_RPI();
        chip->edit_rpi(12) = DBCM_RPI();
        chip->edit_rpi(11).add_setting(device->get_rpi_key(11, dbcm_symbol("i1.0")), c.a_bit);
        chip->edit_rpi(12).add_setting(device->get_rpi_key(12, dbcm_symbol("i1.0")), true);
        chip->edit_rpi(11).add_setting(device->get_rpi_key(11, dbcm_symbol("i0.0")), false);
        restart();
        make_nodes(c.used, {});
        BSG_RECIPE recipe;
        m_importer->create_block_node(BSGI_ICD_BLOCK_INSTANCE("LAB_B"), &m_netlist, &recipe);
        std::vector<std::string> inversions;
        for (const BSG_RECIPE_OPERATION& operation : recipe.get_operations())
            if (operation.get_name() == "BSG_INVERT_PORT_OP")
                inversions.push_back(operation.to_string());
        EXPECT_EQ(inversions, c.inversions);
    }
}

// The tracers' walks end on a ring of fixed connections through a block the design does not use.
TEST_F(BsgiFcdImporter, WalksEndOnARingThroughAnUnusedBlock) {
    make_nodes({R}, {R, E});
    EXPECT_EQ(import(R), "BSG_CREATE_NET_OP LAB_R:o0.0[0] LAB_E:i0.0[0]\n");
    EXPECT_EQ(import(E),
              "BSG_CREATE_NET_OP LAB_E:o0.0[0] LAB_E:i1.0[0]\n"
              "BSG_CREATE_NET_OP LAB_E:o1.0[0] LAB_R:i0.0[0]\n");
}

// Device data out of step with the design stop the import with the internal errors of their checks: a
// fixed connection into a place without block; an input fed through fixed connections from an unused
// block whose node lacks the port (the block's data without intent gives its node no IHC ports); an
// output so fed.
TEST_F(BsgiFcdImporterStaleDevice, DeviceDataOutOfStepWithTheDesignAreRefused) {
    make_nodes({C}, {C});
    BSGI_FCD_IMPORTER importer(m_importer.get(), &m_netlist);
    BSG_RECIPE recipe;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.import_block(&recipe, BSGI_ICD_BLOCK_INSTANCE("LAB_C"))),
              "block_gid != DEV_ILLEGAL_GLOBAL_ID");

    const struct {
        const char* block;
        const char* error;
    } cases[] = {
        {"LAB_B", "bsg_port"},
        {"LAB_D", "bsg_port->get_direction() != BSG_END_POINT::OUTPUT"},
    };
    dbcm_chip()->get_impl()->add_instance("LAB_B")->remove_intent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        BSG_RECIPE block_recipe;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_importer->create_block_node(BSGI_ICD_BLOCK_INSTANCE(c.block),
                                                                     &m_netlist, &block_recipe)),
                  c.error);
        EXPECT_TRUE(block_recipe.get_operations().empty());
    }
}
