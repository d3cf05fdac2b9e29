/*
 * Logs the stage of each split report and resets the default message report's counts.
 */
#include "placer_frpt.h"

#include "core_msg.h"

namespace {
std::vector<std::string> g_split_reports;
}  // namespace

void frpt_create_split_fit_message_report(const char* stage) {
    g_split_reports.emplace_back(stage != nullptr ? stage : "");
    // Runs for a null stage too, so every logged entry comes with a reset.
    msg_get_default_report()->reset_counts();
}

std::vector<std::string> frpt_get_split_reports() {
    return g_split_reports;
}

void frpt_clear_split_reports() {
    g_split_reports.clear();
}
