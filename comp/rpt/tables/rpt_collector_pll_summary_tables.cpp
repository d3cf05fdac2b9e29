// The PLL and counter summary and the PLL delay chain table: one block of (label, value) rows per PLL
// of the atom walk.
#include <memory>

#include "core/rpt_collector.h"
#include "core/rpt_table_kit.h"
#include "core_gen.h"
#include "rpt_assert.h"
#include "tables/rpt_pll_readers.h"

namespace {

// A new table with its first row of two empty texts.
std::unique_ptr<RDB_TABLE_OBJECT> new_pll_table(const char* name) {
    // The table is owned from the moment it is made, so it is freed if anything after this raises
    // an error.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object(name));
    RPT_ASSERT_TEXT(table.get() != NULL, "table_object != NULL");
    // Both PLL tables open with this empty row, so it is there even when the netlist has no PLL.
    table->add_row(rpt_new_two_cell_row("", ""));
    return table;
}

}  // namespace

// Walks the flattened netlist once and lets the atom type choose the block. Blocks therefore
// appear in walk order, without sorting or grouping by kind.
RDB_OBJECT* RPT_COLLECTOR::collect_pll_and_counter_summary() {
    // Held until returned, so an internal error that unwinds leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table = new_pll_table(RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME);
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        switch (atom->get_atom_type()) {
            case CDB_ATOM_TYPE_IOPLL:
                add_iopll_usage_rows(atom, table.get());
                break;
            case CDB_ATOM_TYPE_IOPLL_COMPENSATED:
                add_compensated_iopll_usage_rows(atom, table.get());
                break;
            // These two types share one block, which tells I/O PLLs and CMU fPLLs apart by asking
            // the atom.
            case CDB_ATOM_TYPE_FRACTIONAL_PLL:
            case CDB_ATOM_TYPE_GENERAL_PLL:
                add_fabric_pll_usage_rows(atom, table.get());
                break;
            default:
                break;
        }
    }
    // Ownership passes to the caller here. The builders above only borrow the table.
    return table.release();
}

RDB_OBJECT* RPT_COLLECTOR::collect_pll_delay_chain() {
    std::unique_ptr<RDB_TABLE_OBJECT> table = new_pll_table(RDB_PLL_DELAY_CHAIN_TABLE_NAME);
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        // Both tests must hold: the atom must be an I/O PLL and also have one of the two types
        // below. Atoms of type CDB_ATOM_TYPE_IOPLL get no block in this table.
        if (!atom->is_iopll())
            continue;
        const CDB_ATOM_TYPE type = atom->get_atom_type();
        if (type == CDB_ATOM_TYPE_IOPLL_COMPENSATED || type == CDB_ATOM_TYPE_GENERAL_PLL)
            add_pll_delay_chain_rows(atom, table.get());
    }
    return table.release();
}

void RPT_COLLECTOR::add_pll_delay_chain_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table) {
    std::string text = "N/A";
    table->add_row(rpt_new_two_cell_row(rpt_pll_name(atom), ""));
    rpt_get_iopll_delay_chain_text(atom, text);
    table->add_row(rpt_new_two_cell_row("    -- Delay Chain Setting", text));
    // Only the frequency attribute of each counter is passed on, because it is needed to decide
    // whether the counter is in use.
    for (uint16_t counter = 0; counter < 9; ++counter)
        add_pll_counter_delay_chain_rows(atom, table, rpt_iopll_counter_attributes(counter).frequency,
                                         counter);
    table->add_row(rpt_new_two_cell_row("", ""));
}

void RPT_COLLECTOR::add_pll_counter_delay_chain_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                                     unsigned frequency_attribute, uint16_t counter) {
    // Repeats the caller's test, so that the function also adds nothing when it is called for
    // another kind of atom.
    if (!atom->is_iopll())
        return;
    const CDB_ATOM_OTERM* oterm = rpt_pll_counter_oterm(atom, counter);
    std::string frequency = "N/A";
    rpt_get_iopll_time_attribute_text(atom, static_cast<CGA_TIME_DATA_ENUM>(frequency_attribute), frequency);
    // The same test as in the summary, on the same kind of inputs. It runs before the heading so
    // that unused counters leave no trace.
    if (!rpt_pll_counter_in_use(oterm, frequency))
        return;
    table->add_row(rpt_new_two_cell_row("    -- PLL Output Counter " + gen_itoa(counter, 10), ""));
    rpt_add_pll_counter_delay_chain_settings(atom, table, counter);
}

// Shared by both tables. It writes no heading and does not test whether the counter is in use, so
// the caller must have done both.
void rpt_add_pll_counter_delay_chain_settings(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                              unsigned counter) {
    std::string text = "N/A";
    rpt_get_pll_c_counter_delay_chain_text(atom, static_cast<int>(counter), text);
    table->add_row(rpt_new_two_cell_row("            -- C Counter Delay Chain Setting", text));
    // The LVDS row appears only for counters that use that chain. Others end after the C counter
    // row.
    if (rpt_pll_counter_uses_lvds_delay_chain(atom, static_cast<int>(counter))) {
        rpt_get_pll_lvds_delay_chain_text(atom, static_cast<int>(counter), text);
        table->add_row(rpt_new_two_cell_row("            -- LVDS Delay Chain Setting", text));
    }
}
