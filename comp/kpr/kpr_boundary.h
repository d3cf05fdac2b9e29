// Atom classifications shared by the boundary checks of recompilable partitions.
#pragma once

#include "store_cdb_atom.h"

namespace KPR::BOUNDARY {

// Registers' relatives that consume a signal (basic types 29, 31, 215, 224) and black boxes.
bool is_sink_atom(const CDB_ATOM_NODE& atom);
// A LUT atom whose 6-input function is constant. trace_every_outcome selects the tracing variant.
bool is_constant_lut(const CDB_ATOM_NODE& atom, bool trace_every_outcome);
// Whether no sink can be reached from the atom through fan-outs.
bool is_start_of_dangling_atom_graph(const CDB_ATOM_NODE& atom);

}  // namespace KPR::BOUNDARY
