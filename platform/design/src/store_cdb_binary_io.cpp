#include "store_cdb_binary_io.h"

#include <sched.h>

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
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    size_t step = (count + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        size_t begin = std::min(count, t * step);
        size_t end = std::min(count, begin + step);
        if (begin < end)
            pool.emplace_back(run, begin, end);
    }
    run(0, std::min(count, step));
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

uint64_t CHUNKED_CHECKSUM::of_buffer(const char* data, size_t size, unsigned threads) {
    size_t chunks = (size + k_chunk - 1) / k_chunk;
    std::vector<uint64_t> digests(chunks);
    parallel_ranges(chunks, threads, [&](size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c)
            digests[c] = hash_of(data + c * k_chunk, std::min(k_chunk, size - c * k_chunk));
    });
    return hash_of(digests.data(), digests.size() * sizeof(uint64_t));
}

}  // namespace CDB_BINARY_IO
