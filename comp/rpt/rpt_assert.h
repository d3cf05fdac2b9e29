// fitreport's internal errors: the condition text as written, tag "RPT" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
#pragma once

#include "core_msg.h"

#define rpt_unit_path KV_UNIT_PATH

#define RPT_ASSERT(condition)                                                       \
    do {                                                                            \
        if (!(condition))                                                           \
            MSG_INTERNAL_ERROR::report(#condition, "RPT", rpt_unit_path, __LINE__); \
    } while (0)

// An internal error with a condition text of its own.
#define RPT_ASSERT_TEXT(condition, text)                                      \
    do {                                                                      \
        if (!(condition))                                                     \
            MSG_INTERNAL_ERROR::report(text, "RPT", rpt_unit_path, __LINE__); \
    } while (0)

#define RPT_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "RPT", rpt_unit_path, __LINE__)
