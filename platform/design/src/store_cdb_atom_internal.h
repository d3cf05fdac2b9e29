// Private parts of the atom netlist shared by its source files.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store_cdb_atom.h"

// Bulk storage: page-aligned blocks; large ones on huge pages. Released blocks are kept for the next
// load up to a bound, so repeated loads do not pay for fresh pages again; a block handed out holds
// whatever its last user left (zero only when fresh).
struct CDB_ATOM_NETLIST::STORAGE {
    std::vector<std::pair<void*, size_t>> blocks;  // mappings: start and length
    bool keep_released = true;                     // false: released blocks go back to the system at once
    STORAGE() = default;
    STORAGE(const STORAGE&) = delete;
    STORAGE& operator=(const STORAGE&) = delete;
    ~STORAGE();
    // A block of at least bytes; a fresh large one is faulted in by up to threads threads at once.
    void* allocate(size_t bytes, unsigned threads = 1);
    template <class T>
    T* allocate_array(size_t count, unsigned threads = 1) {
        return static_cast<T*>(allocate(count * sizeof(T), threads));
    }
};

// Instance names read from a file: relative paths below the namespace root, one blob with offsets.
// Atoms and output terms made in the netlist's bulk storage find their name index by their position
// there; black boxes and boundary ports (made one by one) are listed.
struct CDB_ATOM_NETLIST::PENDING_NAMES {
    static constexpr uint32_t k_none = 0xffffffffu;
    STORAGE storage;
    const char* blob = nullptr;
    const uint32_t* offsets = nullptr;  // entry i is blob[offsets[i], offsets[i + 1])
    const CDB_ATOM_NODE* atom_block = nullptr;
    uint32_t* atom_name = nullptr;  // per atom of the file: name index or k_none
    size_t n_atoms = 0;
    std::vector<std::pair<const CDB_ATOM_NODE*, uint32_t>> made_atom_names;  // boxes and ports
    const CDB_ATOM_OTERM* oterm_block = nullptr;
    uint32_t* oterm_name = nullptr;  // per output term of the file: name index or k_none
    size_t n_oterms = 0;

    std::string_view path(uint32_t i) const {
        return std::string_view(blob + offsets[i], offsets[i + 1] - offsets[i]);
    }
    uint32_t name_of(const CDB_ATOM_NODE* atom) const {
        if (atom >= atom_block && atom < atom_block + n_atoms)
            return atom_name[atom - atom_block];
        for (const auto& [made, index] : made_atom_names)
            if (made == atom)
                return index;
        return k_none;
    }
    uint32_t name_of(const CDB_ATOM_OTERM* term) const {
        return term >= oterm_block && term < oterm_block + n_oterms ? oterm_name[term - oterm_block] : k_none;
    }
    // The atom leaves the netlist; its memory may be reused.
    void forget(const CDB_ATOM_NODE* atom) {
        if (atom >= atom_block && atom < atom_block + n_atoms)
            atom_name[atom - atom_block] = k_none;
        std::erase_if(made_atom_names, [atom](const auto& e) { return e.first == atom; });
    }
};
