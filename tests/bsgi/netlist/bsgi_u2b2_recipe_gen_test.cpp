/*
 * Drives the port-map recipe generator with atoms and terms of a small placed design and compares
 * the recipe operations, rendered as text, with exact expected lists. A test imports its atoms as
 * netlist nodes, adds the block nodes that the port maps name, and then calls the generator, which
 * appends to the fixture's recipe. Reading the lines also empties the recipe, so each comparison
 * covers only the calls since the last one. The block mapper and the logical-physical map have to
 * exist while the generator runs. The small-die variant adds routing trees and a list of used
 * blocks, which decide whether a term maps onto its own block port or onto one further along its
 * trace.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_dev.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_cut.h"
#include "testkit.h"

namespace bsgi_u2b2_recipe_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// One block's recipe over a netlist of the test's atom nodes, the block node "BLK" (pin port "direct")
// and the block nodes the port maps name ("LAB_X0_Y0_N0" with i0.0 and o0.0, "HSSI_X7_Y0_N0" with
// rx_serial); the flow's block mapper and logical-physical map live meanwhile.
class BsgiU2b2RecipeGen : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        // The die has to be in place before bsgi_init_project() and before the mapper is built, so
        // this step comes ahead of both.
        if (m_on_small_die)
            m_die = install_small_die();
        bsgi_init_project();
        m_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
        m_map = std::make_unique<BSGI_LOGICAL_PHYSICAL_MAP>();
        m_block = add_block("BLK", {"direct"});
        m_design = add_placed_design();
        // The override covers pad 0 until TearDown() drops it. The string at index 7 equals the
        // name of BLK's only port, which is why the pin maps below are expected to read
        // BLK:direct[0].
        m_pad_data = std::make_unique<DEV_PAD_DATA_OVERRIDE>(pad(0));
        m_pad_data->set_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, "io_48_lvds_tile");
        m_pad_data->set_string(7, "direct");
    }
    void TearDown() override {
        // Members go in the reverse order of their creation, the generator first because it was
        // built with m_block and the address of m_recipe. The base class comes last, so that the
        // mapper, the map and the pad override are gone before the environment they were built in
        // is taken down.
        m_gen.reset();
        m_pad_data.reset();
        m_map.reset();
        m_mapper.reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
    // Every port is created as an input with the single bus index 0, whatever its name says, so
    // "o0.0" is an INPUT here as well. That index is the "[0]" at the end of each block port in
    // the expected lines.
    BSG_NODE* add_block(const std::string& name, std::initializer_list<const char*> ports) {
        BSG_NODE* node = m_netlist.create_node_if_needed(name).node;
        for (const char* port : ports)
            node->add_port(new BSG_PORT(node, port, BSG_END_POINT::INPUT, {0}));
        return node;
    }
    void add_lab_blocks() {
        add_block("LAB_X0_Y0_N0", {"i0.0", "o0.0"});
        add_block("HSSI_X7_Y0_N0", {"rx_serial"});
    }
    // Expected lines are built from this name and not from the literal given to add_atom(),
    // because import() names the node through the same proxy call.
    static std::string name_of(const CDB_ATOM_NODE* atom) {
        return BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_name(atom);
    }
    // The atom's node as the atom import makes it: one port "i<type>"/"o<type>" per valid term, bus
    // index its literal, with its port-type property.
    BSG_NODE* import(const CDB_ATOM_NODE* atom) {
        BSG_NODE* node = m_netlist.create_node_if_needed(name_of(atom)).node;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            // The port name holds only the direction and the type number, so terms of one type
            // differ by bus index alone. A term of type 1 with literal index 0 on atom A shows up
            // as A:i1[0].
            auto* port = new BSG_PORT(node, "i" + std::to_string((*it)->get_port_type()),
                                      BSG_END_POINT::INPUT, {(*it)->get_literal_index()});
            port->get_properties().set_int("db_input_port_type", (*it)->get_port_type());
            node->add_port(port);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            auto* port = new BSG_PORT(node, "o" + std::to_string((*it)->get_port_type()),
                                      BSG_END_POINT::OUTPUT, {(*it)->get_literal_index()});
            // Outputs store their type under a different key than inputs, so a reader has to know
            // the direction of a port before it asks for the type.
            port->get_properties().set_int("db_output_port_type", (*it)->get_port_type());
            node->add_port(port);
        }
        return node;
    }
    // Built on first use and then kept, so one generator serves all calls of a test and may carry
    // results from one call to the next. It writes into m_recipe through the pointer given here.
    BSGI_U2B2_PORTMAP_RECIPE_GEN& gen() {
        if (!m_gen)
            m_gen = std::make_unique<BSGI_U2B2_PORTMAP_RECIPE_GEN>(m_block, &m_recipe,
                                                                   U2B2_TIMING_UTIL::create_util(28));
        return *m_gen;
    }
    // The recipe's operations as text; cleared.
    std::vector<std::string> take_lines() {
        std::vector<std::string> out;
        for (const BSG_RECIPE_OPERATION& op : m_recipe.get_operations())
            out.push_back(op.to_string());
        // Assigning an empty recipe leaves the object at its address. The generator holds that
        // address, so later operations still arrive here.
        m_recipe = BSG_RECIPE();
        return out;
    }
    static const DEV_PAD* pad(int index) {
        return DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(index);
    }
    CDB_ATOM_ITERM* reg_in() const { return m_design.reg->get_input_term_by_type(DB_PORT_DATA_IN); }

    BSG_NETLIST m_netlist;
    BSG_NODE* m_block = nullptr;
    BSG_RECIPE m_recipe;
    PLACED_DESIGN m_design;
    std::unique_ptr<DEV_PAD_DATA_OVERRIDE> m_pad_data;
    std::unique_ptr<BSGI_CDB_BLOCK_MAPPER> m_mapper;
    std::unique_ptr<BSGI_LOGICAL_PHYSICAL_MAP> m_map;
    std::unique_ptr<BSGI_U2B2_PORTMAP_RECIPE_GEN> m_gen;
    // Read once, in SetUp(), so a derived fixture has to set it before it calls the base version.
    bool m_on_small_die = false;
    SMALL_DIE m_die;
};

// The same on the small die, whose blocks have routing-element ports (installed before the device proxy
// is made).
class BsgiU2b2RecipeGenSmallDie : public BsgiU2b2RecipeGen {
  protected:
    void SetUp() override {
        m_on_small_die = true;
        BsgiU2b2RecipeGen::SetUp();
    }
    void TearDown() override {
        // The tracker is a singleton that outlives the test, so blocks listed by use_blocks()
        // would otherwise still be listed for the next one.
        BSGI_FLOW_TRACKER::get_instance().reset();
        BsgiU2b2RecipeGen::TearDown();
    }
    // Only the given blocks listed, with a fresh mapper.
    void use_blocks(const std::vector<const char*>& used) {
        // The list is replaced before the mapper is rebuilt, so the new mapper starts with exactly
        // these blocks. Each entry needs the "instance:" prefix in front of the block name.
        BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
        tracker.reset();
        for (const char* block : used)
            tracker.add_flow(std::string("instance:") + block);
        // The old mapper is destroyed first. Assigning the result of make_unique directly would
        // construct the second mapper while the first still exists.
        m_mapper.reset();
        m_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    }
};

}  // namespace bsgi_u2b2_recipe_test

using bsgi_u2b2_recipe_test::BsgiU2b2RecipeGen;
using bsgi_u2b2_recipe_test::BsgiU2b2RecipeGenSmallDie;

// x: input 0 from the pad din, input 1 from y, output to y; y: input 0 from x, output to x. No port maps.
TEST_F(BsgiU2b2RecipeGen, TermsWithoutPortMapsArePinMappedThroughTheirPadOrDisconnected) {
    CDB_ATOM_NODE* x = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|x");
    CDB_ATOM_NODE* y = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|y");
    cdb_connect(m_design.din->get_output_term_by_type(DB_PORT_COMBOUT), x->get_input_term(0));
    cdb_connect(y->get_output_term(0), x->get_input_term(1));
    cdb_connect(x->get_output_term(0), y->get_input_term(0));
    BSG_NODE* x_node = import(x);
    import(y);
    const std::string xn = name_of(x);
    const std::string yn = name_of(y);

    // A pad adds nothing to the recipe by itself. It shows up only through the atom it feeds, as
    // the pin map of x's input 0 below.
    gen().generate_atom(m_design.din);
    EXPECT_TRUE(take_lines().empty());
    // Input 0 is driven by din and becomes a pin map. Input 1 and the output connect to y, neither
    // end has a port map, and so both are disconnected; the deletion of the node closes the list.
    gen().generate_atom(x);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "BSG_PIN_PORT_MAP_OP " + xn + ":i0[0] BLK:direct[0]",
                                "BSG_DISCONNECT_END_POINT_OP " + xn + ":i1[0]",
                                "BSG_DISCONNECT_END_POINT_OP " + xn + ":o0[0]",
                                "BSG_DELETE_NODE_OP " + xn,
                            }));

    // Routing flow: the pin-mapped atom's other ports are disconnected again and its node deleted; an
    // atom without pin map keeps its node.
    gen().generate_atom_routing(x);
    std::vector<std::string> expected = {
        "BSG_PIN_PORT_MAP_OP " + xn + ":i0[0] BLK:direct[0]",
        "BSG_DISCONNECT_END_POINT_OP " + xn + ":i1[0]",
        "BSG_DISCONNECT_END_POINT_OP " + xn + ":o0[0]",
    };
    // Operations are only recorded and not applied, so x_node still has its full set of ports.
    // Each one except the pin-mapped i0[0] gets a disconnect here, which means that i1[0] and
    // o0[0] appear a second time.
    for (const BSG_PORT* port : x_node->get_ports())
        if (port->debug_str() != xn + ":i0[0]")
            expected.push_back("BSG_DISCONNECT_END_POINT_OP " + port->debug_str());
    expected.push_back("BSG_DELETE_NODE_OP " + xn);
    EXPECT_EQ(take_lines(), expected);
    gen().generate_atom_routing(y);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "BSG_DISCONNECT_END_POINT_OP " + yn + ":i0[0]",
                                "BSG_DISCONNECT_END_POINT_OP " + yn + ":o0[0]",
                            }));

    // A UIB pad is disconnected in both flows.
    ASSERT_TRUE(cga_current_interface()->set_atom_attribute(m_design.din, CUT_ATOM_IO::ATTR_UIB_PAD, true));
    // With the attribute set, i0[0] turns from a pin map into a disconnect. In the routing flow x
    // then has no pin map left, so its three terms are disconnected once and no deletion follows.
    gen().generate_atom(x);
    EXPECT_EQ(take_lines().front(), "BSG_DISCONNECT_END_POINT_OP " + xn + ":i0[0]");
    gen().generate_atom_routing(x);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "BSG_DISCONNECT_END_POINT_OP " + xn + ":i0[0]",
                                "BSG_DISCONNECT_END_POINT_OP " + xn + ":i1[0]",
                                "BSG_DISCONNECT_END_POINT_OP " + xn + ":o0[0]",
                            }));
}

TEST_F(BsgiU2b2RecipeGen, AnAtomWithoutNodeIsAWarningInTheRoutingFlowAndAnErrorInTheNormalOne) {
    CDB_ATOM_NODE* z = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|z");
    testing::internal::CaptureStdout();
    gen().generate_atom_routing(z);
    // The warning goes to standard output as plain text. Comparing the whole capture also catches
    // anything else the call might print.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: atom " + name_of(z) + " is not converted to BSG node\n");
    EXPECT_TRUE(take_lines().empty());
    // Every atom that is no pad ends with its deletion, also without connected terms.
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([&] { gen().generate_atom(z); }), "node");
    import(z);
    gen().generate_atom(z);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"BSG_DELETE_NODE_OP " + name_of(z)}));
}

TEST_F(BsgiU2b2RecipeGen, AnInputMapsOntoItsBlockPortAndJoinsThePortsItHasToReachInOneNet) {
    add_lab_blocks();
    import(m_design.reg);
    const std::string rn = name_of(m_design.reg);
    const std::string atom_port = rn + ":i" + std::to_string(DB_PORT_DATA_IN) + "[0]";
    // The placed design already maps the register's data input onto LAB_X0_Y0_N0:i0.0, so the
    // first round needs no map_routing() call.
    gen().generate_iterm(reg_in());
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"BSG_SIMPLE_PORT_MAP_OP " + atom_port + " LAB_X0_Y0_N0:i0.0[0]"}));
    EXPECT_EQ(gen().get_top_level_ports().size(), 1u);
    // Besides appending to the recipe, generate_iterm() enters the pair in the logical-physical
    // map, keyed by the text of the atom port.
    EXPECT_EQ(m_map->lookup_bsg_port(atom_port)->debug_str(), "LAB_X0_Y0_N0:i0.0[0]");

    // Three ports to reach, the database's value first: the net joins the mapped port and the two others,
    // which map back to the atom port.
    map_routing(reg_in(), "LAB_X0_Y0_N0.i0.0 | LAB_X0_Y0_N0.o0.0 HSSI_X7_Y0_N0.rx_serial");
    gen().generate_iterm(reg_in());
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{
                  "BSG_SIMPLE_PORT_MAP_OP " + atom_port + " LAB_X0_Y0_N0:i0.0[0]",
                  "BSG_CREATE_NET_OP LAB_X0_Y0_N0:i0.0[0] LAB_X0_Y0_N0:o0.0[0] HSSI_X7_Y0_N0:rx_serial[0]",
              }));
    // The two lookups are not symmetrical. The atom port leads to its one mapped block port, while
    // all three ports of the net lead back to the atom port.
    EXPECT_EQ(m_map->lookup_bsg_port(atom_port)->debug_str(), "LAB_X0_Y0_N0:i0.0[0]");
    for (const char* block_port :
         {"LAB_X0_Y0_N0:i0.0[0]", "LAB_X0_Y0_N0:o0.0[0]", "HSSI_X7_Y0_N0:rx_serial[0]"})
        EXPECT_EQ(m_map->lookup_physical_entry(block_port)->debug_str(), atom_port) << block_port;

    // Two block ports for one input.
    map_routing(reg_in(), "LAB_X0_Y0_N0.i0.0 HSSI_X7_Y0_N0.rx_serial");
    // Both names stand in front of any "|", so both count as port-map values. An input accepts one
    // value; further ports belong after the bar.
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([&] { gen().generate_iterm(reg_in()); }),
              "BSG does not support iterms with multiple top level port mappings");
}

TEST_F(BsgiU2b2RecipeGen, ABlockPortWithoutNodeIsAnInternalError) {
    import(m_design.reg);
    // The atom has its node but the block has none, so the mapped name cannot be resolved in
    // either direction.
    for (const bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        const std::string error = bsgi_bridge_fixture::internal_error_of([&] {
            if (output)
                gen().generate_oterm(m_design.reg->get_output_term_by_type(DB_PORT_REGOUT));
            else
                gen().generate_iterm(reg_in());
        });
        EXPECT_EQ(error, "block_port");
        // The error is raised before anything is appended, so a failed term leaves no half-written
        // operations behind.
        EXPECT_TRUE(take_lines().empty());
    }
    // A port the reach list names without node.
    add_block("LAB_X0_Y0_N0", {"i0.0", "o0.0"});
    // The mapped port i0.0 now resolves and only the HSSI node is absent, so this error can come
    // only from the list after the bar.
    map_routing(reg_in(), "LAB_X0_Y0_N0.i0.0 | HSSI_X7_Y0_N0.rx_serial");
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([&] { gen().generate_iterm(reg_in()); }), "block_port");
}

TEST_F(BsgiU2b2RecipeGen, TheGidMapRecordsMappedTermsOnceAndIsTheOneRegistered) {
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([] { BSGI_RE_GID_PORT_MAP::get_instance(); }),
              "s_instance != NULL");
    const U2B2_LOGICAL_PORT unmapped{12345, "i0.0"};
    // The GID lookups are static and answer even while no map is registered. A miss gives one
    // element, DEV_ILLEGAL_GLOBAL_ID, and not an empty list, so a caller has to test the value and
    // not the size.
    EXPECT_EQ(BSGI_RE_GID_PORT_MAP::get_re_gids(unmapped), std::vector<uint32_t>{DEV_ILLEGAL_GLOBAL_ID});
    // lc's output names a port its instance lacks: no value, so no key.
    EXPECT_EQ(BSGI_RE_GID_PORT_MAP::get_oterm_re_gids(m_design.lc->get_output_term_by_type(DB_PORT_COMBOUT)),
              std::vector<uint32_t>{DEV_ILLEGAL_GLOBAL_ID});
    BSGI_RE_GID_PORT_MAP map;
    // Construction registers the object as the instance, and a second one is refused while this
    // one lives.
    EXPECT_EQ(BSGI_RE_GID_PORT_MAP::get_instance(), &map);
    EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([] { BSGI_RE_GID_PORT_MAP second; }),
              "s_instance == NULL");
    // The illegal ID that a failed lookup hands out is never a key, so looking it up gives an
    // empty list and a null output term.
    EXPECT_TRUE(map.get_iterms(DEV_ILLEGAL_GLOBAL_ID).empty());
    EXPECT_EQ(map.get_oterm(DEV_ILLEGAL_GLOBAL_ID), nullptr);
}

// lc's output maps onto LAB_X0_Y0_N0:o0.0, whose FCD tree ends at the outputs of LAB_X0_Y1_N0 and
// LAB_X1_Y0_N0, each the source of a CRF tree: LAB_X1_Y0_N0:o0.0 reaches r's input (LAB_X0_Y0_N0:i0.0)
// and s's (LAB_X0_Y1_N0:i0.0), LAB_X0_Y1_N0:o0.0 reaches s's alone.
TEST_F(BsgiU2b2RecipeGenSmallDie, AnOutputReachingTwoBlockOutputsMapsAnEdgePerFanOutPortAndBlockOutput) {
    // The second argument holds the FCD trees and the third the CRF trees, each written as a
    // source followed by its ends. Port index 0 is LAB_X0_Y0_N0, 1 is LAB_X0_Y1_N0 and 2 is
    // LAB_X1_Y0_N0.
    set_re_networks({}, {{m_die.port(0, "o0.0"), {m_die.port(1, "o0.0"), m_die.port(2, "o0.0")}}},
                    {{m_die.port(2, "o0.0"), {m_die.port(0, "i0.0"), m_die.port(1, "i0.0")}},
                     {m_die.port(1, "o0.0"), {m_die.port(1, "i0.0")}}});
    CDB_ATOM_NODE* s = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|s");
    s->set_location(0, site(0, 1, 0));  // the block mapper needs a placed design
    CDB_ATOM_OTERM* lc_out = m_design.lc->get_output_term_by_type(DB_PORT_COMBOUT);
    cdb_connect(lc_out, s->get_input_term(0));
    map_routing(lc_out, "LAB_X0_Y0_N0.o0.0");
    map_routing(s->get_input_term(0), "LAB_X0_Y1_N0.i0.0");
    // The two fan-out atoms need nodes as well, because an edge operation names the driver's port
    // and the fan-out's port.
    for (const CDB_ATOM_NODE* atom : {m_design.lc, m_design.reg, s})
        import(atom);
    // The blocks get no i0.0 port, since the expected operations name block outputs only.
    add_block("LAB_X0_Y0_N0", {"o0.0"});
    add_block("LAB_X0_Y1_N0", {"o0.0"});
    add_block("LAB_X1_Y0_N0", {"o0.0"});
    const std::string out = name_of(m_design.lc) + ":o" + std::to_string(DB_PORT_COMBOUT) + "[0]";
    const std::string r_in = name_of(m_design.reg) + ":i" + std::to_string(DB_PORT_DATA_IN) + "[0]";
    const std::string s_in =
        name_of(s) + ":i" + std::to_string(s->get_input_term(0)->get_port_type()) + "[0]";

    const struct {
        const char* what;
        std::vector<const char*> used;
        std::vector<std::string> lines;
    } cases[] = {
        {"every block on the way used: the block outputs ordered by their text, the fan-out ports by GID",
         {"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "LAB_X1_Y0_N0"},
         {"BSG_EDGE_PORT_MAP_OP " + out + " " + s_in + " LAB_X0_Y1_N0:o0.0[0]",
          "BSG_EDGE_PORT_MAP_OP " + out + " " + r_in + " LAB_X1_Y0_N0:o0.0[0]",
          "BSG_EDGE_PORT_MAP_OP " + out + " " + s_in + " LAB_X1_Y0_N0:o0.0[0]",
          "BSG_DISCONNECT_END_POINT_OP " + out}},
        {"a block on the way unused: the output's own block port",
         {"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"},
         {"BSG_SIMPLE_PORT_MAP_OP " + out + " LAB_X0_Y0_N0:o0.0[0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two fan-outs and two block outputs would make four pairs, but LAB_X0_Y1_N0 does not
        // reach r, so three edges remain and the output itself is then disconnected. In the second
        // case LAB_X1_Y0_N0, one end of the FCD tree, is unused; that gives up the whole trace,
        // and a single simple map is left.
        use_blocks(c.used);
        gen().generate_oterm(lc_out);
        EXPECT_EQ(take_lines(), c.lines);
    }
}

// FCD trees LAB_X0_Y0_N0:i0.0 -> LAB_X0_Y1_N0:i0.0 and LAB_X0_Y0_N0:o0.0 -> LAB_X0_Y1_N0:o0.0; a CRF tree
// into LAB_X0_Y1_N0:i0.0. r's input takes LAB_X0_Y0_N0:i0.0 and has LAB_X0_Y0_N0:o0.0 to reach too; lc's
// input takes LAB_X0_Y0_N0:o0.0.
TEST_F(BsgiU2b2RecipeGenSmallDie, ATraceThroughUsedBlocksMapsOntoItsCrfPortOrNone) {
    // Of the two FCD trees only the i0.0 one ends at a port that a CRF tree drives. The o0.0 tree
    // ends at LAB_X0_Y1_N0:o0.0, which no CRF tree reaches, and this difference separates r's
    // result from lc's.
    set_re_networks(
        {},
        {{m_die.port(0, "i0.0"), {m_die.port(1, "i0.0")}}, {m_die.port(0, "o0.0"), {m_die.port(1, "o0.0")}}},
        {{m_die.crf_wire, {m_die.port(1, "i0.0")}}});
    CDB_ATOM_ITERM* lc_in = m_design.lc->get_input_term_by_type(DB_PORT_DATAA);
    map_routing(reg_in(), "LAB_X0_Y0_N0.i0.0 | LAB_X0_Y0_N0.o0.0");
    map_routing(lc_in, "LAB_X0_Y0_N0.o0.0");
    for (const CDB_ATOM_NODE* atom : {m_design.lc, m_design.reg})
        import(atom);
    add_block("LAB_X0_Y0_N0", {"i0.0", "o0.0"});
    // No o0.0 port is needed here, because no expected operation names LAB_X0_Y1_N0:o0.0.
    add_block("LAB_X0_Y1_N0", {"i0.0"});
    const std::string r_in = name_of(m_design.reg) + ":i" + std::to_string(DB_PORT_DATA_IN) + "[0]";
    const std::string l_in = name_of(m_design.lc) + ":i" + std::to_string(DB_PORT_DATAA) + "[0]";

    const struct {
        const char* what;
        std::vector<const char*> used;
        std::vector<std::string> lines;
    } cases[] = {
        {"both blocks used: r's input maps onto the CRF port its trace reaches, which joins the other port "
         "to "
         "reach; lc's input, whose trace meets two used blocks and no CRF port, is disconnected",
         {"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"},
         {"BSG_SIMPLE_PORT_MAP_OP " + r_in + " LAB_X0_Y1_N0:i0.0[0]",
          "BSG_CREATE_NET_OP LAB_X0_Y1_N0:i0.0[0] LAB_X0_Y0_N0:o0.0[0]",
          "BSG_DISCONNECT_END_POINT_OP " + l_in}},
        {"a block on the traces unused: each input maps onto its own block port",
         {"LAB_X0_Y1_N0"},
         {"BSG_SIMPLE_PORT_MAP_OP " + r_in + " LAB_X0_Y0_N0:i0.0[0]",
          "BSG_CREATE_NET_OP LAB_X0_Y0_N0:i0.0[0] LAB_X0_Y0_N0:o0.0[0]",
          "BSG_SIMPLE_PORT_MAP_OP " + l_in + " LAB_X0_Y0_N0:o0.0[0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_blocks(c.used);
        // Both inputs write into one recipe, so the comparison also fixes the order, r's
        // operations before lc's. When r moves on to LAB_X0_Y1_N0:i0.0, the other port it has to
        // reach stays LAB_X0_Y0_N0:o0.0 and is not followed along its own tree.
        gen().generate_iterm(reg_in());
        gen().generate_iterm(lc_in);
        EXPECT_EQ(take_lines(), c.lines);
    }
}
