#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "bsgi_flows_sys.h"
#include "bsgi_import_sys.h"
#include "cmp_bsg.h"
#include "devstore_dstr.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_ip_flow.h"
#include "testkit.h"

namespace bsgi_ip_flow_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Registers a and b in LAB_X0_Y0_N0, logic cell c in LAB_X0_Y1_N0, nothing connected, with
// configuration-bit data; the flows' standard output is captured.
class BsgiListedFlows : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        a = add_atom(CDB_ATOM_TYPE_FF, "top|a");
        a->set_location(0, site(0, 0, 0));
        b = add_atom(CDB_ATOM_TYPE_FF, "top|b");
        b->set_location(0, site(0, 0, 0));
        c = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|c");
        c->set_location(0, site(0, 1, 0));
        set_bcm_data(true);
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    // The atom import and the listed flows on the netlist; their standard output as lines.
    static std::vector<std::string> run(BSG_NETLIST& netlist, bool routing) {
        testing::internal::CaptureStdout();
        if (routing) {
            bsgi_import_atom_netlist_routing(&netlist);
            bsgi_run_listed_flows_routing(&netlist);
        } else {
            bsgi_import_atom_netlist(&netlist);
            bsgi_run_listed_flows(&netlist);
        }
        std::istringstream text(testing::internal::GetCapturedStdout());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines that begin with the prefix, in order.
    static std::vector<std::string> starting(const std::vector<std::string>& lines,
                                             const std::string& prefix) {
        std::vector<std::string> result;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                result.push_back(line);
        return result;
    }
    static std::string device_name() {
        return dstr_get_debug_string(DMGR_UTILITY::get_current_device()->get_basic_info()->get_device_enum());
    }

    CDB_ATOM_NODE* a = nullptr;
    CDB_ATOM_NODE* b = nullptr;
    CDB_ATOM_NODE* c = nullptr;
};

}  // namespace bsgi_ip_flow_test

using bsgi_ip_flow_test::BsgiListedFlows;

// Nothing listed: the normal flow writes and adds nothing; the routing flow still adds its recipe.
TEST_F(BsgiListedFlows, NoListedBlock) {
    bsgi_init_project();
    BSG_NETLIST normal;
    EXPECT_TRUE(run(normal, false).empty());
    EXPECT_EQ(normal.get_recipes().size(), 0u);
    EXPECT_EQ(normal.get_device_name(), device_name());
    EXPECT_FALSE(normal.get_design_name().empty());

    BSG_NETLIST routing;
    EXPECT_TRUE(run(routing, true).empty());  // the empty routing recipe has no text
    ASSERT_EQ(routing.get_recipes().size(), 1u);
    EXPECT_TRUE(routing.get_recipes()[0].get_operations().empty());
    EXPECT_TRUE(BSGI_FLOW_TRACKER::get_instance().is_routing_mode());
}

// Blocks in name order in every pass; a block without atoms gets only its name and an empty recipe.
TEST_F(BsgiListedFlows, NormalFlowPassesAndRecipeOrder) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    tracker.add_flow("instance:NO_SUCH_BLOCK");
    tracker.add_flow("la_lab");
    bsgi_init_project();
    BSG_NETLIST netlist;
    const std::vector<std::string> lines = run(netlist, false);
    const std::vector<std::string> blocks{"LAB_X0_Y0_N0", "LAB_X0_Y1_N0", "NO_SUCH_BLOCK"};
    const struct {
        const char* prefix;
        std::vector<std::string> lines;
    } passes[] = {
        {"BLOCK_IMPORT: ",
         {"BLOCK_IMPORT: LAB_X0_Y0_N0", "BLOCK_IMPORT: LAB_X0_Y1_N0", "BLOCK_IMPORT: NO_SUCH_BLOCK"}},
        {"process block ",
         {"process block LAB_X0_Y0_N0", "process block LAB_X0_Y1_N0", "process block NO_SUCH_BLOCK"}},
        {"BLOCK_RECIPE_GEN: ",
         {"BLOCK_RECIPE_GEN: LAB_X0_Y0_N0 " + std::to_string(a->get_id()) + " " +
              std::to_string(b->get_id()) + " ",
          "BLOCK_RECIPE_GEN: LAB_X0_Y1_N0 " + std::to_string(c->get_id()) + " ",
          "BLOCK_RECIPE_GEN: NO_SUCH_BLOCK "}},
        {"FCD_IMPORT: ",
         {"FCD_IMPORT: LAB_X0_Y0_N0", "FCD_IMPORT: LAB_X0_Y1_N0", "FCD_IMPORT: NO_SUCH_BLOCK"}},
    };
    for (const auto& pass : passes)
        EXPECT_EQ(starting(lines, pass.prefix), pass.lines) << pass.prefix;
    // Block-node recipes, port-map recipes, FCD recipes.
    const BSG_RECIPE_VECTOR& recipes = netlist.get_recipes();
    ASSERT_EQ(recipes.size(), 9u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(recipes[i].get_operations().size(), 1u);
        EXPECT_EQ(recipes[i].get_operations()[0].get_name(), "BSG_CHANGE_NODE_TYPE_OP");
        EXPECT_EQ(recipes[i].get_operations()[0].get_nodes()[0]->get_name(), blocks[i]);
    }
    EXPECT_FALSE(recipes[3].get_operations().empty());
    EXPECT_TRUE(recipes[5].get_operations().empty());
    for (size_t i = 6; i < 9; ++i)
        EXPECT_TRUE(recipes[i].get_operations().empty());
    const std::string atom_key = "atom_" + std::to_string(a->get_id());
    EXPECT_TRUE(netlist.lookup_node("LAB_X0_Y0_N0")->get_properties().has_string_key(atom_key));
    // Each port-map recipe's text follows its block's "BLOCK_RECIPE_GEN: " line.
    std::ostringstream all;
    for (const std::string& line : lines)
        all << line << "\n";
    const std::string text = all.str();
    const size_t gen = text.find("BLOCK_RECIPE_GEN: LAB_X0_Y0_N0");
    ASSERT_NE(gen, std::string::npos);
    const size_t start = text.find('\n', gen) + 1;
    EXPECT_EQ(text.substr(start, recipes[3].to_string().size()), recipes[3].to_string());
}

// Block nodes, the routing recipe, port maps, FCD recipes and borrowed bits, on two netlists of one
// process.
TEST_F(BsgiListedFlows, RoutingFlowTwiceInOneProcess) {
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    bsgi_init_project();
    for (int run_index = 0; run_index < 2; ++run_index) {
        SCOPED_TRACE(run_index);
        BSG_NETLIST netlist;
        const std::vector<std::string> lines = run(netlist, true);
        EXPECT_EQ(starting(lines, "BLOCK_IMPORT: "),
                  (std::vector<std::string>{"BLOCK_IMPORT: LAB_X0_Y0_N0", "BLOCK_IMPORT: LAB_X0_Y1_N0"}));
        EXPECT_EQ(starting(lines, "FCD_IMPORT: ").size(), 2u);
        const BSG_RECIPE_VECTOR& recipes = netlist.get_recipes();
        ASSERT_EQ(recipes.size(), 2u + 1u + 2u + 2u + 2u);
        EXPECT_EQ(recipes[0].get_operations()[0].get_name(), "BSG_CHANGE_NODE_TYPE_OP");
        EXPECT_EQ(recipes[1].get_operations()[0].get_name(), "BSG_CHANGE_NODE_TYPE_OP");
    }
}

// With the placed design, LAB_X0_Y1_N0's port-map recipe disconnects lc's output, which maps onto a
// port the block lacks: the recipes are the block nodes, the (empty) routing recipe, the port maps, the
// FCD recipes and the borrowed bits.
TEST_F(BsgiListedFlows, RoutingFlowRecipeOrder) {
    add_placed_design();
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    bsgi_init_project();
    BSG_NETLIST netlist;
    run(netlist, true);
    const BSG_RECIPE_VECTOR& recipes = netlist.get_recipes();
    ASSERT_EQ(recipes.size(), 9u);
    std::vector<std::string> texts;
    for (size_t i = 0; i < recipes.size(); ++i)
        texts.push_back(recipes[i].to_string());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y0_N0 la_lab_sw_wrapper\n",
                         "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y1_N0 la_lab_sw_wrapper\n",
                         "",
                         "",
                         "BSG_DISCONNECT_END_POINT_OP top|lc:combout[0]\n",
                         "",
                         "",
                         "",
                         "",
                     }));
}

// Without configuration-bit data the flows name the netlist and stop; the routing mode is set anyway.
TEST_F(BsgiListedFlows, WithoutConfigurationBitData) {
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    set_bcm_data(false);
    bsgi_init_project();
    BSG_NETLIST netlist;
    bsgi_run_listed_flows(&netlist);
    EXPECT_EQ(netlist.get_device_name(), device_name());
    EXPECT_FALSE(netlist.get_design_name().empty());
    EXPECT_EQ(netlist.get_recipes().size(), 0u);
    EXPECT_FALSE(BSGI_FLOW_TRACKER::get_instance().is_routing_mode());
    BSG_NETLIST routing;
    testing::internal::CaptureStdout();
    bsgi_run_listed_flows_routing(&routing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(routing.get_device_name(), device_name());
    EXPECT_EQ(routing.get_recipes().size(), 0u);
    EXPECT_TRUE(BSGI_FLOW_TRACKER::get_instance().is_routing_mode());
}

// One manager at a time; the next one after its destruction.
TEST_F(BsgiListedFlows, OneFlowManagerAtATime) {
    bsgi_init_project();
    {
        BSGI_IP_FLOW_MANAGER manager;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_IP_FLOW_MANAGER second), "s_instance == NULL");
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::get_instance(), manager.get_block_mapper());
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_CDB_BLOCK_MAPPER::get_instance()), "s_instance != NULL");
    BSGI_IP_FLOW_MANAGER next;
    EXPECT_NE(next.get_block_importer(), nullptr);
}
