#include "asm_util.h"

#include <cstdarg>

#include "asm_isld_sys.h"

namespace {

template <class MSG, class... ARGS>
MSG* asm_build_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    auto* message = new MSG;
    message->fill_args(message_string, args...);
    if (level >= 0)
        message->set_severity_level(level);
    message->set_id(id);
    return message;
}

// Suppressed IDs give the null message; its inserts are not read.
template <class MSG, class NULL_MSG, class... ARGS>
MSG* asm_build_suppressible_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    if (MSG_INDEX::get_default_index()->is_suppressed(id))
        return new NULL_MSG;
    return asm_build_msg<MSG>(id, level, message_string, args...);
}

}  // namespace

#define ASM_MSG_ARGS_V
#define ASM_MSG_ARGS_S , a1
#define ASM_MSG_ARGS_SS , a1, a2
#define ASM_MSG_ARGS_D , a1
#define ASM_MSG_ARGS_DD , a1, a2
#define ASM_MSG_ARGS_DS , a1, a2
#define ASM_MSG_ARGS_SD , a1, a2
#define ASM_MSG_ARGS_DSS , a1, a2, a3
#define ASM_MSG_ARGS_SDSD , a1, a2, a3, a4

#define ASM_MSG_BUILD_E asm_build_msg<MSG_E>
#define ASM_MSG_BUILD_W asm_build_suppressible_msg<MSG_W, MSG_W_NULL>
#define ASM_MSG_BUILD_I asm_build_suppressible_msg<MSG_I, MSG_I_NULL>

#define ASM_MSG(kind, NAME, name, id, level, sig, text)                                         \
    ASM_MSG_CLASS_##kind* asm_msg_##name ASM_MSG_PARAMS_##sig {                                 \
        return ASM_MSG_BUILD_##kind(id, level, text "/" #kind "ASM_" #NAME ASM_MSG_ARGS_##sig); \
    }
#define ASM_MSG_ID(id, kind)
#include "asm_msg.def"
#undef ASM_MSG
#undef ASM_MSG_ID

bool asm_post_message(MSG_POST* message, MSG_REPORT* report) {
    message->set_report(report);
    const bool posted = message->post();
    delete message;
    return posted;
}

bool asm_debug_print(MSG_D_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("ASM", level, format, args);
    va_end(args);
    return true;
}

ASM_ISLD_DEBUG::~ASM_ISLD_DEBUG() {}
ASM_ISLD::~ASM_ISLD() {}
