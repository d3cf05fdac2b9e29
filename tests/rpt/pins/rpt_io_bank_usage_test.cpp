// The I/O bank usage table on the part KVS_BANK1_F64 (family 50): six banks (1A, 2A, 3C, 4A, 5A, 6A);
// user I/O pads A1, A2 and A3 (a reference-capable pad with pad booleans 8 and 18) in 1A, B1 (boolean
// 18 without 8) and the configuration-only B2 in 2A, the transceiver pad D1 in 4A, the special pads C1
// (161) in 3C and E1 (159) in 5A, an unbonded pad in 6A; reference pins VREFB1A (1A) and VREFB2A3C (list
// 2A, 3C), supply pins VCCPD1A (1A), VCCPD2A4A (list 2A, 4A) and VCCCLKIN4A (4A). Pad information: bank
// count 6, reference pins marked on the package. Pads A1..D1 sit on the die's sites 95..100.
#include <gtest/gtest.h>

#include "core/rpt_panel_table.h"
#include "devstore_dmgr.h"
#include "pins/rpt_collector_io_bank_usage.h"
#include "rpt_pin_fixture.h"

namespace rpt_io_bank_usage_test {

using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::rows_of;
using ROW = std::vector<std::string>;

constexpr int k_part_bank = 461;
constexpr int k_part_bank_old_ddb = 462;     // family 81: built on 50, no new device data
constexpr int k_part_bank_no_io_util = 463;  // family 23: no I/O utility
constexpr int k_part_bank2 = 464;  // two banks, no supply pins, references not marked on the package
constexpr int k_part_family48_no_banks = 23;
constexpr int k_vref_atom_bit = 23;
const char* const k_unbonded_debug = "rpt_debug_unbonded_banks";

template <int PART>
class BANK_FIXTURE : public PIN_FIXTURE {
  protected:
    BANK_FIXTURE() : PIN_FIXTURE(PART) {}

    std::unique_ptr<RDB_TABLE_OBJECT> banks() { return table(&RPT_COLLECTOR::collect_io_bank_usage); }
    void pin_voltage(const std::string& pin, int voltage) {
        const int id = DMGR_UTILITY::get_current_device()->get_pkg_info()->get_pin_id_by_string(pin);
        ASSERT_NE(id, DEV_ILLEGAL_PIN_ID) << pin;
        chip()->set_voltage_at_pin(id, voltage);
    }
    void bank_voltages(std::initializer_list<int> voltages) {
        int bank = 0;
        for (int voltage : voltages)
            chip()->set_dev_voltage_at_iobank(bank++, static_cast<DEV_VOLTAGE_ENUM>(voltage));
    }
    // An input pin on the pad (-1 unplaced).
    CDB_ATOM_NODE* pin_on(const std::string& name, int pad) {
        return add_pad(name, CDB_ATOM_BIT_INPUT_PIN, pad, false);
    }
    // The voltages every table test starts from; A3 and B1 take their banks' reference voltages.
    void set_voltages() {
        bank_voltages({6, 3, 1, 4, 5});
        pin_voltage("VREFB1A", 3);
        pin_voltage("A3", 3);
        pin_voltage("VREFB2A3C", 4);
        pin_voltage("B1", 4);
        pin_voltage("VCCPD1A", 4);
        pin_voltage("VCCPD2A4A", 5);
        pin_voltage("VCCCLKIN4A", 2);
    }
};

using RptIoBankUsage = BANK_FIXTURE<k_part_bank>;
using RptIoBankUsageOldDdb = BANK_FIXTURE<k_part_bank_old_ddb>;
using RptIoBankUsageNoIoUtil = BANK_FIXTURE<k_part_bank_no_io_util>;
using RptIoBankUsageTwoBanks = BANK_FIXTURE<k_part_bank2>;
using RptIoBankUsageNoBanks = BANK_FIXTURE<k_part_family48_no_banks>;

bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

TEST_F(RptIoBankUsage, EveryKindOfBankAndTheUnplacedRow) {
    set_voltages();
    pin_on("a1", 0);
    pin_on("b1", 3);  // boolean 18 without 8: used, never available
    pin_on("nowhere", -1);
    const std::unique_ptr<RDB_TABLE_OBJECT> t = banks();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), RDB_IO_BANK_USAGE_TABLE_NAME);
    const std::string n = RDB_NONE;
    const std::vector<ROW> expected = {
        {RDB_BANK_ID, RDB_USAGE, RDB_TBLHDR_VCCIO_VOLTAGE, RDB_TBLHDR_VREF_VOLTAGE, RDB_TBLHDR_VCCPD_VOLTAGE,
         RDB_TBLHDR_VCCCLKIN_VOLTAGE},
        {"1A", rpt_format_usage_with_percentage(1, 3), "3.3V", "1.8V", "2.5V", n},
        {"2A", rpt_format_usage_with_percentage(1, 0), "1.8V", "2.5V", "3.0V", n},
        // Special banks show usage only; the transceiver bank its VCCCLKIN supply.
        {"3C", rpt_format_usage_with_percentage(0, 1), n, n, n, n},
        {"4A", rpt_format_usage_with_percentage(0, 1), n, n, n, "1.5V"},
        {"5A", rpt_format_usage_with_percentage(0, 1), n, n, n, n},
        // 6A is not bonded. The unplaced-pins row has three cells.
        {RDB_UNKNOWN_IOBANK, "1", n},
    };
    EXPECT_EQ(rows_of(*t), expected);
}

TEST_F(RptIoBankUsage, IsThePanelOfItsValue) {
    const RPT_PANEL_ROW* row = rpt_find_panel_row(RPT_PANEL_IO_BANK_USAGE);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->collect, nullptr);
    set_voltages();
    const std::unique_ptr<RDB_OBJECT> panel(
        with_collector([&](RPT_COLLECTOR& collector) { return (collector.*(row->collect))(); }));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), RDB_IO_BANK_USAGE_TABLE_NAME);
}

TEST_F(RptIoBankUsage, BankVoltagesOfPinsWithoutSupplyAreNone) {
    // No chip voltages: VCCIO of every bank and the supply pins' voltages are unknown.
    const std::unique_ptr<RDB_TABLE_OBJECT> t = banks();
    ASSERT_EQ(t->get_number_of_rows(), 6u);  // no unplaced pin, no unplaced row
    for (size_t r = 1; r < 6; ++r)
        for (size_t c = 2; c < 6; ++c)
            EXPECT_EQ(t->get_cell_string(r, c), RDB_NONE) << r << "," << c;
}

TEST_F(RptIoBankUsage, ReferenceVoltagesOfABank) {
    struct CASE {
        int a3_voltage;
        bool atom_on_a3;
        bool bit23;
        std::string error;  // "" for none
    } const cases[] = {
        {3, false, false, ""},  // equal to VREFB1A's
        {4, false, false, "Inconsistent VREF voltage for IO bank"},
        // The reference-atom rule (A3's pad has boolean 6): a pin without bit 23 sets nothing.
        {4, true, false, ""},
        {4, true, true, "Inconsistent VREF voltage for IO bank"},
        {3, true, true, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.a3_voltage) + (c.atom_on_a3 ? " atom" : "") +
                     (c.bit23 ? " bit23" : ""));
        while (!m_netlist.local_nodes().empty())
            m_netlist.delete_node(m_netlist.local_nodes().back());
        set_voltages();
        pin_voltage("A3", c.a3_voltage);
        if (c.atom_on_a3) {
            CDB_ATOM_NODE* atom = pin_on("a3", 2);
            atom->set_bit_legal(k_vref_atom_bit, true);
            atom->set_bit(k_vref_atom_bit, c.bit23);
        }
        if (!c.error.empty()) {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(banks()), c.error);
            continue;
        }
        EXPECT_EQ(banks()->get_cell_string(1, 3), "1.8V");
    }
}

TEST_F(RptIoBankUsage, RecordingAReferenceVoltage) {
    struct CASE {
        int bank, voltage;
        std::vector<int> before, after;
        std::string error;
    } const cases[] = {
        {0, 3, {1, 1}, {3, 1}, ""},
        {1, 3, {1, 3}, {1, 3}, ""},
        {1, 0, {1, 1}, {1, 0}, ""},  // DEV_VOLTAGE_INVALID is recorded
        {0, 1, {4, 1}, {4, 1}, ""},  // no known voltage: nothing
        {7, 1, {1, 1}, {1, 1}, ""},  // nothing to write, no bank check
        {1, 4, {1, 3}, {}, "Inconsistent VREF voltage for IO bank"},
        {2, 3, {1, 1}, {}, "pin_bank_num < num_banks"},
        {-1, 3, {1, 1}, {}, "pin_bank_num >= 0"},
    };
    for (const CASE& c : cases) {
        std::vector<int> vref = c.before;
        if (!c.error.empty()) {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_record_io_bank_vref_voltage(vref, c.bank, c.voltage)), c.error)
                << c.bank << " " << c.voltage;
            continue;
        }
        rpt_record_io_bank_vref_voltage(vref, c.bank, c.voltage);
        EXPECT_EQ(vref, c.after) << c.bank << " " << c.voltage;
    }
}

TEST_F(RptIoBankUsage, VccioCellOfABank) {
    struct CASE {
        int vccio;
        bool show;
        int level_shifter;
        std::string bank, text;
    } const cases[] = {
        {0, true, 1, "1A", RDB_NONE},  {6, true, 4, "3C", "3.3V"},    {1, true, 4, "3C", ""},
        {42, true, 4, "3C", "1.2V"},   {1, false, 4, "3C", "3.3V"},   {1, false, 6, "3C", "3.3V"},
        {1, false, 5, "3C", "3.0V"},   {1, false, 7, "3C", "3.0V"},   {1, false, 1, "3C", RDB_NONE},
        {1, false, 3, "3C", RDB_NONE}, {2, false, 4, "3C", RDB_NONE}, {1, false, 4, "1A", RDB_NONE},
        {0, false, 4, "3C", RDB_NONE},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(rpt_get_io_bank_vccio_text(c.vccio, c.show, c.level_shifter, c.bank), c.text)
            << c.vccio << " " << c.show << " " << c.level_shifter << " " << c.bank;
}

TEST_F(RptIoBankUsage, TheLastLevelShifterPadGivesBank3CItsSupply) {
    set_voltages();
    for (const auto& [name, standard] : {std::pair<std::string, int>{"ls_a", 4}, {"ls_b", 5}}) {
        CDB_ATOM_NODE* pad = pin_on(name, -1);
        cga_current_interface()->set_atom_attribute(pad, CUT_ATOM_IO::ATTR_LEVEL_SHIFTER, true);
        cga_current_interface()->set_parameter(pad, CGA_PARAM_IO_STANDARD, std::to_string(standard));
    }
    // A pad with a standard but without level-shifter data changes nothing.
    cga_current_interface()->set_parameter(pin_on("plain", -1), CGA_PARAM_IO_STANDARD, "4");
    EXPECT_EQ(banks()->get_cell_string(3, 2), "3.0V");
    chip()->set_dev_voltage_at_iobank(2, static_cast<DEV_VOLTAGE_ENUM>(3));
    EXPECT_EQ(banks()->get_cell_string(3, 2), RDB_NONE);
}

TEST_F(RptIoBankUsage, UnbondedBanksWriteDebugLinesWithTheSwitch) {
    set_voltages();
    msg_clear_debug_lines();
    banks();
    EXPECT_FALSE(has_debug_line("Unbonded bank 6A has VREF "));
    TK_INI_SCOPE ini({{k_unbonded_debug, "on"}});
    banks();
    EXPECT_TRUE(has_debug_line(
        "Invalid voltage value for UNBONDED bank 6A from CUT_ATOM_IO::get_vccio_voltage_at_io_bank."));
    EXPECT_TRUE(has_debug_line("Unbonded bank 6A has VREF "));
    EXPECT_FALSE(has_debug_line("Unbonded bank 6A has VCCIO "));
    chip()->set_dev_voltage_at_iobank(5, static_cast<DEV_VOLTAGE_ENUM>(1));
    msg_clear_debug_lines();
    banks();
    EXPECT_TRUE(has_debug_line("Unbonded bank 6A has VCCIO "));
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        EXPECT_EQ(line.text.find("Unbonded bank 1A"), std::string::npos) << line.text;
}

TEST_F(RptIoBankUsage, ConfigurationOnlyPinsAreNeverAvailableAndNamedInDebugLines) {
    TK_INI_SCOPE ini({{"rpt_config_only_restrictions_for_iobank", "on"}});
    set_voltages();
    pin_on("b2", 4);
    msg_clear_debug_lines();
    const std::unique_ptr<RDB_TABLE_OBJECT> t = banks();
    EXPECT_EQ(t->get_cell_string(2, 1), rpt_format_usage_with_percentage(1, 0));
    EXPECT_TRUE(has_debug_line("Excluding B2 from bank 2A count as CONFIG_ONLY"));
}

TEST_F(RptIoBankUsageOldDdb, AUserFamilyWithoutNewDeviceDataHasBankAndUsageOnly) {
    set_voltages();
    pin_on("nowhere", -1);
    const std::unique_ptr<RDB_TABLE_OBJECT> t = banks();
    const std::vector<ROW> expected = {
        {RDB_BANK_ID, RDB_USAGE},
        {"1A", rpt_format_usage_with_percentage(0, 3)},
        {"2A", rpt_format_usage_with_percentage(0, 0)},
        {"3C", rpt_format_usage_with_percentage(0, 1)},
        {"4A", rpt_format_usage_with_percentage(0, 1)},
        {"5A", rpt_format_usage_with_percentage(0, 1)},
    };
    EXPECT_EQ(rows_of(*t), expected);
}

TEST_F(RptIoBankUsageTwoBanks, NoSupplyPinsNoSupplyColumnsAndReferencesFromPads) {
    bank_voltages({6, 3});
    pin_voltage("VREFB1A", 5);  // not marked on the package: not read
    pin_voltage("A2", 4);
    pin_on("a2", 1);  // without the reference-atom rule its bit 23 does not matter
    const std::vector<ROW> expected = {
        {RDB_BANK_ID, RDB_USAGE, RDB_TBLHDR_VCCIO_VOLTAGE, RDB_TBLHDR_VREF_VOLTAGE},
        {"1A", rpt_format_usage_with_percentage(0, 1), "3.3V", RDB_NONE},
        {"2A", rpt_format_usage_with_percentage(1, 1), "1.8V", "2.5V"},
    };
    EXPECT_EQ(rows_of(*banks()), expected);
}

TEST_F(RptIoBankUsageNoIoUtil, ABaseFamilyWithoutIoUtilityStopsBeforeTheBankQueries) {
    EXPECT_FALSE(CUT_ATOM_IO::is_available(static_cast<DEV_FAMILY_ENUM>(23)));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(banks()), "m_cut_io != NULL");
}

TEST_F(RptIoBankUsageNoBanks, Family48WithoutBanksBuildsNothing) {
    EXPECT_EQ(banks(), nullptr);
}

}  // namespace rpt_io_bank_usage_test
