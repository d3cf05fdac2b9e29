// bitbridge's answers about single edges of the device's routing graph, for the host.
#pragma once

#include <string>
#include <vector>

// One edge as the routing processor sees it: programmable or not, and when it is, its routing block's
// UID and the names of its mux output and input ports.
struct BSGI_ROUTING_CONNECTION {
    bool connected = false;
    std::string uid;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

// Whether the current device's routing processor can answer edge queries (the device has a routing
// emulator); without, every query is an internal error.
bool bsgi_routing_processor_answers_edges();
// The edge between two routing gids, made the processor's current edge.
BSGI_ROUTING_CONNECTION bsgi_routing_connect(unsigned src, unsigned dest);
