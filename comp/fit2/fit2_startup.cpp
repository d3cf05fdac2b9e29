// Objects fitdriver builds at load, in this order, and destroys in reverse order at unload: the
// memory-tracking initialiser, the message-ID registrar and the static Tcl package "Fitter", which is
// unregistered at unload only in a Qt process.
#include <iterator>

#include "core_mem.h"
#include "core_msg.h"
#include "fit2_startup.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

#define FIT2_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define FIT2_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define FIT2_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

#define FIT2_MSG(sev, NAME, name, id, sig, text) id,
#define FIT2_MSG_ID(id, sev) id,
const unsigned k_fit2_message_ids[] = {
#include "fit2_msg.def"
};
#undef FIT2_MSG
#undef FIT2_MSG_ID

#define FIT2_MSG(sev, NAME, name, id, sig, text) FIT2_MSG_POST_TYPE_##sev,
#define FIT2_MSG_ID(id, sev) FIT2_MSG_POST_TYPE_##sev,
const MSG_POST_TYPE k_fit2_message_types[] = {
#include "fit2_msg.def"
};
#undef FIT2_MSG
#undef FIT2_MSG_ID

static_assert(std::size(k_fit2_message_ids) == 24);
static_assert(std::size(k_fit2_message_types) == std::size(k_fit2_message_ids));

const MSG_ID_REGISTRAR g_fit2_registrar(k_fit2_message_ids, k_fit2_message_types,
                                        std::size(k_fit2_message_ids));

const FIT2_STATIC_PACKAGE g_fit2_static_package;

}  // namespace
