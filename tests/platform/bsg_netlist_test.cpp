#include <gtest/gtest.h>

#include "cmp_bsg.h"

namespace bsg_netlist_test {

BSG_PORT* add_port(BSG_NODE* node, const std::string& name, BSG_END_POINT::DIRECTION direction,
                   std::vector<int> indices) {
    auto* port = new BSG_PORT(node, name, direction, indices);
    node->add_port(port);
    return port;
}

}  // namespace bsg_netlist_test

using bsg_netlist_test::add_port;

TEST(BsgNetlist, NodesPortsAndNetsByName) {
    BSG_NETLIST netlist;
    BSG_NETLIST::CREATE_NODE_RETURN_VALUE a = netlist.create_node_if_needed("a");
    EXPECT_TRUE(a.created);
    EXPECT_FALSE(netlist.create_node_if_needed("a").created);
    EXPECT_EQ(netlist.lookup_node("a"), a.node);
    BSG_NODE* b = netlist.create_node_if_needed("b").node;
    EXPECT_EQ(netlist.get_nodes(), (std::vector<BSG_NODE*>{a.node, b}));

    BSG_PORT* q = add_port(a.node, "q", BSG_END_POINT::OUTPUT, {0});
    BSG_PORT* d1 = add_port(b, "d", BSG_END_POINT::INPUT, {1});
    BSG_PORT* m = add_port(b, "m", BSG_END_POINT::INPUT, {2, 5});
    EXPECT_EQ(q->get_connection_type(), BSG_PORT::CONNECTED);
    EXPECT_EQ(b->lookup_port("d", {1}), d1);
    EXPECT_EQ(b->lookup_port("d", {0}), nullptr);
    EXPECT_EQ(b->lookup_full_port_string("m[2][5]"), m);
    EXPECT_EQ(a.node->lookup_full_port_string("q"), q);
    EXPECT_EQ(m->debug_str(), "b:m[2][5]");

    q->connect_net("n");
    d1->connect_net("n");
    ASSERT_NE(netlist.lookup_net("n"), nullptr);
    EXPECT_EQ(netlist.lookup_net("n")->get_end_points().size(), 2u);
    EXPECT_EQ(b->get_num_connected_ports(), 1);
    m->connect_net("other");
    netlist.lookup_net("n")->merge(&netlist, "other");
    EXPECT_EQ(netlist.lookup_net("other"), nullptr);
    EXPECT_EQ(m->get_net(), netlist.lookup_net("n"));

    // A deleted node leaves its nets; a deleted net leaves its end points unconnected.
    netlist.delete_node("b");
    EXPECT_EQ(netlist.lookup_node("b"), nullptr);
    EXPECT_EQ(netlist.lookup_net("n")->get_end_points(), std::vector<BSG_END_POINT*>{q});
    netlist.delete_net("n");
    EXPECT_EQ(q->get_net(), nullptr);
}

TEST(BsgNetlist, PinsWithBidirectionalNets) {
    BSG_NETLIST netlist;
    auto* pin = new BSG_PIN(&netlist, "io", BSG_END_POINT::INOUT, {3});
    netlist.add_pin(pin);
    EXPECT_EQ(pin->cast_to_pin(), pin);
    EXPECT_EQ(pin->cast_to_port(), nullptr);
    pin->connect_net("in");
    pin->set_bidir_net("out");
    EXPECT_EQ(pin->get_bidir_net()->get_name(), "out");
    netlist.rename_pin("io", "io_pad");
    EXPECT_EQ(netlist.lookup_pin("io_pad"), pin);
    EXPECT_EQ(pin->debug_str(), "io_pad[3]");
    netlist.delete_pin("io_pad");
    EXPECT_TRUE(netlist.get_pins().empty());
    EXPECT_TRUE(netlist.lookup_net("in")->get_end_points().empty());
    EXPECT_TRUE(netlist.lookup_net("out")->get_end_points().empty());
}

TEST(BsgNetlist, PropertiesAndDirectionTexts) {
    BSG_PROPERTY_SET properties;
    properties.set_int("atom_id", 7);
    properties.set_string("virtual_pin", "d");
    properties.set_int_pin("virtual_index", {2, 5});
    EXPECT_TRUE(properties.has_int_key("atom_id"));
    EXPECT_FALSE(properties.has_string_key("atom_id"));
    EXPECT_EQ(properties.get_int("missing"), 0);
    EXPECT_EQ(properties.get_int_pin("virtual_index"), (std::vector<int>{2, 5}));
    EXPECT_EQ(properties.convert_to_string(), "atom_id=7; virtual_index=[2,5]; virtual_pin=d");
    for (auto direction : {BSG_END_POINT::INPUT, BSG_END_POINT::OUTPUT, BSG_END_POINT::INOUT})
        EXPECT_EQ(BSG_END_POINT::str_to_direction(BSG_END_POINT::direction_to_str(direction)), direction);
}

TEST(BsgRecipe, TextHasOneLinePerOperationInOrder) {
    BSG_NETLIST netlist;
    BSG_NODE* a = netlist.create_node_if_needed("a").node;
    BSG_NODE* blk = netlist.create_node_if_needed("blk").node;
    BSG_PORT* q = add_port(a, "q", BSG_END_POINT::OUTPUT, {0});
    BSG_PORT* p = add_port(blk, "p", BSG_END_POINT::INPUT, {1});
    auto* recipe = new BSG_RECIPE;
    recipe->add_operation(BSG_SIMPLE_PORT_MAP_OP(q, p));
    recipe->add_operation(BSG_CREATE_NET_OP({q, p}));
    BSG_RECIPE other;
    other.add_operation(BSG_DISCONNECT_END_POINT_OP(q));
    other.add_operation(BSG_DELETE_NODE_OP(a));
    other.add_operation(BSG_CHANGE_NODE_TYPE_OP(blk, "la_lab_bit_wrapper"));
    recipe->add_recipe(other);
    recipe->add_recipe(*recipe);
    const std::string once =
        "BSG_SIMPLE_PORT_MAP_OP a:q[0] blk:p[1]\n"
        "BSG_CREATE_NET_OP a:q[0] blk:p[1]\n"
        "BSG_DISCONNECT_END_POINT_OP a:q[0]\n"
        "BSG_DELETE_NODE_OP a\n"
        "BSG_CHANGE_NODE_TYPE_OP blk la_lab_bit_wrapper\n";
    EXPECT_EQ(recipe->to_string(), once + once);
    netlist.get_recipes().add_recipe(recipe);
    ASSERT_EQ(netlist.get_recipes().size(), 1u);
    EXPECT_EQ(&netlist.get_recipes()[0], recipe);
}
