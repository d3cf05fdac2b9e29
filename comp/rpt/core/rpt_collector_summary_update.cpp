// The resource usage summary's refresh: the register and wire-LUT rows already in the table recounted
// from the current netlist and placement, found by their labels.
#include <optional>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_usage_summary.h"
#include "kcl_vepi.h"
#include "rpt_assert.h"
#include "rpt_common.h"

namespace {

// Replaces the row's cell when the row has it.
void set_cell_if_present(RDB_TABLE_ROW& row, size_t column, const std::string& text) {
    // A row too short for the column is left as it is, so a row without a percentage cell keeps
    // its width.
    if (column >= row.size())
        return;
    // The row holds raw pointers to its cells, so the old element is freed before its slot is
    // overwritten; otherwise it would leak.
    delete row[column];
    row[column] = new RDB_TABLE_STRING_ELEMENT(text);
}

struct RPT_REGISTER_ENTRY {
    const char* label;
    int count;
};

}  // namespace

// Builds a list of label and count pairs, then writes each count into the rows whose first cell
// contains that label. No row is added, so a label absent from the table is passed over.
void RPT_COLLECTOR::update_register_rows(RDB_TABLE_OBJECT* table,
                                         const CUT_RPT_ATOM_STATS* shared_stats) const {
    RPT_ASSERT(m_atom_netlist != nullptr);
    CUT_RPT_ATOM_LOCATIONS locations(m_atom_netlist);
    bool clustered = false;
    choose_atom_locations(locations, clustered);
    std::optional<CUT_RPT_ATOM_STATS> own_stats;
    // Statistics are built here when the caller shares none. The optional keeps them alive for as
    // long as the reference below is used.
    if (shared_stats == nullptr)
        own_stats.emplace(m_atom_netlist, m_base_device_family);
    const CUT_RPT_ATOM_STATS& stats = shared_stats != nullptr ? *shared_stats : *own_stats;
    const DEV_BASIC_INFO* basic_info = m_dev_device != nullptr ? m_dev_device->get_basic_info() : nullptr;
    RPT_ASSERT(basic_info != NULL);
    const int half_capacity = rpt_get_alm_capacity(basic_info).half_registers;
    CUT_RPT_ALE_COUNT ale_count;
    ale_count.update_ale_counts_from_placement(m_atom_netlist, locations, m_base_device_family, m_namespace);

    const int primary = ale_count.get_primary_register_count();
    const int secondary = ale_count.get_secondary_register_count();
    std::vector<RPT_REGISTER_ENTRY> entries;
    rpt_debug_printf(2, "Primary ff count: %d", primary);
    entries.push_back({RDB_LU_FF_BY_TYPE_PRIM, primary});
    rpt_debug_printf(2, "Secondary ff count: %d", secondary);
    entries.push_back({RDB_LU_FF_BY_TYPE_SEC, secondary});
    int total = stats.get_lab_dff_count();
    if (VEPI::is_vepi_family(m_base_device_family)) {
        const int control = ale_count.get_control_circuitry_register_count();
        const int vepi = CUT_RPT_UTILITY::get_vepi_registers_used(m_atom_netlist);
        rpt_debug_printf(2, "bypass ff count: %d", control);
        entries.push_back({RDB_LU_CONTROL_CIRCUITRY_FOR_POWER, control});
        rpt_debug_printf(2, "vepi ff count: %d", vepi);
        entries.push_back({RDB_LU_FF_BY_TYPE_VEPI, vepi});
        // VEPI families replace the statistics' total with a sum that leaves out the control
        // registers: 100 primary, 20 secondary, 5 vepi and 7 control give 125.
        total = primary + secondary + vepi;
    }
    rpt_debug_printf(2, "total ff count: %d", total);
    entries.push_back({RDB_LU_FF_LOGIC_REGISTERS, total});

    for (RDB_TABLE_ROW* row : *table) {
        if (row->empty())
            continue;
        const std::string first = (*row)[0]->get_string();
        for (const RPT_REGISTER_ENTRY& entry : entries) {
            // The label may stand anywhere in the cell, so indentation does not matter. The first
            // entry that matches wins, which makes the order of the list count if one label
            // contains another.
            if (first.find(entry.label) == std::string::npos)
                continue;
            rpt_debug_printf(2, "Row matches %s", entry.label);
            rpt_debug_printf(2, "Setting count to %d", entry.count);
            if (entry.label == RDB_LU_FF_BY_TYPE_PRIM || entry.label == RDB_LU_FF_BY_TYPE_SEC) {
                // The primary and secondary rows share one denominator, half of the register
                // capacity, and fill two cells. The other entries fill column 1 alone.
                auto [usage, percentage] = rpt_format_usage(entry.count, half_capacity);
                set_cell_if_present(*row, 1, usage);
                set_cell_if_present(*row, 2, percentage);
            } else {
                set_cell_if_present(*row, 1, rpt_format_with_separators(entry.count, 10));
            }
            break;
        }
    }
}

void RPT_COLLECTOR::update_wire_lut_rows(RDB_TABLE_OBJECT* table,
                                         const CUT_RPT_ATOM_STATS* shared_stats) const {
    RPT_ASSERT(m_atom_netlist != nullptr);
    // With BBIC partitions in the design the row keeps the value it has.
    if (!rpt_design_without_bbic_partitions())
        return;
    const int count = shared_stats != nullptr
                          ? wire_lut_count(*shared_stats)
                          : wire_lut_count(CUT_RPT_ATOM_STATS(m_atom_netlist, m_base_device_family));
    const std::string label = std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT;
    for (RDB_TABLE_ROW* row : *table) {
        // The empty test comes first because cell 0 is read next. The loop does not stop at a
        // match, so each row with the label gets the count.
        if (row->empty() || (*row)[0]->get_string().find(label) == std::string::npos)
            continue;
        rpt_debug_printf(2, "Row matches %s", label.c_str());
        rpt_debug_printf(2, "Setting count to %d", count);
        set_cell_if_present(*row, 1, std::to_string(count));
    }
}
