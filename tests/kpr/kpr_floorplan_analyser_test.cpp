#include <gtest/gtest.h>

#include <map>

#include "kpr_mask_fixture.h"

using namespace kpr_mask_test;
using LREGION::BOX;

namespace kpr_floorplan_analyser_test {

// Splitter data with fixed answers.
class FIXED_SPLITTER_DATA : public KPR::SPLITTER_DATA {
  public:
    int get_shared_clock_region(unsigned gid) const override {
        auto it = regions.find(gid);
        return it == regions.end() ? -1 : it->second;
    }
    bool is_pass_through_clock(unsigned) const override { return false; }
    std::map<unsigned, int> regions;
};

using ANALYZER = KPR::MASK::FLOORPLAN_ANALYZER<KPR::MASK::DATA, const KPR::SPLITTER_DATA>;

// Root "|", PR "a" (x 0-3) holding PR "a1" (x 0-1), PR "b" (x 4-6) on an 8 x 4 grid; row 3 of "b" is
// route polygon only (no placement box there); column 7 lies in no PR region.
class KprFloorplanAnalyser : public KprMaskTest {
  protected:
    void regions() {
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        a = region("a", root, true, BOX(0, 0, 3, 3));
        a1 = region("a1", a, true, BOX(0, 0, 1, 3));
        b = region("b", root, true, BOX(4, 0, 6, 2));
        LREGION::MANAGER::get().get_region_for_update(b).boxes[POLYGON_TYPE_ROUTE][0] = BOX(4, 0, 6, 3);
    }
    void analyse(bool building_splitter_data = false) {
        KPR::MASK::DATA& data = run ? *run->data : make_run().build();
        ANALYZER analyzer(&data, &splitter, rt()->get_width(), rt()->get_height());
        analyzer.work(building_splitter_data);
    }
    void prepare() {
        install(family);
        regions();
        make_run().build();
    }
    FIXED_SPLITTER_DATA splitter;
    int root = -1, a = -1, a1 = -1, b = -1;
};

TEST_F(KprFloorplanAnalyser, ClockNetworkElementsTakeTheRoutePolygonRegion) {
    die(8, 4);
    unsigned in_a1 = add(271, 1, 0);
    unsigned in_b_route_only = add(272, 5, 3);
    unsigned in_root = add(273, 7, 3);
    prepare();
    run->mask.set_region(in_root, b);  // a location without a PR region leaves the entry alone
    analyse();
    EXPECT_EQ(mask_of(in_a1), a1);
    EXPECT_EQ(mask_of(in_b_route_only), b);
    EXPECT_EQ(mask_of(in_root), b);

    run->mask.set_region(in_a1, a1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(analyse()), "assign_gid_to_lregion(gid, lregion_id)");
    run->mask.set_region(in_a1, b);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(analyse()), "Trying to assign " + std::to_string(in_a1) + " to " +
                                                   std::to_string(a1) + ", but it is already added to " +
                                                   std::to_string(b));
}

TEST_F(KprFloorplanAnalyser, SingleFanOutChainsOverwriteAndEndOnCyclesAndOutsideRegions) {
    die(8, 4);
    unsigned start = add(287, 2, 0);  // in a
    unsigned c1 = add(290, 6, 1);
    unsigned c2 = add(290, 6, 2);
    unsigned fork1 = add(290, 6, 0), fork2 = add(290, 7, 0);
    edge(start, c1);
    edge(c1, c2);
    edge(c2, fork1);
    edge(fork1, fork2);
    edge(fork1, c1);  // fork1 has two fan-outs: the chain ends there
    unsigned loop_start = add(287, 3, 1);
    unsigned l1 = add(290, 6, 3);
    edge(loop_start, l1);
    edge(l1, loop_start);               // a cycle of single fan-outs
    unsigned outside = add(287, 7, 3);  // no region at its location
    unsigned kept = add(290, 7, 2);
    edge(outside, kept);
    prepare();
    run->mask.set_region(c2, b);
    run->mask.set_region(kept, b);
    analyse();
    EXPECT_EQ(mask_of(start), a);
    EXPECT_EQ(mask_of(c1), a);
    EXPECT_EQ(mask_of(c2), a);  // overwritten
    EXPECT_EQ(mask_of(fork1), a);
    EXPECT_EQ(mask_of(fork2), -1);
    EXPECT_EQ(mask_of(l1), a);
    EXPECT_EQ(mask_of(outside), -1);
    EXPECT_EQ(mask_of(kept), b);  // not wiped by a chain from a location outside every region
}

TEST_F(KprFloorplanAnalyser, Family28HasNoChains) {
    family = FAMILY_28;
    die(8, 4);
    unsigned start = add(287, 2, 0);
    unsigned c1 = add(290, 6, 1);
    edge(start, c1);
    prepare();
    analyse();
    EXPECT_EQ(mask_of(c1), -1);
}

TEST_F(KprFloorplanAnalyser, CoreBlockFloodsSpreadByLocationAndStopAtClockElements) {
    die(8, 4);
    unsigned lab = add(282, 1, 1);      // in a1
    unsigned same = add(290, 1, 1);     // same location: flooded with it
    unsigned other = add(290, 2, 1);    // another location (in a): pending, flooded afterwards
    unsigned other2 = add(290, 2, 1);   // reached from other at its own location
    unsigned farther = add(290, 3, 2);  // pending of the pending flood
    edge(lab, same);
    edge(same, other);
    edge(other, other2);
    edge(other2, farther);
    unsigned lab2 = add(282, 5, 1);  // in b
    unsigned same2 = add(290, 5, 1);
    unsigned pending2 = add(290, 6, 1);
    unsigned clock = add(310, 5, 1);  // stops the pending floods of this flood
    edge(lab2, same2);
    edge(same2, pending2);
    edge(clock, same2);  // met as a fan-in
    prepare();
    analyse();
    EXPECT_EQ(mask_of(lab), a1);
    EXPECT_EQ(mask_of(same), a1);
    EXPECT_EQ(mask_of(other), a1);  // floods keep the region they started with
    EXPECT_EQ(mask_of(other2), a1);
    EXPECT_EQ(mask_of(farther), a1);
    EXPECT_EQ(mask_of(lab2), b);
    EXPECT_EQ(mask_of(same2), b);
    EXPECT_EQ(mask_of(pending2), -1);
    EXPECT_EQ(mask_of(clock), -1);
}

TEST_F(KprFloorplanAnalyser, CoreBlockMetOutsideItsBlockStops) {
    die(8, 4);
    unsigned lab = add(282, 1, 1);
    unsigned wire = add(290, 2, 1);
    unsigned wire2 = add(290, 2, 1);
    unsigned lab_there = add(282, 2, 1);
    edge(lab, wire);
    edge(wire, wire2);
    edge(wire2, lab_there);
    prepare();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(analyse()), "!is_outside_starting_block || !is_core_block_re_type(type)");
}

TEST_F(KprFloorplanAnalyser, LongPendingChainsNeedNoRecursion) {
    // Each wire sits at its own location and feeds the next: every flood leaves one pending location.
    const int n = 60000;
    die(n, 1);
    unsigned lab = add(282, 0, 0);
    unsigned prev = lab;
    for (int x = 1; x < n; ++x) {
        unsigned w = builder->add_routing_element(T(290), x, 0);
        edge(prev, w);
        prev = w;
    }
    install(family);
    root = region("|", -1, false, BOX(0, 0, n - 1, 0));
    a = region("a", root, true, BOX(0, 0, n - 1, 0));
    make_run().build();
    analyse();
    EXPECT_EQ(mask_of(prev), a);
}

TEST_F(KprFloorplanAnalyser, Type279TakesThePlacementRegion) {
    die(8, 4);
    unsigned in_a = add(279, 3, 1);
    unsigned route_only = add(279, 5, 3);
    prepare();
    analyse();
    EXPECT_EQ(mask_of(in_a), a);
    EXPECT_EQ(mask_of(route_only), -1);
}

TEST_F(KprFloorplanAnalyser, VepiPartnersPropagateUnlessBuildingSplitterData) {
    die(8, 4);
    unsigned lab = add(282, 1, 1);  // flooded into a1, with a vepi partner
    unsigned partner = add(1929, 7, 0);
    unsigned leaf_below = add(1929, 7, 1);
    unsigned stop = add(282, 7, 2);
    edge(partner, leaf_below);
    edge(leaf_below, partner);  // a cycle below the partner
    edge(leaf_below, stop);
    builder->add_vepi_pair(lab, partner);
    prepare();
    analyse(true);
    EXPECT_EQ(mask_of(lab), a1);
    EXPECT_EQ(mask_of(partner), -1);
    EXPECT_TRUE(run->data->m_cant_be_lower_than.empty());

    splitter.regions[leaf_below] = b;  // a shared clock region known to the splitter data
    run.reset();
    make_run().build();
    analyse(false);
    EXPECT_EQ(mask_of(partner), a1);
    EXPECT_EQ(mask_of(leaf_below), b);
    EXPECT_EQ(mask_of(stop), -1);  // below a vepi element only vepi elements are followed
    EXPECT_EQ(run->data->m_cant_be_lower_than.at(leaf_below), b);
}

TEST_F(KprFloorplanAnalyser, EachChainAndEachPropagationStartsAfresh) {
    // Two chains and two vepi propagations share their last element: the later one reaches it too.
    die(8, 4);
    unsigned chain_a1 = add(287, 1, 0), chain_b = add(287, 5, 0);
    unsigned chain_end = add(290, 6, 1);
    edge(chain_a1, chain_end);
    edge(chain_b, chain_end);
    unsigned lab_a1 = add(282, 1, 1), lab_b = add(282, 5, 1);
    unsigned partner_a1 = add(1929, 7, 0), partner_b = add(1929, 7, 1);
    unsigned shared_leaf = add(1929, 7, 2);
    edge(partner_a1, shared_leaf);
    edge(partner_b, shared_leaf);
    builder->add_vepi_pair(lab_a1, partner_a1);
    builder->add_vepi_pair(lab_b, partner_b);
    prepare();
    analyse();
    EXPECT_EQ(mask_of(chain_end), b);
    EXPECT_EQ(mask_of(partner_a1), a1);
    EXPECT_EQ(mask_of(partner_b), b);
    EXPECT_EQ(mask_of(shared_leaf), root);  // a1 and b meet at the root
    EXPECT_EQ(run->data->m_cant_be_lower_than.at(shared_leaf), root);
}

}  // namespace kpr_floorplan_analyser_test
