// fitdriver's message factories, one per row of fit2_msg.def. Each returns a new message that the caller
// posts and deletes; an info whose ID the default message index suppresses comes back as the null info.
#pragma once

#include <string>

#include "core_msg.h"

#define FIT2_MSG_PARAMS_V ()
#define FIT2_MSG_PARAMS_S (const std::string& a1)
#define FIT2_MSG_PARAMS_SS (const std::string& a1, const std::string& a2)

#define FIT2_MSG_CLASS_E MSG_E
#define FIT2_MSG_CLASS_I MSG_I

#define FIT2_MSG(sev, NAME, name, id, sig, text) FIT2_MSG_CLASS_##sev* fit2_msg_##name FIT2_MSG_PARAMS_##sig;
#define FIT2_MSG_ID(id, sev)
#include "fit2_msg.def"
#undef FIT2_MSG
#undef FIT2_MSG_ID

// Posts the message to the report (null: the default report), deletes it and gives the post's result.
bool fit2_post_message(MSG_POST* message, MSG_REPORT* report);
