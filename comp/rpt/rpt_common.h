// fitreport's library-wide helpers and objects: debug lines, profiler bins, the zero-filled allocation, the
// SEU warning, the debug-location switch read at load and the I/O standard row lists.
#pragma once

#include <cstddef>
#include <vector>

#include "core_msg.h"
#include "store_rdb.h"

// Every debug line of the report goes through here, tagged "RPT".
void rpt_debug_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void rpt_debug_level2(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The profiler bin of the name, tagged "RPT", open while the object lives (the name must outlive it).
class RPT_PROFILE_BIN {
  public:
    explicit RPT_PROFILE_BIN(const char* name);
    ~RPT_PROFILE_BIN();
    RPT_PROFILE_BIN(const RPT_PROFILE_BIN&) = delete;
    RPT_PROFILE_BIN& operator=(const RPT_PROFILE_BIN&) = delete;

  private:
    const char* m_name;
};

// A new block of the size with every byte 0 (freed with operator delete).
void* rpt_alloc_zeroed(size_t size);

// The warning that the SEU FIT report is not available (a null message when suppressed); the caller
// posts and deletes it.
MSG_W* rpt_make_seu_fit_not_available_warning();

// INI pin_table_display_debug_location as read when the library was loaded.
bool rpt_pin_table_display_debug_location();
