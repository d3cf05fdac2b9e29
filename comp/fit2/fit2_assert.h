// fitdriver's internal errors: the condition text as written, tag "FIT2" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
#pragma once

#include "core_msg.h"

#define fit2_unit_path KV_UNIT_PATH

#define FIT2_ASSERT(condition)                                                        \
    do {                                                                              \
        if (!(condition))                                                             \
            MSG_INTERNAL_ERROR::report(#condition, "FIT2", fit2_unit_path, __LINE__); \
    } while (0)

#define FIT2_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "FIT2", fit2_unit_path, __LINE__)
#define FIT2_INTERNAL_ERROR_VARG(...) \
    MSG_INTERNAL_ERROR::report_varg("FIT2", fit2_unit_path, __LINE__, __VA_ARGS__)
