// bitforge's internal errors: the condition text as written, tag "ASM" and the unit path
// ("comp/<component>/<folder>/<unit>", without extension) that the build gives each source; never return.
#pragma once

#include "core_msg.h"

#define asm_unit_path KV_UNIT_PATH

#define ASM_ASSERT(condition)                                                       \
    do {                                                                            \
        if (!(condition))                                                           \
            MSG_INTERNAL_ERROR::report(#condition, "ASM", asm_unit_path, __LINE__); \
    } while (0)

#define ASM_ASSERT_TEXT(condition, text)                                      \
    do {                                                                      \
        if (!(condition))                                                     \
            MSG_INTERNAL_ERROR::report(text, "ASM", asm_unit_path, __LINE__); \
    } while (0)

#define ASM_INTERNAL_ERROR(text) MSG_INTERNAL_ERROR::report(text, "ASM", asm_unit_path, __LINE__)
