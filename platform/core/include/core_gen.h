// General library: profiler scopes, database directory names and the archive file-name helper.
//
// Stand-in model: profiler scopes record nothing. The project and database directories are
// process-wide texts set by the callers.
#pragma once

#include <string>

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

// Process mode: true in the GUI process (set by the host), false in every other process.
bool gen_get_is_qt();
void gen_set_is_qt(bool on);

// Wall-clock seconds since the epoch, and the time elapsed since such a value as "HH:MM:SS" (hours
// beyond 99 are written in full; a start in the future counts as no time).
double gen_get_sec_wallclock();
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
