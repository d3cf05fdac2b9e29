#include <gtest/gtest.h>

#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "testkit.h"

namespace bsgi_dbcm_block_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiDbcmBlockImporter : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
};

}  // namespace bsgi_dbcm_block_importer_test

using bsgi_dbcm_block_importer_test::BsgiDbcmBlockImporter;

// Block nodes are named by the block, typed by its intent instance and changed to the wrapper of the
// type's flow; each block and each node name is made once; the FCD import visits them in name order.
TEST_F(BsgiDbcmBlockImporter, BlockNodesByFlowAndTheFcdImportInNameOrder) {
    const BSGI_ICD_BLOCK_INSTANCE y0("LAB_X0_Y0_N0");
    const BSGI_ICD_BLOCK_INSTANCE y1("LAB_X0_Y1_N0");
    const BSGI_ICD_BLOCK_INSTANCE none("NO_SUCH_BLOCK");
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    EXPECT_EQ(importer.lookup_block_node(y1), nullptr);

    tracker.add_flow("la_lab");
    BSG_RECIPE recipe;
    BSG_NODE* node = importer.create_block_node(y1, &netlist, &recipe);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, netlist.lookup_node("LAB_X0_Y1_N0"));
    EXPECT_EQ(node->get_node_type(), "la_lab");
    EXPECT_EQ(importer.lookup_block_node(y1), node);
    EXPECT_EQ(recipe.to_string(), "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y1_N0 la_lab_sw_wrapper\n");

    // Forcing to bits changes the flow of untracked types only.
    tracker.force_all_flows_to_bits();
    BSG_RECIPE bits;
    importer.create_block_node(y0, &netlist, &bits);
    EXPECT_EQ(bits.to_string(), "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y0_N0 la_lab_sw_wrapper\n");
    BSG_RECIPE untyped;
    BSG_NODE* other = importer.create_block_node(none, &netlist, &untyped);
    EXPECT_EQ(other->get_node_type(), "");
    EXPECT_EQ(untyped.to_string(), "BSG_CHANGE_NODE_TYPE_OP NO_SUCH_BLOCK _bit_wrapper\n");

    BSG_RECIPE again;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.create_block_node(y1, &netlist, &again)),
              "m_uid_bsg_node_map.find(block) == m_uid_bsg_node_map.end()");
    BSGI_DBCM_ICD_BLOCK_IMPORTER second;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(second.create_block_node(y1, &netlist, &again)),
              "netlist->lookup_node(block.get_uid()) == NULL");
    EXPECT_TRUE(again.get_operations().empty());
    EXPECT_EQ(second.lookup_block_node(y1), nullptr);

    testing::internal::CaptureStdout();
    importer.import_fcd_connections(&netlist);
    importer.import_fcd_connections_routing(&netlist);
    const std::string names =
        "FCD_IMPORT: LAB_X0_Y0_N0\nFCD_IMPORT: LAB_X0_Y1_N0\nFCD_IMPORT: NO_SUCH_BLOCK\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), names + names);
    EXPECT_EQ(netlist.get_recipes().size(), 6u);
}
