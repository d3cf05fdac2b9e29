// designhub's message factories, one per row of khd_msg.def. Each returns a new message that the
// caller posts and deletes; warnings and infos whose ID the default message index suppresses come
// back as null messages that show nothing.
#pragma once

#include <string>

#include "core_msg.h"

// Argument lists by signature (see khd_msg.def).
#define KHD_MSG_PARAMS_V ()
#define KHD_MSG_PARAMS_S (const std::string& a1)
#define KHD_MSG_PARAMS_D (int a1)
#define KHD_MSG_PARAMS_SS (const std::string& a1, const std::string& a2)
#define KHD_MSG_PARAMS_SD (const std::string& a1, int a2)
#define KHD_MSG_PARAMS_DS (int a1, const std::string& a2)
#define KHD_MSG_PARAMS_DD (int a1, int a2)
#define KHD_MSG_PARAMS_SSS (const std::string& a1, const std::string& a2, const std::string& a3)
#define KHD_MSG_PARAMS_SSD (const std::string& a1, const std::string& a2, int a3)
#define KHD_MSG_PARAMS_DDS (int a1, int a2, const std::string& a3)
#define KHD_MSG_PARAMS_SSSS \
    (const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4)
#define KHD_MSG_PARAMS_SSSSS                                                                     \
    (const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4, \
     const std::string& a5)
#define KHD_MSG_PARAMS_SDDSS \
    (const std::string& a1, int a2, int a3, const std::string& a4, const std::string& a5)

#define KHD_MSG_CLASS_E MSG_E
#define KHD_MSG_CLASS_W MSG_W
#define KHD_MSG_CLASS_I MSG_I

#define KHD_MSG(sev, NAME, name, id, level, sig, text) \
    KHD_MSG_CLASS_##sev* khd_msg_##name KHD_MSG_PARAMS_##sig;
#define KHD_MSG_ID(id, sev)
#include "khd_msg.def"
#undef KHD_MSG
#undef KHD_MSG_ID
