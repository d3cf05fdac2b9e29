// Debug-node library: writes the design's debug-node file and gives its design hash.
//
// The file is a small fixed description without debug nodes; the hash is that of the netlist the
// assembly run registered (the chip of ASM_MODEL, through asm2_netlist_hash_text of cmp_asm2: the
// hash of an empty netlist without one), unless a hash text was set through
// "scix_set_design_hash_text" (tests, the host), which is then given as it is.
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "cmp_asm2.h"
#include "cmp_asmcc.h"

namespace {

constexpr const char* k_debug_node_file =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sld_debug_nodes version=\"1\">\n</sld_debug_nodes>\n";

std::mutex& hash_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& set_hash_text() {
    static std::optional<std::string> text;
    return text;
}

}  // namespace

extern "C" void scix_create_sld_file(std::ostream* out, std::string* hash) {
    if (out == nullptr || hash == nullptr)
        return;
    *out << k_debug_node_file;
    std::lock_guard<std::mutex> lock(hash_mutex());
    *hash =
        set_hash_text() ? *set_hash_text() : asm2_netlist_hash_text(asm2_read_netlist(ASM_MODEL::get_chip()));
}

// Null goes back to the computed hash.
extern "C" void scix_set_design_hash_text(const char* text) {
    std::lock_guard<std::mutex> lock(hash_mutex());
    if (text == nullptr)
        set_hash_text().reset();
    else
        set_hash_text() = text;
}
