// Writes a netlist of 1,000,000 atoms with 4 terms each through the design database and reads it
// back three times; prints atoms per second both ways, the memory a loaded netlist holds against the
// file's size (goal: at most 1.6), the median of the three ratios of a load against reading the same
// bytes from the page cache (goal: at most 4 on all CPUs, at most 5 on two) and the ratio of the
// first load, which finds no memory of earlier loads to reuse (goal: at most 6). For scale it also
// prints how long faulting in as much fresh memory as a load holds takes (huge pages, all threads),
// measured after the loads, also as a multiple of the first round's page-cache read: the floor of a
// first load on this machine.
//
//   cdb_netlist_bench [atoms]
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "atom_atmx.h"
#include "bench_goal.h"
#include "cdb_bench_netlist.h"
#include "store_cdb_atom.h"
#include "store_kdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// Reads the whole file with read(2) into a buffer that was touched beforehand: the pure cost of
// moving the bytes out of the page cache.
double page_cache_read_seconds(const std::string& file, std::vector<char>& buffer) {
    auto start = CLOCK::now();
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    size_t at = 0;
    for (ssize_t n; at < buffer.size() && (n = ::read(fd, buffer.data() + at, buffer.size() - at)) > 0;)
        at += static_cast<size_t>(n);
    ::close(fd);
    return at == buffer.size() ? seconds_since(start) : -1;
}

// Resident memory of the process in bytes.
double resident_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    unsigned long pages = 0, resident = 0;
    int got = std::fscanf(f, "%lu %lu", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// Maps bytes of fresh memory and faults it in on 2 MiB pages by threads threads, a write to each page
// as the load does; the seconds taken.
double fresh_memory_seconds(size_t bytes, unsigned threads) {
    constexpr size_t k_huge = size_t{2} << 20;
    bytes = (bytes + k_huge - 1) / k_huge * k_huge;
    auto start = CLOCK::now();
    void* mapped = mmap(nullptr, bytes + k_huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return -1;
    char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapped) + k_huge - 1) & ~(k_huge - 1));
    madvise(at, bytes, MADV_HUGEPAGE);
    std::atomic<size_t> next{0};
    auto fault_in = [&] {
        for (size_t page; (page = next++) < bytes / k_huge;)
            for (size_t byte = 0; byte < k_huge; byte += 4096)
                static_cast<volatile char*>(at + page * k_huge)[byte] = 0;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(fault_in);
    fault_in();
    for (std::thread& thread : pool)
        thread.join();
    double seconds = seconds_since(start);
    munmap(mapped, bytes + k_huge);
    return seconds;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    size_t atoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    std::string folder = std::filesystem::temp_directory_path().string();
    folder += "/cdb_netlist_bench.";
    folder += std::to_string(getpid());
    std::filesystem::remove_all(folder);
    auto service = kdb_start_service("default", folder, true);
    service->set_default_library("bench");
    service->register_handler(new ATMX_ATOM_MODEL_HANDLER, {});
    KDB_PATH path(service->get_vlnv("root_partition"));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    KDB_PATH model_path = path;
    model_path.set_model("netlist");

    auto ns = HDB_NAMESPACE::create("bench", "top");
    auto build_start = CLOCK::now();
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = cdb_bench_lut_netlist(*ns, atoms);
    std::printf("built %zu atoms with 4 terms each in %.3f s\n", atoms, seconds_since(build_start));

    double write_s = 0;
    {
        KDB_BASIC_STATE state(path);
        state.put_model(new CDB_ATOM_KDB_MODEL(model_path, std::move(netlist)));
        auto start = CLOCK::now();
        if (!state.save(service.get(), path)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        write_s = seconds_since(start);
    }
    std::string file = KDB_FILE(service->get_root_directory(), model_path, "katm").fullpath();
    size_t bytes = std::filesystem::file_size(file);

    // Three rounds of a baseline read and a load; the file is in the page cache after the write.
    std::vector<char> buffer(bytes, 1);
    page_cache_read_seconds(file, buffer);  // warms the page cache after the write
    std::vector<double> read_s, cache_s, ratio, held;
    for (int round = 0; round < 3; ++round) {
        cache_s.push_back(page_cache_read_seconds(file, buffer));
        double before = resident_bytes();
        auto start = CLOCK::now();
        KDB_BASIC_STATE state;
        if (!state.load(service.get(), path) || state.get_model("netlist") == nullptr) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        read_s.push_back(seconds_since(start));
        held.push_back(resident_bytes() - before);
        ratio.push_back(read_s.back() / cache_s.back());
        auto* model = dynamic_cast<CDB_ATOM_KDB_MODEL*>(state.get_model("netlist"));
        if (model == nullptr || model->get_atom_netlist()->size() != atoms) {
            std::fprintf(stderr, "read back a different netlist\n");
            return 1;
        }
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const double fresh_s = fresh_memory_seconds(static_cast<size_t>(std::max(held[0], 0.0)), threads);
    std::filesystem::remove_all(folder);

    std::printf("netlist file: %.1f MB (%.1f bytes per atom)\n", bytes / 1e6,
                static_cast<double>(bytes) / atoms);
    std::printf("write: %.3f s, %.0f atoms/s, %.0f MB/s\n", write_s, atoms / write_s, bytes / 1e6 / write_s);
    for (size_t i = 0; i < read_s.size(); ++i)
        std::printf("read %zu: %.3f s against %.3f s from the page cache: %.2f\n", i + 1, read_s[i],
                    cache_s[i], ratio[i]);
    std::printf("read:  %.3f s, %.0f atoms/s (median)\n", median_of(read_s), atoms / median_of(read_s));
    std::printf("page-cache read of the same bytes: %.3f s (median)\n", median_of(cache_s));
    // The first load's growth of resident memory: the netlist it holds plus the buffers it released
    // and the next loads reuse.
    std::printf("memory per load: %.1f MB (%.2f x the file; goal: at most 1.6)\n", held[0] / 1e6,
                held[0] / static_cast<double>(bytes));
    std::printf(
        "fresh memory of that size faulted in on huge pages by %u threads: %.3f s, %.2f x read 1's "
        "page-cache read; read 1 / that: %.2f\n",
        threads, fresh_s, fresh_s / cache_s[0], read_s[0] / fresh_s);
    std::printf(
        "read / page-cache read: %.2f (median of three; goal: at most 4, 5 on two CPUs); "
        "read 1: %.2f (goal: at most 6)\n",
        median_of(ratio), ratio[0]);
    bench_goal_at_most("memory per load / file size", held[0] / static_cast<double>(bytes), 1.6);
    bench_goal_at_most("read / page-cache read, median", median_of(ratio),
                       std::thread::hardware_concurrency() <= 2 ? 5 : 4);
    bench_goal_at_most("read 1 / page-cache read", ratio[0], 6);
    return 0;
}
