// The die graph's emulation layer: the die data a device holds loaded for the fitter.
//
// Stand-in model: each permission to unload a device's die data is recorded; nothing is unloaded (the
// die data lives with the device).
#pragma once

#include <vector>

class DEV_DEVICE;

class EMULATOR_DYGR_KDL {
  public:
    static void allow_unload(const DEV_DEVICE* device);
};

std::vector<const DEV_DEVICE*> dygr_kdl_get_unload_permissions();
void dygr_kdl_clear_unload_permissions();
