// compileutil's message factories, one per row of kcu_msg.def. Each returns a new message that the
// caller posts and deletes; warnings and infos whose ID the default message index suppresses come
// back as null messages that show nothing. Errors are never suppressed.
#pragma once

#include <string>

#include "core_msg.h"

// Argument lists by signature (see kcu_msg.def).
#define KCU_MSG_PARAMS_V ()
#define KCU_MSG_PARAMS_S (const std::string& a1)
#define KCU_MSG_PARAMS_I (int a1)
#define KCU_MSG_PARAMS_SS (const std::string& a1, const std::string& a2)
#define KCU_MSG_PARAMS_II (int a1, int a2)
#define KCU_MSG_PARAMS_SSS (const std::string& a1, const std::string& a2, const std::string& a3)
#define KCU_MSG_PARAMS_III (int a1, int a2, int a3)

#define KCU_MSG_CLASS_E MSG_E
#define KCU_MSG_CLASS_W MSG_W
#define KCU_MSG_CLASS_I MSG_I

#define KCU_MSG(sev, NAME, name, id, sig, text) KCU_MSG_CLASS_##sev* kcu_msg_##name KCU_MSG_PARAMS_##sig;
#define KCU_MSG_ID(id, sev)
#include "kcu_msg.def"
#undef KCU_MSG
#undef KCU_MSG_ID
