#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_cga.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_import_sys.h"
#include "cmp_bsg.h"
#include "devstore_dmgr.h"
#include "store_cut.h"

namespace bsgi_atom_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// din (input pad) -> r (register) -> dout (output pad); lc a logic cell with nothing connected.
class BsgiAtomImport : public BSGI_BRIDGE_FIXTURE {
  protected:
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
        bsgi_init_project();
    }

    static std::string net_of(const BSG_END_POINT* end_point) {
        return end_point != nullptr && end_point->get_net() != nullptr ? end_point->get_net()->get_name()
                                                                       : "";
    }

    CDB_ATOM_NODE* din = nullptr;
    CDB_ATOM_NODE* reg = nullptr;
    CDB_ATOM_NODE* dout = nullptr;
    CDB_ATOM_NODE* lc = nullptr;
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
    ASSERT_EQ(netlist.get_nodes().size(), 2u);
    ASSERT_EQ(netlist.get_pins().size(), 2u);

    const BSG_NODE* r = netlist.lookup_node(reg->get_string_hpath());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_node_type(), "ff");
    EXPECT_EQ(r->get_properties().get_int("atom_id"), static_cast<int>(reg->get_id()));
    const std::string pad_net = din->get_output_term_by_type(DB_PORT_COMBOUT)->get_string_hpath();
    const std::string reg_net = reg->get_output_term_by_type(DB_PORT_REGOUT)->get_string_hpath();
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
    EXPECT_EQ(cell->get_ports().size(), 5u);
    EXPECT_EQ(cell->get_num_connected_ports(), 0);

    const BSG_PIN* in_pin = netlist.lookup_pin("din");
    ASSERT_NE(in_pin, nullptr);
    EXPECT_EQ(in_pin->get_direction(), BSG_END_POINT::INPUT);
    EXPECT_EQ(net_of(in_pin), pad_net);
    const BSG_PIN* out_pin = netlist.lookup_pin("dout");
    ASSERT_NE(out_pin, nullptr);
    EXPECT_EQ(out_pin->get_bus_indices(), std::vector<int>{2});
    EXPECT_EQ(out_pin->get_direction(), BSG_END_POINT::OUTPUT);
    EXPECT_EQ(net_of(out_pin), reg_net);
    EXPECT_FALSE(in_pin->get_properties().has_string_key("icd_name"));  // no configuration-bit data
    EXPECT_EQ(netlist.lookup_net(pad_net)->get_end_points().size(), 2u);
}

TEST_F(BsgiAtomImport, VirtualPinsAndGeneratedPinsAreMarked) {
    CDB_ATOM_NODE* vp = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "vp[3]");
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
    din->set_location(0, pad->get_global_id());
    dout->set_location(0, pad->get_global_id());
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_pin("din")->get_properties().get_string("icd_name"), pad->get_string_data(6));

    // A UIB pad the device has no pad for is named after its path.
    cga_current_interface()->set_atom_attribute(dout, CUT_ATOM_IO::ATTR_UIB_PAD, true);
    dout->set_location(0, 0x7ffffff0u);
    BSG_NETLIST uib;
    bsgi_import_atom_netlist(&uib);
    EXPECT_EQ(uib.lookup_pin("dout")->get_properties().get_string("icd_name"), "uib_microbump_pad_dout[2]");

    // Another pad atom the device has no pad for, on a device whose pin table is not optional.
    cga_current_interface()->set_atom_attribute(dout, CUT_ATOM_IO::ATTR_UIB_PAD, false);
    BSG_NETLIST other;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&other)), "Could not get dev_pad for atom!");

    // Without configuration-bit data no pin is named.
    set_bcm_data(false);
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
    dout->set_location(0, 0x7ffffff0u);
    bsgi_import_atom_netlist(&netlist);
    EXPECT_EQ(netlist.lookup_pin("din")->get_properties().get_string("icd_name"), "iob_x7_y0_pad3");
    EXPECT_EQ(netlist.lookup_pin("dout")->get_properties().get_string("icd_name"), "dout[2]");
}

TEST_F(BsgiAtomImport, RoutingImportTakesOnlyWhatTouchesPads) {
    bsgi_import_atom_netlist_routing(&netlist);
    EXPECT_NE(netlist.lookup_node(reg->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.lookup_node(lc->get_string_hpath()), nullptr);
    EXPECT_EQ(netlist.get_pins().size(), 2u);
}

TEST_F(BsgiAtomImport, WithoutAProxyOrANetlistIsAnInternalError) {
    bsgi_unload_project();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&netlist)), "s_instance != NULL");
    bsgi_init_project();
    CDB_ATOM_NETLIST* atoms = m_chip->get_atom_netlist();
    m_chip->set_atom_netlist(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_import_atom_netlist(&netlist)), "atom_netlist != NULL");
    m_chip->set_atom_netlist(atoms);
}

TEST(BsgiRoutingCleanup, NothingToDoWithTheSwitchOff) {
    BSG_NETLIST netlist;
    msg_clear_debug_lines();
    bsgi_routing_cleanup_netlist(&netlist);
    EXPECT_TRUE(msg_debug_lines().empty());
}
