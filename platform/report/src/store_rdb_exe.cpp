/*
 * Keeps a process-wide log of set_as_exe_report calls as (revision, type label) pairs and a count
 * of unset_exe_report calls, all under one mutex. An unset leaves the logged pairs in place;
 * rdb_clear_exe_reports resets both, and readers get a copy.
 */
#include <mutex>

#include "store_rdb.h"

namespace {
std::mutex g_mutex;
std::vector<std::pair<std::string, int>> g_exe_reports;
int g_unsets = 0;
}  // namespace

void RDB_REPORT::set_as_exe_report(const std::string& revision, const RDB_REPORT_TYPE& type) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exe_reports.emplace_back(revision, type.label);
}

void RDB_REPORT::unset_exe_report() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_unsets;
}

std::vector<std::pair<std::string, int>> rdb_get_exe_reports() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_exe_reports;
}

int rdb_get_exe_report_unsets() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_unsets;
}

void rdb_clear_exe_reports() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exe_reports.clear();
    g_unsets = 0;
}
