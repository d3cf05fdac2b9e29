// Thread library: the inter-process mode and the run-time loader of libraries by name.
//
// Stand-in model: a library named N is the shared library "libN.so" of the runtime group's folder
// (platform/runtime in the build tree, or KORVANE_RUNTIME_DIR in the environment); names other than
// letters, digits and "_" are refused. Every load attempt is recorded (in load order); a name can be
// marked as failing to load (tests). A library stays loaded until it was unloaded as often as it was
// loaded; thr_drl_get_error is the text of the last failed load or look-up of the calling thread. The
// inter-process mode is a process-wide flag. Inter-process mutexes are advisory locks on a file "<name>.lock"
// in the project's database directory (gen_get_db_dir_full_name; the system's temporary directory when none
// is set), so that a process that dies releases them; a mutex also keeps the threads of one process apart.
#pragma once

#include <string>
#include <vector>

// A loaded library; null is none.
struct THR_DRL_LIBRARY;

bool thr_drl_is_loaded(const std::string& name);
// The loaded library (the loader keeps it until thr_drl_unload); null when it cannot be loaded
// (thr_drl_get_error tells why).
THR_DRL_LIBRARY* thr_drl_load(const std::string& name);
// The entry point of the name; null when the library has none (thr_drl_get_error tells why).
void* thr_drl_find_function(THR_DRL_LIBRARY* library, const std::string& name);
// Releases one load of the library; false for null or a library already unloaded.
bool thr_drl_unload(THR_DRL_LIBRARY* library);
std::string thr_drl_get_error();
// Every load attempt, in order.
std::vector<std::string> thr_drl_load_log();
// Forgets the log and which names count as loaded (tests); loaded libraries stay mapped.
void thr_drl_reset();
void thr_drl_set_load_failure(const std::string& name, bool fail);

bool thr_is_interprocess_mode();
void thr_set_interprocess_mode(bool on);

// In-process mutexes: a recursive mutex behind an opaque handle (the holder may take it again).
struct THR_MUTEX;
THR_MUTEX* thr_mutex_create();
void thr_mutex_destroy(THR_MUTEX* mutex);
void thr_mutex_lock(THR_MUTEX* mutex);
void thr_mutex_unlock(THR_MUTEX* mutex);

// Blocks until the named mutex is held; non-zero then, 0 when it cannot be taken (no lock file).
int thr_ip_mutex_lock(const std::string& name);
// Releases a mutex this process holds; nothing otherwise.
void thr_ip_mutex_unlock(const std::string& name);
