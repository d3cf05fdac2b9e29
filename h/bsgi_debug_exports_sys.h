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

// ---- device-graph and block-mapping dumps, on standard output ----
// Every atom with its location and block, in atom order; internal error at the first atom that sits in
// no block (a virtual pin, a boundary port), after the lines before it.
void bsgi_dump_atom_block_mappings();
// The name of the first atom, in the atom dump's order, that sits in no block; "" when none.
std::string bsgi_atom_without_block();
// The top-level BLC ports of the chip's FCD, BLC and CRF routing-element forests, with their GIDs.
void bsgi_dump_re_block_mappings();
// The block's ports with CRF fan-in, then its FCD-fed ports with the CRF sources that reach them.
void bsgi_dump_crf_tie_offs(const char* uid);
// Whether the bridge's configuration-bit device has an instance of the UID: the blocks the dumps take.
bool bsgi_is_device_block(const char* uid);
// The routing graph from one port ("<block>:<port>[i][j]") through its fixed and block-internal edges.
void bsgi_dump_dygr_connectivity(const char* port_text);
// The fan-in and fan-out of every port of the named blocks, in list order.
void bsgi_dump_dygr_fcd_block_info(const std::list<const char*>* value_list);
