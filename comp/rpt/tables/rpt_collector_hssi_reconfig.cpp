// The transceiver reconfiguration summary: the log database's reconfiguration location cells, by
// component and interface.
#include <array>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_logdb.h"

namespace {

// Lays the reconfiguration cells of the log database out as an indented table of components,
// interfaces and cells. The reader copies matching log entries into fixed-size string arrays, and
// the collector walks them once, adding a heading row where the component key or the interface
// differs from the previous cell's. Grouping thus rests on log order alone: a component whose
// cells are not adjacent is headed again.
constexpr int k_log_kind_reconfig_cell = 20;

// The values index an entry's strings directly, so their order is that of the log record;
// FIELD_COUNT also sizes the array.
enum : size_t {
    FIELD_COMPONENT_KEY = 0,
    FIELD_COMPONENT = 1,
    FIELD_INTERFACE = 2,
    FIELD_INTERFACE_TYPE = 3,
    FIELD_CELL_TYPE = 4,
    FIELD_CELL_NAME = 5,
    FIELD_COUNT = 6
};

using RPT_RECONFIG_CELL = std::array<std::string, FIELD_COUNT>;

// The first six fields of every reconfiguration cell record, in log order (a short record's missing
// fields empty).
std::vector<RPT_RECONFIG_CELL> read_reconfig_cells() {
    std::vector<RPT_RECONFIG_CELL> cells;
    // Loading has to come before get_database(), whose null result is treated as a log without
    // cells.
    LOGDB_DATABASE::load_database();
    const LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
    if (log == nullptr) {
        rpt_debug_printf(2, "Could not open logdb.");
        return cells;
    }
    for (int i = 0; i < log->get_number_of_entries(); ++i) {
        const LOGDB_DATABASE_ENTRY& entry = log->get_entry(i);
        if (entry.kind != k_log_kind_reconfig_cell)
            continue;
        // The reference holds only until the next emplace_back, so it is used within this
        // iteration alone.
        RPT_RECONFIG_CELL& cell = cells.emplace_back();
        for (size_t f = 0; f < FIELD_COUNT && f < entry.strings.size(); ++f)
            cell[f] = entry.strings[f];
    }
    return cells;
}

}  // namespace

RDB_OBJECT* RPT_COLLECTOR::collect_reconfig_summary() {
    const std::vector<RPT_RECONFIG_CELL> cells = read_reconfig_cells();
    rpt_debug_printf(2, "number of reconfig location cell elements == %d", static_cast<int>(cells.size()));
    // Without cells there is no table at all, not one with only a title row.
    if (cells.empty())
        return nullptr;
    RDB_TABLE_OBJECT* table_object = rpt_new_table_object(RDB_HSSI_RECONFIG_TABLE_NAME);
    RPT_ASSERT(table_object != NULL);
    table_object->add_row(
        rpt_new_string_row({RDB_HSSI_RECONFIG_INTERFACE_COMPONENT, RDB_HSSI_RECONFIG_INTERFACE_TYPE,
                            RDB_HSSI_RECONFIG_INTERFACE_NAME}));
    std::string component_key;
    std::string interface_name;
    // Cells with component and interface A/x, A/x, A/y, B/y give two component rows, three
    // interface rows and four cell rows.
    for (const RPT_RECONFIG_CELL& cell : cells) {
        const bool new_component = cell[FIELD_COMPONENT_KEY] != component_key;
        if (new_component) {
            component_key = cell[FIELD_COMPONENT_KEY];
            table_object->add_row(rpt_new_string_row({cell[FIELD_COMPONENT], "", ""}));
        }
        // A new component opens its interface anew, even under the name the last one had.
        if (new_component || cell[FIELD_INTERFACE] != interface_name) {
            interface_name = cell[FIELD_INTERFACE];
            table_object->add_row(rpt_new_string_row(
                {std::string("    -- ") + RDB_HSSI_RECONFIG_INTERFACE + " " + interface_name,
                 cell[FIELD_INTERFACE_TYPE], ""}));
        }
        table_object->add_row(rpt_new_string_row({std::string("         -- ") + RDB_HSSI_RECONFIG_CELL,
                                                  cell[FIELD_CELL_TYPE], cell[FIELD_CELL_NAME]}));
    }
    return table_object;
}
