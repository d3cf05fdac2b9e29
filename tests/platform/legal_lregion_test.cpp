/*
 * Checks the region tree of a floorplan: how regions relate, what removal leaves behind, how box
 * texts are parsed, and how settings on design instances become regions. The region manager is one
 * shared object, so the fixture destroys it before and after each test. Tests of relations and
 * removal build the same six-region tree by hand, while the last test lets the manager build its
 * own from namespace options. Lookups answer with ids, where INVALID_ID stands for no region.
 */
#include <gtest/gtest.h>

#include "legal_lregion.h"
#include "store_hdb.h"
#include "testkit.h"

using namespace LREGION;

namespace legal_lregion_test {

class LregionTest : public ::testing::Test {
  protected:
    void SetUp() override { manager().destroy(); }
    void TearDown() override { manager().destroy(); }
    static MANAGER& manager() { return MANAGER::get(); }
};

// root { a(PR) { a1(PR) { plain } }, b { b1(PR) } }
struct FLOORPLAN {
    // Members are initialized in the order they are declared, and each create_region call needs
    // the id of its parent, so a parent must stay above its children here.
    MANAGER& m = MANAGER::get();
    int root = m.create_region("|", INVALID_ID, false);
    int a = m.create_region("a", root, true);
    int a1 = m.create_region("a|a1", a, true);
    int plain = m.create_region("a|a1|p", a1, false);
    int b = m.create_region("b", root, false);
    int b1 = m.create_region("b|b1", b, true);
};

TEST_F(LregionTest, RegionRelations) {
    FLOORPLAN f;
    EXPECT_EQ(manager().get_root_region_id(), f.root);
    EXPECT_EQ(manager().num_regions(), 6);

    EXPECT_TRUE(UTIL::region_is_descendant_of(f.plain, f.a));
    EXPECT_FALSE(UTIL::region_is_descendant_of(f.a, f.a));  // strict
    EXPECT_FALSE(UTIL::region_is_descendant_of(f.a, f.plain));
    EXPECT_FALSE(UTIL::region_is_descendant_of(INVALID_ID, f.root));

    // The search climbs from the region to the nearest PR one: plain is not PR, so its parent a1
    // answers. Neither b nor the root above it is PR, which gives INVALID_ID.
    EXPECT_EQ(UTIL::get_pr_lregion_id(f.plain), f.a1);
    EXPECT_EQ(UTIL::get_pr_lregion_id(f.b), INVALID_ID);

    // A region counts as its own ancestor here, unlike in region_is_descendant_of: a1 lies above
    // plain and is PR itself, so it is the answer.
    EXPECT_EQ(UTIL::get_lowest_common_ancestor_pr_region(f.plain, f.a1), f.a1);
    EXPECT_EQ(UTIL::get_lowest_common_ancestor_pr_region(f.a1, f.b1), f.root);  // no PR above: the root
    EXPECT_EQ(UTIL::get_lowest_common_ancestor_pr_region(f.a1, INVALID_ID), INVALID_ID);

    EXPECT_EQ(UTIL::get_lower_level_pr_region(f.a, f.a1), f.a1);
    // The deeper of two regions on one branch is returned whatever the argument order, and it need
    // not be PR, as plain shows. Regions on separate branches give the root.
    EXPECT_EQ(UTIL::get_lower_level_pr_region(f.plain, f.a), f.plain);
    EXPECT_EQ(UTIL::get_lower_level_pr_region(f.a1, f.b1), f.root);
    EXPECT_EQ(UTIL::get_region_name(f.a1), "a|a1");
    EXPECT_EQ(UTIL::get_region_name(99), "");
}

TEST_F(LregionTest, CombineRegionIdsOfNodes) {
    FLOORPLAN f;
    struct CASE {
        int a, b;
        bool lower_wins;
        int expected;
    };
    // An invalid id yields to the other one, and equal ids stay as they are. On one branch
    // lower_wins picks the deeper region, so a with a1 gives a1 when true and a when false, in
    // either order. Separate branches, a1 and b1, meet at the root.
    const CASE cases[] = {
        {INVALID_ID, f.a, true, f.a}, {f.a, INVALID_ID, false, f.a}, {f.a1, f.a1, true, f.a1},
        {f.a, f.a1, true, f.a1},      {f.a, f.a1, false, f.a},       {f.a1, f.a, false, f.a},
        {f.a1, f.b1, true, f.root},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.lower_wins);
        EXPECT_EQ(UTIL::combine_region_ids_of_nodes(f.root, c.a, c.b, c.lower_wins), c.expected);
    }
}

TEST_F(LregionTest, RemovedRegionsLeaveFreeSlots) {
    FLOORPLAN f;
    manager().remove_region(f.a);  // with a1 and plain below it

    // Removing a takes its whole subtree, so three of the six regions remain: root, b and b1.
    EXPECT_EQ(manager().num_regions(), 3);
    EXPECT_EQ(manager().get_region_by_id(f.a1), nullptr);
    // The slot stays in the hierarchy marked as free, so a removed id can still be asked about
    // there, while iteration over regions() skips it.
    EXPECT_TRUE(manager().region_hierarchy().node(f.a).is_free());
    std::vector<int> ids;
    for (const REGION& r : manager().regions())
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{f.root, f.b, f.b1}));
    EXPECT_EQ(manager().region_hierarchy().get_first_child(f.root), f.b);
    // Asking for a removed region for update is an internal error carrying the failed condition,
    // whereas get_region_by_id merely returns null.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager().get_region_for_update(f.a)), "is_region(id)");
}

TEST_F(LregionTest, RegionTexts) {
    struct CASE {
        const char* text;
        bool ok;
        std::vector<BOX> boxes;
    };
    // Boxes are separated by semicolons and need exactly four numbers each; extra blanks do no
    // harm. One bad piece, such as the empty one in ";;", fails the whole text, and so does an
    // empty text.
    const CASE cases[] = {
        {"11 0 15 2;12 3 171 43", true, {BOX(11, 0, 15, 2), BOX(12, 3, 171, 43)}},
        {" 1  2 3 4 ", true, {BOX(1, 2, 3, 4)}},
        {"1 2 3", false, {}},
        {"1 2 3 4 5", false, {}},
        {"1 2 3 x", false, {}},
        {"1 2 3 4;;5 6 7 8", false, {}},
        {"", false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker box shows both outcomes: success replaces the old content instead of
        // appending to it, and failure leaves it untouched.
        std::vector<BOX> out{BOX(9, 9, 9, 9)};
        EXPECT_EQ(UTIL::get_bboxes(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.boxes : std::vector<BOX>{BOX(9, 9, 9, 9)});
    }
}

TEST_F(LregionTest, InitializeFromFloorplanSettings) {
    const auto place = ACF_VARIABLE_TYPE_PLACE_REGION;
    const auto route = ACF_VARIABLE_TYPE_ROUTE_REGION;
    auto top = HDB_NAMESPACE::create("rev", "top");
    HDB_INSTANCE_NAME* a = top->get_root()->create_child("a");
    HDB_INSTANCE_NAME* a_x = a->create_child("x");
    HDB_INSTANCE_NAME* a_x_y = a_x->create_child("y");
    HDB_INSTANCE_NAME* b = top->get_root()->create_child("b");
    // Options for a and the instances below it are set in a's own namespace, those for b in the
    // top one, so initialize has to gather regions from both.
    HDB_NAMESPACE* ns_a = top->create_child_namespace(a);
    ns_a->set_option(*a, place, "0 0 9 9");
    ns_a->set_option(*a, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    ns_a->set_option(*a_x_y, place, "2 2 3 3");
    ns_a->set_option(*a_x_y, route, "1 1 4 4");
    ns_a->set_option(*a_x_y, ACF_VARIABLE_TYPE_RESERVED_CORE, "on");
    top->set_option(*b, place, "not a box");

    // A 20 by 10 grid gives the root the box 0,0 to 19,9, as box corners are inclusive.
    manager().initialize(20, 10, *top, nullptr);

    const REGION* root = manager().get_region_by_id(manager().get_root_region_id());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "|");
    EXPECT_EQ(root->get_boxes(POLYGON_TYPE_ROUTE), std::vector<BOX>{BOX(0, 0, 19, 9)});

    auto it = manager().get_region_iter(*a_x_y, false);
    ASSERT_NE(it, manager().end_regions());
    EXPECT_EQ(it->name, "a|x|y");
    // This instance has no partial reconfiguration option of its own, only the reserved core one,
    // and is still expected to be PR.
    EXPECT_TRUE(it->is_pr);
    EXPECT_EQ(it->get_boxes(POLYGON_TYPE_PLACEMENT), std::vector<BOX>{BOX(2, 2, 3, 3)});
    EXPECT_EQ(it->get_boxes(POLYGON_TYPE_ROUTE), std::vector<BOX>{BOX(1, 1, 4, 4)});
    EXPECT_EQ(it->route_region_boxes, std::vector<BOX>{BOX(1, 1, 4, 4)});
    EXPECT_FALSE(it->is_exempt || it->is_secondary);
    int region_a = manager().get_region_iter(*a, false)->id;
    // Instance x has no settings and so no region, which makes a the direct parent of a|x|y.
    EXPECT_EQ(manager().region_hierarchy().get_parent(it->id), region_a);

    // With false only a region of the instance itself is found; with true the search goes on to
    // the nearest ancestor that has one, here a.
    EXPECT_EQ(manager().get_region_iter(*a_x, false), manager().end_regions());
    EXPECT_EQ(manager().get_region_iter(*a_x, true)->id, region_a);
    EXPECT_EQ(manager().get_region_by_id(region_a)->get_boxes(POLYGON_TYPE_ROUTE),
              std::vector<BOX>{BOX(0, 0, 9, 9)});  // no route setting: the placement boxes
    EXPECT_TRUE(manager().get_region_by_id(region_a)->route_region_boxes.empty());

    auto region_b = manager().get_region_iter(*b, false);
    ASSERT_NE(region_b, manager().end_regions());
    EXPECT_FALSE(region_b->is_pr);
    // A placement text that cannot be parsed still creates the region, but without boxes.
    EXPECT_TRUE(region_b->get_boxes(POLYGON_TYPE_PLACEMENT).empty());
    // The root, a, a|x|y and b.
    EXPECT_EQ(manager().num_regions(), 4);
}

}  // namespace legal_lregion_test
