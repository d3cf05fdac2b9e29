// The term space: one reserved address range holding every term, so links between terms fit in 32
// bits. Terms made one by one come from per-thread slabs with a free list per size; the bulk storage
// of netlists read from files takes page-aligned blocks (2 MiB-aligned on huge pages when large),
// given back when the netlist goes. Released large blocks stay faulted in for the next load up to a
// bound; the others are cleared and their ranges reused, neighbours merged.
#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "store_cdb_atom.h"
#include "store_cdb_atom_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer, space not handed out is poisoned: a term used after its release, or
// released twice, is reported as with the heap.
#define CDB_TERMS_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define CDB_TERMS_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define CDB_TERMS_POISON(at, bytes) ((void)(at), (void)(bytes))
#define CDB_TERMS_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

char* CDB_ATOM_TERM_SPACE::s_base = nullptr;

namespace {

constexpr size_t k_space_bytes = size_t{32} << 30;  // 2^32 units of 8 bytes
constexpr size_t k_commit_step = size_t{64} << 20;
constexpr size_t k_huge = size_t{2} << 20;
constexpr size_t k_page = 4096;
constexpr size_t k_slab = size_t{64} << 10;
constexpr size_t k_kept_limit = size_t{1} << 30;  // released blocks kept faulted in, at most

size_t round_up(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

struct SPACE {
    std::mutex mutex;
    char* base = nullptr;
    size_t limit = 0;                             // bytes reserved
    size_t top = 0;                               // end of what was ever handed out
    size_t committed = 0;                         // readable and writable from the start
    std::map<size_t, size_t> free_ranges;         // cleared ranges: offset -> length
    std::vector<std::pair<size_t, size_t>> kept;  // released large blocks still faulted in
    size_t kept_bytes = 0;

    // A fresh range of bytes at a multiple of align (the lock held).
    size_t take(size_t bytes, size_t align) {
        for (auto it = free_ranges.begin(); it != free_ranges.end(); ++it) {
            const size_t at = round_up(it->first, align);
            const size_t end = it->first + it->second;
            if (at + bytes > end)
                continue;
            const size_t start = it->first;
            free_ranges.erase(it);
            if (at > start)
                free_ranges.emplace(start, at - start);
            if (at + bytes < end)
                free_ranges.emplace(at + bytes, end - at - bytes);
            return at;
        }
        const size_t at = round_up(top, align);
        if (at + bytes > limit)
            throw std::bad_alloc();
        while (committed < at + bytes) {
            const size_t step = std::min(k_commit_step, limit - committed);
            if (mprotect(base + committed, step, PROT_READ | PROT_WRITE) != 0)
                throw std::bad_alloc();
            committed += step;
        }
        top = at + bytes;
        return at;
    }
    // Returns a cleared range, merged with its free neighbours (the lock held).
    void put(size_t at, size_t bytes) {
        auto next = free_ranges.lower_bound(at);
        if (next != free_ranges.end() && next->first == at + bytes) {
            bytes += next->second;
            next = free_ranges.erase(next);
        }
        if (next != free_ranges.begin()) {
            auto previous = std::prev(next);
            if (previous->first + previous->second == at) {
                previous->second += bytes;
                return;
            }
        }
        free_ranges.emplace(at, bytes);
    }
};

SPACE& space() {
    static SPACE* made = [] {
        // Reserved only; committed in steps as it is used. The start is 2 MiB-aligned. Under a limit
        // on the address space a smaller range is reserved.
        size_t limit = k_space_bytes;
        void* at;
        while ((at = mmap(nullptr, limit + k_huge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                          0)) == MAP_FAILED &&
               limit > k_commit_step)
            limit /= 2;
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        auto* result = new SPACE;  // outlives every term destroyed at exit
        result->limit = limit;
        result->base = reinterpret_cast<char*>(round_up(reinterpret_cast<uintptr_t>(at), k_huge));
        result->top = 8;  // unit 0 is no term
        CDB_ATOM_TERM_SPACE::s_base = result->base;
        return result;
    }();
    return *made;
}

// Per-thread slab and free lists of terms made one by one, by size in units of 8 bytes.
struct SLAB {
    char* at = nullptr;
    char* end = nullptr;
    void* free[9] = {};
};
thread_local SLAB t_slab;

}  // namespace

void* CDB_ATOM_TERM_SPACE::allocate(size_t bytes) {
    bytes = round_up(std::max<size_t>(bytes, 8), 8);
    if (bytes > 64)
        throw std::bad_alloc();
    SLAB& slab = t_slab;
    void*& list = slab.free[bytes / 8];
    if (list != nullptr) {
        void* term = list;
        CDB_TERMS_UNPOISON(term, bytes);
        list = *static_cast<void**>(term);
        return term;
    }
    if (static_cast<size_t>(slab.end - slab.at) < bytes) {
        SPACE& s = space();
        std::lock_guard<std::mutex> lock(s.mutex);
        slab.at = s.base + s.take(k_slab, 8);
        slab.end = slab.at + k_slab;
        CDB_TERMS_POISON(slab.at, k_slab);
    }
    void* term = slab.at;
    slab.at += bytes;
    CDB_TERMS_UNPOISON(term, bytes);
    return term;
}

void CDB_ATOM_TERM_SPACE::release(void* term, size_t bytes) noexcept {
    if (term == nullptr)
        return;
    bytes = round_up(std::max<size_t>(bytes, 8), 8);
    void*& list = t_slab.free[bytes / 8];
    *static_cast<void**>(term) = list;
    list = term;
    CDB_TERMS_POISON(term, bytes);
}

void CDB_ATOM_NETLIST::STORAGE::populate_huge(char* start, size_t size, FRESH* fresh) {
    // A few hundred page faults instead of tens of thousands, taken up front.
    madvise(start, size, MADV_HUGEPAGE);
    if (fresh != nullptr)
        fresh->emplace_back(start, size);
    else
        fault_in(start, size);
}

std::pair<void*, size_t> CDB_ATOM_NETLIST::STORAGE::take_term_block(size_t bytes, FRESH* fresh) {
    const bool large = bytes >= k_huge;
    const size_t size = round_up(bytes, large ? k_huge : k_page);
    SPACE& s = space();
    size_t at;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (large) {
            // The smallest kept block that fits without wasting more than its size.
            auto best = s.kept.end();
            for (auto it = s.kept.begin(); it != s.kept.end(); ++it)
                if (it->second >= size && it->second <= 2 * size + k_huge &&
                    (best == s.kept.end() || it->second < best->second))
                    best = it;
            if (best != s.kept.end()) {
                const auto block = *best;
                s.kept.erase(best);
                s.kept_bytes -= block.second;
                CDB_TERMS_UNPOISON(s.base + block.first, block.second);
                return {s.base + block.first, block.second};
            }
        }
        at = s.take(size, large ? k_huge : k_page);
    }
    CDB_TERMS_UNPOISON(s.base + at, size);
    if (large)
        populate_huge(s.base + at, size, fresh);
    return {s.base + at, size};
}

void CDB_ATOM_NETLIST::STORAGE::give_back_term_block(void* start, size_t length, bool keep) noexcept {
    SPACE& s = space();
    const auto at = static_cast<size_t>(static_cast<char*>(start) - s.base);
    CDB_TERMS_POISON(start, length);
    if (keep && length >= k_huge) {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.kept_bytes + length <= k_kept_limit) {
            s.kept.emplace_back(at, length);
            s.kept_bytes += length;
            return;
        }
    }
    madvise(start, length, MADV_DONTNEED);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.put(at, length);
}
