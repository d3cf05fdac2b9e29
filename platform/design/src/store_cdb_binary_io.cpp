#include "store_cdb_binary_io.h"

#include <sched.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace CDB_BINARY_IO {

void parallel_ranges(size_t count, unsigned threads, const std::function<void(size_t, size_t)>& work) {
    if (count == 0)
        return;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    if (threads == 1) {
        work(0, count);
        return;
    }
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto run = [&](size_t begin, size_t end) {
        try {
            work(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    // Four pieces per thread, taken in turn: a thread the system holds back delays only its piece.
    const size_t pieces = std::min<size_t>(count, size_t{threads} * 4);
    const size_t step = (count + pieces - 1) / pieces;
    std::atomic<size_t> next{0};
    auto take_pieces = [&] {
        for (size_t piece; (piece = next++) * step < count;)
            run(piece * step, std::min(count, (piece + 1) * step));
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(take_pieces);
    take_pieces();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

unsigned usable_cpus() {
    // The CPUs this process may run on (a pinned process gets fewer than the machine has).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1u : hardware;
}

unsigned threads_for(size_t count) {
    if (count < (size_t{1} << 16))
        return 1;
    return std::max(1u, std::min(usable_cpus(), 8u));
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Two whole chunks side by side: the four lanes of each in one 512-bit register.
__attribute__((target("avx512f,avx512dq"))) void two_chunk_digests(const char* a, const char* b,
                                                                   uint64_t* out) {
    using V = unsigned long long __attribute__((vector_size(64)));
    using HALF = unsigned long long __attribute__((vector_size(32)));
    constexpr unsigned long long P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full;
    const auto* init = CHECKSUM::k_initial_lanes;
    V acc = {init[0], init[1], init[2], init[3], init[0], init[1], init[2], init[3]};
    const V p1 = {P1, P1, P1, P1, P1, P1, P1, P1};
    const V p2 = {P2, P2, P2, P2, P2, P2, P2, P2};
    for (size_t at = 0; at < CHUNKED_CHECKSUM::k_chunk; at += 32) {
        HALF lo, hi;
        std::memcpy(&lo, a + at, 32);
        std::memcpy(&hi, b + at, 32);
        V x = acc + __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7) * p2;
        acc = ((x << 31) | (x >> 33)) * p1;
    }
    uint64_t lanes[8];
    std::memcpy(lanes, &acc, sizeof lanes);
    out[0] = CHECKSUM::digest_of_blocks(lanes, CHUNKED_CHECKSUM::k_chunk);
    out[1] = CHECKSUM::digest_of_blocks(lanes + 4, CHUNKED_CHECKSUM::k_chunk);
}

bool has_vector_lanes() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
}

}  // namespace
#endif

void CHUNKED_CHECKSUM::chunk_digests(const char* data, size_t size, uint64_t* out) {
    size_t c = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_vector_lanes())
        for (; (c + 2) * k_chunk <= size; c += 2)
            two_chunk_digests(data + c * k_chunk, data + (c + 1) * k_chunk, out + c);
#endif
    for (; c * k_chunk < size; ++c)
        out[c] = hash_of(data + c * k_chunk, std::min(k_chunk, size - c * k_chunk));
}

uint64_t CHUNKED_CHECKSUM::of_buffer(const char* data, size_t size, unsigned threads) {
    size_t chunks = (size + k_chunk - 1) / k_chunk;
    std::vector<uint64_t> digests(chunks);
    parallel_ranges((chunks + 1) / 2, threads, [&](size_t begin, size_t end) {
        size_t from = begin * 2 * k_chunk, to = std::min(size, end * 2 * k_chunk);
        chunk_digests(data + from, to - from, digests.data() + begin * 2);
    });
    return hash_of(digests.data(), digests.size() * sizeof(uint64_t));
}

}  // namespace CDB_BINARY_IO
