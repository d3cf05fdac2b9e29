// Compiler utility library: helpers over the atom netlist shared by the back end's components.
//
// Stand-in model:
// - A logic cell is a combinational LUT atom (basic type 202). Its function is the 64-bit LUT mask of
//   its combinational output term (DB_PORT_COMBOUT, else its first valid output term).
// - The wire-LUT input term of a logic cell, the input its signal passes through, is its only LUT data
//   input (port types DB_PORT_DATAA + 0..5) that has a driver; a cell with none or several of them,
//   or an atom that is no logic cell, has none.
// - Only fabric atoms (logic cells, registers, RAM and DSP blocks) can be placed in the core; pads,
//   PLLs, clock buffers and atoms of no basic type belong to the periphery. Black boxes and boundary
//   ports are hierarchical: they stand for a child netlist and its ports.
#pragma once

#include <cstdint>

#include "store_cdb_atom.h"

class CUT_LCELL_UTIL {
  public:
    static CDB_ATOM_ITERM* get_wire_lut_iterm(const CDB_ATOM_NODE* atom);
    // 0 for an atom without output terms.
    static uint64_t get_lutmask(const CDB_ATOM_NODE* atom);
};

class CUT_ATOM_UTIL {
  public:
    // False for a null atom.
    static bool can_be_in_core(const CDB_ATOM_NODE* atom);
    static bool is_hierarchical(const CDB_ATOM_NODE* atom);
};
