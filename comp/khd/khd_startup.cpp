// Objects designhub builds at load, in this order, and destroys in reverse order at unload.
#include <cstddef>
#include <iterator>

#include "core_mem.h"
#include "core_msg.h"

namespace {

const MEM_INITIALIZER g_khd_mem_initializer("KHD");

#define KHD_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define KHD_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define KHD_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

#define KHD_MSG(sev, NAME, name, id, level, sig, text) id,
#define KHD_MSG_ID(id, sev) id,
const unsigned k_khd_message_ids[] = {
#include "khd_msg.def"
};
#undef KHD_MSG
#undef KHD_MSG_ID

#define KHD_MSG(sev, NAME, name, id, level, sig, text) KHD_MSG_POST_TYPE_##sev,
#define KHD_MSG_ID(id, sev) KHD_MSG_POST_TYPE_##sev,
const MSG_POST_TYPE k_khd_message_types[] = {
#include "khd_msg.def"
};
#undef KHD_MSG
#undef KHD_MSG_ID

static_assert(std::size(k_khd_message_ids) == 214);
static_assert(std::size(k_khd_message_types) == std::size(k_khd_message_ids));

const MSG_ID_REGISTRAR g_khd_registrar(k_khd_message_ids, k_khd_message_types, std::size(k_khd_message_ids));

}  // namespace
