/*
 * Checks the grids that record which PR region owns each location, one grid for placement and one
 * for routing. Regions are first created in the shared manager with a box for each grid, then a
 * map is built from them and compared as text, where a digit is a region id. Most maps are built
 * without a device; the last test uses die data, which also removes placement cells that have no
 * site. The row lookup is tested on a finished map and combines the ids it finds through the
 * region tree.
 */
#include <gtest/gtest.h>

#include "devstore_dygr.h"
#include "kpr_region_map_sys.h"
#include "testkit.h"

using LREGION::BOX;
using LREGION::INVALID_ID;
using LREGION::MANAGER;

namespace kpr_region_map_test {

// The row lookup asserts a clocking trait of the family: 28 has it, 50 does not and raises the
// error.
constexpr auto FAMILY_WITH_ROW_CLOCKS = static_cast<DEV_FAMILY_ENUM>(28);
constexpr auto FAMILY_WITHOUT_ROW_CLOCKS = static_cast<DEV_FAMILY_ENUM>(50);

class KprRegionMap : public ::testing::Test {
  protected:
    // The manager is shared by the whole process. Regions left by another test would shift the
    // ids, which the pictures spell out as digits.
    void SetUp() override { m.destroy(); }
    void TearDown() override { m.destroy(); }

    int region(const char* name, int parent, bool is_pr, BOX placement, BOX route) {
        int id = m.create_region(name, parent, is_pr);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT].push_back(placement);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_ROUTE].push_back(route);
        return id;
    }
    // Column-major text of a grid, one row per line from y = 0, "." for no region.
    static std::string picture(const KPR::REGION_MAP_2D& map, POLYGON_TYPE type, int nx, int ny) {
        std::string s;
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                int v = map.get_loc_to_reg(type)[x][y];
                // Gives one readable digit for ids 0 to 9 only, so a test that prints pictures has
                // to stay within ten regions.
                s += v == INVALID_ID ? '.' : static_cast<char>('0' + v);
            }
            s += '\n';
        }
        return s;
    }

    MANAGER& m = MANAGER::get();
};

TEST_F(KprRegionMap, NoPrRegionsGiveEmptyGrids) {
    int root = region("|", INVALID_ID, false, BOX(0, 0, 3, 1), BOX(0, 0, 3, 1));
    region("plain", root, false, BOX(0, 0, 1, 1), BOX(0, 0, 1, 1));
    auto map = KPR::REGION_MAP_2D::create_for_unit_test(m, 4, 2);
    EXPECT_EQ(picture(*map, POLYGON_TYPE_PLACEMENT, 4, 2), "....\n....\n");
    EXPECT_EQ(picture(*map, POLYGON_TYPE_ROUTE, 4, 2), "....\n....\n");
}

TEST_F(KprRegionMap, NestedRegionsGiveTheDeeperOne) {
    int root = region("|", INVALID_ID, false, BOX(0, 0, 5, 2), BOX(0, 0, 5, 2));
    int outer = region("outer", root, true, BOX(0, 0, 4, 1), BOX(0, 0, 5, 2));
    int inner = region("inner", outer, true, BOX(1, 0, 2, 0), BOX(1, 1, 2, 2));
    region("plain below inner", inner, false, BOX(0, 0, 5, 2), BOX(0, 0, 5, 2));  // leaves cells alone
    ASSERT_EQ(outer, 1);
    ASSERT_EQ(inner, 2);

    auto map = KPR::REGION_MAP_2D::create_for_unit_test(m, 6, 3);
    // Box bounds are inclusive: outer covers x 0-4 of rows 0 and 1, and inner replaces it at x 1-2
    // of row 0.
    EXPECT_EQ(picture(*map, POLYGON_TYPE_PLACEMENT, 6, 3),
              "12211.\n"
              "11111.\n"
              "......\n");
    EXPECT_EQ(picture(*map, POLYGON_TYPE_ROUTE, 6, 3),
              "111111\n"
              "122111\n"
              "122111\n");
}

TEST_F(KprRegionMap, BoxesAreClippedToTheGrid) {
    // A write off the grid would be caught by the sanitizer build.
    int root = region("|", INVALID_ID, false, BOX(0, 0, 2, 1), BOX(0, 0, 2, 1));
    // On the 3 x 2 grid the placement box shrinks to x 0-2 of row 1 and the route box to the
    // single cell (2, 0). The inverted boxes below must paint nothing; with their corners swapped
    // they would cover the whole grid.
    region("overhang", root, true, BOX(-5, 1, 100, 7), BOX(2, -3, 2, 0));
    region("off the grid", root, true, BOX(10, 10, 12, 12), BOX(-4, -4, -1, -1));
    region("inverted", root, true, BOX(2, 0, 0, 1), BOX(0, 1, 2, 0));

    auto map = KPR::REGION_MAP_2D::create_for_unit_test(m, 3, 2);
    EXPECT_EQ(picture(*map, POLYGON_TYPE_PLACEMENT, 3, 2), "...\n111\n");
    EXPECT_EQ(picture(*map, POLYGON_TYPE_ROUTE, 3, 2), "..1\n...\n");
}

TEST_F(KprRegionMap, LowestRegionAlongARow) {
    int root = region("|", INVALID_ID, false, BOX(0, 0, 7, 0), BOX(0, 0, 7, 0));
    int a = region("a", root, true, BOX(1, 0, 1, 0), BOX(1, 0, 1, 0));
    int a1 = region("a1", a, true, BOX(3, 0, 3, 0), BOX(3, 0, 3, 0));
    // A region may own several separate boxes. a1 at x 3 lies in neither box of a, so the lookup
    // has to learn from the region tree, not from geometry, that a1 is below a.
    m.get_region_for_update(a).boxes[POLYGON_TYPE_PLACEMENT].push_back(BOX(5, 0, 5, 0));
    int b = region("b", root, true, BOX(7, 0, 7, 0), BOX(7, 0, 7, 0));
    auto map = KPR::REGION_MAP_2D::create_for_unit_test(m, 8, 1);
    ASSERT_EQ(picture(*map, POLYGON_TYPE_PLACEMENT, 8, 1), ".1.2.1.3\n");

    struct CASE {
        int x_start, x_end, y, expected;
    };
    const CASE cases[] = {
        {0, 2, 0, a},            // -1, a, -1
        {1, 5, 0, a1},           // a, -1, a1 (below a), -1, a
        {0, 7, 0, root},         // a1 and b are unrelated: their common ancestor
        {3, 2, 0, INVALID_ID},   // empty range
        {-9, 1, 0, a},           // off the grid to the left
        {7, 40, 0, b},           // off the grid to the right
        {0, 7, 1, INVALID_ID},   // a row above the grid
        {0, 7, -1, INVALID_ID},  // a row below the grid
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x_start << ".." << c.x_end << " y " << c.y);
        EXPECT_EQ(map->get_lower_level_pr_region_for_row(FAMILY_WITH_ROW_CLOCKS, c.x_start, c.x_end, c.y),
                  c.expected);
    }
    // The range 0..1 is valid and would give a, so only the family can cause this error.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(map->get_lower_level_pr_region_for_row(FAMILY_WITHOUT_ROW_CLOCKS, 0, 1, 0)),
        "family_mgr.test_trait_of(family, DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING)");
}

TEST_F(KprRegionMap, Errors) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::REGION_MAP_2D(nullptr, m, 2, 2)), "m_dygr_die_info");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::REGION_MAP_2D::create_for_unit_test(m, -1, 2)),
              "m_nx >= 0 && m_ny >= 0");
}

TEST_F(KprRegionMap, PlacementSiteFilterOfADeviceBackedMap) {
    // The die is 8 x 6 with a site at every location; the map's grid is one column and one row
    // larger, so the last column and row hold no placement site.
    DYGR_DIE_INFO die("kv_small");
    int root = region("|", INVALID_ID, false, BOX(0, 0, 8, 6), BOX(0, 0, 8, 6));
    region("pr", root, true, BOX(6, 4, 8, 6), BOX(6, 4, 8, 6));

    // The constructor needs the die's placement data; the same arguments succeed once load_data
    // has run.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::REGION_MAP_2D(&die, m, 9, 7)), "place_info");  // not loaded
    ASSERT_TRUE(die.load_data(DEV_DIE_INFO_TYPE_PLACE));
    KPR::REGION_MAP_2D map(&die, m, 9, 7);
    const std::string route =
        "......111\n"
        "......111\n"
        "......111\n";
    // Each text row is 9 cells plus a line break, so 4 * 10 skips rows 0 to 3 and leaves y 4-6.
    // Routing keeps the full box, while placement loses column 8 and row 6.
    EXPECT_EQ(picture(map, POLYGON_TYPE_ROUTE, 9, 7).substr(4 * 10), route);
    EXPECT_EQ(picture(map, POLYGON_TYPE_PLACEMENT, 9, 7).substr(4 * 10),
              "......11.\n"
              "......11.\n"
              ".........\n");

    // Sites reach x 7 and y 5. A grid 7 wide ends at x 6 and one 5 high at y 4, and a site beyond
    // the grid is an error, whereas a region box beyond it is clipped.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::REGION_MAP_2D(&die, m, 7, 7)), "x >= 0 && x < m_nx");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::REGION_MAP_2D(&die, m, 9, 5)), "y >= 0 && y < m_ny");
}

}  // namespace kpr_region_map_test
