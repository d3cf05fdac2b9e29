// Debug-instance library: the debug file names of the design and its design hash.
//
// Stand-in model: both are process-wide values that the host or a test sets (none by default); the
// hash bytes stay owned by the library until they are set again.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class SCI_INSTANCE_BUILDER {
  public:
    // Adds the design's debug file names to the set.
    static void get_debug_filenames(std::set<std::string>& names);
    // The design hash of the debug files named: bytes (owned here; null when there is no hash) and
    // length (0 then); returns the hash as upper-case hexadecimal text.
    static std::string get_design_hash(const std::set<std::string>& names, const unsigned char*& bytes,
                                       uint64_t& length);

    static void set_debug_filenames(std::set<std::string> names);
    static void set_design_hash(std::string bytes);
    // How often get_design_hash was asked since the last reset.
    static int get_design_hash_calls();
    static void reset();
};
