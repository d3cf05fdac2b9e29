#include "khd_msg.h"

namespace {

template <class MSG, class... ARGS>
MSG* khd_build_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    auto* message = new MSG;
    message->fill_args(message_string, args...);
    if (level != 0)
        message->set_severity_level(level);
    message->set_id(id);
    return message;
}

// Suppressed IDs give the null message; its arguments are not read.
template <class MSG, class NULL_MSG, class... ARGS>
MSG* khd_build_suppressible_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    if (MSG_INDEX::get_default_index()->is_suppressed(id))
        return new NULL_MSG;
    return khd_build_msg<MSG>(id, level, message_string, args...);
}

}  // namespace

#define KHD_MSG_ARGS_V
#define KHD_MSG_ARGS_S , a1
#define KHD_MSG_ARGS_D , a1
#define KHD_MSG_ARGS_SS , a1, a2
#define KHD_MSG_ARGS_SD , a1, a2
#define KHD_MSG_ARGS_DS , a1, a2
#define KHD_MSG_ARGS_DD , a1, a2
#define KHD_MSG_ARGS_SSS , a1, a2, a3
#define KHD_MSG_ARGS_SSD , a1, a2, a3
#define KHD_MSG_ARGS_DDS , a1, a2, a3
#define KHD_MSG_ARGS_SSSS , a1, a2, a3, a4
#define KHD_MSG_ARGS_SSSSS , a1, a2, a3, a4, a5
#define KHD_MSG_ARGS_SDDSS , a1, a2, a3, a4, a5

#define KHD_MSG_BUILD_E khd_build_msg<MSG_E>
#define KHD_MSG_BUILD_W khd_build_suppressible_msg<MSG_W, MSG_W_NULL>
#define KHD_MSG_BUILD_I khd_build_suppressible_msg<MSG_I, MSG_I_NULL>

#define KHD_MSG(sev, NAME, name, id, level, sig, text)                                        \
    KHD_MSG_CLASS_##sev* khd_msg_##name KHD_MSG_PARAMS_##sig {                                \
        return KHD_MSG_BUILD_##sev(id, level, text "/" #sev "KHD_" #NAME KHD_MSG_ARGS_##sig); \
    }
#define KHD_MSG_ID(id, sev)
#include "khd_msg.def"
