/*
 * Reports the process's memory figures in bytes by reading the status file under /proc anew on
 * each call, with an atomic override that can replace the peak virtual figure.
 */
#include <atomic>
#include <fstream>
#include <string>

#include "core_mem.h"

namespace {
std::atomic<uint64_t> g_peak_override{0};
}

namespace {
// A "Name:  N kB" line of the process status, in bytes.
uint64_t status_bytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the start of a longer one.
    const std::string key = std::string(name) + ":";
    // For "VmPeak:  1000 kB", stoull skips the blanks, stops after 1000, and the result is
    // 1024000. A file that cannot be opened yields no lines, so the result is 0.
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size())) * 1024;  // reported in kB
    return 0;
}
}  // namespace

uint64_t mem_info_get_process_peak_virtual_used() {
    // Zero means no override, so storing 0 brings the measured value back.
    if (const uint64_t value = g_peak_override.load())
        return value;
    return status_bytes("VmPeak");
}

uint64_t MEM_MANAGER::current_total_memory() {
    return status_bytes("VmRSS");
}

uint64_t MEM_MANAGER::peak_total_memory() {
    return status_bytes("VmHWM");
}

void mem_info_set_process_peak_virtual_used(uint64_t bytes) {
    g_peak_override.store(bytes);
}

MEM_SEGMENT* MEM_MANAGER::get_default_segment() {
    static MEM_SEGMENT segment;
    return &segment;
}
