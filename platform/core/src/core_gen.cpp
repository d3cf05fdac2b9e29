#include "core_gen.h"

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
