// designhub's internal errors: the condition text as written, component tag "KHD"; never return.
#pragma once

#include "core_msg.h"

#define KHD_ASSERT(condition)                                                  \
    do {                                                                       \
        if (!(condition))                                                      \
            MSG_INTERNAL_ERROR::report(#condition, "KHD", __FILE__, __LINE__); \
    } while (0)

#define KHD_INTERNAL_ERROR(...) MSG_INTERNAL_ERROR::report_varg("KHD", __FILE__, __LINE__, __VA_ARGS__)
