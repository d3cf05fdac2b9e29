// compileutil's internal errors: the condition text as written, tag "KCU" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
#pragma once

#include "core_msg.h"

#define kcu_unit_path KV_UNIT_PATH

#define KCU_ASSERT(condition)                                                       \
    do {                                                                            \
        if (!(condition))                                                           \
            MSG_INTERNAL_ERROR::report(#condition, "KCU", kcu_unit_path, __LINE__); \
    } while (0)

#define KCU_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "KCU", kcu_unit_path, __LINE__)
#define KCU_INTERNAL_ERROR_VARG(...) \
    MSG_INTERNAL_ERROR::report_varg("KCU", kcu_unit_path, __LINE__, __VA_ARGS__)

#define KCU_DEBUG(...) msg_local_vdebug("KCU", 2, __VA_ARGS__)
