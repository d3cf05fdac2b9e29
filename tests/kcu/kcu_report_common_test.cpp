/*
 * Checks the report panels that a module adds around its own results: settings, processor use, INI
 * usage, summary, generated files and equations. The tests call the panel functions on a test
 * project and read the tables back from its report folders. The report folder has to be prepared
 * before the first panel is added. Which panels appear, and what they say, depends on process-wide
 * settings such as the build kind and INI values, so tests set these explicitly and take them
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_put.h"
#include "kcu_report_project.h"
#include "kcu_report_sys.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_report_common_test {

using kcu_report_project::names_in;
using kcu_report_project::REPORT_PROJECT;
using kcu_report_project::rows_in;
using kcu_report_project::TABLE_ROWS;

const std::vector<ACF_FILE_CATEGORY_ENUM> k_categories = {ACF_FILE_CATEGORY_ENUM(0), ACF_FILE_CATEGORY_ALL};
const std::vector<ACF::REPORT_TYPES::TYPE> k_report_types = {ACF::REPORT_TYPES::FITTER,
                                                             ACF::REPORT_TYPES::END_OF_LIST};

// Prepares the report folder before each test and afterwards returns the build kind, the INI file
// path and the equations switch to neutral values, since these outlive the project.
class KcuCommonPanels : public testing::Test {
  protected:
    void SetUp() override { kcu_prep_report_folder(&m_project.framework()); }
    void TearDown() override {
        gen_set_customer_build(false);
        cfg_set_ini_file_path_name("");
        cfg_set_user_ini_value(CFG_USER_INI_WRITE_EQUATIONS, "");
    }
    RDB_SUMMARY_TABLE_OBJECT* summary(bool success, const char* status) {
        return kcu_add_common_summary(&m_project.framework(), success, status);
    }
    REPORT_PROJECT m_project;
};

TEST_F(KcuCommonPanels, InOrderAndOnlyInInternalBuilds) {
    // Another test in the same process may have initialized the manager already, so it is
    // initialized here only if needed.
    if (!PUT_PROCESSOR_MANAGER::is_initialized())
        PUT_PROCESSOR_MANAGER::initialize(2, 2);
    PUT_PROCESSOR_MANAGER::set_used(2, 2);
    // The INI usage panel exists only when an INI file path is set; the next test shows that the
    // collector returns null without one.
    cfg_set_ini_file_path_name("/proj/korvane.ini");
    cfg_process_ini_string("kcu_common_panels_probe=on", true);
    // The result is not needed. Reading the variable once records it as used, which the INI panels
    // report on.
    cfg_is_on("kcu_common_panels_probe");
    for (const bool customer : {false, true}) {
        SCOPED_TRACE(customer ? "customer build" : "internal build");
        gen_set_customer_build(customer);
        // Clears the panels of the previous build kind, so that the names compared below come from
        // this round only.
        m_project.exe_folder()->clear();
        kcu_add_common_panels(&m_project.framework(), k_categories, k_report_types, false);
        std::vector<std::string> expected = {"Fitter Settings", "Parallel Compilation", "Fitter INI Usage"};
        // The access statistics are the one panel that a customer build leaves out; the order of
        // the others is unchanged.
        if (!customer)
            expected.push_back("Fitter INI Access Statistics");
        expected.push_back("Fitter Messages");
        EXPECT_EQ(names_in(*m_project.exe_folder()), expected);
    }
    cfg_unset("kcu_common_panels_probe");
    PUT_PROCESSOR_MANAGER::set_used(1, 1);
    const auto* elapsed =
        dynamic_cast<RDB_TABLE_OBJECT*>(m_project.flow_folder()->find_object("Flow Elapsed Time"));
    // The elapsed-time table is in the flow folder, which the loop does not clear, so both rounds
    // have left their row there.
    EXPECT_EQ(elapsed->get_number_of_rows(), 4u) << "head, two Fitter rows, Total";
}

// Both variables are read, so use alone does not explain the difference: only the one that came
// through an INI string is listed, while the one set by cfg_set_value stays hidden.
TEST_F(KcuCommonPanels, IniUsageListsExternalVariablesOnly) {
    cfg_process_ini_string("kcu_usage_external=on", true);
    cfg_set_value("kcu_usage_internal", "7");
    cfg_is_on("kcu_usage_external");
    cfg_get_value("kcu_usage_internal");
    // The variables have already been read at this point, so the null result comes from the
    // missing file path alone.
    EXPECT_EQ(kcu_collect_ini_usage(&m_project.framework()), nullptr) << "no INI file";
    cfg_set_ini_file_path_name("/proj/korvane.ini");
    std::unique_ptr<RDB_OBJECT> usage(kcu_collect_ini_usage(&m_project.framework()));
    const auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(usage.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Fitter INI Usage");
    const TABLE_ROWS rows = rows_in(*table);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Option", "Usage"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"INI File", "/proj/korvane.ini"}));
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"kcu_usage_external", "on"}),
              rows.end());
    for (const auto& row : rows)
        EXPECT_NE(row[0], "kcu_usage_internal");
    // INI variables belong to the process, so they are removed again for the tests that follow.
    cfg_unset("kcu_usage_external");
    cfg_unset("kcu_usage_internal");
}

// On success a null or empty status becomes "Successful", and any other text is used as given. On
// failure the given text is ignored, and the flow status alone gets the module's name in front,
// "Fitter Failed".
TEST_F(KcuCommonPanels, SummaryStatusTexts) {
    const std::string date_prefix = " - ";
    struct STATUS_CASE {
        bool success;
        const char* status;
        std::string expected;
        std::string flow_status;
    };
    const STATUS_CASE cases[] = {
        {true, nullptr, "Successful", "Successful"},
        {true, "", "Successful", "Successful"},
        {true, "Done early", "Done early", "Done early"},
        {false, "ignored", "Failed", "Fitter Failed"},
    };
    RDB_SUMMARY_TABLE_OBJECT* flow_summary =
        m_project.facade()->get_current_rdb_flow_report()->find_flow_summary();
    ASSERT_NE(flow_summary, nullptr);
    for (const STATUS_CASE& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string status, flow_status;
        ASSERT_TRUE(summary(c.success, c.status)->get_data("Fitter Status", &status));
        // The text behind the separator varies from run to run, so only the beginning is compared:
        // rfind with position 0 returns 0 exactly when the text starts with the prefix.
        EXPECT_EQ(status.rfind(c.expected + date_prefix, 0), 0u) << status;
        ASSERT_TRUE(flow_summary->get_data("Flow Status", &flow_status));
        EXPECT_EQ(flow_status.rfind(c.flow_status + date_prefix, 0), 0u) << flow_status;
    }
    const std::vector<std::string> names = names_in(*m_project.exe_folder());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Fitter Summary"), 4) << "each call adds one at the top";
    EXPECT_EQ(names.front(), "Fitter Summary");
    std::string newest;
    // The lookup returns the first summary of that name. The failed case ran last and each new
    // summary goes to the top, so this must be the failed one.
    rdb_find_summary(m_project.exe_folder(), false, "Fitter Summary")->get_data("Fitter Status", &newest);
    EXPECT_EQ(newest.rfind("Failed", 0), 0u) << "the newer first";
}

TEST_F(KcuCommonPanels, SummaryRowsAndTheFamilyRange) {
    // The values lie on both sides of each limit: 0 and 72 are just outside the range, 1 and 71
    // are its ends.
    for (const int family : {0, 1, 71, 72}) {
        SCOPED_TRACE(family);
        m_project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(family));
        RDB_SUMMARY_TABLE_OBJECT* table = summary(true, nullptr);
        const TABLE_ROWS rows = rows_in(*table);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0][0], "Fitter Status");
        EXPECT_EQ(rows[1], (std::vector<std::string>{"Revision Name", "top"}));
        EXPECT_EQ(rows[2][0], "Top-level Entity Name");
        const bool shown = family >= 1 && family <= 71;
        // An out-of-range family drops the row entirely, leaving three rows and no blank entry.
        ASSERT_EQ(rows.size(), shown ? 4u : 3u);
        if (shown) {
            EXPECT_EQ(rows[3][0], "Family");
        }
    }
}

// With a settings section the summary's top-level entity is the entity of the section's root.
TEST(KcuCommonSummary, TopLevelEntityOfTheSettingsSection) {
    for (const char* top : {"chip_top", ""}) {
        // Each round needs a project of its own, because the assignment is part of the settings
        // text from which the project is built. The empty name stands for a project without that
        // assignment.
        REPORT_PROJECT project(top[0] ? std::string("set_global_assignment -name TOP_LEVEL_ENTITY_NAME ") +
                                            top + "\n"
                                      : std::string());
        kcu_prep_report_folder(&project.framework());
        std::string name;
        kcu_add_common_summary(&project.framework(), true, nullptr)->get_data("Top-level Entity Name", &name);
        EXPECT_EQ(name, top[0] ? top : "top") << "the revision's name stands for a missing assignment";
    }
}

// A call with an empty file name adds no row, even when it has a description, as with "Equations".
// The remaining files keep the order of the calls.
TEST_F(KcuCommonPanels, GeneratedFilesInCallOrder) {
    kcu_add_generated_file(m_project.facade(), "", "");
    kcu_add_generated_file(m_project.facade(), "Pin-out", "top.pin");
    kcu_add_generated_file(m_project.facade(), "Equations", "");
    kcu_add_generated_file(m_project.facade(), "Timing", "top.sdo");
    const auto* table =
        dynamic_cast<RDB_TABLE_OBJECT*>(m_project.exe_folder()->find_object("Fitter Generated Files"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_in(*table),
              (TABLE_ROWS{{"Description", "Filename"}, {"Pin-out", "top.pin"}, {"Timing", "top.sdo"}}));
}

TEST_F(KcuCommonPanels, EquationsPanelNeedsBothConditions) {
    struct EQUATIONS_CASE {
        bool skip_writer;
        bool user_switch;
        bool added;
    };
    // The panel needs the user switch on and the writer not skipped. The second case shows that
    // skipping wins over the user's switch.
    const EQUATIONS_CASE cases[] = {{false, false, false}, {true, true, false}, {false, true, true}};
    for (const EQUATIONS_CASE& c : cases) {
        // The INI setting holds for this round only, as the scope object ends with the loop body.
        TK_INI_SCOPE ini{{"cut_skip_eqn_writer", c.skip_writer ? "on" : "off"}};
        cfg_set_user_ini_value(CFG_USER_INI_WRITE_EQUATIONS, c.user_switch ? "on" : "");
        // Without this, a panel from an earlier round could be found and taken for this one's.
        m_project.exe_folder()->clear();
        kcu_add_equations_panel(&m_project.framework(), "FIT", FIO_PATH("/proj/top.eqn"));
        const auto* equations =
            dynamic_cast<RDB_EMBEDDED_OBJECT*>(m_project.exe_folder()->find_object("Fitter Equations"));
        EXPECT_EQ(equations != nullptr, c.added);
        if (equations != nullptr) {
            EXPECT_EQ(equations->get_embedded_type(), 6);
            EXPECT_EQ(equations->get_info_str(), "/proj/top.eqn");
            EXPECT_EQ(equations->get_creator_module(), "FIT");
        }
    }
}

}  // namespace kcu_report_common_test
