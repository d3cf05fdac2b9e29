// The report manager's filing rule: which panels are kept, where they go and who made them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core_gen.h"
#include "rpt_manager_access.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_manager_filing_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using ACCESS = RPT_MANAGER_TEST_ACCESS;

// Hands a report manager objects or panel numbers and then checks what arrived in the results
// folder. ACCESS::file drives the filing step alone, with target() as the destination, while
// collect_report_panel also picks and builds the panel. The report mode is given to the manager's
// constructor, so tests that compare modes build one manager for each. Objects are looked up by
// name or by pointer afterwards, and the creator module shows that the manager stamped them.
class RptFiling : public RPT_REPORT_FIXTURE {
  protected:
    // The last argument true has the folder made when it is absent, so callers can dereference the
    // result at once, even before anything was filed.
    RDB_FOLDER_OBJECT* target() { return rdb_get_folder_by_name(m_results.get(), "target", true); }
};

// A title-only table annotated as not shown for BBIC designs.
RDB_TABLE_OBJECT* annotated_title_only_table(const std::string& name) {
    // The order matters: clearing wipes the three starting rows, so the title row has to be added
    // afterwards. The result has one row and carries the annotation.
    RDB_TABLE_OBJECT* table = rpt_test_table(name, 3);
    rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
    table->add_row(rdb_create_row({"Name"}));
    return table;
}

// A single-row table is kept when three things hold together: BBIC mode, the annotation, and one
// of the three exempt panels in the cases. With two rows none of them is needed.
TEST_F(RptFiling, ShortTablesGoExceptTheBbicExemptionAndTablesWithARowAreFiledByFit) {
    // For annotated cases rows is just a label in the trace, because the helper makes a one-row
    // table itself. Otherwise it is the row count passed to rpt_test_table.
    struct CASE {
        CUT_RPT_REPORT_MODE mode;
        RPT_COLLECTOR_PANEL_ENUM panel;
        bool annotated;
        int rows;
        bool filed;
    };
    // Neighbouring cases differ in one condition. The third is filed; making it DEFAULT gives the
    // second, dropping the annotation gives the sixth and changing the panel gives the seventh,
    // and none of those is filed.
    const CASE cases[] = {
        {CUT_RPT_REPORT_MODE::DEFAULT, RPT_PANEL_CONTROL_SIGNALS, false, 1, false},
        {CUT_RPT_REPORT_MODE::DEFAULT, RPT_PANEL_CONTROL_SIGNALS, true, 1, false},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_CONTROL_SIGNALS, true, 1, true},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_ROUTING_USAGE_SUMMARY, true, 1, true},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, true, 1, true},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_CONTROL_SIGNALS, false, 1, false},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS, true, 1, false},
        {CUT_RPT_REPORT_MODE::BBIC, RPT_PANEL_INPUT_PINS, false, 0, false},
        {CUT_RPT_REPORT_MODE::DEFAULT, RPT_PANEL_INPUT_PINS, false, 2, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << " rows " << c.rows << " annotated "
                                        << c.annotated << " mode " << static_cast<int>(c.mode));
        RPT_MANAGER manager(m_facade, m_results.get(), c.mode);
        RDB_TABLE_OBJECT* table = c.annotated ? annotated_title_only_table("t") : rpt_test_table("t", c.rows);
        ACCESS::file(manager, table, c.panel, target());
        // The outcome is read back by name from the folder, so nothing here touches the pointer of
        // a table that was turned down.
        RDB_OBJECT* filed = target()->find_object("t");
        EXPECT_EQ(filed != nullptr, c.filed);
        if (filed != nullptr) {
            EXPECT_EQ(filed->get_creator_module(), "FIT");
            // The cases share one target folder and one table name. If a filed table stayed, the
            // next case that expects a rejection would find this one.
            target()->remove_object_from_list(filed);
        }
    }
}

// Whether an object of the name lies in the folder or in a folder below it.
bool filed_below(const RDB_FOLDER_OBJECT& folder, const std::string& name) {
    // Searches depth first and stops at the first match. A subfolder's own name is compared before
    // its contents, the starting folder's name is not compared, and an empty folder gives false.
    for (const RDB_OBJECT* object : folder) {
        if (object->get_name() == name)
            return true;
        const auto* sub = dynamic_cast<const RDB_FOLDER_OBJECT*>(object);
        if (sub != nullptr && filed_below(*sub, name))
            return true;
    }
    return false;
}

TEST_F(RptFiling, GatedPanelsAreBuiltOnlyWhileTheirGateIsOpen) {
    const DEV_FAMILY_ENUM own = m_facade->get_internal_family();
    // One row per gated panel: set(true) must open the gate and set(false) close it, and table is
    // the name to search for afterwards.
    struct GATE_CASE {
        const char* what;
        RPT_COLLECTOR_PANEL_ENUM panel;
        const char* table;
        std::function<void(bool open)> set;
    };
    const GATE_CASE cases[] = {
        {"operating conditions: user family with trait 132", RPT_PANEL_OPERATING_SETTINGS_AND_CONDITIONS,
         RDB_OPERATING_SETTINGS_AND_CONDITIONS_TABLE_NAME,
         [&](bool open) { m_facade->set_family(open ? static_cast<DEV_FAMILY_ENUM>(28) : own); }},
    };
    for (const GATE_CASE& c : cases) {
        for (bool open : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (open ? ": open" : ": closed"));
            c.set(open);
            // A fresh root for each pass keeps the table built while the gate was open from being
            // found in the closed pass. It has to be replaced before the manager is given its raw
            // pointer.
            m_results = std::make_unique<RDB_FOLDER_OBJECT>("Fitter");
            {
                // The inner block ends the manager before the folder is inspected, and before the
                // next pass destroys the folder it points to.
                RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
                manager.collect_report_panel(c.panel, true, nullptr);
            }
            EXPECT_EQ(filed_below(*m_results, c.table), open);
        }
    }
    // The facade keeps whatever family was set last, so the one found at the start is put back.
    m_facade->set_family(own);
}

TEST_F(RptFiling, EmbeddedObjectsAndFoldersAreFiledWhateverTheyHold) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // Neither object is a table, so the row rule has nothing to measure: the embedded object and
    // even the empty folder are kept and stamped FIT.
    ACCESS::file(manager, new RDB_EMBEDDED_OBJECT("memory", 7), RPT_PANEL_MEMORY_CONTENT, target());
    ACCESS::file(manager, new RDB_FOLDER_OBJECT("empty folder"), RPT_PANEL_MESSAGES, target());
    ASSERT_EQ(target()->size(), 2u);
    for (const RDB_OBJECT* object : *target())
        EXPECT_EQ(object->get_creator_module(), "FIT");
    // A null object is accepted and ignored, so the size stays at two.
    ACCESS::file(manager, nullptr, RPT_PANEL_INPUT_PINS, target());
    EXPECT_EQ(target()->size(), 2u);
}

TEST_F(RptFiling, PanelsWithoutARowBuildNothingAndFailNot) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    for (int panel : {0, 63, 72, -1, 500})
        manager.collect_report_panel(static_cast<RPT_COLLECTOR_PANEL_ENUM>(panel), true, nullptr);
    // Not even a section folder may be left behind, so the manager must not create folders for a
    // number that yields no panel.
    EXPECT_TRUE(m_results->empty());
}

TEST_F(RptFiling, TheDeviceOptionsPanelFiledTwiceLeavesTheNewerOne) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // The debug log may hold lines from earlier work; clearing it makes the count below cover
    // these two filings.
    msg_clear_debug_lines();
    ACCESS::file(manager, rpt_test_table("Device Options", 2), RPT_PANEL_DEVICE_OPTIONS, target());
    // Both tables have enough rows to be filed, so the row rule cannot explain the loss of one.
    // The pointer is kept because the shared name cannot tell which survived.
    RDB_TABLE_OBJECT* newer = rpt_test_table("Device Options", 3);
    ACCESS::file(manager, newer, RPT_PANEL_DEVICE_OPTIONS, target());
    ASSERT_EQ(target()->size(), 1u);
    EXPECT_EQ(target()->find_object("Device Options"), newer);
    int warnings = 0;
    // Each line adds 1 when tag, level and text all match, else 0. The total must be 1: the first
    // filing is silent and the second warns.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        warnings += line.tag == "RPT" && line.level == 2 &&
                    line.text == "RPT_PANEL_DEVICE_OPTIONS panel was almost added twice!";
    EXPECT_EQ(warnings, 1);
    // Another panel of a name already there is simply added beside it.
    ACCESS::file(manager, rpt_test_table("Device Options", 2), RPT_PANEL_INPUT_PINS, target());
    EXPECT_EQ(target()->size(), 2u);
}

TEST_F(RptFiling, EachPanelIsTimedInABinOfItsName) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    manager.collect_report_panel(RPT_PANEL_INPUT_PINS, true, nullptr);
    manager.collect_report_panel(RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, true, nullptr);
    // The list can hold bins opened earlier, so the test looks at the last two entries. The size
    // check comes first because size() - 2 would wrap around on a shorter list.
    const std::vector<std::string> opened = GEN_PROFILE_BINS::get_opened();
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], "RPT::RPT_MANAGER::collect_report_panel RPT_PANEL_INPUT_PINS");
    // This panel contributes an empty name, so the bin text ends right after the blank.
    EXPECT_EQ(opened.back(), "RPT::RPT_MANAGER::collect_report_panel ");
}

TEST_F(RptFiling, ReportModeIsTheManagersWhileTheSwitchIsOn) {
    EXPECT_EQ(RPT_MANAGER(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::BBIC).get_report_mode(),
              CUT_RPT_REPORT_MODE::BBIC);
    EXPECT_EQ(RPT_MANAGER(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT).get_report_mode(),
              CUT_RPT_REPORT_MODE::DEFAULT);
}

// The switch is read once per process: this test runs alone.
TEST_F(RptFiling, BbicModeSwitchedOffFilesAsDefault) {
    TK_INI_SCOPE ini;
    // The switch must be off before the first manager reads it, as a later change would have no
    // effect in this process.
    ini.set_off("rpt_bbic_report_mode");
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::BBIC);
    EXPECT_EQ(manager.get_report_mode(), CUT_RPT_REPORT_MODE::DEFAULT);
    // Under BBIC this same table and panel would be filed, so the empty folder shows that filing
    // follows the reduced mode and not the one requested.
    ACCESS::file(manager, annotated_title_only_table("t"), RPT_PANEL_CONTROL_SIGNALS, target());
    EXPECT_TRUE(target()->empty());
}

TEST_F(RptFiling, ClearingForBbicEmptiesTheTableAndShowsTheFooterInText) {
    RDB_TABLE_OBJECT* table = rpt_test_table("t", 4);
    rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
    EXPECT_EQ(table->get_number_of_rows(), 0u);
    EXPECT_TRUE(table->is_output_ascii_footer());
    EXPECT_EQ(table->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    // The table was never handed to a folder or manager, so the test still owns it.
    delete table;
}

TEST_F(RptFiling, UpdatingWithoutTheSummaryIsAnInternalError) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // The macro yields the text of the failed check, here the one on the summary object looked up
    // in the folder.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(manager.update_resource_usage_tables(m_results.get())), "obj != nullptr");
    m_results->add_object_to_list(rpt_test_table("Fitter Resource Usage Summary", 3));
    manager.update_resource_usage_tables(m_results.get());
    // With the summary present the update works in place: no object is added and none is removed.
    EXPECT_EQ(m_results->size(), 1u);
}

TEST_F(RptFiling, ANullFacadeIsAnInternalError) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_MANAGER(nullptr, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT)),
              "m_facade != NULL");
}

}  // namespace rpt_manager_filing_test
