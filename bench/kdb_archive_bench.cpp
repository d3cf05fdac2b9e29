// Packs a snapshot holding a netlist of 1,000,000 atoms (and its names) into a partition database
// archive and restores it three times; prints the archive size, pack and restore rates, and the
// median ratio of a restore against reading the archive from the page cache and inflating its
// entries in memory (goal: at most 3).
//
//   kdb_archive_bench [atoms]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "atom_atmx.h"
#include "bench_goal.h"
#include "cdb_bench_netlist.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_kdb_archive.h"

namespace {

using CLOCK = std::chrono::steady_clock;

// The steady clock never steps backwards, so a system time change during a run cannot distort a
// figure.
double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// The baseline: the archive read from the page cache and every entry inflated in memory.
double read_and_inflate_seconds(const std::string& archive) {
    // The timer covers opening, reading and inflating but no writing of files, so the ratio shows
    // what a restore costs beyond that minimum.
    auto start = CLOCK::now();
    std::string bytes;
    int fd = ::open(archive.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    std::vector<KDB_ARCHIVE_ENTRY> entries;
    if (!kdb_archive_read(bytes, entries, true))
        return -1;
    return seconds_since(start);
}

// Takes its own copy, so the sort leaves the caller's run order alone. The list must not be empty;
// for {2.5, 3.4, 2.8} index 3 / 2 = 1 of the sorted values gives 2.8.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/kdb_archive_bench." + std::to_string(getpid());
    // A folder left behind by an earlier process with the same id would otherwise mix its contents
    // into this run.
    std::filesystem::remove_all(base);
    const std::string folder = base + "/export";
    auto service = kdb_start_service("default", folder, true);
    service->register_handler(new HDB_MODEL_HANDLER, {});
    service->register_handler(new ATMX_ATOM_MODEL_HANDLER, {});
    KDB_PATH path(KDB_VLNV("_null", "_null", "_kdb_root", "1.0"));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    // The copies add a model name; path itself stays without one because the save below addresses
    // the whole state.
    KDB_PATH netlist_path = path;
    netlist_path.set_model("netlist");
    KDB_PATH names_path = path;
    names_path.set_model("names");
    {
        // The namespace is declared first so that it is destroyed last, after the state whose
        // netlist was built on it. The block ends before packing starts, so the pack works from
        // the saved folder.
        auto ns = HDB_NAMESPACE::create("bench", "top");
        std::unique_ptr<CDB_ATOM_NETLIST> netlist = cdb_bench_lut_netlist(*ns, atoms);
        KDB_BASIC_STATE state(path);
        state.put_model(new CDB_ATOM_KDB_MODEL(netlist_path, std::move(netlist)));
        if (!state.save(service.get(), path)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
    }
    // The archive sits beside the export folder, not in it, so it cannot become part of what is
    // being packed.
    const std::string archive = base + "/core.kdb";
    auto pack_start = CLOCK::now();
    if (!kdb_archive_pack(archive, folder, {"_null"})) {
        std::fprintf(stderr, "pack failed\n");
        return 1;
    }
    const double pack_s = seconds_since(pack_start);
    // Size as packed, in units of 1,000,000 bytes; the restore rate below therefore counts
    // compressed bytes, not inflated ones.
    const double archive_mb = static_cast<double>(std::filesystem::file_size(archive)) / 1e6;
    std::printf("archive of %zu atoms: %.1f MB, packed in %.3f s\n", atoms, archive_mb, pack_s);

    std::vector<double> ratios;
    for (int run = 0; run < 3; ++run) {
        // Measured anew right before each restore, so both halves of a ratio see similar machine
        // load and the archive has just been read through the page cache.
        const double baseline = read_and_inflate_seconds(archive);
        const std::string target = base + "/restore" + std::to_string(run);
        // Each run gets an empty folder and its own service, both made before the timer starts, so
        // only the restore is counted.
        std::filesystem::create_directories(target);
        auto service_target = kdb_start_service("restore", target, true);
        auto start = CLOCK::now();
        std::string reason;
        if (!kdb_restore_archive(*service_target, archive, "", &reason)) {
            std::fprintf(stderr, "restore failed: %s\n", reason.c_str());
            return 1;
        }
        const double restore_s = seconds_since(start);
        // With a 200 MB archive, a restore of 0.5 s and a baseline of 0.2 s, this prints 400 MB/s
        // and ratio 2.50.
        std::printf("run %d: restore %.3f s (%.0f MB/s), read and inflate %.3f s, ratio %.2f\n", run,
                    restore_s, archive_mb / restore_s, baseline, restore_s / baseline);
        ratios.push_back(restore_s / baseline);
        std::filesystem::remove_all(target);
    }
    // The median keeps one disturbed run out of three from deciding the result.
    const double ratio = median_of(ratios);
    std::printf("restore / (read + inflate), median of 3: %.2f (goal <= 3) %s\n", ratio,
                ratio <= 3 ? "OK" : "MISSED");
    bench_goal_at_most("restore / (read + inflate)", ratio, 3);
    std::filesystem::remove_all(base);
    return 0;
}
