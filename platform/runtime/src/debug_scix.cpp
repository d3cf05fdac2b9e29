// Debug-node library: writes the design's debug-node file and gives its design hash.
//
// The file is a small fixed description without debug nodes; the hash is 16 bytes (two FNV-1a
// digests of the file's text) as 32 upper-case hexadecimal digits, unless a hash text was set through
// "scix_set_design_hash_text" (tests, the host), which is then given as it is.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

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

uint64_t fnv1a(const std::string& text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

extern "C" void scix_create_sld_file(std::ostream* out, std::string* hash) {
    if (out == nullptr || hash == nullptr)
        return;
    *out << k_debug_node_file;
    std::lock_guard<std::mutex> lock(hash_mutex());
    if (set_hash_text()) {
        *hash = *set_hash_text();
        return;
    }
    char text[33];
    std::snprintf(text, sizeof text, "%016llX%016llX",
                  static_cast<unsigned long long>(fnv1a(k_debug_node_file, 14695981039346656037ULL)),
                  static_cast<unsigned long long>(fnv1a(k_debug_node_file, 0x84222325CBF29CE4ULL)));
    *hash = text;
}

// Null goes back to the computed hash.
extern "C" void scix_set_design_hash_text(const char* text) {
    std::lock_guard<std::mutex> lock(hash_mutex());
    if (text == nullptr)
        set_hash_text().reset();
    else
        set_hash_text() = text;
}
