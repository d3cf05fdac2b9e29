/*
 * Holds process-wide settings and supplies time, path and legal-notice text. Flags are atomics,
 * while strings sit in function-local statics behind a mutex, and their public getters return
 * copies so that no caller holds a reference to text another thread may replace. The directory
 * getters with fallbacks try a value set by the program, then an environment variable, then a
 * built-in location. Elapsed-time text is measured from a start value on the gen_get_sec_wallclock
 * scale.
 */
#include "core_gen.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

const char* const GEN_KDB_DIR_NAME = "kdb";
const char* const GEN_DB_DIR_NAME = "db";

namespace {
struct DIRS {
    // Also guards the Tcl and unshipped-data directories further down, which are not members of
    // this struct.
    std::mutex mutex;
    std::string db;
    std::string project;
};
DIRS& dirs() {
    static DIRS d;
    return d;
}
}  // namespace

// "top" and "map" give "top.map"; an empty second name adds no dot.
std::string gen_generate_pdb_filename(const std::string& base_name, const std::string& second_name) {
    return second_name.empty() ? base_name : base_name + "." + second_name;
}

namespace {
std::atomic<bool> g_utst_mode{false};
}

bool gen_is_utst_mode() {
    return g_utst_mode.load();
}

void gen_set_utst_mode(bool on) {
    g_utst_mode.store(on);
}

namespace {
std::atomic<bool> g_is_qt{false};

std::mutex& command_line_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& command_line() {
    static std::string text;
    return text;
}
}  // namespace

std::string gen_get_command_line() {
    std::lock_guard<std::mutex> lock(command_line_mutex());
    return command_line();
}

void gen_set_command_line(const std::string& text) {
    std::lock_guard<std::mutex> lock(command_line_mutex());
    command_line() = text;
}

bool gen_get_is_qt() {
    return g_is_qt.load();
}

void gen_set_is_qt(bool on) {
    g_is_qt.store(on);
}

int64_t gen_get_current_time_seconds() {
    // The cast drops the fraction, so 12.9 becomes 12.
    return static_cast<int64_t>(gen_get_sec_wallclock());
}

double gen_get_sec_wallclock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string gen_format_elapsed_sec(double start_sec) {
    const double elapsed = gen_get_sec_wallclock() - start_sec;
    // The system clock can be set back between the two readings; a negative difference then shows
    // as zero.
    const long long total = elapsed > 0 ? static_cast<long long>(elapsed) : 0;
    char text[32];
    // Hours do not wrap at a day: 3725 seconds give 01:02:05 and 90000 give 25:00:00.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

namespace GEN_DEP {

void memory_is_being_invalidated(const void* /*owner*/) {}

bool memory_is_now_safe_to_invalidate(const void* /*owner*/) {
    return true;
}

}  // namespace GEN_DEP

void gen_set_db_dir_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    dirs().db = path;
}

std::string gen_get_db_dir_path() {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    return dirs().db;
}

void gen_set_project_dir_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    dirs().project = path;
}

std::string gen_get_project_dir_path() {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    return dirs().project;
}

namespace {
std::string& tcl_internal_directory() {
    static std::string directory;
    return directory;
}
}  // namespace

void gen_set_tcl_internal_fullpath(const std::string& directory) {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    tcl_internal_directory() = directory;
}

std::string gen_get_tcl_internal_fullpath() {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    // Setting an empty directory removes the override and brings the fallbacks back.
    if (!tcl_internal_directory().empty())
        return tcl_internal_directory();
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("KORVANE_TCL_INTERNAL"); dir != nullptr && *dir != '\0')
        return dir;
    return "/opt/korvane/common/tcl/internal";
}

namespace {
std::string& unshipped_data_directory() {
    static std::string directory;
    return directory;
}
}  // namespace

void gen_set_unshipped_data_fullpath(const std::string& directory) {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    unshipped_data_directory() = directory;
}

std::string gen_get_unshipped_data_fullpath() {
    std::lock_guard<std::mutex> lock(dirs().mutex);
    // An override is returned as it stands; only the two fallbacks get the subfolder appended, so
    // a variable holding /d gives /d/not_shipped.
    if (!unshipped_data_directory().empty())
        return unshipped_data_directory();
    if (const char* dir = std::getenv("KORVANE_DEVICE_DATA"); dir != nullptr && *dir != '\0')
        return std::string(dir) + "/not_shipped";
    return std::string(KV_DEVICE_DATA_DIR) + "/not_shipped";
}

// The prefix goes before each line, so "# " turns the notice into comments for a script; each line
// ends with a newline.
std::string gen_get_legal_text(const std::string& line_prefix) {
    static const char* const k_lines[] = {
        "Copyright (C) Korvane Systems. All rights reserved.",
        "Use of this software and of the files it writes is subject to the terms of the",
        "license agreement that came with the software.",
    };
    std::string text;
    for (const char* line : k_lines)
        text += line_prefix + line + "\n";
    return text;
}
