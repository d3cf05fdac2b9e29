/*
 * Imports small hand-built atom netlists into a BSG_NETLIST and checks the result. Pads become
 * pins, other atoms become nodes whose ports follow a port map, and nets are named after the
 * output term that drives them. The full import also adapts logic cells and registers, while the
 * routing import takes a smaller set of atoms and leaves them as they are. Tests change atoms,
 * port maps or switches first and import afterwards, with a new netlist for a repeated import,
 * since a node that already exists is not filled in again. Two switches are fixed early in a
 * process, which limits where their tests can run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "bsgi_assert.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_import_sys.h"
#include "bsgi_netlist_simplifier_sys.h"
#include "cmp_bsg.h"
#include "devstore_dmgr.h"
#include "netlist/bsgi_atom_importer.h"
#include "own_process.h"
#include "store_cut.h"
#include "store_wys.h"

namespace bsgi_atom_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// din (input pad) -> r (register) -> dout (output pad); lc a logic cell with nothing connected.
using BsgiAtomImportBase = BSGI_BRIDGE_FIXTURE;
// The atoms are built before each test but not imported, so a test can still change or add to
// them. Both imports read the atoms through the chip, which is why adding an atom is enough to
// have it considered.
class BsgiAtomImport : public BsgiAtomImportBase {
  protected:
    // The part is a parameter so that a derived fixture can run the same circuit on another
    // device. gtest makes the fixture without arguments, hence the default.
    explicit BsgiAtomImport(int part = 3) : BSGI_BRIDGE_FIXTURE(part) {}
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        din = add_atom(CDB_ATOM_TYPE_IO_PAD, "din");
        din->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        reg = add_atom(CDB_ATOM_TYPE_FF, "top|r");
        dout = add_atom(CDB_ATOM_TYPE_IO_PAD, "dout[2]");
        dout->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
        lc = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|lc");
        cdb_connect(din->get_output_term_by_type(DB_PORT_COMBOUT),
                    reg->get_input_term_by_type(DB_PORT_DATA_IN));
        cdb_connect(reg->get_output_term_by_type(DB_PORT_REGOUT),
                    dout->get_input_term_by_type(DB_PORT_DATA_IN));
        // Makes the proxy that the import relies on; without it the import stops with the internal
        // error s_instance != NULL.
        bsgi_init_project();
    }
    void TearDown() override {
        // Port maps set by a test are held by the class and not by the fixture, so they would
        // carry over into the next test if they were not reset here.
        WYS_INFO::reset_port_maps();
        BsgiAtomImportBase::TearDown();
    }

    // A null end point and one without a net both give empty text, so lookups can be passed in
    // directly. A test that has to tell a missing port from an unconnected one needs its own null
    // check.
    static std::string net_of(const BSG_END_POINT* end_point) {
        return end_point != nullptr && end_point->get_net() != nullptr ? end_point->get_net()->get_name()
                                                                       : "";
    }

    CDB_ATOM_NODE* din = nullptr;
    CDB_ATOM_NODE* reg = nullptr;
    CDB_ATOM_NODE* dout = nullptr;
    CDB_ATOM_NODE* lc = nullptr;
    // Target of a test's first import. Later imports in the same test go to local netlists, so
    // that they start empty.
    BSG_NETLIST netlist;
};

// VT8_MINI_PART1 (family 28): device traits 41 (pin table optional) and 44; its pads carry their names.
class BsgiAtomImportOptionalPinTable : public BsgiAtomImport {
  protected:
    BsgiAtomImportOptionalPinTable() : BsgiAtomImport(475) {}
};

}  // namespace bsgi_atom_importer_test

using bsgi_atom_importer_test::BsgiAtomImport;
using bsgi_atom_importer_test::BsgiAtomImportOptionalPinTable;

TEST_F(BsgiAtomImport, OneNodePerAtomAndOnePinPerPad) {
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.get_design_name(), m_chip->get_chip()->get_name());
    // The four atoms split evenly: the register and the logic cell become nodes, the two pads
    // become pins and appear in no node count.
    ASSERT_EQ(netlist.get_nodes().size(), 2u);
    ASSERT_EQ(netlist.get_pins().size(), 2u);

    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_node_type(), "dffe");  // the family's register primitive
    EXPECT_EQ(r->get_properties().get_int("atom_id"), static_cast<int>(reg->get_id()));
    // The expected net names are taken from the driving terms and not written out, so they follow
    // the atoms' paths.
    const std::string pad_net = din->get_output_term_by_type(DB_PORT_COMBOUT)->get_string_hpath();
    const std::string reg_net = reg->get_output_term_by_type(DB_PORT_REGOUT)->get_string_hpath();
    // The port type is stored under a different property key for inputs and outputs, so the table
    // carries the key along with the value. An open clock is listed to show that unconnected ports
    // are imported as well.
    const struct {
        const char* name;
        const char* key;
        int port_type;
        BSG_PORT::CONNECTION_TYPE connection;
        std::string net;
    } ports[] = {
        {"datain", "db_input_port_type", DB_PORT_DATA_IN, BSG_PORT::CONNECTED, pad_net},
        {"clk", "db_input_port_type", DB_PORT_CLK, BSG_PORT::UNCONNECTED, ""},
        {"q", "db_output_port_type", DB_PORT_REGOUT, BSG_PORT::CONNECTED, reg_net},
    };
    for (const auto& p : ports) {
        SCOPED_TRACE(p.name);
        const BSG_PORT* port = r->lookup_port(p.name, {0});
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->get_properties().get_int(p.key), p.port_type);
        EXPECT_EQ(port->get_connection_type(), p.connection);
        EXPECT_EQ(net_of(port), p.net);
    }
    const BSG_NODE* cell = netlist.lookup_node(lc->get_string_hpath());
    ASSERT_NE(cell, nullptr);
    // Ports are made for the whole primitive although nothing is wired. The full import ties
    // unused data inputs of a logic cell to ground, and such ties must not count as connections.
    EXPECT_EQ(cell->get_ports().size(), 22u);
    EXPECT_EQ(cell->get_num_connected_ports(), 0);

    const BSG_PIN* in_pin = netlist.lookup_pin("din");
    ASSERT_NE(in_pin, nullptr);
    EXPECT_EQ(in_pin->get_direction(), BSG_END_POINT::INPUT);
    EXPECT_EQ(net_of(in_pin), pad_net);
    const BSG_PIN* out_pin = netlist.lookup_pin("dout");
    ASSERT_NE(out_pin, nullptr);
    // The path dout[2] is split: dout is the name to look the pin up by, and 2 becomes its bus
    // index.
    EXPECT_EQ(out_pin->get_bus_indices(), std::vector<int>{2});
    EXPECT_EQ(out_pin->get_direction(), BSG_END_POINT::OUTPUT);
    EXPECT_EQ(net_of(out_pin), reg_net);
    EXPECT_FALSE(in_pin->get_properties().has_string_key("icd_name"));  // no configuration-bit data
    // The net joins two end points, the input pin itself and the register's datain port.
    EXPECT_EQ(netlist.lookup_net(pad_net)->get_end_points().size(), 2u);
}

TEST_F(BsgiAtomImport, VirtualPinsAndGeneratedPinsAreMarked) {
    CDB_ATOM_NODE* vp = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "vp[3]");
    // Bit 41 is what marks this logic cell as a virtual pin. It still becomes a node, not a pin,
    // and its path vp[3] is split into the name vp and the index 3 held as properties.
    vp->set_bit_legal(41, true);
    vp->set_bit(41);
    CDB_ATOM_NODE* generated = add_atom(CDB_ATOM_TYPE_IO_PAD, "remove_from_fit_file_pin_0");
    generated->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    bsgi_import_atom_netlist(&netlist);

    const BSG_NODE* node = netlist.lookup_node(vp->get_string_hpath());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_properties().get_string("virtual_pin"), "vp");
    EXPECT_EQ(node->get_properties().get_int_pin("virtual_index"), std::vector<int>{3});
    EXPECT_EQ(node->get_properties().get_string("virtual_direction"), "output");
    EXPECT_FALSE(
        netlist.lookup_node(reg->get_string_hpath())->get_properties().has_string_key("virtual_pin"));

    // This pad and din are both input pads with the same bit set; the reserved path is what earns
    // the extra property.
    EXPECT_EQ(netlist.lookup_pin("remove_from_fit_file_pin_0")
                  ->get_properties()
                  .get_string("is_korvane_generated_pin"),
              "korvane_generated_pin");
    EXPECT_FALSE(netlist.lookup_pin("din")->get_properties().has_string_key("is_korvane_generated_pin"));
}

TEST_F(BsgiAtomImport, PadNamesWithConfigurationBitData) {
    set_bcm_data(true);
    const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
    ASSERT_GT(pads->get_number_of_pads(), 0);
    const DEV_PAD* pad = pads->get_pad(0);
    // Two pads may share one location here, since the import looks up the device pad by its global
    // id for each atom on its own.
    din->set_location(0, pad->get_global_id());
    dout->set_location(0, pad->get_global_id());
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_pin("din")->get_properties().get_string("icd_name"), pad->get_string_data(6));

    // A UIB pad the device has no pad for is named after its path.
    cga_current_interface()->set_atom_attribute(dout, CUT_ATOM_IO::ATTR_UIB_PAD, true);
    // This id matches no pad of the device, so the name cannot come from the pad data.
    dout->set_location(0, 0x7ffffff0u);
    BSG_NETLIST uib;
    bsgi_import_atom_netlist(&uib);
    // The fallback name is a fixed prefix followed by the full path with its index, dout[2],
    // although the pin itself is found as dout.
    EXPECT_EQ(uib.lookup_pin("dout")->get_properties().get_string("icd_name"), "uib_microbump_pad_dout[2]");
    EXPECT_EQ(msg_debug_lines().back().text,
              "Warning: could not find DEV_PAD for the UIB atom: dout[2]! Will use the following icd_name: "
              "uib_microbump_pad_dout[2]\n");

    // Another pad atom the device has no pad for, on a device whose pin table is not optional.
    cga_current_interface()->set_atom_attribute(dout, CUT_ATOM_IO::ATTR_UIB_PAD, false);
    BSG_NETLIST other;
    // The location is the same as before and just the UIB mark is gone, so the missing pad is now
    // an error. The import ends midway, which is one reason for giving it a netlist of its own.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&other)), "Could not get dev_pad for atom!");

    // Without configuration-bit data no pin is named.
    set_bcm_data(false);
    // The pad atom still has the unknown location, yet the import succeeds: with no names to give,
    // the missing pad does not matter.
    BSG_NETLIST plain;
    bsgi_import_atom_netlist(&plain);
    EXPECT_FALSE(plain.lookup_pin("dout")->get_properties().has_string_key("icd_name"));
}

TEST_F(BsgiAtomImportOptionalPinTable, APadTheDeviceLacksIsNamedByItsPath) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    EXPECT_TRUE(proxy->is_pintable_optional());
    EXPECT_TRUE(proxy->is_udm_based_device());
    set_bcm_data(true);
    const DEV_PAD* pad = DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(1);
    din->set_location(0, pad->get_global_id());
    // This is the id that causes an internal error on the default part. Here the optional pin
    // table allows a fallback, and the name is the bare path without the prefix used for UIB pads.
    dout->set_location(0, 0x7ffffff0u);
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_pin("din")->get_properties().get_string("icd_name"), "iob_x7_y0_pad3");
    EXPECT_EQ(netlist.lookup_pin("dout")->get_properties().get_string("icd_name"), "dout[2]");
}

TEST_F(BsgiAtomImport, RoutingImportTakesOnlyWhatTouchesPads) {
    bsgi_import_atom_netlist_routing(&netlist);
    // The register is wired to both pads and is taken; the logic cell has no connection at all and
    // is dropped. The pads themselves come in as pins either way.
    EXPECT_NE(netlist.lookup_node(reg->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.lookup_node(lc->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.get_pins().size(), 2u);
}

TEST_F(BsgiAtomImport, WithoutAProxyOrANetlistIsAnInternalError) {
    bsgi_unload_project();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&netlist)), "s_instance != NULL");
    bsgi_init_project();
    CDB_ATOM_NETLIST* atoms = m_chip->get_atom_netlist();
    // The proxy is made again first, as its check would otherwise hide this one.
    m_chip->set_atom_netlist(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&netlist)), "atom_netlist != NULL");
    // Gives the chip its atom netlist back before the fixture is torn down.
    m_chip->set_atom_netlist(atoms);
}

TEST(BsgiRoutingCleanup, NothingToDoWithTheSwitchOff) {
    BSG_NETLIST netlist;
    // The debug lines are shared by the tests of a process, so earlier output must be dropped
    // before checking that nothing was printed.
    msg_clear_debug_lines();
    bsgi_routing_cleanup_netlist(&netlist);
    EXPECT_TRUE(msg_debug_lines().empty());
}

namespace bsgi_atom_importer_test {

// The connection type and net of the node's port, "" for no net; "absent" when the node lacks it.
struct PORT_STATE {
    const char* name;
    int index;
    BSG_PORT::CONNECTION_TYPE connection;
    std::string net;
};
// Checks the listed ports and ignores others, so a caller names just the ports it cares about. A
// fatal failure returns from this helper but not from the calling test, which goes on with its
// next statement; the trace shows which node and port failed.
void expect_ports(const BSG_NODE* node, const std::vector<PORT_STATE>& states) {
    ASSERT_NE(node, nullptr);
    for (const PORT_STATE& state : states) {
        SCOPED_TRACE(std::string(node->get_name()) + ":" + state.name);
        const BSG_PORT* port = node->lookup_port(state.name, {state.index});
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->get_connection_type(), state.connection);
        EXPECT_EQ(port->get_net() != nullptr ? port->get_net()->get_name() : "", state.net);
    }
}

std::string net_name(const CDB_ATOM_OTERM* term) {
    return term->get_string_hpath();
}

}  // namespace bsgi_atom_importer_test

using bsgi_atom_importer_test::expect_ports;
using bsgi_atom_importer_test::net_name;

TEST_F(BsgiAtomImport, LogicCellsTieUnusedDataInputsToGroundAndLoseTheirPropagatePorts) {
    CDB_ATOM_OTERM* pad_out = din->get_output_term_by_type(DB_PORT_COMBOUT);
    cdb_connect(pad_out, lc->get_input_term_by_type(DB_PORT_DATAA));
    // Adding 1 to the first data port type gives the second, datab. A constant set on purpose has
    // to survive as VCC and not be replaced by the ground tie for unused inputs.
    lc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 1))->tie_to_vcc();
    bsgi_import_atom_netlist(&netlist);
    const BSG_NODE* cell = netlist.lookup_node(lc->get_string_hpath());
    // Covers the three cases for an input: driven, tied by the atom, and unused, which reads GND.
    // The carry and share inputs are grounded like the data inputs, while open outputs stay
    // unconnected.
    expect_ports(cell, {{"dataa", 0, BSG_PORT::CONNECTED, net_name(pad_out)},
                        {"datab", 0, BSG_PORT::VCC, ""},
                        {"datac", 0, BSG_PORT::GND, ""},
                        {"datae", 0, BSG_PORT::GND, ""},
                        {"datag", 0, BSG_PORT::GND, ""},
                        {"cin", 0, BSG_PORT::GND, ""},
                        {"sharein", 0, BSG_PORT::GND, ""},
                        {"combout", 0, BSG_PORT::UNCONNECTED, ""},
                        {"cout", 0, BSG_PORT::UNCONNECTED, ""}});
    // The full import removes these two ports. The routing import keeps them, as a later test
    // shows for propagatein.
    EXPECT_EQ(cell->lookup_port("propagatein", {0}), nullptr);
    EXPECT_EQ(cell->lookup_port("propagateout", {0}), nullptr);
    EXPECT_EQ(cell->get_node_type(), "lcell_comb");
    EXPECT_EQ(cell->lookup_port("datag", {0})->get_properties().get_int("db_input_port_type"), 6);
    EXPECT_EQ(cell->lookup_port("cout", {0})->get_properties().get_int("db_output_port_type"), 4);

    // A logic-cell primitive without the seventh data input cannot be tied off.
    WYS_INFO::set_port_map(CDB_ATOM_TYPE_LCELL_COMB, 1,
                           {{0, 0, 1},
                            {1, 0, 1},
                            {2, 0, 1},
                            {3, 0, 1},
                            {4, 0, 1},
                            {5, 0, 1},
                            {27, 0, 1},
                            {28, 0, 1},
                            {0, 1, 1}});
    // A map entry holds the port type, the direction (0 for input, 1 for output) and the width.
    // The map above lists inputs 0 to 5, 27 and 28 but not 6, the type that datag carries, so the
    // step that ties off unused inputs finds no port and raises the internal error.
    BSG_NETLIST without_datag;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&without_datag)), "port != NULL");
}

TEST_F(BsgiAtomImport, RegistersOfTheDffeasFamiliesRenameSdataAndSeeTheClearInverted) {
    // The register's type name, and the check that it has a clear, depend on the base family, so
    // it is changed before importing.
    m_chip->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(50));
    CDB_ATOM_OTERM* lc_out = lc->get_output_term_by_type(DB_PORT_COMBOUT);
    cdb_connect(lc_out, reg->add_iterm(DB_PORT_ACLR));
    // The import turns the clear's polarity over once. A clear tied high becomes GND and one tied
    // high and inverted becomes VCC; a driven, inverted clear ends up as a plain connection,
    // because two inversions cancel. A register with no clear connected keeps an unconnected port,
    // with nothing to turn over.
    const struct {
        const char* path;
        int clear;  // 0 none, 1 tied, 2 tied inverted, 3 driven inverted
        BSG_PORT::CONNECTION_TYPE connection;
    } clears[] = {{"top|r_none", 0, BSG_PORT::UNCONNECTED},
                  {"top|r_tied", 1, BSG_PORT::GND},
                  {"top|r_tied_inv", 2, BSG_PORT::VCC},
                  {"top|r_driven_inv", 3, BSG_PORT::CONNECTED}};
    // Kept in the order of the table, so that index k below refers to the same case in both.
    std::vector<CDB_ATOM_NODE*> regs;
    for (const auto& c : clears) {
        CDB_ATOM_NODE* r = add_atom(CDB_ATOM_TYPE_FF, c.path);
        if (c.clear != 0) {
            CDB_ATOM_ITERM* clear = r->add_iterm(DB_PORT_ACLR);
            if (c.clear == 3)
                cdb_connect(lc_out, clear);
            else
                clear->tie_to_vcc();
            clear->set_inverted(c.clear >= 2);
        }
        regs.push_back(r);
    }
    bsgi_import_atom_netlist(&netlist);

    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    EXPECT_EQ(r->get_node_type(), "dffeas");
    // The port is renamed and not copied, so the old name must be gone. Its new form asdata reads
    // VCC although no atom connects it.
    EXPECT_EQ(r->lookup_port("sdata", {0}), nullptr);
    expect_ports(
        r, {{"asdata", 0, BSG_PORT::VCC, ""}, {"clrn", 0, BSG_PORT::CONNECTED_INVERTED, net_name(lc_out)}});
    for (size_t k = 0; k < regs.size(); ++k) {
        const BSG_NODE* node = netlist.lookup_node(regs[k]->get_string_hpath());
        expect_ports(node, {{"clrn", 0, clears[k].connection, clears[k].clear == 3 ? net_name(lc_out) : ""}});
        EXPECT_EQ(node->get_node_type(), "dffeas");
    }

    // A register primitive without a clear on these families cannot be fixed up.
    WYS_INFO::set_port_map(CDB_ATOM_TYPE_FF, 392, {{DB_PORT_DATA_IN, 0, 1}, {DB_PORT_REGOUT, 1, 1}});
    // The replaced map has a data input and an output but no clear input, so turning the clear's
    // polarity over has no port to work on.
    BSG_NETLIST without_clear;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&without_clear)), "port != NULL");
}

TEST_F(BsgiAtomImport, RegistersOfOtherFamiliesTakeThePrimitivesNameAndNeedNoClear) {
    // The map lacks a clear, as in the last step of the test above, but the family is left
    // unchanged and the import must succeed. Input type 30 is the port that appears as asdata, so
    // the renaming and the VCC value hold for this family as well.
    WYS_INFO::set_port_map(CDB_ATOM_TYPE_FF, 392,
                           {{DB_PORT_DATA_IN, 0, 1}, {30, 0, 1}, {DB_PORT_REGOUT, 1, 1}});
    bsgi_import_atom_netlist(&netlist);
    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    EXPECT_EQ(r->get_node_type(), "dffe");
    EXPECT_EQ(r->lookup_port("clrn", {0}), nullptr);
    expect_ports(r, {{"asdata", 0, BSG_PORT::VCC, ""}});
}

TEST_F(BsgiAtomImport, InputsByConnectedAndInvertedMarksAndThePortsPolarity) {
    CDB_ATOM_OTERM* pad_out = din->get_output_term_by_type(DB_PORT_COMBOUT);
    // Inversion and negative polarity each flip the input once, so the result is flipped when
    // exactly one of them is set. A constant moves between VCC and GND, a driven input between
    // CONNECTED and CONNECTED_INVERTED. For example, m_const_neg has one flip and reads GND, while
    // m_const_inv_neg has two and reads VCC again.
    const struct {
        const char* path;
        int mark;  // 0 unconnected, 1 constant, 2 driven
        bool inverted;
        bool negative;
        BSG_PORT::CONNECTION_TYPE connection;
    } cases[] = {
        {"m_open", 0, false, false, BSG_PORT::UNCONNECTED},
        {"m_const", 1, false, false, BSG_PORT::VCC},
        {"m_const_inv", 1, true, false, BSG_PORT::GND},
        {"m_const_neg", 1, false, true, BSG_PORT::GND},
        {"m_const_inv_neg", 1, true, true, BSG_PORT::VCC},
        {"m_driven", 2, false, false, BSG_PORT::CONNECTED},
        {"m_driven_inv", 2, true, false, BSG_PORT::CONNECTED_INVERTED},
        {"m_driven_neg", 2, false, true, BSG_PORT::CONNECTED_INVERTED},
        {"m_driven_inv_neg", 2, true, true, BSG_PORT::CONNECTED},
    };
    std::vector<CDB_ATOM_NODE*> atoms;
    for (const auto& c : cases) {
        // A DSP atom is used because its inputs are not adapted the way those of logic cells and
        // registers are: m_open stays UNCONNECTED, where an unused logic cell input would read
        // GND.
        CDB_ATOM_NODE* m = add_atom(CDB_ATOM_TYPE_DSP, c.path);
        CDB_ATOM_ITERM* in = m->get_input_term_by_type(DB_PORT_DATAA);
        if (c.mark == 1)
            in->tie_to_vcc();
        else if (c.mark == 2)
            cdb_connect(pad_out, in);
        in->set_inverted(c.inverted);
        in->set_negative_polarity(c.negative);
        atoms.push_back(m);
    }
    bsgi_import_atom_netlist(&netlist);
    BSG_NETLIST unconnected;
    // Calls the importer one atom at a time with false as its second argument. The connection type
    // must come out the same as in the full import, but no net is attached, so even a CONNECTED
    // port reports an empty net name.
    BSGI_CDB_ATOM_IMPORTER importer(&unconnected);
    for (CDB_ATOM_NODE* m : atoms)
        importer.import_atom(m, false);
    for (size_t k = 0; k < atoms.size(); ++k) {
        const auto& c = cases[k];
        const std::string net = c.mark == 2 ? net_name(pad_out) : "";
        expect_ports(netlist.lookup_node(atoms[k]->get_string_hpath()), {{"dataa", 0, c.connection, net}});
        expect_ports(unconnected.lookup_node(atoms[k]->get_string_hpath()), {{"dataa", 0, c.connection, ""}});
    }
}

TEST_F(BsgiAtomImport, PortMapsGiveThePortsWithTheirFilters) {
    CDB_ATOM_NODE* m = add_atom(CDB_ATOM_TYPE_DSP, "top|mac");
    WYS_INFO::set_port_map(
        CDB_ATOM_TYPE_DSP, 1,
        {{51, 0, 1}, {52, 0, 1}, {53, 0, 1}, {54, 0, 1}, {55, 0, 2}, {0, 1, 1}, {41, 1, 1}});
    // Names output type 41 as one to leave out, although the port map just set lists it.
    m->set_trait("skipped_output_port_types", "41 ");
    CDB_ATOM_NODE* pair = add_atom(CDB_ATOM_TYPE_FF, "top|pair");
    pair->set_physical_implementation(401);
    bsgi_import_atom_netlist(&netlist);

    std::vector<std::string> ports;
    for (const BSG_PORT* port : netlist.lookup_node(m->get_string_hpath())->get_ports())
        ports.push_back(port->debug_str());
    // Of the map's seven entries two are left. Inputs 51 to 54 are filtered out without any trait,
    // output 41 is dropped by the trait, input 55 has width 2 and gives two ports, and output 0
    // gives combout. The order of the ports follows the map.
    EXPECT_EQ(ports, (std::vector<std::string>{"top|mac:in55[0]", "top|mac:in55[1]", "top|mac:combout[0]"}));
    ports.clear();
    for (const BSG_PORT* port : netlist.lookup_node(pair->get_string_hpath())->get_ports())
        ports.push_back(port->debug_str());
    // This register has the ordinary port map, but physical implementation 401 leaves just the
    // clock and the output; even the datain port of a normal register is absent.
    EXPECT_EQ(ports, (std::vector<std::string>{"top|pair:clk[0]", "top|pair:q[0]"}));

    // Directions other than 0 and 1 are rejected. The second entry has direction 2, so the import
    // fails and does not skip it.
    WYS_INFO::set_port_map(CDB_ATOM_TYPE_DSP, 1, {{0, 0, 1}, {0, 2, 1}});
    BSG_NETLIST other;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&other)), "Unrecognized port type");
}

TEST_F(BsgiAtomImport, AnExistingNodeOfTheAtomsNameIsLeftUntouched) {
    // Creates the node under the atom's path before importing, so that the import finds the name
    // already taken.
    BSG_NODE* mine = netlist.create_node_if_needed(reg->get_string_hpath()).node;
    mine->set_node_type("mine");
    // The parameter gives the import something it could add, which makes the empty parameter list
    // below a real check.
    CUT_PARAMETER_UTIL::set_parameter_list(reg, {{"p", CUT_ATOM_PARAMETER::INTEGER, 1, ""}});
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_node(reg->get_string_hpath()), mine);
    EXPECT_EQ(mine->get_node_type(), "mine");
    EXPECT_TRUE(mine->get_ports().empty());
    EXPECT_TRUE(mine->get_params().empty());
    // Empty properties mean that not even atom_id was written. The second node counted below is
    // the logic cell.
    EXPECT_EQ(mine->get_properties().convert_to_string(), "");
    EXPECT_EQ(netlist.get_nodes().size(), 2u);
}

TEST_F(BsgiAtomImport, NodePropertiesAndParameters) {
    set_bcm_data(true);
    const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
    // With configuration-bit data on, this part needs a real pad for each pad atom, or the import
    // would stop before the properties could be checked.
    din->set_location(0, pads->get_pad(0)->get_global_id());
    dout->set_location(0, pads->get_pad(1)->get_global_id());
    reg->set_location(0, site(0, 0, 0));
    CUT_PARAMETER_UTIL::set_parameter_list(reg, {{"power_up", CUT_ATOM_PARAMETER::ENUM, 0, "LOW"}});
    bsgi_import_atom_netlist(&netlist);
    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    EXPECT_EQ(r->get_properties().get_int("atom_id"), static_cast<int>(reg->get_id()));
    EXPECT_EQ(r->get_properties().get_string("location"),
              BSGI_COMPILER_PROXY::get_instance()->get_user_location_string(reg));
    // Guards the comparison above, which would also hold if both location strings were empty.
    EXPECT_FALSE(r->get_properties().get_string("location").empty());
    ASSERT_EQ(r->get_params().size(), 1u);
    // An enum value is written in lower case and inside quotes: LOW becomes "low". The parameter
    // gets no type.
    EXPECT_EQ(r->get_params()[0].value, "\"low\"");
    EXPECT_TRUE(r->get_params()[0].type.empty());
    // Unplaced: no location.
    EXPECT_FALSE(netlist.lookup_node(lc->get_string_hpath())->get_properties().has_string_key("location"));
    EXPECT_FALSE(r->get_properties().has_string_key("virtual_pin"));
    EXPECT_EQ(netlist.get_design_name(), m_chip->get_chip()->get_name());
}

TEST_F(BsgiAtomImport, BidirectionalPinsKeepTheirOutputNetApart) {
    CDB_ATOM_NODE* bio = add_atom(CDB_ATOM_TYPE_IO_PAD, "bio");
    bio->set_bit(CDB_ATOM_BIT_BIDIR_PIN);
    CDB_ATOM_OTERM* lc_out = lc->get_output_term_by_type(DB_PORT_COMBOUT);
    CDB_ATOM_OTERM* bio_out = bio->get_output_term_by_type(DB_PORT_COMBOUT);
    // The pad has a net on both sides: the logic cell drives its input and the pad's own output
    // drives the sink. An inout pin holds both, the net that drives it as its main net and the one
    // it drives as the bidir net.
    cdb_connect(lc_out, bio->get_input_term_by_type(DB_PORT_DATA_IN));
    CDB_ATOM_NODE* sink = add_atom(CDB_ATOM_TYPE_FF, "top|sink");
    cdb_connect(bio_out, sink->get_input_term_by_type(DB_PORT_DATA_IN));
    // Pins take no net from these two port types.
    CDB_ATOM_NODE* quiet = add_atom(CDB_ATOM_TYPE_IO_PAD, "quiet");
    quiet->set_bit(CDB_ATOM_BIT_BIDIR_PIN);
    // The pad is wired on both sides just as bio is, but through types 3649 and 4821, so both of
    // its nets must stay empty.
    cdb_connect(lc_out, quiet->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3649)));
    cdb_connect(quiet->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(4821)), sink->add_iterm(DB_PORT_ENA));
    bsgi_import_atom_netlist(&netlist);

    const BSG_PIN* pin = netlist.lookup_pin("bio");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->get_direction(), BSG_PORT::INOUT);
    EXPECT_EQ(net_of(pin), net_name(lc_out));
    ASSERT_NE(pin->get_bidir_net(), nullptr);
    EXPECT_EQ(pin->get_bidir_net()->get_name(), net_name(bio_out));
    const BSG_PIN* quiet_pin = netlist.lookup_pin("quiet");
    EXPECT_EQ(quiet_pin->get_net(), nullptr);
    EXPECT_EQ(quiet_pin->get_bidir_net(), nullptr);

    // The same pad as an input-only pin has no second net to give.
    bio->set_bit(CDB_ATOM_BIT_BIDIR_PIN, false);
    // The wiring is unchanged and just the direction bits differ. The pad is now an input with a
    // driven input term and a driving output term, a pair of nets that needs an inout pin.
    bio->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    BSG_NETLIST input_only;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&input_only)),
              "port_direction == BSG_PORT::INOUT");
    // Neither direction.
    bio->set_bit(CDB_ATOM_BIT_INPUT_PIN, false);
    // With both bits off the direction cannot be worked out, and that is an error before any net
    // is considered.
    BSG_NETLIST no_direction;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&no_direction)), "unexpected pin type");
}

TEST_F(BsgiAtomImport, RoutingImportAppliesNoFixUpsAndLeavesBufferPairsUnjoined) {
    CDB_ATOM_NODE* vp = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "vp");
    // The cell has no connections, like lc, but the virtual-pin bit is enough for the routing
    // import to take it.
    vp->set_bit_legal(41, true);
    vp->set_bit(41);
    CDB_ATOM_NODE* near = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|near");
    cdb_connect(din->get_output_term_by_type(DB_PORT_COMBOUT), near->get_input_term_by_type(DB_PORT_DATAA));
    // pin2 -> ibuf -> obuf -> pout
    CDB_ATOM_NODE* pin2 = add_atom(CDB_ATOM_TYPE_IO_PAD, "pin2");
    pin2->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_atom(CDB_ATOM_TYPE_IO_IBUF, "pin2~ibuf");
    CDB_ATOM_NODE* obuf = add_atom(CDB_ATOM_TYPE_IO_OBUF, "pout~obuf");
    CDB_ATOM_NODE* pout = add_atom(CDB_ATOM_TYPE_IO_PAD, "pout");
    pout->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    cdb_connect(pin2->get_output_term(0), ibuf->get_input_term(0));
    cdb_connect(ibuf->get_output_term(0), obuf->get_input_term(0));
    cdb_connect(obuf->get_output_term(0), pout->get_input_term_by_type(DB_PORT_DATA_IN));
    bsgi_import_atom_netlist_routing(&netlist);

    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    ASSERT_NE(r, nullptr);
    // The type stays the plain ff and sdata keeps its name, where the full import would give dffe
    // and asdata. In the same way the unused datae below stays unconnected and is not grounded,
    // and propagatein is kept.
    EXPECT_EQ(r->get_node_type(), "ff");
    EXPECT_NE(r->lookup_port("sdata", {0}), nullptr);
    const BSG_NODE* cell = netlist.lookup_node(near->get_string_hpath());
    expect_ports(cell, {{"datae", 0, BSG_PORT::UNCONNECTED, ""}});
    EXPECT_NE(cell->lookup_port("propagatein", {0}), nullptr);
    EXPECT_NE(netlist.lookup_node(vp->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.lookup_node(lc->get_string_hpath()), nullptr);
    const BSG_NODE* obuf_node = netlist.lookup_node(obuf->get_string_hpath());
    ASSERT_NE(obuf_node, nullptr);
    // The obuf's first port is its input, driven by the ibuf. It is marked as connected but has no
    // net: the link between the two buffers is left open, while both buffers are still imported as
    // nodes.
    const BSG_PORT* data = obuf_node->get_ports().front();
    EXPECT_EQ(data->get_connection_type(), BSG_PORT::CONNECTED);
    EXPECT_EQ(data->get_net(), nullptr);
    EXPECT_NE(netlist.lookup_node(ibuf->get_string_hpath()), nullptr);
    // The fixture's two pads and the two added here.
    EXPECT_EQ(netlist.get_pins().size(), 4u);
}

// The routing switch is read once per process: off here, so the buffer pair is joined.
TEST_F(BsgiAtomImport, RoutingImportJoinsBufferPairsWithTheSwitchOff) {
    // The value takes effect if this is the process's first read of the switch. A routing import
    // earlier in the same process would have settled it already, and the scope here would come too
    // late.
    TK_INI_SCOPE ini{{"bsgi_skip_import_atom_input_port_for_io_ibuf_in_routing_flow", "off"}};
    CDB_ATOM_NODE* pin2 = add_atom(CDB_ATOM_TYPE_IO_PAD, "pin2");
    pin2->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_atom(CDB_ATOM_TYPE_IO_IBUF, "pin2~ibuf");
    CDB_ATOM_NODE* obuf = add_atom(CDB_ATOM_TYPE_IO_OBUF, "pout~obuf");
    CDB_ATOM_NODE* pout = add_atom(CDB_ATOM_TYPE_IO_PAD, "pout");
    pout->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    cdb_connect(pin2->get_output_term(0), ibuf->get_input_term(0));
    cdb_connect(ibuf->get_output_term(0), obuf->get_input_term(0));
    cdb_connect(obuf->get_output_term(0), pout->get_input_term_by_type(DB_PORT_DATA_IN));
    bsgi_import_atom_netlist_routing(&netlist);
    const BSG_PORT* data = netlist.lookup_node(obuf->get_string_hpath())->get_ports().front();
    EXPECT_EQ(data->get_connection_type(), BSG_PORT::CONNECTED);
    // The circuit is the buffer pair of the previous routing test, and now the obuf's input
    // carries the net of the ibuf's output.
    EXPECT_EQ(net_of(data), net_name(ibuf->get_output_term(0)));
}

TEST_F(BsgiAtomImport, BoundaryPortsAreLeftOutWithTheSwitchOff) {
    // A setting read at load cannot be changed from inside the test, so the precondition is
    // checked. The test has a meaning just in a process where the switch is off.
    ASSERT_FALSE(bsgi_convert_bp_to_virtual_io());
    CDB_ATOM_NODE* bp = add_atom(CDB_ATOM_TYPE_BOUNDARY_PORT, "bp[2]");
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_node(bp->get_string_hpath()), nullptr);
    BSG_NETLIST routing;
    bsgi_import_atom_netlist_routing(&routing);
    EXPECT_EQ(routing.lookup_node(bp->get_string_hpath()), nullptr);
}

// Runs in a process whose working folder's korvane.ini turns the load-time switch on.
TEST_F(BsgiAtomImport, BoundaryPortsBecomeVirtualPinsWithTheSwitchOnAtLoad) {
    // Skips and does not fail, so the test can stay in an ordinary run with the switch off. The
    // test after it starts a process where it does run.
    if (!bsgi_convert_bp_to_virtual_io())
        GTEST_SKIP() << "bsgi_convert_bp_to_virtual_io is off in this process";
    set_bcm_data(true);
    const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
    din->set_location(0, pads->get_pad(0)->get_global_id());
    dout->set_location(0, pads->get_pad(1)->get_global_id());
    // Boundary ports of port indices 0 and 1 of the black box, one input and one output.
    const auto add_port = [&](CDB_PORT_DIRECTION direction, int index, const std::string& path) {
        // The new atom is handed to the fixture under the given path, and the returned atom is
        // what the test goes on to use.
        return adopt_atom(new CDB_ATOM_BOUNDARY_PORT(direction, index), path);
    };
    CDB_ATOM_NODE* in_port = add_port(CDB_PORT_INPUT, 0, "bp_in[2]");
    in_port->get_instance_name()->add_flag(4);
    in_port->set_location(0, site(0, 0, 0));
    CDB_ATOM_NODE* out_port = add_port(CDB_PORT_OUTPUT, 1, "bp_out");
    bsgi_import_atom_netlist(&netlist);
    // An index in the path is used as it is, so bp_in[2] gives 2. A path without one, bp_out,
    // gives index 0 and not an empty list. The direction comes from the one the port was made
    // with.
    const struct {
        CDB_ATOM_NODE* atom;
        const char* pin;
        std::vector<int> index;
        const char* direction;
    } cases[] = {{in_port, "bp_in", {2}, "input"}, {out_port, "bp_out", {0}, "output"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pin);
        const BSG_NODE* node = netlist.lookup_node(c.atom->get_string_hpath());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->get_properties().get_string("virtual_pin"), c.pin);
        EXPECT_EQ(node->get_properties().get_int_pin("virtual_index"), c.index);
        EXPECT_EQ(node->get_properties().get_string("virtual_direction"), c.direction);
        // The input port was placed on a site above, so the missing property shows that a boundary
        // port gets no location even when it has one.
        EXPECT_FALSE(node->get_properties().has_string_key("location"));
    }
    // The routing import leaves them out whatever the switch says.
    BSG_NETLIST routing;
    bsgi_import_atom_netlist_routing(&routing);
    EXPECT_EQ(routing.lookup_node(in_port->get_string_hpath()), nullptr);
}

TEST(BsgiAtomImportSwitchAtLoad, BoundaryPortsOfAProcessStartedWithTheSwitchOn) {
    // Starts a separate process with the switch written to its ini file and the preceding test
    // named as the one to run, because a change in this process would come after the switch was
    // read.
    const kv_test_support::OWN_PROCESS_RUN r =
        kv_test_support::run_with_ini("bsgi_bp_switch", "bsgi_convert_bp_to_virtual_io=on\n",
                                      "BsgiAtomImport.BoundaryPortsBecomeVirtualPinsWithTheSwitchOnAtLoad");
    EXPECT_EQ(r.status, 0) << r.out;
    // Status 0 is not enough, because gtest also returns it when the test was skipped. One passed
    // test and no mention of a skip together show that the checks were really run.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

// pin2 -> ibuf -> near; r -> obuf -> pout: the buffers come in typed and ported as the simplifier's
// buffer rule reads them, so it joins each buffer's two nets and the buffers go.
TEST_F(BsgiAtomImport, ThePinsBuffersAreBypassedByTheSimplifier) {
    CDB_ATOM_NODE* pin2 = add_atom(CDB_ATOM_TYPE_IO_PAD, "pin2");
    pin2->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_atom(CDB_ATOM_TYPE_IO_IBUF, "pin2~ibuf");
    CDB_ATOM_NODE* near = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|near");
    CDB_ATOM_NODE* obuf = add_atom(CDB_ATOM_TYPE_IO_OBUF, "pout~obuf");
    CDB_ATOM_NODE* pout = add_atom(CDB_ATOM_TYPE_IO_PAD, "pout");
    pout->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    cdb_connect(pin2->get_output_term(0), ibuf->get_input_term(0));
    cdb_connect(ibuf->get_output_term(0), near->get_input_term_by_type(DB_PORT_DATAA));
    cdb_connect(reg->get_output_term_by_type(DB_PORT_REGOUT), obuf->get_input_term(0));
    cdb_connect(obuf->get_output_term(0), pout->get_input_term_by_type(DB_PORT_DATA_IN));
    bsgi_import_atom_netlist(&netlist);
    // These are the conditions for the simplifier's rule: the right type name, and ports i and o
    // that both have a net. Checking them first shows whether a later failure lies in the import
    // or in the simplifier.
    for (const CDB_ATOM_NODE* buffer : {ibuf, obuf}) {
        const BSG_NODE* node = netlist.lookup_node(buffer->get_string_hpath());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->get_node_type(), buffer == ibuf ? "io_ibuf" : "io_obuf");
        EXPECT_NE(net_of(node->lookup_port("i", {0})), "");
        EXPECT_NE(net_of(node->lookup_port("o", {0})), "");
    }

    // Runs on the imported netlist and changes it in place, so the nodes are looked up again
    // afterwards.
    bsgi_optimize_bsg_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_node(ibuf->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.lookup_node(obuf->get_string_hpath()), nullptr);
    const BSG_PORT* data = netlist.lookup_node(near->get_string_hpath())->lookup_port("dataa", {0});
    // Without this check the comparison below would also hold if the port and the pin both had no
    // net.
    EXPECT_NE(net_of(data), "");
    EXPECT_EQ(net_of(data), net_of(netlist.lookup_pin("pin2")));
    // The output side: the register's q and the pin pout were on two nets with the obuf between
    // them, and must now share one.
    const BSG_PORT* q = netlist.lookup_node(reg->get_string_hpath())->lookup_port("q", {0});
    EXPECT_EQ(net_of(q), net_of(netlist.lookup_pin("pout")));
}
