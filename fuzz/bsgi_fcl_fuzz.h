// The FCL reader fuzz target's one run, shared with its replay test: the bytes as an FCL file through the
// reader and the model's loading (output discarded), then every end point's text split back into its block
// and port key, and, once the model is checked, its routing-element GID decoded on a small die of feedthrough
// elements. An internal error reaches the caller as whatever its internal-error handler raises.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "devstore_dygr.h"
#include "fabric/bsgi_fcl_processor.h"
#include "netlist/bsgi_dygr_proxy.h"

namespace bsgi_fcl_fuzz {

// Feedthrough elements of the three kinds the names decode to, two of each at every place of a 4 x 4 die.
inline void install_die(DYGR_DIE_INFO& die) {
    DYGR_DIE_BUILDER builder(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int kind : {911, 281, 270})
                for (int index = 0; index < 2; ++index)
                    builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(kind), x, y);
    builder.install(die);
}

inline bool run_one(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    std::ostream discarded(nullptr);
    BSGI_FCL_CONNECTION_LIST connections;
    BSGI_FCL_PROCESSOR processor(discarded);
    processor.process_file_stream(in, connections);
    size_t destinations = 0;
    for (const BSGI_FCL_CONNECTION& connection : connections) {
        if (connection.empty())
            return false;
        destinations += connection.size() - 1;
        for (const auto& node : connection) {
            const BSGI_FCL_BLOCK* block = processor.get_block(node->get_block_name());
            if (block == nullptr || block->get_port(node->get_port_key()) == nullptr)
                return false;
            std::string block_name, port_key;
            processor.split_port_text(node->to_string(), block_name, port_key);
            if (block_name != node->get_block_name() || port_key != node->get_port_key())
                return false;
        }
    }
    // Every connection put one copy on each side of each of its edges.
    size_t fanouts = 0, fanins = 0;
    for (const auto& [name, block] : processor.blocks()) {
        for (const auto& [key, nodes] : block->fanouts())
            fanouts += nodes.size();
        for (const auto& [key, nodes] : block->fanins())
            fanins += nodes.size();
    }
    if (fanouts != destinations || fanins != destinations)
        return false;
    // Last, as a name with fewer than three "_" tokens stops the decoding.
    for (const BSGI_FCL_CONNECTION& connection : connections)
        for (const auto& node : connection) {
            const int32_t gid = processor.get_re_gid(*node);
            if (gid != -1 && !bsgi_dygr_get_route_info()->is_valid_gid(static_cast<unsigned>(gid)))
                return false;
        }
    return true;
}

}  // namespace bsgi_fcl_fuzz
