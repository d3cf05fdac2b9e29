// Device timing data: the timing models a process holds loaded.
//
// Stand-in model: no timing model is loaded; each permission to unload is recorded with its arguments.
#pragma once

#include <vector>

class DEV_DEVICE;

struct FDI_UNLOAD_PERMISSION {
    const DEV_DEVICE* device;
    int timing_models;
    int timing_model;
    bool keep_speed_grades;
    bool keep_corner;
};

class FDI_TIMING_MODEL {
  public:
    static void fdi_allow_timing_model_unload(const DEV_DEVICE* device, int timing_models, int timing_model,
                                              bool keep_speed_grades, bool keep_corner);
};

std::vector<FDI_UNLOAD_PERMISSION> fdi_get_unload_permissions();
void fdi_clear_unload_permissions();
