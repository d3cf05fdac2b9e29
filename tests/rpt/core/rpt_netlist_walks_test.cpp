// Netlist walks: atoms across black boxes, signals reaching global networks, and the clock regions
// global inputs lie in.
#include <gtest/gtest.h>

#include "core/rpt_clock_regions.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_netlist_walks_test {

using kv_test_support::rpt_add_atom;
using kv_test_support::rpt_first_output;

// Builds small netlists by hand and checks what the traversals and the collector's searches make
// of them. Atoms are added, linked from output to input with cdb_connect, and selected inputs are
// marked with a global kind; the searches start at a source and follow its outputs. The clock
// region tests also install a die on the current device, which the region lookups read, so that
// must be done before counting. The count of regions then depends on the kind of the inputs, the
// sites their atoms are placed on and the device.
TEST(RptAtomWalk, BlackBoxContentsAreVisitedInsteadOfTheBoxAndBoundaryPortsOnlyAtTheTop) {
    // Both child netlists are declared before top, so they are destroyed after it and outlive the
    // boxes that point to them.
    CDB_ATOM_NETLIST child;
    CDB_ATOM_NETLIST empty_child;
    CDB_ATOM_NETLIST top;
    CDB_ATOM_NODE* first = rpt_add_atom(top, CDB_ATOM_TYPE_LCELL_COMB);
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(rpt_add_atom(top, CDB_ATOM_TYPE_BLACKBOX));
    box->set_child_netlist(&child);
    auto* empty_box = static_cast<CDB_ATOM_BLACKBOX*>(rpt_add_atom(top, CDB_ATOM_TYPE_BLACKBOX));
    empty_box->set_child_netlist(&empty_child);
    CDB_ATOM_NODE* top_port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    top.add_node(top_port);
    CDB_ATOM_NODE* last = rpt_add_atom(top, CDB_ATOM_TYPE_FF);
    box->add_port("d", CDB_PORT_INPUT);
    CDB_ATOM_NODE* child_port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    child.add_node(child_port);
    CDB_ATOM_NODE* inner = rpt_add_atom(child, CDB_ATOM_TYPE_LCELL_COMB);

    std::vector<const CDB_ATOM_NODE*> visited;
    for (auto it = top.begin_node_list(CDB_TRAVERSE::FLATTEN); it != top.end_node_list(); ++it)
        visited.push_back(*it);
    // The first box is replaced by inner, and child_port is left out because it lies below the
    // top. The empty box has nothing to stand in for it, so it is visited itself. The order is
    // that of the top list, with inner in the place of its box.
    EXPECT_EQ(visited, (std::vector<const CDB_ATOM_NODE*>{first, inner, empty_box, top_port, last}));
    visited.clear();
    for (auto it = top.begin_node_list(CDB_TRAVERSE::LOCAL); it != top.end_node_list(); ++it)
        visited.push_back(*it);
    // A local walk does not descend: both boxes appear as plain nodes, and inner is not reached.
    EXPECT_EQ(visited, (std::vector<const CDB_ATOM_NODE*>{first, box, empty_box, top_port, last}));
}

class RptGlobalSignals : public kv_test_support::RPT_REPORT_FIXTURE {};

TEST_F(RptGlobalSignals, ClockBuffersWithClockSelectStopTheTestRouterWiresDoNot) {
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    CDB_ATOM_NETLIST netlist;
    // source -> clock buffer -> register clock (global)
    CDB_ATOM_NODE* source = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* clkbuf = rpt_add_atom(netlist, CDB_ATOM_TYPE_CLKBUF);
    CDB_ATOM_NODE* reg = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(source), clkbuf->get_input_term_by_type(DB_PORT_CLKBUF_IN));
    cdb_connect(clkbuf->get_output_term_by_type(DB_PORT_CLKBUF_OUT),
                reg->get_input_term_by_type(DB_PORT_CLK));
    // The mark sits on the register's clock input, two connections away from source, so a true
    // result requires passing through the clock buffer.
    reg->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(5);
    EXPECT_TRUE(collector.node_feeds_global(source));
    EXPECT_EQ(collector.get_global_yes_no(source), RDB_YES);
    // Connecting the clock select input is the one change between the two pairs of checks, so it
    // alone turns the answer from yes to no.
    CDB_ATOM_NODE* select = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    cdb_connect(rpt_first_output(select),
                clkbuf->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(CUT_CLKBUF_UTIL::CLKSELECT_PORT)));
    EXPECT_FALSE(collector.node_feeds_global(source));
    EXPECT_EQ(collector.get_global_yes_no(source), RDB_NO);

    // source2 -> wire -> wire -> register clock (global): only router-created wires are followed.
    CDB_ATOM_NODE* source2 = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* wire1 = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* wire2 = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* reg2 = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(source2), wire1->get_input_term(0));
    cdb_connect(rpt_first_output(wire1), wire2->get_input_term(0));
    cdb_connect(rpt_first_output(wire2), reg2->get_input_term_by_type(DB_PORT_CLK));
    reg2->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(6);
    EXPECT_FALSE(collector.node_feeds_global(source2));
    // With just wire1 flagged the search passes it and stops at wire2, which still counts as
    // ordinary logic. Every wire on the path needs the flag before source2 reaches the register.
    wire1->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    EXPECT_FALSE(collector.node_feeds_global(source2));
    wire2->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    EXPECT_TRUE(collector.node_feeds_global(source2));
    EXPECT_TRUE(collector.oterm_feeds_global(rpt_first_output(wire1)));
    // source2 does feed a global input by now, but through wires. This query is about clock
    // buffers, so the answer stays false.
    EXPECT_FALSE(collector.clkbuf_output_feeds_global(rpt_first_output(source2)));

    // A loop of wires with no global input ends; a long chain ending at one needs no deep recursion.
    CDB_ATOM_NODE* source3 = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* loop_a = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* loop_b = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    loop_a->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    loop_b->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    cdb_connect(rpt_first_output(source3), loop_a->get_input_term(0));
    cdb_connect(rpt_first_output(loop_a), loop_b->get_input_term(0));
    // Input 0 of loop_a is taken by source3, so the loop closes through input 1. A search that did
    // not remember what it had visited would go round for ever.
    cdb_connect(rpt_first_output(loop_b), loop_a->get_input_term(1));
    EXPECT_FALSE(collector.node_feeds_global(source3));
    // The chain starts at loop_b, so the search has to get past the loop and then along 100000
    // wires. One call frame per wire could exhaust the stack.
    CDB_ATOM_NODE* previous = loop_b;
    for (int i = 0; i < 100000; ++i) {
        CDB_ATOM_NODE* wire = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        cdb_connect(rpt_first_output(previous), wire->get_input_term(0));
        previous = wire;
    }
    CDB_ATOM_NODE* reg3 = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    cdb_connect(rpt_first_output(previous), reg3->get_input_term_by_type(DB_PORT_CLK));
    // The single global input on this path is at its far end, so a search that gave up early, by
    // depth or because of the loop, would return false.
    reg3->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(5);
    EXPECT_TRUE(collector.node_feeds_global(source3));
}

// Clock regions on a die of four sites: lclk regions left (columns 0-1) and right (2-3), one fclk and
// one pclk region over the left half.
struct REGION_DIE {
    // Changes the die data of the current device, which the region lookups use. Passing false
    // leaves out the regions of type 1 and keeps those of types 2 and 8.
    static void install(bool lclk_regions) {
        DYGR_DIE_BUILDER builder(4, 2);
        const auto alm = static_cast<DEV_ELEMENT_ENUM>(644);
        // The order of these calls numbers the sites 0 to 3, and place() uses those numbers: 0 and
        // 1 lie in the left half, 2 and 3 in the right.
        builder.add_site(alm, 0, 0);
        builder.add_site(alm, 1, 0);
        builder.add_site(alm, 2, 1);
        builder.add_site(alm, 3, 1);
        if (lclk_regions) {
            // The first argument is the region type, and both corners belong to the region:
            // columns 0 and 1 are in L0, columns 2 and 3 in L1.
            builder.add_clock_region(1, "L0", {0, 0}, {1, 1});
            builder.add_clock_region(1, "L1", {2, 0}, {3, 1});
        }
        builder.add_clock_region(2, "F0", {0, 0}, {1, 1});
        builder.add_clock_region(8, "P0", {0, 0}, {1, 1});
        builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
};

// One source drives the clock inputs of two registers, both marked with the same global kind.
// Where the registers are placed decides how many regions the source reaches.
struct REGION_NETLIST {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* source;
    CDB_ATOM_NODE* sinks[2];
    explicit REGION_NETLIST(int kind) {
        source = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        // The loop variable is a reference to the pointer, so the new atom is stored in the array
        // itself.
        for (CDB_ATOM_NODE*& sink : sinks) {
            sink = rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
            cdb_connect(rpt_first_output(source), sink->get_input_term_by_type(DB_PORT_CLK));
            sink->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(kind);
        }
    }
    // Takes site numbers in the order in which the die's sites were added. Call it before counting
    // for kinds that are resolved by location.
    void place(uint32_t first, uint32_t second) {
        sinks[0]->set_location(644, first);
        sinks[1]->set_location(644, second);
    }
};

// The members start at zero because the collector adds to the counters and does not set them.
struct COUNTS {
    int kind5 = 0, lclk = 0, fclk = 0, kind8 = 0, pclk = 0;
};

// Uses new counters on each call, so a result covers one source and one count. It passes the
// current device, so a test of another device has to call the collector itself.
COUNTS count(const RPT_COLLECTOR& collector, const CDB_ATOM_NODE* source, bool no_locations = false) {
    COUNTS c;
    collector.count_used_clock_regions(DMGR_UTILITY::get_current_device(), source, c.kind5, c.lclk, c.fclk,
                                       c.kind8, c.pclk, no_locations);
    return c;
}

class RptClockRegions : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    // The argument matters: with 2, lclk inputs are counted region by region, while under the
    // fixture's default, used by RptClockRegionsUnused, two regions count as one.
    RptClockRegions() : RPT_REPORT_FIXTURE(2) {}
};

TEST_F(RptClockRegions, LclkCountsTheDistinctRegionsOfAnOutputsGlobalInputs) {
    REGION_DIE::install(true);
    EXPECT_EQ(rpt_get_clock_region_count(1), 2);
    EXPECT_EQ(rpt_get_clock_region_count(2), 1);
    // No region of type 7 was installed, and an unknown type gives 0, not an error.
    EXPECT_EQ(rpt_get_clock_region_count(7), 0);
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    REGION_NETLIST design(6);
    // Sites 0 and 1 both lie in L0, so two inputs give one distinct region.
    design.place(0, 1);
    EXPECT_EQ(rpt_find_lclk_region_of_atom(design.sinks[0], DMGR_UTILITY::get_current_device()), 1);
    EXPECT_EQ(count(collector, design.source).lclk, 1);
    // Sites 0 and 2 lie in L0 and L1. Regions are numbered from 1, so the lookup gives 2 for the
    // second register and the count is 2.
    design.place(0, 2);
    EXPECT_EQ(rpt_find_lclk_region_of_atom(design.sinks[1], DMGR_UTILITY::get_current_device()), 2);
    EXPECT_EQ(count(collector, design.source).lclk, 2);
    // Without locations every reach counts as region 1.
    EXPECT_EQ(count(collector, design.source, true).lclk, 1);
    // The counters add up.
    COUNTS c;
    for (int i = 0; i < 2; ++i)
        collector.count_used_clock_regions(DMGR_UTILITY::get_current_device(), design.source, c.kind5, c.lclk,
                                           c.fclk, c.kind8, c.pclk, false);
    // Two passes over the same source add 2 each to the same counters, which makes 4; a region
    // seen in an earlier call is counted again.
    EXPECT_EQ(c.lclk, 4);
    EXPECT_EQ(c.kind5 + c.fclk + c.kind8 + c.pclk, 0);
}

TEST_F(RptClockRegions, WithoutLclkRegionsNothingCountsAndOutsideEveryFclkRegionIsRegionZero) {
    REGION_DIE::install(false);
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    REGION_NETLIST lclk(6);
    lclk.place(0, 2);
    EXPECT_EQ(count(collector, lclk.source).lclk, 0);
    REGION_NETLIST fclk(7);
    // Sites 2 and 3 are in the right half, outside F0, so both registers resolve to region 0. That
    // is one distinct value and counts as 1, whereas lclk without regions counts 0.
    fclk.place(2, 3);
    EXPECT_EQ(rpt_find_fclk_region_of_atom(fclk.sinks[0]), 0);
    // Takes column and row instead of an atom; (3, 1) is the position of site 3.
    EXPECT_EQ(rpt_find_fclk_region_of_location(3, 1), 0);
    EXPECT_EQ(count(collector, fclk.source).fclk, 1);
    REGION_NETLIST kinds(5);
    // One source now reaches inputs of two kinds. Neither register is placed, so kinds 5 and 8 are
    // counted without a location.
    kinds.sinks[1]->get_input_term_by_type(DB_PORT_CLK)->set_global_kind(8);
    const COUNTS c = count(collector, kinds.source);
    EXPECT_EQ(c.kind5, 1);
    EXPECT_EQ(c.kind8, 1);
    REGION_NETLIST pclk(11);
    // Both sites lie inside P0, so the two kind 11 inputs share a single pclk region.
    pclk.place(0, 1);
    EXPECT_EQ(count(collector, pclk.source).pclk, 1);
}

class RptClockRegionsUnused : public kv_test_support::RPT_REPORT_FIXTURE {};

TEST_F(RptClockRegionsUnused, FamilyFiftyCountsOneLclkWhateverTheRegions) {
    REGION_DIE::install(true);
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    REGION_NETLIST design(10);
    // Sites 0 and 2 are in different lclk regions, so counting by region would give 2. Kind 10 is
    // counted under lclk here as well.
    design.place(0, 2);
    EXPECT_EQ(count(collector, design.source).lclk, 1);
}

TEST_F(RptClockRegionsUnused, FamiliesFifteenAndFiftyCountOneLclkAndOnePclkWhateverTheRegions) {
    // Two lclk regions and no pclk region: counting by regions would give lclk 2 and pclk 0.
    DYGR_DIE_BUILDER builder(4, 2);
    // The row is column / 2, so columns 0 and 1 are on row 0 and columns 2 and 3 on row 1, with
    // the sites numbered by column.
    for (uint32_t column = 0; column < 4; ++column)
        builder.add_site(static_cast<DEV_ELEMENT_ENUM>(644), column, column / 2);
    builder.add_clock_region(1, "L0", {0, 0}, {1, 1});
    builder.add_clock_region(1, "L1", {2, 0}, {3, 1});
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    // lclk and pclk are the expected counts for one source whose two inputs have this kind. For
    // example, part 8 with kind 11 must give lclk 0 and pclk 1.
    struct FAMILY_CASE {
        int part;
        int kind;
        int lclk;
        int pclk;
    };
    // Part 8 is of family 15, part 1 of family 50.
    const FAMILY_CASE cases[] = {
        {8, 6, 1, 0}, {8, 11, 0, 1}, {8, 12, 0, 1}, {1, 6, 1, 0}, {1, 11, 0, 1}, {1, 12, 0, 1},
    };
    for (const FAMILY_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.part << ", kind " << c.kind);
        // The device is made from the part number and passed in explicitly, so the family under
        // test is that of this object and not of the current device.
        const DEV_DEVICE device(static_cast<DEV_PART_ENUM>(c.part));
        REGION_NETLIST design(c.kind);
        design.place(0, 2);
        COUNTS counts;
        collector.count_used_clock_regions(&device, design.source, counts.kind5, counts.lclk, counts.fclk,
                                           counts.kind8, counts.pclk, false);
        EXPECT_EQ(counts.lclk, c.lclk);
        EXPECT_EQ(counts.pclk, c.pclk);
    }
}

TEST_F(RptClockRegionsUnused, RegionLookupsNeedClockRegionData) {
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // Drops the placement data, which takes the clock regions with it. Counting regions then gives
    // 0, while looking up the region of a location is an internal error.
    die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_EQ(rpt_get_clock_region_count(1), 0);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_find_fclk_region_of_location(0, 0)), "ygr_clock_region_info != NULL");
    // Without region data the count by property equals the plain number of such elements on the
    // device.
    EXPECT_EQ(rpt_count_element_locations_with_property(51, static_cast<DEV_ELEMENT_ENUM>(262)),
              CUT_RPT_UTILITY::get_dev_elements_available(static_cast<DEV_ELEMENT_ENUM>(262)));
    // The die belongs to the current device and not to this test, so its data is loaded again once
    // the checks are done.
    die->load_data(DEV_DIE_INFO_TYPE_PLACE);
}

}  // namespace rpt_netlist_walks_test
