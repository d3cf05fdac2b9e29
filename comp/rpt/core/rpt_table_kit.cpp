/*
 * Builds report table rows from text, numbers and instance names, and formats the numbers shown in
 * them. Rows and cells are raw heap objects: the free functions return rows for the caller to pass
 * on, while the row utility collects cells in a pending row until add_to_table hands it over.
 * Transposing copies text and colours into a staging grid and builds fresh rows from that. Count
 * rows and usage texts share one formatter, which groups digits in threes.
 */
#include "core/rpt_table_kit.h"

#include <algorithm>
#include <cstdio>

#include "rpt_assert.h"

namespace {

std::string format_in_base(int64_t value, int base) {
    if (base < 2 || base > 36)
        base = 10;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t value defined, since its magnitude
    // does not fit in the signed type.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    // The body runs once even for zero, which therefore prints as 0 and not as empty text.
    do {
        const int digit = static_cast<int>(magnitude % static_cast<uint64_t>(base));
        digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

struct TRANSPOSE_CELL {
    std::string text;
    RPT_COLOR_PAIR colors;
};

}  // namespace

// Frees a pending row that was never handed to a table, cells first.
RPT_TABLE_ROW_UTILITY::~RPT_TABLE_ROW_UTILITY() {
    if (m_row == nullptr)
        return;
    for (RDB_TABLE_ELEMENT* element : *m_row)
        delete element;
    delete m_row;
}

// Takes over the element, and creates the row on the first cell, so a utility without cells holds
// no row.
void RPT_TABLE_ROW_UTILITY::add_element(RDB_TABLE_ELEMENT* element) {
    RPT_ASSERT(element != NULL);
    if (m_row == nullptr)
        m_row = new RDB_TABLE_ROW;
    m_row->push_back(element);
}

void RPT_TABLE_ROW_UTILITY::add_string_cell(const std::string& text) {
    add_element(new RDB_TABLE_STRING_ELEMENT(text));
}

void RPT_TABLE_ROW_UTILITY::add_text_cell(const char* text) {
    add_element(new RDB_TABLE_STRING_ELEMENT(text != nullptr ? text : ""));
}

void RPT_TABLE_ROW_UTILITY::add_int_cell(int value) {
    add_element(new RDB_TABLE_INT_ELEMENT(value));
}

void RPT_TABLE_ROW_UTILITY::add_iname_cell(const HDB_INSTANCE_NAME* iname) {
    add_element(rdb_create_table_element_from_iname(iname));
}

void RPT_TABLE_ROW_UTILITY::add_text_cells(int count, const char* const* texts) {
    for (int i = 0; i < count; ++i)
        add_text_cell(texts[i]);
}

RDB_TABLE_OBJECT* RPT_TABLE_ROW_UTILITY::add_to_table(RDB_TABLE_OBJECT* table) {
    if (m_row != nullptr) {
        table->add_row(m_row);
        // Forgetting the row keeps the destructor from deleting what the table now holds, and lets
        // the next cell start a new row.
        m_row = nullptr;
    }
    return table;
}

RDB_TABLE_ROW* rpt_new_blank_row() {
    return rpt_new_two_cell_row(" ", " ");
}

RDB_TABLE_ROW* rpt_new_two_cell_row(const std::string& name, const std::string& value) {
    auto* row = new RDB_TABLE_ROW;
    RPT_ASSERT(row != NULL);
    row->push_back(new RDB_TABLE_STRING_ELEMENT(name));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(value));
    return row;
}

RDB_TABLE_ROW* rpt_new_count_row(const std::string& label, int count, int base) {
    return rpt_new_two_cell_row(label, rpt_format_with_separators(count, base));
}

RDB_TABLE_ROW* rpt_new_string_row(const std::vector<std::string>& texts) {
    auto* row = new RDB_TABLE_ROW;
    RPT_ASSERT(row != NULL);
    row->reserve(texts.size());
    for (const std::string& text : texts)
        row->push_back(new RDB_TABLE_STRING_ELEMENT(text));
    return row;
}

RDB_TABLE_ROW* rpt_new_colored_string_row(const std::vector<std::string>& texts,
                                          const std::vector<RPT_COLOR_PAIR>& colors) {
    // The loop indexes both vectors by text position, so they must be equally long.
    RPT_ASSERT_TEXT(texts.size() == colors.size(), "String vec & color vec size mismatch");
    auto* row = new RDB_TABLE_ROW;
    RPT_ASSERT(row != NULL);
    row->reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* e = new RDB_TABLE_STRING_ELEMENT(texts[i]);
        RPT_ASSERT(e != NULL);
        e->set_foreground(colors[i].foreground);
        e->set_background(colors[i].background);
        row->push_back(e);
    }
    return row;
}

RDB_TABLE_OBJECT* rpt_new_table_object(const std::string& name) {
    auto* table_object = new RDB_TABLE_OBJECT(name);
    RPT_ASSERT(table_object != NULL);
    return table_object;
}

RDB_TABLE_OBJECT* rpt_transpose_table(const RDB_TABLE_OBJECT* table) {
    RDB_TABLE_OBJECT* new_table = rdb_create_table(table->get_name());
    RPT_ASSERT(new_table != NULL);
    // The staging grid is sized to the source: grid row c holds the source's cells of column c.
    const size_t source_rows = table->get_number_of_rows();
    size_t grid_rows = 0;
    for (const RDB_TABLE_ROW* row : *table)
        grid_rows = std::max(grid_rows, row->size());
    // Rows may differ in length, so the grid is as wide as the longest one; short rows and null
    // cells leave empty text behind.
    std::vector<std::vector<TRANSPOSE_CELL>> grid(grid_rows, std::vector<TRANSPOSE_CELL>(source_rows));
    for (size_t r = 0; r < source_rows; ++r) {
        const RDB_TABLE_ROW& row = table->get_row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c] == nullptr)
                continue;
            grid[c][r] = {row[c]->get_string(), {row[c]->get_foreground(), row[c]->get_background()}};
        }
    }
    for (const std::vector<TRANSPOSE_CELL>& grid_row : grid) {
        // A source column with an empty top cell ends the new table, and the columns after it are
        // left out too.
        if (grid_row.empty() || grid_row[0].text.empty())
            break;
        std::vector<std::string> texts;
        std::vector<RPT_COLOR_PAIR> colors;
        for (const TRANSPOSE_CELL& cell : grid_row) {
            // The first empty cell ends this row, so later cells never shift into the wrong
            // position.
            if (cell.text.empty())
                break;
            texts.push_back(cell.text);
            colors.push_back(cell.colors);
        }
        new_table->add_row(rpt_new_colored_string_row(texts, colors));
    }
    return new_table;
}

std::string rpt_format_with_separators(int64_t value, int base) {
    const std::string text = format_in_base(value, base);
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    std::string result = text;
    // Commas go in from the right, so offsets further left stay valid: 1234567 becomes 1234,567
    // and then 1,234,567. The sign is not counted, so -123 gets no comma.
    for (size_t digits = text.size() - sign; digits > 3;) {
        digits -= 3;
        result.insert(sign + digits, ",");
    }
    return result;
}

std::pair<std::string, std::string> rpt_format_usage(int used, int available) {
    const std::string used_text = rpt_format_with_separators(used, 10);
    char buffer[64];
    if (available > 0) {
        const std::string usage = used_text + " / " + rpt_format_with_separators(available, 10);
        const double share = static_cast<double>(used) / static_cast<double>(available) * 100.0;
        // A small non-zero use must not read as zero: 1 of 200 gives < 1 %, while 0 of 200 gives 0
        // %.
        if (used != 0 && share < 1.0)
            return {usage, "< 1 %"};
        // Any share of two ints fits in 64 bits.
        std::snprintf(buffer, sizeof buffer, "%lld %%", static_cast<long long>(share + 0.5));
        // Adding a half before the cast rounds to nearest, so 2 of 3 gives 67 %.
        return {usage, buffer};
    }
    // A negative capacity is no capacity to compare against.
    if (used != 0 || available < 0)
        return {used_text, ""};
    return {"0 / 0", "--"};
}

// Without a percentage the brackets are dropped: 5 of 0 gives 5, while 0 of 0 gives 0 / 0 ( -- ).
std::string rpt_format_usage_with_percentage(int used, int available) {
    auto [usage, percentage] = rpt_format_usage(used, available);
    if (percentage.empty())
        return usage;
    return usage + " ( " + percentage + " )";
}
