// The SEU panels' shared pieces: the warning's posting and the once-per-process warned flag.
#pragma once

#include "core_msg.h"

// Posts the message without a report and deletes it.
void rpt_seu_post_warning(MSG_POST* message);
// Whether the SEU gate has warned (or would have, when suppressed) in this process.
bool rpt_seu_warning_posted();
