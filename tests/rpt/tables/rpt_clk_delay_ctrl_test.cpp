// The clock delay control table: blocks in walk order with their source pin, location and delay
// chain setting; the internal errors of a block not fed straight from a pin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"
#include "tables/rpt_periphery_tables.h"
#include "testkit.h"

namespace rpt_clk_delay_ctrl_test {

using rpt_tables_fixture::rows_of;
using LINES = std::vector<std::string>;

// The tests build small netlists of pins and clock delay controls, run the collector on them and
// compare the resulting rows as text. Connections and attributes have to be made before table() is
// called, since that call swaps the netlist in, collects and swaps it out again. The source column
// is followed back from the block's input to a pin or pad, through an input buffer or a black box
// boundary where there is one. A block whose input does not lead to one ends the collection with
// an internal error.
class RptClkDelayCtrl : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  protected:
    // The collector hands back a more general object, hence the cast; null passes through it and
    // means that no table was made. The caller owns the result.
    std::unique_ptr<RDB_TABLE_OBJECT> table() {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_clk_delay_ctrl(); })));
    }
    // A clock delay control fed by a new pin.
    CDB_ATOM_NODE* pin_fed_block(const std::string& name) {
        // The suffix keeps the pin's name apart from the block's, so a row that mixed up the two
        // columns would fail.
        CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, name + "_pin");
        CDB_ATOM_NODE* block = add(CDB_ATOM_TYPE_CLK_DELAY_CTRL, name);
        cdb_connect(out(pin), in(block, 7));
        return block;
    }
    // Expected locations come from the utility instead of fixed text, so the rows do not depend on
    // how the device names its places.
    static std::string location(const CDB_ATOM_NODE* atom) {
        return CUT_RPT_UTILITY::get_atom_location_name(atom, false, false);
    }
};

TEST_F(RptClkDelayCtrl, NoBlockGivesNoTable) {
    add(CDB_ATOM_TYPE_PIN, "p");
    // The debug line shows that the collection really ran, so the null result means no block was
    // found and not that the collector was never entered.
    msg_clear_debug_lines();
    EXPECT_EQ(table(), nullptr);
    bool entered = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        entered |=
            line.tag == "RPT" && line.level == 2 && line.text == "Entering CLK_DELAY_CTRL info collection";
    EXPECT_TRUE(entered);
}

TEST_F(RptClkDelayCtrl, OneRowPerBlockWithItsDelayChainSetting) {
    CDB_ATOM_NODE* plain = pin_fed_block("cdc_a");
    CDB_ATOM_NODE* set = pin_fed_block("cdc_b");
    // Only the second block gets the attribute, so one table shows both outcomes: 12 where it is
    // set and N/A where it is not.
    set->set_location(644, 3);
    cga_current_interface()->set_atom_attribute(set, 182, 12);
    const auto t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), "Clock Delay Control Summary");
    EXPECT_EQ(rows_of(*t), (LINES{"Name | Source I/O | Location | Delay Chain Setting",
                                  "cdc_a | cdc_a_pin | " + location(plain) + " | N/A",
                                  "cdc_b | cdc_b_pin | " + location(set) + " | 12"}));
    // The dummy entry shows that the function replaces the list's contents instead of appending to
    // them.
    LINES titles = {"dropped"};
    rpt_clk_delay_ctrl_titles(&titles);
    EXPECT_EQ(titles, (LINES{"Name", "Source I/O", "Location", "Delay Chain Setting"}));
}

TEST_F(RptClkDelayCtrl, AnInputBufferStandsForItsPad) {
    CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD, "clk_pad");
    CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, "clk_pad~ibuf");
    cdb_connect(out(pad), in(ibuf, 10));
    CDB_ATOM_NODE* block = add(CDB_ATOM_TYPE_CLK_DELAY_CTRL, "cdc");
    // The block's direct driver is the buffer, yet the row must name the pad behind it.
    cdb_connect(ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114)), in(block, 7));
    const auto t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rows_of(*t)[1], "cdc | clk_pad | " + location(block) + " | N/A");
}

TEST_F(RptClkDelayCtrl, BlocksInsideABlackBoxAreListedInWalkOrder) {
    // The child netlist is a local that the box only points to, and it is destroyed before the
    // fixture's own netlist.
    CDB_ATOM_NETLIST child;
    pin_fed_block("first");
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "box_pin");
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(add(CDB_ATOM_TYPE_BLACKBOX, "box"));
    box->set_child_netlist(&child);
    box->add_port("clk", CDB_PORT_INPUT);
    cdb_connect(out(pin), box->get_iterm_of_port(0));
    // Boundary port 0 stands for port 0 of the box. The inner block's source is thus traced from
    // this port to the box's input and on to box_pin.
    CDB_ATOM_NODE* port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    child.add_node(port);
    // The inner atom is built by hand because add() puts each atom into the outer netlist.
    CDB_ATOM_NODE* inner = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLK_DELAY_CTRL);
    child.add_node(inner);
    inner->set_instance_name(m_ns->create_instance_name_from_path("box|inner"));
    cdb_connect(port->get_output_term(0), in(inner, 7));
    pin_fed_block("last");
    const auto t = table();
    ASSERT_NE(t, nullptr);
    // The title row counts, so three blocks give four rows, and the inner block sits between the
    // two outer ones.
    ASSERT_EQ(t->get_number_of_rows(), 4u);
    EXPECT_EQ(t->get_cell_string(1, 0), "first");
    EXPECT_EQ(t->get_cell_string(2, 1), "box_pin");
    EXPECT_EQ(t->get_cell_string(3, 0), "last");
    // Drops the netlist holding the box while the child it points to still exists.
    new_netlist();
}

TEST_F(RptClkDelayCtrl, ABlockNotFedStraightFromAPinIsAnInternalError) {
    struct CASE {
        const char* name;
        void (*build)(RptClkDelayCtrl& t, CDB_ATOM_NODE* block);
        const char* error;
    };
    // The first two cases stop at the check on the connection. The register passes that check and
    // fails the next one, which wants a pin as the source.
    const CASE cases[] = {
        {"input tied to a constant", [](RptClkDelayCtrl& t, CDB_ATOM_NODE* b) { t.in(b, 7)->tie_to_gnd(); },
         "::cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()"},
        {"input unconnected", [](RptClkDelayCtrl&, CDB_ATOM_NODE*) {},
         "::cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()"},
        {"fed by a register",
         [](RptClkDelayCtrl& t, CDB_ATOM_NODE* b) {
             cdb_connect(t.out(t.add(CDB_ATOM_TYPE_FF, "reg")), t.in(b, 7));
         },
         "(src_atom != 0) && src_atom->is_pin()"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh netlist, or the bad block of the case before would still be
        // there and could raise its error first.
        new_netlist();
        // The valid block shows that one good row does not keep the error of another block from
        // being raised.
        pin_fed_block("good");
        c.build(*this, add(CDB_ATOM_TYPE_CLK_DELAY_CTRL, "bad"));
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(table()), c.error);
    }
}

TEST_F(RptClkDelayCtrl, PanelIsFiled) {
    pin_fed_block("cdc");
    // This goes through the report manager instead of calling the collector directly, so it also
    // covers the link from the panel number to this table and its name in the results.
    EXPECT_NE(file_panel(RPT_PANEL_CLK_DELAY_CTRL, "Clock Delay Control Summary"), nullptr);
}

}  // namespace rpt_clk_delay_ctrl_test
