/*
 * Posts messages that callers hand over for good, each deleted here after posting, and prints the
 * component's debug lines.
 */
#include "khd_check_design.h"

#include <cstdarg>

void khd_post_error_or_warning(MSG_E* error, bool as_warning) {
    if (as_warning)
        error->set_type(MSG_POST_TYPE_WARNING);
    error->set_report(nullptr);
    error->post();
    delete error;
}

bool khd_post_message(MSG_POST* message, MSG_REPORT* report) {
    message->set_report(report);
    // The answer is saved first because the message is gone after the delete.
    const bool posted = message->post();
    delete message;
    return posted;
}

void khd_debug_printf(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("KHD", static_cast<int>(level), format, args);
    va_end(args);
}
