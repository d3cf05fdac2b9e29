// The transceiver parameter tables and the attribute-category table that picks and names their
// parameters.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_constra.h"
#include "tables/rpt_periphery_tables.h"

namespace {

constexpr const char* rpt_unit_path = "comp/rpt/tables/rpt_collector_mz_tvl_tables.cpp";

constexpr const char* k_attr_cat_folder = "attr_cat_tables";
constexpr size_t k_attr_cat_fields = 12;
enum : size_t { FIELD_ELEMENT = 2, FIELD_PARAMETER = 3, FIELD_CATEGORY = 11 };

bool is_blank_byte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// One line of a category source into the table (the first occurrence of a key stays).
void parse_attr_cat_line(const std::string& line, const std::string& source, int line_number,
                         RPT_ATTR_CAT_TABLE& table) {
    const std::string trimmed = rpt_trim_line(line);
    if (trimmed.empty())
        return;
    const std::vector<std::string> fields = rpt_split_string(trimmed, ",", false);
    if (fields.size() < k_attr_cat_fields) {
        rpt_debug_printf(2, "Attribute category table %s line %d has fewer than %zu fields: skipped",
                         source.c_str(), line_number, k_attr_cat_fields);
        return;
    }
    table.emplace(std::make_pair(fields[FIELD_ELEMENT], fields[FIELD_PARAMETER]), fields[FIELD_CATEGORY]);
}

void parse_attr_cat_stream(std::istream& in, const std::string& source, RPT_ATTR_CAT_TABLE& table) {
    std::string line;
    for (int line_number = 1; std::getline(in, line); ++line_number)
        parse_attr_cat_line(line, source, line_number, table);
}

void load_attr_cat_device_database(RPT_ATTR_CAT_TABLE& table) {
    try {
        const std::unique_ptr<CONSTRA::PROJECT_STORAGE> storage =
            CONSTRA::load_device_database_for_current_device();
        if (storage == nullptr)
            return;
        for (const std::string& entry : storage->list_files(k_attr_cat_folder)) {
            const std::unique_ptr<std::istream> in = storage->open_file(entry);
            parse_attr_cat_stream(*in, entry, table);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

}  // namespace

std::string rpt_trim_line(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && is_blank_byte(text[first]))
        ++first;
    while (last > first && is_blank_byte(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> rpt_split_string(const std::string& text, const std::string& delimiters,
                                          bool skip_empty) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(delimiters, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!skip_empty || !piece.empty())
            pieces.push_back(std::move(piece));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

RPT_ATTR_CAT_TABLE rpt_load_attr_cat_tables() {
    RPT_ATTR_CAT_TABLE table;
    const std::string path = cfg_get_value("bcm_attr_table_fpath");
    if (!path.empty()) {
        std::ifstream in(path);
        if (in)
            parse_attr_cat_stream(in, path, table);
        return table;
    }
    load_attr_cat_device_database(table);
    return table;
}
