/*
 * Tests dies that are built in code: a die builder collects sites, clock regions, routing elements
 * and edges, install puts them into the current device's die, and the checks then read the graph
 * back through the route and place info and the CUT_DEV helpers. The current device is shared
 * state behind DMGR_UTILITY, so the fixture creates one before each of its tests and destroys it
 * afterwards. The remaining tests need no built die and cover element categories, the clock block
 * database of a device, and a gzip output stream together with a small hash map.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core_ktl.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "kcl_clk.h"
#include "store_cdb_re.h"
#include "store_cut_dev.h"
#include "testkit.h"

namespace device_builder_test {

DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

// A failed ASSERT in SetUp keeps the test body from running, so no body reaches die() without a
// current device. TearDown still runs in that case, so destroy_device is also called when creation
// failed.
class DeviceBuilder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48)));
    }
    void TearDown() override { DMGR_UTILITY::destroy_device(); }
    DYGR_DIE_INFO& die() { return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(); }
};

TEST_F(DeviceBuilder, InstalledDieDerivesFanInsAndPartners) {
    // The grid has 4 columns and 3 rows, so x runs from 0 to 3 and y from 0 to 2.
    DYGR_DIE_BUILDER b(4, 3);
    b.add_site(T(226), 1, 2);
    // The region covers columns 0 to 3 of row 1. Element c at (2,1) lies inside it and a at (0,0)
    // outside, which the region lookups further down rely on.
    b.add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "R1", {0, 1}, {3, 1});
    unsigned a = b.add_routing_element(T(283), 0, 0, "A", 4, DEV_DIRECTION_RIGHT);
    unsigned c = b.add_routing_element(T(290), 2, 1, "C");
    unsigned d = b.add_routing_element(T(1929), 3, 2);
    b.add_fanout(a, c);
    b.add_fanout(d, c);
    b.add_vepi_pair(a, d);
    b.add_vepi_pair(c, d);  // d keeps its first partner
    // x = 4 is one past the last column. The refused element leaves no trace: the installed graph
    // still has three elements.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.add_routing_element(T(283), 4, 0)),
              "routing element location inside the grid");
    // A routing gid is the element's index with bit 31 set, so index 9 becomes 2147483648 + 9 =
    // 2147483657. Only indexes 0 to 2 exist here.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.add_fanout(a, DYGR_ROUTE_INFO::get_global_id(9))),
              "gid 2147483657 names no routing element");
    // The builder was told only about fan-outs; the fan-in lists read below are derived from them.
    b.install(die());

    const DYGR_ROUTE_INFO* rt = die().get_route_info();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->size(), 3u);
    EXPECT_EQ(rt->get_width(), 4);
    // The vector comparison also fixes the order: a comes before d because its edge was added
    // first.
    EXPECT_EQ(rt->fanin(c), (std::vector<unsigned>{a, d}));
    // Partners need not be mutual: c points to d, while d still points to a, its first partner.
    EXPECT_EQ(rt->get_vepi_partner(a), d);
    EXPECT_EQ(rt->get_vepi_partner(d), a);
    EXPECT_EQ(rt->get_vepi_partner(c), d);
    EXPECT_TRUE(CUT_DEV_VEPI_UTIL::is_vepi_gid(&die(), c));
    EXPECT_FALSE(CUT_DEV_VEPI_UTIL::is_vepi_gid(&die(), DYGR_ROUTE_INFO::get_global_id(9)));
    EXPECT_FALSE(CUT_DEV_VEPI_UTIL::is_vepi_gid(nullptr, a));
    EXPECT_EQ(rt->get_route_element(a)->get_length(), 4);
    EXPECT_EQ(rt->get_route_element(d)->get_name(), "");
    EXPECT_EQ(rt->gids(T(290)), std::vector<unsigned>{c});
    ASSERT_NE(die().get_place_info(), nullptr);
    EXPECT_EQ(die().get_place_info()->gids(T(226)).size(), 1u);

    // Driver locations and row-clock regions of the installed graph.
    CUT_DEV_DRIVER_LOCATION_UTIL drivers;
    EXPECT_EQ(drivers.get_driver_location(rt, c), std::make_pair(2, 1));
    // 5 lacks bit 31 and so is no routing gid; the answer is (-1,-1) instead of an error.
    EXPECT_EQ(drivers.get_driver_location(rt, 5), std::make_pair(-1, -1));
    CUT_DEV_CLOCK_REGION_LOOKUP lookup;
    lookup.load_clock_region_mapping_from_dygr(die().get_place_info(), rt, DYGR_CLOCK_REGION_INFO::ROW_CLOCK,
                                               static_cast<DEV_FAMILY_ENUM>(48));
    EXPECT_EQ(lookup.get_clock_region(c, rt), 0);
    EXPECT_EQ(lookup.get_clock_region(a, rt), -1);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(lookup.get_clock_region_size(0, x1, y1, x2, y2));
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({0, 1, 3, 1}));
    // Region numbers start at 0 and one region was added, so 1 is already out of range.
    EXPECT_FALSE(lookup.get_clock_region_size(1, x1, y1, x2, y2));
}

// The index counts elements of one type at one place in the order they were added. The element of
// type 283 added between the two of type 290 does not use up an index, so second gets 1, not 2.
TEST_F(DeviceBuilder, GidLookupTellsElementsOfOneTypeAtOnePlaceApartByIndex) {
    DYGR_DIE_BUILDER b(4, 3);
    const unsigned first = b.add_routing_element(T(290), 2, 1);
    const unsigned other_type = b.add_routing_element(T(283), 2, 1);
    const unsigned second = b.add_routing_element(T(290), 2, 1);
    const unsigned elsewhere = b.add_routing_element(T(290), 1, 2);
    b.install(die());
    const DYGR_ROUTE_INFO* rt = die().get_route_info();
    ASSERT_NE(rt, nullptr);
    // Each row is a lookup key and the gid it must give. The misses are an index past the last one
    // (290 with 2, 283 with 1), a place without elements (2,2) and a type that is not at that
    // place (1929).
    const struct {
        int type, index, x, y;
        unsigned gid;
    } cases[] = {
        {290, 0, 2, 1, first},
        {290, 1, 2, 1, second},
        {283, 0, 2, 1, other_type},
        {290, 0, 1, 2, elsewhere},
        {290, 2, 2, 1, DEV_ILLEGAL_GLOBAL_ID},
        {283, 1, 2, 1, DEV_ILLEGAL_GLOBAL_ID},
        {290, 0, 2, 2, DEV_ILLEGAL_GLOBAL_ID},
        {1929, 0, 2, 1, DEV_ILLEGAL_GLOBAL_ID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt->get_gid(T(c.type), c.index, c.x, c.y), c.gid)
            << c.type << " " << c.index << " at " << c.x << "," << c.y;
}

TEST(RoutingCategories, ElementTypesAndPrQueries) {
    // The queries get an invalid part and no family, so the answers checked here cannot rest on a
    // real part's data.
    DEV_BASIC_INFO basic(DEV_PART_INVALID);
    struct CASE {
        int type;
        DEV_ELEMENT_CATEGORY_ENUM category;
        const char* text;
    } cases[] = {
        {283, DEV_ELEMENT_CATEGORY_INTER_BLOCK_WIRE, "inter-block wire"},
        {290, DEV_ELEMENT_CATEGORY_BLOCK_WIRE, "block wire"},
        {311, DEV_ELEMENT_CATEGORY_CLOCK, "clock wire"},
        {1929, DEV_ELEMENT_CATEGORY_CLOCK, "clock wire"},
        {226, DEV_ELEMENT_CATEGORY_NONE, "none"},
    };
    CDB_RE_GLOBAL_NODE_SET global;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CDB_RE_PR_NODE_QUERIES::get_element_category(T(c.type)), c.category);
        EXPECT_EQ(dstr_get_user_string(c.category), c.text);
        EXPECT_EQ(CDB_RE_PR_NODE_QUERIES::is_inter_block_element(T(c.type)),
                  c.category != DEV_ELEMENT_CATEGORY_NONE);
        EXPECT_EQ(CDB_RE_PR_NODE_QUERIES::get_is_node_global(&basic, DEV_FAMILY_NONE, T(c.type)),
                  c.category == DEV_ELEMENT_CATEGORY_CLOCK);
    }
    // The same gid counts as inter-block until it is put in the global set. The second insert
    // returns false because 7 is already there.
    EXPECT_TRUE(CDB_RE_PR_NODE_QUERIES::is_inter_block_gid(&basic, global, DEV_FAMILY_NONE, T(283), 7u));
    EXPECT_TRUE(global.insert(7u));
    EXPECT_FALSE(global.insert(7u));
    EXPECT_FALSE(CDB_RE_PR_NODE_QUERIES::is_inter_block_gid(&basic, global, DEV_FAMILY_NONE, T(283), 7u));
    // 1929 is a clock wire in the table above and a vepi type here, so the two classifications
    // overlap.
    for (int vepi : {266, 911, 3287, 1929})
        EXPECT_TRUE(CDB_RE_PR_NODE_QUERIES::is_vepi_type(T(vepi)));
    EXPECT_FALSE(CDB_RE_PR_NODE_QUERIES::is_vepi_type(T(283)));
}

TEST(ClockBlockDatabase, OnePerDeviceWithItsNodeTypes) {
    ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(28)));
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    std::shared_ptr<CLK::BLOCK_DB> db = CLK::obtain_block_db(device, true);
    EXPECT_EQ(db->get_node_type(5), CLK::NODE_TYPE_NONE);
    db->set_node_type(5, CLK::ROWCLK_DELAY_MUX);
    // The order of these two calls matters. With false the database that already holds the setting
    // for node 5 comes back; with true the caller gets one in which node 5 has no type again.
    EXPECT_EQ(CLK::obtain_block_db(device, false)->get_node_type(5), CLK::ROWCLK_DELAY_MUX);
    EXPECT_EQ(CLK::obtain_block_db(device, true)->get_node_type(5), CLK::NODE_TYPE_NONE);
    EXPECT_EQ(CLK::obtain_block_db(nullptr, false), nullptr);
    DMGR_UTILITY::destroy_device();
}

TEST(KtlZofstream, WritesAGzipFile) {
    // The process id in the name keeps test runs at the same time from writing to one file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("kv_ktl_" + std::to_string(getpid()) + ".gz"));
    KTL_ZOFSTREAM out;
    ASSERT_TRUE(out.open(path));
    out << "1 2\n" << std::string("3 -4\n");
    // Close before reading back: a gzip file ends in a trailer that gzip -dc checks, so an
    // unfinished file would not unpack properly.
    ASSERT_TRUE(out.close());
    std::string text;
    FILE* pipe = popen(("gzip -dc " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[64];
    while (fgets(buf, sizeof buf, pipe))
        text += buf;
    pclose(pipe);
    EXPECT_EQ(text, "1 2\n3 -4\n");
    std::filesystem::remove(path);
    EXPECT_FALSE(out.open("/nonexistent-folder/x.gz"));

    KTL_HASH_LITE<unsigned, int> map;
    EXPECT_TRUE(map.empty());
    // Setting a key twice replaces the value, so 3 ends up with 4 and the size stays 1.
    map.set(3, -2);
    map.set(3, 4);
    ASSERT_NE(map.find(3), nullptr);
    EXPECT_EQ(*map.find(3), 4);
    EXPECT_EQ(map.find(4), nullptr);
    EXPECT_EQ(map.size(), 1u);
}

}  // namespace device_builder_test
