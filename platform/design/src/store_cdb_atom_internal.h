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
    std::vector<std::pair<void*, size_t>> blocks;       // mappings: start and length
    std::vector<std::pair<void*, size_t>> term_blocks;  // blocks of the term space: start and length
    bool keep_released = true;  // false: released blocks go back to the system at once
    STORAGE() = default;
    STORAGE(const STORAGE&) = delete;
    STORAGE& operator=(const STORAGE&) = delete;
    ~STORAGE();
    // Whether the address lies in one of the blocks.
    bool holds(const void* data) const {
        const auto* at = static_cast<const char*>(data);
        for (const auto* list : {&blocks, &term_blocks})
            for (const auto& [start, length] : *list)
                if (at >= static_cast<const char*>(start) && at < static_cast<const char*>(start) + length)
                    return true;
        return false;
    }
    // Ranges of fresh large blocks asked for huge pages and not faulted in yet: start and length.
    using FRESH = std::vector<std::pair<char*, size_t>>;
    // A block of at least bytes; a fresh large one is faulted in on huge pages, or with fresh given,
    // only asked for huge pages and added to fresh for the caller to fault in.
    void* allocate(size_t bytes, FRESH* fresh = nullptr);
    template <class T>
    T* allocate_array(size_t count, FRESH* fresh = nullptr) {
        return static_cast<T*>(allocate(count * sizeof(T), fresh));
    }
    // A block of count terms in the term space, faulted in like allocate's.
    template <class T>
    T* allocate_terms(size_t count, FRESH* fresh = nullptr) {
        if (count == 0)
            return nullptr;
        auto block = take_term_block(count * sizeof(T), fresh);
        term_blocks.push_back(block);
        return static_cast<T*>(block.first);
    }
    // The term space's blocks for bulk storage (start and length, at least bytes long; the contents
    // are whatever the last user left), and their return (kept faulted in for the next load when
    // keep is set, up to a bound).
    static std::pair<void*, size_t> take_term_block(size_t bytes, FRESH* fresh);
    static void give_back_term_block(void* start, size_t length, bool keep) noexcept;
    // Asks for huge pages on a fresh 2 MiB-aligned range and faults it in (with fresh given, adds it
    // there instead of faulting it in).
    static void populate_huge(char* start, size_t size, FRESH* fresh);
    // Faults a fresh range in by writing a zero into each of its pages: about two thirds of the time
    // MADV_POPULATE_WRITE takes, on one thread as on several.
    static void fault_in(char* start, size_t size) {
        for (size_t at = 0; at < size; at += 4096)
            static_cast<volatile char*>(start)[at] = 0;
    }
};

// Instance names read from a file: relative paths below the namespace root in one blob. An atom or
// output term whose name is not resolved yet holds the place of its path in the blob in its name
// field: bit 0 set, the length in bits 1 to 31, the offset in bits 32 to 63.
struct CDB_ATOM_NETLIST::PENDING_NAMES {
    static constexpr uint64_t k_max_length = 0x7fffffffu;
    static_assert(sizeof(uintptr_t) == 8);
    STORAGE storage;
    const char* blob = nullptr;

    static uintptr_t bits_of(uint32_t offset, uint32_t length) {
        return 1u | uintptr_t{length} << 1 | uintptr_t{offset} << 32;
    }
    template <class T>
    static bool has(const T* object) {
        return (object->m_name_bits & 1u) != 0;
    }
    template <class T>
    std::string_view path(const T* object) const {
        const size_t length = (object->m_name_bits >> 1) & k_max_length;
        return length == 0 ? std::string_view()
                           : std::string_view(blob + (object->m_name_bits >> 32), length);
    }
};
