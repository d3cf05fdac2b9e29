/*
 * Holds the version the running program reports and against which a database's version text is
 * judged. The full text and its index sit under one mutex and are replaced together by
 * ver_set_current_version; the release-branch flag is a separate atomic.
 */
#include "core_verno.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> g_release_branch{false};
std::mutex g_version_mutex;
std::string g_full_version = "1.0.0";
int g_version_index = 40;
}  // namespace

std::string ver_get_full_version() {
    std::lock_guard<std::mutex> lock(g_version_mutex);
    return g_full_version;
}

std::string ver_get_full_version(bool /*with_build*/) {
    return ver_get_full_version();
}

std::string ver_get_full_version_for_reports(bool /*with_build*/) {
    return "Version " + ver_get_full_version();
}

std::string ver_get_mervan_product_name() {
    return "Korvane Crest";
}

std::string ver_get_version_with_minor() {
    return "1.0";
}

bool ver_is_release_branch() {
    return g_release_branch.load();
}

void ver_set_release_branch(bool release_branch) {
    g_release_branch.store(release_branch);
}

int ver_get_current_version_index_number() {
    std::lock_guard<std::mutex> lock(g_version_mutex);
    return g_version_index;
}

int ver_get_version_offset_from_version_index(int version_index) {
    // Integer division drops the last digit: 40 gives 4, and so does 49.
    return version_index / 10;
}

bool ver_is_db_compatible(const std::string& version) {
    // The texts must match exactly: while 1.0.0 is current, 1.0 is refused.
    return !version.empty() && version == ver_get_full_version();
}

void ver_set_current_version(const std::string& full_version, int version_index) {
    std::lock_guard<std::mutex> lock(g_version_mutex);
    // An empty text falls back to the starting version, so the stored one is never empty.
    g_full_version = full_version.empty() ? "1.0.0" : full_version;
    g_version_index = version_index;
}
