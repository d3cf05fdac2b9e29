#include "devstore_dloc.h"

#include <map>
#include <memory>
#include <mutex>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"

bool DLOC_TRANSLATOR::string_to_location(const std::string& text, uint32_t& location) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != m_part ||
        device->get_die_info() == nullptr)
        return false;
    return device->get_die_info()->location_text_to_index(text, location);
}

const DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part) {
    static std::mutex mutex;
    static std::map<DEV_PART_ENUM, std::unique_ptr<DLOC_TRANSLATOR>> translators;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<DLOC_TRANSLATOR>& translator = translators[part];
    if (!translator)
        translator = std::make_unique<DLOC_TRANSLATOR>(part);
    return translator.get();
}
