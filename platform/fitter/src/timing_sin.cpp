#include "timing_sin.h"

#include <atomic>

namespace {

std::atomic<bool> g_advanced_io_analysis{false};

}  // namespace

bool SIN_VALUE_UTILS::is_advanced_io_analysis_enabled(int, bool, bool, DEV_FAMILY_ENUM) {
    return g_advanced_io_analysis;
}

void SIN_VALUE_UTILS::set_advanced_io_analysis_enabled(bool on) {
    g_advanced_io_analysis = on;
}
