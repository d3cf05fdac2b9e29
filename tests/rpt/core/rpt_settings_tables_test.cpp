// The device options and operating conditions panels over the fixture's chip entry, whose
// configuration and families each test sets.
#include <gtest/gtest.h>

#include <map>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "store_acf.h"
#include "testkit.h"

namespace rpt_settings_tables_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using CONFIG = CDB_CONFIGURATION_SETTINGS;

// Each test writes its settings into the live chip configuration, then collects a panel and
// compares its cells as text. For the device options, options() sets the family, builds a fresh
// table and flattens it into a map, and setting() picks one row out of that map by its variable
// number. Configuration written in a test stays in force for its later collections, so one setting
// can be read under several families, and a value that stops the collection has to be replaced
// before the next one.
class RptSettingsTables : public RPT_REPORT_FIXTURE {
  protected:
    CDB_CHIP_DB_ENTRY& chip() { return *CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section()); }
    // Returns a reference into the chip entry itself, not a copy, so a write here is what the next
    // collection reads. It reaches the entry through the facade's section, so it is usable only
    // while that section is set.
    CONFIG& config() { return chip().get_configuration(); }
    // Valid modes everywhere (row 27 accepts 1 and 5 only).
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        // With mode 0 here the collection for family 48 stops with an internal error, so tests
        // that have nothing to do with this row need an accepted mode too.
        config().reserved_modes[CONFIG::NCEO] = 1;
    }
    // The device options of the family as option name -> setting (the header under "Option").
    std::map<std::string, std::string> options(DEV_FAMILY_ENUM family, size_t* rows = nullptr) {
        m_facade->set_family(family);
        RPT_DEVICE_INFO info;
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_device_options());
        std::map<std::string, std::string> cells;
        // Row 0, the header, goes into the map like the others. Should an option name repeat, the
        // later row's setting wins, so the map cannot reveal duplicates.
        for (size_t row = 0; row < table->get_number_of_rows(); ++row)
            cells[table->get_cell_string(row, 0)] = table->get_cell_string(row, 1);
        if (rows != nullptr)
            *rows = table->get_number_of_rows();
        // A non-fatal check, so the cells still reach the caller if the name differs.
        EXPECT_EQ(table->get_name(), "Fitter Device Options");
        return cells;
    }
    static std::string ui(int variable) {
        return acf_get_variable_ui_name_string(static_cast<ACF_VARIABLE_TYPE_ENUM>(variable));
    }
    // Tells a missing row, "<no row>", from a row whose cell is empty, "". Each call collects the
    // whole table again, so it sees configuration changed since the last call.
    std::string setting(DEV_FAMILY_ENUM family, int variable) {
        const auto cells = options(family);
        const auto it = cells.find(ui(variable));
        return it != cells.end() ? it->second : "<no row>";
    }
};

constexpr auto F44 = static_cast<DEV_FAMILY_ENUM>(44);
// A family of base family 44 under a name of its own: its internal family is 46.
constexpr auto F46 = static_cast<DEV_FAMILY_ENUM>(46);
constexpr auto F48 = static_cast<DEV_FAMILY_ENUM>(48);
constexpr auto F50 = static_cast<DEV_FAMILY_ENUM>(50);
constexpr auto F70 = static_cast<DEV_FAMILY_ENUM>(70);

TEST_F(RptSettingsTables, HeaderAndProgrammingModeAreAlwaysThereAndRowsFollowFamilyCoverage) {
    config().programming_mode = CDB_MGR_PROGRAMMING_MODE_ACTIVE_SERIAL;
    config().switches[CONFIG::DEV_CLR] = true;
    const auto cells = options(F70);
    // The header has its own entry, its first cell as key and its second as value. A missing key
    // makes at() throw, which fails the test.
    EXPECT_EQ(cells.at(RDB_OPTION), RDB_SETTING);
    EXPECT_EQ(cells.at(ui(757)), "Active Serial");
    EXPECT_EQ(cells.at(ui(774)), "On");
    EXPECT_EQ(cells.at(ui(775)), "Off");
    // Active-parallel reservations are offered to families 15 and 28 only.
    EXPECT_EQ(cells.count(ui(789)), 0u);
}

TEST_F(RptSettingsTables, CrcRowsFollowTheTwoVariablesAndTheDivisorNeedsCrcOn) {
    config().switches[CONFIG::CRC_ERROR] = true;
    config().crc_clock_divisor = 4;
    // 800 for family 48, 1117 in its place for 50, neither for 70.
    EXPECT_EQ(setting(F48, 800), "On");
    EXPECT_EQ(setting(F48, 801), "4");
    EXPECT_EQ(setting(F50, 800), "<no row>");
    EXPECT_EQ(setting(F50, 1117), "On");
    EXPECT_EQ(setting(F50, 801), "4");
    EXPECT_EQ(setting(F70, 1117), "<no row>");
    EXPECT_EQ(setting(F70, 801), "<no row>");
    // The divisor is still 4, so the disappearance of row 801 for family 48 comes from the switch
    // alone.
    config().switches[CONFIG::CRC_ERROR] = false;
    EXPECT_EQ(setting(F48, 800), "Off");
    EXPECT_EQ(setting(F48, 801), "<no row>");
}

TEST_F(RptSettingsTables, ADivisorOfMinusOneComesFromTheDevice) {
    config().switches[CONFIG::CRC_ERROR] = true;
    config().crc_clock_divisor = -1;
    // The fixture's device has neither basic datum 44 nor 46.
    int value = 0;
    // Preconditions for the "1" expected below: if the device supplied either datum, the divisor
    // could come from there instead of the fall-back.
    ASSERT_FALSE(DMGR_UTILITY::get_current_device()->get_basic_info()->get_int_data(44, value));
    ASSERT_FALSE(DMGR_UTILITY::get_current_device()->get_basic_info()->get_int_data(46, value));
    EXPECT_EQ(setting(F48, 801), "1");
}

TEST_F(RptSettingsTables, VccioLevelZeroKeepsTheRowWithAnEmptyCell) {
    // The empty string means the row exists with nothing in its cell; a dropped row would read
    // "<no row>".
    EXPECT_EQ(setting(F48, 1082), "");
    config().configuration_vccio_level = 3;
    EXPECT_EQ(setting(F48, 1082), "1.8V");
}

TEST_F(RptSettingsTables, VrefAndAutoRestartRowsOnlyOnBaseFamily44) {
    EXPECT_EQ(setting(F48, 1320), "<no row>");
    EXPECT_EQ(setting(F48, 770), "<no row>");
    // Only the A switch is turned on, so row 770 reads "On" while 771 stays "Off", which shows
    // that the two rows read separate switches.
    config().switches[CONFIG::ENABLE_VREF_A] = true;
    EXPECT_EQ(setting(F44, 1320), "Off");  // no option anywhere
    EXPECT_EQ(setting(F44, 770), "On");
    EXPECT_EQ(setting(F44, 771), "Off");
    // Base family 44 alone gives the fall-back option row; the two VREF rows also need the internal
    // family to be 44.
    EXPECT_EQ(setting(F46, 1320), "Off");
    EXPECT_EQ(setting(F46, 770), "<no row>");
    EXPECT_EQ(setting(F46, 771), "<no row>");
    HDB_NAMESPACE* ns = m_facade->get_hdb_section();
    HDB_SECTION* fitter = ns->find_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "");
    // Reuses the fitter settings section if there is one and creates it otherwise, so the test
    // does not depend on what the fixture set up.
    if (fitter == nullptr)
        fitter = ns->create_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "");
    ASSERT_NE(fitter, nullptr);
    HDB_CREATE_ASGN_INFO info;
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1320);
    info.value = "on";
    HDB_ASSIGNMENT* assignment = fitter->create_assignment(info);
    ASSERT_NE(assignment, nullptr);
    // Row 1320 follows this option in the fitter section, not the chip configuration: it read
    // "Off" before, and the stored "on" is shown as "On".
    assignment->create_option(fitter);
    EXPECT_EQ(setting(F44, 1320), "On");
}

TEST_F(RptSettingsTables, ReservationTextsAndTheirUnknownMode) {
    const char* const texts[] = {"As input tri-stated",
                                 "As output driving ground",
                                 "As output driving an unspecified signal",
                                 "As input tri-stated with bus-hold",
                                 "As input tri-stated with weak pull-up",
                                 "Unreserved",
                                 "Compiler configured",
                                 "As output driving high"};
    // The mode is the index into the texts, so their order matters: mode 5 must give "Unreserved".
    // Both the text function and the finished row are checked; 8 is the first mode past the end.
    for (int mode = 0; mode < 8; ++mode) {
        config().reserved_modes[CONFIG::UNUSED_PINS] = mode;
        EXPECT_EQ(rpt_get_reserve_unused_pins_text(mode), texts[mode]);
        EXPECT_EQ(setting(F48, 776), texts[mode]);
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_reserve_unused_pins_text(8)), "Unknown programming mode");
}

TEST_F(RptSettingsTables, NceoOutputIsOnOrOffAndStopsOnOtherModes) {
    config().reserved_modes[CONFIG::NCEO] = 1;
    // One mode feeds two rows: 718 shows whether the output is on, 719 the reservation text, which
    // for mode 1 is the same as for unused pins.
    EXPECT_EQ(setting(F48, 718), "On");
    EXPECT_EQ(setting(F48, 719), "As output driving ground");
    config().reserved_modes[CONFIG::NCEO] = 5;
    EXPECT_EQ(setting(F48, 718), "Off");
    config().reserved_modes[CONFIG::NCEO] = 0;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(options(F48)), "Unknown state for ENABLE_NCEO_OUTPUT");
}

TEST_F(RptSettingsTables, ClocksAndCvpModeAreMappedToTheirSettingsValues) {
    struct CASE {
        // A pointer to member lets one loop drive three different configuration fields.
        int CONFIG::*field;
        int value;
        int variable;
        int settings_value;  // 0: an internal error
        const char* error;
    };
    const CASE cases[] = {
        {&CONFIG::active_serial_clock, 12, 1101, 308, nullptr},
        {&CONFIG::active_serial_clock, 13, 1101, 307, nullptr},
        {&CONFIG::active_serial_clock, 8, 1101, 298, nullptr},
        {&CONFIG::active_serial_clock, 19, 1101, 0, "Unknown Active Serial Clock"},
        {&CONFIG::initialization_clock, 5, 769, 196, nullptr},
        {&CONFIG::initialization_clock, 6, 769, 0, "Unknown Initialization Clock"},
        {&CONFIG::cvp_mode, 4, 724, 169, nullptr},
        {&CONFIG::cvp_mode, 0, 724, 3, nullptr},
        {&CONFIG::cvp_mode, 6, 724, 0, "Unknown CVP mode"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "variable " << c.variable << " value " << c.value);
        // Clears the previous case's value. Otherwise active serial clock 19 would still be set
        // when initialization clock 5 is tried, and the collection would stop on the wrong field.
        // The reset also discards the mode stored by SetUp, hence the next line.
        config() = CONFIG();
        config().reserved_modes[CONFIG::NCEO] = 1;
        config().*c.field = c.value;
        // The error text, not the 0 in settings_value, selects this branch.
        if (c.error != nullptr) {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(options(F48)), c.error);
            continue;
        }
        const std::string expected =
            acf_variable_enum_to_ui_string(static_cast<ACF_VARIABLE_TYPE_ENUM>(c.variable),
                                           static_cast<ACF_ENUM_VALUE_ENUM>(c.settings_value));
        // Without this, an unknown settings value giving an empty text could match an empty cell
        // and pass.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(setting(F48, c.variable), expected);
    }
}

TEST_F(RptSettingsTables, DeviceOptionsFiledTwiceLeaveOnePanel) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    manager.collect_report_panel(RPT_PANEL_DEVICE_OPTIONS, true, nullptr);
    manager.collect_report_panel(RPT_PANEL_DEVICE_OPTIONS, true, nullptr);
    RDB_FOLDER_OBJECT* section =
        rdb_get_folder_by_name(m_results.get(), RDB_RESOURCE_USAGE_SECTION_NAME, false);
    ASSERT_NE(section, nullptr);
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(section, RDB_IO_STANDARDS_FOLDER_NAME, false);
    ASSERT_NE(folder, nullptr);
    int panels = 0;
    // Each comparison adds 0 or 1, so the sum is the number of panels with that name.
    for (const RDB_OBJECT* object : *folder)
        panels += object->get_name() == "Fitter Device Options";
    EXPECT_EQ(panels, 1);
}

TEST_F(RptSettingsTables, OperatingConditionsShowVoltageAndTemperatures) {
    struct CASE {
        int millivolts, low, high;
        const char* voltage;
        const char* low_text;
    };
    // The literals are split before the C because a hex escape takes in every hex digit that
    // follows, and C is one. The two bytes are the degree sign in UTF-8. Millivolts become volts
    // with two decimals: 900 gives "0.90 V".
    const CASE cases[] = {{900, -40, 100, "0.90 V",
                           "-40 \xC2\xB0"
                           "C"},
                          {1100, 0, 85, "1.10 V",
                           "0 \xC2\xB0"
                           "C"}};
    for (const CASE& c : cases) {
        config().nominal_core_voltage_mv = c.millivolts;
        config().min_junction_temperature = c.low;
        config().max_junction_temperature = c.high;
        RPT_DEVICE_INFO info;
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_operating_settings_and_conditions());
        ASSERT_NE(table, nullptr);
        // The header plus voltage, low and high temperature; the fixed row numbers below rely on
        // this order.
        ASSERT_EQ(table->get_number_of_rows(), 4u);
        EXPECT_EQ(table->get_cell_string(0, 0), RDB_SETTING);
        EXPECT_EQ(table->get_cell_string(1, 1), c.voltage);
        EXPECT_EQ(table->get_cell_string(2, 1), c.low_text);
        EXPECT_EQ(table->get_cell_string(3, 1), std::to_string(c.high) +
                                                    " \xC2\xB0"
                                                    "C");
    }
}

TEST_F(RptSettingsTables, OperatingConditionsWithoutAChipEntryGiveNoPanel) {
    HDB_NAMESPACE* section = m_facade->get_hdb_section();
    m_facade->set_hdb_section(nullptr, 0);
    RPT_DEVICE_INFO info;
    {
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        // A non-fatal check, so the section is put back below even when it fails, and the fixture
        // gets its facade back as it was.
        EXPECT_EQ(collector.collect_operating_settings_and_conditions(), nullptr);
    }
    m_facade->set_hdb_section(section, 0);
}

}  // namespace rpt_settings_tables_test
