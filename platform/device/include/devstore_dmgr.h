// Device manager: the current device of the process.
//
// Stand-in model: one current device, created from a part of the catalogue and current until it is
// destroyed or replaced. Guarded by a mutex; a device made once stays alive until the process ends, so
// objects that keep the device current at their making (the bridge's device proxy) never dangle.
#pragma once

#include "devstore_dev.h"

class DMGR_UTILITY {
  public:
    // The current device, or null.
    static DEV_DEVICE* get_current_device();
    // Makes the part's device current; false for a part the catalogue does not have.
    static bool create_device(DEV_PART_ENUM part);
    // Makes the family's typical device current: the device of its first part, marked typical (basic
    // string 0 "Typical"); false for a family without parts.
    static bool create_typical_device(DEV_FAMILY_ENUM family);
    static void destroy_device();
};
