// Report folder and table operations, and the synthesis statistics tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kcu_syn_stats_utility.h"
#include "kcu_synth_netlist.h"
#include "kcu_table_rows.h"
#include "kcu_test_project.h"
#include "kcu_utility_sys.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_syn_stats_utility_test {

using kcu_synth_netlist::in;
using kcu_synth_netlist::SYNTH_NETLIST;
using kcu_test_project::FIT_FRAMEWORK;
using kcu_test_project::KCU_TEST_PROJECT;

// Returning the new folder lets calls be nested: add_folder(add_folder(a, "B"), "Synthesis")
// builds two levels below a.
RDB_FOLDER_OBJECT* add_folder(RDB_FOLDER_OBJECT* parent, const std::string& name) {
    auto* folder = new RDB_FOLDER_OBJECT(name);
    parent->add_object_to_list(folder);
    return folder;
}

// A heading row is always added, so data_rows = 0 gives a table with one row, which the pruning
// functions still treat as empty.
RDB_TABLE_OBJECT* add_table(RDB_FOLDER_OBJECT* parent, const std::string& name, int data_rows) {
    auto* table = rdb_create_table(name);
    table->add_row(rdb_create_row({"Head"}));
    for (int i = 0; i < data_rows; ++i)
        table->add_row(rdb_create_row({std::to_string(i)}));
    parent->add_object_to_list(table);
    return table;
}

// Lists direct children only, in folder order, so a comparison also checks position.
std::vector<std::string> child_names(const RDB_FOLDER_OBJECT* folder) {
    std::vector<std::string> names;
    for (const RDB_OBJECT* o : *folder)
        names.push_back(o->get_name());
    return names;
}

using kcu_table_rows::rows_of;

// The start folder is itself a candidate, so searching from the root for "Synthesis" returns the
// root and never reaches the deeper folder of that name. Starting at A finds that one, two levels
// down.
TEST(KcuReportFolders, FindFolderMatchesTheStartFirstThenDepthFirstAndCaseSensitively) {
    RDB_FOLDER_OBJECT root("Synthesis");
    RDB_FOLDER_OBJECT* a = add_folder(&root, "A");
    RDB_FOLDER_OBJECT* deep = add_folder(add_folder(a, "B"), "Synthesis");
    RDB_FOLDER_OBJECT* c = add_folder(&root, "C");
    add_table(&root, "C2", 0);

    EXPECT_EQ(kcu_find_folder(&root, "Synthesis"), &root);
    EXPECT_EQ(kcu_find_folder(a, "Synthesis"), deep);
    EXPECT_EQ(kcu_find_folder(&root, "C"), c);
    EXPECT_EQ(kcu_find_folder(&root, "synthesis"), nullptr);
    EXPECT_EQ(kcu_find_folder(&root, "C2"), nullptr);  // a table, not a folder
    EXPECT_EQ(kcu_find_folder(nullptr, "A"), nullptr);
}

// The parent is searched for at any depth: L2 lies below L1, yet the target is created inside it.
// A second call with the same names returns the existing folder instead of a duplicate.
TEST(KcuReportFolders, GetFolderFindsTheParentAnywhereBelowTheCurrentFolderOrCreatesIt) {
    RDB_REPORT report("rpt");
    RDB_FOLDER_OBJECT* main = report.get_main_folder();
    report.set_current_folder(main);
    RDB_FOLDER_OBJECT* deep_parent = add_folder(add_folder(main, "L1"), "L2");

    RDB_FOLDER_OBJECT* target = kcu_get_folder(&report, "L2", "Target");
    EXPECT_EQ(target->get_parent(), deep_parent);
    EXPECT_EQ(kcu_get_folder(&report, "L2", "Target"), target);

    // No folder has this parent name, so both levels are created, and the new parent is attached
    // to the current folder, here the main one.
    RDB_FOLDER_OBJECT* made = kcu_get_folder(&report, "New Parent", "Child");
    ASSERT_NE(made->get_parent(), nullptr);
    EXPECT_EQ(made->get_parent()->get_name(), "New Parent");
    EXPECT_EQ(made->get_parent()->get_parent(), main);

    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_folder(nullptr, "a", "b")), "current_report != NULL");
}

// With the switch off the getters return null and must also leave the report untouched, which is
// why the main folder is checked for being empty.
TEST(KcuReportFolders, DebugGettersAnswerOnlyWithTheSwitchOn) {
    RDB_REPORT report("rpt");
    report.set_current_folder(report.get_main_folder());
    std::vector<std::string> heads = {"H"};
    EXPECT_EQ(kcu_get_debug_folder(&report, "P", "F"), nullptr);
    EXPECT_EQ(kcu_get_debug_table_object(report.get_main_folder(), "T", heads), nullptr);
    EXPECT_TRUE(report.get_main_folder()->empty());

    // The switch holds from here to the end of the test, and the same calls now create their
    // objects.
    TK_INI_SCOPE ini({{"kcu_show_debug_synth_rpt_panels", "on"}});
    RDB_FOLDER_OBJECT* folder = kcu_get_debug_folder(&report, "P", "F");
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(kcu_get_debug_table_object(folder, "T", heads), nullptr);
}

// Tables are looked up by name alone. The headings are used only on creation, so asking again with
// "X" returns the first table with its single heading row unchanged.
TEST(KcuReportTables, TableGetterReusesTablesAndRefusesOtherKinds) {
    RDB_FOLDER_OBJECT folder("F");
    std::vector<std::string> heads = {"Name", "Value"};
    RDB_TABLE_OBJECT* table = kcu_get_table_object(&folder, "T", heads);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(table), (std::vector<std::vector<std::string>>{{"Name", "Value"}}));
    std::vector<std::string> other = {"X"};
    EXPECT_EQ(kcu_get_table_object(&folder, "T", other), table);
    EXPECT_EQ(table->get_number_of_rows(), 1u);

    // The name now belongs to a folder. The getter returns null and adds nothing, so the count
    // stays at the table and this folder.
    add_folder(&folder, "Sub");
    EXPECT_EQ(kcu_get_table_object(&folder, "Sub", heads), nullptr);
    EXPECT_EQ(folder.size(), 2u);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_table_object(nullptr, "T", heads)), "current_folder != NULL");
}

// Unlike the plain table getter, which returns null on a clash, this one raises an internal error
// when the name belongs to another kind of object. Callers cannot probe for a free name with it.
TEST(KcuReportTables, SummaryGetterCreatesOnceAndAClashIsAnInternalError) {
    RDB_FOLDER_OBJECT folder("F");
    RDB_SUMMARY_TABLE_OBJECT* summary = kcu_get_summary_table_object(&folder, "S");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(kcu_get_summary_table_object(&folder, "S"), summary);
    add_table(&folder, "T", 1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_summary_table_object(&folder, "T")), "table_object != NULL");
}

// The optional last argument is the number of decimals: 3.14159 becomes "3.14" with 2, and "3"
// without a point with 0.
TEST(KcuReportRows, CellsAreAppendedAndANullTableKeepsTheRow) {
    std::vector<std::string> row;
    kcu_add_elem_to_report_table_data_row("text", row);
    kcu_add_elem_to_report_table_data_row(-42, row);
    kcu_add_elem_to_report_table_data_row(3.14159, row, 2);
    kcu_add_elem_to_report_table_data_row(3.14159, row, 0);
    EXPECT_EQ(row, (std::vector<std::string>{"text", "-42", "3.14", "3"}));

    // With no table the row must stay intact, because the same vector is passed to a real table
    // below.
    kcu_add_data_row_to_report_table(row, nullptr);
    EXPECT_EQ(row.size(), 4u);
    RDB_FOLDER_OBJECT folder("F");
    RDB_TABLE_OBJECT* table = add_table(&folder, "T", 0);
    kcu_add_data_row_to_report_table(row, table);
    // The count is written as plain digits, without the thousands separators of
    // kcu_format_count_with_separators. A null table is accepted here too and the call has no
    // effect.
    kcu_add_count_row_to_report_table("Count", 1234567, table);
    kcu_add_count_row_to_report_table("Count", 1, nullptr);
    EXPECT_EQ(rows_of(table), (std::vector<std::vector<std::string>>{
                                  {"Head"}, {"text", "-42", "3.14", "3"}, {"Count", "1234567"}}));
}

// The values sit on both sides of the point where a separator appears, 999 and 1000, and cover
// leading groups of one, two and three digits. The last is the largest 32-bit signed value, which
// needs three separators.
TEST(KcuReportRows, CountsGetThousandsSeparators) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {100, "100"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(kcu_format_count_with_separators(value), text) << value;
}

// The functions take the address of the pointer so that they can set it to null when the object is
// removed. A pointer that is still set afterwards means the object was kept.
TEST(KcuReportPruning, EmptyTablesGoAndTablesWithDataStay) {
    RDB_FOLDER_OBJECT folder("F");
    RDB_OBJECT* empty = add_table(&folder, "Empty", 0);
    RDB_OBJECT* full = add_table(&folder, "Full", 1);
    kcu_check_and_remove_empty_table(&empty);
    kcu_check_and_remove_empty_table(&full);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(full->get_name(), "Full");
    EXPECT_EQ(child_names(&folder), std::vector<std::string>{"Full"});

    // This table does not even have a heading row.
    RDB_OBJECT* loose = rdb_create_table("Loose");  // no parent: deleted directly
    kcu_check_and_remove_empty_table(&loose);
    EXPECT_EQ(loose, nullptr);
    // An object that is not a table is left alone, even though this folder has no content.
    RDB_OBJECT* sub = add_folder(&folder, "Sub");
    kcu_check_and_remove_empty_table(&sub);
    EXPECT_EQ(sub->get_name(), "Sub");
}

// Pruning works from the inside out. In Outer, Inner loses its only table and goes, the second
// empty table goes, and Outer, now empty, is taken out of Top. Kept goes through the same steps
// but ends with Data, so it stays. A summary object counts as content even when nothing has been
// added to it.
TEST(KcuReportPruning, FoldersOfEmptyTablesVanishWhileDataAndSummariesKeepThemAlive) {
    RDB_FOLDER_OBJECT top("Top");
    RDB_FOLDER_OBJECT* outer = add_folder(&top, "Outer");
    add_table(add_folder(outer, "Inner"), "Heads only", 0);
    add_table(outer, "Also empty", 0);
    RDB_FOLDER_OBJECT* kept = add_folder(&top, "Kept");
    add_table(kept, "Empty", 0);
    add_table(kept, "Data", 1);
    add_table(add_folder(kept, "Nested"), "Empty", 0);
    RDB_FOLDER_OBJECT* summary = add_folder(&top, "Summary");
    summary->add_object_to_list(rdb_create_summary_object("S"));
    add_table(summary, "Empty", 0);

    // A separate variable is passed because only it is set to null; outer keeps its old address
    // and must not be used after the call.
    RDB_FOLDER_OBJECT* pointer = outer;
    kcu_check_and_remove_empty_folder(&pointer);
    EXPECT_EQ(pointer, nullptr);
    pointer = kept;
    kcu_check_and_remove_empty_folder(&pointer);
    EXPECT_EQ(pointer, kept);
    EXPECT_EQ(child_names(kept), std::vector<std::string>{"Data"});
    pointer = summary;
    kcu_check_and_remove_empty_folder(&pointer);
    EXPECT_EQ(pointer, summary);
    EXPECT_EQ(child_names(summary), std::vector<std::string>{"S"});
    EXPECT_EQ(child_names(&top), (std::vector<std::string>{"Kept", "Summary"}));
}

// ---- statistics tables ----

class KcuSynthStatistics : public ::testing::Test {
  protected:
    // The optional text holds global setting lines, so a derived fixture can configure the project
    // before anything else is built.
    explicit KcuSynthStatistics(const std::string& ksf = "")
        : m_project(ksf), m_netlist(m_project.chip(), m_project.cap()) {
        // This is a second facade over the project's namespace. A partition set on one does not
        // show on the other, which the tests below rely on.
        CMP_FACADE* facade = kcu_create_facade("top", m_project.dir().c_str(), "top");
        facade->set_hdb_section(m_project.cap(), 0);
        m_framework.set_facade(facade);
    }
    // The destructor body runs before any member is destroyed, so the framework lets go of the
    // facade while the project and netlist still exist.
    ~KcuSynthStatistics() override { m_framework.set_facade(nullptr); }

    // Gives null both when the name is absent and when the object is not a table, so tests check
    // the result before using it.
    RDB_TABLE_OBJECT* table(const std::string& name) {
        return dynamic_cast<RDB_TABLE_OBJECT*>(m_folder.find_object(name));
    }
    // An inverted register whose output drives n sinks.
    void inverted_register(const std::string& name, int fanout) {
        CDB_ATOM_NODE* r = m_netlist.reg();
        CDB_ATOM_OTERM* q = r->get_output_term(0);
        // The inversion flag and the name shown in the report both belong to the output term, not
        // to the register node.
        q->set_inverted_register(true);
        q->set_instance_name(m_netlist.name(name));
        for (int i = 0; i < fanout; ++i)
            m_netlist.drive_sink(q);
    }

    // The order of the members matters: they are initialised in the order of declaration, and the
    // netlist is built from the project's chip and namespace.
    KCU_TEST_PROJECT m_project;
    SYNTH_NETLIST m_netlist;
    FIT_FRAMEWORK m_framework;
    RDB_FOLDER_OBJECT m_folder{"Register Statistics"};
};

TEST_F(KcuSynthStatistics, WithoutRegistersSevenZeroRowsAndNoInvertedTable) {
    // The netlist is not empty, it just has no registers. The general table must still list all
    // seven statistics with zeros, while the inverted register table is left out.
    m_netlist.lut(2, 0x8);
    kcu_add_register_statistics_tables(&m_framework, &m_folder);
    // The trailing space is part of the name, in the place where the partition text would follow,
    // so lookups must include it.
    EXPECT_EQ(child_names(&m_folder), std::vector<std::string>{"General Register Statistics "});
    RDB_TABLE_OBJECT* stats = table("General Register Statistics ");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->get_creator_module(), m_framework.get_dbg_name());
    EXPECT_EQ(rows_of(stats), (std::vector<std::vector<std::string>>{
                                  {"Statistic", "Value"},
                                  {"Total registers", "0"},
                                  {"Number of registers using Synchronous Clear", "0"},
                                  {"Number of registers using Synchronous Load", "0"},
                                  {"Number of registers using Asynchronous Clear", "0"},
                                  {"Number of registers using Asynchronous Load", "0"},
                                  {"Number of registers using Clock Enable", "0"},
                                  {"Number of registers using Preset", "0"},
                              }));
}

// Four registers are built: two with both signals driven, one with its enable tied to VCC, and one
// virtual pin with a driven clear. Leaving out the virtual pin gives 3 in total and 2 clears; the
// tied enable has no driver, so enables also come to 2.
TEST_F(KcuSynthStatistics, ControlSignalsCountOnlyWithADriverAndVirtualPinsAreSkipped) {
    CDB_ATOM_OTERM* clear = m_netlist.input_pin()->get_output_term(0);
    CDB_ATOM_OTERM* enable = m_netlist.input_pin()->get_output_term(0);
    for (int i = 0; i < 2; ++i) {
        CDB_ATOM_NODE* r = m_netlist.reg({30, 8});
        cdb_connect(clear, r->get_input_term_by_type(in(30)));
        cdb_connect(enable, r->get_input_term_by_type(in(8)));
    }
    m_netlist.reg({8})->get_input_term_by_type(in(8))->tie_to_vcc();  // connected, no driver
    CDB_ATOM_NODE* virtual_pin = m_netlist.reg({30});
    virtual_pin->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    cdb_connect(clear, virtual_pin->get_input_term_by_type(in(30)));
    m_project.facade()->set_kis_current_partition("core");

    TK_INI_SCOPE ini({{"kcu_show_debug_synth_rpt_panels", "on"}});
    // The debug table goes into the registered report and not into m_folder, so the report needs a
    // current folder and must be registered before the statistics are built.
    RDB_REPORT* report = new RDB_REPORT("Synthesis");
    report->set_current_folder(report->get_main_folder());
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE(1), report);
    kcu_add_register_statistics_tables(&m_framework, &m_folder);

    // The framework's facade is a second one over the same namespace; it has no partition.
    RDB_TABLE_OBJECT* stats = table("General Register Statistics ");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->get_cell_string(1, 1), "3");  // the tied one counts as a register
    EXPECT_EQ(stats->get_cell_string(2, 1), "2");  // synchronous clear
    EXPECT_EQ(stats->get_cell_string(6, 1), "2");  // clock enable: the tied one has no driver

    RDB_OBJECT* debug = report->get_main_folder()->find_object_by_path(
        "Synthesis Optimization Results||Register Statistics||Debug Register Statistics");
    ASSERT_NE(debug, nullptr);
    auto rows = rows_of(static_cast<RDB_TABLE_OBJECT*>(debug));
    // Headings plus one row for each driving signal, with the number of registers it reaches in
    // the third column.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "Synchronous Clear");
    EXPECT_EQ(rows[1][2], "2");
    EXPECT_EQ(rows[2][1], "Clock Enable");
    // The test gives the input pins no instance name, so the first column falls back to this text.
    EXPECT_EQ(rows[2][0], "Unknown oterm name");
    // Registered reports are shared by the whole process, so they are freed to keep later tests
    // apart. The debug pointer is invalid from here on, while stats belongs to m_folder.
    RDB_REPORT::free_all_reports();
}

// Here the partition is set on the framework's own facade, the one the function reads, so the
// title carries it.
TEST_F(KcuSynthStatistics, TitleNamesThePartitionOfTheFacade) {
    m_framework.get_facade()->set_kis_current_partition("core");
    kcu_add_register_statistics_tables(&m_framework, &m_folder);
    EXPECT_NE(table("General Register Statistics for Partition \"core\""), nullptr);
}

// Two LUTs and three registers are built, and one of each is marked as a virtual pin. The marked
// LUT is counted and the marked register is not, so both kinds come to 2.
TEST_F(KcuSynthStatistics, CellStatisticsCountBit41RegistersNeverAndBit41LutsAlways) {
    TK_INI_SCOPE ini({{"kcu_show_debug_synth_rpt_panels", "on"}});
    m_netlist.lut(1, 0x2)->set_bit(CDB_ATOM_BIT_WYSIWYG);
    m_netlist.lut(1, 0x2)->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    m_netlist.reg()->set_bit(CDB_ATOM_BIT_WYSIWYG_INSTANCE);
    m_netlist.reg();
    m_netlist.reg()->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    kcu_add_cell_statistics_table(&m_framework, &m_folder);
    RDB_TABLE_OBJECT* cells = table("WYSIWYG Cells");
    ASSERT_NE(cells, nullptr);
    // Only the second column is collected, heading included, so this compares the counts and their
    // order but not the row labels.
    std::vector<std::string> values;
    for (const auto& row : rows_of(cells))
        values.push_back(row[1]);
    EXPECT_EQ(values, (std::vector<std::string>{"Value", "2", "2", "1", "1", "1", "1", "2", "2", "0"}));
}

class KcuInvertedRegisters : public KcuSynthStatistics {
  protected:
    // The limit arrives as a project setting, in text form. The table is already built when the
    // constructor ends, so the derived tests only inspect the result.
    explicit KcuInvertedRegisters(const char* limit)
        : KcuSynthStatistics(kcu_test_project::global_line("NUMBER_OF_INVERTED_REGISTERS_REPORTED", limit)) {
        // inv0 to inv4 get fan-outs of 1 to 5, so each register can be recognised by its count.
        for (int i = 0; i < 5; ++i)
            inverted_register("inv" + std::to_string(i), i + 1);
        kcu_add_inverted_register_table(&m_framework, &m_folder);
    }
};
// TEST_F needs a fixture that can be constructed without arguments, so each limit has its own
// class.
class KcuInvertedRegistersLimit3 : public KcuInvertedRegisters {
  protected:
    KcuInvertedRegistersLimit3() : KcuInvertedRegisters("3") {}
};
class KcuInvertedRegistersLimit5 : public KcuInvertedRegisters {
  protected:
    KcuInvertedRegistersLimit5() : KcuInvertedRegisters("5") {}
};
class KcuInvertedRegistersLimit0 : public KcuInvertedRegisters {
  protected:
    KcuInvertedRegistersLimit0() : KcuInvertedRegisters("0") {}
};

// Five registers against a limit of 3 leave the first three, not the ones with the highest
// fan-out. The total still counts all five, and its star points to the footer that explains the
// cut. The total row has a single cell.
TEST_F(KcuInvertedRegistersLimit3, TruncatedAtTheLimitWithAStarAndAFooter) {
    RDB_TABLE_OBJECT* inverted = table("Inverted Register Statistics");
    ASSERT_NE(inverted, nullptr);
    EXPECT_EQ(rows_of(inverted), (std::vector<std::vector<std::string>>{
                                     {"Inverted Register", "Fan out"},
                                     {"inv0", "1"},
                                     {"inv1", "2"},
                                     {"inv2", "3"},
                                     {"Total number of inverted registers = 5*"},
                                 }));
    EXPECT_EQ(
        inverted->get_footer(),
        "* Table truncated at 3 items. To change the number of inverted registers reported, set the \"Number "
        "of Inverted Registers Reported\" option under Assignments->Settings->Compiler Settings->Advanced "
        "Settings (Synthesis)");
}

// The number of registers equals the limit, which does not count as truncation. Seven rows are the
// headings, five registers and the total, so row 5 is the last register and row 6 the total.
TEST_F(KcuInvertedRegistersLimit5, WithinTheLimitNoStarAndNoFooter) {
    RDB_TABLE_OBJECT* inverted = table("Inverted Register Statistics");
    ASSERT_NE(inverted, nullptr);
    EXPECT_EQ(inverted->get_number_of_rows(), 7u);
    EXPECT_EQ(inverted->get_cell_string(5, 1), "5");
    EXPECT_EQ(inverted->get_cell_string(6, 0), "Total number of inverted registers = 5");
    EXPECT_EQ(inverted->get_footer(), "");
}

// Five inverted registers exist, so it is the limit of zero that suppresses the table, not a lack
// of data.
TEST_F(KcuInvertedRegistersLimit0, ZeroLimitRemovesTheTable) {
    EXPECT_EQ(m_folder.find_object("Inverted Register Statistics"), nullptr);
}

// The fixture gets no global limit here, so the value 1 in the section is the only one set. Two
// registers then give three rows: headings, one register and the starred total of 2.
TEST_F(KcuSynthStatistics, LimitInTheAnalysisSettingsSectionComesFirst) {
    ASSERT_TRUE(hdb_set_assignment_in_section(m_project.cap(), static_cast<ACF_SECTION_TYPE_ENUM>(12),
                                              static_cast<ACF_VARIABLE_TYPE_ENUM>(569), "1", "", ""));
    inverted_register("a", 1);
    inverted_register("b", 1);
    kcu_add_inverted_register_table(&m_framework, &m_folder);
    RDB_TABLE_OBJECT* inverted = table("Inverted Register Statistics");
    ASSERT_NE(inverted, nullptr);
    EXPECT_EQ(inverted->get_number_of_rows(), 3u);
    EXPECT_EQ(inverted->get_cell_string(2, 0), "Total number of inverted registers = 2*");
}

}  // namespace kcu_syn_stats_utility_test
