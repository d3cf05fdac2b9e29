// The JSON dump of the atoms of blocks: the atom-netlist subgraph of every atom of the given blocks.
#pragma once

#include <string>

#include "netlist/bsgi_cdb_block_mapper.h"

// Writes one JSON file. With the extend flag, a collected logic cell or register at sub-location 0 whose
// data input of type 2 is driven brings in the atoms of the LAB at its driver's place, and so on from
// those; every atom is examined once, so cycles of such drivers end. A file that cannot be written gets
// the debug line "Could not write <path>" and false.
bool bsgi_dump_block_atoms_to_json(const BSGI_UID_ATOM_MAP& atom_map, const BSGI_BLOCK_SET& blocks,
                                   bool extend, const std::string& file_name);
