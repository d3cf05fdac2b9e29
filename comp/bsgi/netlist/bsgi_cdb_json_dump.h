// The JSON dump of the atoms of blocks: the atom-netlist subgraph of every atom of the given blocks.
#pragma once

#include <string>

#include "netlist/bsgi_cdb_block_mapper.h"

// Writes one JSON file; with the extend flag, the blocks that drive the blocks' I/O atoms too.
void bsgi_dump_block_atoms_to_json(const BSGI_UID_ATOM_MAP& atom_map, const BSGI_BLOCK_SET& blocks,
                                   bool extend, const std::string& file_name);
