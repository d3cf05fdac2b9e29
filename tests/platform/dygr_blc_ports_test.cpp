/*
 * Checks how ports are tied to the blocks that own them, first in a die made with the builder and
 * then in instances and ports added to a DBCM_DEVICE. In the builder a port class links a routing
 * element type to a site type, add_blc_ports creates the ports for one site, and after install the
 * route info answers which block and port name a gid stands for. Two smaller tests cover excluded
 * sites read from die data and the prime bucket counts of the hash map.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "testkit.h"

namespace dygr_blc_ports_test {

DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

// The fixture has no SetUp because its tests need different devices. Each test must create its own
// before it calls die(), which dereferences the current device unchecked; TearDown destroys
// whichever one was made.
class DygrBlocks : public ::testing::Test {
  protected:
    void TearDown() override { DMGR_UTILITY::destroy_device(); }
    static DYGR_DIE_INFO& die() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
};

}  // namespace dygr_blc_ports_test

using dygr_blc_ports_test::DygrBlocks;
using dygr_blc_ports_test::T;

TEST_F(DygrBlocks, BlcPortsBelongToTheBlockAtTheirPlace) {
    ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48)));
    // Sites are numbered in the order they are added, and add_blc_ports takes that number. The
    // grid is 3 columns by 2 rows.
    DYGR_DIE_BUILDER b(3, 2);
    b.add_site(T(226), 0, 0);     // 0
    b.add_site(T(644), 0, 0, 1);  // 1: another block at the same column and row
    b.add_site(T(226), 1, 1);     // 2
    // A port's place in this list is its element index: for type 282, "a" is index 0 and "b" is
    // index 1. The class has to exist before add_blc_ports is called for its type.
    b.add_blc_port_class(T(282), T(226), {{"a", BLC_PORT_TYPE_INPUT}, {"b", BLC_PORT_TYPE_OUTPUT}});
    b.add_blc_port_class(T(290), T(644), {{"a", BLC_PORT_TYPE_BIDIR}});
    // One gid comes back for each port in class order, so lab0[0] is "a" and lab0[1] is "b". The
    // ports take over the position of their site.
    const std::vector<unsigned> lab0 = b.add_blc_ports(T(282), 0);
    const std::vector<unsigned> alm = b.add_blc_ports(T(290), 1);
    const std::vector<unsigned> lab2 = b.add_blc_ports(T(282), 2);
    // The ports of site 0 already hold indexes 0 and 1 at this place. The element has the right
    // type and position, but the class names no port for index 2, so it must not count as one.
    const unsigned extra = b.add_routing_element(T(282), 0, 0);  // index 2: past the class's ports
    const unsigned wire = b.add_routing_element(T(283), 1, 0, "w");
    // The last argument puts the edge in a subgraph. The next edge leaves it out and is found in
    // DYGR_SUBGRAPH_CRF below.
    b.add_fanout(wire, lab0[0], DYGR_SUBGRAPH_FCD);
    b.add_fanout(lab0[1], wire);
    b.add_fanout(lab0[1], lab2[0], DYGR_SUBGRAPH_BLC);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.add_blc_ports(T(283), 0)), "the element type has a BLC port class");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.add_blc_ports(T(282), 9)), "block location names a site");
    b.install(die());
    const DYGR_ROUTE_INFO* rt = die().get_route_info();
    const DYGR_PLACE_INFO* place = die().get_place_info();
    ASSERT_NE(rt, nullptr);

    EXPECT_EQ(place->get_gid(T(226), 1, 1, 0), 2u);
    EXPECT_EQ(place->get_gid(T(644), 0, 0, 1), 1u);
    // Two blocks share column 0 and row 0, and the last coordinate tells them apart: type 644
    // exists at 1 only.
    EXPECT_EQ(place->get_gid(T(644), 0, 0, 0), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(place->get_place_block(2)->x, 1);
    EXPECT_EQ(place->get_place_block(3), nullptr);

    const struct {
        unsigned gid;
        bool port;
        int owner_type;
        const char* name;
    } ports[] = {{lab0[0], true, 226, "a"}, {lab0[1], true, 226, "b"}, {alm[0], true, 644, "a"},
                 {lab2[1], true, 226, "b"}, {extra, false, 0, ""},     {wire, false, 0, ""}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.gid);
        EXPECT_EQ(rt->is_top_level_blc_port(p.gid), p.port);
        const DYGR_ROUTE_ELEMENT* re = rt->get_route_element(p.gid);
        // Owner and name start with the values expected when the lookup finds no port, so the same
        // two comparisons serve for hits and misses.
        DEV_ELEMENT_ENUM owner = T(0);
        std::string name;
        EXPECT_EQ(rt->get_blc_port_info(re->get_element_enum(), re->get_index(), &owner, &name), p.port);
        EXPECT_EQ(owner, T(p.owner_type));
        EXPECT_EQ(name, p.name);
    }
    EXPECT_EQ(rt->get_route_element(alm[0])->get_z(), 1);
    // A port is found by site, name and direction together. "a" of site 0 is an input, so asking
    // for a bidirectional "a" finds nothing there but does at site 1.
    EXPECT_EQ(rt->get_block_icd_port_gid(0, "a", BLC_PORT_TYPE_INPUT), lab0[0]);
    EXPECT_EQ(rt->get_block_icd_port_gid(0, "a", BLC_PORT_TYPE_BIDIR), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(rt->get_block_icd_port_gid(1, "a", BLC_PORT_TYPE_BIDIR), alm[0]);
    EXPECT_EQ(rt->get_block_icd_port_gid(2, "b", BLC_PORT_TYPE_OUTPUT), lab2[1]);
    EXPECT_EQ(rt->get_block_icd_port_gid(7, "b", BLC_PORT_TYPE_OUTPUT), DEV_ILLEGAL_GLOBAL_ID);

    EXPECT_EQ(rt->get_top_level_graph_from_edge(wire, lab0[0], T(0)), DYGR_SUBGRAPH_FCD);
    EXPECT_EQ(rt->get_top_level_graph_from_edge(lab0[1], wire, T(0)), DYGR_SUBGRAPH_CRF);
    EXPECT_EQ(rt->get_top_level_graph_from_edge(lab0[1], lab2[0], T(0)), DYGR_SUBGRAPH_BLC);
    // Edges have a direction: only lab0[1] to wire and wire to lab0[0] were added, so asking from
    // lab0[0] to wire gives 0.
    EXPECT_EQ(rt->get_top_level_graph_from_edge(lab0[0], wire, T(0)), 0);  // no such edge

    EXPECT_EQ(rt->gid_to_string(wire), "w");
    // An element without a name is written as its type, position and index: port "b" of the site
    // at (1,1) has index 1, hence X1Y1I1.
    EXPECT_EQ(rt->gid_to_string(lab2[1]), "LAB_RE X1Y1I1");
    EXPECT_EQ(rt->gid_to_string(DEV_ILLEGAL_GLOBAL_ID), "(no element)");
    EXPECT_EQ(DYGR_ROUTE_INFO::get_node_id(0, wire), DYGR_ROUTE_INFO::get_node_id(wire));
    EXPECT_STREQ(BLC_PORT_TYPE_ENUM_TO_STRING[BLC_PORT_TYPE_BIDIR], "BIDIR");
}

TEST_F(DygrBlocks, TheDieFileMarksExcludedPlaceBlocks) {
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(3)));
    ASSERT_TRUE(die().load_data(DEV_DIE_INFO_TYPE_PLACE));
    const DYGR_PLACE_INFO* place = die().get_place_info();
    ASSERT_NE(place, nullptr);
    // Collects positions and not just a count, so the test also fails if the mark moves to another
    // site.
    std::vector<size_t> excluded;
    for (size_t i = 0; i < place->sites().size(); ++i)
        if (place->sites()[i].get_exclusion() != nullptr)
            excluded.push_back(i);
    EXPECT_EQ(excluded, std::vector<size_t>{94});
    // Two calls must give the same pointer, so callers may compare exclusions by address.
    EXPECT_EQ(place->sites()[94].get_exclusion(), place->sites()[94].get_exclusion());
}

TEST(DbcmDeviceBuilding, IntentInstancesAndPortsAddedInCode) {
    DBCM_DEVICE device;
    // The last two arguments are the flag and the node, which is_flagged_instance and the
    // location's node give back below.
    EXPECT_TRUE(device.add_intent_instance("BLK_A", "la_lab", 1, 2, 0, true, 1));
    EXPECT_FALSE(device.add_intent_instance("BLK_A", "la_lab", 5, 5, 0));  // name taken
    EXPECT_FALSE(device.add_intent_instance("BLK_B", "la_lab", 1, 2, 0));  // place taken
    // Name and place are both free here; node 999 is what gets refused.
    EXPECT_FALSE(device.add_intent_instance("BLK_C", "la_lab", 3, 3, 0, false, 999));
    EXPECT_TRUE(device.instance_exists(1, 2, 0));
    // The third coordinate is part of the place, so (1,2,1) is still empty although (1,2,0) is
    // taken.
    EXPECT_FALSE(device.instance_exists(1, 2, 1));
    EXPECT_TRUE(device.is_flagged_instance(dbcm_symbol("BLK_A")));
    DBCM_INSTANCE_LOCATION location;
    ASSERT_TRUE(device.get_instance_location(BCM_SCOPED_SYMBOL(dbcm_symbol("BLK_A")), &location));
    EXPECT_EQ(location.node, 1);
    const DBCM_PORT_HANDLE port = device.add_port("BLK_A", "p[3]", 1);
    ASSERT_TRUE(port.is_valid());
    // Port names are unique within an instance, and the instance must exist. Both refusals come
    // back as an invalid handle, so callers have to test is_valid.
    EXPECT_FALSE(device.add_port("BLK_A", "p[3]").is_valid());
    EXPECT_FALSE(device.add_port("NO_BLOCK", "p").is_valid());
    EXPECT_EQ(device.get_port_name(port), "p[3]");
    EXPECT_EQ(device.get_port_tree_index(port), 1);
    EXPECT_EQ(device.find_port(dbcm_symbol("BLK_A"), "p[3]"), port);
    // The refused duplicate is not listed with the instance's ports.
    EXPECT_EQ(device.get_instance_ports(dbcm_symbol("BLK_A")), std::vector<DBCM_PORT_HANDLE>{port});
}

// The result is strictly greater than the argument, even if that is already prime: 60 gives 61,
// but 61 gives 67.
TEST(KtlHashLite, BucketCountsArePrimesAbove) {
    const std::pair<size_t, size_t> cases[] = {{0, 2}, {2, 3}, {24, 29}, {60, 61}, {61, 67}, {1000, 1009}};
    for (const auto& [n, prime] : cases)
        EXPECT_EQ(ktl_hash_lite_get_next_prime(n), prime) << n;
    // The argument is a number of buckets, here 61, and not a number of entries; the map still
    // starts out empty.
    KTL_HASH_LITE<unsigned, int> map(ktl_hash_lite_get_next_prime(60));
    map.set(5, 1);
    EXPECT_EQ(*map.find(5), 1);
}
