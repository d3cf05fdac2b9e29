// The resource usage summary: the counts of its netlist walk, the label levels of its rows and the
// per-atom measures the walk applies.
#pragma once

#include <set>
#include <string>

#include "store_cdb_atom.h"

// Counts gathered by the summary's one walk over the atom netlist.
struct RPT_USAGE_SUMMARY_COUNTS {
    int atoms = 0;
    int64_t total_fanout = 0;
    int max_fanout = 0;
    const CDB_ATOM_NODE* max_fanout_atom = nullptr;
    int highest_non_global_fanout = 0;
    int global_signals = 0;
    int io_registers = 0;
    int registers = 0;
    int virtual_pins = 0;
    bool bit2_seen = false;
    int multiplier_mode_cells = 0;
    int user_inserted_cells = 0;
    int clock_pins = 0;
    int dedicated_input_pins = 0;
    std::set<int> clock_pin_keys;
    int clock_regions[5] = {};
    bool estimator_ready = false;
    int block_counts[3] = {};
    double average_fanout = 0.0;
};

// A label at level 1..3: that many RDB_TAB texts, RDB_INDENT and the text.
std::string rpt_summary_label(int level, const std::string& text);

// The fan-out of the output term that reaches no global input directly (0 when it does or when the term
// has no destination); every destination reached adds 1 to all. Router-created wires are walked
// through.
int rpt_get_non_global_fanout(const CDB_ATOM_OTERM* oterm, int& all);

// The registers an atom brings: none for a virtual pin, an I/O atom's packed registers, one for a
// registered logic cell or a register cell.
int rpt_get_register_count_of_atom(const CDB_ATOM_NODE* atom);
