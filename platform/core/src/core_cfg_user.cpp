/*
 * Holds the user's settings by enumerator, apart from the named variables, and loads a project's
 * korvane.ini into the named ones. Both the settings and the count of project reads lie behind one
 * mutex.
 */
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core_cfg_ini.h"

#include "core_fio.h"

namespace {

struct USER_INI {
    std::mutex mutex;
    std::map<int, std::string> values;
    int project_reads = 0;
};

USER_INI& user_ini() {
    static USER_INI u;
    return u;
}

}  // namespace

std::string cfg_get_user_ini_value(CFG_USER_INI_VAR_ENUM variable) {
    std::lock_guard<std::mutex> lock(user_ini().mutex);
    auto it = user_ini().values.find(variable);
    return it == user_ini().values.end() ? std::string() : it->second;
}

void cfg_set_user_ini_value(CFG_USER_INI_VAR_ENUM variable, const std::string& value) {
    std::lock_guard<std::mutex> lock(user_ini().mutex);
    // Storing an empty text removes the entry; the getter answers "" either way.
    if (value.empty())
        user_ini().values.erase(variable);
    else
        user_ini().values[variable] = value;
}

// Counts the attempt even when the file cannot be read. The lock covers only the counter, so file
// access and the processing of the text run without it.
bool cfg_read_project_ini_file(const std::string& directory, bool) {
    {
        std::lock_guard<std::mutex> lock(user_ini().mutex);
        ++user_ini().project_reads;
    }
    std::string text;
    if (!fio_read_file((directory.empty() ? std::string(".") : directory) + "/korvane.ini", text))
        return false;
    cfg_process_ini_string(text, false);
    return true;
}

int cfg_project_ini_read_count() {
    std::lock_guard<std::mutex> lock(user_ini().mutex);
    return user_ini().project_reads;
}
