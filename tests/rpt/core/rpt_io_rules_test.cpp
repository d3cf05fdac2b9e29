// The I/O rule panels (34-37) over log records of each test's own and the fixture device's I/O rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_io_rules.h"
#include "devstore_dmgr.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "store_logdb.h"
#include "testkit.h"

namespace rpt_io_rules_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using ROW = std::vector<std::string>;

// Copies the cells as text and leaves the table with the caller. Rows are not padded to the
// header's width, so a comparison also catches a cell too many or too few.
std::vector<ROW> rows_of(const RDB_TABLE_OBJECT* table) {
    std::vector<ROW> rows;
    for (size_t r = 0; r < table->get_number_of_rows(); ++r) {
        rows.emplace_back();
        for (const RDB_TABLE_ELEMENT* cell : table->get_row(r))
            rows.back().push_back(cell->get_string());
    }
    return rows;
}

class RptIoRules : public RPT_REPORT_FIXTURE {
  protected:
    explicit RptIoRules(int part = 1) : RPT_REPORT_FIXTURE(part) {}
    // The fixture comes first because it provides the facade, then the log, then the collector
    // that works on both.
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_io_rules", LOGDB_DB_TYPE_CMP));
        m_collector = std::make_unique<RPT_COLLECTOR>(m_facade, &m_info, CUT_RPT_REPORT_MODE::DEFAULT);
    }
    // The reverse of SetUp: the collector holds the facade and has to go before the log and the
    // fixture do.
    void TearDown() override {
        m_collector.reset();
        LOGDB_DATABASE::unload_database();
        RPT_REPORT_FIXTURE::TearDown();
    }
    // Needs a loaded log database. The kind selects the panel that reads the record: 5 the
    // summary, 6 the rules, 7 the matrix.
    static void add(int kind, std::vector<std::string> fields) {
        LOGDB_DATABASE::get_database()->add_record(kind, std::move(fields));
    }
    // Goes round the collector so that a test can choose the device column itself, whatever the
    // current device would lead to.
    static std::unique_ptr<RDB_TABLE_OBJECT> rules_table(bool device_column) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(rpt_build_io_rules_table(
            *LOGDB_DATABASE::get_database(), DMGR_UTILITY::get_current_device(), device_column));
    }
    // Null when the panel was not filed, which the tests use to check that a table was dropped.
    const RDB_OBJECT* filed(const std::string& name) const {
        return m_results->find_object_by_path("I/O Rules Section||" + name);
    }

    // Declared before the collector, which keeps a pointer to it; members are destroyed in reverse
    // order, so the record outlives the collector.
    RPT_DEVICE_INFO m_info;
    std::unique_ptr<RPT_COLLECTOR> m_collector;
};

// Nine columns. The table without the device column drops "Device" and shifts the last two to the
// left.
const ROW k_header_with_device = {"Rule Status", "Rule ID", "Category", "Rule Description", "Severity",
                                  "Information", "Device",  "Area",     "Extra Information"};

struct RULE_CASE {
    const char* name;
    // Field 0 is the rule's name and field 1 its status; fields 2 to 9 are ID, category,
    // description, severity, information, device, area and extra information. Field n thus lands
    // in column n, counting from one, less the name.
    std::vector<std::string> fields;
    ROW expected;  // with the device column
};

// In the first case ID, category, severity and area are empty and are filled from the device's
// rule, while the empty description stays empty. Its status is PASS, so DEV_A is replaced by ALL;
// with FAIL in the second case DEV_B is shown. Disclaimers are recognised by the exact name: a
// trailing blank or other letter case falls through to a rule row. A disclaimer row has eight
// cells, as it has no extra information.
const RULE_CASE k_rule_cases[] = {
    {"empty fields 2, 3, 5 and 8 from the device's rule; a status other than 1 shows ALL",
     {"IO_RULE_VCCIO_COMPATIBILITY", "PASS", "", "", "", "", "", "DEV_A", "", ""},
     {"Pass", "IO_000001", "Voltage", "", "Critical", "", "ALL", "I/O", ""}},
    {"status 1 shows field 7; the last rule of a name wins",
     {"IO_RULE_VREF_SHARING", "FAIL", "", "", "vref", "", "seen", "DEV_B", "", "more"},
     {"Fail", "IO_000022", "Current", "vref", "High", "seen", "DEV_B", "OCT", "more"}},
    {"given fields stay as they are",
     {"IO_RULE_PIN_PLACEMENT", "UNCHECKED", "ID9", "Cat", "d", "Sev", "i", "DEV_C", "Area", "e"},
     {"Unchecked", "ID9", "Cat", "d", "Sev", "i", "ALL", "Area", "e"}},
    {"an unknown rule and status, a short record",
     {"IO_RULE_NO_SUCH_RULE", "MAYBE"},
     {"", "", "", "", "", "", "ALL", "", ""}},
    {"a rule the device lacks keeps its empty fields empty",
     {"IO_RULE_CLOCK_PIN", "FAIL", "", "", "", "", "", "DEV_D", "", ""},
     {"Fail", "", "", "", "", "", "DEV_D", "", ""}},
    {"the OCT disclaimer reads none of the other fields",
     {"DEV_IO_RULE_OCT_DISCLAIMER", "FAIL", "x", "x", "x", "x", "x", "x", "x", "x"},
     {"----", "----", "Disclaimer", "OCT rules are checked but not reported.", "None", "----", "ALL", "OCT"}},
    {"the LVDS disclaimer",
     {"DEV_IO_RULE_LVDS_DISCLAIMER"},
     {"----", "----", "Disclaimer", "LVDS rules are checked but not reported.", "None", "----", "ALL",
      "LVDS"}},
    {"the memory disclaimer",
     {"DEV_IO_RULE_MEMORY_DISCLAIMER"},
     {"----", "----", "Disclaimer", "Memory interface related rules are checked but not reported.", "None",
      "----", "ALL", "Memory Interface"}},
    {"the transceiver disclaimer",
     {"DEV_IO_RULE_TVL_DISCLAIMER"},
     {"----", "----", "Disclaimer", "Transceiver block related rules are checked but not reported.", "None",
      "----", "ALL", "Transceiver Block"}},
    {"a trailing blank makes a rule row",
     {"DEV_IO_RULE_OCT_DISCLAIMER ", "PASS"},
     {"Pass", "", "", "", "", "", "ALL", "", ""}},
    {"another letter case makes a rule row",
     {"dev_io_rule_oct_disclaimer", "PASS"},
     {"Pass", "", "", "", "", "", "ALL", "", ""}},
};

TEST_F(RptIoRules, RuleAndDisclaimerRowsWithTheDeviceColumn) {
    for (const RULE_CASE& c : k_rule_cases) {
        SCOPED_TRACE(c.name);
        // Starts a new log for each case, so the table holds the header and one row; otherwise the
        // records of earlier cases would show up as well.
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_io_rules", LOGDB_DB_TYPE_CMP));
        add(6, c.fields);
        std::unique_ptr<RDB_TABLE_OBJECT> table = rules_table(true);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_name(), "I/O Rules Details");
        EXPECT_EQ(rows_of(table.get()), (std::vector<ROW>{k_header_with_device, c.expected}));
    }
}

// MORVALEST5_M1932BC2: the fixture's device with a migration chain.
class RptIoRulesMigration : public RptIoRules {
  protected:
    // Chosen for its migration information, which the default part of this fixture does not have.
    RptIoRulesMigration() : RptIoRules(468) {}
};

TEST_F(RptIoRulesMigration, ADeviceWithMigrationInformationHasTheDeviceColumn) {
    const DEV_MIGRATION_INFO* migration = DMGR_UTILITY::get_current_device()->get_migration_info();
    ASSERT_NE(migration, nullptr);
    // The information must also name some parts to migrate to; the test would prove little on a
    // device with an empty chain.
    EXPECT_NE(migration->get_number_of_migratable_parts(), 0);
    add(6, {"IO_RULE_VREF_SHARING", "FAIL", "", "", "vref", "", "seen", "DEV_B", "", "more"});
    // Same record as above but passing, so the two rows differ only in the status and in the
    // device, which becomes ALL.
    add(6, {"IO_RULE_VREF_SHARING", "PASS", "", "", "vref", "", "seen", "DEV_B", "", "more"});
    add(6, {"DEV_IO_RULE_OCT_DISCLAIMER"});
    const std::vector<ROW> expected = {
        k_header_with_device,
        {"Fail", "IO_000022", "Current", "vref", "High", "seen", "DEV_B", "OCT", "more"},
        {"Pass", "IO_000022", "Current", "vref", "High", "seen", "ALL", "OCT", "more"},
        {"----", "----", "Disclaimer", "OCT rules are checked but not reported.", "None", "----", "ALL",
         "OCT"},
    };
    // Collected through the collector, which is not told about the device column and has to derive
    // it from the current device.
    std::unique_ptr<RDB_TABLE_OBJECT> collected(m_collector->collect_io_rules());
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(rows_of(collected.get()), expected);
}

TEST_F(RptIoRules, WithoutTheDeviceColumnFieldSevenIsNeverShown) {
    // Precondition: the default part has no migration information, which is why the collector
    // leaves the device column out.
    ASSERT_EQ(DMGR_UTILITY::get_current_device()->get_migration_info(), nullptr);
    add(6, {"IO_RULE_VREF_SHARING", "FAIL", "", "", "vref", "", "seen", "DEV_B", "", "more"});
    add(6, {"DEV_IO_RULE_OCT_DISCLAIMER"});
    const std::vector<ROW> expected = {
        {"Rule Status", "Rule ID", "Category", "Rule Description", "Severity", "Information", "Area",
         "Extra Information"},
        {"Fail", "IO_000022", "Current", "vref", "High", "seen", "OCT", "more"},
        {"----", "----", "Disclaimer", "OCT rules are checked but not reported.", "None", "----", "OCT"},
    };
    std::unique_ptr<RDB_TABLE_OBJECT> collected(m_collector->collect_io_rules());
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(rows_of(collected.get()), expected);
    // Built directly with the column switched off, the table must match the collected one. DEV_B
    // is in neither, though the record failed.
    EXPECT_EQ(rows_of(rules_table(false).get()), expected);
}

TEST_F(RptIoRules, OnlyRuleRecordsGiveOnlyTheRulesTable) {
    add(6, {"IO_RULE_VCCIO_COMPATIBILITY", "PASS"});
    // A kind that none of these panels reads; it must not add a row or bring a table into being.
    add(4, {"other", "kind"});
    // No matching record gives null and not a table with only a header. Wrapping the result in
    // unique_ptr frees a table that is returned by mistake.
    EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_io_rules_summary()), nullptr);
    EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_io_rules_matrix()), nullptr);
    std::unique_ptr<RDB_TABLE_OBJECT> rules(m_collector->collect_io_rules());
    ASSERT_NE(rules, nullptr);
    // The header and the one rule record; the record of kind 4 is not counted.
    EXPECT_EQ(rules->get_number_of_rows(), 2u);
}

TEST_F(RptIoRules, SummaryRowsFollowTheRecordsWithoutMerging) {
    // Records of two kinds are interleaved to show that only kind 5 is taken, in the order added.
    // The repeated record gives two rows, and the one with a single field gets an empty count
    // cell.
    add(5, {"Total Pass", "12"});
    add(6, {"IO_RULE_VCCIO_COMPATIBILITY", "PASS"});
    add(5, {"Total Pass", "12"});
    add(5, {"Short"});
    std::unique_ptr<RDB_TABLE_OBJECT> table(m_collector->collect_io_rules_summary());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "I/O Rules Summary");
    EXPECT_EQ(
        rows_of(table.get()),
        (std::vector<ROW>{
            {"I/O Rules Statistic", "Count"}, {"Total Pass", "12"}, {"Total Pass", "12"}, {"Short", ""}}));
}

TEST_F(RptIoRules, MatrixRowsSplitTheSecondFieldAtSemicolonsWithoutHeader) {
    // The empty part between two semicolons keeps its cell, so "A;B;;C" gives four cells and later
    // columns stay aligned. An entirely empty field gives none: the last row is just "Empty". The
    // first record serves as the first row, with no header added.
    add(7, {"Rule", "A;B;;C"});
    add(7, {"VCCIO", "Pass;Fail"});
    add(7, {"Empty", ""});
    std::unique_ptr<RDB_TABLE_OBJECT> table(m_collector->collect_io_rules_matrix());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "I/O Rules Matrix");
    EXPECT_EQ(rows_of(table.get()),
              (std::vector<ROW>{{"Rule", "A", "B", "", "C"}, {"VCCIO", "Pass", "Fail"}, {"Empty"}}));
}

TEST_F(RptIoRules, AOneRecordMatrixIsDroppedAndLargerPanelsAreFiledInTheIoRulesFolder) {
    // The matrix adds no header, so one record makes a single row and the manager drops it as it
    // drops a table with only a header. One record of kind 5 or 6 gives two rows and is kept.
    add(7, {"Rule", "A;B"});
    add(5, {"Total", "1"});
    add(6, {"DEV_IO_RULE_OCT_DISCLAIMER"});
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        // The last panel has no table at all, so this also runs the manager over a collector
        // result of null.
        for (RPT_COLLECTOR_PANEL_ENUM panel : {RPT_PANEL_IO_RULES_SUMMARY, RPT_PANEL_IO_RULES,
                                               RPT_PANEL_IO_RULES_MATRIX, RPT_PANEL_MRVMEMPHY_SUMMARY})
            manager.collect_report_panel(panel, true, nullptr);
    }
    EXPECT_EQ(filed("I/O Rules Matrix"), nullptr);
    ASSERT_NE(filed("I/O Rules Summary"), nullptr);
    // Stops the test here if the panel is missing, because the next line dereferences it.
    ASSERT_NE(filed("I/O Rules Details"), nullptr);
    EXPECT_EQ(filed("I/O Rules Details")->get_creator_module(), "FIT");
}

TEST_F(RptIoRules, NoLogNoRecordsAndPanel37GiveNoTable) {
    EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_mrvmemphy_summary()), nullptr);
    // First a log that is loaded but holds no records, then no log at all. The order matters, as
    // nothing loads it again; TearDown then unloads a second time, which has to be harmless.
    for (bool loaded : {true, false}) {
        if (!loaded)
            LOGDB_DATABASE::unload_database();
        EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_io_rules_summary()), nullptr);
        EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_io_rules()), nullptr);
        EXPECT_EQ(std::unique_ptr<RDB_TABLE_OBJECT>(m_collector->collect_io_rules_matrix()), nullptr);
    }
}

TEST_F(RptIoRules, RuleLookupAndDefaultTexts) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Rule 2 is the one named IO_RULE_VREF_SHARING in the records above: the same ID, category,
    // severity and area fill the empty cells there.
    const DEV_IO_RULE* vref = rpt_find_io_rule(static_cast<DEV_IO_RULE_ENUM>(2), device);
    ASSERT_NE(vref, nullptr);
    EXPECT_EQ(rpt_get_io_rule_id_text(vref), "IO_000022");
    EXPECT_EQ(rpt_get_io_rule_category_text(vref), "Current");
    EXPECT_EQ(rpt_get_io_rule_severity_text(vref), "High");
    EXPECT_EQ(rpt_get_io_rule_area_text(vref), "OCT");
    // A valid rule number the device does not have gives null just as the invalid one does, so
    // callers need only one check.
    EXPECT_EQ(rpt_find_io_rule(static_cast<DEV_IO_RULE_ENUM>(4), device), nullptr);
    EXPECT_EQ(rpt_find_io_rule(DEV_IO_RULE_INVALID, device), nullptr);
    // The four functions share one signature, so the loop can take them as function pointers.
    // Their empty text for null lets a failed lookup be passed straight on and end as an empty
    // cell.
    for (auto text : {rpt_get_io_rule_id_text, rpt_get_io_rule_category_text, rpt_get_io_rule_severity_text,
                      rpt_get_io_rule_area_text})
        EXPECT_EQ(text(nullptr), "");
}

}  // namespace rpt_io_rules_test
