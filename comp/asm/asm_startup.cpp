// Objects bitforge builds at load, in this order, and destroys in reverse order at unload: the
// memory-tracking initialiser and the message-ID registrar.
#include <iterator>

#include "core_mem.h"
#include "core_msg.h"

namespace {

const MEM_INITIALIZER g_asm_mem_initializer("ASM");

#define ASM_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define ASM_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define ASM_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

#define ASM_MSG(kind, NAME, name, id, level, sig, text) id,
#define ASM_MSG_ID(id, kind) id,
const unsigned k_asm_message_ids[] = {
#include "asm_msg.def"
};
#undef ASM_MSG
#undef ASM_MSG_ID

#define ASM_MSG(kind, NAME, name, id, level, sig, text) ASM_MSG_POST_TYPE_##kind,
#define ASM_MSG_ID(id, kind) ASM_MSG_POST_TYPE_##kind,
const MSG_POST_TYPE k_asm_message_types[] = {
#include "asm_msg.def"
};
#undef ASM_MSG
#undef ASM_MSG_ID

static_assert(std::size(k_asm_message_ids) == 81);
static_assert(std::size(k_asm_message_types) == std::size(k_asm_message_ids));

const MSG_ID_REGISTRAR g_asm_registrar(k_asm_message_ids, k_asm_message_types, std::size(k_asm_message_ids));

}  // namespace
