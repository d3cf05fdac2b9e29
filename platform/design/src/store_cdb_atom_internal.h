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

// An array in bulk storage that only shrinks.
template <class T>
struct CDB_ATOM_BULK_ARRAY {
    T* data = nullptr;
    size_t size = 0;
    T* begin() const { return data; }
    T* end() const { return data + size; }
    bool empty() const { return size == 0; }
    template <class PRED>
    void erase_if(PRED pred) {
        size = static_cast<size_t>(std::remove_if(begin(), end(), pred) - begin());
    }
};

// Instance names read from a file: relative paths below the namespace root, one blob with offsets.
struct CDB_ATOM_NETLIST::PENDING_NAMES {
    STORAGE storage;
    const char* blob = nullptr;
    const uint32_t* offsets = nullptr;  // entry i is blob[offsets[i], offsets[i + 1])
    CDB_ATOM_BULK_ARRAY<std::pair<CDB_ATOM_NODE*, uint32_t>> atom_names;
    CDB_ATOM_BULK_ARRAY<std::pair<CDB_ATOM_OTERM*, uint32_t>> oterm_names;

    std::string_view path(uint32_t i) const {
        return std::string_view(blob + offsets[i], offsets[i + 1] - offsets[i]);
    }
};
