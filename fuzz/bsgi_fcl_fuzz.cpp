// libFuzzer target: FCL files through the reader, the model's loading, the port-text splits, the
// routing-element GID decoding, the device-port parser, and the single-port, block and whole-file checks
// over the bridge's small die (bsgi_fcl_fuzz.h). An internal error is thrown, as under the test kit; it and
// a refusal of the file count as refusals; a crash, hang, leak, sanitizer report or broken result does not.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bsgi_fcl_fuzz.h"
#include "core_msg.h"
#include "devstore_dmgr.h"

namespace {

struct REFUSED {};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MSG_INTERNAL_ERROR::set_handler(
        [](const std::string&, const std::string&, const std::string&, int) { throw REFUSED{}; });
    const auto part = static_cast<DEV_PART_ENUM>(3);
    if (!DMGR_UTILITY::create_device(part))
        std::abort();
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_or_create_instance();
    DBCM_CHIP* chip = manager != nullptr ? manager->read_or_create_chip(part) : nullptr;
    if (chip == nullptr)
        std::abort();
    bsgi_fcl_fuzz::install_die(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(),
                               *chip);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (!bsgi_fcl_fuzz::run_one(bytes))
            std::abort();
    } catch (const REFUSED&) {
        return -1;  // an internal error: not worth keeping in the corpus
    } catch (const BSGI_FCL_REFUSAL&) {
        return -1;
    }
    return 0;
}
