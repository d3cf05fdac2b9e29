/*
 * Converts between location text and index through the die data of the current device. Translators
 * are cached per part and hold no die data themselves, so each conversion looks up the device
 * again and fails while another part, or none, is current.
 */
#include "devstore_dloc.h"

#include <map>
#include <memory>
#include <mutex>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"

namespace {

// The die information of the current device while it is of the part; null otherwise.
const DEV_DIE_INFO* die_info_of(DEV_PART_ENUM part) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info()->get_part_enum() != part)
        return nullptr;
    return device->get_die_info();
}

}  // namespace

bool DLOC_TRANSLATOR::string_to_location(const std::string& text, uint32_t& location) const {
    const DEV_DIE_INFO* die = die_info_of(m_part);
    return die != nullptr && die->location_text_to_index(text, location);
}

bool DLOC_TRANSLATOR::location_to_string(uint32_t site, std::string& text) const {
    const DEV_DIE_INFO* die = die_info_of(m_part);
    const std::string location = die != nullptr ? die->location_index_to_string(site) : std::string();
    if (location.empty())
        return false;
    // Written only on success, so the caller's text is untouched when false is returned.
    text = location;
    return true;
}

const DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part) {
    static std::mutex mutex;
    static std::map<DEV_PART_ENUM, std::unique_ptr<DLOC_TRANSLATOR>> translators;
    // Guards both the lookup and the insertion. Entries are never erased, so the returned pointer
    // outlives the lock; the map keeps ownership.
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<DLOC_TRANSLATOR>& translator = translators[part];
    if (!translator)
        translator = std::make_unique<DLOC_TRANSLATOR>(part);
    return translator.get();
}
