/*
 * Keeps the process's configuration variables as texts by lower-case name in one shared store,
 * created on first use from korvane.ini in the working directory. Settings come from ini text or
 * from the setters, and the typed getters interpret the text on each read. Value reads are also
 * counted, and the usage reports are built from these counts. Public functions that touch the
 * store hold its mutex throughout; it is not recursive, so they must not call one another while
 * holding it.
 */
#include "core_cfg_ini.h"

#include "core_fio.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct INI {
    std::mutex mutex;
    std::map<std::string, std::string> values;
    // Names whose current value came from ini text; cfg_set_value removes the mark.
    std::map<std::string, bool> external;
    // Read counts by lower-case name, including names that have no value.
    std::map<std::string, long> accesses;
    std::string file_path;

    // Runs once, inside the first call of ini(). The full path is stored at once, so a later
    // change of working directory does not alter it.
    INI() {
        FIO_INPUT_FILE file("korvane.ini");
        if (file.open())
            file_path = (std::filesystem::current_path() / "korvane.ini").string();
        std::istream& in = file.stream();
        std::string line;
        while (std::getline(in, line))
            apply_line(line);
    }

    // The value of a name being read; counts the access.
    std::map<std::string, std::string>::const_iterator read(const std::string& name) {
        const std::string key = lower(name);
        // Counts before the look-up, so a read of an unset name is recorded too.
        ++accesses[key];
        return values.find(key);
    }

    // Takes one "name = value" line; the caller holds the mutex, except during construction. " Foo
    // = On # x" stores "On" under "foo". The first '=' splits, so "a=b=c" gives a the value "b=c".
    // Lines without '=' or without a name are skipped, and a later line replaces an earlier one.
    void apply_line(const std::string& raw) {
        std::string line = raw.substr(0, raw.find('#'));
        auto eq = line.find('=');
        if (eq == std::string::npos)
            return;
        std::string name = lower(trim(line.substr(0, eq)));
        if (name.empty())
            return;
        std::string value = trim(line.substr(eq + 1));
        values[name] = value;
        external[name] = true;
    }
};

INI& ini() {
    // A function-local static is initialised once even when several threads arrive together, so
    // construction needs no lock.
    static INI instance;
    return instance;
}

}  // namespace

const char* cfg_get_ini_var_name(CFG_INI_VAR_ENUM variable) {
    switch (variable) {
        case CFG_INI_VAR_MSG_REPORT_ALTERNATE_EXTENSION:
            return "msg_report_alternate_extension";
        case CFG_INI_VAR_EXPORT_REPORT_MODELS_WITH_DESIGN:
            return "export_report_models_with_design";
    }
    return "";
}

MERVAN_BOOL cfg_is_on(CFG_INI_VAR_ENUM variable) {
    const char* name = cfg_get_ini_var_name(variable);
    // Takes no lock itself, because the overload it calls locks the mutex. An enumerator without a
    // name is off and leaves no read count.
    return *name != '\0' && cfg_is_on(name, false);
}

// The default applies only to an unset or empty variable. A value outside the four accepted words
// is off even when the default is true.
MERVAN_BOOL cfg_is_on(const std::string& name, bool default_value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().read(name);
    if (it == ini().values.end() || it->second.empty())
        return default_value;
    std::string v = lower(it->second);
    return v == "on" || v == "true" || v == "1" || v == "yes";
}

int cfg_get_int_value(const std::string& name, int default_value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().read(name);
    if (it == ini().values.end() || it->second.empty())
        return default_value;
    try {
        // Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. Text after the
        // number is ignored, so "12abc" is 12; no number at all or one out of range throws and
        // gives the default.
        return std::stoi(it->second, nullptr, 0);
    } catch (const std::exception&) {
        return default_value;
    }
}

// Unset and empty both give ""; cfg_is_set tells them apart.
std::string cfg_get_value(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().read(name);
    return it == ini().values.end() ? std::string() : it->second;
}

void cfg_set_value(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().values[lower(name)] = value;
    // The value no longer comes from ini text, so cfg_ini_is_external must answer false.
    ini().external.erase(lower(name));
}

void cfg_set_on(const std::string& name) {
    cfg_set_value(name, "on");
}
void cfg_set_off(const std::string& name) {
    cfg_set_value(name, "off");
}
void cfg_set_int_value(const std::string& name, int value) {
    cfg_set_value(name, std::to_string(value));
}

// Forgets the value and its origin but keeps the read count.
void cfg_unset(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().values.erase(lower(name));
    ini().external.erase(lower(name));
}

// Looks the name up directly, so asking does not count as a read.
bool cfg_is_set(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    return ini().values.count(lower(name)) != 0;
}

void cfg_process_ini_string(const std::string& text, bool /*from_user_ini_file*/) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    std::string normalized = text;
    // Makes ';' a line end, so "a=1;b=2" sets two variables. A '#' comment therefore also ends at
    // the next ';'.
    std::replace(normalized.begin(), normalized.end(), ';', '\n');
    std::istringstream in(normalized);
    std::string line;
    while (std::getline(in, line))
        ini().apply_line(line);
}

std::string cfg_get_ini_file_path_name() {
    std::lock_guard<std::mutex> lock(ini().mutex);
    return ini().file_path;
}

void cfg_set_ini_file_path_name(const std::string& path) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().file_path = path;
}

// Lists variables that were read and have a value now; reads of unset names are left out.
std::map<std::string, std::string> cfg_get_used_variable_value_map() {
    std::lock_guard<std::mutex> lock(ini().mutex);
    std::map<std::string, std::string> used;
    for (const auto& [name, count] : ini().accesses) {
        auto it = ini().values.find(name);
        if (count > 0 && it != ini().values.end())
            used[name] = it->second;
    }
    return used;
}

bool cfg_ini_is_external(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().external.find(lower(name));
    return it != ini().external.end() && it->second;
}

std::vector<std::pair<std::string, std::string>> cfg_get_most_accessed() {
    std::lock_guard<std::mutex> lock(ini().mutex);
    // Reads the limits without read(), so that making the report does not change the counts it
    // shows.
    auto limit = [](const char* name, long fallback) {
        auto it = ini().values.find(name);
        if (it == ini().values.end() || it->second.empty())
            return fallback;
        try {
            return std::stol(it->second);
        } catch (const std::exception&) {
            return fallback;
        }
    };
    const long max_to_report = limit("cfg_max_to_report", 10);
    const long min_accessed = limit("cfg_min_accessed_to_report", 1);
    std::vector<std::pair<std::string, long>> counts(ini().accesses.begin(), ini().accesses.end());
    // The counts come from a map in name order, and the stable sort keeps that order among equals.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::pair<std::string, std::string>> most;
    for (const auto& [name, count] : counts) {
        // Counts only fall from here on, so the first one below the minimum ends the list. With a
        // = 3, b = 3, c = 1 and a minimum of 2, the list is a, b.
        if (static_cast<long>(most.size()) >= max_to_report || count < min_accessed)
            break;
        most.emplace_back(name, std::to_string(count));
    }
    return most;
}

void cfg_reset_usage() {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().accesses.clear();
}

// Either pointer may be null when the caller does not need that part. False means nothing was
// read, and the outputs stay untouched.
bool cfg_get_single_most_accessed_ini(std::string* name, uint64_t* count) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    const std::pair<const std::string, long>* most = nullptr;
    for (const auto& entry : ini().accesses)
        if (most == nullptr || entry.second > most->second)
            most = &entry;
    if (most == nullptr)
        return false;
    if (name != nullptr)
        *name = most->first;
    if (count != nullptr)
        *count = static_cast<uint64_t>(most->second);
    return true;
}

void cfg_set_access_count(const std::string& name, uint64_t count) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().accesses[name] = static_cast<long>(count);
}
