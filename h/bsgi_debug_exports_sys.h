// bitbridge's debug exports for the host: the atoms of blocks as JSON files, the UIDs of the blocks the
// design uses, and the U2B2 port-map database as text. They need a loaded project.
#pragma once

#include <list>
#include <set>
#include <string>

// One JSON file of the atoms of the named blocks (duplicates collapse; names that are no block of the
// design get a debug line each); nothing without configuration data.
void bsgi_extract_cdb_atoms_to_json(const std::list<const char*>* names, bool extend, std::string file_name);
// One "<block>.json" per block of the flow, or per one of count blocks chosen at random when the flow
// has more; internal error without configuration data.
void bsgi_extract_random_cdb_atoms_to_json(unsigned count, bool extend);
// The UIDs of the blocks holding atoms of the design, byte-wise ordered.
std::set<std::string> bsgi_get_used_uids();
// The routing port maps (type 1) as text in "u2b2_top_level_port_map.txt" of the working directory.
void bsgi_dump_u2b2_port_mapping();
