// Memory tracking. Stand-in model: initialisers only record their tag for the lifetime of the object;
// memory-debug lines are recorded.
#pragma once

#include <cstdarg>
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

// Memory-debug lines: tag and the formatted text, recorded in order (shown on standard error when
// MEM_DEBUG=1 in the environment).
struct MEM_DEBUG_LINE {
    std::string tag;
    std::string text;
};
void mem_msg_local_vdebug(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void mem_msg_local_vdebug_va(const char* tag, const char* format, va_list args);
std::vector<MEM_DEBUG_LINE> mem_debug_lines();
void mem_clear_debug_lines();

// Process memory totals in bytes: the current resident size (VmRSS) and its peak (VmHWM); 0 where the
// system does not tell.
// A memory segment allocations may be charged to; the stand-in keeps none apart, so the process has
// one, the default.
class MEM_SEGMENT {};

class MEM_MANAGER {
  public:
    static uint64_t current_total_memory();
    static uint64_t peak_total_memory();
    static MEM_SEGMENT* get_default_segment();
};

// The name the task scheduler's threads carry in the process's tools (recorded; "" until set).
void mem_set_tbb_exe_string(const char* name);
std::string mem_get_tbb_exe_string();

// ---- formatting into strings ----
namespace MEM_DETAIL {
// The printf-style text, of any length, into text (replaced).
void stl_raw_sprintf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace MEM_DETAIL
// The text with its ASCII letters in lower case, in place.
void stl_tolower(std::string& text);
