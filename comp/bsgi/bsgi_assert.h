// bitbridge's internal errors: the condition text as written, component tag "BSGI" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
// Its debug printer and the switches read once at load.
#pragma once

#include "core_msg.h"

// The unit path is expanded where an error is raised, so each source of a unity unit names itself.
#define bsgi_unit_path KV_UNIT_PATH

#define BSGI_ASSERT(condition)                                                        \
    do {                                                                              \
        if (!(condition))                                                             \
            MSG_INTERNAL_ERROR::report(#condition, "BSGI", bsgi_unit_path, __LINE__); \
    } while (0)

// An internal error whose text is the given one.
#define BSGI_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "BSGI", bsgi_unit_path, __LINE__)

// A debug line of the bridge at the level.
void bsgi_debug_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// INI bsgi_convert_bp_to_virtual_io (default off), read once when the library is loaded.
bool bsgi_convert_bp_to_virtual_io();
