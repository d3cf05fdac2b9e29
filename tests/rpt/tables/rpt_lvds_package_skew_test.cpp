// The LVDS package-skew compensation tables: channels grouped by the PLL that clocks them (I/O PLL
// groups through clock trees and PHY clocks, general-PLL groups through slow clock buffers), the
// additions averaged over the migration chain, the group summaries with accumulators that run on across
// groups, and the message pair for uniform pin delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "rpt_lvds_fixture.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "testkit.h"

namespace rpt_lvds_package_skew_test {

using namespace rpt_lvds_fixture;

// KVS_LVDS2_F64 (family 50), migrating to KVS_LVDS2_M1 and KVS_LVDS2_M2; pins A1..A5 at pads 95..99.
// Delays (ps) per package:  A1   A2   A3   A4   A5   max
//   own                    100   40   70   10   25   100
//   M1                     120   60   30   --   --   120
//   M2                      80   20   --   50   --    80
// Additions averaged over the parts that have the delay: A1 0 (delay 100), A2 60 (40), A3 60 (50),
// A4 60 (30), A5 75 (25).
constexpr int k_migration_part = 151;
constexpr int k_no_migration_part = 51;  // KVS_LVDS1_F64: parasitic delays, maximum 35
constexpr int k_no_delay_part = 18;      // KVS_PAD1_N64, family 50: no pin delays at all
constexpr int k_gid = 95;                // the pad of pin A1

const std::string k_rx_title =
    "Name | Pin | Recommended Trace Delay Addition | Estimated Sampling Window Reduction";
const std::string k_tx_title = "Name | Pin | Recommended Trace Delay Addition | Estimated TCCS Reduction";

std::string row(const std::string& name, const std::string& pin, const std::string& addition) {
    return name + " | " + pin + " | " + addition + " |  ";
}
std::string summary(const std::string& gain) {
    return "  |   |   | " + gain;
}

class RptLvdsPackageSkew : public RPT_LVDS_FIXTURE {
  public:
    explicit RptLvdsPackageSkew(int part = k_migration_part) : RPT_LVDS_FIXTURE(part) {}

    // An I/O PLL's LVDS clock into a clock tree driving receivers on the pins (A<n>, pin index n - 1).
    void rx_group(const std::string& pll_name, const std::vector<std::pair<std::string, int>>& channels) {
        CDB_ATOM_NODE* pll = iopll(pll_name);
        CDB_ATOM_NODE* tree = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, pll_name + "_tree");
        wire(pll, k_lvds_clock_out, 0, tree, k_tree_clock);
        for (const auto& [name, pin] : channels) {
            CDB_ATOM_NODE* channel = serdes(name, 4);
            wire(tree, k_tree_out, 0, channel, k_clock);
            if (pin >= 0)
                wire(input_pin(name + "_p", k_gid + pin), 114, 0, channel, k_rx_data);
            else
                in_of(channel, k_rx_data)->tie_to_vcc();
        }
    }
    // A transmitter on a clock tree, its data output to the pin (pin index).
    CDB_ATOM_NODE* tx_channel(const std::string& name, CDB_ATOM_NODE* clock, int pin, int mode_attribute,
                              int clock_out) {
        CDB_ATOM_NODE* channel = serdes(name, 0, mode_attribute);
        wire(clock, clock_out, 0, channel, k_clock);
        wire(channel, k_tx_data, 0, output_pin(name + "_p", k_gid + pin), 9);
        return channel;
    }
    // A general PLL of the VCO frequency into a clock buffer; the buffer.
    CDB_ATOM_NODE* general_pll_buffer(const std::string& name, const BIG_TIME& vco) {
        CDB_ATOM_NODE* pll = add(CDB_ATOM_TYPE_GENERAL_PLL, name);
        cga_set_time_data(pll, CGA_TIME_VCO_FREQUENCY, vco);
        CDB_ATOM_NODE* buffer = add(CDB_ATOM_TYPE_CLKBUF, name + "_buf");
        wire(pll, k_pll_out, 0, buffer, DB_PORT_CLKBUF_IN);
        return buffer;
    }
};

TEST_F(RptLvdsPackageSkew, ReceiverIoPllGroupsWithAccumulatorsRunningOn) {
    rx_group("pll1", {{"a", 0}, {"b", 1}});
    rx_group("pll2", {{"c", 2}, {"d", 4}});
    rx_group("pll3", {{"tied", -1}});
    rx_group("pll4", {{"e", 3}});
    msg_clear_debug_lines();
    EXPECT_EQ(
        rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
        (std::vector<std::string>{
            k_rx_title, row("a", "a_p", "0ps"), row("b", "b_p", "60ps"),
            // offsets 1 -60, 2 0
            summary("60ps"), row("c", "c_p", "60ps"), row("d", "d_p", "75ps"),
            // d's offsets -25 and -10 against c; the extremes of pll1's group stay: 60 - 10
            summary("50ps"), row("tied", "--", "0ps"), summary("-"), row("e", "e_p", "60ps"), summary("-")}));
    const std::vector<std::string> lines = debug_texts();
    for (const char* excluded :
         {"Excluding this mig part as PIN_TRACE_DELAY could not be found. pin_id=2, pin_name=P2, "
          "mig_part_id=2",
          "Excluding this mig part as PIN_TRACE_DELAY could not be found. pin_id=3, pin_name=NOT_FOUND, "
          "mig_part_id=1",
          "Excluding this mig part as PIN_TRACE_DELAY could not be found. pin_id=4, pin_name=P4, "
          "mig_part_id=1",
          "Excluding this mig part as PIN_TRACE_DELAY could not be found. pin_id=4, pin_name=P4, "
          "mig_part_id=2"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), excluded), 1) << excluded;
}

TEST_F(RptLvdsPackageSkew, ReceiverGeneralPllGroupThroughSlowClockBuffers) {
    CDB_ATOM_NODE* slow = general_pll_buffer("gpll", mhz("1000"));  // 1000 ps, twice 2000 > 840
    CDB_ATOM_NODE* fast = general_pll_buffer("fast", mhz("3000"));  // 333 ps, twice 666
    for (CDB_ATOM_NODE* buffer : {slow, fast}) {
        CDB_ATOM_NODE* receiver = add(CDB_ATOM_TYPE_LVDS_RX, buffer->get_hpath() + "_rx");
        wire(buffer, k_pll_out, 0, receiver, 71);
        wire(input_pin(receiver->get_hpath() + "_p", k_gid + 3), 114, 0, receiver, 20);
    }
    // The PLL's own row shows its reference clock pin.
    CDB_ATOM_NODE* pll = in_of(slow, DB_PORT_CLKBUF_IN)->get_source()->get_atom();
    wire(input_pin("ref_clk", k_gid), 114, 0, pll, DB_PORT_CLK);
    // A receiver without its data input is no channel.
    CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_LVDS_RX, "no_data");
    wire(general_pll_buffer("gpll2", mhz("1000")), k_pll_out, 0, other, 71);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
              (std::vector<std::string>{k_rx_title, row("gpll_buf_rx", "gpll_buf_rx_p", "60ps"),
                                        // offsets 100 - 30 = 70 and 100 - 90 = 10
                                        row("gpll", "ref_clk", "0ps"), summary("60ps")}));
}

TEST_F(RptLvdsPackageSkew, AGeneralPllGroupAfterIoPllGroupsStartsFromNothingAndReadsDataInputsInOrder) {
    rx_group("pll1", {{"a", 0}, {"b", 1}});
    CDB_ATOM_NODE* buffer = general_pll_buffer("gpll", mhz("1000"));
    CDB_ATOM_NODE* receiver = add(CDB_ATOM_TYPE_LVDS_RX, "gpll_rx");
    wire(buffer, k_pll_out, 0, receiver, 71);
    // Of the data inputs 20, 3377 and 7, the first connected one names the pin.
    wire(input_pin("gpll_rx_p", k_gid + 3), 114, 0, receiver, 20);
    wire(input_pin("later_p", k_gid + 2), 114, 0, receiver, 3377);
    wire(input_pin("last_p", k_gid + 4), 114, 0, receiver, 7);
    CDB_ATOM_NODE* pll = in_of(buffer, DB_PORT_CLKBUF_IN)->get_source()->get_atom();
    wire(input_pin("ref_clk", k_gid), 114, 0, pll, DB_PORT_CLK);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
              (std::vector<std::string>{k_rx_title, row("a", "a_p", "0ps"), row("b", "b_p", "60ps"),
                                        summary("60ps"), row("gpll_rx", "gpll_rx_p", "60ps"),
                                        row("gpll", "ref_clk", "0ps"), summary("60ps")}));
}

TEST_F(RptLvdsPackageSkew, TransmitterGroupsOfTreesNeighboursAndPhyClocks) {
    // A tree with a neighbour tree: three channels give a number.
    CDB_ATOM_NODE* pll1 = iopll("pll1");
    CDB_ATOM_NODE* tree = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree");
    CDB_ATOM_NODE* neighbour = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "neighbour");
    wire(pll1, k_lvds_clock_out, 0, tree, k_tree_clock);
    wire(tree, 16912, 0, neighbour, k_tree_clock);
    tx_channel("t1", tree, 0, CGA_ENUM_IO_SERDES_DPA_MODE, k_tree_out);
    tx_channel("n1", neighbour, 1, CGA_ENUM_IO_SERDES_DPA_MODE, k_tree_out);
    tx_channel("n2", neighbour, 2, CGA_ENUM_IO_SERDES_DPA_MODE, k_tree_out);
    wire(tree, k_tree_out, 0, serdes("rx_on_tree", 4), k_clock);
    // Two PHY clocks: two channels give "-".
    CDB_ATOM_NODE* pll2 = iopll("pll2");
    CDB_ATOM_NODE* phy = add(CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM, "phy");
    CDB_ATOM_NODE* phy_next = add(CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM, "phy_next");
    wire(pll2, k_lvds_clock_out, 0, phy, 9225);
    wire(phy, 11296, 0, phy_next, 9280);
    tx_channel("p1", phy, 3, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, k_lvds_clock_out);
    tx_channel("p2", phy_next, 4, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, k_lvds_clock_out);
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_tx),
              (std::vector<std::string>{
                  k_tx_title, row("t1", "t1_p", "0ps"), row("n1", "n1_p", "60ps"), row("n2", "n2_p", "60ps"),
                  // offsets 1 -60 and -50, 2 0 and 10
                  summary("50ps"), row("p1", "p1_p", "60ps"), row("p2", "p2_p", "75ps"), summary("-")}));
}

TEST_F(RptLvdsPackageSkew, TransmitterGeneralPllGroupRowsForSuccessors) {
    CDB_ATOM_NODE* buffer = general_pll_buffer("gpll", mhz("1000"));
    auto old_tx = [&](const std::string& name, bool successor, int pin) {
        CDB_ATOM_NODE* tx = add(CDB_ATOM_TYPE_LVDS_TX, name);
        wire(buffer, k_pll_out, 0, tx, 581);
        CDB_ATOM_NODE* next = successor ? add(CDB_ATOM_TYPE_LVDS_TX_SUCCESSOR, name + "_out") : tx;
        if (successor)
            wire(tx, 3, 0, next, 20);
        wire(next, 3, 0, output_pin(name + "_p", k_gid + pin), 9);
    };
    old_tx("tx_a", true, 1);
    old_tx("tx_b", false, 0);
    // Clocked on another input: no channel.
    wire(buffer, k_pll_out, 0, add(CDB_ATOM_TYPE_LVDS_TX, "tx_other"), 7);
    EXPECT_EQ(
        rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_tx),
        (std::vector<std::string>{k_tx_title, row("tx_a_out", "tx_a_p", "60ps"), row("tx_b", "tx_b_p", "0ps"),
                                  // offsets 60 and 0 against the first row, the reference
                                  summary("60ps")}));
}

TEST_F(RptLvdsPackageSkew, WithoutSkewFlagOnlyTheTitleRowAndNothingIsFiled) {
    rx_group("pll1", {{"a", 0}, {"b", 1}});
    cfg_set_off("enable_display_package_skew_compensation_reporting");
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
              std::vector<std::string>{k_rx_title});
    EXPECT_EQ(
        file_panel(RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX, RDB_LVDS_RX_PKG_SKEW_COMPENSATION_TABLE_NAME),
        nullptr);
    cfg_unset("enable_display_package_skew_compensation_reporting");
    EXPECT_NE(
        file_panel(RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX, RDB_LVDS_RX_PKG_SKEW_COMPENSATION_TABLE_NAME),
        nullptr);
}

TEST_F(RptLvdsPackageSkew, BrokenNetlistsAreInternalErrors) {
    CDB_ATOM_NODE* pll = iopll("pll");
    CDB_ATOM_NODE* tree = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "tree");
    wire(pll, k_lvds_clock_out, 0, tree, k_tree_clock);
    wire(tree, k_tree_out, 0, serdes("no_mode", -1), k_clock);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_tx)),
              "cga_current_interface()->get_enum_data(connected_atom, CGA_ENUM_IO_SERDES_DPA_MODE, &mode)");
    RDB_TABLE_OBJECT table_object("t");
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(with_collector([&](RPT_COLLECTOR& collector) {
                  return collector.add_package_skew_row(pll, nullptr, &table_object, true, false, a, b, c, d,
                                                        e, f);
              })),
              "ref_tccs_node !=0");
    uint32_t location = 0;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_package_skew_tx_pin_text(pll, location)), "oterm != 0");
}

TEST_F(RptLvdsPackageSkew, SummaryCellsAndClockBufferPeriods) {
    EXPECT_EQ(rpt_new_package_skew_summary_cells(10, -60, 0, -10, "ps"),
              (std::vector<std::string>{" ", " ", " ", "60ps"}));
    EXPECT_EQ(rpt_new_package_skew_summary_cells(0, 0, 30, 0, "ps"),
              (std::vector<std::string>{" ", " ", " ", "-30ps"}));
    // The limit is on twice the period: 420 ps is not above it, 421 ps is.
    for (const auto& [period, exceeds] :
         std::vector<std::pair<int, bool>>{{420, false}, {421, true}, {1000, true}}) {
        SCOPED_TRACE(period);
        const BIG_TIME vco = BIG_TIME::from_raw_ps(static_cast<uint64_t>(period), true);
        EXPECT_EQ(rpt_clkbuf_period_exceeds_limit(general_pll_buffer("p" + std::to_string(period), vco)),
                  exceeds);
    }
    // A buffer fed by something else than a general PLL keeps a period of 0.
    CDB_ATOM_NODE* buffer = add(CDB_ATOM_TYPE_CLKBUF, "pin_buf");
    wire(add(CDB_ATOM_TYPE_PIN, "clk"), 0, 0, buffer, DB_PORT_CLKBUF_IN);
    EXPECT_FALSE(rpt_clkbuf_period_exceeds_limit(buffer));
    BIG_TIME period = BIG_TIME::from_raw_ps(0);
    EXPECT_EQ(rpt_get_lvds_data_rate_text(general_pll_buffer("p800", mhz("800")), period), "800 Mbps");
    EXPECT_EQ(period.get_time_value(), 1250);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_clkbuf_period_exceeds_limit(add(CDB_ATOM_TYPE_CLKBUF, "open_buf"))),
              "source_atom != 0");
}

TEST_F(RptLvdsPackageSkew, MigrationChainIsThePartAndItsMigrationParts) {
    EXPECT_EQ(rpt_get_migration_part_count(), 3);
}

class RptLvdsPackageSkewNoMigration : public RptLvdsPackageSkew {
  public:
    RptLvdsPackageSkewNoMigration() : RptLvdsPackageSkew(k_no_migration_part) {}
};

TEST_F(RptLvdsPackageSkewNoMigration, OwnPackageMaximumLessThePadsDelay) {
    EXPECT_EQ(rpt_get_migration_part_count(), 0);
    // Pads P0 and P1A: parasitic delays 10 and 20 of a maximum of 35 (P1B's).
    rx_group("pll1", {{"a", 0}, {"b", 1}});
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
              (std::vector<std::string>{k_rx_title, row("a", "a_p", "25ps"), row("b", "b_p", "15ps"),
                                        summary("10ps")}));
    // The old way has no delay for A3 (the unnamed pad's pin): the channel's own pin must have one.
    rx_group("pll2", {{"c", 3}});
    cfg_set_off("rpt_lvds_use_new_pin_delays");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx)),
              "pin_trace_delay!=CDB_ILLEGAL_TSM_DELAY");
    cfg_unset("rpt_lvds_use_new_pin_delays");
}

class RptLvdsPackageSkewNoDelays : public RptLvdsPackageSkew {
  public:
    RptLvdsPackageSkewNoDelays() : RptLvdsPackageSkew(k_no_delay_part) {}
};

TEST_F(RptLvdsPackageSkewNoDelays, MessagePairUnlessThePreliminaryDelaysAreWanted) {
    rx_group("pll1", {{"a", -1}, {"b", -1}});
    EXPECT_EQ(rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
              (std::vector<std::string>{"Messages",
                                        "Package pin trace delays are not available for this device."}));
    cfg_set_on("enable_display_package_skew_compensation_reporting_using_prelim_pin_delay");
    EXPECT_EQ(
        rows(&RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx),
        (std::vector<std::string>{k_rx_title, row("a", "--", "0ps"), row("b", "--", "0ps"), summary("0ps")}));
    cfg_unset("enable_display_package_skew_compensation_reporting_using_prelim_pin_delay");
}

}  // namespace rpt_lvds_package_skew_test
