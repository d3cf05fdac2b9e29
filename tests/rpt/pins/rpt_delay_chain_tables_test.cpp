// The delay chain table (panel 44) and the pad-to-core fan-out table (panel 46). Parts: KVS_IOT2_F64
// (chains by type 8, 7, 2; no bool 53), KVS_DLY1..3_F64 (bools 28, 51, 53; 114 on 1 and 2, 158 valid
// on 1), KVS_DLY4_F64 (types 8, 7, 2; bool 53, no 51); all family 50, bool 13 but on KVS_IOT2.
#include <gtest/gtest.h>

#include "rpt_pin_fixture.h"

namespace rpt_delay_chain_tables_test {

using kv_test_support::rows_of;
using rpt_pin_fixture::PIN_FIXTURE;
using LINES = std::vector<std::string>;

constexpr int k_part_iot2 = 48;
constexpr int k_part_dly1 = 471;
constexpr int k_part_dly2 = 472;
constexpr int k_part_dly3 = 473;
constexpr int k_part_dly4 = 474;

class DELAY_TABLE_FIXTURE : public PIN_FIXTURE {
  protected:
    using PIN_FIXTURE::PIN_FIXTURE;
    // A plain pin of the direction bit with an output of port type 9 to the core.
    CDB_ATOM_NODE* pin(const std::string& name, int bit) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_PIN, name);
        atom->set_bit(bit);
        atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9));
        return atom;
    }
    // A register the output feeds on its data input, which uses pad-to-core chain index (-1 none).
    CDB_ATOM_NODE* sink(CDB_ATOM_OTERM* from, const std::string& name, int index, int setting) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_DATA_IN);
        cdb_connect(from, data);
        if (index >= 0)
            data->set_delay_chain(8, index, setting);
        return reg;
    }
    std::unique_ptr<RDB_TABLE_OBJECT> delay_chain() { return table(&RPT_COLLECTOR::collect_delay_chain); }
    std::unique_ptr<RDB_TABLE_OBJECT> fanout() { return table(&RPT_COLLECTOR::collect_pad_to_core_fanout); }
};

// ---- panel 44 ----

class RptDelayChainTableByType : public DELAY_TABLE_FIXTURE {
  protected:
    RptDelayChainTableByType() : DELAY_TABLE_FIXTURE(k_part_iot2) {}
};

// Rows follow the netlist; excluded, reserved and non-pin atoms have none.
TEST_F(RptDelayChainTableByType, OneRowPerReportablePinInNetlistOrder) {
    CDB_ATOM_NODE* b = pin("b_in", CDB_ATOM_BIT_INPUT_PIN);
    b->set_delay_chain_setting(8, out(b, 9), 0, 1);
    b->set_delay_chain_setting(7, nullptr, 0, 3);
    add(CDB_ATOM_TYPE_FF, "reg");
    pin("virtual", CDB_ATOM_BIT_INPUT_PIN)->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    cga_current_interface()->set_atom_attribute(pin("reserved", CDB_ATOM_BIT_OUTPUT_PIN),
                                                CUT_ATOM_IO::ATTR_PIN_MODE, 2);
    pin("a_out", CDB_ATOM_BIT_OUTPUT_PIN);
    const auto table = delay_chain();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), RDB_DELAY_CHAIN_TABLE_NAME);
    EXPECT_EQ(rows_of(*table),
              (LINES{"Name | Pin Type | Input Delay to Core 0 | Input Delay to Core 1 | Core to "
                     "Output Register Delay | Clock Enable to Input Register Delay",
                     "b_in | Input | ON | -- | MEDIUM | --", "a_out | Output | -- | -- | -- | --"}));
}

// Families 41, 43, 45 have the title row only, 47 gets rows; without new device data (73) every pin
// gets a row, excluded ones too, with name and pin type.
TEST_F(RptDelayChainTableByType, FamiliesDecideRowsAndOldDeviceData) {
    pin("in", CDB_ATOM_BIT_INPUT_PIN);
    pin("virtual", CDB_ATOM_BIT_OUTPUT_PIN)->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    const std::string titles =
        "Name | Pin Type | Input Delay to Core 0 | Input Delay to Core 1 | Core to Output "
        "Register Delay | Clock Enable to Input Register Delay";
    const std::pair<int, LINES> cases[] = {
        {41, {titles}},
        {43, {titles}},
        {45, {titles}},
        {47, {titles, "in | Input | -- | -- | -- | --"}},
        {73, {"Name | Pin Type", "in | Input", "virtual | Output"}},
    };
    for (const auto& [family, lines] : cases) {
        m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(family));
        const auto table = delay_chain();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rows_of(*table), lines) << family;
    }
}

// Without bool 13 the manager does not ask for the table.
TEST_F(RptDelayChainTableByType, ManagerAsksOnlyWithBool13) {
    pin("in", CDB_ATOM_BIT_INPUT_PIN);
    EXPECT_EQ(collect_filed(RPT_PANEL_DELAY_CHAIN, RDB_DELAY_CHAIN_TABLE_NAME), nullptr);
}

class RptDelayChainTableDly4 : public DELAY_TABLE_FIXTURE {
  protected:
    RptDelayChainTableDly4() : DELAY_TABLE_FIXTURE(k_part_dly4) {}
};

// With bool 13 the manager files the table with rows and drops one of the title row alone.
TEST_F(RptDelayChainTableDly4, ManagerFilesTheTableWithRowsAndDropsATitleOnlyOne) {
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(45));
    pin("in", CDB_ATOM_BIT_INPUT_PIN);
    EXPECT_EQ(collect_filed(RPT_PANEL_DELAY_CHAIN, RDB_DELAY_CHAIN_TABLE_NAME), nullptr);
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(50));
    const RDB_TABLE_OBJECT* table = collect_filed(RPT_PANEL_DELAY_CHAIN, RDB_DELAY_CHAIN_TABLE_NAME);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 2u);
}

// A device listing no chains: no titles, and no pin gets a row.
class RptDelayChainTableWithoutChains : public DELAY_TABLE_FIXTURE {};

TEST_F(RptDelayChainTableWithoutChains, TitleRowIsEmptyAndPinsGetNoRows) {
    pin("in", CDB_ATOM_BIT_INPUT_PIN);
    const auto table = delay_chain();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table), (LINES{""}));
}

// ---- panel 46 ----

// Without bool 51: pin rows with two blanks, fan-out rows of the chains used with their setting text
// (an I/O pad through its input buffer); pins without a source term, outputs and excluded pins give
// nothing.
TEST_F(RptDelayChainTableDly4, FanoutRowsByChainUsedWithSettingTexts) {
    CDB_ATOM_NODE* in = pin("in_a", CDB_ATOM_BIT_INPUT_PIN);
    sink(out(in, 9), "reg_1", 0, 1);
    sink(out(in, 9), "reg_2", -1, 0);
    sink(out(in, 9), "reg_3", 1, 5);
    CDB_ATOM_NODE* pad = add_pad("pad_b", CDB_ATOM_BIT_BIDIR_PIN);
    sink(out(add_ibuf(pad), 114), "reg_4", 0, 2);
    add_pad("pad_no_ibuf", CDB_ATOM_BIT_INPUT_PIN, -1, false);
    add(CDB_ATOM_TYPE_PIN, "no_core_output")->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    sink(out(pin("out", CDB_ATOM_BIT_OUTPUT_PIN), 9), "reg_5", 0, 1);
    CDB_ATOM_NODE* excluded = pin("virtual", CDB_ATOM_BIT_INPUT_PIN);
    excluded->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    sink(out(excluded, 9), "reg_6", 0, 1);
    CDB_ATOM_NODE* lonely = pin("lonely", CDB_ATOM_BIT_INPUT_PIN);
    sink(out(lonely, 9), "reg_7", -1, 0);
    const auto table = fanout();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), RDB_PAD_TO_CORE_FANOUT_TABLE_NAME);
    EXPECT_EQ(rows_of(*table), (LINES{"Source Pin / Fanout | Pad To Core Index | Setting", "in_a |   |  ",
                                      "     - reg_1 | 0 | ON", "     - reg_3 | 1 | Illegal", "pad_b |   |  ",
                                      "     - reg_4 | 0 | SMALL", "lonely |   |  "}));
    const auto cells = rpt_pin_fixture::row_of(*table, 1);
    EXPECT_EQ(cells, (LINES{"in_a", " ", " "}));
}

// No bool 53 or at most one pad-to-core chain for the user family: no table.
TEST_F(RptDelayChainTableDly4, OnlyDevicesWithTwoChainsAndBool53GetATable) {
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(15));
    EXPECT_EQ(fanout(), nullptr);
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(70));
    EXPECT_NE(fanout(), nullptr);
}

TEST_F(RptDelayChainTableByType, NoBool53NoTable) {
    EXPECT_EQ(fanout(), nullptr);
}

// With bool 51 the setting is the pin's attribute: chain 0 and 1 read 12 and 13 without the dual-chain
// flag (114), with it 446 and 447 where bool 158 is valid, else 146 and 147. A chain index past 1
// shows its own setting text.
struct ATTRIBUTE_CASE {
    int part;
    std::string chain_0;
    std::string chain_1;
};

class RptPadToCoreAttributes : public DELAY_TABLE_FIXTURE,
                               public ::testing::WithParamInterface<ATTRIBUTE_CASE> {
  protected:
    RptPadToCoreAttributes() : DELAY_TABLE_FIXTURE(GetParam().part) {}
};

TEST_P(RptPadToCoreAttributes, SettingIsTheAttributeOfTheChain) {
    CDB_ATOM_NODE* in = pin("in", CDB_ATOM_BIT_INPUT_PIN);
    const std::pair<int, unsigned> values[] = {{12, 1}, {13, 2}, {146, 3}, {147, 4}, {446, 5}, {447, 6}};
    for (const auto& [attribute, value] : values)
        ASSERT_TRUE(cga_set_uint_data(in, attribute, value));
    sink(out(in, 9), "reg_0", 0, 4);
    sink(out(in, 9), "reg_1", 1, 4);
    sink(out(in, 9), "reg_2", 2, 3);
    const auto table = fanout();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table),
              (LINES{"Source Pin / Fanout | Pad To Core Index | Setting", "in |   |  ",
                     "     - reg_0 | 0 | " + GetParam().chain_0, "     - reg_1 | 1 | " + GetParam().chain_1,
                     "     - reg_2 | 2 | MEDIUM"}));
}

INSTANTIATE_TEST_SUITE_P(ByDevice, RptPadToCoreAttributes,
                         ::testing::Values(ATTRIBUTE_CASE{k_part_dly1, "5", "6"},
                                           ATTRIBUTE_CASE{k_part_dly2, "3", "4"},
                                           ATTRIBUTE_CASE{k_part_dly3, "1", "2"}));

// A pin without the attribute reads 0; the manager files the table.
class RptPadToCoreDly3 : public DELAY_TABLE_FIXTURE {
  protected:
    RptPadToCoreDly3() : DELAY_TABLE_FIXTURE(k_part_dly3) {}
};

TEST_F(RptPadToCoreDly3, MissingAttributeReadsZeroAndTheManagerFilesTheTable) {
    CDB_ATOM_NODE* in = pin("in", CDB_ATOM_BIT_INPUT_PIN);
    sink(out(in, 9), "reg", 1, 2);
    const RDB_TABLE_OBJECT* table =
        collect_filed(RPT_PANEL_PAD_TO_CORE_FANOUT, RDB_PAD_TO_CORE_FANOUT_TABLE_NAME);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table).back(), "     - reg | 1 | 0");
}

}  // namespace rpt_delay_chain_tables_test
