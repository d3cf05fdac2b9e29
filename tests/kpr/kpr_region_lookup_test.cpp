/*
 * Checks how routing element types are classified for each device family, and how the
 * static-network walk gives regions to the elements below its roots. The walk tests lay out a die,
 * add elements and edges, install it for a family, create the regions and then walk from the
 * chosen roots. Expected regions follow from an element's column, except where its type or its
 * role as a root decides. Results are read from the mask and from the calls the recording
 * generator collected.
 */
#include <gtest/gtest.h>

#include "kpr_mask_fixture.h"

using namespace kpr_mask_test;
using KPR::MASK::FAMILY_QUERY;
using LREGION::BOX;

TEST(KprFamilyQueries, TypesByFamily) {
    const FAMILY_QUERY f28{FAMILY_28}, f48{FAMILY_48}, f50{FAMILY_50};
    struct CASE {
        int type;
        // In this table a leaf type is a vepi type too, but not the reverse: 911 and 3287 are vepi
        // for family 28 without being leaves. Row 282 expects false throughout.
        bool leaf28, leaf48, vepi28, vepi48, excluded28, excluded48;
    } cases[] = {
        {266, true, false, true, false, false, false},   {911, false, false, true, false, false, false},
        {3287, false, false, true, false, false, false}, {1929, false, true, false, true, false, false},
        {270, false, false, false, false, false, true},  {282, false, false, false, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(KPR::MASK::is_vepi_re_leaf_type(f28, T(c.type)), c.leaf28);
        EXPECT_EQ(KPR::MASK::is_vepi_re_leaf_type(f48, T(c.type)), c.leaf48);
        EXPECT_EQ(KPR::MASK::is_vepi_re_type(f28, T(c.type)), c.vepi28);
        EXPECT_EQ(KPR::MASK::is_vepi_re_type(f48, T(c.type)), c.vepi48);
        EXPECT_EQ(KPR::MASK::is_excluded_re_type(f28, T(c.type)), c.excluded28);
        EXPECT_EQ(KPR::MASK::is_excluded_re_type(f48, T(c.type)), c.excluded48);
    }
    EXPECT_TRUE(KPR::MASK::get_chain_start_re_types(f28).empty());
    EXPECT_EQ(KPR::MASK::get_chain_start_re_types(f48), std::set<DEV_ELEMENT_ENUM>{T(287)});

    // Family 50 must raise an internal error, not answer false. The types passed are ones another
    // family accepts (266 for 28, 270 for 48), so the refusal comes from the family.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::is_vepi_re_leaf_type(f50, T(266))),
              "unhandled family, or non-vepi family");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::is_vepi_re_type(f50, T(266))),
              "unhandled family, or non-vepi family");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::is_excluded_re_type(f50, T(270))), "unhandled family");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::get_chain_start_re_types(f50)), "unhandled family");
}

TEST(KprFamilyQueries, ClockNetworkTypes) {
    const FAMILY_QUERY f28{FAMILY_28}, f48{FAMILY_48}, f50{FAMILY_50};
    DEV_BASIC_INFO basic(part_of(FAMILY_48));
    // 271 is in the fixed ranges; 280 has datum 20 = 5, 287 datum 4; 282 has none; 311 has datum 3.
    EXPECT_TRUE(
        KPR::MASK::is_clock_network_re_type(f50, &basic, T(271)));  // fixed ranges skip the family test
    EXPECT_TRUE(KPR::MASK::is_clock_network_re_type(f28, &basic, T(280)));
    EXPECT_TRUE(KPR::MASK::is_clock_network_re_type(f48, &basic, T(280)));
    EXPECT_FALSE(KPR::MASK::is_clock_network_re_type(f28, &basic, T(282)));
    EXPECT_TRUE(KPR::MASK::is_clock_network_re_type(f28, &basic, T(287)));
    EXPECT_FALSE(KPR::MASK::is_clock_network_re_type(f48, &basic, T(311)));
    // 282 is outside the fixed ranges, so the family test is reached and family 50 fails, unlike
    // 271 above.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::is_clock_network_re_type(f50, &basic, T(282))),
              "unhandled family");
}

namespace kpr_region_lookup_test {

class KprRegionLookup : public KprMaskTest {};

// For family 28 the answer follows the installed device: 311 on the first die, 3301 on the second.
// Family 48 gets 311 both times, though the second die has no such element.
TEST_F(KprRegionLookup, RowClockTypeOfFamily28DependsOnTheDevice) {
    die(4, 2);
    add(311, 0, 0);
    install(FAMILY_28);
    EXPECT_EQ(KPR::MASK::get_rowclk_re_type({FAMILY_28}, rt()), T(311));
    EXPECT_EQ(KPR::MASK::get_rowclk_re_type({FAMILY_48}, rt()), T(311));
    die(4, 2);
    add(3301, 0, 0);
    install(FAMILY_28);
    EXPECT_EQ(KPR::MASK::get_rowclk_re_type({FAMILY_28}, rt()), T(3301));
    EXPECT_EQ(KPR::MASK::get_rowclk_re_type({FAMILY_48}, rt()), T(311));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::get_rowclk_re_type({FAMILY_50}, rt())), "unhandled family");
}

// The static-network walk over a family-50 device: root "|" and PR "a" (x 0-3) holding PR "a1" (x 0-1).
class KprStaticWalk : public KprMaskTest {
  protected:
    void regions() {
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        a = region("a", root, true, BOX(0, 0, 3, 3));
        a1 = region("a1", a, true, BOX(0, 0, 1, 3));
    }
    void walk(const std::vector<unsigned>& static_roots) {
        RUN& r = make_run();
        // A gid has its top bit set (index 5 is 2147483653), so with a 32-bit int the cast keeps
        // the bits but gives a negative number, here -2147483643.
        for (unsigned g : static_roots)
            r.stitched.add_root({static_cast<int>(g), -1});
        KPR::MASK::DATA& data = r.build();
        generator = std::make_unique<RECORDING_GENERATOR>(&data);
        KPR::MASK::STATIC_NETWORK_WALK(&r.stitched, r.region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT),
                                       data.m_global_nodes, *generator, data.m_root_region_id, false);
    }
    std::unique_ptr<RECORDING_GENERATOR> generator;
    int root = -1, a = -1, a1 = -1;
};

TEST_F(KprStaticWalk, CycleTerminatesAndARootMetAsFanOutIsTreatedAsBoth) {
    die(8, 4);
    unsigned s = add(659, 6, 0);     // static root in the root region
    unsigned w1 = add(283, 2, 1);    // in a
    unsigned w2 = add(283, 0, 1);    // in a1
    unsigned back = add(659, 5, 1);  // another static root, outside every PR region
    edge(s, w1);
    edge(w1, w2);
    edge(w2, w1);  // a cycle
    edge(w2, back);
    edge(back, s);  // back to the first root
    install(FAMILY_50);
    regions();
    walk({s, back});
    EXPECT_EQ(mask_of(s), root);
    EXPECT_EQ(mask_of(back), root);
    EXPECT_EQ(mask_of(w1), a);
    EXPECT_EQ(mask_of(w2), a1);
    EXPECT_TRUE(run->data->m_global_nodes.contains(w2));
    // Each static root is processed as a root, and each gid reached below one is followed once.
    size_t root_assignments = 0;
    // s and back lie at x 6 and x 5, outside the nested PR regions, so they get the root region as
    // static roots. Meeting them again along the cycle must not add a third root assignment.
    for (auto [gid, r] : generator->calls)
        root_assignments += r == root;
    EXPECT_EQ(root_assignments, 2u);
}

TEST_F(KprStaticWalk, WideDiamondsAreWalkedOncePerGid) {
    // 30 layers of diamonds: 2^30 paths without a visited set.
    die(8, 4);
    unsigned s = add(659, 6, 0);
    unsigned top = s;
    for (int i = 0; i < 30; ++i) {
        unsigned l = add(283, 2, 1), r = add(283, 3, 1), join = add(283, 2, 2);
        edge(top, l);
        edge(top, r);
        edge(l, join);
        edge(r, join);
        top = join;
    }
    install(FAMILY_50);
    regions();
    walk({s});
    EXPECT_EQ(mask_of(top), a);
    // One call for s plus three for each of the 30 layers. All of l, r and join lie in columns 2
    // and 3, inside a, so each one yields a call; following a join once per incoming edge would
    // raise the count.
    EXPECT_EQ(generator->calls.size(), 1u + 90u);
}

TEST_F(KprStaticWalk, SpanTakesTheLowerRegionAndStopsAtTheRootRegionOrAtEndTypes) {
    die(8, 4);
    unsigned s = add(659, 6, 0);
    // Runs right from x 0 for a length of 4, so it leaves a1 after column 1 and continues in a;
    // the nested region wins.
    unsigned span = builder->add_routing_element(T(283), 0, 2, "SPAN", 4, DEV_DIRECTION_RIGHT);  // a1 and a
    unsigned end = add(704, 3, 3);
    unsigned below_end = add(283, 2, 3);
    unsigned rowclk = add(311, 1, 3);
    edge(s, span);
    edge(s, end);
    edge(end, below_end);
    edge(s, rowclk);
    install(FAMILY_50);
    regions();
    walk({s});
    EXPECT_EQ(mask_of(span), a1);
    EXPECT_EQ(mask_of(end), a);
    // below_end at x 2 lies in a and rowclk at x 1 in a1, so it is the type rules, not the
    // location, that leave both without a region.
    EXPECT_EQ(mask_of(below_end), -1);  // nothing is followed below type 704
    EXPECT_EQ(mask_of(rowclk), -1);     // row clocks are passed through, not attributed
}

// With a root that is itself a PR region, the cell under w at x 5 holds the root's id instead of
// staying empty. The walk raises an internal error rather than attribute a fan-out to the root
// region by its location.
TEST_F(KprStaticWalk, SpanOverTheRootRegionStops) {
    die(8, 4);
    unsigned s = add(659, 6, 0);
    unsigned w = add(283, 5, 0);
    edge(s, w);
    install(FAMILY_50);
    // A PR root region: its cells carry the root region's id.
    root = region("|", -1, true, BOX(0, 0, 7, 3));
    RUN& r = make_run();
    r.stitched.add_root({static_cast<int>(s), -1});
    KPR::MASK::DATA& data = r.build();
    RECORDING_GENERATOR g(&data);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::STATIC_NETWORK_WALK(
                  &r.stitched, r.region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT), data.m_global_nodes, g,
                  data.m_root_region_id, false)),
              "coord_region != m_root_region_id");
}

}  // namespace kpr_region_lookup_test
