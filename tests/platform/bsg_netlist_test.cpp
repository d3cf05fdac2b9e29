#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "cmp_bsg.h"

namespace bsg_netlist_test {

BSG_PORT* add_port(BSG_NODE* node, const std::string& name, BSG_END_POINT::DIRECTION direction,
                   std::vector<int> indices) {
    auto* port = new BSG_PORT(node, name, direction, indices);
    node->add_port(port);
    return port;
}

// Numbers below n from a fixed sequence.
struct DRAW {
    uint32_t state;
    size_t operator()(size_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<size_t>((state >> 8) % n);
    }
};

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

// The name index follows renames and deletions; pins of one name are found in the pin list's order.
TEST(BsgNetlist, PinsByNameAfterRenamesAndDeletions) {
    BSG_NETLIST netlist;
    std::vector<BSG_PIN*> bus;
    for (int i = 0; i < 3; ++i) {
        bus.push_back(new BSG_PIN(&netlist, "d", BSG_END_POINT::INPUT, {i}));
        netlist.add_pin(bus.back());
    }
    EXPECT_EQ(netlist.lookup_pin("d"), bus[0]);
    // Renamed through the pin, through the netlist by pin and by name: the index follows each.
    bus[1]->set_name("pad_b");
    netlist.rename_pin(bus[2], "pad_c");
    EXPECT_EQ(netlist.lookup_pin("d"), bus[0]);
    EXPECT_EQ(netlist.lookup_pin("pad_b"), bus[1]);
    EXPECT_EQ(netlist.lookup_pin("pad_c"), bus[2]);
    netlist.rename_pin("d", "pad_c");
    EXPECT_EQ(netlist.lookup_pin("d"), nullptr);
    EXPECT_EQ(netlist.lookup_pin("pad_c"), bus[0]);
    // Deleting by pin takes that pin; by name the first of the name.
    netlist.delete_pin(bus[0]);
    EXPECT_EQ(netlist.lookup_pin("pad_c"), bus[2]);
    netlist.delete_pin("pad_c");
    EXPECT_EQ(netlist.lookup_pin("pad_c"), nullptr);
    EXPECT_EQ(netlist.get_pins(), std::vector<BSG_PIN*>{bus[1]});
    // A pin the netlist does not hold is neither renamed nor deleted.
    BSG_PIN outside(&netlist, "pad_b", BSG_END_POINT::INPUT, {0});
    netlist.rename_pin(&outside, "x");
    netlist.delete_pin(&outside);
    EXPECT_EQ(outside.get_name(), "pad_b");
    outside.set_name("y");
    EXPECT_EQ(netlist.lookup_pin("pad_b"), bus[1]);
    EXPECT_EQ(netlist.lookup_pin("y"), nullptr);
    EXPECT_EQ(netlist.get_pins(), std::vector<BSG_PIN*>{bus[1]});
}

// Many deletions between additions keep the order of what is left and the lookups by name.
TEST(BsgNetlist, OrderKeptThroughManyDeletions) {
    BSG_NETLIST netlist;
    std::vector<std::string> kept_nodes;
    std::vector<BSG_PIN*> kept_pins;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "n" + std::to_string(i);
        netlist.create_node_if_needed(name);
        auto* pin = new BSG_PIN(&netlist, name, BSG_END_POINT::OUTPUT, {0});
        netlist.add_pin(pin);
        if (i % 5 == 0) {
            kept_nodes.push_back(name);
            kept_pins.push_back(pin);
        }
    }
    for (int i = 0; i < 200; ++i)
        if (i % 5 != 0) {
            netlist.delete_node("n" + std::to_string(i));
            netlist.delete_pin("n" + std::to_string(i));
        }
    // A name deleted and made again comes last.
    netlist.delete_node("n0");
    EXPECT_TRUE(netlist.create_node_if_needed("n0").created);
    kept_nodes.erase(kept_nodes.begin());
    kept_nodes.push_back("n0");
    std::vector<std::string> nodes;
    for (const BSG_NODE* node : netlist.get_nodes())
        nodes.push_back(node->get_name());
    EXPECT_EQ(nodes, kept_nodes);
    EXPECT_EQ(netlist.get_pins(), kept_pins);
    for (BSG_PIN* pin : kept_pins)
        EXPECT_EQ(netlist.lookup_pin(pin->get_name()), pin);
    // Every node is still found by name after the deletions around it, and no deleted one is.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "n" + std::to_string(i);
        const BSG_NODE* node = netlist.lookup_node(name);
        if (i % 5 == 0) {
            ASSERT_NE(node, nullptr) << name;
            EXPECT_EQ(node->get_name(), name);
        } else {
            EXPECT_EQ(node, nullptr) << name;
        }
    }
    EXPECT_EQ(netlist.lookup_pin("n7"), nullptr);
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
    // Each kind has keys of its own; the text shows a key's list over its text over its integer.
    properties.set_string("atom_id", "a7");
    properties.set_int("atom_id", 8);
    properties.set_int_pin("virtual_pin", {1});
    EXPECT_EQ(properties.get_int("atom_id"), 8);
    EXPECT_EQ(properties.get_string("atom_id"), "a7");
    EXPECT_EQ(properties.get_string("virtual_pin"), "d");
    EXPECT_FALSE(properties.has_int_pin_key("atom_id"));
    EXPECT_EQ(properties.convert_to_string(), "atom_id=a7; virtual_index=[2,5]; virtual_pin=[1]");
    BSG_PROPERTY_SET other;
    other.set_int("atom_id", 1);
    EXPECT_EQ(other.convert_to_string(), "atom_id=1");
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

namespace bsg_netlist_test {

// What look-ups must answer, read off the port list in order: the first port of each name and indices,
// and of each text (its indexed name, or its name alone for index 0).
struct EXPECTED_PORTS {
    explicit EXPECTED_PORTS(const BSG_NODE* node) {
        for (BSG_PORT* port : node->get_ports()) {
            by_key.try_emplace({port->get_name(), port->get_bus_indices()}, port);
            by_text.try_emplace(port->debug_str().substr(node->get_name().size() + 1), port);
            if (port->get_bus_indices() == std::vector<int>{0})
                by_text.try_emplace(port->get_name(), port);
        }
    }
    BSG_PORT* key(const std::string& name, const std::vector<int>& indices) const {
        auto it = by_key.find({name, indices});
        return it == by_key.end() ? nullptr : it->second;
    }
    BSG_PORT* text(const std::string& text) const {
        auto it = by_text.find(text);
        return it == by_text.end() ? nullptr : it->second;
    }
    std::map<std::pair<std::string, std::vector<int>>, BSG_PORT*> by_key;
    std::map<std::string, BSG_PORT*> by_text;
};

}  // namespace bsg_netlist_test

// Every change of a port's key, in either order, moves it in the node's index; of one key, the port added
// first is found.
TEST(BsgNetlist, PortsByNameAndIndicesAfterChanges) {
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("blk").node;
    BSG_PORT* d0 = add_port(node, "d", BSG_END_POINT::INPUT, {0});
    BSG_PORT* d1 = add_port(node, "d", BSG_END_POINT::INPUT, {1});
    BSG_PORT* twin = add_port(node, "d", BSG_END_POINT::INPUT, {1});
    EXPECT_EQ(node->lookup_port("d", {1}), d1);

    d1->set_name("sdata");
    EXPECT_EQ(node->lookup_port("d", {1}), twin);
    EXPECT_EQ(node->lookup_port("sdata", {1}), d1);
    d1->set_bus_index({4, 2});
    EXPECT_EQ(node->lookup_port("sdata", {1}), nullptr);
    EXPECT_EQ(node->lookup_port("sdata", {4, 2}), d1);
    EXPECT_EQ(node->lookup_full_port_string("sdata[4][2]"), d1);

    // Back to the old key: it was added before the twin, so it is found again.
    d1->set_name("d");
    d1->set_bus_index({1});
    EXPECT_EQ(node->lookup_port("d", {1}), d1);
    node->delete_port(d1);
    EXPECT_EQ(node->lookup_port("d", {1}), twin);
    node->delete_port(twin);
    EXPECT_EQ(node->lookup_port("d", {1}), nullptr);
    BSG_PORT* again = add_port(node, "d", BSG_END_POINT::INPUT, {1});
    EXPECT_EQ(node->lookup_port("d", {1}), again);
    EXPECT_EQ(node->lookup_port("d", {0}), d0);

    // A port no node holds changes its key without touching the index.
    BSG_PORT loose(node, "d", BSG_END_POINT::INPUT, {0});
    loose.set_name("e");
    loose.set_bus_index({1});
    EXPECT_EQ(node->lookup_port("e", {1}), nullptr);
    EXPECT_EQ(node->lookup_port("d", {0}), d0);
    EXPECT_EQ(node->get_ports(), (std::vector<BSG_PORT*>{d0, again}));
}

// A port text names the first port whose indexed name it is, however the name itself is bracketed.
TEST(BsgNetlist, PortsByTheirFullText) {
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("blk").node;
    BSG_PORT* bracketed = add_port(node, "a[1]", BSG_END_POINT::INPUT, {2});
    BSG_PORT* plain = add_port(node, "a", BSG_END_POINT::INPUT, {1, 2});
    BSG_PORT* bare = add_port(node, "b", BSG_END_POINT::INPUT, {});
    BSG_PORT* zero = add_port(node, "b", BSG_END_POINT::INPUT, {0});
    BSG_PORT* negative = add_port(node, "c", BSG_END_POINT::INPUT, {-3});
    BSG_PORT* odd = add_port(node, "x]", BSG_END_POINT::INPUT, {});
    const struct {
        const char* text;
        BSG_PORT* port;
    } cases[] = {
        {"a[1][2]", bracketed}, {"a[1]", nullptr},     {"b", bare},
        {"b[0]", zero},         {"c[-3]", negative},   {"c[03]", nullptr},
        {"c[+3]", nullptr},     {"a[1][02]", nullptr}, {"x]", odd},
        {"", nullptr},          {"[1]", nullptr},      {"c[-3]]", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node->lookup_full_port_string(c.text), c.port) << c.text;
    node->delete_port(bracketed);
    node->delete_port(bare);
    EXPECT_EQ(node->lookup_full_port_string("a[1][2]"), plain);
    EXPECT_EQ(node->lookup_full_port_string("b"), zero);
}

// A long run of additions, deletions and changes of name or indices on one node (keys drawn from a few, so
// that ports share keys and hash runs): every look-up answers as the port list read in order does.
TEST(BsgNetlist, PortIndexAgreesWithThePortList) {
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("blk").node;
    const std::vector<std::string> names = {"d", "q", "sdata", "d[1]"};
    const std::vector<std::vector<int>> keys = {{}, {0}, {1}, {2}, {1, 0}, {0, 1}};
    bsg_netlist_test::DRAW draw{12345};
    size_t most = 0;
    for (int step = 0; step < 2000; ++step) {
        const std::vector<BSG_PORT*> ports = node->get_ports();
        most = std::max(most, ports.size());
        // Additions only at first, then as many deletions as additions.
        const size_t what = step < 300 || ports.empty() ? 0 : draw(6);
        if (what <= 1)
            add_port(node, names[draw(names.size())], BSG_END_POINT::INPUT, keys[draw(keys.size())]);
        else if (what == 2)
            ports[draw(ports.size())]->set_name(names[draw(names.size())]);
        else if (what == 3)
            ports[draw(ports.size())]->set_bus_index(keys[draw(keys.size())]);
        else
            node->delete_port(ports[draw(ports.size())]);
        const bsg_netlist_test::EXPECTED_PORTS expected(node);
        for (const std::string& name : names)
            for (const std::vector<int>& key : keys) {
                ASSERT_EQ(node->lookup_port(name, key), expected.key(name, key)) << "step " << step;
                std::string text = name;
                for (int index : key)
                    text += "[" + std::to_string(index) + "]";
                ASSERT_EQ(node->lookup_full_port_string(text), expected.text(text)) << "step " << step;
            }
    }
    EXPECT_GE(most, 300u);
}

// A long run of additions, renames (through the pin and through the netlist) and deletions of pins with
// names drawn from a few, so that many pins share a name and move between names out of order: every
// look-up by name answers the first pin of the name in the pin list.
TEST(BsgNetlist, PinIndexAgreesWithThePinList) {
    BSG_NETLIST netlist;
    const std::vector<std::string> names = {"a", "b", "bus", "pad_0", "x"};
    bsg_netlist_test::DRAW draw{777};
    size_t most = 0;
    for (int step = 0; step < 3000; ++step) {
        const std::vector<BSG_PIN*> pins = netlist.get_pins();
        most = std::max(most, pins.size());
        const size_t what = step < 200 || pins.empty() ? 0 : draw(6);
        const std::string& name = names[draw(names.size())];
        if (what <= 1) {
            netlist.add_pin(new BSG_PIN(&netlist, name, BSG_END_POINT::INPUT, {step}));
        } else if (what == 2) {
            pins[draw(pins.size())]->set_name(name);
        } else if (what == 3) {
            netlist.rename_pin(pins[draw(pins.size())], name);
        } else if (what == 4) {
            netlist.delete_pin(pins[draw(pins.size())]);
        } else {
            netlist.delete_pin(name);
        }
        for (const std::string& looked_up : names) {
            const std::vector<BSG_PIN*> now = netlist.get_pins();
            const auto first = std::find_if(now.begin(), now.end(),
                                            [&](const BSG_PIN* pin) { return pin->get_name() == looked_up; });
            ASSERT_EQ(netlist.lookup_pin(looked_up), first == now.end() ? nullptr : *first)
                << "step " << step << " name " << looked_up;
        }
    }
    EXPECT_GE(most, 150u);
}
