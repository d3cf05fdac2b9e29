// Memory tracking. Stand-in model: initialisers only record their tag for the lifetime of the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MEM_INITIALIZER {
  public:
    explicit MEM_INITIALIZER(const char* tag);
    ~MEM_INITIALIZER();
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;

  private:
    std::string m_tag;
};

// Tags of the live initialisers, one entry per initialiser, in construction order.
std::vector<std::string> mem_registered_tags();

// The process's peak virtual memory in bytes (VmPeak), or the value a test set (0 goes back).
uint64_t mem_info_get_process_peak_virtual_used();
void mem_info_set_process_peak_virtual_used(uint64_t bytes);
