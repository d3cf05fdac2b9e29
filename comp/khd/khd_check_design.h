// The posters every design rule check reports through, and the component's debug lines.
#pragma once

#include "core_msg.h"

// Posts an error, as a warning when as_warning is set, with no report; deletes it.
void khd_post_error_or_warning(MSG_E* error, bool as_warning);

// Posts a message as it was built, with the given report (null at every call); deletes it and
// answers whether something was posted.
bool khd_post_message(MSG_POST* message, MSG_REPORT* report);

// One debug line of the component at the given level.
void khd_debug_printf(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
