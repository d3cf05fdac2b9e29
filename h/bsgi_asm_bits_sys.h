// bitbridge's assembled bits of a configuration-bit instance, for the host's queries.
#pragma once

#include <cstddef>
#include <string>

class DBCM_INSTANCE;

// Why the assembler bit converter cannot be built for the current device (no device, no assembler
// data, a part the assembler does not support); "" when it can, or when it was built already (it
// serves the device current at its first use).
std::string bsgi_asm_bits_unavailable();

// The segment of the kind's field in the instance's assembled bits, highest position first; false when
// the instance's type has no assembler bits or the field has no such segment. Call only while
// bsgi_asm_bits_unavailable() is "".
bool bsgi_get_segment_bits(const DBCM_INSTANCE& instance, int kind, size_t segment, std::string& bits);
