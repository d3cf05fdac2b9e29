#include "core_gen.h"

#include <atomic>
#include <mutex>

const char* const GEN_KDB_DIR_NAME = "kdb";
const char* const GEN_DB_DIR_NAME = "db";

namespace {
struct DIRS {
    std::mutex mutex;
    std::string db;
    std::string project;
};
DIRS& dirs() {
    static DIRS d;
    return d;
}
}  // namespace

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
