// Pieces of the partition model processing that the tests reach directly.
#pragma once

class CDB_ATOM_NETLIST;
class U2B2_MAPPING_MODEL;

namespace KHD_DATABASE_MODEL_UTILS {

// The location map of the split: every atom of the netlist (its own atoms) except black boxes and
// boundary ports gets the configuration manager's location (none without a manager); existing
// entries are overwritten.
void fill_split_location_map(U2B2_MAPPING_MODEL& model, const CDB_ATOM_NETLIST& netlist);

}  // namespace KHD_DATABASE_MODEL_UTILS
