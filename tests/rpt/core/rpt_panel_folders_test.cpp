// Where panels go: the fitter section and its sub-folders, the I/O rules folder, and panels without a
// folder of their own.
#include <gtest/gtest.h>

#include "rpt_manager_access.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_panel_folders_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using ACCESS = RPT_MANAGER_TEST_ACCESS;

// Asks a report manager, through its test access class, which folder a panel belongs in, and
// checks the name, parent and creator module of the folder returned. The lookup makes folders on
// demand inside the fixture's results folder, so repeating it must give back the same pointer
// rather than a second folder. Panels that map to no folder raise an internal error unless the
// caller supplies one. The preserved-assignments panel differs: collecting it without a folder
// does nothing. The last test covers the text names of the panel constants.
class RptPanelFolders : public RPT_REPORT_FIXTURE {};

TEST_F(RptPanelFolders, TheFitterSectionIsMadeOnceAndHoldsTheSubFoldersTheIoRulesFolderLiesBeside) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    RDB_FOLDER_OBJECT* section = ACCESS::folder_for_panel(manager, RPT_PANEL_INPUT_PINS);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->get_name(), RDB_RESOURCE_USAGE_SECTION_NAME);
    EXPECT_EQ(section->get_parent(), m_results.get());
    EXPECT_EQ(section->get_creator_module(), "FIT");
    // Another panel that maps straight to the section must find the folder made by the first
    // lookup, so pointers are compared and not names.
    EXPECT_EQ(ACCESS::folder_for_panel(manager, RPT_PANEL_PR_POF_ID_SUMMARY), section);
    struct CASE {
        RPT_COLLECTOR_PANEL_ENUM panel;
        const char* folder;
        bool in_section;
    };
    // The first two rows share one folder, so six panels make five folders: four below the section
    // and one below the results folder. The size checks after the loop rest on this, so a row with
    // a further folder changes them.
    const CASE cases[] = {
        {RPT_PANEL_IO_STANDARDS, RDB_IO_STANDARDS_FOLDER_NAME, true},
        {RPT_PANEL_POWER_SIMULATION_FILES_READ, RDB_IO_STANDARDS_FOLDER_NAME, true},
        {RPT_PANEL_MZ_TVL_RX, RDB_TVL_REPORT_FOLDER_NAME, true},
        {RPT_PANEL_MEMORY_CONTENT, RDB_MEMORY_CONTENT_FOLDER_NAME, true},
        {RPT_PANEL_ROUTING_USAGE_SUMMARY, RDB_ROUTING_SECTIONS_FOLDER_NAME, true},
        {RPT_PANEL_IO_RULES, RDB_IO_RULES_FOLDER_NAME, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.folder);
        RDB_FOLDER_OBJECT* folder = ACCESS::folder_for_panel(manager, c.panel);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->get_name(), c.folder);
        EXPECT_EQ(folder->get_parent(), c.in_section ? section : m_results.get());
        EXPECT_EQ(folder->get_creator_module(), "FIT");
        EXPECT_EQ(ACCESS::folder_for_panel(manager, c.panel), folder);
    }
    // One fitter section, made once, holding its four sub-folders; the I/O rules folder beside it.
    EXPECT_EQ(m_results->size(), 2u);
    EXPECT_EQ(section->size(), 4u);
    // This comes after the size checks because it adds another child to the results folder. The
    // creator module is the caller's argument here, not the fixed "FIT" of the panel lookups.
    RDB_FOLDER_OBJECT* other = ACCESS::folder_in_results_section(manager, "Other", "ASM");
    EXPECT_EQ(other->get_creator_module(), "ASM");
    EXPECT_EQ(other->get_parent(), m_results.get());
}

TEST_F(RptPanelFolders, PanelsWithoutAFolderOfTheirOwnNeedTheCallersFolder) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    for (int panel : {63, 68, 70, 0, 72})
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                      ACCESS::folder_for_panel(manager, static_cast<RPT_COLLECTOR_PANEL_ENUM>(panel))),
                  "folder_object != NULL")
            << panel;
    // The refused table stays the caller's.
    std::unique_ptr<RDB_TABLE_OBJECT> dangling(rpt_test_table("Dangling", 2));
    // The error must come before the manager takes the raw pointer. If the manager owned the table
    // by then, the unique_ptr would free it a second time.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  ACCESS::file(manager, dangling.get(), RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, nullptr)),
              "folder_object != NULL");
}

TEST_F(RptPanelFolders, PreservedAssignmentsWithoutAFolderDoNothing) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // The folder lookup for panel 68 raises an internal error, so the null folder has to be
    // noticed before that lookup is made.
    manager.collect_report_panel(RPT_PANEL_PRESERVED_ASSIGNMENTS, true, nullptr);
    EXPECT_TRUE(m_results->empty());
}

TEST_F(RptPanelFolders, PanelNamesFollowTheEnumerationButForTheUnnamedOnes) {
    EXPECT_EQ(rpt_panel_enum_name(RPT_PANEL_INVALID), "RPT_PANEL_INVALID");
    EXPECT_EQ(rpt_panel_enum_name(RPT_PANEL_POWER_SIMULATION_FILES_READ),
              "RPT_PANEL_POWER_SIMULATION_FILES_READ");
    EXPECT_EQ(rpt_panel_enum_name(RPT_PANEL_SEU_SUMMARY), "RPT_PANEL_SEU_SUMMARY");
    EXPECT_EQ(rpt_panel_enum_name(RPT_PANEL_DEVICE_OPTIONS), "RPT_PANEL_DEVICE_OPTIONS");
    EXPECT_EQ(rpt_panel_enum_name(RPT_PANEL_PR_POF_ID_SUMMARY), "RPT_PANEL_PR_POF_ID_SUMMARY");
    // Values without a name give an empty string instead of an error, even far outside the range,
    // as 1000 shows.
    for (int panel : {63, 70, 72, 1000})
        EXPECT_EQ(rpt_panel_enum_name(static_cast<RPT_COLLECTOR_PANEL_ENUM>(panel)), "") << panel;
}

}  // namespace rpt_panel_folders_test
