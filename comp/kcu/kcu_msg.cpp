/*
 * Expands the rows of kcu_msg.def into function bodies that build messages. A row's severity and
 * signature are pasted onto macro names, which selects the class, parameters, builder and
 * arguments. A new signature therefore needs both a PARAMS and an ARGS macro.
 */
#include "kcu_msg.h"

namespace {

template <class MSG, class... ARGS>
MSG* kcu_build_msg(unsigned id, const char* message_string, const ARGS&... args) {
    auto* message = new MSG;
    message->fill_args(message_string, args...);
    message->set_id(id);
    return message;
}

// Suppressed IDs give the null message; its arguments are not read.
template <class MSG, class NULL_MSG, class... ARGS>
MSG* kcu_build_suppressible_msg(unsigned id, const char* message_string, const ARGS&... args) {
    if (MSG_INDEX::get_default_index()->is_suppressed(id))
        return new NULL_MSG;
    return kcu_build_msg<MSG>(id, message_string, args...);
}

}  // namespace

#define KCU_MSG_ARGS_V
// The comma is part of the macro so that a V row, which has no arguments, leaves no stray comma in
// the builder call.
#define KCU_MSG_ARGS_S , a1
#define KCU_MSG_ARGS_I , a1
#define KCU_MSG_ARGS_SS , a1, a2
#define KCU_MSG_ARGS_II , a1, a2
#define KCU_MSG_ARGS_SSS , a1, a2, a3
#define KCU_MSG_ARGS_III , a1, a2, a3

#define KCU_MSG_BUILD_E kcu_build_msg<MSG_E>
#define KCU_MSG_BUILD_W kcu_build_suppressible_msg<MSG_W, MSG_W_NULL>
#define KCU_MSG_BUILD_I kcu_build_suppressible_msg<MSG_I, MSG_I_NULL>

#define KCU_MSG(sev, NAME, name, id, sig, text)                                        \
    KCU_MSG_CLASS_##sev* kcu_msg_##name KCU_MSG_PARAMS_##sig {                         \
        return KCU_MSG_BUILD_##sev(id, text "/" #sev "KCU_" #NAME KCU_MSG_ARGS_##sig); \
    }
#define KCU_MSG_ID(id, sev)
#include "kcu_msg.def"
