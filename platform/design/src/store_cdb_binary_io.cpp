/*
 * Splits work over threads, reads byte ranges of a file body, and sums a body's checksum in pairs
 * of chunks. The threaded runners draw indexes from a shared atomic counter, so a thread that
 * finishes early takes more, and a failure surfaces after the join. A checksum unit fetches its
 * pieces through BODY_SOURCE, shows them to the visitor and writes only its own digest slots, so
 * units can run side by side without a lock. The final digest is valid once every unit is summed.
 */
#include "store_cdb_binary_io.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace CDB_BINARY_IO {

namespace {

// The first exception raised by any piece of work, rethrown once every thread is joined; the other
// pieces still run.
class FIRST_FAILURE {
  public:
    template <class WORK>
    void run(WORK&& work) {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }
    // Reads m_failure without the lock, so call it only after on_threads has joined its workers.
    void rethrow() const {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

  private:
    std::exception_ptr m_failure;
    std::mutex m_mutex;
};

// Runs take(worker) on threads threads, the calling thread as worker 0 (take throws nothing).
void on_threads(unsigned threads, const std::function<void(unsigned)>& take) {
    // Needs threads >= 1: threads - 1 is unsigned and would wrap at 0. Both callers clamp the
    // number first.
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(take, t);
    take(0);
    for (std::thread& thread : pool)
        thread.join();
}

}  // namespace

void parallel_worker_ranges(size_t count, unsigned threads,
                            const std::function<void(size_t, size_t, unsigned)>& work) {
    if (count == 0)
        return;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    if (threads == 1) {
        work(0, count, 0);
        return;
    }
    // Four pieces per thread, taken in turn: a thread the system holds back delays only its piece.
    const size_t pieces = std::min<size_t>(count, size_t{threads} * 4);
    // Rounded up so the pieces cover count, which can leave fewer than planned: 17 elements on 4
    // threads plan 16 pieces, step is 2, and piece 8 is the last, [16, 17).
    const size_t step = (count + pieces - 1) / pieces;
    std::atomic<size_t> next{0};
    FIRST_FAILURE failure;
    on_threads(threads, [&](unsigned worker) {
        for (size_t piece; (piece = next++) * step < count;)
            failure.run([&] { work(piece * step, std::min(count, (piece + 1) * step), worker); });
    });
    failure.rethrow();
}

void parallel_items(size_t count, unsigned threads, const std::function<void(size_t, unsigned)>& work) {
    if (count == 0)
        return;
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    if (threads == 1) {
        // With one thread an exception leaves at once and later items don't run, while the
        // threaded path still runs them before rethrowing.
        for (size_t item = 0; item < count; ++item)
            work(item, 0);
        return;
    }
    std::atomic<size_t> next{0};
    FIRST_FAILURE failure;
    on_threads(threads, [&](unsigned worker) {
        for (size_t item; (item = next++) < count;)
            failure.run([&] { work(item, worker); });
    });
    failure.rethrow();
}

void parallel_ranges(size_t count, unsigned threads, const std::function<void(size_t, size_t)>& work) {
    parallel_worker_ranges(count, threads, [&](size_t begin, size_t end, unsigned) { work(begin, end); });
}

void BODY_SOURCE::read(uint64_t offset, size_t size, void* out) const {
    if (size == 0)
        return;
    if (m_memory != nullptr) {
        std::memcpy(out, m_memory + offset, size);
        return;
    }
    auto* to = static_cast<char*>(out);
    // pread may return fewer bytes than asked, hence the loop. It leaves the descriptor's own
    // offset alone, so several threads can read through one m_fd.
    for (uint64_t at = m_at + offset; size > 0;) {
        const ssize_t got = ::pread(m_fd, to, size, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_READ, m_origin);
        if (got == 0)
            truncated(m_origin);  // the file shrank since its size was checked
        to += got;
        at += static_cast<uint64_t>(got);
        size -= static_cast<size_t>(got);
    }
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

// 65,535 elements stay on one thread; 65,536 get the usable CPUs up to 8, so 4 of 4 but 8 of 32.
unsigned threads_for(size_t count) {
    if (count < (size_t{1} << 16))
        return 1;
    return std::max(1u, std::min(usable_cpus(), 8u));
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Two whole chunks side by side, bytes (a multiple of 32) of each at a time: the four lanes of each in
// one 512-bit register.
__attribute__((target("avx512f,avx512dq"))) void two_chunk_lanes(const char* a, const char* b, size_t bytes,
                                                                 uint64_t lanes[8]) {
    using V = unsigned long long __attribute__((vector_size(64)));
    using HALF = unsigned long long __attribute__((vector_size(32)));
    // Must equal CHECKSUM's P1 and P2, or the digest would depend on which path the CPU takes.
    constexpr unsigned long long P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full;
    V acc;
    std::memcpy(&acc, lanes, sizeof acc);
    const V p1 = {P1, P1, P1, P1, P1, P1, P1, P1};
    const V p2 = {P2, P2, P2, P2, P2, P2, P2, P2};
    for (size_t at = 0; at < bytes; at += 32) {
        HALF lo, hi;
        std::memcpy(&lo, a + at, 32);
        std::memcpy(&hi, b + at, 32);
        // Lanes 0-3 take a's four words and lanes 4-7 b's; with the next line this is
        // CHECKSUM::round on eight lanes at once.
        V x = acc + __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7) * p2;
        acc = ((x << 31) | (x >> 33)) * p1;
    }
    std::memcpy(lanes, &acc, sizeof acc);
}

// Must be true before two_chunk_lanes is called: a CPU without these instructions would fault on
// it.
bool has_vector_lanes() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
}

}  // namespace
#endif

// One digest slot per chunk, rounded up for a short last one. The source is held by reference and
// must outlive this object.
CHUNKED_CHECKSUM::PIECES::PIECES(const BODY_SOURCE& source, uint64_t size)
    : m_source(source), m_size(size), m_digests((size + k_chunk - 1) / k_chunk) {}

void CHUNKED_CHECKSUM::PIECES::sum(size_t unit, char* buffer, const VISIT& visit) {
    // Whole 32-byte blocks leave nothing in CHECKSUM's tail buffer, which is why digest_of_blocks
    // can finish the vector path.
    static_assert(k_chunk % k_piece == 0 && k_piece % 32 == 0);
    const size_t first = 2 * unit;
    const auto chunk_bytes = [&](size_t c) { return std::min<uint64_t>(k_chunk, m_size - c * k_chunk); };
    const auto piece = [&](uint64_t offset, size_t size, char* into) {
        const char* data = m_source.fetch(offset, size, into);
        if (visit)
            visit(offset, data, size);
        return data;
    };
#if defined(__x86_64__) && defined(__GNUC__)
    // Only the last chunk can be short, so a whole second chunk implies a whole first one. In a
    // 2.5 MiB body unit 0 goes this way and unit 1, chunk 2 alone, falls to the loop below.
    if (has_vector_lanes() && first + 1 < m_digests.size() && chunk_bytes(first + 1) == k_chunk) {
        const auto* init = CHECKSUM::k_initial_lanes;
        uint64_t lanes[8] = {init[0], init[1], init[2], init[3], init[0], init[1], init[2], init[3]};
        for (size_t at = 0; at < k_chunk; at += k_piece) {
            const char* a = piece(first * k_chunk + at, k_piece, buffer);
            // Uses the second half of the buffer so that a's bytes survive until both are summed.
            // The visitor therefore sees offsets alternate between the chunks: 0, 1 MiB, 128 KiB
            // and so on.
            const char* b = piece((first + 1) * k_chunk + at, k_piece, buffer ? buffer + k_piece : nullptr);
            two_chunk_lanes(a, b, k_piece, lanes);
        }
        m_digests[first] = CHECKSUM::digest_of_blocks(lanes, k_chunk);
        m_digests[first + 1] = CHECKSUM::digest_of_blocks(lanes + 4, k_chunk);
        return;
    }
#endif
    for (size_t c = first; c < std::min(first + 2, m_digests.size()); ++c) {
        CHECKSUM sum;
        const uint64_t bytes = chunk_bytes(c);
        for (uint64_t at = 0; at < bytes; at += k_piece) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(k_piece, bytes - at));
            sum.update(piece(c * k_chunk + at, size, buffer), size);
        }
        m_digests[c] = sum.digest();
    }
}

// Hashes the digests in chunk order, as CHUNKED_CHECKSUM::digest does, so the result matches the
// sum a WRITER made of the same bytes, whatever order the units ran in.
uint64_t CHUNKED_CHECKSUM::PIECES::digest() const {
    return hash_of(m_digests.data(), m_digests.size() * sizeof(uint64_t));
}

}  // namespace CDB_BINARY_IO
