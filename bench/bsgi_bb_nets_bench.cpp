// The borrowed-bit nets table's file on tables of 1M and 5M nets (10,000 symbols, 100,000 ports), each
// written once with write_to_file. Timed in one run, each after one untimed run of both (the file in the
// page cache, the allocator past its first requests of these sizes), best of five: load_from_file, and a
// plain read of the same file's bytes into memory; the loaded table must be the written one. Goals: load
// at most 3x the plain read; 5M/1M load at most 5.5.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_goal.h"
#include "bsgi_borrowed_bit_nets_sys.h"
#include "khd_bench_project.h"

namespace {

constexpr uint64_t k_uids = 10000, k_ports = 100000;

// Whether the loaded table holds the written one's symbols, ports and nets.
bool same_as_written(const BSGI_BORROWED_BIT_NETS& table, uint64_t nets) {
    if (table.get_num_uids() != k_uids || table.get_num_ports() != k_ports || table.get_num_nets() != nets)
        return false;
    for (uint64_t i = 0; i < k_uids; ++i)
        if (table.get_uid(i).str() !=
            "LAB_X" + std::to_string(i % 100) + "_Y" + std::to_string(i / 100) + "_N0")
            return false;
    for (uint64_t i = 0; i < k_ports; ++i)
        if (table.get_port(i) != "bb_port[" + std::to_string(i) + "]")
            return false;
    for (uint64_t n = 0; n < nets; ++n)
        if (table.get_borrower(n) != n % k_uids || table.get_borrower_port(n) != (n * 7) % k_ports ||
            table.get_lender(n) != (n + 1) % k_uids || table.get_lender_port(n) != (n * 13 + 5) % k_ports)
            return false;
    return true;
}

std::string table_file(const std::filesystem::path& folder, uint64_t nets) {
    const std::string file = (folder / ("bb_nets_" + std::to_string(nets))).string();
    BSGI_BORROWED_BIT_NETS table;
    const uint64_t uids = k_uids, ports = k_ports;
    for (uint64_t i = 0; i < uids; ++i)
        table.add_uid(
            KSYM::use(0, "LAB_X" + std::to_string(i % 100) + "_Y" + std::to_string(i / 100) + "_N0"));
    for (uint64_t i = 0; i < ports; ++i)
        table.add_port("bb_port[" + std::to_string(i) + "]");
    for (uint64_t n = 0; n < nets; ++n)
        table.add_net(n % uids, (n * 7) % ports, (n + 1) % uids, (n * 13 + 5) % ports);
    table.write_to_file(file);
    return file;
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bsgi_bb_nets_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    double load_time[2] = {0, 0};
    int failures = 0;
    const uint64_t sizes[2] = {1000000, 5000000};
    for (int k = 0; k < 2; ++k) {
        const std::string file = table_file(folder, sizes[k]);
        const std::string path = file + ".ddbx";
        uint64_t nets = 0;
        const auto load_table = [&] {
            std::unique_ptr<BSGI_BORROWED_BIT_NETS> table(BSGI_BORROWED_BIT_NETS::load_from_file(file));
            nets = table != nullptr ? table->get_num_nets() : 0;
        };
        size_t bytes = 0;
        const auto plain_read = [&] {
            std::ifstream in(path, std::ios::binary);
            std::string content(std::filesystem::file_size(path), '\0');
            in.read(content.data(), static_cast<std::streamsize>(content.size()));
            bytes = static_cast<size_t>(in.gcount());
        };
        load_table();
        plain_read();
        const double load = best_of(5, load_table);
        const double plain = best_of(5, plain_read);
        bool same = false;
        {
            const std::unique_ptr<BSGI_BORROWED_BIT_NETS> table(BSGI_BORROWED_BIT_NETS::load_from_file(file));
            same = table != nullptr && same_as_written(*table, sizes[k]);
        }
        // The same read into a buffer made once: the read alone, without touching fresh memory.
        std::string buffer(std::filesystem::file_size(path), '\0');
        const double reread = best_of(5, [&] {
            std::ifstream in(path, std::ios::binary);
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        });
        load_time[k] = load;
        const double ratio = load / plain;
        std::printf(
            "borrowed-bit nets %llu: file %.1f MB, load %.3f s, plain read %.3f s, ratio %.2f (goal <= 3); "
            "read into a kept buffer %.3f s, ratio %.2f\n",
            static_cast<unsigned long long>(sizes[k]), static_cast<double>(bytes) / 1e6, load, plain, ratio,
            reread, load / reread);
        if (!same) {
            std::printf("the table of %llu nets loaded is not the one written\n",
                        static_cast<unsigned long long>(sizes[k]));
            ++failures;
        }
        if (nets != sizes[k]) {
            std::printf("the table of %llu nets loaded %llu\n", static_cast<unsigned long long>(sizes[k]),
                        static_cast<unsigned long long>(nets));
            ++failures;
        }
        bench_goal_at_most(("load / plain read, " + std::to_string(sizes[k]) + " nets").c_str(), ratio, 3);
    }
    const double scale = load_time[1] / load_time[0];
    std::printf("load 5M/1M: %.2f (goal <= 5.5)\n", scale);
    bench_goal_at_most("load time, 5x the nets", scale, 5.5);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
