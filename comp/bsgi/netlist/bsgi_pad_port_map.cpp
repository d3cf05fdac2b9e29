/*
 * Turns the connection between a term and an I/O pad into one recipe operation. A constructor
 * finds the pad atom across the flattened connection, and generate then consults the device's pin
 * table for the port of the block node that stands for the pad. A port named there directly is
 * preferred; otherwise the name is worked out from the block type and the pad's decoder number or
 * transceiver data, and must exist on the block. generate needs a pad atom, so has_pad_atom is to
 * be asked first.
 */
#include "netlist/bsgi_pad_port_map.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "bsgi_assert.h"
#include "cmp_bsg.h"
#include "core_gen.h"
#include "devstore_dev.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

namespace {

constexpr int k_string_hssi_pin_port = 6;
constexpr int k_string_block_port = 7;
constexpr int k_bool_is_refclk_input = 153;
constexpr int k_brisko_family = 48;
constexpr int k_io_lanes_per_tile = 12;
constexpr unsigned k_last_lvds_io_tile = 13;

// The block types whose pads are general-purpose I/O: the two tiles named alone and the LVDS tiles
// io48tilelvds_<n> up to the last I/O tile number.
bool is_io_tile(const std::string& block_type) {
    if (block_type == "io_48_lvds_tile" || block_type == "io_48_ddr_tile")
        return true;
    static const std::string lvds_prefix = "io48tilelvds_";
    // The prefix may stand anywhere in the block type. With io48tilelvds_13 the number is 13 and
    // the tile counts; io48tilelvds_14 does not. Without digits after the prefix strtol gives 0,
    // which counts as a tile.
    const size_t at = block_type.find(lvds_prefix);
    if (at == std::string::npos)
        return false;
    // Leading digits as the C library reads them; out-of-range numbers saturate, so never a tile.
    const long index = std::strtol(block_type.c_str() + at + lvds_prefix.size(), nullptr, 10);
    // The sign is tested first, because a negative number cast to unsigned would turn into a huge
    // one.
    return index >= 0 && static_cast<unsigned long>(index) <= k_last_lvds_io_tile;
}

bool is_transceiver_tile(const std::string& block_type) {
    return block_type == "hssi_tile" || block_type == "z1500a" || block_type == "z1502a" ||
           block_type == "z1502b";
}

}  // namespace

BSGI_PAD_PORT_MAP::BSGI_PAD_PORT_MAP(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    BSGI_ASSERT(source != NULL);
    // A source that is no pad is not an error: the member stays null and has_pad_atom reports it.
    if (source->get_atom()->is_io_pad())
        m_pad_atom = source->get_atom();
}

BSGI_PAD_PORT_MAP::BSGI_PAD_PORT_MAP(const CDB_ATOM_OTERM* oterm) {
    BSGI_ASSERT(oterm->has_fanout(CDB_TRAVERSE::FLATTEN));
    for (const CDB_ATOM_ITERM* fanout = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); fanout != nullptr;
         fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
        if (fanout->get_atom()->is_io_pad())
            m_pad_atom = fanout->get_atom();
    // The fan-out is only held to one when a pad was found; a term that drives no pad may have
    // many.
    if (m_pad_atom != nullptr)
        BSGI_ASSERT(oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN));
}

bool BSGI_PAD_PORT_MAP::is_uib_pad() const {
    return CUT_ATOM_IO::is_uib_pad(m_pad_atom);
}

void BSGI_PAD_PORT_MAP::generate(BSG_RECIPE* recipe, BSG_PORT* source, BSG_NODE* block) const {
    BSGI_ASSERT(m_pad_atom);
    const DEV_PAD* dev_pad = BSGI_DEV_PROXY::get_instance().get_pad_of_atom(m_pad_atom);
    BSGI_ASSERT(dev_pad);
    BSGI_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME));
    const std::string block_type = dev_pad->get_string_data(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME);

    // The pin table's own port name wins. If the entry is not valid, is empty or names no port of
    // this block, control falls through to the derived names below.
    if (dev_pad->is_valid_string_enum(k_string_block_port)) {
        const std::string port_name = dev_pad->get_string_data(k_string_block_port);
        if (!port_name.empty())
            if (BSG_PORT* port = block->lookup_port(port_name, {0}); port != nullptr) {
                recipe->add_operation(BSG_PIN_PORT_MAP_OP(source, port));
                return;
            }
    }

    // The family changes only how the port is named; the choice between I/O and transceiver tile
    // is the same for all families.
    const bool brisko = static_cast<int>(m_pad_atom->get_device_family()) == k_brisko_family;
    if (is_io_tile(block_type)) {
        BSGI_ASSERT(dev_pad->is_valid_int_enum(DEV_PAD_INT_IO_DECODER_NUMBER));
        const int decoder = dev_pad->get_int_data(DEV_PAD_INT_IO_DECODER_NUMBER);
        std::string port_name = "pad";
        std::vector<int> indices{decoder};
        // Here the decoder number is split into lane, signal and pair. Decoder 29 gives lane 29 /
        // 12 = 2, signal 29 & 1 = 1 and pair (29 % 12) / 2 = 2, so the port is lane2_sig1_x2_2
        // with index 0. In other families the same pad is bit 29 of the port "pad".
        if (brisko) {
            port_name = "lane" + std::to_string(decoder / k_io_lanes_per_tile) + "_sig" +
                        std::to_string(decoder & 1) + "_x2_" +
                        std::to_string((decoder % k_io_lanes_per_tile) / 2);
            indices = {0};
        }
        BSG_PORT* dest_port = block->lookup_port(port_name, indices);
        BSGI_ASSERT(dest_port);
        recipe->add_operation(BSG_PIN_PORT_MAP_OP(source, dest_port));
        std::cout << "pad port map src " << source->debug_str() << " map to " << dest_port->debug_str()
                  << std::endl;
        return;
    }

    // Past the I/O branch only transceiver tiles are left; any other block type ends here, so the
    // code below can take the pad's transceiver data for granted.
    if (!is_transceiver_tile(block_type))
        MSG_INTERNAL_ERROR::report_varg(
            "BSGI", bsgi_unit_path, __LINE__,
            "Source port %s does not map to a valid pin in the pin table.  Invalid block_type from pin "
            "table - %s",
            source->debug_str().c_str(), block_type.c_str());
    std::string port_name;
    // This family reads the port name from the pin table, in lower case, instead of composing it.
    // The assertion after the lookup catches a name that the block does not have.
    if (brisko)
        port_name = dev_pad->is_valid_string_enum(k_string_hssi_pin_port)
                        ? gen_ascii_tolower(dev_pad->get_string_data(k_string_hssi_pin_port))
                        : std::string();
    else
        port_name = get_hssi_port_name(dev_pad);
    BSG_PORT* dest_port = block->lookup_port(port_name, {0});
    BSGI_ASSERT(dest_port);
    recipe->add_operation(BSG_PIN_PORT_MAP_OP(source, dest_port));
}

// Composes the name from the pad's flags. A positive output on channel 3 gives tx_p_ch3, a
// negative input on the same channel rx_n_ch3, and a positive reference clock with decoder number
// 1 gives refclk_inp_t.
std::string BSGI_PAD_PORT_MAP::get_hssi_port_name(const DEV_PAD* pad) {
    BSGI_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_IO_DECODER_NUMBER));
    BSGI_ASSERT(pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_OUTPUT));
    BSGI_ASSERT(pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_INPUT));
    BSGI_ASSERT(pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_POSITIVE));
    const int io_decoder_num = pad->get_int_data(DEV_PAD_INT_IO_DECODER_NUMBER);
    const bool is_hssi_output = pad->get_bool_data(DEV_PAD_BOOL_IS_HSSI_OUTPUT);
    const bool is_hssi_input = pad->get_bool_data(DEV_PAD_BOOL_IS_HSSI_INPUT);
    // Exactly one of output and input must be set, since the name below tests only the output
    // flag.
    BSGI_ASSERT((is_hssi_output || is_hssi_input) && (!is_hssi_output || !is_hssi_input));
    const char* side = pad->get_bool_data(DEV_PAD_BOOL_IS_HSSI_POSITIVE) ? "p" : "n";
    // Reference clocks are settled before the channel is looked at, so such a pad needs no valid
    // channel id.
    if (pad->is_valid_bool_enum(k_bool_is_refclk_input) && pad->get_bool_data(k_bool_is_refclk_input)) {
        // Decoder number 0 selects "_b" and 1 selects "_t"; no other value is accepted.
        if (io_decoder_num != 0)
            BSGI_ASSERT(io_decoder_num == 1);
        return std::string("refclk_in") + side + (io_decoder_num == 0 ? "_b" : "_t");
    }
    BSGI_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_HSSI_CHANNEL_ID));
    return std::string(is_hssi_output ? "tx_" : "rx_") + side + "_ch" +
           std::to_string(pad->get_int_data(DEV_PAD_INT_HSSI_CHANNEL_ID));
}
