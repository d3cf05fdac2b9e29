// The FCL reader fuzz target's one run, shared with its replay test: the bytes as an FCL file through the
// reader and the model's loading (output discarded), which must agree end point for end point, then every
// end point's text split back into its block
// and port key and its port text into the single-port checks' key; once the model is checked, each end
// point's routing-element GID decoded and its port text through the device-port parser when the parser's
// test takes it, then the single-port check of every port, the block check of every block and the
// whole-file check over the bridge's small die with feedthrough elements added; last the input's first
// line as a single-port text. An internal error reaches the caller as whatever its internal-error handler
// raises, a refusal of the file as BSGI_FCL_REFUSAL.
#pragma once

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "bsgi_small_die.h"
#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "fabric/bsgi_fcl_processor.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_port_text.h"

namespace bsgi_fcl_fuzz {

// The small die of the bridge's tests with feedthrough elements of the three kinds the names decode to,
// two of each at every place of its 4 x 2 grid.
inline void install_die(DYGR_DIE_INFO& die, DBCM_CHIP& chip) {
    bsgi_small_die::install(die, chip, [](DYGR_DIE_BUILDER& builder, bsgi_small_die::SMALL_DIE&) {
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y)
                for (int kind : {911, 281, 270})
                    for (int index = 0; index < 2; ++index)
                        builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(kind), x, y);
    });
}

inline bool run_one(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    BSGI_FCL_CONNECTION_LIST connections;
    BSGI_FCL_PARSER(in).parse(connections);
    std::istringstream again{std::string(bytes)};
    std::ostream discarded(nullptr);
    BSGI_FCL_PROCESSOR processor(discarded);
    processor.process_file_stream(again);
    // The model's table holds the reader's end points in file order.
    size_t entry = 0;
    for (const BSGI_FCL_CONNECTION& connection : connections)
        for (const auto& node : connection) {
            if (entry == processor.end_point_count())
                return false;
            const BSGI_FCL_NODE held = processor.node_of(static_cast<uint32_t>(entry++));
            if (!(held == *node) || held.has_bus() != node->has_bus() || held.line() != node->line())
                return false;
        }
    if (entry != processor.end_point_count())
        return false;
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
            // The single-port checks find the port under the key of its indexed name.
            const std::string port_text = node->get_indexed_name();
            std::string port_name, index_text;
            processor.split_single_port_text(port_text, port_name, index_text);
            if (BSGI_FCL_PROCESSOR::single_port_key(port_text) != node->get_port_key() ||
                port_name + index_text != node->get_port_key())
                return false;
        }
    }
    // Every connection put one entry on each side of each of its edges.
    size_t fanouts = 0, fanins = 0;
    for (const auto& [name, block] : processor.blocks())
        for (const auto& [key, port] : block->ports()) {
            fanouts += block->get_fanouts(*block->get_port(key)).size();
            fanins += port.fanins.size;
        }
    if (fanouts != destinations || fanins != destinations)
        return false;
    for (const BSGI_FCL_CONNECTION& connection : connections)
        for (const auto& node : connection) {
            // The strict decoding refuses only names the lenient one gives -1.
            const int32_t gid = processor.decode_re_gid(*node, false);
            if (gid != -1 && !bsgi_dygr_get_route_info()->is_valid_gid(static_cast<unsigned>(gid)))
                return false;
            try {
                if (processor.get_re_gid(*node) != gid)
                    return false;
            } catch (const BSGI_FCL_REFUSAL&) {
                if (gid != -1)
                    return false;
            }
            for (const std::string& text : {node->get_port_name(), node->get_indexed_name()})
                if (bsgi_port_text_is_valid(text)) {
                    std::string name;
                    std::vector<int> indices;
                    bsgi_parse_port_text(text, name, indices);
                }
        }
    for (const auto& [name, block] : processor.blocks()) {
        for (const BSGI_FCL_NODE* port : block->get_ports())
            processor.check_single_port(*block, *port);
        processor.check_block_connectivity(name);
    }
    if (!processor.blocks().empty())
        processor.check_connectivities();
    // The input's first line as a port text typed for the single-port check and dump.
    const std::string first_line(bytes.substr(0, std::min(bytes.find('\n'), size_t{256})));
    BSGI_FCL_PROCESSOR::single_port_key(first_line);
    std::string port_name, index_text;
    processor.split_single_port_text(first_line, port_name, index_text);
    return !port_name.empty();
}

}  // namespace bsgi_fcl_fuzz
