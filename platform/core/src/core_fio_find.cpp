// File status, C streams and directory enumeration of the file-system library.
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "core_fio.h"

namespace {

// One search: the matches sorted by name and the index of the entry findnext hands out next. The
// list is taken whole in findfirst, so later changes in the folder do not show.
struct FIO_FIND_STATE {
    std::vector<FIO_FIND_DATA> entries;
    size_t next = 0;
};

// Guards the map below and the handle counter in findfirst.
std::mutex& find_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<intptr_t, FIO_FIND_STATE>& find_states() {
    static std::map<intptr_t, FIO_FIND_STATE> states;
    return states;
}

}  // namespace

// Replaces what follows the last slash and keeps the folder: "out/a.txt" with "b.rpt" becomes
// "out/b.rpt".
FIO_PATH& FIO_PATH::filename(const std::string& name) {
    const auto slash = m_text.rfind('/');
    m_text = (slash == std::string::npos ? std::string() : m_text.substr(0, slash + 1)) + name;
    m_base_end = std::string::npos;
    return *this;
}

// A negative type stands for no extension and becomes an empty text.
FIO_PATH& FIO_PATH::extension(int type, int second_type) {
    auto text = [](int t) -> std::string {
        return t < 0 ? std::string()
                     : FIO_EXTENSION_TYPE_INFO::get_extension_string(static_cast<FIO_EXTENSION_TYPE>(t));
    };
    return extension(text(type), text(second_type));
}

// stat follows links, so a link gives its target's size. On failure the record is left untouched.
bool FIO_FILE_SYSTEM::status(const char* path, FIO_STAT* record) {
    struct stat st {};
    if (path == nullptr || record == nullptr || ::stat(path, &st) != 0)
        return false;
    record->size = static_cast<int64_t>(st.st_size);
    record->creation_time = static_cast<int64_t>(st.st_ctime);
    return true;
}

// Returns a handle above 0 that findclose must release, or -1 when nothing matches, and then there
// is nothing to close.
intptr_t FIO_FILE_SYSTEM::findfirst(const std::string& pattern, FIO_FIND_DATA* data) {
    if (data == nullptr)
        return -1;
    const auto slash = pattern.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
    const std::string name_pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    FIO_FIND_STATE state;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // With FNM_PERIOD a leading dot must be matched by a dot in the pattern, so "*" passes
        // over hidden files.
        if (fnmatch(name_pattern.c_str(), name.c_str(), FNM_PERIOD) != 0)
            continue;
        FIO_FIND_DATA entry;
        entry.name = name;
        std::error_code type_ec;
        if (it->is_directory(type_ec))
            entry.attrib |= FIO_FIND_SUBDIR;
        else if (it->is_regular_file(type_ec))
            entry.size = static_cast<int64_t>(it->file_size(type_ec));
        state.entries.push_back(std::move(entry));
    }
    // An enumeration that broke off is refused whole, without a partial list.
    if (ec || state.entries.empty())
        return -1;
    std::sort(state.entries.begin(), state.entries.end(),
              [](const FIO_FIND_DATA& a, const FIO_FIND_DATA& b) { return a.name < b.name; });
    *data = state.entries[0];
    // Entry 0 has gone to the caller already.
    state.next = 1;
    std::lock_guard<std::mutex> lock(find_mutex());
    static intptr_t last_handle = 0;
    const intptr_t handle = ++last_handle;
    find_states().emplace(handle, std::move(state));
    return handle;
}

int FIO_FILE_SYSTEM::findnext(intptr_t handle, FIO_FIND_DATA* data) {
    std::lock_guard<std::mutex> lock(find_mutex());
    auto it = find_states().find(handle);
    // At the end the search stays in the map until findclose.
    if (data == nullptr || it == find_states().end() || it->second.next >= it->second.entries.size())
        return -1;
    *data = it->second.entries[it->second.next++];
    return 0;
}

int FIO_FILE_SYSTEM::findclose(intptr_t handle) {
    std::lock_guard<std::mutex> lock(find_mutex());
    return find_states().erase(handle) == 1 ? 0 : -1;
}
