// Writes a 1 GB file through the output routine (FIO_OUTPUT_FILE's stream, in 1 MB pieces) and then the
// same text the way a whole-file writer holds it (the text gathered in memory, copied once more for the
// write); prints each one's growth of the process's peak resident memory and their ratio (goal: the
// routine's growth stays below 1% of the file's size). The routine runs first: the peak only grows.
//
//   fio_output_memory_bench [megabytes] [folder]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core_fio.h"

namespace {

long peak_kilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2])
                                                  : std::filesystem::temp_directory_path() /
                                                        ("fio_output_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string piece(size_t{1} << 20, 'x');
    const std::string target = (folder / "out.bin").string();

    long before = peak_kilobytes();
    auto start = std::chrono::steady_clock::now();
    FIO_OUTPUT_FILE output(target);
    bool written = output.open();
    for (long i = 0; written && i < megabytes; ++i)
        written = static_cast<bool>(output.stream() << piece);
    written = written && output.commit();
    const double routine_seconds = seconds_since(start);
    const long routine_growth = peak_kilobytes() - before;
    if (!written) {
        std::fprintf(stderr, "the routine failed: %s\n", output.error().c_str());
        return 1;
    }

    // A whole-file writer: the text in memory, then a copy of it written at once.
    before = peak_kilobytes();
    start = std::chrono::steady_clock::now();
    {
        std::ostringstream text;
        for (long i = 0; i < megabytes; ++i)
            text << piece;
        const std::string bytes = text.str();
        written = FIO_FILE_SYSTEM::write_replacing(target, bytes);
    }
    const double whole_seconds = seconds_since(start);
    const long whole_growth = peak_kilobytes() - before;
    std::filesystem::remove_all(folder);

    const double file_kilobytes = static_cast<double>(megabytes) * 1024.0;
    std::printf("file: %ld MB\n", megabytes);
    std::printf("streamed through the routine: peak memory +%.1f MB (%.3f%% of the file), %.2f s\n",
                routine_growth / 1024.0, 100.0 * routine_growth / file_kilobytes, routine_seconds);
    std::printf("held whole in memory: peak memory +%.1f MB (%.1f%% of the file), %.2f s\n",
                whole_growth / 1024.0, 100.0 * whole_growth / file_kilobytes, whole_seconds);
    std::printf("peak memory ratio, routine / whole: %.4f\n",
                static_cast<double>(routine_growth > 0 ? routine_growth : 1) /
                    static_cast<double>(whole_growth > 0 ? whole_growth : 1));
    return written ? 0 : 1;
}
