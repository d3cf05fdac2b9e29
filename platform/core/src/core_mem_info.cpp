#include <atomic>
#include <fstream>
#include <string>

#include "core_mem.h"

namespace {
std::atomic<uint64_t> g_peak_override{0};
}

uint64_t mem_info_get_process_peak_virtual_used() {
    if (const uint64_t value = g_peak_override.load())
        return value;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;  // reported in kB
    return 0;
}

void mem_info_set_process_peak_virtual_used(uint64_t bytes) {
    g_peak_override.store(bytes);
}
