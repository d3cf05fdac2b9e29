// libFuzzer target: borrowed-bit nets file records through the table's loader, and port texts through the
// port-text parsers (bsgi_bb_nets_fuzz.h). An internal error is thrown, as under the test kit, and counts as
// a refusal; a crash, hang, sanitizer report, an allocation beyond what the input can fill or a broken result
// does not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bsgi_bb_nets_fuzz.h"
#include "core_msg.h"

namespace {

struct REFUSED {};

const std::string& fuzz_folder() {
    static const std::string folder = [] {
        std::string path = std::filesystem::temp_directory_path().string() + "/bsgi_bb_nets_fuzz." +
                           std::to_string(::getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MSG_INTERNAL_ERROR::set_handler(
        [](const std::string&, const std::string&, const std::string&, int) { throw REFUSED{}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (!bsgi_bb_nets_fuzz::run_one(bytes, fuzz_folder()))
            std::abort();
    } catch (const REFUSED&) {
        return -1;  // an internal error: not worth keeping in the corpus
    }
    return 0;
}
