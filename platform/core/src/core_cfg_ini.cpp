#include "core_cfg_ini.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

std::string lower(std::string s) {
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

    INI() {
        std::ifstream in("korvane.ini");
        std::string line;
        while (std::getline(in, line))
            apply_line(line);
    }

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
    }
};

INI& ini() {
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
    return *name != '\0' && cfg_is_on(name, false);
}

MERVAN_BOOL cfg_is_on(const std::string& name, bool default_value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().values.find(lower(name));
    if (it == ini().values.end() || it->second.empty())
        return default_value;
    std::string v = lower(it->second);
    return v == "on" || v == "true" || v == "1" || v == "yes";
}

int cfg_get_int_value(const std::string& name, int default_value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().values.find(lower(name));
    if (it == ini().values.end() || it->second.empty())
        return default_value;
    try {
        return std::stoi(it->second, nullptr, 0);
    } catch (const std::exception&) {
        return default_value;
    }
}

std::string cfg_get_value(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    auto it = ini().values.find(lower(name));
    return it == ini().values.end() ? std::string() : it->second;
}

void cfg_set_value(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().values[lower(name)] = value;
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

void cfg_unset(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    ini().values.erase(lower(name));
}

bool cfg_is_set(const std::string& name) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    return ini().values.count(lower(name)) != 0;
}

void cfg_process_ini_string(const std::string& text, bool /*from_user_ini_file*/) {
    std::lock_guard<std::mutex> lock(ini().mutex);
    std::string normalized = text;
    std::replace(normalized.begin(), normalized.end(), ';', '\n');
    std::istringstream in(normalized);
    std::string line;
    while (std::getline(in, line))
        ini().apply_line(line);
}
