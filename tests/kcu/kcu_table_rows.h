// The cell texts of a report table, row by row, for comparing whole tables in tests.
#pragma once

#include <string>
#include <vector>

#include "store_rdb.h"

namespace kcu_table_rows {

using ROWS = std::vector<std::vector<std::string>>;

// None for a null object or one that is not a table.
inline ROWS rows_of(const RDB_OBJECT* object) {
    ROWS rows;
    const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(object);
    for (size_t r = 0; table != nullptr && r < table->get_number_of_rows(); ++r) {
        std::vector<std::string> cells;
        for (const RDB_TABLE_ELEMENT* e : table->get_row(r))
            cells.push_back(e->get_string());
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace kcu_table_rows
