// libFuzzer target: tie-off rule files through the rule-file parser and the rules applied to a small node
// (bsgi_tie_off_rules_fuzz.h). An internal error is thrown, as under the test kit, and counts as a refusal;
// a crash, hang, sanitizer report or a broken result does not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bsgi_tie_off_rules_fuzz.h"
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
        if (!bsgi_tie_off_rules_fuzz::run_one(bytes))
            std::abort();
    } catch (const REFUSED&) {
        return -1;  // an internal error: not worth keeping in the corpus
    }
    return 0;
}
