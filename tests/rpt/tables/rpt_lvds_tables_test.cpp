// The LVDS receiver, DPA receiver and transmitter tables: channels picked by DPA mode, their port,
// width and pin cells, the clock traced to a general PLL, an I/O PLL counter through clock trees and PHY
// clocks, or the DPA clock I/O PLL, the device refusals and the panels' filing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "rpt_lvds_fixture.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "testkit.h"

namespace rpt_lvds_tables_test {

using namespace rpt_lvds_fixture;

constexpr int k_lvds_part = 51;         // KVS_LVDS1_F64, family 50
constexpr int k_tervalunde_part = 3;    // VT6_PART1, family 28
constexpr int k_unsupported_part = 16;  // KVS_PAD1_G64, family 42

// Input port types for the family 28 test: the first is the channel's clock input there, used in
// place of k_clock, the others are two inputs of the PHY clock atom.
constexpr int k_clock_28 = 9280, k_phyclk_in = 9225, k_phyclk_second_in = 9226;

// The helper rows() puts the title row first and joins cells with bars, so these strings pin both
// the wording and the order of the columns. The DPA table has Bitslip and DPA Reset where the
// plain receiver has Enable.
const std::string k_rx_title = "Name | Clock | Enable | Data Width | Positive Pin | Data Rate | PLL";
const std::string k_dpa_title =
    "Name | Clock | Bitslip | DPA Reset | Data Width | Positive Pin | Data Rate | PLL";

class RptLvdsTables : public RPT_LVDS_FIXTURE {
  public:
    explicit RptLvdsTables(int part = k_lvds_part) : RPT_LVDS_FIXTURE(part) {}
};

// Modes 0 to 4 and -1 are all present at once, so each table must pick its own and leave the rest:
// 4 goes to the receiver, 1 and 3 to the DPA receiver, 0 to the transmitter, while 2 and -1 appear
// nowhere.
TEST_F(RptLvdsTables, EachTableTakesTheChannelsOfItsDpaModes) {
    for (const auto& [name, mode] : std::vector<std::pair<std::string, int>>{
             {"m4", 4}, {"m1", 1}, {"m3", 3}, {"m0", 0}, {"m2", 2}, {"none", -1}})
        serdes(name, mode);
    add(CDB_ATOM_TYPE_FF, "not_serdes");
    // A register carrying mode 4 must stay out of the receiver table, so the atom type counts as
    // well as the attribute. Taking the last local node relies on the register having just been
    // added.
    cga_set_enum_data(m_netlist->local_nodes().back(), CGA_ENUM_IO_SERDES_DPA_MODE, 4);
    // Holding the collect method as a member pointer lets one loop check the three tables against
    // the same netlist.
    struct CASE {
        RDB_TABLE_OBJECT* (RPT_COLLECTOR::*collect)();
        const char* name;
        std::vector<std::string> channels;
    };
    const std::vector<CASE> cases = {
        {&RPT_COLLECTOR::collect_lvds_receiver, RDB_LVDS_RX_TABLE_NAME, {"m4"}},
        {&RPT_COLLECTOR::collect_dpa_lvds_receiver, RDB_LVDS_RX_DPA_TABLE_NAME, {"m1", "m3"}},
        {&RPT_COLLECTOR::collect_lvds_transmitter, RDB_LVDS_TX_TABLE_NAME, {"m0"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns the table it gets, hence the unique_ptr.
        std::unique_ptr<RDB_TABLE_OBJECT> t = table(c.collect);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->get_name(), c.name);
        // One row more than the channels, because row 0 holds the titles; the names are therefore
        // read from row 1 on, in the order the channels were added.
        ASSERT_EQ(t->get_number_of_rows(), c.channels.size() + 1);
        for (size_t i = 0; i < c.channels.size(); ++i)
            EXPECT_EQ(t->get_cell_string(i + 1, 0), c.channels[i]);
    }
}

// A channel exists, but in a mode neither table takes. The result is a null table, shown by rows()
// as one "<null>" entry, and not a table with titles only.
TEST_F(RptLvdsTables, NoChannelOfTheModeGivesNoTable) {
    serdes("m2", 2);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_receiver), std::vector<std::string>{"<null>"});
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_transmitter), std::vector<std::string>{"<null>"});
}

// The clock is followed backwards from rx through tree_b and tree_a to the PLL. The Clock cell
// names the direct driver, tree_b, while the PLL cell names the end of the chain. LVDS clock 1
// means counter 2, whose rate is 200 Mbps.
TEST_F(RptLvdsTables, ReceiverClockedThroughClockTreesFromAnLvdsClockOutput) {
    CDB_ATOM_NODE* pll = iopll("pll_io");
    CDB_ATOM_NODE* tree_a = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_a");
    CDB_ATOM_NODE* tree_b = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_b");
    wire(pll, k_lvds_clock_out, 1, tree_a, k_tree_clock);  // LVDS clock 1 is counter 2
    wire(tree_a, 16914, 0, tree_b, k_tree_clock);
    CDB_ATOM_NODE* rx = serdes("rx", 4);
    wire(tree_b, k_tree_out, 0, rx, k_clock);
    wire(input_pin("rx_in"), 114, 0, rx, k_rx_data);
    // A tied port has no driver to name, so the cell shows the constant itself.
    in_of(rx, k_enable)->tie_to_vcc();
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_receiver),
              (std::vector<std::string>{k_rx_title, "rx | tree_b | VCC | 8 | rx_in | 200 Mbps | pll_io"}));
}

// All cases share one netlist and one I/O PLL. The output on which the trace arrives at the PLL
// decides the rate: counter 5 gives 350, LVDS clock 0 gives counter 0 and thus 100, and the DPA
// clock path gives 1600.
TEST_F(RptLvdsTables, RateAndPllOfEachClockSource) {
    CDB_ATOM_NODE* pll = iopll("pll_io");
    CDB_ATOM_NODE* general = add(CDB_ATOM_TYPE_GENERAL_PLL, "pll_gen");
    cga_set_time_data(general, CGA_TIME_VCO_FREQUENCY, mhz("800"));
    // With no VCO value set the PLL is still found, so its name is shown and the rate reads "0
    // Mbps"; "--" is kept for clocks that lead to no PLL.
    CDB_ATOM_NODE* general_no_vco = add(CDB_ATOM_TYPE_GENERAL_PLL, "pll_gen0");
    CDB_ATOM_NODE* tree_counter = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_c5");
    wire(pll, k_counter_out, 5, tree_counter, k_tree_clock);
    CDB_ATOM_NODE* tree_lvds0 = add(CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM, "tree_l0");
    wire(pll, k_lvds_clock_out, 0, tree_lvds0, k_tree_clock);
    CDB_ATOM_NODE* tree_undriven = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_off");
    CDB_ATOM_NODE* tree_loop_a = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_loop_a");
    CDB_ATOM_NODE* tree_loop_b = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_loop_b");
    // Each tree drives the other, so no PLL is ever reached. The trace has to notice the repeat
    // and end with "--"; a plain walk up the drivers would not return.
    wire(tree_loop_a, 16914, 0, tree_loop_b, k_tree_clock);
    wire(tree_loop_b, 16914, 0, tree_loop_a, k_tree_clock);
    CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_FF, "reg");
    // The cases below look this output up by its type, so it must exist beforehand. A mode 2
    // channel serves as its first load.
    wire(pll, k_dpa_clock_out, 0, serdes("dpa_source", 2), k_dpa_clock);  // gives the output 4350

    // The driver and the DPA clock are set apart from each other, so a channel can have its clock
    // open and its DPA clock connected.
    struct CASE {
        const char* what;
        CDB_ATOM_NODE* driver;  // null: clock undriven
        int out_type;
        int mode;
        bool dpa_clock;
        std::string rate;
        std::string pll;
    };
    // The last three cases differ only in mode and DPA clock. With the normal clock open, mode 3
    // falls back to the PLL on the DPA clock, whereas mode 1 shows "--" even though that clock is
    // connected.
    const std::vector<CASE> cases = {
        {"general PLL: its VCO", general, k_pll_out, 4, false, "800 Mbps", "pll_gen"},
        {"general PLL without VCO period", general_no_vco, k_pll_out, 4, false, "0 Mbps", "pll_gen0"},
        {"counter output 5 through a tree", tree_counter, k_tree_out, 4, false, "350 Mbps", "pll_io"},
        {"LVDS clock output 0 is counter 0", tree_lvds0, k_tree_out, 4, false, "100 Mbps", "pll_io"},
        {"tree without a driver", tree_undriven, k_tree_out, 4, false, "--", "--"},
        {"trees feeding each other in a loop", tree_loop_a, k_tree_out, 4, false, "--", "--"},
        {"another driver", other, DB_PORT_REGOUT, 4, false, "--", "--"},
        {"undriven clock, mode 1", nullptr, 0, 1, true, "--", "--"},
        {"undriven clock, mode 3: the DPA clock I/O PLL's VCO", nullptr, 0, 3, true, "1600 Mbps", "pll_io"},
        {"undriven clock, mode 3 without DPA clock", nullptr, 0, 3, false, "--", "--"},
    };
    // The counter gives each channel its own name, since channels of earlier cases stay in the
    // netlist.
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CDB_ATOM_NODE* channel = serdes("ch" + std::to_string(n++), c.mode);
        if (c.driver != nullptr)
            wire(c.driver, c.out_type, 0, channel, k_clock);
        // Several channels hang on the one DPA clock output, so the existing output is connected
        // directly.
        if (c.dpa_clock)
            cdb_connect(pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(k_dpa_clock_out)),
                        in_of(channel, k_dpa_clock));
        // The text functions take the family as an argument; 50 is the family of the fixture's
        // part.
        const auto family = static_cast<DEV_FAMILY_ENUM>(50);
        EXPECT_EQ(rpt_get_lvds_iopll_data_rate_text(channel, family), c.rate);
        EXPECT_EQ(rpt_get_lvds_pll_name_text(channel, family), c.pll);
    }
}

// Covers the three states of a port cell: tied ports read "VCC" or "GND", driven ones name their
// driver, such as bitslip_reg, and open ones read "--". The positive pin is the exception: data
// tied to ground gives "--" and not "GND", because no pin feeds it.
TEST_F(RptLvdsTables, DpaReceiverRowWithTiedAndOpenPorts) {
    CDB_ATOM_NODE* dpa = serdes("dpa", 1);
    in_of(dpa, k_bitslip)->tie_to_vcc();
    in_of(dpa, k_dpa_reset)->tie_to_gnd();
    CDB_ATOM_NODE* tied = serdes("dpa_tied_data", 3);
    in_of(tied, k_rx_data)->tie_to_gnd();
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "bitslip_reg");
    wire(reg, DB_PORT_REGOUT, 0, tied, k_bitslip);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_dpa_lvds_receiver),
              (std::vector<std::string>{k_dpa_title, "dpa | -- | VCC | GND | 8 | -- | -- | --",
                                        "dpa_tied_data | -- | bitslip_reg | -- | 8 | -- | -- | --"}));
}

TEST_F(RptLvdsTables, PositivePins) {
    // A receiver fed by a plain pin, by a logic cell, unconnected; a transmitter reaching two pins.
    CDB_ATOM_NODE* plain_pin = add(CDB_ATOM_TYPE_PIN, "pin_plain");
    CDB_ATOM_NODE* rx_plain = serdes("rx_plain", 4);
    // A pin atom may feed the receiver directly, without an input buffer between them.
    wire(plain_pin, DB_PORT_COMBOUT, 0, rx_plain, k_rx_data);
    CDB_ATOM_NODE* logic = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* rx_logic = serdes("rx_logic", 4);
    // The data input has a driver here, but a logic cell is no pin, so its name must not reach the
    // cell.
    wire(logic, DB_PORT_COMBOUT, 0, rx_logic, k_rx_data);
    CDB_ATOM_NODE* rx_open = serdes("rx_open", 4);
    EXPECT_EQ(rpt_get_lvds_rx_positive_pin_text(rx_plain), "pin_plain");
    EXPECT_EQ(rpt_get_lvds_rx_positive_pin_text(rx_logic), "--");
    EXPECT_EQ(rpt_get_lvds_rx_positive_pin_text(rx_open), "--");

    // This output has three loads: a buffer leading to pad tx_a, the pin tx_b and a register. The
    // expected text is tx_b, so a later pin replaces an earlier one, and the register after it
    // does not clear the result.
    CDB_ATOM_NODE* tx = serdes("tx", 0);
    CDB_ATOM_NODE* pad_a = add(CDB_ATOM_TYPE_IO_PAD, "tx_a");
    CDB_ATOM_NODE* obuf_a = add(CDB_ATOM_TYPE_IO_OBUF, "tx_a~obuf");
    wire(obuf_a, DB_PORT_BOUNDARY_DATA_OUT, 0, pad_a, DB_PORT_DATA_IN);
    wire(tx, k_tx_data, 0, obuf_a, 9);
    wire(tx, k_tx_data, 0, add(CDB_ATOM_TYPE_PIN, "tx_b"), 20);
    wire(tx, k_tx_data, 0, add(CDB_ATOM_TYPE_FF, "tx_reg"), DB_PORT_DATA_IN);
    EXPECT_EQ(rpt_get_lvds_tx_positive_pin_text(tx), "tx_b");
    // Drives the same buffer through another input type, 22 where tx used 9. Both inputs must lead
    // on to the pad tx_a.
    CDB_ATOM_NODE* tx_only_buffer = serdes("tx_buf", 0);
    wire(tx_only_buffer, k_tx_data, 0, obuf_a, 22);
    EXPECT_EQ(rpt_get_lvds_tx_positive_pin_text(tx_only_buffer), "tx_a");
    EXPECT_EQ(rpt_get_lvds_tx_positive_pin_text(serdes("tx_open", 0)), "--");
}

TEST_F(RptLvdsTables, BrokenNetlistsAreInternalErrors) {
    CDB_ATOM_NODE* pll = iopll("pll_io");
    CDB_ATOM_NODE* tree = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree");
    // Only LVDS clock outputs 0 and 1 map to a counter, so index 2 is the first that breaks the
    // condition.
    wire(pll, k_lvds_clock_out, 2, tree, k_tree_clock);
    CDB_ATOM_NODE* rx = serdes("rx", 4);
    wire(tree, k_tree_out, 0, rx, k_clock);
    const auto family = static_cast<DEV_FAMILY_ENUM>(50);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_lvds_iopll_data_rate_text(rx, family)), "index <= 1");
    CDB_ATOM_NODE* tree_other = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree_other");
    // The trace does arrive at the PLL, but on an output type that stands for no counter. Asking
    // just for the PLL's name raises the error too, so the output is checked there as well.
    wire(pll, 4542, 0, tree_other, k_tree_clock);
    CDB_ATOM_NODE* rx_other = serdes("rx_other", 4);
    wire(tree_other, k_tree_out, 0, rx_other, k_clock);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_lvds_pll_name_text(rx_other, family)),
              "Unexpected IOPLL port type");
    // The trace has to start at a clock tree or PHY clock atom; a channel is refused. The uneven
    // spacing around the operators belongs to the condition's text and must match exactly.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_trace_lvds_clock_tree_to_iopll(rx, family)),
              "atom->get_atom_type() == CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM || atom->get_atom_type() == "
              "CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM ||atom->get_atom_type()== "
              "CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_dpa_clock_iopll(pll)), "atom->is_io_serdes_dpa()");
    // A PLL lacks the transmitter's data output altogether, which is an error, unlike a
    // transmitter whose output is merely unconnected and reads "--".
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_lvds_tx_positive_pin_text(pll)), "oterm");
    // A DPA clock input driven by something other than an I/O PLL.
    CDB_ATOM_NODE* rx3 = serdes("rx3", 3);
    // Mode 3 with an open clock takes the DPA clock path, which accepts an I/O PLL only. The
    // register drives through the proper output type, so it is the atom type that fails.
    wire(add(CDB_ATOM_TYPE_FF, "reg"), k_dpa_clock_out, 0, rx3, k_dpa_clock);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_lvds_iopll_data_rate_text(rx3, family)), "iopll->is_iopll()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_lvds_rx_positive_pin_text(nullptr)), "atom");
}

// No DPA channel is added, so that panel has no table and nothing is filed for it, while the other
// two are found.
TEST_F(RptLvdsTables, PanelsAreFiledUnlessSkipped) {
    serdes("rx", 4);
    serdes("tx", 0);
    EXPECT_NE(file_panel(RPT_PANEL_LVDS_RECEIVER, RDB_LVDS_RX_TABLE_NAME), nullptr);
    EXPECT_NE(file_panel(RPT_PANEL_LVDS_TRANSMITTER, RDB_LVDS_TX_TABLE_NAME), nullptr);
    EXPECT_EQ(file_panel(RPT_PANEL_DPA_LVDS_RECEIVER, RDB_LVDS_RX_DPA_TABLE_NAME), nullptr);
    // A fresh folder, or the receiver panel filed above would still be found and hide the effect
    // of the setting.
    m_results = std::make_unique<RDB_FOLDER_OBJECT>("Fitter");
    cfg_set_on("skip_lvds_rpt_summary");
    EXPECT_EQ(file_panel(RPT_PANEL_LVDS_RECEIVER, RDB_LVDS_RX_TABLE_NAME), nullptr);
    // The setting outlives the test unless removed. The check above is an EXPECT, which does not
    // return on failure, so this line is reached either way.
    cfg_unset("skip_lvds_rpt_summary");
}

class RptLvdsTablesTervalunde : public RptLvdsTables {
  public:
    RptLvdsTablesTervalunde() : RptLvdsTables(k_tervalunde_part) {}
};

// Same flow as the receiver test on family 50, but with that family's own PLL type, channel clock
// port, mode attribute and a PHY clock in place of the trees.
TEST_F(RptLvdsTablesTervalunde, PhyClockChainAndTheFamilysAttributes) {
    CDB_ATOM_NODE* pll = add(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "pll_io");
    // The value set here is the one the Data Rate cell must show: 625 becomes "625 Mbps".
    cga_set_time_data(pll, 34, mhz("625"));
    CDB_ATOM_NODE* phy = add(CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM, "phy");
    // The first input is brought up but left undriven, so the trace has to go on to the second one
    // to find the PLL.
    in_of(phy, k_phyclk_in);
    wire(pll, k_lvds_clock_out, 0, phy, k_phyclk_second_in);
    // The third argument picks the attribute that holds the mode. On this family only channels
    // with the TOP attribute are listed, so "ignored", with the same mode 4 under the default one,
    // must not add a row.
    CDB_ATOM_NODE* rx = serdes("rx", 4, CGA_ENUM_IO_SERDES_DPA_TOP_MODE);
    wire(phy, k_lvds_clock_out, 0, rx, k_clock_28);
    serdes("ignored", 4);  // the other families' attribute
    CDB_ATOM_NODE* dpa = serdes("dpa", 1, CGA_ENUM_IO_SERDES_DPA_TOP_MODE);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_receiver),
              (std::vector<std::string>{k_rx_title, "rx | phy | -- | 8 | -- | 625 Mbps | pll_io"}));
    // Family 28 has no DPA flag but its DPA table.
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_dpa_lvds_receiver),
              (std::vector<std::string>{k_dpa_title, "dpa | -- | -- | -- | 8 | -- | -- | --"}));
    (void)dpa;
}

class RptLvdsTablesUnsupported : public RptLvdsTables {
  public:
    RptLvdsTablesUnsupported() : RptLvdsTables(k_unsupported_part) {}
};

TEST_F(RptLvdsTablesUnsupported, OneDebugLineAndNoTable) {
    // One channel for each table, so the null results come from the device being refused and not
    // from an empty netlist.
    serdes("rx", 4);
    serdes("dpa", 1);
    msg_clear_debug_lines();
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_receiver), std::vector<std::string>{"<null>"});
    EXPECT_EQ(debug_texts(),
              std::vector<std::string>{"This report doesn't support LVDS display for this device yet."});
    // Cleared again so that the second comparison sees the DPA line alone. Each refusal writes
    // exactly one line, with its own wording.
    msg_clear_debug_lines();
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_dpa_lvds_receiver), std::vector<std::string>{"<null>"});
    EXPECT_EQ(debug_texts(),
              std::vector<std::string>{"This report doesn't support DPA-LVDS display for this device yet."});
}

}  // namespace rpt_lvds_tables_test
