/*
 * Each print function packs its variable arguments into a va_list and passes it to a core message
 * routine under the tag "FIT2". The hack notice is built from level 2 calls to the first of them.
 */
#include "fit2_debug.h"

#include <cstdarg>

#include "core_mem.h"
#include "core_msg.h"

namespace {
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");
}  // namespace

void fit2_debug_print(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("FIT2", level, format, args);
    va_end(args);
}

void fit2_mem_debug_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    mem_msg_local_vdebug_va("FIT2", format, args);
    va_end(args);
}

void fit2_hack_warning(std::atomic<bool>& once, const char* file, int line, unsigned tracking_case,
                       const char* description) {
    // exchange sets the flag and returns its old value in one atomic step, so of several racing
    // threads just one prints.
    if (once.exchange(true))
        return;
    fit2_debug_print(2, "****** HACK WARNING ******");
    fit2_debug_print(2, "\t%s(%d) contains a hack by %s and is tracked by case %u", file, line, "maintainer",
                     tracking_case);
    fit2_debug_print(2, "\tDescription: %s.", description);
    fit2_debug_print(2, "**** END HACK WARNING ****");
}
