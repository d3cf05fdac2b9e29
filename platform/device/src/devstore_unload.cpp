/*
 * Collects two separate process-wide lists of unload permissions, one of timing-model entries and
 * one of bare device pointers. The member functions append to a list, and the free functions copy
 * it out or empty it. One mutex guards both lists, and repeated grants for a device stay as
 * separate entries.
 */
#include <mutex>

#include "devstore_dygr_kdl.h"
#include "devstore_fdi_data.h"

namespace {
std::mutex g_mutex;
std::vector<FDI_UNLOAD_PERMISSION> g_timing;
std::vector<const DEV_DEVICE*> g_die;
}  // namespace

void FDI_TIMING_MODEL::fdi_allow_timing_model_unload(const DEV_DEVICE* device, int timing_models,
                                                     int timing_model, bool keep_speed_grades,
                                                     bool keep_corner) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timing.push_back({device, timing_models, timing_model, keep_speed_grades, keep_corner});
}

std::vector<FDI_UNLOAD_PERMISSION> fdi_get_unload_permissions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy is made while the lock is held, so callers can iterate over it while others append;
    // reading does not empty the list.
    return g_timing;
}

void fdi_clear_unload_permissions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timing.clear();
}

void EMULATOR_DYGR_KDL::allow_unload(const DEV_DEVICE* device) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_die.push_back(device);
}

std::vector<const DEV_DEVICE*> dygr_kdl_get_unload_permissions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_die;
}

void dygr_kdl_clear_unload_permissions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_die.clear();
}
