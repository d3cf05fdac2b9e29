#include "devstore_dloc.h"

#include <map>
#include <memory>
#include <mutex>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"

namespace {

// The placement data of the current device while it is of the part; null otherwise.
const DYGR_PLACE_INFO* place_info_of(DEV_PART_ENUM part) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != part ||
        device->get_die_info() == nullptr)
        return nullptr;
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    return die != nullptr ? die->get_place_info() : nullptr;
}

}  // namespace

bool DLOC_TRANSLATOR::string_to_location(const std::string& text, uint32_t& location) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != m_part ||
        device->get_die_info() == nullptr)
        return false;
    return device->get_die_info()->location_text_to_index(text, location);
}

bool DLOC_TRANSLATOR::location_to_string(uint32_t site, std::string& text) const {
    const DYGR_PLACE_INFO* place_info = place_info_of(m_part);
    if (place_info == nullptr || site >= place_info->size())
        return false;
    const DYGR_PLACE_SITE& place_site = place_info->sites()[site];
    int x = 0;
    int y = 0;
    place_info->get_location(site, &x, &y);
    text = "X" + std::to_string(x) + "_Y" + std::to_string(y) + "_N" + std::to_string(place_site.z);
    return true;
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
