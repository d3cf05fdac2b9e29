// The panels read from the log database: the DLL, DQ and DQS summaries, the transceiver
// reconfiguration summary and the PLL summary and usage tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_msg.h"
#include "rpt_tables_fixture.h"
#include "store_logdb.h"
#include "tables/rpt_periphery_tables.h"
#include "testkit.h"

namespace rpt_log_tables_test {

using rpt_tables_fixture::rows_of;
using LINES = std::vector<std::string>;

// Runs each log-fed collector against a log database that the test fills itself. SetUp opens a
// fresh log, log() appends records by kind number, and collect() calls one RPT_COLLECTOR member
// and owns the table it returns. The tests then compare titles and rows with the records, or count
// log loads and debug lines. The log is one process-wide database behind static calls, so a test
// that unloads it must initialize it again before logging more.
class RptLogTables : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  protected:
    void SetUp() override {
        RPT_TABLES_FIXTURE::SetUp();
        // A fatal failure here makes gtest skip the test body, so log() does not run against a
        // database that did not open. The base SetUp comes first and TearDown undoes the two in
        // reverse order.
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_log_tables", LOGDB_DB_TYPE_CMP));
    }
    void TearDown() override {
        // The log is static state that would outlive the fixture object, so it is unloaded after
        // each test.
        LOGDB_DATABASE::unload_database();
        RPT_TABLES_FIXTURE::TearDown();
    }
    static void log(int kind, std::vector<std::string> fields) {
        // Records are appended, and the collectors list them in that order, so the sequence of
        // log() calls in a test matters.
        LOGDB_DATABASE::get_database()->add_record(kind, std::move(fields));
    }
    // Takes a pointer to member so that one helper serves all the collectors. The result is null
    // when the collector returns no object, and that is how tests see "no table".
    std::unique_ptr<RDB_TABLE_OBJECT> collect(RDB_OBJECT* (RPT_COLLECTOR::*collector)()) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([collector](RPT_COLLECTOR& c) { return (c.*collector)(); })));
    }
    static bool debug_line_written(const std::string& text) {
        // The whole text has to match, so a message that merely contains the wanted words does not
        // count.
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text == text)
                return true;
        return false;
    }
};

// One panel whose rows come from log records of a single kind: the collector to call, the switch
// that suppresses it, the record kind it reads, and the title row expected when records exist.
// Only the number of titles and the two end titles are checked.
struct LOG_PANEL_CASE {
    RDB_OBJECT* (RPT_COLLECTOR::*collector)();
    const char* skip_switch;
    int kind;
    const char* title;
    size_t columns;
    const char* first_column;
    const char* last_column;
};

// In the first entry the first 16 is the record kind and the second the number of columns; they
// are equal by coincidence. The DQ panel reads kind 18 and the DQS panel kind 17.
const LOG_PANEL_CASE k_log_panels[] = {
    {&RPT_COLLECTOR::collect_dll_summary, "rpt_skip_dll_summary", 16, "DLL Summary", 16, "DLL",
     "Static Offset"},
    {&RPT_COLLECTOR::collect_dq_summary, "rpt_skip_dq_summary", 18, "DQ Summary", 13, "Name",
     "DLL Offset Control"},
    {&RPT_COLLECTOR::collect_dqs_summary, "rpt_skip_dqs_summary", 17, "DQS Summary", 20, "Name", "Gated DQS"},
};

// The kinds are interleaved on purpose: a collector that ignored the kind, or that sorted its
// rows, would give a different list.
TEST_F(RptLogTables, EachPanelListsItsKindInLogOrderUnderItsTitles) {
    log(16, {"dll_a", "DLL_X1"});
    log(17, {"dqs_a", "DQS", "bus0"});
    log(18, {"dq_a"});
    log(16, {"dll_b"});
    // Kind 20 belongs to none of the three panels, so this record must not turn up in any of them.
    log(20, {"other"});
    log(17, {"dqs_b"});
    log(18, {"dq_b", "DQ"});
    log(16, {"dll_c", "DLL_X3", "100 MHz"});
    for (const LOG_PANEL_CASE& c : k_log_panels) {
        SCOPED_TRACE(c.title);
        const auto table = collect(c.collector);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_name(), c.title);
        ASSERT_EQ(table->get_row(0).size(), c.columns);
        EXPECT_EQ(table->get_cell_string(0, 0), c.first_column);
        EXPECT_EQ(table->get_cell_string(0, c.columns - 1), c.last_column);
        const LINES rows = rows_of(*table);
        // Row 0 holds the titles and is dropped. It is known to exist because its size was
        // asserted above.
        const LINES data(rows.begin() + 1, rows.end());
        LINES expected;
        // The expectation is built from the log itself, with cells joined the way rows_of joins
        // them. For kind 17 it comes to "dqs_a | DQS | bus0" followed by "dqs_b".
        for (int i = 0; i < LOGDB_DATABASE::get_database()->get_number_of_entries(); ++i) {
            const LOGDB_DATABASE_ENTRY& entry = LOGDB_DATABASE::get_database()->get_entry(i);
            if (entry.kind != c.kind)
                continue;
            std::string line;
            for (size_t f = 0; f < entry.strings.size(); ++f)
                line += (f > 0 ? " | " : "") + entry.strings[f];
            expected.push_back(line);
        }
        EXPECT_EQ(data, expected);
    }
    // Records keep their own cell counts: 3 strings under 20 titles.
    const auto dqs = collect(&RPT_COLLECTOR::collect_dqs_summary);
    EXPECT_EQ(dqs->get_row(1).size(), 3u);
    // Three DLL records and the title row.
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_dll_summary)->get_number_of_rows(), 4u);
}

TEST_F(RptLogTables, NoRecordOfTheKindGivesNoTable) {
    // The log is loaded and not empty, so the missing tables are due to the kind and not to an
    // absent log.
    log(20, {"k", "c", "i", "t", "ct", "cn"});
    for (const LOG_PANEL_CASE& c : k_log_panels) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(collect(c.collector), nullptr);
    }
    EXPECT_FALSE(rpt_logdb_has_dll_records());
    EXPECT_FALSE(rpt_logdb_has_dq_records());
    EXPECT_FALSE(rpt_logdb_has_dqs_records());
    // One record switches on the query for its own kind and leaves the others off.
    log(17, {"x"});
    EXPECT_TRUE(rpt_logdb_has_dqs_records());
    EXPECT_FALSE(rpt_logdb_has_dq_records());
}

TEST_F(RptLogTables, SkipSwitchGivesNoTableAndLeavesTheLogAlone) {
    for (const LOG_PANEL_CASE& c : k_log_panels) {
        SCOPED_TRACE(c.title);
        // Each pass unloads the log further down, so it has to be opened again before the next
        // record is logged.
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_log_tables", LOGDB_DB_TYPE_CMP));
        log(c.kind, {"a"});
        {
            // The inner block bounds the life of the ini setting: the switch is on only up to its
            // closing brace, and the second half of the pass runs without it.
            TK_INI_SCOPE ini;
            ini.set_on(c.skip_switch);
            // With the log unloaded, a collector that needed it would have to load it, and the
            // load count would rise. An unchanged count shows that the switch is tested before the
            // log is touched.
            LOGDB_DATABASE::unload_database();
            const int calls = LOGDB_DATABASE::get_load_database_call_count();
            EXPECT_EQ(collect(c.collector), nullptr);
            EXPECT_EQ(LOGDB_DATABASE::get_load_database_call_count(), calls);
        }
        // The switch off: the same log gives the table.
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_log_tables", LOGDB_DB_TYPE_CMP));
        // The record went away with the unloaded log, so it is written again; without it the table
        // would be missing for another reason.
        log(c.kind, {"a"});
        EXPECT_NE(collect(c.collector), nullptr);
    }
}

TEST_F(RptLogTables, DqsAtomTitles) {
    // Describes a DQS atom by its input ports, the boolean attributes present on it and whether
    // attribute 181 is present, with the titles these give.
    struct CASE {
        const char* name;
        std::vector<int> ports;
        std::vector<int> bools;
        bool bus;
        LINES titles;
    };
    // Port 77 inserts "DQSn" after "DQS". Port 271 adds "DQ Bus" and puts "DLL" and "DLL Phase
    // Shift" in place of "Static Phase Shift". Attribute 181 adds "DQ Bus" alone, and the flag
    // attributes append their titles at the end.
    const CASE cases[] = {
        {"bare",
         {},
         {},
         false,
         {"DQS", "Location", "X Coordinate", "Y Coordinate", "Input Frequency", "Static Phase Shift"}},
        {"dqsn",
         {77},
         {},
         false,
         {"DQS", "DQSn", "Location", "X Coordinate", "Y Coordinate", "Input Frequency",
          "Static Phase Shift"}},
        {"dll fed",
         {271},
         {},
         false,
         {"DQS", "Location", "X Coordinate", "Y Coordinate", "DQ Bus", "Input Frequency", "DLL",
          "DLL Phase Shift"}},
        {"bus attribute",
         {},
         {},
         true,
         {"DQS", "Location", "X Coordinate", "Y Coordinate", "DQ Bus", "Input Frequency",
          "Static Phase Shift"}},
        {"flags",
         {},
         {129, 130, 131, 136},
         false,
         {"DQS", "Location", "X Coordinate", "Y Coordinate", "Input Frequency", "Static Phase Shift",
          "Offset Control Enable", "Control Latch Enable", "Edge Detect Enable", "Gated DQS"}},
        {"one flag, value false",
         {},
         {131},
         false,
         {"DQS", "Location", "X Coordinate", "Y Coordinate", "Input Frequency", "Static Phase Shift",
          "Edge Detect Enable"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_DQS_ENABLE, std::string("dqs_") + c.name);
        for (int port : c.ports)
            in(atom, port);
        // Attribute 131 is set to false and the others to true. "Edge Detect Enable" is expected
        // all the same, so a title depends on the attribute being present and not on its value.
        for (int attribute : c.bools)
            cga_current_interface()->set_atom_attribute(atom, attribute, attribute != 131);
        // The value is 0 here too: the presence of the attribute is enough for "DQ Bus".
        if (c.bus)
            cga_current_interface()->set_atom_attribute(atom, 181, 0);
        // The entry already in the list shows that titles are appended. If the function cleared
        // the list, the erase below would remove "DQS" and the comparison would fail.
        LINES titles = {"kept"};
        rpt_append_dqs_atom_titles(atom, &titles);
        titles.erase(titles.begin());
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(RptLogTables, ADqsAtomInsideABlackBoxGivesTheTitles) {
    // The only DQS atom this test adds sits in the child netlist, so the search has to descend
    // through the black box to find it.
    CDB_ATOM_NETLIST child;
    kv_test_support::rpt_add_atom(child, CDB_ATOM_TYPE_DQS_ENABLE);
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(add(CDB_ATOM_TYPE_BLACKBOX, "box"));
    box->set_child_netlist(&child);
    LINES titles;
    EXPECT_TRUE(rpt_collect_dqs_titles_with_dqsn(m_netlist.get(), &titles));
    EXPECT_FALSE(titles.empty());
    // The child netlist is a local and dies at the end of this test, while the box stays in the
    // fixture's netlist. Unhooking it keeps the box from pointing at a destroyed netlist.
    box->set_child_netlist(nullptr);
}

TEST_F(RptLogTables, DqsSummaryFromTheFirstDqsAtomGivesWayToTheLog) {
    LINES titles = {"kept"};
    // Without a DQS atom the function returns false and leaves the caller's list as it was.
    EXPECT_FALSE(rpt_collect_dqs_titles_with_dqsn(m_netlist.get(), &titles));
    EXPECT_EQ(titles, LINES{"kept"});
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_dqs_summary), nullptr);

    add(CDB_ATOM_TYPE_LCELL_COMB, "not_a_strobe");
    // Only the first DQS atom has port 77, so "DQSn" in the result tells which of the two atoms
    // supplied the titles.
    in(add(CDB_ATOM_TYPE_DQS_ENABLE, "dqs_first"), 77);
    add(CDB_ATOM_TYPE_DQS_ENABLE, "dqs_second");
    EXPECT_TRUE(rpt_collect_dqs_titles_with_dqsn(m_netlist.get(), &titles));
    // Index 0 is "kept" and index 1 is "DQS", which puts "DQSn" at index 2.
    EXPECT_EQ(titles[2], "DQSn");  // the first DQS atom's titles only
    // Without a record the table is the atom-built title row alone.
    const auto atoms_only = collect(&RPT_COLLECTOR::collect_dqs_summary);
    ASSERT_NE(atoms_only, nullptr);
    ASSERT_EQ(atoms_only->get_number_of_rows(), 1u);
    // The six titles of a bare atom plus "DQSn".
    EXPECT_EQ(atoms_only->get_row(0).size(), 7u);
    // A record replaces it with the log's table.
    log(17, {"dqs_a"});
    const auto logged = collect(&RPT_COLLECTOR::collect_dqs_summary);
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->get_number_of_rows(), 2u);
    EXPECT_EQ(logged->get_row(0).size(), 20u);
}

// ---- transceiver reconfiguration summary ----

TEST_F(RptLogTables, ReconfigSummaryRows) {
    // Each record has six fields: key, component, interface, interface type, cell type and cell
    // name. The table unfolds them into component, interface and cell rows.
    struct CASE {
        const char* name;
        std::vector<std::vector<std::string>> records;
        LINES rows;
    };
    const std::string component_header = "Component | Type | Name";
    const std::string interface = "    -- Reconfiguration Interface ";
    const std::string cell = "         -- Reconfiguration Cell";
    // A component row is written when the key changes, and an empty first key gives none even
    // though the record names "comp0". Records are not grouped: k1, k2, k1 lists comp1 twice, and
    // the interface row is repeated under each component.
    const CASE cases[] = {
        {"one component, one interface",
         {{"k1", "comp1", "if1", "t1", "ct1", "cn1"},
          {"k1", "comp1", "if1", "t1", "ct2", "cn2"},
          {"k1", "comp1", "if1", "t1", "ct3", "cn3"}},
         {component_header, "comp1 |  | ", interface + "if1 | t1 | ", cell + " | ct1 | cn1",
          cell + " | ct2 | cn2", cell + " | ct3 | cn3"}},
        {"two interfaces",
         {{"k1", "comp1", "if1", "t1", "a", "b"}, {"k1", "comp1", "if2", "t2", "c", "d"}},
         {component_header, "comp1 |  | ", interface + "if1 | t1 | ", cell + " | a | b",
          interface + "if2 | t2 | ", cell + " | c | d"}},
        {"empty first key",
         {{"", "comp0", "if1", "t1", "a", "b"}},
         {component_header, interface + "if1 | t1 | ", cell + " | a | b"}},
        {"component met again, same interface name",
         {{"k1", "comp1", "if", "t1", "a", "b"},
          {"k2", "comp2", "if", "t2", "c", "d"},
          {"k1", "comp1", "if", "t1", "e", "f"}},
         {component_header, "comp1 |  | ", interface + "if | t1 | ", cell + " | a | b", "comp2 |  | ",
          interface + "if | t2 | ", cell + " | c | d", "comp1 |  | ", interface + "if | t1 | ",
          cell + " | e | f"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LOGDB_DATABASE::initialize("rpt_log_tables", LOGDB_DB_TYPE_CMP));
        // A record of another kind precedes the rest and must leave no row.
        log(16, {"dll"});
        for (const auto& record : c.records)
            log(20, record);
        const auto table = collect(&RPT_COLLECTOR::collect_reconfig_summary);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_name(), "Transceiver Reconfiguration Summary");
        EXPECT_EQ(rows_of(*table), c.rows);
    }
}

TEST_F(RptLogTables, ReconfigSummaryWithoutRecordsOrLog) {
    msg_clear_debug_lines();
    log(16, {"dll"});
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_reconfig_summary), nullptr);
    EXPECT_TRUE(debug_line_written("number of reconfig location cell elements == 0"));
    EXPECT_FALSE(debug_line_written("Could not open logdb."));
    LOGDB_DATABASE::unload_database();
    // The zero-count message was already written by the first collection. Without this clearing,
    // the last check would pass on that old line.
    msg_clear_debug_lines();
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_reconfig_summary), nullptr);
    EXPECT_TRUE(debug_line_written("Could not open logdb."));
    EXPECT_TRUE(debug_line_written("number of reconfig location cell elements == 0"));
}

TEST_F(RptLogTables, ReconfigSummaryIsFiledInTheTransceiverFolder) {
    log(20, {"k1", "comp1", "if1", "t1", "a", "b"});
    // The facade has to present the fixture's netlist while the manager works on it.
    NETLIST_SWAP swap(m_facade, m_netlist.get());
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_RECONFIG_SUMMARY, true, nullptr);
    }
    // The manager is destroyed by now, so the panel must have been handed over to m_results under
    // the resource usage section's transceiver folder.
    EXPECT_NE(
        m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" +
                                       RDB_TVL_REPORT_FOLDER_NAME + "||Transceiver Reconfiguration Summary"),
        nullptr);
}

// ---- PLL summary and usage ----

TEST_F(RptLogTables, PllSummaryAndUsageHoldOneEmptyRowAndAreNeverFiled) {
    // Records of kinds 15 and 19 and a PLL atom are all present, so the empty row is not caused by
    // a lack of data.
    log(15, {"pll_a"});
    log(19, {"pll_a", "x;y"});
    add(CDB_ATOM_TYPE_IOPLL, "pll");
    for (auto collector : {&RPT_COLLECTOR::collect_pll_summary, &RPT_COLLECTOR::collect_pll_usage}) {
        const auto table = collect(collector);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->get_number_of_rows(), 1u);
        EXPECT_TRUE(table->get_row(0).empty());
    }
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_pll_summary)->get_name(), "PLL Summary");
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_pll_usage)->get_name(), "PLL Usage");
    // Collecting gives a table object, but the manager files nothing under the panel's name, even
    // with the records and the atom in place.
    EXPECT_EQ(file_panel(RPT_PANEL_PLL_SUMMARY, "PLL Summary"), nullptr);
    EXPECT_EQ(file_panel(RPT_PANEL_PLL_USAGE, "PLL Usage"), nullptr);
}

TEST_F(RptLogTables, PllSummaryLoadsTheLogOnlyWhenNoneIsLoaded) {
    int calls = LOGDB_DATABASE::get_load_database_call_count();
    // SetUp left a log loaded, so the load count must stay where it was.
    collect(&RPT_COLLECTOR::collect_pll_summary);
    EXPECT_EQ(LOGDB_DATABASE::get_load_database_call_count(), calls);
    // Without a loaded log and none to load (no project): loaded once, then the internal error.
    LOGDB_DATABASE::unload_database();
    calls = LOGDB_DATABASE::get_load_database_call_count();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(collect(&RPT_COLLECTOR::collect_pll_summary)),
              "No LOGDB database loaded!");
    // The count rises by one although the collection ended in the error, so the load was tried
    // once, before the error was raised.
    EXPECT_EQ(LOGDB_DATABASE::get_load_database_call_count(), calls + 1);
    // The usage table never asks.
    calls = LOGDB_DATABASE::get_load_database_call_count();
    // The log is still unloaded at this point, and the usage table is made regardless.
    EXPECT_NE(collect(&RPT_COLLECTOR::collect_pll_usage), nullptr);
    EXPECT_EQ(LOGDB_DATABASE::get_load_database_call_count(), calls);
}

}  // namespace rpt_log_tables_test
