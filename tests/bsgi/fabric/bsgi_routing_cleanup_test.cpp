// The routing flow's clean-up: ports left connected without a net become unconnected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsgi_import_sys.h"
#include "cmp_bsg.h"

namespace bsgi_routing_cleanup_test {

// Every port's connection type and net, in node and port order.
std::vector<std::string> settings(const BSG_NETLIST& netlist) {
    // Each line holds the port's text, its type as a number and, where there is one, its net's
    // name, so comparing two results shows a changed type or net as well as a port added, lost or
    // moved.
    std::vector<std::string> result;
    for (const BSG_NODE* node : netlist.get_nodes())
        for (const BSG_PORT* port : node->get_ports())
            result.push_back(port->debug_str() + " " + std::to_string(port->get_connection_type()) +
                             (port->get_net() != nullptr ? " " + port->get_net()->get_name() : ""));
    return result;
}

// Hands the new port to its node and returns the pointer for later checks. Direction and index are
// fixed, so the ports of a test differ in name, type and net alone.
BSG_PORT* add_port(BSG_NODE* node, const std::string& name, BSG_PORT::CONNECTION_TYPE type) {
    auto* port = new BSG_PORT(node, name, BSG_END_POINT::INPUT, {0}, type);
    node->add_port(port);
    return port;
}

TEST(BsgiRoutingCleanup, NetlistsWithoutPortsStayAsTheyAre) {
    BSG_NETLIST empty;
    bsgi_routing_cleanup_netlist(&empty);
    EXPECT_TRUE(empty.get_nodes().empty());

    BSG_NETLIST portless;
    portless.create_node_if_needed("a");
    portless.create_node_if_needed("b");
    bsgi_routing_cleanup_netlist(&portless);
    EXPECT_EQ(portless.get_nodes().size(), 2u);
    // settings gives one line per port, so an empty result shows that the two nodes got none.
    EXPECT_TRUE(settings(portless).empty());
}

// Only a connected port without a net changes; once is as good as twice.
TEST(BsgiRoutingCleanup, OnlyConnectedPortsWithoutANetBecomeUnconnected) {
    // Each row gives a port's type and net before the clean-up and its type after it. The first
    // row is the one whose type changes; an inverted connection without a net keeps its type.
    const struct {
        BSG_PORT::CONNECTION_TYPE type;
        bool on_net;
        BSG_PORT::CONNECTION_TYPE expected;
    } cases[] = {
        {BSG_PORT::CONNECTED, false, BSG_PORT::UNCONNECTED},
        {BSG_PORT::CONNECTED, true, BSG_PORT::CONNECTED},
        {BSG_PORT::CONNECTED_INVERTED, false, BSG_PORT::CONNECTED_INVERTED},
        {BSG_PORT::CONNECTED_INVERTED, true, BSG_PORT::CONNECTED_INVERTED},
        {BSG_PORT::UNCONNECTED, false, BSG_PORT::UNCONNECTED},
        {BSG_PORT::VCC, false, BSG_PORT::VCC},
        {BSG_PORT::GND, false, BSG_PORT::GND},
        {BSG_PORT::HI_Z, false, BSG_PORT::HI_Z},
        {BSG_PORT::UNKNOWN_X, false, BSG_PORT::UNKNOWN_X},
        {BSG_PORT::UNKNOWN_X, true, BSG_PORT::UNKNOWN_X},
    };
    BSG_NETLIST netlist;
    // The cases spread over two nodes, the second starting with a portless one in between.
    BSG_NODE* nodes[] = {netlist.create_node_if_needed("n0").node, netlist.create_node_if_needed("n1").node};
    netlist.create_node_if_needed("empty");
    std::vector<BSG_PORT*> ports;
    for (size_t k = 0; k < std::size(cases); ++k) {
        // Even rows go to n0 and odd ones to n1, so p0, the port that changes, is the first of n0.
        BSG_PORT* port = add_port(nodes[k % 2], "p" + std::to_string(k), cases[k].type);
        if (cases[k].on_net)
            port->connect_net("net" + std::to_string(k));
        ports.push_back(port);
    }
    // Counted after the ports have joined their nets, as the clean-up may neither add nor drop a
    // net.
    const size_t nets = netlist.get_num_nets();
    bsgi_routing_cleanup_netlist(&netlist);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ports[k]->get_connection_type(), cases[k].expected);
        EXPECT_EQ(ports[k]->get_net() != nullptr, cases[k].on_net);
    }
    EXPECT_EQ(netlist.get_num_nets(), nets);
    EXPECT_EQ(netlist.get_recipes().size(), 0u) << "the clean-up changes ports, it adds no recipe";
    // The second run finds p0 already unconnected and has to leave this same text.
    const std::vector<std::string> once = settings(netlist);
    bsgi_routing_cleanup_netlist(&netlist);
    EXPECT_EQ(settings(netlist), once);
}

}  // namespace bsgi_routing_cleanup_test
