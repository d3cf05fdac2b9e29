#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace bsgi_cdb_block_mapper_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The placed design (din -> lc in LAB_X0_Y1_N0 -> r in LAB_X0_Y0_N0 -> dout) with the bridge's
// project open and an empty flow tracker.
class BsgiBlockMapper : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        d = add_placed_design();
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
    static std::vector<std::string> names(const BSGI_BLOCK_SET& blocks) {
        std::vector<std::string> result;
        for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks)
            result.push_back(block.get_name());
        return result;
    }
    static int32_t id(const CDB_ATOM_NODE* atom) { return static_cast<int32_t>(atom->get_id()); }
    static std::string lab_type() { return BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0").get_block_type(); }

    PLACED_DESIGN d;
};

}  // namespace bsgi_cdb_block_mapper_test

using bsgi_cdb_block_mapper_test::BsgiBlockMapper;

TEST(BsgiAtomIdAtomNodeMap, AtomsByIdAndAnUnknownIdIsAnInternalError) {
    std::unique_ptr<CDB_ATOM_NODE> first(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    std::unique_ptr<CDB_ATOM_NODE> second(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    BSGI_ATOM_ID_ATOM_NODE_MAP map;
    map.add(7, first.get());
    map.add(-3, second.get());
    map.add(7, second.get());  // a later atom of the id replaces the earlier
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.get_atom(-3), second.get());
    EXPECT_EQ(map.get_atom(7), second.get());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(map.get_atom(8)), "it != m_id_node_map.end()");
}

TEST(BsgiCdbBlockMapper, TheAtomMapNeedsTheBridgesProject) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_UID_ATOM_MAP map), "s_instance != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
}

TEST_F(BsgiBlockMapper, OneRegisteredMapperAtATime) {
    bsgi_init_project();
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER second), "s_instance == NULL");
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), &mapper);  // the refused one registered nothing
        EXPECT_TRUE(mapper.get_blocks().empty());
        ASSERT_NE(mapper.get_uid_atom_map(), nullptr);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
    // A mapper made after the first one's destruction registers.
    auto again = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), again.get());
}

// Atoms sit in the block at their site; pads, virtual pins and unplaced atoms sit in none.
TEST_F(BsgiBlockMapper, AtomsByBlockInIdOrder) {
    CDB_ATOM_NODE* second = add_atom(CDB_ATOM_TYPE_FF, "top|r2");
    second->set_location(0, site(0, 0, 0));
    CDB_ATOM_NODE* virtual_pin = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|vp");
    virtual_pin->set_location(0, site(0, 0, 0));
    virtual_pin->set_bit_legal(41, true);
    virtual_pin->set_bit(41);
    add_atom(CDB_ATOM_TYPE_FF, "top|unplaced");
    bsgi_init_project();
    const BSGI_UID_ATOM_MAP map;
    EXPECT_EQ(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")),
              (std::vector<int32_t>{id(d.reg), id(second)}));
    EXPECT_EQ(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")), std::vector<int32_t>{id(d.lc)});
    EXPECT_TRUE(map.get_atom_ids(BSGI_ICD_BLOCK_INSTANCE("NO_SUCH_BLOCK")).empty());
    BSGI_BLOCK_SET blocks{BSGI_ICD_BLOCK_INSTANCE("stale")};
    map.get_blocks(blocks);
    EXPECT_EQ(names(blocks), (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    // Every atom of the design is known by its id, also those in no block.
    EXPECT_EQ(map.get_atom(id(virtual_pin)), virtual_pin);
    EXPECT_EQ(map.get_atom(id(d.din)), d.din);
}

// "atom_<id>": type name, blank, atom name, and with configuration-bit data a blank and the location.
TEST_F(BsgiBlockMapper, BlockNodesCarryTheirAtoms) {
    CDB_ATOM_NODE* second = add_atom(CDB_ATOM_TYPE_FF, "top|r2");
    second->set_location(0, site(0, 0, 0));
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    const BSGI_ATOM_NAME_PROXY* atom_names = proxy->get_atom_name_proxy();
    const std::string type = atom_names->get_atom_type_name(d.reg);
    ASSERT_FALSE(type.empty());
    const std::string location = proxy->get_user_location_string(d.reg);
    ASSERT_FALSE(location.empty());
    const BSGI_UID_ATOM_MAP map;
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("LAB_X0_Y0_N0").node;
    map.annotate_block_node(node, BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"));
    const BSG_PROPERTY_SET& properties = node->get_properties();
    EXPECT_EQ(properties.get_string("atom_" + std::to_string(id(d.reg))), type + " top|r " + location);
    EXPECT_EQ(properties.get_string("atom_" + std::to_string(id(second))),
              type + " top|r2 " + proxy->get_user_location_string(second));
    EXPECT_FALSE(properties.has_string_key("atom_" + std::to_string(id(d.lc))));

    set_bcm_data(false);  // no location text
    BSG_NODE* other = netlist.create_node_if_needed("other").node;
    map.annotate_block_node(other, BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"));
    EXPECT_EQ(other->get_properties().get_string("atom_" + std::to_string(id(d.reg))), type + " top|r");
}

// Enabled blocks are mapped from the start; blocks of listed types join when they hold atoms.
TEST_F(BsgiBlockMapper, ListedBlocksOfTheAtomsAndEnabledBlocks) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    tracker.add_flow("instance:LAB_X0_Y1_N0");
    tracker.add_flow("instance:NO_SUCH_BLOCK");
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    EXPECT_EQ(names(mapper.get_blocks()), (std::vector<std::string>{"LAB_X0_Y1_N0", "NO_SUCH_BLOCK"}));
    // An enabled block that is no valid (flagged) configuration-bit block is left to the fan-in
    // services.
    EXPECT_TRUE(mapper.in_block_name_index("NO_SUCH_BLOCK"));
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y1_N0"));
    mapper.complete_mapping();
    EXPECT_EQ(names(mapper.get_blocks()), (std::vector<std::string>{"LAB_X0_Y1_N0", "NO_SUCH_BLOCK"}));

    tracker.add_flow(lab_type());
    mapper.complete_mapping();
    const std::vector<std::string> all{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "NO_SUCH_BLOCK"};
    EXPECT_EQ(names(mapper.get_blocks()), all);
    // Reached from its atoms: mapped, not in the index, though no valid block.
    EXPECT_FALSE(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0").is_valid_dbcm_block());
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
    mapper.complete_mapping();  // adds nothing
    EXPECT_EQ(names(mapper.get_blocks()), all);

    const struct {
        const char* what;
        BSGI_BLOCK_SET blocks;
        bool contained;
    } cases[] = {
        {"empty", {}, true},
        {"one", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")}, true},
        {"all", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0"), BSGI_ICD_BLOCK_INSTANCE("NO_SUCH_BLOCK")}, true},
        {"one missing", {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0"), BSGI_ICD_BLOCK_INSTANCE("LAB_X9")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapper.contains_all_blocks(c.blocks), c.contained) << c.what;
    EXPECT_TRUE(mapper.is_mapped_block(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1_N0")));
    EXPECT_FALSE(mapper.is_mapped_block(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y1")));
}

// The routing flow also takes the listed blocks the atoms' routing port maps reach; those are left to
// the fan-in services.
TEST_F(BsgiBlockMapper, RoutingReachesListedBlocksThroughThePortMaps) {
    d.lc->unplace();  // LAB_X0_Y1_N0 holds no atom
    map_routing(d.reg->get_input_term_by_type(DB_PORT_DATA_IN), "LAB_X0_Y1_N0.i0.0");
    BSGI_FLOW_TRACKER::get_instance().add_flow(lab_type());
    bsgi_init_project();
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        mapper.complete_mapping();
        EXPECT_EQ(names(mapper.get_blocks()), std::vector<std::string>{"LAB_X0_Y0_N0"});
    }
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping_routing();
    EXPECT_EQ(names(mapper.get_blocks()), (std::vector<std::string>{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}));
    EXPECT_TRUE(mapper.in_block_name_index("LAB_X0_Y1_N0"));
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
}

// Unlisted blocks stay out of both flows.
TEST_F(BsgiBlockMapper, NothingListedNothingMapped) {
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping_routing();
    EXPECT_TRUE(mapper.get_blocks().empty());
    EXPECT_FALSE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
}
