/*
 * Keeps one process-wide switch and one optional set of logic utilization counts, both guarded by
 * the same mutex. Counts stored from one object are copied into another on load, but only while
 * the switch is on.
 */
#include "store_ktk.h"

#include <mutex>
#include <optional>

namespace {

std::mutex g_ktk_mutex;
bool g_rapid_recompile = false;
std::optional<CUT_RPT_LOGIC_UTILIZATION::COUNTS> g_stored;

}  // namespace

bool KTK_RR_STATE_MANAGER::is_rapid_recompile_on() {
    std::lock_guard<std::mutex> lock(g_ktk_mutex);
    return g_rapid_recompile;
}

void KTK_RR_STATE_MANAGER::set_rapid_recompile(bool on) {
    std::lock_guard<std::mutex> lock(g_ktk_mutex);
    g_rapid_recompile = on;
}

void KTK_RR_STATE_MANAGER::store_logic_utilization_values_for_rapid_recompile(
    const CUT_RPT_LOGIC_UTILIZATION& values) {
    std::lock_guard<std::mutex> lock(g_ktk_mutex);
    g_stored = values.get_counts();
}

void KTK_RR_STATE_MANAGER::load_logic_utilization_values_for_rapid_recompile(
    CUT_RPT_LOGIC_UTILIZATION& values) {
    std::lock_guard<std::mutex> lock(g_ktk_mutex);
    // With the switch off or nothing stored, values is left exactly as the caller passed it.
    if (g_rapid_recompile && g_stored)
        values.set_counts(*g_stored);
}

// Drops only the stored counts; the switch keeps its setting.
void KTK_RR_STATE_MANAGER::clear() {
    std::lock_guard<std::mutex> lock(g_ktk_mutex);
    g_stored.reset();
}
