// The global and other fast signals summary: built from the early global-signal detail table that the
// fitter leaves in the results folder, one row per record of that table.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "core/rpt_collector.h"
#include "devstore_dev.h"
#include "rpt_assert.h"
#include "rpt_manager_sys.h"

namespace {

// Checks the early global-signal detail table against the atom netlist and condenses it into a
// summary table. The detail rows are key and value pairs, and a record is a run of rows closed by
// an empty key or by the end of the table. Both fill functions scan the rows once, remember the
// row number of each key they need, and on the closing row turn those numbers into one summary row
// and forget them. The report mode and a device family trait choose between the annotated table
// and the two layouts.
constexpr int k_clock_region_layout_trait = 220;
// The largest size_t, which no row index reaches, so it can mark a field not yet met in the
// current record.
constexpr size_t ROW_UNKNOWN = static_cast<size_t>(-1);

// A detail row's key and value; a missing cell reads "".
std::string detail_key(const RDB_TABLE_OBJECT& table, size_t row) {
    return table.get_cell_string(row, 0);
}
std::string detail_value(const RDB_TABLE_OBJECT& table, size_t row) {
    return table.get_cell_string(row, 1);
}

// Whether row i ends a record: an empty key or the last row.
bool ends_record(const RDB_TABLE_OBJECT& table, size_t row, const std::string& key) {
    // The last row may hold a field and close its record at once, so callers store the row's key
    // first and ask this afterwards. In a table of 9 rows, row 8 ends a record whatever its key
    // is.
    return key.empty() || row + 1 == table.get_number_of_rows();
}

}  // namespace

// Resolves the value of each global buffer row to an atom and asserts that this atom is a clock
// buffer. A name that is not found, or that has no atom, is passed over, so only an atom of
// another kind trips the assertion.
void RPT_COLLECTOR::check_global_signal_details(RDB_OBJECT* detail) {
    // A null detail also casts to null, so an absent object and one that is not a table both end
    // here quietly.
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(detail);
    if (table == nullptr)
        return;
    if (get_report_mode() == CUT_RPT_REPORT_MODE::BBIC) {
        rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
        return;
    }
    for (size_t row = 0; row < table->get_number_of_rows(); ++row) {
        if (detail_key(*table, row) != RDB_DTL_ROW_GLOBAL_BUF)
            continue;
        // Asserted inside the loop, so a table without global buffer rows needs no netlist.
        RPT_ASSERT(m_atom_netlist != NULL);
        HDB_INSTANCE_NAME* top = m_atom_netlist->get_instance_name();
        HDB_INSTANCE_NAME* name =
            top != nullptr ? top->find_in_descendants(detail_value(*table, row), false, HDB_SCOPE_LINKED)
                           : nullptr;
        if (name == nullptr)
            continue;
        const CDB_ATOM_NODE* clkbuf_atom = m_atom_netlist->get_atom(name, CDB_TRAVERSE::FLATTEN);
        if (clkbuf_atom != nullptr)
            RPT_ASSERT(clkbuf_atom->is_clkbuf());
    }
}

// Returns null when the detail is not a table; otherwise the caller takes over ownership of the
// new summary through release().
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_global_and_other_fast_signals(RDB_OBJECT* detail) {
    const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(detail);
    if (table == nullptr)
        return nullptr;
    std::unique_ptr<RDB_TABLE_OBJECT> summary(rdb_create_table(RDB_GLOBAL_SIGNAL_SUMMARY_TABLE_NAME));
    // This test is wider than the one in check_global_signal_details: every mode but DEFAULT gets
    // an annotated table and no records.
    if (get_report_mode() != CUT_RPT_REPORT_MODE::DEFAULT)
        rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*summary);
    else if (DEV_FAMILY_MANAGER().test_trait_of(
                 m_base_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(k_clock_region_layout_trait)))
        fill_global_summary_by_clock_region(*table, *summary);
    else
        fill_global_summary_by_promotion(*table, *summary);
    summary->set_creator_module("FIT");
    return summary.release();
}

// Writes four columns, one for each key it looks for, and asserts that a record has all four.
void RPT_COLLECTOR::fill_global_summary_by_clock_region(const RDB_TABLE_OBJECT& detail,
                                                        RDB_TABLE_OBJECT& summary) {
    static const char* const k_titles[] = {RDB_NAME, RDB_TBLE_HDR_LOCATION, RDB_FANOUT, RDB_CLK_REGION_LOC};
    RPT_TABLE_ROW_UTILITY header;
    header.add_text_cells(4, k_titles);
    header.add_to_table(&summary);

    size_t row_index_signal_name = ROW_UNKNOWN, row_index_source_loc = ROW_UNKNOWN,
           row_index_fanout = ROW_UNKNOWN, row_index_clk_region = ROW_UNKNOWN;
    for (size_t i = 0; i < detail.get_number_of_rows(); ++i) {
        const std::string key = detail_key(detail, i);
        if (key == RDB_REC_NAME_HDR) {
            // The name row opens the record and drops the other three indices, so the name must
            // come before the fields that belong to it.
            row_index_signal_name = i;
            row_index_source_loc = row_index_fanout = row_index_clk_region = ROW_UNKNOWN;
        } else if (key == RDB_DTL_ROW_SOURCE_LOC) {
            row_index_source_loc = i;
        } else if (key == RDB_DTL_ROW_FANOUT) {
            row_index_fanout = i;
        } else if (key == RDB_DTL_ROW_CLK_REGION) {
            row_index_clk_region = i;
        }
        // Tested after the key was stored. With the name, location, fan-out and region in rows 0
        // to 3 and an empty key in row 4, row 4 closes the record with the indices 0, 1, 2 and 3.
        if (!ends_record(detail, i, key))
            continue;
        // An empty key with no record before it also gets this far, so records must be parted by a
        // single empty-key row.
        RPT_ASSERT(row_index_signal_name != ROW_UNKNOWN && row_index_source_loc != ROW_UNKNOWN &&
                   row_index_fanout != ROW_UNKNOWN && row_index_clk_region != ROW_UNKNOWN);
        RPT_TABLE_ROW_UTILITY row;
        for (size_t index :
             {row_index_signal_name, row_index_source_loc, row_index_fanout, row_index_clk_region})
            row.add_string_cell(detail_value(detail, index));
        row.add_to_table(&summary);
        row_index_signal_name = row_index_source_loc = row_index_fanout = row_index_clk_region = ROW_UNKNOWN;
    }
}

// Fills six columns from seven keys, as the last two keys compete for the final column.
void RPT_COLLECTOR::fill_global_summary_by_promotion(const RDB_TABLE_OBJECT& detail,
                                                     RDB_TABLE_OBJECT& summary) {
    static const char* const k_titles[] = {RDB_NAME,     RDB_TBLE_HDR_LOCATION,  RDB_FANOUT,
                                           RDB_SIG_TYPE, RDB_CLK_PROMOTION_TYPE, RDB_GLOBAL_RESOURCE_USED};
    RPT_TABLE_ROW_UTILITY header;
    header.add_text_cells(6, k_titles);
    header.add_to_table(&summary);

    // The record's row of each key, in the order of k_keys.
    static const char* const k_keys[] = {RDB_REC_NAME_HDR,
                                         RDB_DTL_ROW_SOURCE_LOC,
                                         RDB_DTL_ROW_FANOUT,
                                         RDB_DTL_ROW_GLOBAL_SIG_TYPE,
                                         RDB_DTL_ROW_PROMOTION_TYPE,
                                         RDB_DTL_ROW_GLOBAL_BUF_REGION,
                                         RDB_DTL_ROW_CONSTRAINED_REGION};
    constexpr size_t k_key_count = sizeof(k_keys) / sizeof(k_keys[0]);
    size_t rows[k_key_count];
    std::fill(rows, rows + k_key_count, ROW_UNKNOWN);
    for (size_t i = 0; i < detail.get_number_of_rows(); ++i) {
        const std::string key = detail_key(detail, i);
        // A key repeated within a record overwrites the earlier row. The name row clears nothing
        // here, so the keys of a record may come in any order.
        for (size_t k = 0; k < k_key_count; ++k)
            if (key == k_keys[k])
                rows[k] = i;
        if (!ends_record(detail, i, key))
            continue;
        // These positions, and 5 and 6 below, follow the order of k_keys; a key inserted anywhere
        // but at the end shifts them.
        const size_t row_index_signal_name = rows[0], row_index_source_loc = rows[1],
                     row_index_fanout = rows[2], row_index_signal_type = rows[3],
                     row_index_promotion_type = rows[4];
        // Only the first five keys are required; the two region keys may be absent.
        RPT_ASSERT(row_index_signal_name != ROW_UNKNOWN && row_index_source_loc != ROW_UNKNOWN &&
                   row_index_fanout != ROW_UNKNOWN && row_index_signal_type != ROW_UNKNOWN &&
                   row_index_promotion_type != ROW_UNKNOWN);
        RPT_TABLE_ROW_UTILITY row;
        for (size_t index :
             {row_index_signal_name, row_index_source_loc, row_index_fanout, row_index_signal_type})
            row.add_string_cell(detail_value(detail, index));
        row.add_text_cell(detail_value(detail, row_index_promotion_type) == RDB_VAL_REQUIRED_PROMOTION
                              ? RDB_VAL_REQUIRED
                              : RDB_VAL_AUTO);
        // The constrained region wins over the buffer region. With both present rows[6] is shown,
        // with only the buffer region rows[5], and with neither the cell reads as unassigned.
        if (rows[6] != ROW_UNKNOWN)
            row.add_string_cell(detail_value(detail, rows[6]));
        else if (rows[5] != ROW_UNKNOWN)
            row.add_string_cell(detail_value(detail, rows[5]));
        else
            row.add_text_cell(RDB_UNASSIGNED);
        row.add_to_table(&summary);
        std::fill(rows, rows + k_key_count, ROW_UNKNOWN);
    }
}
