/*
 * Checks how a terminal wired to a device pad is mapped to a port of the block that holds the pad.
 * The tests take a terminal of the placed design, replace the pad's data for one case at a time,
 * and let BSGI_PAD_PORT_MAP write a recipe operation or stop with an internal error. The outcome
 * depends on the pad's strings and decoder number and on the chip family attached to the pad atom.
 * Transceiver pin names are also checked on their own, directly from a pad.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "cmp_bsg.h"
#include "devstore_dev.h"
#include "netlist/bsgi_pad_port_map.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace bsgi_pad_port_map_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The placed design's pads: din (pad 0) drives lc, r drives dout[1] (pad 1).
class BsgiPadPortMap : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        bsgi_init_project();
        m_design = add_placed_design();
    }
    const DEV_PAD* pad(int index) const {
        return DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(index);
    }
    // An input whose source is the pad atom din, so the pad is found by going backwards from the
    // terminal.
    CDB_ATOM_ITERM* lc_in() const { return m_design.lc->get_input_term_by_type(DB_PORT_DATAA); }
    // An output whose only fan-out is the pad atom dout, so the pad is found by going forwards.
    CDB_ATOM_OTERM* reg_out() const { return m_design.reg->get_output_term_by_type(DB_PORT_REGOUT); }
    PLACED_DESIGN m_design;
};

// A transceiver pad's data; an unset datum is invalid.
struct HSSI_PAD {
    std::optional<int> decoder;
    std::optional<bool> output;
    std::optional<bool> input;
    std::optional<bool> positive;
    std::optional<bool> refclk;
    std::optional<int> channel;
};

// Writes or erases all six data, so nothing from the device's own pad shows through. An unset
// value is erased, not set to false or 0: the name builder treats missing data as an error where
// it needs them.
void set_hssi_data(DEV_PAD_DATA_OVERRIDE& data, const HSSI_PAD& p) {
    auto set_bool = [&](int key, const std::optional<bool>& value) {
        if (value)
            data.set_bool(key, *value);
        else
            data.erase_bool(key);
    };
    auto set_int = [&](int key, const std::optional<int>& value) {
        if (value)
            data.set_int(key, *value);
        else
            data.erase_int(key);
    };
    set_int(DEV_PAD_INT_IO_DECODER_NUMBER, p.decoder);
    set_bool(DEV_PAD_BOOL_IS_HSSI_OUTPUT, p.output);
    set_bool(DEV_PAD_BOOL_IS_HSSI_INPUT, p.input);
    set_bool(DEV_PAD_BOOL_IS_HSSI_POSITIVE, p.positive);
    set_bool(153, p.refclk);
    set_int(DEV_PAD_INT_HSSI_CHANNEL_ID, p.channel);
}

}  // namespace bsgi_pad_port_map_test

using bsgi_pad_port_map_test::BsgiPadPortMap;
using bsgi_pad_port_map_test::HSSI_PAD;

// An input has a pad atom if its source is one, an output if its single fan-out is one. The
// register's data input and the logic cell's output touch no pad, and construction still succeeds
// for them with has_pad_atom false.
TEST_F(BsgiPadPortMap, ThePadAtomOfASourceOrOfTheOnlyFanOut) {
    EXPECT_TRUE(BSGI_PAD_PORT_MAP(lc_in()).has_pad_atom());
    EXPECT_FALSE(BSGI_PAD_PORT_MAP(m_design.reg->get_input_term_by_type(DB_PORT_DATA_IN)).has_pad_atom());
    EXPECT_TRUE(BSGI_PAD_PORT_MAP(reg_out()).has_pad_atom());
    EXPECT_FALSE(BSGI_PAD_PORT_MAP(m_design.lc->get_output_term_by_type(DB_PORT_COMBOUT)).has_pad_atom());
    EXPECT_FALSE(BSGI_PAD_PORT_MAP(lc_in()).is_uib_pad());
    // A register output driving the pad and another atom.
    CDB_ATOM_NODE* other = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "top|other");
    // With a second fan-out the output no longer leads to one pad, and the constructor itself
    // raises the internal error.
    cdb_connect(reg_out(), other->get_input_term_by_type(DB_PORT_DATAA));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_PAD_PORT_MAP map(reg_out())),
              "oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)");
}

TEST_F(BsgiPadPortMap, ThePinPortOfThePadsBlockByTheBlockTypeAndFamily) {
    BSG_NETLIST netlist;
    BSG_NODE* atom = netlist.create_node_if_needed("top|lc").node;
    auto* source = new BSG_PORT(atom, "dataa", BSG_END_POINT::INPUT, {0});
    atom->add_port(source);
    BSG_NODE* block = netlist.create_node_if_needed("IO_X0_Y0_N0").node;
    // The block offers just the ports that the cases should find. Because pad exists only at index
    // 5, decoder number 5 maps to pad[5], while 6 finds nothing and ends in the dest_port error.
    for (const auto& [name, index] : std::vector<std::pair<std::string, int>>{{"direct", 0},
                                                                              {"pad", 5},
                                                                              {"lane2_sig1_x2_1", 0},
                                                                              {"lane0_sig0_x2_0", 0},
                                                                              {"lane1_sig0_x2_1", 0},
                                                                              {"tx_p_ch3", 0},
                                                                              {"refclk_inn_t", 0},
                                                                              {"rx_serial", 0}})
        block->add_port(new BSG_PORT(block, name, BSG_END_POINT::INPUT, {index}));
    // The family is read through the chip entry of the pad atom din, so attaching or clearing this
    // entry switches a case between the two families.
    CDB_CHIP_DB_ENTRY brisko;
    brisko.set_internal_family_enum(static_cast<DEV_FAMILY_ENUM>(48));

    struct CASE {
        const char* name;
        bool brisko;
        const char* block_type;  // string 14; null for none
        const char* port7;       // string 7; null for none
        const char* port6;       // string 6; null for none
        std::optional<int> decoder;
        const char* port;  // the mapped block port's text, or the internal error
        // Expected when the port was worked out from the decoder number; a port named directly by
        // string 7 or string 6 is mapped without output.
        bool printed;      // the "pad port map src" line
    };
    // String 7 is tried first and needs no decoder number, but the pad must have a block type even
    // then. The brisko lane names fit twelve decoder numbers to a lane: 27 is 2*12+3, and the 3
    // gives sig 3%2=1 and x2 3/2=1, hence lane2_sig1_x2_1; 14 is 12+2, hence lane1_sig0_x2_1. For
    // io48tilelvds_ the number after the prefix decides: 13 and the 3 of "3x" are accepted, 14 and
    // -1 are not. String 6 is matched in lower case, so RX_Serial finds rx_serial.
    const CASE cases[] = {
        {"string 7 wins", false, "io_48_lvds_tile", "direct", nullptr, 5, "IO_X0_Y0_N0:direct[0]", false},
        {"string 7 on any block type",
         false,
         "no_such_tile",
         "direct",
         nullptr,
         {},
         "IO_X0_Y0_N0:direct[0]",
         false},
        {"string 7 absent from the block", false, "io_48_lvds_tile", "nowhere", nullptr, 5,
         "IO_X0_Y0_N0:pad[5]", true},
        {"other family", false, "io_48_lvds_tile", "", nullptr, 5, "IO_X0_Y0_N0:pad[5]", true},
        {"ddr tile", false, "io_48_ddr_tile", nullptr, nullptr, 5, "IO_X0_Y0_N0:pad[5]", true},
        {"brisko lanes", true, "io_48_lvds_tile", nullptr, nullptr, 27, "IO_X0_Y0_N0:lane2_sig1_x2_1[0]",
         true},
        {"brisko lane 0", true, "io_48_ddr_tile", nullptr, nullptr, 0, "IO_X0_Y0_N0:lane0_sig0_x2_0[0]",
         true},
        {"brisko pair within the lane", true, "io_48_ddr_tile", nullptr, nullptr, 14,
         "IO_X0_Y0_N0:lane1_sig0_x2_1[0]", true},
        {"lvds tile 13", false, "io48tilelvds_13", nullptr, nullptr, 5, "IO_X0_Y0_N0:pad[5]", true},
        {"lvds tile 3x reads 3", false, "io48tilelvds_3x", nullptr, nullptr, 5, "IO_X0_Y0_N0:pad[5]", true},
        {"lvds tile 14 is none", false, "io48tilelvds_14", nullptr, nullptr, 5,
         "Source port top|lc:dataa[0] does not map to a valid pin in the pin table.  Invalid block_type "
         "from pin table - io48tilelvds_14",
         false},
        {"lvds tile -1 is none", false, "io48tilelvds_-1", nullptr, nullptr, 5,
         "Source port top|lc:dataa[0] does not map to a valid pin in the pin table.  Invalid block_type "
         "from pin table - io48tilelvds_-1",
         false},
        {"io tile without decoder",
         false,
         "io_48_lvds_tile",
         nullptr,
         nullptr,
         {},
         "dev_pad->is_valid_int_enum(DEV_PAD_INT_IO_DECODER_NUMBER)",
         false},
        {"io tile without the port", false, "io_48_lvds_tile", nullptr, nullptr, 6, "dest_port", false},
        {"no block type", false, nullptr, "direct", nullptr, 5,
         "dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME)", false},
        {"brisko transceiver", true, "hssi_tile", nullptr, "RX_Serial", 0, "IO_X0_Y0_N0:rx_serial[0]", false},
        {"brisko transceiver without string 6", true, "z1502b", nullptr, nullptr, 0, "dest_port", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new override for each row, with the three strings and the decoder number set or erased
        // below, so no row depends on the one before.
        DEV_PAD_DATA_OVERRIDE data(pad(0));
        auto set_string = [&](int key, const char* value) {
            if (value != nullptr)
                data.set_string(key, value);
            else
                data.erase_string(key);
        };
        set_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, c.block_type);
        set_string(7, c.port7);
        set_string(6, c.port6);
        if (c.decoder)
            data.set_int(DEV_PAD_INT_IO_DECODER_NUMBER, *c.decoder);
        else
            data.erase_int(DEV_PAD_INT_IO_DECODER_NUMBER);
        m_design.din->set_chip_db_entry(c.brisko ? &brisko : nullptr);
        BSG_RECIPE recipe;
        testing::internal::CaptureStdout();
        // Gives the text of the internal error, or an empty string if the mapping succeeded.
        const std::string error = bsgi_bridge_fixture::internal_error_of(
            [&] { BSGI_PAD_PORT_MAP(lc_in()).generate(&recipe, source, block); });
        const std::string printed = testing::internal::GetCapturedStdout();
        // For a failing row the port column holds the error text. The recipe must still be empty,
        // so a failed mapping leaves no operation behind.
        if (!error.empty()) {
            EXPECT_EQ(error, c.port);
            EXPECT_TRUE(recipe.get_operations().empty());
            continue;
        }
        ASSERT_EQ(recipe.get_operations().size(), 1u);
        const BSG_RECIPE_OPERATION& op = recipe.get_operations()[0];
        EXPECT_EQ(op.get_name(), "BSG_PIN_PORT_MAP_OP");
        ASSERT_EQ(op.get_end_points().size(), 2u);
        // The end points are ordered: first the atom's port, then the block's port it maps to.
        EXPECT_EQ(op.get_end_points()[0], source);
        EXPECT_EQ(op.get_end_points()[1]->debug_str(), c.port);
        EXPECT_EQ(printed,
                  c.printed ? "pad port map src top|lc:dataa[0] map to " + std::string(c.port) + "\n" : "");
    }
    // The last row leaves din pointing to the local brisko entry. Clearing it switches back to the
    // other family for the check below and keeps din from holding a pointer to a local object
    // after the test body.
    m_design.din->set_chip_db_entry(nullptr);
    // Other families name a transceiver pin from the pad's direction, side and channel.
    DEV_PAD_DATA_OVERRIDE data(pad(0));
    data.set_string(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, "z1500a");
    // Decoder 0, output, positive, channel 3: the block port sought is tx_p_ch3, and refclk may
    // stay unset for an output.
    bsgi_pad_port_map_test::set_hssi_data(data, HSSI_PAD{0, true, false, true, {}, 3});
    BSG_RECIPE recipe;
    BSGI_PAD_PORT_MAP(lc_in()).generate(&recipe, source, block);
    ASSERT_EQ(recipe.get_operations().size(), 1u);
    EXPECT_EQ(recipe.get_operations()[0].get_end_points()[1]->debug_str(), "IO_X0_Y0_N0:tx_p_ch3[0]");
    // The map can be constructed for a terminal without a pad, but generate refuses it, so
    // has_pad_atom should be asked first.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_PAD_PORT_MAP(m_design.reg->get_input_term_by_type(DB_PORT_DATA_IN))
                                       .generate(&recipe, source, block)),
              "m_pad_atom");
}

// Output or input gives tx or rx, the polarity p or n, and the channel the number, as in
// rx_n_ch11. A reference clock input is named by polarity and decoder number instead, 1 for _t and
// 0 for _b, and needs no channel; decoder 2 is an error. Exactly one of output and input must be
// true, so both and neither fail alike.
TEST_F(BsgiPadPortMap, TransceiverPinNamesAndTheirMissingData) {
    struct CASE {
        HSSI_PAD pad;
        const char* name;  // or the internal error
    };
    const CASE cases[] = {
        {{0, true, false, true, {}, 3}, "tx_p_ch3"},
        {{0, false, true, false, false, 11}, "rx_n_ch11"},
        {{1, false, true, false, true, {}}, "refclk_inn_t"},
        {{0, false, true, true, true, {}}, "refclk_inp_b"},
        {{2, false, true, true, true, {}}, "io_decoder_num == 1"},
        {{{}, true, false, true, {}, 3}, "pad->is_valid_int_enum(DEV_PAD_INT_IO_DECODER_NUMBER)"},
        {{0, {}, false, true, {}, 3}, "pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_OUTPUT)"},
        {{0, true, {}, true, {}, 3}, "pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_INPUT)"},
        {{0, true, false, {}, {}, 3}, "pad->is_valid_bool_enum(DEV_PAD_BOOL_IS_HSSI_POSITIVE)"},
        {{0, true, true, true, {}, 3},
         "(is_hssi_output || is_hssi_input) && (!is_hssi_output || !is_hssi_input)"},
        {{0, false, false, true, {}, 3},
         "(is_hssi_output || is_hssi_input) && (!is_hssi_output || !is_hssi_input)"},
        {{0, true, false, true, false, {}}, "pad->is_valid_int_enum(DEV_PAD_INT_HSSI_CHANNEL_ID)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Any pad would do, as set_hssi_data replaces each datum the table describes.
        DEV_PAD_DATA_OVERRIDE data(pad(1));
        bsgi_pad_port_map_test::set_hssi_data(data, c.pad);
        std::string name;
        const std::string error = bsgi_bridge_fixture::internal_error_of(
            [&] { name = BSGI_PAD_PORT_MAP::get_hssi_port_name(pad(1)); });
        // An error leaves name empty, so one column can hold either the expected name or the
        // expected error text.
        EXPECT_EQ(error.empty() ? name : error, c.name);
    }
}
