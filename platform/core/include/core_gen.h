// General library: profiler scopes, database directory names and the archive file-name helper.
//
// Stand-in model: profiler scopes record nothing. The project and database directories are
// process-wide texts set by the callers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Directory names below a project: the design database and the legacy database.
extern const char* const GEN_KDB_DIR_NAME;  // "kdb"
extern const char* const GEN_DB_DIR_NAME;   // "db"

// A profiling scope (tag, name, category); a no-op.
class GEN_PROFILER {
  public:
    GEN_PROFILER(const char* /*tag*/, const char* /*name*/, const char* /*category*/) {}
    GEN_PROFILER(const GEN_PROFILER&) = delete;
    GEN_PROFILER& operator=(const GEN_PROFILER&) = delete;
};

// Archive base name from a base name and an optional second name: "foo" and "" -> "foo",
// "foo" and "bar" -> "foo.bar".
std::string gen_generate_pdb_filename(const std::string& base_name, const std::string& second_name);

// Unit-test mode of the general library: set by test programs, off in every other process.
bool gen_is_utst_mode();
void gen_set_utst_mode(bool on);

// The process command line as one text (program and arguments joined by blanks); "" unless the host
// or a test set it.
std::string gen_get_command_line();
void gen_set_command_line(const std::string& text);

// Whether the Tcl layer is running a "load" command on this thread (set by core_atcl around it).
bool gen_is_atcl_load();
void gen_set_atcl_load(bool on);

// Process mode: true in the GUI process (set by the host), false in every other process.
bool gen_get_is_qt();
void gen_set_is_qt(bool on);

// Wall-clock seconds since the epoch, and the time elapsed since such a value as "HH:MM:SS" (hours
// beyond 99 are written in full; a start in the future counts as no time).
double gen_get_sec_wallclock();
// Whole wall-clock seconds since the epoch.
int64_t gen_get_current_time_seconds();
std::string gen_format_elapsed_sec(double start_sec);

// Announcements before memory shared with other components is invalidated. Stand-in: nothing holds
// such memory, so it is always safe.
namespace GEN_DEP {
void memory_is_being_invalidated(const void* owner);
bool memory_is_now_safe_to_invalidate(const void* owner);
}  // namespace GEN_DEP

void gen_set_db_dir_path(const std::string& path);
std::string gen_get_db_dir_path();
void gen_set_project_dir_path(const std::string& path);
std::string gen_get_project_dir_path();
// An absolute path relative to the project directory when it lies below it (compared component by
// component, after both were simplified); otherwise, and for a relative path, the path unchanged.
std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path);

// Further directories and search paths of the project, set by the compile facade.
void gen_set_db_dir_full_name(const std::string& name);
std::string gen_get_db_dir_full_name();
void gen_set_project_output_directory(const std::string& directory);
std::string gen_get_project_output_directory();
// The installation's internal Tcl folder: the one set (tests, the host), else KORVANE_TCL_INTERNAL of
// the environment, else "/opt/korvane/common/tcl/internal". Never empty.
std::string gen_get_tcl_internal_fullpath();
void gen_set_tcl_internal_fullpath(const std::string& directory);
// The device data that is not shipped ("<device data>/not_shipped"): the folder set (tests), else
// KORVANE_DEVICE_DATA of the environment, else the device group's data folder, each with
// "/not_shipped" appended. Never empty.
std::string gen_get_unshipped_data_fullpath();
void gen_set_unshipped_data_fullpath(const std::string& directory);

// Case-ignoring comparison in which runs of digits compare by their value ("a2" before "A10"); equal
// values of different spelling ("07", "7") and then the exact texts break ties. Negative, 0 or positive.
int gen_ilexcmp(const std::string& a, const std::string& b);
// The text with the ASCII letters A-Z in lower case; other bytes unchanged.
std::string gen_ascii_tolower(const std::string& text);
// The legal notice of the software's output files, every line starting with the prefix and ending
// with a newline.
std::string gen_get_legal_text(const std::string& line_prefix);
// ";"-separated library search paths: the project's and the user's.
void gen_set_project_library_paths(const std::string& paths);
std::string gen_get_project_library_paths();
void gen_set_user_library_paths(const std::string& paths);
std::string gen_get_user_library_paths();

// Whether this is a customer build (false unless set).
bool gen_debug_is_customer_build();
void gen_set_customer_build(bool on);

// The machine's host name ("" when it cannot be told) and the local date and time
// ("Mon Dec 14 04:30:53 2026").
std::string gen_get_host_name();
std::string gen_get_current_date_and_time();
// Test support: a fixed text that gen_get_current_date_and_time gives from now on ("" goes back to the
// clock), so that files carrying the date compare.
void gen_set_fixed_date_and_time(const std::string& text);
// A run time in whole seconds: "HH:MM:SS" below a day, "D:HH:MM:SS" from one day on; negative is 0.
std::string gen_format_elapsed_time(int64_t seconds);
// The running program's full path (from /proc/self/exe unless set).
std::string gen_get_executable_fullpath();
void gen_set_executable_fullpath(const std::string& path);

// Profiler bins: each opening is recorded as "tag:group:name", followed by ":user tag" when a non-empty
// user tag is given; each closing is recorded by its name.
class GEN_PROFILE_BINS {
  public:
    static void open_with_tag(const char* name, const char* group, const char* tag, int limit,
                              const char* user_tag = nullptr);
    static void close(const char* name);
    static std::vector<std::string> get_opened();
    static std::vector<std::string> get_closed();
};

// A wall-clock stopwatch; the constructor's switch and precision are the profiler's (kept unused here).
class GEN_STOPWATCH {
  public:
    GEN_STOPWATCH(bool /*report*/, int /*precision*/) {}
    void start();
    void stop();
    double get_elapsed_seconds() const;

  private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_elapsed{};
    bool m_running = false;
};

// C-string helpers: case-insensitive comparison (<0, 0, >0; null is the empty text), the leading
// decimal integer as atoi reads it (white space and one sign before the digits; 0 for null and for a
// text without a leading number; a value beyond the int range saturates at INT_MIN or INT_MAX), and
// the length (0 for null).
int gen_stricmp(const char* a, const char* b);
int gen_atoi(const char* text);
size_t gen_strlen(const char* text);

// CPU time of the process since start() (named for the profiler; the name is kept only).
class GEN_PROCESS_STOPWATCH {
  public:
    explicit GEN_PROCESS_STOPWATCH(const char* name) : m_name(name ? name : "") {}
    void start();
    double get_elapsed_cpu_time() const;  // seconds; 0 before start()
    const std::string& get_name() const { return m_name; }

  private:
    std::string m_name;
    double m_start = -1;
};

// Case and number texts: copies of the text in upper or lower case (ASCII letters only), and a
// signed value in a radix from 2 to 36 (digits 0-9, a-z; a minus sign for negative values; "" for a
// radix outside that range).
std::string gen_toupper(const std::string& text);
std::string gen_tolower(const std::string& text);
std::string gen_itoa(int64_t value, int radix);

// The folder of the running program module with a final "/": the running program's folder unless
// set ("" goes back).
std::string gen_get_module_path();
void gen_set_module_path(const std::string& folder);
