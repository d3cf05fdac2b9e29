// Private parts of the atom netlist shared by its source files.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store_cdb_atom.h"

// Instance names read from a file: relative paths below the namespace root, one blob with offsets.
struct CDB_ATOM_NETLIST::PENDING_NAMES {
    std::string blob;
    std::vector<uint32_t> offsets;  // entry i is blob[offsets[i], offsets[i + 1])
    std::vector<std::pair<CDB_ATOM_NODE*, uint32_t>> atom_names;
    std::vector<std::pair<CDB_ATOM_OTERM*, uint32_t>> oterm_names;

    std::string_view path(uint32_t i) const {
        return std::string_view(blob).substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

// Bulk storage: page-aligned zero-filled blocks from the operating system.
struct CDB_ATOM_NETLIST::STORAGE {
    std::vector<std::pair<void*, size_t>> blocks;
    ~STORAGE();
    void* allocate(size_t bytes);
};
