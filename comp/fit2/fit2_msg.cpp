/*
 * Turns each FIT2_MSG row of the message table into a factory body: error rows build their message
 * at once, while info rows first ask the default index about the ID.
 */
#include "fit2_msg.h"

#include "core_mem.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

template <class MSG, class... ARGS>
MSG* fit2_build_msg(unsigned id, const char* message_string, const ARGS&... args) {
    auto* message = new MSG;
    message->fill_args(message_string, args...);
    message->set_id(id);
    return message;
}

template <class... ARGS>
MSG_I* fit2_build_info(unsigned id, const char* message_string, const ARGS&... args) {
    if (MSG_INDEX::get_default_index()->is_suppressed(id))
        return new MSG_I_NULL;
    return fit2_build_msg<MSG_I>(id, message_string, args...);
}

}  // namespace

#define FIT2_MSG_ARGS_V
#define FIT2_MSG_ARGS_S , a1
#define FIT2_MSG_ARGS_SS , a1, a2

#define FIT2_MSG_BUILD_E fit2_build_msg<MSG_E>
#define FIT2_MSG_BUILD_I fit2_build_info

// The adjacent literals join into one string: sev E with NAME X gives the row's text followed by
// /EFIT2_X, and sig decides whether a1 and a2 follow it.
#define FIT2_MSG(sev, NAME, name, id, sig, text)                                          \
    FIT2_MSG_CLASS_##sev* fit2_msg_##name FIT2_MSG_PARAMS_##sig {                         \
        return FIT2_MSG_BUILD_##sev(id, text "/" #sev "FIT2_" #NAME FIT2_MSG_ARGS_##sig); \
    }
#define FIT2_MSG_ID(id, sev)
#include "fit2_msg.def"
