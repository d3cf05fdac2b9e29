// bitbridge's blocks used by the design, for the host.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A mapped block: its UID, its type, how many atoms it carries and whether it is in the block-name index.
struct BSGI_USED_BLOCK {
    std::string uid;
    std::string type;
    size_t atoms = 0;
    bool name_index = false;
};

// The blocks a mapper made as the flow manager makes it finds for the normal or the routing flow, in
// UID order; the mapper is deleted before the return. "" on success, else why the design cannot be
// mapped now (a mapper alive, an unplaced atom, a flow type the device lacks, no routing emulator for
// the routing flow), blocks untouched.
std::string bsgi_map_used_blocks(bool routing, std::vector<BSGI_USED_BLOCK>& blocks);

// Why the listed flows cannot run on the tracked flows now: a tracked type the configuration-bit device
// lacks (unless INI bsgi_skip_invalid_blocks is on), or a block enabled by name that it does not know.
// "" when they can.
std::string bsgi_flow_refusal();

// Why the blocks of the bound design cannot be mapped: its first atom without a location (boundary
// ports and virtual pins aside). "" when every atom is placed or no design is bound.
std::string bsgi_unplaced_atom_refusal();
