// designhub's internal errors: the condition text as written, component tag "KHD" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
#pragma once

#include "core_msg.h"

#define khd_unit_path KV_UNIT_PATH

#define KHD_ASSERT(condition)                                                       \
    do {                                                                            \
        if (!(condition))                                                           \
            MSG_INTERNAL_ERROR::report(#condition, "KHD", khd_unit_path, __LINE__); \
    } while (0)

#define KHD_INTERNAL_ERROR(...) MSG_INTERNAL_ERROR::report_varg("KHD", khd_unit_path, __LINE__, __VA_ARGS__)
