// Objects bitbridge builds at load and destroys in reverse order at unload: the memory-tracking tag,
// the switch read once, the borrowed-bit nets schema; and the debug printer.
#include <cstdarg>

#include "bsgi/borrowedbitnet.pb.h"
#include "bsgi_assert.h"
#include "core_cfg_ini.h"
#include "core_mem.h"

namespace {

const MEM_INITIALIZER g_bsgi_mem_initializer("BSGI");

const bool g_bsgi_convert_bp_to_virtual_io = cfg_is_on("bsgi_convert_bp_to_virtual_io", false);

// Registers the schema's descriptors with the protobuf run-time once, at load.
const google::protobuf::Descriptor* const g_bsgi_borrowed_bit_net_descriptor =
    PB::BorrowedBitNet::descriptor();

}  // namespace

bool bsgi_convert_bp_to_virtual_io() {
    return g_bsgi_convert_bp_to_virtual_io;
}

void bsgi_debug_printf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("BSGI", level, format, args);
    va_end(args);
}
