// bitbridge's debug exports for the host: the atoms of blocks as JSON files, the UIDs of the blocks the
// design uses, and the U2B2 port-map database as text. They need a loaded project.
#pragma once

#include <list>
#include <set>
#include <string>

// One JSON file of the atoms of the named blocks (duplicates collapse; names that are no block of the
// design get a debug line each); nothing without configuration data. False when the file could not be
// written (with the debug line "Could not write <path>").
bool bsgi_extract_cdb_atoms_to_json(const std::list<const char*>* names, bool extend, std::string file_name);
// One "<block>.json" per block of the flow, or per one of count blocks chosen at random when the flow
// has more; internal error without configuration data. False when a file could not be written.
bool bsgi_extract_random_cdb_atoms_to_json(unsigned count, bool extend);
// The UIDs of the blocks holding atoms of the design, byte-wise ordered.
std::set<std::string> bsgi_get_used_uids();
// The routing port maps (type 1) as text in "u2b2_top_level_port_map.txt" of the working directory.
void bsgi_dump_u2b2_port_mapping();
inline constexpr const char* BSGI_U2B2_PORT_MAP_FILE = "u2b2_top_level_port_map.txt";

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
// Whether the port text ("<block>:<port>[i][j]", a text the device-port parser takes) names a port of the
// block's routing-element port map: the ports the device-graph dump starts from.
bool bsgi_is_device_port(const char* port_text);
// The routing graph from one port ("<block>:<port>[i][j]") through its fixed and block-internal edges.
void bsgi_dump_dygr_connectivity(const char* port_text);
// The fan-in and fan-out of every port of the named blocks, in list order.
void bsgi_dump_dygr_fcd_block_info(const std::list<const char*>* value_list);

// ---- FCL checks and dumps ----
// Each prints its findings on standard output. The lists are the caller's words, the FCL file's path first
// (block and port names for the device-graph dump); a list shorter than the entries an export reads, a null
// list or entry, and a file that does not open are internal errors. The exports that read a file return
// their refusal of it, "" when they checked it: "<path>, line <n>: <reason>" for a line they cannot read or
// follow, "<path>: <reason>" for a file without end points or a block name the file lacks (after the
// Parts' own line for a missing block, where they print one).

// Every block of the FCL file against the device: blocks, ports and connections the device lacks or
// connects differently.
std::string bsgi_check_connectivities(const char* path);
// {file block port}: one port's fan-out against the device, with a verdict line; a port the device lacks
// gets its warning and the verdict "different".
std::string bsgi_check_single_port_connectivity(const std::list<const char*>* value_list);
// {file block}: one block's ports against the device, with a verdict line.
std::string bsgi_check_single_block_connectivity(const std::list<const char*>* value_list);
// {file block ...}: each block in turn, with one overall verdict line; every name is looked up first.
std::string bsgi_check_block_type_connectivity(const std::list<const char*>* value_list);
// {file block}: the block's FCL port list against its device port list.
std::string bsgi_check_ports_on_single_block(const std::list<const char*>* value_list);
// {file block}: every FCL port of the block with its fan-out and fan-in.
std::string bsgi_dump_connectivities_on_single_block(const std::list<const char*>* value_list);
// {block port}: the device routing graph's view of the port.
void bsgi_dump_dygr_fcd_port_connectivity(const std::list<const char*>* value_list);
// {file block}: the block's FCL ports with their attributes.
std::string bsgi_dump_fcl_ports_on_single_block(const std::list<const char*>* value_list);
// {file block port}: one FCL port's fan-out and fan-in.
std::string bsgi_dump_single_port_connectivity(const std::list<const char*>* value_list);
