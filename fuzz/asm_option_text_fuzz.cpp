// libFuzzer target: the option text scanners of bitforge's SDM option data and its HPS hand-off string
// interpreter. The first byte picks the scanner (asm_option_text_fuzz.h), the rest is its text. An internal
// error is thrown, as under the test kit, and counts as a refusal; a crash, hang, sanitizer report or broken
// result does not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asm_option_text_fuzz.h"
#include "core_msg.h"

namespace {

struct REFUSED {};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MSG_INTERNAL_ERROR::set_handler(
        [](const std::string&, const std::string&, const std::string&, int) { throw REFUSED{}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (!asm_option_text_fuzz::run_one(bytes))
            std::abort();
    } catch (const REFUSED&) {
        return -1;  // an internal error: not worth keeping in the corpus
    }
    return 0;
}
