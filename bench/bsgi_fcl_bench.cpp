// The FCL model's loading on generated files of 500K and 2M lines (three end points a line over 50,000
// blocks, bus indices, a comment every 100 lines). Timed, best of three, in one run: process_file_stream
// with its output discarded, and a plain read of the same file line by line with std::getline. Goals: load
// at most 3x the plain read; 2M/500K load at most 4.4; five loads in one process keep the peak memory within
// 1.1x of one load's.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fabric/bsgi_fcl_processor.h"

namespace {

std::string fcl_file(const std::filesystem::path& folder, size_t lines) {
    const std::string file = (folder / ("fcl_" + std::to_string(lines))).string();
    std::ofstream out(file);
    const size_t blocks = 50000;
    for (size_t n = 0; n < lines; ++n) {
        if (n % 100 == 0)
            out << "# block group " << n / 100 << "\n";
        const size_t a = n % blocks, b = (n * 7 + 1) % blocks, c = (n * 13 + 5) % blocks;
        out << "w" << n << " io_lab_r" << a / 250 << "_c" << a % 250 << ":dout[" << n % 16 << "] io_lab_r" << b / 250
            << "_c" << b % 250 << ":din[" << n % 8 << "] io_lab_r" << c / 250 << "_c" << c % 250 << ":clk\n";
    }
    return file;
}

double seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

size_t load(const std::string& file) {
    std::ifstream in(file);
    std::ostream discarded(nullptr);
    BSGI_FCL_CONNECTION_LIST connections;
    BSGI_FCL_PROCESSOR processor(discarded);
    processor.process_file_stream(in, connections);
    return processor.blocks().size();
}

size_t read_lines(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    size_t bytes = 0;
    while (std::getline(in, line))
        bytes += line.size();
    return bytes;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bsgi_fcl_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const size_t sizes[2] = {500000, 2000000};
    std::string files[2];
    for (int k = 0; k < 2; ++k)
        files[k] = fcl_file(folder, sizes[k]);
    int failures = 0;

    // Peak memory first, before the larger file raises it.
    size_t blocks = load(files[0]);
    const long one = peak_kib();
    for (int k = 0; k < 4; ++k)
        blocks = load(files[0]);
    const long five = peak_kib();
    const double memory_ratio = static_cast<double>(five) / static_cast<double>(one);
    std::printf("peak memory: one load %ld KiB, five loads %ld KiB, ratio %.3f (goal <= 1.1), %zu blocks\n", one, five,
                memory_ratio, blocks);
    failures += memory_ratio > 1.1;

    double load_time[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const double read_time = seconds([&] { read_lines(files[k]); });
        load_time[k] = seconds([&] { load(files[k]); });
        const double ratio = load_time[k] / read_time;
        std::printf("%zu lines: getline read %.3f s, load %.3f s, ratio %.2f (goal <= 3)\n", sizes[k], read_time,
                    load_time[k], ratio);
        failures += ratio > 3.0;
    }
    const double scaling = load_time[1] / load_time[0];
    std::printf("2M / 500K load: %.2f (goal <= 4.4)\n", scaling);
    failures += scaling > 4.4;
    std::filesystem::remove_all(folder);
    std::printf("%s\n", failures == 0 ? "all goals met" : "GOALS MISSED");
    return failures == 0 ? 0 : 1;
}
