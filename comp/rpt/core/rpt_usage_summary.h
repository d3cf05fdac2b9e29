// The resource usage summary: the counts of its netlist walk, the label levels of its rows and the
// per-atom measures the walk applies.
#pragma once

#include <set>
#include <string>

#include "devstore_dev.h"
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
    std::set<unsigned> clock_pin_keys;
    int clock_regions[5] = {};
    bool estimator_ready = false;
    int block_counts[3] = {};
    // Counts of single atom properties that share the walk: I/O PLLs (all, fabric-feeding, in an
    // I/O bank) and CDR PLLs of the unused-receiver-clock workaround.
    int iopll = 0;
    int fabric_iopll = 0;
    int io_bank_iopll = 0;
    int cdr_workaround_plls = 0;
    double average_fanout = 0.0;
};

// Capacities of an ALM-based device: its LABs, their ALMs, the ALMs' registers and half of them.
struct RPT_ALM_CAPACITY {
    int labs = 0;
    int alms = 0;
    int registers = 0;
    int half_registers = 0;
};
RPT_ALM_CAPACITY rpt_get_alm_capacity(const DEV_BASIC_INFO* info);
// Whether the design model holds the design of the empty name without BBIC partitions.
bool rpt_design_without_bbic_partitions();

// A label at level 1..3: that many RDB_TAB texts, RDB_INDENT and the text.
std::string rpt_summary_label(int level, const std::string& text);

// The fan-out of the output term that reaches no global input directly (0 when it does or when the term
// has no destination); every destination reached adds 1 to all. Router-created wires are walked
// through.
int rpt_get_non_global_fanout(const CDB_ATOM_OTERM* oterm, int& all);

// The registers an atom brings: none for a virtual pin, an I/O atom's packed registers, one for a
// registered logic cell or a register cell.
int rpt_get_register_count_of_atom(const CDB_ATOM_NODE* atom);

// Whether the I/O atom (input, output or bidirectional) sits on a pad whose pad boolean is set; false
// without a device.
bool rpt_atom_pad_has_flag(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device, int pad_bool);
// User I/O pads of the kind (9 clock pads, 66 dedicated input pads) not excluded by their package pin;
// clock pads of a pair count only with all. 0 without a device or with device trait 41.
int rpt_count_dedicated_pads(const DEV_DEVICE* device, int kind, bool all);
// The I/O registers the user family's pads offer.
int rpt_get_io_register_capacity(const DEV_DEVICE* device, DEV_FAMILY_ENUM user_family);
// Bits of a, b and c blocks of the three RAM block elements.
int rpt_get_block_memory_implementation_bits(int a, int b, int c, const DEV_BASIC_INFO* basic_info);
int rpt_get_ufm_capacity(const DEV_BASIC_INFO* basic_info);
// User flash memory atoms not marked by atom attribute 638.
int rpt_count_ufm_atoms(const CDB_ATOM_NETLIST* netlist);
// LVDS receiver and transmitter pad pairs of the device.
void rpt_count_lvds_pad_pairs(const DEV_DEVICE* device, int* total_rx_count, int* total_tx_count);
// Placed register cells whose data input the family's timing model takes for a wire LUT.
int rpt_count_timing_wire_luts(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family);
