/*
 * Records constraint check requests in a process-wide log, and gives read access to the files of a
 * device database folder. Each log function takes the same mutex, so requests may come from
 * several threads. Storage objects accept only relative entry names and resolve them against their
 * root.
 */
#include "store_constra.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core_fio.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"

namespace {

struct CONSTRA_LOG {
    std::mutex mutex;
    std::vector<CONSTRA_CHECK_CALL> calls;
};

// A function-local static is constructed on first use, so logging also works during the start-up
// of other static objects.
CONSTRA_LOG& constra_log() {
    static CONSTRA_LOG log;
    return log;
}

}  // namespace

void constra_check_bcm_chip(DBCM_CHIP* chip, const std::vector<std::string>& block_types,
                            const std::vector<std::string>& second_list) {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.push_back({chip, block_types, second_list});
}

// Returns a copy made under the lock, so later requests or a clear do not disturb the caller's
// list.
std::vector<CONSTRA_CHECK_CALL> constra_check_calls() {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.calls;
}

void constra_clear_check_calls() {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.clear();
}

// ---- device database storage ----

namespace {

std::string& device_database_folder() {
    static std::string folder;
    return folder;
}

// Whether the relative name stays inside the database.
bool is_inside(const std::filesystem::path& name) {
    // Joining an absolute name to the root with operator/ would discard the root, so such names
    // are refused.
    if (name.empty() || name.is_absolute() || name.has_root_name())
        return false;
    // Any ".." part is refused, even in "a/../b", which would end up inside.
    for (const std::filesystem::path& part : name)
        if (part == "..")
            return false;
    return true;
}

}  // namespace

std::vector<std::string> CONSTRA::PROJECT_STORAGE::list_files(const std::string& folder) const {
    std::vector<std::string> entries;
    if (!is_inside(folder))
        return entries;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& item :
         std::filesystem::directory_iterator(std::filesystem::path(m_root) / folder, error))
        if (item.is_regular_file(error))
            entries.push_back((std::filesystem::path(folder) / item.path().filename()).generic_string());
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::unique_ptr<std::istream> CONSTRA::PROJECT_STORAGE::open_file(const std::string& entry) const {
    if (!is_inside(entry))
        throw std::runtime_error("Device database entry " + entry + " is outside the database");
    std::string bytes;
    if (!fio_read_file((std::filesystem::path(m_root) / entry).string(), bytes))
        throw std::runtime_error("Cannot open device database entry " + entry);
    auto stream = std::make_unique<std::istringstream>(std::move(bytes));
    // Only badbit throws; end of file and failed parsing still show in the stream state.
    stream->exceptions(std::ios_base::badbit);
    return stream;
}

std::unique_ptr<CONSTRA::PROJECT_STORAGE> CONSTRA::load_device_database_for_current_device() {
    if (DMGR_UTILITY::get_current_device() == nullptr)
        return nullptr;
    const std::string& folder = device_database_folder();
    return std::make_unique<PROJECT_STORAGE>(folder.empty() ? dev_data_directory() : folder);
}

void CONSTRA::set_device_database_folder(const std::string& folder) {
    device_database_folder() = folder;
}
