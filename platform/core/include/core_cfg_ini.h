// INI library: switches and values by name.
//
// Stand-in model: one process-wide name -> text table. On first use it is filled from "korvane.ini"
// in the current directory when that file exists (lines "name=value"; "#" starts a comment; names
// compare case-insensitively). A switch is on when its text is "on", "true", "1" or "yes" (any case).
// Guarded by a mutex: designhub's load tasks read it.
// Bookkeeping: every read of a name counts as an access; a name read while it has a value is used.
// A value from the INI file or from cfg_process_ini_string is external (set from outside the
// program); one put by the setters is internal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using MERVAN_BOOL = bool;

MERVAN_BOOL cfg_is_on(const std::string& name, bool default_value = false);

// Predefined switches by number; each stands for a named switch (default off):
// 18 "msg_report_alternate_extension", 20 "export_report_models_with_design".
enum CFG_INI_VAR_ENUM : int {
    CFG_INI_VAR_MSG_REPORT_ALTERNATE_EXTENSION = 18,
    CFG_INI_VAR_EXPORT_REPORT_MODELS_WITH_DESIGN = 20
};
MERVAN_BOOL cfg_is_on(CFG_INI_VAR_ENUM variable);
// The name of a predefined switch; "" for a number without one.
const char* cfg_get_ini_var_name(CFG_INI_VAR_ENUM variable);
int cfg_get_int_value(const std::string& name, int default_value = 0);
std::string cfg_get_value(const std::string& name);  // empty when unset

void cfg_set_on(const std::string& name);
void cfg_set_off(const std::string& name);
void cfg_set_int_value(const std::string& name, int value);
void cfg_set_value(const std::string& name, const std::string& value);
void cfg_unset(const std::string& name);
bool cfg_is_set(const std::string& name);

// Applies INI text ("name=value" lines, or ";"-separated pairs): each value replaces the current one.
// The flag tells whether the text is the user's own INI file; the settings pass false.
void cfg_process_ini_string(const std::string& text, bool from_user_ini_file);

// Values of the user's own INI settings by number (54 library paths, 77 processor count, 103 search
// paths); empty when unset. Kept apart from the switches; set by the host and tests.
enum CFG_USER_INI_VAR_ENUM : int {
    CFG_USER_INI_LIBRARY_PATHS = 54,
    CFG_USER_INI_NUM_PARALLEL_PROCESSORS = 77,
    CFG_USER_INI_SEARCH_PATHS = 103,
    // Switches: 15 writes the compiler report file, 17 the equations panel.
    CFG_USER_INI_WRITE_COMPILER_REPORT = 15,
    CFG_USER_INI_WRITE_EQUATIONS = 17,
};
std::string cfg_get_user_ini_value(CFG_USER_INI_VAR_ENUM variable);
void cfg_set_user_ini_value(CFG_USER_INI_VAR_ENUM variable, const std::string& value);
// Whether the user setting's value is "on", "true", "1" or "yes" (any case); off when unset.
bool cfg_user_ini_is_on(CFG_USER_INI_VAR_ENUM variable);

// The full path of the INI file read at start ("" when none was read); settable for tests.
std::string cfg_get_ini_file_path_name();
void cfg_set_ini_file_path_name(const std::string& path);
// The names used so far with their current values, ascending by name.
std::map<std::string, std::string> cfg_get_used_variable_value_map();
bool cfg_ini_is_external(const std::string& name);
// The most accessed names with their access counts as text, most accessed first (ties by name): at
// most "cfg_max_to_report" (default 10) names read at least "cfg_min_accessed_to_report" (default 1)
// times. Reading these two limits is not counted.
std::vector<std::pair<std::string, std::string>> cfg_get_most_accessed();
// Forgets the accesses (tests).
void cfg_reset_usage();
// The name read most often and its count (the first name in order among equals); false when nothing
// was read.
bool cfg_get_single_most_accessed_ini(std::string* name, uint64_t* count);
// Sets the access count of a name (tests).
void cfg_set_access_count(const std::string& name, uint64_t count);

// Applies "<directory>/korvane.ini" (when it exists) as the project's INI file; the flag is the
// regression-test mode (unused). True when a file was read. Each call is recorded.
bool cfg_read_project_ini_file(const std::string& directory, bool regtest_mode);
int cfg_project_ini_read_count();
