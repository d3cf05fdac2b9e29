// The SEU panels of devices with a device model: the gate, its once-per-process warning, the SEU FIT
// parameters table and the manager's dispatch by device trait 44.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "msg_catalogue_check.h"
#include "rpt_seu_panel_udm_sys.h"
#include "rpt_tables_fixture.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "tables/rpt_seu_tables.h"
#include "testkit.h"

namespace rpt_seu_panel_test {

using rpt_tables_fixture::rows_of;

// Drives the gate that decides whether the SEU panels are made, then the parameters table behind
// it. The gate combines the caller's flag, option 1171 of the namespace, an INI switch and the die
// type of the part. A requested report that is refused posts warning 21635 once per process, and
// both panels share that one warning. The tests therefore set namespace options, the INI switch
// and the die type first, then call the panel class directly or go through RPT_MANAGER to check
// which panel class a trait 44 part reaches.
constexpr int k_seu_part = 3;  // VT6_PART1: device trait 44, die type 20
const char* const k_seu_text =
    "The SEU FIT report was not generated because it is not currently available for this device.";

// Holds the settings the gate reads. Options live in a namespace, but the INI switch and the die
// type are set through free or static functions and outlast the test object.
class RptSeuPanel : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    RptSeuPanel() : RPT_TABLES_FIXTURE(k_seu_part) {}

    // Undoes the INI switch and the die type even for tests that never set them, so that the next
    // test in the process does not inherit them.
    void TearDown() override {
        cfg_unset("rpt_enable_udm_seu_fit_report_generation");
        DEV_PART_MANAGER::set_device_die_type_for_test(static_cast<DEV_PART_ENUM>(k_seu_part), -1);
        RPT_TABLES_FIXTURE::TearDown();
    }

    // Sets the option in the namespace's section of type 6 with the empty name.
    void set_option(HDB_NAMESPACE* ns, int variable, const std::string& value) {
        const auto type = static_cast<ACF_SECTION_TYPE_ENUM>(6);
        // An existing section is reused, so options 1171 and 1170 set one after the other end up
        // side by side in the same section.
        HDB_SECTION* section = ns->find_section(type, "");
        if (section == nullptr)
            section = ns->create_section(type, "");
        // A failed ASSERT returns from this helper only; the calling test carries on without the
        // option.
        ASSERT_NE(section, nullptr);
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(variable);
        info.value = value;
        HDB_ASSIGNMENT* assignment = section->create_assignment(info);
        ASSERT_NE(assignment, nullptr);
        assignment->create_option(section);
    }
    void request_report() { set_option(m_ns, 1171, "on"); }
    static void set_die(int die) {
        DEV_PART_MANAGER::set_device_die_type_for_test(static_cast<DEV_PART_ENUM>(k_seu_part), die);
    }
    // Counts over the whole posted list, so a test clears the list first if it needs to count from
    // zero.
    static int seu_warnings() {
        int count = 0;
        for (const MSG_RECORD& record : msg_posted_messages())
            count += record.id == 21635 ? 1 : 0;
        return count;
    }
    // Gives null both when no panel is made and when the panel is not a table.
    std::unique_ptr<RDB_TABLE_OBJECT> seu_inputs(bool ok = true) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(*m_ns, k_seu_part, ok)));
    }
};

TEST_F(RptSeuPanel, GateAnswersByFlagOptionSwitchAndDieType) {
    struct CASE {
        bool ok;
        const char* option;  // value of 1171, null for none
        bool ini_on;
        int die;
        bool expected;
    };
    // Each refused case differs from the accepted last one, flag set, option on, INI on and die
    // 20, in a single condition. Dies 17 and 24 are refused while 18 and 23 pass, which pins both
    // ends of the accepted range.
    const CASE cases[] = {
        {false, "on", true, 20, false}, {true, nullptr, true, 20, false}, {true, "off", true, 20, false},
        {true, "on", false, 20, false}, {true, "on", true, 17, false},    {true, "on", true, 24, false},
        {true, "on", true, 18, true},   {true, "on", true, 23, true},     {true, "on", true, 20, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "ok " << c.ok << " option " << (c.option ? c.option : "-")
                                        << " ini " << c.ini_on << " die " << c.die);
        // A new namespace per case keeps an earlier 1171 from leaking into the case that has none.
        // The INI switch and die type are not tied to the namespace, so they are set explicitly
        // each time.
        std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "seu");
        if (c.option != nullptr)
            set_option(ns.get(), 1171, c.option);
        if (c.ini_on)
            cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
        else
            cfg_unset("rpt_enable_udm_seu_fit_report_generation");
        set_die(c.die);
        EXPECT_EQ(CUT_RPT_SEU_PANEL_UDM::should_generate_report(*ns, k_seu_part, c.ok), c.expected);
    }
}

TEST_F(RptSeuPanel, GateWithoutTheRequestOrWithoutTheFlagSaysNothing) {
    msg_clear_posted_messages();
    EXPECT_FALSE(CUT_RPT_SEU_PANEL_UDM::should_generate_report(*m_ns, k_seu_part, true));
    request_report();
    // The report is now requested, but a false flag still refuses it without a warning.
    EXPECT_FALSE(CUT_RPT_SEU_PANEL_UDM::should_generate_report(*m_ns, k_seu_part, false));
    EXPECT_EQ(seu_warnings(), 0);
}

// Own process: the warned flag is process-wide.
TEST_F(RptSeuPanel, OneWarningPerProcessAcrossBothPanels) {
    request_report();
    msg_clear_posted_messages();
    ASSERT_FALSE(rpt_seu_warning_posted());
    EXPECT_FALSE(CUT_RPT_SEU_PANEL_UDM::should_generate_report(*m_ns, k_seu_part, true));  // INI off
    // Must hold before back() is called below, which is undefined on an empty list.
    ASSERT_EQ(seu_warnings(), 1);
    const MSG_RECORD record = msg_posted_messages().back();
    EXPECT_EQ(record.text, k_seu_text);
    EXPECT_EQ(record.name, "WRPT_RPT_SEU_FIT_REPORT_NOT_AVAILABLE");
    EXPECT_EQ(record.type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(record.severity_level, 1);
    EXPECT_TRUE(rpt_seu_warning_posted());
    // Panel 61, then 62 of the manager, on die type 17: no further warning.
    cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    // The INI switch is now on, so the die type is the reason for refusal; the single warning
    // covers different reasons as well as both panels.
    set_die(17);
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    manager.collect_report_panel(RPT_PANEL_SEU_INPUTS, true, nullptr);
    manager.collect_report_panel(RPT_PANEL_SEU_SUMMARY, true, nullptr);
    EXPECT_EQ(seu_warnings(), 1);
}

// Own process: the warned flag is process-wide.
TEST_F(RptSeuPanel, SuppressedWarningSetsTheFlagWithoutAMessage) {
    request_report();
    msg_clear_posted_messages();
    kv_test_support::MSG_SUPPRESS_SCOPE suppress;
    suppress.suppress(21635);
    EXPECT_FALSE(CUT_RPT_SEU_PANEL_UDM::should_generate_report(*m_ns, k_seu_part, true));
    EXPECT_EQ(seu_warnings(), 0);
    // The flag records that the warning was due, not that a message was shown.
    EXPECT_TRUE(rpt_seu_warning_posted());
}

TEST_F(RptSeuPanel, ParametersTableHasItsSixRows) {
    request_report();
    cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    // Read from the fixture's chip entry, so the expected Device row follows the part in use.
    const std::string device = CDB_CMP_ENTRY::get_chip_db_entry(m_ns)->get_device_name();
    // Without option 1170 the multiplier is the variable's default.
    std::unique_ptr<RDB_TABLE_OBJECT> table = seu_inputs();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "SEU FIT Parameters");
    const std::vector<std::string> expected = {
        "Parameter | value",
        "Device | " + device,
        "Altitude | 0.00",
        "Neutron Flux | JESD - 89A assuming sea - level(> 10 MeV) 13.00 n / hr / cm2",
        "Neutron Flux Multiplier | 0.000",
        "Alpha Flux | 0.001 CPH/cm^2",
    };
    EXPECT_EQ(rows_of(*table), expected);
    for (const auto& [value, text] : {std::pair{"1.0", "1.000"}, std::pair{"2.5", "2.500"}}) {
        std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "seu");
        // The gate reads the namespace it is given, so the request made on m_ns does not count
        // here.
        set_option(ns.get(), 1171, "on");
        set_option(ns.get(), 1170, value);
        // The entries must be registered before the next line, which looks them up to attach a
        // chip entry.
        CDB_CMP_ENTRY::set_db_entries(ns.get(), new CDB_DB_ENTRIES(ns.get()));
        CDB_CMP_ENTRY::get_db_entries(ns.get())->set_chip_db_entry(new CDB_CHIP_DB_ENTRY());
        std::unique_ptr<RDB_TABLE_OBJECT> own(dynamic_cast<RDB_TABLE_OBJECT*>(
            CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(*ns, k_seu_part, true)));
        ASSERT_NE(own, nullptr);
        // Row 4 is the multiplier, counting the header as row 0; the text 2.5 comes out with three
        // decimals as 2.500.
        EXPECT_EQ(own->get_cell_string(4, 1), text);
        // Unregisters the entries while the namespace still exists, as it is destroyed at the end
        // of this pass.
        CDB_CMP_ENTRY::set_db_entries(ns.get(), nullptr);
    }
}

TEST_F(RptSeuPanel, ParametersTableNeedsTheGateAndTheChipEntry) {
    EXPECT_EQ(seu_inputs(), nullptr);  // no request
    request_report();
    cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    EXPECT_EQ(seu_inputs(false), nullptr);
    // m_ns already has a chip entry, so a bare namespace is needed to reach the two cases below.
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "seu");
    set_option(ns.get(), 1171, "on");
    EXPECT_EQ(CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(*ns, k_seu_part, true), nullptr);  // no entries
    CDB_CMP_ENTRY::set_db_entries(ns.get(), new CDB_DB_ENTRIES(ns.get()));
    // Having no entries at all quietly gives no table, but entries without a chip are an internal
    // error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(*ns, k_seu_part, true)),
              "chip != 0");
    CDB_CMP_ENTRY::set_db_entries(ns.get(), nullptr);
}

TEST_F(RptSeuPanel, ManagerFilesTheParametersTableOfATrait44Device) {
    request_report();
    cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    // The call list is static and may hold calls from earlier tests; emptying it lets the last
    // check show that the manager did not use CUT_RPT_SEU_PANEL for this part.
    CUT_RPT_SEU_PANEL::clear_calls();
    RDB_OBJECT* filed = file_panel(RPT_PANEL_SEU_INPUTS, "SEU FIT Parameters");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(filed)->get_number_of_rows(), 6u);
    EXPECT_TRUE(CUT_RPT_SEU_PANEL::get_calls().empty());
}

}  // namespace rpt_seu_panel_test
