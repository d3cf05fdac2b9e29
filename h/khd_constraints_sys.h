// Constraint targets turned into a storable form before a constraints database is saved.
#pragma once

class CDB_CONSTRAINTS_DB;
class KHD_DESIGN;

namespace KHD_CONSTRAINTS_TOOLS {

// Atom-netlist targets (snapshots from "synthesized" on).
void translate_atom_targets_for_serialization(CDB_CONSTRAINTS_DB& db, KHD_DESIGN& design);
// Synthesis-gate targets (snapshots before "synthesized").
void translate_sgate_targets_for_serialization(CDB_CONSTRAINTS_DB& db, KHD_DESIGN& design);

}  // namespace KHD_CONSTRAINTS_TOOLS
