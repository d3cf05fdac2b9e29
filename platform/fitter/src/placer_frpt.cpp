/*
 * Keeps the names passed to report reloads, in call order and without a lock.
 */
#include "placer_frpt.h"

namespace {
std::vector<std::string> g_reloads;
}  // namespace

void frpt_reload_report(const char* app_name) {
    // Null becomes an empty string, because building a std::string from null is undefined.
    g_reloads.emplace_back(app_name != nullptr ? app_name : "");
}

std::vector<std::string> frpt_get_reloads() {
    return g_reloads;
}

void frpt_clear_reloads() {
    g_reloads.clear();
}
