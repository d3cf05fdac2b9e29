// Thread library: the inter-process mode and the run-time loader of libraries by name.
//
// Stand-in model: loading a library by name only records the name (in load order) and marks it
// loaded; a name can be marked as failing to load (tests). The inter-process mode is a process-wide
// flag. Inter-process mutexes are advisory locks on a file "<name>.lock" in the project's database
// directory (gen_get_db_dir_full_name; the system's temporary directory when none is set), so that a
// process that dies releases them; a mutex also keeps the threads of one process apart.
#pragma once

#include <string>
#include <vector>

bool thr_drl_is_loaded(const std::string& name);
// True when the library is loaded afterwards.
bool thr_drl_load(const std::string& name);
// Every load attempt, in order.
std::vector<std::string> thr_drl_load_log();
// Forgets every load (tests).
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
