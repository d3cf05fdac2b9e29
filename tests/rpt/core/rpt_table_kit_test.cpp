// The table kit: usage and percentage texts, separators, usage rows, the row builder, sorting and
// transposition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_table_kit.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_table_kit_test {

// Reads the row through its cell pointers without taking them over, so the caller still has to
// free a row that no table holds. Comparing the resulting vector checks the number of cells as
// well as their texts.
std::vector<std::string> texts(const RDB_TABLE_ROW& row) {
    std::vector<std::string> result;
    for (const RDB_TABLE_ELEMENT* cell : row)
        result.push_back(cell->get_string());
    return result;
}

// Starts at row 0, so an expected list has to begin with the column's title.
std::vector<std::string> column(const RDB_TABLE_OBJECT& table, size_t index) {
    std::vector<std::string> result;
    for (size_t row = 0; row < table.get_number_of_rows(); ++row)
        result.push_back(table.get_cell_string(row, index));
    return result;
}

TEST(RptTableKit, UsageTextsShowCountsWithSeparatorsAndRoundedShares) {
    struct CASE {
        int used;
        int available;
        const char* usage;
        const char* percentage;
        const char* combined;
    };
    // 999 of 1000 is 99.9 and shows as 100, 15 of 1000 is 1.5 and shows as 2, while 0.1 becomes "<
    // 1 %" and exactly 1 does not. 30000000 of 1 gives 3000000000, more than a 32-bit int can
    // hold, so the share needs wider arithmetic. With nothing available, 0 used yields "--" but 5
    // used yields the bare count and an empty percentage, as does a negative offer.
    const CASE cases[] = {
        {999, 1000, "999 / 1,000", "100 %", "999 / 1,000 ( 100 % )"},
        {1, 1000, "1 / 1,000", "< 1 %", "1 / 1,000 ( < 1 % )"},
        {0, 1000, "0 / 1,000", "0 %", "0 / 1,000 ( 0 % )"},
        {15, 1000, "15 / 1,000", "2 %", "15 / 1,000 ( 2 % )"},
        {1234, 5678, "1,234 / 5,678", "22 %", "1,234 / 5,678 ( 22 % )"},
        {0, 0, "0 / 0", "--", "0 / 0 ( -- )"},
        {5, 0, "5", "", "5"},
        {10, 1000, "10 / 1,000", "1 %", "10 / 1,000 ( 1 % )"},
        {30000000, 1, "30,000,000 / 1", "3000000000 %", "30,000,000 / 1 ( 3000000000 % )"},
        {2000000000, 7, "2,000,000,000 / 7", "28571428571 %", "2,000,000,000 / 7 ( 28571428571 % )"},
        {5, -3, "5", "", "5"},
        {0, -3, "0", "", "0"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << " of " << c.available);
        const auto [usage, percentage] = rpt_format_usage(c.used, c.available);
        EXPECT_EQ(usage, c.usage);
        EXPECT_EQ(percentage, c.percentage);
        // An empty percentage must also drop the parentheses, so 5 of 0 reads "5" here too.
        EXPECT_EQ(rpt_format_usage_with_percentage(c.used, c.available), c.combined);
    }
}

TEST(RptTableKit, SeparatorsGoBeforeEveryCompleteGroupOfThree) {
    EXPECT_EQ(rpt_format_with_separators(1234567, 10), "1,234,567");
    EXPECT_EQ(rpt_format_with_separators(1000, 10), "1,000");
    // The digit count is a multiple of three here, the case where a separator could wrongly end up
    // in front of the first digit.
    EXPECT_EQ(rpt_format_with_separators(100000, 10), "100,000");
    EXPECT_EQ(rpt_format_with_separators(999, 10), "999");
    EXPECT_EQ(rpt_format_with_separators(0, 10), "0");
    // The second argument is the radix. 4096 is 1000 in base 16, so the grouping works on the
    // digits written, not on decimal thousands.
    EXPECT_EQ(rpt_format_with_separators(4096, 16), "1,000");
}

TEST(RptTableKit, RowsAndTablesAreBuiltCellByCell) {
    RDB_TABLE_OBJECT* table = rpt_new_table_object("Kit");
    {
        RPT_TABLE_ROW_UTILITY row;
        const char* const titles[] = {"A", "B", "C"};
        row.add_text_cells(3, titles);
        EXPECT_EQ(row.add_to_table(table), table);
    }
    {
        // The three ways of adding a cell can be mixed in one row: the number 42 becomes the text
        // "42" and the cells keep the order of the calls.
        RPT_TABLE_ROW_UTILITY row;
        row.add_string_cell("s");
        row.add_int_cell(42);
        row.add_text_cell("t");
        row.add_to_table(table);
        // Handed over: nothing more is added, and nothing is deleted twice.
        row.add_to_table(table);
    }
    {
        // A builder without cells adds no row. Together with the repeated hand-over above, this is
        // why the table ends with two rows: the titles and one data row.
        RPT_TABLE_ROW_UTILITY empty;
        empty.add_to_table(table);
        // A row still held when the builder goes is deleted with it.
        RPT_TABLE_ROW_UTILITY dropped;
        dropped.add_text_cell("never added");
        // TK_INTERNAL_ERROR_OF yields the text of the internal error that its expression raises,
        // here the condition that failed. The refused null leaves the builder usable, and its one
        // cell is still released at the end of the block.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(dropped.add_element(nullptr)), "element != NULL");
    }
    // This has to be an ASSERT, because the next line reads row 1.
    ASSERT_EQ(table->get_number_of_rows(), 2u);
    EXPECT_EQ(texts(table->get_row(1)), (std::vector<std::string>{"s", "42", "t"}));
    delete table;

    RDB_TABLE_ROW* blank = rpt_new_blank_row();
    // Both cells hold one space, not an empty string.
    EXPECT_EQ(texts(*blank), (std::vector<std::string>{" ", " "}));
    RDB_TABLE_ROW* count = rpt_new_count_row("Total", 12345, 10);
    EXPECT_EQ(texts(*count), (std::vector<std::string>{"Total", "12,345"}));
    // These two rows never join a table, so the test frees them itself. The cells go first,
    // because their pointers can be reached only through the row.
    for (RDB_TABLE_ROW* row : {blank, count}) {
        for (RDB_TABLE_ELEMENT* cell : *row)
            delete cell;
        delete row;
    }
    // Texts and colours are paired by position, so two texts with one colour raise an error
    // instead of leaving the second cell uncoloured.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_new_colored_string_row({"a", "b"}, {RPT_COLOR_PAIR()})),
              "String vec & color vec size mismatch");
}

TEST(RptTableKit, SortingComparesTextsAndKeepsTheTitleRowAndTies) {
    RDB_TABLE_OBJECT* table = rdb_create_table("Sorted");
    table->add_row(rdb_create_row({"Pin", "Name"}));
    table->add_row(rdb_create_row({"9", "first 9"}));
    table->add_row(rdb_create_row({"10", "ten"}));
    table->add_row(rdb_create_row({"A", "a"}));
    table->add_row(rdb_create_row({"9", "second 9"}));
    // Texts are compared, not numbers, so "10" comes before "9" and "A" follows the digits. The
    // two "9" rows keep the order in which they were added, which the Name column makes visible.
    // The title row stays on top although "Pin" would sort last.
    RPT_COLLECTOR::sort_table_by_column(table, "Pin");
    EXPECT_EQ(column(*table, 0), (std::vector<std::string>{"Pin", "10", "9", "9", "A"}));
    EXPECT_EQ(column(*table, 1), (std::vector<std::string>{"Name", "ten", "first 9", "second 9", "a"}));
    // The title is matched with its case, so "pin" does not find "Pin".
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR::sort_table_by_column(table, "pin")),
              "Column to sort by not found");
    // This row has no cell at index 1, so sorting by "Name" must raise an error before it reads
    // past the end of the row.
    table->add_row(rdb_create_row({"short"}));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR::sort_table_by_column(table, "Name")),
              "s_col_number >= 0 && s_col_number < row1->size() && s_col_number < row2->size()");
    delete table;
    RDB_TABLE_OBJECT* empty = rdb_create_table("Empty");
    // Without rows there is no title row to look the column up in, which is a different error from
    // the null table below.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR::sort_table_by_column(empty, "Pin")), "row != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR::sort_table_by_column(nullptr, "Pin")), "table != NULL");
    delete empty;
}

TEST(RptTableKit, RowsAlreadyInOrderStayAndAreStillChecked) {
    RDB_TABLE_OBJECT* table = rdb_create_table("Ordered");
    table->add_row(rdb_create_row({"Pin", "Name"}));
    for (const char* pin : {"1", "1", "2", "B"})
        table->add_row(rdb_create_row({pin, pin}));
    // The row pointers are kept, not the texts. The two rows with pin "1" have equal texts, and
    // only their addresses would show that they had been swapped.
    const std::vector<RDB_TABLE_ROW*> rows(table->begin(), table->end());
    RPT_COLLECTOR::sort_table_by_column(table, "Name");
    EXPECT_EQ(std::vector<RDB_TABLE_ROW*>(table->begin(), table->end()), rows);
    // The rows before this one are in order, yet the short last row must still raise the error. A
    // shortcut for sorted tables therefore has to check the column index on the rows it compares.
    table->add_row(rdb_create_row({"C"}));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_COLLECTOR::sort_table_by_column(table, "Name")),
              "s_col_number >= 0 && s_col_number < row1->size() && s_col_number < row2->size()");
    delete table;
}

TEST(RptTableKit, StableOrderByTextIsTheStableSortsOrder) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"b"}, {"b", "a", "b", "a", "c", "a"}, {" B", " A", "AA", " Z", " A", "AA"}, {"x", "x", "x"},
    };
    // The loop variable hides the texts() helper above, which cannot be called inside this loop.
    for (const std::vector<std::string>& texts : cases) {
        std::vector<size_t> items(texts.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = i;
        // The reference order comes from sorting indices, so equal texts remain distinguishable.
        // For b, a, b, a, c, a it is 1, 3, 5, 0, 2, 4. In the case with leading spaces, a space
        // sorts before a letter, which puts both " A" entries ahead of "AA".
        std::vector<size_t> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](size_t a, size_t b) { return texts[a] < texts[b]; });
        EXPECT_EQ(rpt_stable_order_by_text(items, [&](size_t i) { return texts[i]; }), expected);
    }
}

TEST(RptTableKit, TransposingTurnsColumnsIntoRowsWithTheirColours) {
    RDB_TABLE_OBJECT* source = rdb_create_table("Source");
    source->add_row(rdb_create_row({"T0", "T1", "T2", "T3"}));
    source->add_row(rdb_create_row({"a0", "a1", "a2", "a3"}));
    // The last row stops after two cells. The transposed rows for T2 and T3 then have two cells
    // instead of three, with no blank put in for the gap.
    source->add_row(rdb_create_row({"b0", "b1"}));
    (*const_cast<RDB_TABLE_ROW*>(&source->get_row(1)))[2]->set_background(RDB_COLOR_HIGHLIGHT);
    RDB_TABLE_OBJECT* result = rpt_transpose_table(source);
    EXPECT_EQ(result->get_name(), "Source");
    ASSERT_EQ(result->get_number_of_rows(), 4u);
    EXPECT_EQ(texts(result->get_row(0)), (std::vector<std::string>{"T0", "a0", "b0"}));
    EXPECT_EQ(texts(result->get_row(1)), (std::vector<std::string>{"T1", "a1", "b1"}));
    EXPECT_EQ(texts(result->get_row(2)), (std::vector<std::string>{"T2", "a2"}));
    EXPECT_EQ(texts(result->get_row(3)), (std::vector<std::string>{"T3", "a3"}));
    // The cell at row 1, column 2 of the source is now at row 2, column 1, and its background has
    // moved with it.
    EXPECT_EQ(result->get_row(2)[1]->get_background(), RDB_COLOR_HIGHLIGHT);
    // The source keeps its three rows, so source and result are deleted separately.
    EXPECT_EQ(source->get_number_of_rows(), 3u);
    delete result;
    delete source;
}

TEST(RptTableKit, TransposingALargeTableKeepsEveryCell) {
    // Past the forty rows and hundred cells of a fixed staging grid.
    RDB_TABLE_OBJECT* source = rdb_create_table("Large");
    // Each cell names its own row and column, so the cell "49:7" has to turn up in row 7 at index
    // 49.
    for (int r = 0; r < 50; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 120; ++c)
            row.push_back(std::to_string(r) + ":" + std::to_string(c));
        source->add_row(rdb_create_row(row));
    }
    RDB_TABLE_OBJECT* result = rpt_transpose_table(source);
    ASSERT_EQ(result->get_number_of_rows(), 120u);
    for (size_t c = 0; c < 120; ++c) {
        ASSERT_EQ(result->get_row(c).size(), 50u);
        EXPECT_EQ(result->get_cell_string(c, 49), "49:" + std::to_string(c));
    }
    delete result;
    delete source;
}

// Adds nothing to the fixture, which supplies the m_facade that a collector needs. The class gives
// these tests a suite name of their own.
class RptUsageRows : public kv_test_support::RPT_REPORT_FIXTURE {};

TEST_F(RptUsageRows, UsageRowsShowNothingToCountOnlyWhenAskedTo) {
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    // The last argument decides about 0 of 0: false gives no row at all, true gives the row with
    // "0 / 0 ( -- )" expected below.
    EXPECT_EQ(collector.new_usage_row("Pins", 0, 0, false, false), nullptr);
    struct CASE {
        int used;
        int available;
        // True puts the share into a third cell of its own, false keeps it in parentheses behind
        // the counts in the second cell.
        bool separate;
        std::vector<std::string> cells;
    };
    const CASE cases[] = {
        {0, 0, false, {"Pins", "0 / 0 ( -- )"}},
        {3, 10, true, {"Pins", "3 / 10", "30 %"}},
        {3, 10, false, {"Pins", "3 / 10 ( 30 % )"}},
    };
    for (const CASE& c : cases) {
        RDB_TABLE_ROW* row = collector.new_usage_row("Pins", c.used, c.available, c.separate, true);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(texts(*row), c.cells);
        for (RDB_TABLE_ELEMENT* cell : *row)
            delete cell;
        delete row;
    }
    // separate_percentage is left at its default. With 7 used and nothing available there is no
    // share to show, so the row has two cells.
    RPT_USAGE_RECORD record;
    record.used = 7;
    record.available = 0;
    record.label = "Blocks";
    RDB_TABLE_ROW* row = collector.new_usage_row_from_record(record);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(texts(*row), (std::vector<std::string>{"Blocks", "7"}));
    for (RDB_TABLE_ELEMENT* cell : *row)
        delete cell;
    delete row;
}

TEST_F(RptUsageRows, UsageRecordsTakeTheDeviceOfferAndCapUnlessAllowed) {
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    const auto element = static_cast<DEV_ELEMENT_ENUM>(262);
    // Asking the device for its offer keeps the test free of a fixed block count. The value
    // offered + 5 is then sure to lie above the limit.
    const int offered = CUT_RPT_UTILITY::get_dev_elements_available(element);
    RPT_USAGE_RECORD record;
    collector.set_usage(record, "RAM", offered + 5, element, false);
    EXPECT_EQ(record.label, "RAM");
    EXPECT_EQ(record.used, offered);
    EXPECT_EQ(record.available, offered);
    // With true as the last argument the use may exceed the offer, so the same request is no
    // longer cut down to it.
    collector.set_usage(record, "RAM", offered + 5, element, true);
    EXPECT_EQ(record.used, offered + 5);
    collector.set_usage_with_element_label(record, 2, element);
    EXPECT_EQ(record.label, "RAM blocks");
    EXPECT_EQ(record.used, 2);
    // No counting has been started on this collector, so the element's counter gives 0 and
    // replaces the 2 set before.
    collector.set_usage_from_counter_with_element_label(record, element);
    EXPECT_EQ(record.label, "RAM blocks");
    EXPECT_EQ(record.used, 0);
    collector.set_transceiver_usage(record, element, true);
    EXPECT_EQ(record.available, offered);
    EXPECT_FALSE(record.separate_percentage);
}

}  // namespace rpt_table_kit_test
