// Compiler utility library: helpers over the atom netlist shared by the back end's components.
//
// Stand-in model:
// - A logic cell is a combinational LUT atom (basic type 202). Its function is the 64-bit LUT mask of
//   its combinational output term (DB_PORT_COMBOUT, else its first valid output term).
// - The wire-LUT input term of a logic cell, the input its signal passes through, is its only LUT data
//   input (port types DB_PORT_DATAA + 0..5) that has a driver; a cell with none or several of them,
//   or an atom that is no logic cell, has none.
#pragma once

#include <cstdint>

#include "store_cdb_atom.h"

class CUT_LCELL_UTIL {
  public:
    static CDB_ATOM_ITERM* get_wire_lut_iterm(const CDB_ATOM_NODE* atom);
    // 0 for an atom without output terms.
    static uint64_t get_lutmask(const CDB_ATOM_NODE* atom);
};
