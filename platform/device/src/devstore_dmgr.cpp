/*
 * Holds the one current device of the process behind a mutex. Creating a device replaces the
 * current one and destroying it leaves none, but in both cases the old object moves to a retired
 * list instead of being freed.
 */
#include "devstore_dmgr.h"

#include <memory>
#include <mutex>
#include <vector>

#include "devstore_catalogue.h"

namespace {

struct CURRENT {
    std::mutex mutex;
    std::unique_ptr<DEV_DEVICE> device;
    // Devices no longer current: kept until the process ends, so that a pointer taken to one stays valid.
    std::vector<std::unique_ptr<DEV_DEVICE>> retired;
};

CURRENT& current() {
    static CURRENT c;
    return c;
}

}  // namespace

DEV_DEVICE* DMGR_UTILITY::get_current_device() {
    std::lock_guard<std::mutex> lock(current().mutex);
    return current().device.get();
}

namespace {

bool make_current(DEV_PART_ENUM part, bool typical) {
    // An unknown part is refused before anything changes, so the previous device stays current.
    if (DEV_PART_MANAGER().find(part) == nullptr)
        return false;
    auto device = std::make_unique<DEV_DEVICE>(part, typical);
    udm_set_device_model(*device);
    // The new device is built and given its model before the lock is taken, so get_current_device
    // never hands out one without that step.
    std::lock_guard<std::mutex> lock(current().mutex);
    if (current().device != nullptr)
        current().retired.push_back(std::move(current().device));
    current().device = std::move(device);
    return true;
}

}  // namespace

bool DMGR_UTILITY::create_device(DEV_PART_ENUM part) {
    return make_current(part, false);
}

// Uses the first listed part of the family; if there is none, the current device stays as it was.
bool DMGR_UTILITY::create_typical_device(DEV_FAMILY_ENUM family) {
    for (const DEV_PART_INFO& p : DEV_PART_MANAGER().parts())
        if (p.family == family)
            return make_current(p.part, true);
    return false;
}

void DMGR_UTILITY::destroy_device() {
    std::lock_guard<std::mutex> lock(current().mutex);
    if (current().device != nullptr)
        current().retired.push_back(std::move(current().device));
}
