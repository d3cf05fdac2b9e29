// The report's table kit: a row builder, row and table constructors, transposition, usage records and
// their usage and percentage texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store_rdb.h"

class HDB_INSTANCE_NAME;

// Builds one row cell by cell and hands it to a table; a row still held at destruction is deleted.
class RPT_TABLE_ROW_UTILITY {
  public:
    RPT_TABLE_ROW_UTILITY() = default;
    virtual ~RPT_TABLE_ROW_UTILITY();
    RPT_TABLE_ROW_UTILITY(const RPT_TABLE_ROW_UTILITY&) = delete;
    RPT_TABLE_ROW_UTILITY& operator=(const RPT_TABLE_ROW_UTILITY&) = delete;

    void add_element(RDB_TABLE_ELEMENT* element);
    void add_string_cell(const std::string& text);
    void add_text_cell(const char* text);
    void add_int_cell(int value);
    void add_iname_cell(const HDB_INSTANCE_NAME* iname);
    void add_text_cells(int count, const char* const* texts);
    // Hands the row to the table (nothing without cells) and forgets it; returns the table.
    RDB_TABLE_OBJECT* add_to_table(RDB_TABLE_OBJECT* table);

  private:
    RDB_TABLE_ROW* m_row = nullptr;
};

struct RPT_COLOR_PAIR {
    RDB_COLOR_NAME foreground = RDB_COLOR_NONE;
    RDB_COLOR_NAME background = RDB_COLOR_NONE;
};

struct RPT_USAGE_RECORD {
    std::string label;
    int32_t used = 0;
    int32_t available = 0;
    bool separate_percentage = false;
};

RDB_TABLE_ROW* rpt_new_blank_row();
RDB_TABLE_ROW* rpt_new_two_cell_row(const std::string& name, const std::string& value);
RDB_TABLE_ROW* rpt_new_count_row(const std::string& label, int count, int base);
RDB_TABLE_ROW* rpt_new_string_row(const std::vector<std::string>& texts);
RDB_TABLE_ROW* rpt_new_colored_string_row(const std::vector<std::string>& texts,
                                          const std::vector<RPT_COLOR_PAIR>& colors);
RDB_TABLE_OBJECT* rpt_new_table_object(const std::string& name);
// The items in the order a stable sort by their texts gives, with one text lookup per item and the result
// sized once: rows made in this order are in the table's sorted order, so they are freed in the order
// they were made.
template <class ITEM, class TEXT_OF>
std::vector<ITEM> rpt_stable_order_by_text(const std::vector<ITEM>& items, TEXT_OF text_of) {
    std::map<std::string, size_t> place;  // each text's count, then its first position
    std::vector<size_t*> slot_of;
    slot_of.reserve(items.size());
    for (const ITEM& item : items) {
        size_t& count = place.try_emplace(text_of(item), 0).first->second;
        ++count;
        slot_of.push_back(&count);
    }
    size_t next = 0;
    for (auto& entry : place)
        next += std::exchange(entry.second, next);
    std::vector<ITEM> ordered(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        ordered[(*slot_of[i])++] = items[i];
    return ordered;
}
// A new table of the source's name whose rows are the source's columns, colours kept; an empty cell
// ends its transposed row, an empty title cell ends the table. The source stays the caller's.
RDB_TABLE_OBJECT* rpt_transpose_table(const RDB_TABLE_OBJECT* table);

// Groups of three digits separated by ",".
std::string rpt_format_with_separators(int64_t value, int base);
// The usage text and the percentage text.
std::pair<std::string, std::string> rpt_format_usage(int used, int available);
std::string rpt_format_usage_with_percentage(int used, int available);
