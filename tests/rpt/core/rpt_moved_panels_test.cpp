// Panels taken over from the results folder, the power-analysis library's panel and the SEU panels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core_thr.h"
#include "rpt_manager_access.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_moved_panels_test {

using kv_test_support::RPT_REPORT_FIXTURE;

// Puts tables into m_results, asks the manager to collect a panel and checks that the object has
// moved into the resource usage section. The results folder is thus both the source and the root
// of the output, so each test looks in both places. Panels that come from elsewhere are checked
// through the library load log or the recorded SEU calls. Missing sources show up as debug lines,
// and a test that counts them clears the log first.
class RptMovedPanels : public RPT_REPORT_FIXTURE {
  protected:
    // Looks folders up without creating them, so null means that no panel has made the folder yet.
    // A null name asks for the section itself.
    RDB_FOLDER_OBJECT* section_folder(const char* name) {
        RDB_FOLDER_OBJECT* section =
            rdb_get_folder_by_name(m_results.get(), RDB_RESOURCE_USAGE_SECTION_NAME, false);
        if (section == nullptr || name == nullptr)
            return section;
        return rdb_get_folder_by_name(section, name, false);
    }
    // Counts lines whose whole text matches, since the log was last cleared; a partial match does
    // not count.
    static int debug_lines_with(const std::string& text) {
        int n = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            n += line.tag == "RPT" && line.text == text;
        return n;
    }
};

TEST_F(RptMovedPanels, MovedTablesLeaveTheResultsFolderShortOnesAreDeleted) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // One row is too short to file. The table must still leave the results folder, so collecting
    // removes it before the row rule decides.
    m_results->add_object_to_list(rpt_test_table("I/O Assignment Warnings", 1));
    manager.collect_report_panel(RPT_PANEL_IO_ASSIGNMENT_WARNINGS, true, nullptr);
    EXPECT_EQ(m_results->find_object("I/O Assignment Warnings"), nullptr);
    RDB_FOLDER_OBJECT* io = section_folder(RDB_IO_STANDARDS_FOLDER_NAME);
    // The folder may not exist at this point, so null is as good an outcome as a folder without
    // the table.
    EXPECT_TRUE(io == nullptr || io->find_object("I/O Assignment Warnings") == nullptr);

    RDB_TABLE_OBJECT* warnings = rpt_test_table("I/O Assignment Warnings", 2);
    m_results->add_object_to_list(warnings);
    manager.collect_report_panel(RPT_PANEL_IO_ASSIGNMENT_WARNINGS, true, nullptr);
    EXPECT_EQ(m_results->find_object("I/O Assignment Warnings"), nullptr);
    io = section_folder(RDB_IO_STANDARDS_FOLDER_NAME);
    ASSERT_NE(io, nullptr);
    // Comparing pointers shows that the very object was moved, not a copy filed under the same
    // name.
    EXPECT_EQ(io->find_object("I/O Assignment Warnings"), warnings);
    EXPECT_EQ(warnings->get_creator_module(), "FIT");

    // Absent: nothing filed.
    manager.collect_report_panel(RPT_PANEL_FITTER_DUPLICATION_SUMMARY, true, nullptr);
    // This table is present while the duplication table collected before it is not. Both belong
    // directly in the section, so the two lookups below tell a panel with a source from one
    // without.
    m_results->add_object_to_list(rpt_test_table(RDB_P2C_OPTIMIZATION_TABLE_NAME, 3));
    manager.collect_report_panel(RPT_PANEL_PERIPHERY_TO_CORE_TRANSFER_OPTIMIZATION, true, nullptr);
    RDB_FOLDER_OBJECT* section = section_folder(nullptr);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->find_object(RDB_FITTER_DUPLICATION_TABLE_NAME), nullptr);
    EXPECT_NE(section->find_object(RDB_P2C_OPTIMIZATION_TABLE_NAME), nullptr);
}

TEST_F(RptMovedPanels, RegisterPackingPanelsMoveOnlyWhileTheSwitchIsOn) {
    // missing is the exact debug text expected when the switch is on and the table is absent.
    struct CASE {
        RPT_COLLECTOR_PANEL_ENUM panel;
        const char* name;
        const char* missing;
    };
    const CASE cases[] = {
        {RPT_PANEL_INT_DSP_REGPACK_SUMMARY, RDB_TBLE_INT_DSP_REGPACK_SUMMARY,
         "RPT_MANAGER::collect_report_panel() unable to find fixed point DSP register packing summary in "
         "results folder"},
        {RPT_PANEL_INT_DSP_REGPACK_DETAILS, RDB_TBLE_INT_DSP_REGPACK_DETAILS,
         "RPT_MANAGER::collect_report_panel() unable to find fixed point DSP register packing details in "
         "results folder"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool regpack : {true, false}) {
            // The scope lasts for one pass, so each setting is undone before the next. It is set
            // before the manager is built, so the manager sees it from the start.
            TK_INI_SCOPE ini;
            ini.set("fsac_ff_enable_mac_regpack_report", regpack ? "on" : "off");
            RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
            msg_clear_debug_lines();
            // The first call finds no table. With the switch on that logs the missing text once;
            // with it off the panel is skipped without a line.
            manager.collect_report_panel(c.panel, true, nullptr);
            EXPECT_EQ(debug_lines_with(c.missing), regpack ? 1 : 0);
            RDB_TABLE_OBJECT* table = rpt_test_table(c.name, 2);
            m_results->add_object_to_list(table);
            manager.collect_report_panel(c.panel, true, nullptr);
            RDB_FOLDER_OBJECT* section = section_folder(nullptr);
            if (regpack) {
                ASSERT_NE(section, nullptr);
                EXPECT_EQ(section->find_object(c.name), table);
                // Taking the table out again lets the next pass start without it, which the
                // missing-table check at the top of the loop relies on.
                section->remove_object_from_list(table);
            } else {
                // With the switch off the table has to stay where it was, not merely be absent
                // from the section.
                EXPECT_EQ(m_results->find_object(c.name), table);
                m_results->remove_object_from_list(table);
            }
        }
    }
}

TEST_F(RptMovedPanels, PowerAnalysisPanelComesFromWattlibLoadedForTheCall) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // The load log is compared as a whole below, so loads from earlier work have to be dropped
    // first.
    thr_drl_reset();
    manager.collect_report_panel(RPT_PANEL_POWER_SIMULATION_FILES_READ, true, nullptr);
    EXPECT_EQ(thr_drl_load_log(), std::vector<std::string>{"wattlib"});
    // The library is released before the call returns. The rows and creator are read after that,
    // so the table must outlive the library that supplied it.
    EXPECT_FALSE(thr_drl_is_loaded("wattlib"));
    RDB_FOLDER_OBJECT* io = section_folder(RDB_IO_STANDARDS_FOLDER_NAME);
    ASSERT_NE(io, nullptr);
    ASSERT_EQ(io->size(), 1u);
    // Dereferencing begin() relies on the size check just above, which stops the test on an empty
    // folder.
    const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(*io->begin());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 2u);
    EXPECT_EQ(table->get_creator_module(), "FIT");
}

TEST_F(RptMovedPanels, WattlibThatCannotBeLoadedOrHasNoEntryIsAnInternalErrorWithTheLoadersText) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    thr_drl_set_load_failure("wattlib", true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  manager.collect_report_panel(RPT_PANEL_POWER_SIMULATION_FILES_READ, true, nullptr)),
              "Cannot load library wattlib");
    // The forced failure is lifted so that the second half gets past loading and fails at the
    // entry point instead.
    thr_drl_set_load_failure("wattlib", false);

    // A wattlib without the entry point: another runtime library under its name.
    const char* runtime = std::getenv("KORVANE_RUNTIME_DIR");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string previous = runtime != nullptr ? runtime : "";
    const std::filesystem::path fake = m_dir / "runtime";
    std::filesystem::create_directories(fake);
    const std::filesystem::path built = std::filesystem::path(KV_TEST_RUNTIME_DIR) / "liblegal_lab.so";
    // The copy is a real shared library, so loading under the wattlib name succeeds and just the
    // entry lookup can fail.
    std::filesystem::copy_file(built, fake / "libwattlib.so");
    setenv("KORVANE_RUNTIME_DIR", fake.c_str(), 1);
    // The error text is caught in a string and checked with a non-fatal EXPECT, so the code that
    // restores the environment runs even if the text is wrong.
    const std::string error = TK_INTERNAL_ERROR_OF(
        manager.collect_report_panel(RPT_PANEL_POWER_SIMULATION_FILES_READ, true, nullptr));
    EXPECT_NE(error.find("wattlib_drl_get_files_read_panel"), std::string::npos) << error;
    if (previous.empty())
        unsetenv("KORVANE_RUNTIME_DIR");
    else
        setenv("KORVANE_RUNTIME_DIR", previous.c_str(), 1);
}

TEST_F(RptMovedPanels, SeuPanelsOfDevicesWithoutTheDesignModelFlowComeFromTheCountingLibrary) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // The calls are recorded in static storage, so older entries would shift the indexes used
    // below.
    CUT_RPT_SEU_PANEL::clear_calls();
    // The two calls pass different flags, false then true, so a fixed value in place of the
    // caller's would be noticed.
    manager.collect_report_panel(RPT_PANEL_SEU_INPUTS, false, nullptr);
    manager.collect_report_panel(RPT_PANEL_SEU_SUMMARY, true, nullptr);
    const std::vector<CUT_RPT_SEU_PANEL::CALL> calls = CUT_RPT_SEU_PANEL::get_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].panel, "inputs");
    EXPECT_EQ(calls[0].facade, m_facade);
    EXPECT_FALSE(calls[0].success);
    EXPECT_EQ(calls[1].panel, "summary");
    EXPECT_TRUE(calls[1].success);
}

TEST_F(RptMovedPanels, GlobalSignalsMoveTheVisualizationAndTheDetailTable) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    msg_clear_debug_lines();
    // The first round supplies the visualization but no early clock report: the missing report
    // costs one debug line and does not stop the move.
    m_results->add_object_to_list(new RDB_TEXT_OBJECT("Global Signal Visualization", "{}"));
    manager.collect_report_panel(RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, true, nullptr);
    EXPECT_EQ(debug_lines_with(
                  "RPT_MANAGER::collect_report_panel() unable to find early clock report in results folder"),
              1);
    RDB_FOLDER_OBJECT* section = section_folder(nullptr);
    ASSERT_NE(section, nullptr);
    EXPECT_NE(section->find_object("Global Signal Visualization"), nullptr);
    EXPECT_EQ(m_results->find_object("Global Signal Visualization"), nullptr);

    RDB_TABLE_OBJECT* detail = rdb_create_table(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME);
    // Five key and value rows, well above the length at which a table is dropped.
    for (const char* key : {RDB_REC_NAME_HDR, RDB_DTL_ROW_SOURCE_LOC, RDB_DTL_ROW_FANOUT,
                            RDB_DTL_ROW_GLOBAL_SIG_TYPE, RDB_DTL_ROW_PROMOTION_TYPE})
        detail->add_row(rdb_create_row(key, "v"));
    m_results->add_object_to_list(detail);
    manager.collect_report_panel(RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, true, nullptr);
    // The log was cleared once at the start, so this count spans both calls. By the second one the
    // visualization has already left the results folder.
    EXPECT_EQ(
        debug_lines_with("RPT_MANAGER::collect_report_panel() unable to find json dump in results folder"),
        1);
    // The section pointer from the first call is still used, so the second call must add to the
    // same folder and not replace it.
    EXPECT_NE(section->find_object(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME), nullptr);
}

}  // namespace rpt_moved_panels_test
