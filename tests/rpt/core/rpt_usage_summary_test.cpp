// The resource usage summary: its table, the walk's fan-out and register measures and the rows they
// give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_usage_summary.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_usage_summary_test {

using kv_test_support::rpt_add_atom;
using kv_test_support::rpt_first_output;

using kv_test_support::rows_of;

// The second cell of the row whose first cell is the label; "<none>" without such a row.
std::string value_of(const RDB_TABLE_OBJECT& table, const std::string& label) {
    // The header in row 0 is searched too, and the first match wins. The label must equal the cell
    // exactly, so an indented row is found only with its tabs and indent in the label, as
    // rpt_summary_label() or tab() build them.
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        if (table.get_cell_string(r, 0) == label)
            return table.get_cell_string(r, 1);
    // A text instead of an empty string keeps a missing row apart from a row whose second cell is
    // empty.
    return "<none>";
}

// Base of the summary fixtures: a derived fixture passes its own part number up and inherits
// collect(), so the tests differ in device and netlist but build their tables the same way.
class RptUsageSummary : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    explicit RptUsageSummary(int part = 1) : RPT_REPORT_FIXTURE(part) {}

    // The summary of the sample, or of the netlist given in place of the sample's.
    std::unique_ptr<RDB_TABLE_OBJECT> collect(CDB_ATOM_NETLIST* netlist = nullptr, bool flag = true,
                                              CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        // The collector is given the facade, not a netlist, so a test's netlist has to be put into
        // the chip entry for the duration of the call. The sample's pointer is kept for putting
        // back.
        CDB_CHIP_DB_ENTRY* chip = CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section());
        CDB_ATOM_NETLIST* sample = chip->get_atom_netlist();
        if (netlist != nullptr)
            chip->set_atom_netlist(netlist);
        // The device info is built anew on each call from the facade's current families, so a test
        // that changes the family between calls gets matching info. A test that needs the two to
        // differ has to make its own collector.
        RPT_DEVICE_INFO info;
        info.set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
        RDB_OBJECT* table = nullptr;
        {
            // The block ends the collector while the given netlist is still the chip's; only then
            // is the sample put back.
            RPT_COLLECTOR collector(m_facade, &info, mode);
            table = collector.collect_resource_usage_summary_alm_based(flag);
        }
        // The given netlist is usually a local of the test, so the chip must not keep pointing at
        // it after this call.
        if (netlist != nullptr)
            chip->set_atom_netlist(sample);
        // The cast turns a null result into a null pointer, which is how a test sees that no table
        // was made. The caller owns the table.
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(table));
    }
};

TEST_F(RptUsageSummary, TheSamplesTableHasItsNameHeaderAndTheAlmBlockWithoutMacrocells) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Fitter Resource Usage Summary");
    // Row 0 is the header and row 1 the first data row; the ASSERT stops the test before either is
    // read from a shorter table.
    ASSERT_GE(table->get_number_of_rows(), 2u);
    EXPECT_EQ(rows_of(*table)[0], std::string(RDB_RESOURCE) + " | " + RDB_USAGE + " | " + RDB_PERCENTAGE);
    // The device offers no element 252 nor LABs: neither row, the ALM count row first.
    EXPECT_EQ(table->get_cell_string(1, 0), RDB_LU_ALM_NEEDED);
}

// KVS_MC1_T100 offers 512 macrocells (element 252).
class RptMacrocellSummary : public RptUsageSummary {
  protected:
    // Only the part differs from the base fixture, so the element row tested below comes from the
    // device and not from the netlist.
    RptMacrocellSummary() : RptUsageSummary(14) {}
};

TEST_F(RptMacrocellSummary, TheElementRowOfMacrocellsComesFirst) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->get_number_of_rows(), 2u);
    // The sample uses none of the 512, so the row reads 0 / 512 and 0 %. Since it is row 1, it
    // stands directly below the header.
    EXPECT_EQ(rows_of(*table)[1],
              rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(252)) + "s | 0 / 512 | 0 %");
}

TEST_F(RptUsageSummary, WithoutACurrentDeviceThereIsNoTable) {
    // The part has to be read before the device is destroyed; it is needed to create the same
    // device again.
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(collect(), nullptr);
    // The device is created again so that the fixture's TearDown() and later code find a current
    // device as they did before this test.
    ASSERT_TRUE(DMGR_UTILITY::create_device(part));
}

// Worked by hand on three atoms, so that each of the four rows can be checked without the
// measuring helper used further down.
TEST_F(RptUsageSummary, FanOutRowsShowMaximumHighestNonGlobalTotalAndAverage) {
    CDB_ATOM_NETLIST netlist;
    // a -> b, c; b -> c; c drives nothing
    CDB_ATOM_NODE* a = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* b = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* c = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    cdb_connect(rpt_first_output(a), b->get_input_term(0));
    cdb_connect(rpt_first_output(a), c->get_input_term(0));
    cdb_connect(rpt_first_output(b), c->get_input_term(1));
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    // a reaches 2 atoms, b reaches 1 and c none: the maximum is 2, the total 2 + 1 + 0 = 3 and the
    // average 3 / 3 atoms = 1.00. No input is global, so the highest non-global fan-out equals the
    // maximum.
    EXPECT_EQ(value_of(*table, RDB_MAX_FANOUT), "2");
    EXPECT_EQ(value_of(*table, RDB_HIGHEST_NONGLOBAL_FANOUT), "2");
    EXPECT_EQ(value_of(*table, RDB_TOTAL_FANOUT), "3");
    EXPECT_EQ(value_of(*table, RDB_AVERAGE_FANOUT), "1.00");
}

// Atoms exist but nothing is connected: the rows are left out altogether instead of showing 0, and
// the average does not appear as 0.00 either.
TEST_F(RptUsageSummary, ANetlistWithoutFanOutHasNoFanOutRows) {
    CDB_ATOM_NETLIST netlist;
    rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    for (const char* label :
         {RDB_MAX_FANOUT, RDB_HIGHEST_NONGLOBAL_FANOUT, RDB_TOTAL_FANOUT, RDB_AVERAGE_FANOUT})
        EXPECT_EQ(value_of(*table, label), "<none>") << label;
}

TEST_F(RptUsageSummary, OnlyGlobalDestinationsGiveNoHighestNonGlobalRow) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* source = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(source), reg->get_input_term_by_type(DB_PORT_CLK));
    // The global kind on the register's clock input takes this destination out of the non-global
    // figure. The maximum still counts it, so the one row shows 1 while the other is missing.
    reg->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(5);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_MAX_FANOUT), "1");
    EXPECT_EQ(value_of(*table, RDB_HIGHEST_NONGLOBAL_FANOUT), "<none>");
}

// The fan-out and global figures as each atom's outputs give them one measure at a time: the flattened
// walk's atoms, their distinct destination atoms, the non-global fan-out and destinations of every
// output not on a router-created wire, the outputs that reach a global input and the global clocks
// reached.
struct FANOUT_FIGURES {
    // max is taken per atom, over the sum of its outputs, while highest_non_global is taken per
    // single output. For an atom with several outputs the two can therefore differ even without a
    // global input.
    int atoms = 0, max = 0, highest_non_global = 0, global_signals = 0, global_clocks = 0;
    int64_t total = 0;
};

// Computes the expected figures the slow way, one output and one measure at a time, so that the
// table's rows can be compared with a second, simpler calculation over the same netlist.
FANOUT_FIGURES fanout_figures_of(const RPT_COLLECTOR& collector, const CDB_ATOM_NETLIST& netlist) {
    FANOUT_FIGURES f;
    // The flattened walk also visits the atoms inside the black boxes' child netlists, so both the
    // atom count and the total cover the whole hierarchy.
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        ++f.atoms;
        // Added before the skip below: a router-created wire counts as an atom and adds its
        // fan-out to the total, and so enters the average, but it takes no part in the maximum,
        // the non-global figure or the global counts.
        f.total += static_cast<int64_t>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN));
        if (CUT_LCELL_UTIL::atom_is_router_created_wire(atom))
            continue;
        // Sums the destinations of all outputs of this atom, because the maximum is a per-atom
        // figure.
        int destinations = 0;
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out) {
            // Starts at 0 for each output, so that what is added to destinations is this output's
            // share alone.
            int all = 0;
            f.highest_non_global = std::max(f.highest_non_global, rpt_get_non_global_fanout(*out, all));
            destinations += all;
            f.global_signals += collector.clkbuf_output_feeds_global(*out) ? 1 : 0;
        }
        f.max = std::max(f.max, destinations);
        // Only the first counter, the global clocks, is wanted and runs on from atom to atom. The
        // other four start at zero for each atom and are dropped.
        int unused[4] = {};
        collector.count_used_clock_regions(DMGR_UTILITY::get_current_device(), atom, f.global_clocks,
                                           unused[0], unused[1], unused[2], unused[3], true);
    }
    return f;
}

// The second cell of the row after the one whose first cell is the label.
std::string value_after(const RDB_TABLE_OBJECT& table, const std::string& label) {
    for (size_t r = 0; r + 1 < table.get_number_of_rows(); ++r)
        if (table.get_cell_string(r, 0) == label)
            return table.get_cell_string(r + 1, 1);
    return "<none>";
}

// Outputs reaching one atom twice, more than sixteen atoms, a black box's partition both ways, a box
// with an empty partition, a boundary port at the top, router-created wires and clock buffers.
struct HIERARCHY {
    // The black boxes in top are given the addresses of child and empty, so the object has to stay
    // alive and in its place as long as top is walked.
    CDB_ATOM_NETLIST top, child, empty;
    std::vector<CDB_ATOM_NODE*> wide_registers;  // driven by one output, some of them twice

    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type) { return rpt_add_atom(netlist, type); }
    static void connect(CDB_ATOM_NODE* from, CDB_ATOM_ITERM* to) { cdb_connect(rpt_first_output(from), to); }
    // Gives the register's clock input, marked with the global kind if one is given. Kind 0 leaves
    // the input as it is, which the wide registers use for a plain, non-global clock connection.
    static CDB_ATOM_ITERM* clock_of(CDB_ATOM_NODE* reg, int global_kind) {
        CDB_ATOM_ITERM* clk = reg->get_input_term_by_type(DB_PORT_CLK);
        if (global_kind != 0)
            clk->set_global_kind(global_kind);
        return clk;
    }

    // Creates the atoms of the top netlist first and wires them by name afterwards, then builds
    // the child and attaches it to its box. The connections decide which special case each atom
    // stands for.
    HIERARCHY() {
        CDB_ATOM_NODE* in = add(top, CDB_ATOM_TYPE_IO_PAD);
        in->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        CDB_ATOM_NODE* clk = add(top, CDB_ATOM_TYPE_IO_PAD);
        clk->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        auto* box = static_cast<CDB_ATOM_BLACKBOX*>(add(top, CDB_ATOM_TYPE_BLACKBOX));
        // The ports are later addressed by the order in which they are added: d is 0, q is 1 and
        // clk is 2. The child's boundary ports are created with the same numbers, so the order of
        // these three calls must match them.
        box->add_port("d", CDB_PORT_INPUT);
        box->add_port("q", CDB_PORT_OUTPUT);
        box->add_port("clk", CDB_PORT_INPUT);
        CDB_ATOM_NODE* l1 = add(top, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* l2 = add(top, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* wire = add(top, CDB_ATOM_TYPE_LCELL_COMB);
        // The flag makes this logic cell a router-created wire: fan-out is followed through it to
        // what it feeds, and it has no maximum of its own.
        wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        CDB_ATOM_NODE* l3 = add(top, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* clkbuf = add(top, CDB_ATOM_TYPE_CLKBUF);
        CDB_ATOM_NODE* selected = add(top, CDB_ATOM_TYPE_CLKBUF);
        CDB_ATOM_NODE* wide = add(top, CDB_ATOM_TYPE_LCELL_COMB);
        auto* empty_box = static_cast<CDB_ATOM_BLACKBOX*>(add(top, CDB_ATOM_TYPE_BLACKBOX));
        empty_box->add_port("d", CDB_PORT_INPUT);
        empty_box->set_child_netlist(&empty);
        // Top has no parent netlist, so nothing drives this port from outside; it is there as a
        // source that feeds l4 inside.
        CDB_ATOM_BOUNDARY_PORT* top_port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
        top.add_node(top_port);
        CDB_ATOM_NODE* l4 = add(top, CDB_ATOM_TYPE_LCELL_COMB);

        // The pad's signal enters the box at port 0 and goes on through P0 to C1 and C2 in the
        // child.
        connect(in, box->get_iterm_of_port(0));
        // Two inputs of the same atom: l1 has to count once as a destination of the pad. The box's
        // output does the same to l2 below, with the partition's border in between.
        connect(in, l1->get_input_term(0));
        connect(in, l1->get_input_term(1));
        connect(clk, box->get_iterm_of_port(2));
        cdb_connect(box->get_oterm_of_port(1), l2->get_input_term(0));
        cdb_connect(box->get_oterm_of_port(1), l2->get_input_term(1));
        // This buffer has no clock select input, unlike the one named selected, which gets one
        // below; the non-global count treats the two differently.
        cdb_connect(box->get_oterm_of_port(1), clkbuf->get_input_term_by_type(DB_PORT_CLKBUF_IN));
        connect(l1, wire->get_input_term(0));
        connect(l1, l3->get_input_term(0));
        // l1 now reaches l3 twice, once directly and once through the wire, so the repeat shows
        // only when the wire is followed.
        connect(wire, l3->get_input_term(1));
        // Three registers take their clocks on global kinds 6, 7 and 11: the first behind the
        // wire, the second from l3 and the third straight from l1. l1 thus feeds a global input
        // both directly and through the wire.
        connect(wire, clock_of(add(top, CDB_ATOM_TYPE_FF), 6));
        connect(l3, clock_of(add(top, CDB_ATOM_TYPE_FF), 7));
        connect(l1, clock_of(add(top, CDB_ATOM_TYPE_FF), 11));
        connect(l3, selected->get_input_term_by_type(DB_PORT_CLKBUF_IN));
        // The added clock select input makes this buffer count in the non-global fan-out of the
        // output that feeds it.
        connect(l2, selected->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(CUT_CLKBUF_UTIL::CLKSELECT_PORT)));
        // The wide output drives 20 data inputs and, for i = 0, 3, 6, 9, 12, 15 and 18, also 7
        // clock inputs: 27 terms on only 20 registers. This gives a list longer than sixteen with
        // repeats spread over it.
        for (int i = 0; i < 20; ++i) {
            wide_registers.push_back(add(top, CDB_ATOM_TYPE_FF));
            connect(wide, wide_registers.back()->get_input_term_by_type(DB_PORT_DATA_IN));
            if (i % 3 == 0)
                connect(wide, clock_of(wide_registers.back(), 0));
        }
        // The partition behind this port has no atoms, so a walk that enters it finds nothing to
        // go on to.
        connect(wide, empty_box->get_iterm_of_port(0));
        cdb_connect(top_port->get_data_oterm(), l4->get_input_term(0));
        connect(l4, wide->get_input_term(0));

        // child: P0 -> C1, C2; C1 -> R.d; P2 -> R.clk (global); R -> P1
        CDB_ATOM_BOUNDARY_PORT* p0 = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
        child.add_node(p0);
        // The number 2 ties this port to the box's clk. The clock pad in top thereby reaches the
        // register in the child and its global clock input.
        CDB_ATOM_BOUNDARY_PORT* p2 = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 2);
        child.add_node(p2);
        CDB_ATOM_NODE* c1 = add(child, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* c2 = add(child, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* r = add(child, CDB_ATOM_TYPE_FF);
        CDB_ATOM_BOUNDARY_PORT* p1 = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, 1);
        child.add_node(p1);
        cdb_connect(p0->get_data_oterm(), c1->get_input_term(0));
        cdb_connect(p0->get_data_oterm(), c2->get_input_term(0));
        connect(c1, r->get_input_term_by_type(DB_PORT_DATA_IN));
        cdb_connect(p2->get_data_oterm(), clock_of(r, 5));
        // The way out of the partition: the register's output leaves through P1 and the box's q
        // and goes on to l2 and the clock buffer in top.
        connect(r, p1->get_data_iterm());
        box->set_child_netlist(&child);
    }
};

TEST_F(RptUsageSummary, FanOutRowsAgreeWithEachOutputsOwnWalksAcrossBlackBoxes) {
    // Declared before the collector, so the netlists outlive everything in the test that reads
    // them.
    HIERARCHY design;
    RPT_DEVICE_INFO info;
    // This collector serves only the helper's measures; the tables under test come from the
    // collectors that collect() makes.
    const RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    const FANOUT_FIGURES plain = fanout_figures_of(collector, design.top);
    // The case covers what it is for: repeats, a long list, globals, a non-global part.
    ASSERT_GT(plain.max, 16);
    ASSERT_GT(plain.highest_non_global, 0);
    ASSERT_EQ(plain.global_signals, 3);
    ASSERT_EQ(plain.global_clocks, 1);
    // The first pass leaves the input non-global and must give the plain figures; the second marks
    // one of the wide output's inputs. The table has to follow both states of the same netlist.
    for (bool wide_global : {false, true}) {
        // The wide output reaching a global input: one more global signal, its fan-out no longer non-global.
        design.wide_registers[0]->get_input_term_by_type(DB_PORT_DATA_IN)->set_global(wide_global);
        // Measured again in each pass, since the change just made alters the expected figures as
        // well as the table.
        const FANOUT_FIGURES f = fanout_figures_of(collector, design.top);
        EXPECT_EQ(f.global_signals, plain.global_signals + (wide_global ? 1 : 0));
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&design.top);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(value_of(*table, RDB_MAX_FANOUT), std::to_string(f.max)) << wide_global;
        EXPECT_EQ(value_of(*table, RDB_HIGHEST_NONGLOBAL_FANOUT), std::to_string(f.highest_non_global));
        EXPECT_EQ(value_of(*table, RDB_TOTAL_FANOUT), std::to_string(f.total));
        char average[32];
        // The total is divided by all the atoms of the flattened walk, wires and the child's atoms
        // included, and rounded to two places.
        std::snprintf(average, sizeof average, "%.2f", static_cast<double>(f.total) / f.atoms);
        EXPECT_EQ(value_of(*table, RDB_AVERAGE_FANOUT), average);
        EXPECT_EQ(value_of(*table, RDB_GLOBAL_SIGNALS), std::to_string(f.global_signals));
        // The global clocks row is found by its place, directly below the global signals, and not
        // by a label of its own.
        EXPECT_EQ(value_after(*table, RDB_GLOBAL_SIGNALS), std::to_string(f.global_clocks));
    }
}

// BK_MINIDEV_45_PART1 (family 48) on a die of two lclk regions, left and right, with routing in the
// chip: a signal clocking registers in both regions and a PLL's clock-feedback buffer doing the same.
class RptSummaryClockRegions : public RptUsageSummary {
  protected:
    RptSummaryClockRegions() : RptUsageSummary(2) {}
    void SetUp() override {
        // The base fixture comes first: the lines below need the current device and the facade's
        // chip entry.
        RptUsageSummary::SetUp();
        DYGR_DIE_BUILDER builder(4, 2);
        const auto alm = static_cast<DEV_ELEMENT_ENUM>(644);
        // Four sites in row 0, one per column, so that a site's index equals its column: 0 and 1
        // on the left, 2 and 3 on the right.
        for (int column = 0; column < 4; ++column)
            builder.add_site(alm, column, 0);
        // The corners are inclusive: L0 covers columns 0 and 1, L1 columns 2 and 3. Registers at
        // sites 0 and 2 therefore lie in different regions.
        builder.add_clock_region(1, "L0", {0, 0}, {1, 1});
        builder.add_clock_region(1, "L1", {2, 0}, {3, 1});
        const unsigned wire = builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(283), 0, 0);
        builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        // A single routing root is enough for the chip to have routing at all. Without it the
        // regions would not be counted from the registers' locations even with the flag set.
        CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section())
            ->get_routing()
            ->add_root(cdb_re_word_of_gid(wire));
    }
    // Registers at sites 0 (left) and 2 (right) clocked by the atom's output on global kind 6.
    static void clock_both_regions(CDB_ATOM_NETLIST& netlist, CDB_ATOM_NODE* source) {
        // One register in each region, both driven by the same output: one signal, two regions.
        for (uint32_t site : {0u, 2u}) {
            CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
            // The element has to be the one the die's sites were built with, or the location would
            // not lead to a column of the die.
            reg->set_location(644, site);
            cdb_connect(rpt_first_output(source), reg->get_input_term_by_type(DB_PORT_CLK));
            reg->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(6);
        }
    }
};

// With the panel's flag clear the routing is not trusted: every lclk reach counts as region 1. The
// feedback buffer, whose output also feeds the PLL, adds no region either way.
TEST_F(RptSummaryClockRegions, WithoutTheFlagRegionsAreCountedWithoutLocationsAndPllFeedbackAddsNone) {
    CDB_ATOM_NETLIST netlist;
    clock_both_regions(netlist, rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB));
    CDB_ATOM_NODE* feedback = rpt_add_atom(netlist, CDB_ATOM_TYPE_CLKBUF);
    clock_both_regions(netlist, feedback);
    CDB_ATOM_NODE* pll = rpt_add_atom(netlist, CDB_ATOM_TYPE_IOPLL);
    pll->set_pll_kinds(true, false, false);
    // This connection is what makes the buffer a PLL's feedback; the ASSERT below checks that it
    // is recognised, since otherwise the test would prove nothing about such buffers.
    cdb_connect(rpt_first_output(feedback), pll->add_iterm(DB_PORT_DATAA));
    ASSERT_TRUE(CUT_CLKBUF_UTIL::is_pll_clock_feedback_clkbuf(feedback));
    const std::string lclk_label =
        rpt_summary_label(1, rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(342)) + "s");
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "flag set" : "flag clear");
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist, flag);
        ASSERT_NE(table, nullptr);
        // The logic cell's output and the feedback buffer's both drive global clock inputs, so
        // there are 2 global signals whatever the flag.
        EXPECT_EQ(value_of(*table, RDB_GLOBAL_SIGNALS), "2");
        // With the flag the logic cell's registers at sites 0 and 2 give two regions. Without it
        // both reaches fall on region 1 and count once. The buffer reaches the same registers'
        // regions but is left out, so it changes neither number.
        EXPECT_EQ(value_of(*table, lclk_label), flag ? "2" : "1");
    }
}

// KVS_ALM1_F484 (family 28, a vepi family): 40 LABs of 20 ALMs, 4 registers per ALM.
class RptAlmSummary : public RptUsageSummary {
  protected:
    RptAlmSummary() : RptUsageSummary(12) {}
    void TearDown() override {
        // The tests change these settings through static and free functions, outside the fixture's
        // own objects, so they would carry over into the next test. TearDown() also runs when an
        // ASSERT has ended a test early.
        CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(false, false, false);
        CUT_RPT_LOGIC_UTILIZATION::set_counts_for_test(nullptr);
        cut_rpt_whitespace_tracker().set_clustering_difficulty(0);
        RptUsageSummary::TearDown();
    }
    // Only tabs, without the indent that rpt_summary_label() puts before the text; the rows of the
    // ALM block are labelled this way.
    static std::string tab(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += RDB_TAB;
        return text;
    }
};

TEST_F(RptAlmSummary, AlmsNeededAreCappedAtTheCapacityOnlyWithoutAnEstimate) {
    CUT_RPT_LOGIC_UTILIZATION::COUNTS counts;
    // The capacity is 40 * 20 = 800 ALMs, so 1000 lies above it and a capped row can be told from
    // an uncapped one. The 900 differs from both, so taking the final count by mistake would show.
    counts.alms_needed = 1000;
    counts.alms_final = 900;
    CUT_RPT_LOGIC_UTILIZATION::set_counts_for_test(&counts);
    // Three flags and the expected cell. Placement data, or no data outside a prefit flow, caps
    // the number at 800; clustering data and a prefit flow are estimates and may exceed the
    // device.
    struct CASE {
        bool placer, clustering, prefit;
        const char* needed;
    };
    // No routing information in the sample: prefit data estimate only in a prefit flow.
    for (const CASE& c : {CASE{true, false, false, "800"}, CASE{false, true, false, "1,000"},
                          CASE{false, false, false, "800"}, CASE{false, false, true, "1,000"}}) {
        CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(c.placer, c.clustering, false);
        m_facade->set_prefit_flow(c.prefit);
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(value_of(*table, RDB_LU_ALM_NEEDED), c.needed) << c.placer << c.clustering << c.prefit;
    }
    // This fixture's TearDown() does not reset the prefit flow, so the test does it here.
    m_facade->set_prefit_flow(false);
}

TEST_F(RptAlmSummary, BbicModeShowsFinalPlacementAndNotApplicableEstimates) {
    CUT_RPT_LOGIC_UTILIZATION::COUNTS counts;
    // All three counts differ, so the cell shows which one was used: BBIC mode gives the final 20
    // where the default mode gives the 30 needed.
    counts.alms_needed = 30;
    counts.alms_final = 20;
    counts.alms_recoverable = 5;
    CUT_RPT_LOGIC_UTILIZATION::set_counts_for_test(&counts);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(nullptr, true, CUT_RPT_REPORT_MODE::BBIC);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_LU_ALM_NEEDED), "20");
    const std::vector<std::string> rows = rows_of(*table);
    const std::string recoverable = tab(1) + RDB_LU_ALM_RECOVERABLE + " | " + RDB_NOT_APPLICABLE;
    // The note stands in a row of its own whose second cell is a single blank, hence the two
    // spaces after the separator.
    const std::string note = tab(2) + RDB_BBIC_REPORT_SECTION_NOT_SHOWN + " |  ";
    auto at = std::find(rows.begin(), rows.end(), recoverable);
    ASSERT_NE(at, rows.end());
    // The checks below read up to seven rows after the one found, so that many must exist before
    // any iterator is dereferenced.
    ASSERT_LT(at + 7, rows.end());
    // From here on the order of the rows is part of the test: the note follows each of the two
    // estimates, and the reasons for unavailable ALMs follow the second note, the location
    // constraint first and the virtual IOs at offset 7.
    EXPECT_EQ(*(at + 1), note);
    EXPECT_EQ(*(at + 2), tab(1) + RDB_LU_ALM_UNAVAILABLE + RDB_LU_ALM_EQN + " | " + RDB_NOT_APPLICABLE);
    EXPECT_EQ(*(at + 3), note);
    EXPECT_EQ(*(at + 4),
              tab(2) + RDB_LU_ALM_UNAVAILABLE_LOCATION_CONSTRAINED_LOGIC + " | " + RDB_NOT_APPLICABLE);
    EXPECT_EQ(*(at + 7), tab(2) + RDB_LU_ALM_UNAVAILABLE_VIRTUAL_IOS + " | " + RDB_NOT_APPLICABLE);

    // The same counts in the default mode: the recoverable estimate is back and is shown against
    // the 800 ALMs of the device.
    std::unique_ptr<RDB_TABLE_OBJECT> plain = collect();
    EXPECT_EQ(value_of(*plain, RDB_LU_ALM_NEEDED), "30");
    EXPECT_EQ(value_of(*plain, tab(1) + RDB_LU_ALM_RECOVERABLE), "5 / 800");
}

TEST_F(RptAlmSummary, PackingDifficultyTexts) {
    struct CASE {
        int difficulty;
        const char* text;
    };
    // 0, 1 and 2 are low, medium and high, and 3 means not applicable. The 9 shows that a value
    // outside these four reads as high.
    for (const CASE& c : {CASE{0, RDB_LU_PACKING_DIFFICULTY_LOW}, CASE{1, RDB_LU_PACKING_DIFFICULTY_MEDIUM},
                          CASE{2, RDB_LU_PACKING_DIFFICULTY_HIGH}, CASE{3, RDB_NOT_APPLICABLE},
                          CASE{9, RDB_LU_PACKING_DIFFICULTY_HIGH}}) {
        cut_rpt_whitespace_tracker().set_clustering_difficulty(c.difficulty);
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(value_of(*table, RDB_LU_PACKING_DIFFICULTY), c.text) << c.difficulty;
    }
}

TEST_F(RptAlmSummary, LabExcessIsTakenFromTheLogicLabsOnlyWhenBelowThem) {
    // The flags say that real placement data is in use; the location flags stay set for all three
    // cases and are cleared in TearDown().
    CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(true, false, false);
    const std::string logic_labs = rpt_summary_label(
        1, std::string(RDB_LOGIC) + " " + rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(226)) + "s");
    struct CASE {
        const char* what;
        int logic_cells, lutrams;
        const char* logic_labs;
    };
    // Two logic cells share an ALM, a LUT RAM takes one, and a LAB holds 20 ALMs. The excess is
    // logic plus memory LABs less the 40 of the device: 43 - 40 = 3, 1 + 45 - 40 = 6 and 1 + 40 -
    // 40 = 1. Only the 3 is below its logic LABs, giving 43 - 3 = 40; the equal case stays at 1
    // and does not drop to 0.
    const CASE cases[] = {
        {"1,720 logic cells: 860 ALMs, 43 logic LABs of 40: the excess 3 is taken off", 1720, 0, "40"},
        {"2 logic cells (1 LAB) and 900 LUT RAMs (45 LABs): the excess 6 is not below 1", 2, 900, "1"},
        {"2 logic cells (1 LAB) and 800 LUT RAMs (40 LABs): the excess 1 equals them", 2, 800, "1"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CDB_ATOM_NETLIST netlist;
        for (int i = 0; i < c.logic_cells; ++i)
            rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        for (int i = 0; i < c.lutrams; ++i)
            rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_lutram(true);
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(value_of(*table, logic_labs), c.logic_labs);
    }
}

// LUT RAMs of a shallow depth are 16-deep LUT RAMs on base families 9 and 61, 32-deep ones elsewhere.
TEST_F(RptAlmSummary, ShallowLutRamsHaveTheirSixteenDeepRowOnBaseFamiliesNineAndSixtyOne) {
    CDB_ATOM_NETLIST netlist;
    for (int i = 0; i < 3; ++i)
        rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_lutram(true);
    // The netlist is swapped by hand because collect() would build the device info from the
    // changed family. Here the info must stay that of the device's own family while only the
    // facade's family varies.
    CDB_CHIP_DB_ENTRY* chip = CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section());
    CDB_ATOM_NETLIST* sample = chip->get_atom_netlist();
    chip->set_atom_netlist(&netlist);
    const DEV_FAMILY_ENUM own_family = m_facade->get_internal_family();
    RPT_DEVICE_INFO info;
    info.set_for_families(own_family, m_facade->get_base_family());  // the ALM-based logic rows
    const std::string sixteen = rpt_summary_label(1, RDB_LU_MEM_BY_MODE_16);
    const std::string thirty_two = rpt_summary_label(1, RDB_LU_MEM_BY_MODE_32);
    struct CASE {
        int family;
        const char *sixteen_deep, *thirty_two_deep;
    };
    for (const CASE& c : {CASE{28, "<none>", "3"}, CASE{61, "3", "0"}, CASE{9, "3", "0"}}) {
        SCOPED_TRACE(c.family);
        m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(c.family));
        // The choice of row hangs on the base family, so the test makes sure that it follows the
        // family just set.
        ASSERT_EQ(m_facade->get_base_family(), static_cast<DEV_FAMILY_ENUM>(c.family));
        std::unique_ptr<RDB_TABLE_OBJECT> table;
        {
            RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
            table.reset(
                dynamic_cast<RDB_TABLE_OBJECT*>(collector.collect_resource_usage_summary_alm_based(true)));
        }
        ASSERT_NE(table, nullptr);
        // The sum over all depths is 3 in each case; the family only decides in which row the
        // three LUT RAMs appear.
        EXPECT_EQ(value_of(*table, RDB_LU_ALUT_MEM_BY_MODE), "3");
        // The two rows behave differently when unused: the 16-deep row is missing on family 28,
        // while the 32-deep row stays with a 0 on families 61 and 9.
        EXPECT_EQ(value_of(*table, sixteen), c.sixteen_deep);
        EXPECT_EQ(value_of(*table, thirty_two), c.thirty_two_deep);
    }
    // Both are put back before the local netlist goes out of scope, as the chip entry still points
    // to it.
    m_facade->set_family(own_family);
    chip->set_atom_netlist(sample);
}

TEST_F(RptAlmSummary, TheLocationSourceIsNamedInADebugLine) {
    struct CASE {
        bool placer, clustering;
        const char* line;
    };
    // With both flags set the placement wins over the clustering; with neither the prefit data is
    // named.
    for (const CASE& c : {CASE{true, true, "RPT: Using Real Placement Data for Reporting"},
                          CASE{false, true, "RPT: Using Clustering Data for Reporting"},
                          CASE{false, false, "RPT: Using Prefit Fake Data for Reporting"}}) {
        CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(c.placer, c.clustering, false);
        // Cleared in each case, so that the lines found below come from this one collection.
        msg_clear_debug_lines();
        ASSERT_NE(collect(), nullptr);
        std::vector<std::string> sources;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text.rfind("RPT: Using ", 0) == 0)
                sources.push_back(line.text);
        // Comparing the whole list also demands that the source is named exactly once per
        // collection.
        EXPECT_EQ(sources, std::vector<std::string>{c.line});
    }
}

TEST_F(RptAlmSummary, TheEightInputRowOnlyForEightInputLuts) {
    const std::string eight = rpt_summary_label(1, RDB_TOTAL_8LUTS);
    const std::string seven = rpt_summary_label(1, RDB_TOTAL_7LUTS);
    // The override replaces the device's own limit until it is set to 0 again. That happens before
    // the ASSERT, so a failed collection does not leave 7 behind.
    CUT_LCELL_UTIL::set_max_lut_inputs_for_test(7);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    CUT_LCELL_UTIL::set_max_lut_inputs_for_test(0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, eight), "<none>");
    EXPECT_NE(value_of(*table, seven), "<none>");
    // With the override gone the device's own limit holds, and its tables have the eight-input
    // row.
    table = collect();
    EXPECT_NE(value_of(*table, eight), "<none>");
}

TEST_F(RptAlmSummary, SixInputLutsAreAnInternalError) {
    CUT_LCELL_UTIL::set_max_lut_inputs_for_test(6);
    // The macro gives the text of the condition that failed. Only 7 and 8 inputs are accepted, so
    // 6 is the nearest value below the range. No netlist is handed over, so a collection that
    // stops midway has none to put back.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(collect()), "inputs_per_lut >=7 && inputs_per_lut <=8");
    CUT_LCELL_UTIL::set_max_lut_inputs_for_test(0);
}

// Two router-created wires, one feeding a placed register: the statistics count both, the timing
// model of families with trait 194 (family 50, MORVALEST5) the register it feeds.
void add_wire_luts(CDB_ATOM_NETLIST& netlist) {
    // After the loop this points to the second wire, the one that gets a register to feed; the
    // first stays without any destination.
    CDB_ATOM_NODE* wire = nullptr;
    for (int i = 0; i < 2; ++i) {
        wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    }
    CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(wire), reg->get_input_term_by_type(DB_PORT_DATA_IN));
    // The location matters to the timing model's count, which takes the placed register and not
    // the wires: 1 where the statistics give 2.
    reg->set_location(7, 0);
}

TEST_F(RptAlmSummary, WireLutsFromTheStatisticsWithoutFamilyTrait194) {
    CDB_ATOM_NETLIST netlist;
    add_wire_luts(netlist);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT), "2");
}

// Runs on the base fixture's default part, whose family has the trait; the same netlist gives 2 in
// the test above.
TEST_F(RptUsageSummary, WireLutsFromTheTimingModelWithFamilyTrait194) {
    CDB_ATOM_NETLIST netlist;
    add_wire_luts(netlist);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT), "1");
    // The function behind the row is also asked directly, so a wrong cell can be told from a wrong
    // count.
    EXPECT_EQ(rpt_count_timing_wire_luts(&netlist, static_cast<DEV_FAMILY_ENUM>(50)), 1);
}

// The whole line must be equal; a line that merely contains the text does not count.
bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

// The refresh of a filed summary on KVS_ALM1_F484: two registers share their driver's location
// (primary), one does not (secondary); half the register capacity is 1,600.
class RptSummaryRefresh : public RptAlmSummary {
  protected:
    void SetUp() override {
        RptAlmSummary::SetUp();
        // The cells stand at sites 0, 1 and 2 and their registers at 0, 1 and 10. The first two
        // registers match their driver's location and only the third does not.
        for (int i = 0; i < 3; ++i) {
            CDB_ATOM_NODE* cell = rpt_add_atom(m_netlist, CDB_ATOM_TYPE_LCELL_COMB);
            CDB_ATOM_NODE* reg = rpt_add_atom(m_netlist, CDB_ATOM_TYPE_FF);
            cdb_connect(rpt_first_output(cell), reg->get_input_term_by_type(DB_PORT_DATA_IN));
            cell->set_location(7, static_cast<uint32_t>(i));
            reg->set_location(7, static_cast<uint32_t>(i < 2 ? i : 10));
        }
        // The update methods are called on the collector directly, without collect(), so the
        // netlist stays swapped for the whole test and TearDown() puts the sample back.
        CDB_CHIP_DB_ENTRY* chip = CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section());
        m_sample = chip->get_atom_netlist();
        chip->set_atom_netlist(&m_netlist);
        m_collector = std::make_unique<RPT_COLLECTOR>(m_facade, &m_info, CUT_RPT_REPORT_MODE::DEFAULT);
    }
    void TearDown() override {
        // The reverse of SetUp(): first the collector goes, then the sample returns to the chip,
        // and only then does the base fixture take down what both depend on.
        m_collector.reset();
        CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section())->set_atom_netlist(m_sample);
        RptAlmSummary::TearDown();
    }
    static RDB_TABLE_ROW* row(std::vector<std::string> cells) { return rpt_new_string_row(cells); }

    // The chip entry points to this member from SetUp() to TearDown(). As a member it outlives
    // both, which a local of SetUp() would not.
    CDB_ATOM_NETLIST m_netlist;
    CDB_ATOM_NETLIST* m_sample = nullptr;
    RPT_DEVICE_INFO m_info;
    std::unique_ptr<RPT_COLLECTOR> m_collector;
};

TEST_F(RptSummaryRefresh, RegisterRowsAreFoundByTheirLabelsAtAnyLevel) {
    RDB_TABLE_OBJECT table("t");
    // The rows vary in level, in the words after the label and in the number of cells, while the
    // header and "Other" must stay untouched.
    table.add_row(row({RDB_RESOURCE, RDB_USAGE, RDB_PERCENTAGE}));
    table.add_row(row({rpt_summary_label(2, RDB_LU_FF_BY_TYPE_PRIM), "x", "x"}));
    table.add_row(row({rpt_summary_label(3, RDB_LU_FF_BY_TYPE_SEC), "x", "x"}));
    table.add_row(row({std::string(RDB_LU_FF_BY_TYPE_PRIM) + " " + RDB_LU_FF_LOGIC_REGISTERS, "x", "x"}));
    // The total row has no percentage cell: it gets the plain sum 2 + 1 = 3, without the capacity,
    // and no third cell is added.
    table.add_row(row({RDB_LU_FF_LOGIC_REGISTERS, "x"}));
    // A row with a label alone has no cell to write to and must come out as it went in.
    table.add_row(row({rpt_summary_label(1, RDB_LU_FF_BY_TYPE_SEC)}));
    table.add_row(row({"Other", "x", "x"}));
    msg_clear_debug_lines();
    m_collector->update_register_rows(&table);
    // Half the register capacity is 40 * 20 * 4 / 2 = 1,600. 2 of 1,600 is 0.125 % and 1 is 0.0625
    // %, so both show as < 1 %.
    EXPECT_EQ(rows_of(table), (std::vector<std::string>{
                                  std::string(RDB_RESOURCE) + " | " + RDB_USAGE + " | " + RDB_PERCENTAGE,
                                  rpt_summary_label(2, RDB_LU_FF_BY_TYPE_PRIM) + " | 2 / 1,600 | < 1 %",
                                  rpt_summary_label(3, RDB_LU_FF_BY_TYPE_SEC) + " | 1 / 1,600 | < 1 %",
                                  std::string(RDB_LU_FF_BY_TYPE_PRIM) + " " + RDB_LU_FF_LOGIC_REGISTERS +
                                      " | 2 / 1,600 | < 1 %",
                                  std::string(RDB_LU_FF_LOGIC_REGISTERS) + " | 3",
                                  rpt_summary_label(1, RDB_LU_FF_BY_TYPE_SEC),
                                  "Other | x | x",
                              }));
    EXPECT_TRUE(has_debug_line(std::string("Row matches ") + RDB_LU_FF_BY_TYPE_PRIM));
    EXPECT_TRUE(has_debug_line("Setting count to 2"));
    EXPECT_TRUE(has_debug_line("Primary ff count: 2"));
    EXPECT_TRUE(has_debug_line("Secondary ff count: 1"));
}

TEST_F(RptSummaryRefresh, WireLutRowsGetThePlainNumber) {
    // A number above 999 is needed to show that this row is written without a thousands separator:
    // 12345 and not 12,345. The cells from SetUp() lack the flag and add nothing.
    for (int i = 0; i < 12345; ++i)
        rpt_add_atom(m_netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    const std::string label = std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT;
    RDB_TABLE_OBJECT table("t");
    table.add_row(row({label, "0"}));
    // Again a row without a second cell: it matches by its label but stays as it is.
    table.add_row(row({label}));
    msg_clear_debug_lines();
    m_collector->update_wire_lut_rows(&table);
    EXPECT_EQ(rows_of(table), (std::vector<std::string>{label + " | 12345", label}));
    EXPECT_TRUE(has_debug_line("Row matches " + label));
    EXPECT_TRUE(has_debug_line("Setting count to 12345"));
}

// A small design on KVS_ALM1_F484 against the golden text beside this file: four logic cells in a chain,
// each with its register (two sharing its cell's location), a LUT RAM and a router-created wire.
TEST_F(RptAlmSummary, ASmallDesignMatchesItsGoldenText) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        CDB_ATOM_NODE* cell = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
        cdb_connect(rpt_first_output(cell), reg->get_input_term_by_type(DB_PORT_DATA_IN));
        // Each cell after the first takes the output of the one before it, so the first three
        // cells drive two atoms each and the last, at this point, only its register.
        if (previous != nullptr)
            cdb_connect(rpt_first_output(previous), cell->get_input_term(0));
        cell->set_location(7, static_cast<uint32_t>(i));
        // The registers of cells 0 and 1 share their cell's site; those of cells 2 and 3 go to
        // sites 12 and 13.
        reg->set_location(7, static_cast<uint32_t>(i < 2 ? i : 10 + i));
        previous = cell;
    }
    rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_lutram(true);
    CDB_ATOM_NODE* wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    // previous is the last cell of the chain here, so the wire hangs on its end and itself feeds
    // nothing.
    cdb_connect(rpt_first_output(previous), wire->get_input_term(0));
    CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(true, false, false);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    // The text compared is the table's name and then one line per row, each ended by a newline.
    // The golden file must have this form down to its last newline.
    std::string text = table->get_name() + "\n";
    for (const std::string& line : rows_of(*table))
        text += line + "\n";
    // The path comes from the place of this source file at build time, so the source tree has to
    // be there when the test runs.
    const std::filesystem::path golden =
        std::filesystem::path(__FILE__).parent_path() / "rpt_usage_summary_golden.txt";
    std::ifstream in(golden);
    ASSERT_TRUE(in.good()) << golden;
    // The parentheses round the first argument are needed: without them the line would declare a
    // function instead of a string.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
}

TEST_F(RptUsageSummary, UserInsertedAndMultiplierRowsFollowTheWalk) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* inserted = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    // Of the two cells only this one has the flag, so the row shows 1 and not 2.
    inserted->set_flag(0x08);
    CDB_ATOM_NODE* multiplier = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    // Making the bit legal is not the same as setting it: a single atom for which it is legal
    // brings up the row, and the atoms that have it set give the count.
    multiplier->set_bit_legal(CDB_ATOM_BIT_MULTIPLIER, true);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    const std::string multiplier_label =
        rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(7)) + "s in multiplier mode";
    EXPECT_EQ(value_of(*table, RDB_USER_INSERTED_LCELLS), "1");
    // Bit 2 legal but clear: the row shows 0 of the walk counter's logic cells.
    EXPECT_EQ(value_of(*table, multiplier_label), "0 / 2");
    // Now the bit is set as well: the count goes from 0 to 1, while the 2 logic cells of the
    // netlist remain the base.
    multiplier->set_bit(CDB_ATOM_BIT_MULTIPLIER);
    table = collect(&netlist);
    EXPECT_EQ(value_of(*table, multiplier_label), "1 / 2");

    // The cell here has neither the flag nor the legal bit, so both rows are missing instead of
    // showing 0.
    CDB_ATOM_NETLIST plain;
    rpt_add_atom(plain, CDB_ATOM_TYPE_LCELL_COMB);
    table = collect(&plain);
    EXPECT_EQ(value_of(*table, RDB_USER_INSERTED_LCELLS), "<none>");
    EXPECT_EQ(value_of(*table, multiplier_label), "<none>");
}

// Builds up one output's destinations step by step and checks after each step both the non-global
// result and the count of all destinations. The steps depend on one another, so their order
// matters.
TEST(RptNonGlobalFanout, CountsDestinationsThroughWiresAndClockBuffers) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* source = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    CDB_ATOM_NODE* behind_wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* clkbuf = rpt_add_atom(netlist, CDB_ATOM_TYPE_CLKBUF);
    cdb_connect(rpt_first_output(source), wire->get_input_term(0));
    cdb_connect(rpt_first_output(wire), behind_wire->get_input_term(0));
    cdb_connect(rpt_first_output(source), clkbuf->get_input_term_by_type(DB_PORT_CLKBUF_IN));
    int all = 0;
    // The wire's destination and the clock buffer (no clock select: a destination, not counted).
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(source), all), 1);
    // The wire itself is not a destination; the cell behind it and the clock buffer are, which
    // makes 2.
    EXPECT_EQ(all, 2);

    CDB_ATOM_NODE* select = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    cdb_connect(rpt_first_output(select),
                clkbuf->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(CUT_CLKBUF_UTIL::CLKSELECT_PORT)));
    all = 0;
    // The clock select changes how the buffer counts and not whether it is reached: the result
    // rises from 1 to 2, and the count of all destinations stays at 2.
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(source), all), 2);
    EXPECT_EQ(all, 2);

    // A global input behind the wire zeroes only the wire's part.
    CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    // The wire now feeds a plain cell and a global clock. Its whole part becomes 0, the plain cell
    // included, so only the clock buffer's 1 is left, while all destinations grow to 3.
    cdb_connect(rpt_first_output(wire), reg->get_input_term_by_type(DB_PORT_CLK));
    reg->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(5);
    all = 0;
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(source), all), 1);
    EXPECT_EQ(all, 3);

    // A direct global destination zeroes the term.
    CDB_ATOM_NODE* reg2 = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(source), reg2->get_input_term_by_type(DB_PORT_CLK));
    reg2->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(5);
    all = 0;
    // A global input on the output's own net cancels everything, also the clock buffer that
    // counted until now. The 4 destinations are still all counted.
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(source), all), 0);
    EXPECT_EQ(all, 4);

    // No destination at all.
    all = 0;
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(behind_wire), all), 0);
    EXPECT_EQ(all, 0);
}

TEST(RptNonGlobalFanout, WireLoopsEndAndLongWireChainsNeedNoDeepRecursion) {
    CDB_ATOM_NETLIST netlist;
    // Makes a further router-created wire in the netlist, for the loop as well as for the long
    // chain.
    auto new_wire = [&netlist] {
        CDB_ATOM_NODE* wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        return wire;
    };
    // source -> w1 -> w2 -> back into w1, and w2 -> one destination.
    CDB_ATOM_NODE* source = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* w1 = new_wire();
    CDB_ATOM_NODE* w2 = new_wire();
    cdb_connect(rpt_first_output(source), w1->get_input_term(0));
    cdb_connect(rpt_first_output(w1), w2->get_input_term(0));
    // Closes the loop: w1 and w2 feed each other. A walk that did not remember the wires it has
    // entered would go round for ever.
    cdb_connect(rpt_first_output(w2), w1->get_input_term(1));
    cdb_connect(rpt_first_output(w2), rpt_add_atom(netlist, CDB_ATOM_TYPE_FF)->get_input_term(0));
    int all = 0;
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(source), all), 1);
    EXPECT_EQ(all, 1);
    all = 0;
    // Started inside the loop, the walk comes back to the wire it began at and must still count
    // the one register once.
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(w1), all), 1);
    EXPECT_EQ(all, 1);

    CDB_ATOM_NODE* head = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* previous = head;
    // A walk that called itself for each wire would nest 100,000 calls deep here and could exhaust
    // the stack.
    for (int i = 0; i < 100000; ++i) {
        CDB_ATOM_NODE* wire = new_wire();
        cdb_connect(rpt_first_output(previous), wire->get_input_term(0));
        previous = wire;
    }
    // The three registers hang on the last wire, so a result of 3 proves that the walk went
    // through the whole chain.
    for (int i = 0; i < 3; ++i)
        cdb_connect(rpt_first_output(previous), rpt_add_atom(netlist, CDB_ATOM_TYPE_FF)->get_input_term(0));
    all = 0;
    EXPECT_EQ(rpt_get_non_global_fanout(rpt_first_output(head), all), 3);
    EXPECT_EQ(all, 3);
}

// The level gives the number of tabs, while the indent comes once after them at whatever level.
// Tests that look up rows by label depend on exactly this form.
TEST(RptSummaryLabel, LevelsPrefixTabsAndTheIndent) {
    EXPECT_EQ(rpt_summary_label(1, "x"), std::string(RDB_TAB) + RDB_INDENT + "x");
    EXPECT_EQ(rpt_summary_label(2, "x"), std::string(RDB_TAB) + RDB_TAB + RDB_INDENT + "x");
    EXPECT_EQ(rpt_summary_label(3, "x"), std::string(RDB_TAB) + RDB_TAB + RDB_TAB + RDB_INDENT + "x");
}

}  // namespace rpt_usage_summary_test
