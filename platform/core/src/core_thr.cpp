/*
 * Loads shared libraries by bare name from one runtime directory, looks up their functions and
 * unloads them, and offers a process mode flag and a small mutex wrapper. thr_drl_load validates
 * the name, opens the file and keeps a THR_DRL_LIBRARY in the shared state; the returned pointer
 * is valid until thr_drl_unload gets it. Failures leave their text in a per-thread string for
 * thr_drl_get_error.
 */
#include "core_thr.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#ifndef KV_RUNTIME_DIR
#define KV_RUNTIME_DIR "."
#endif

struct THR_DRL_LIBRARY {
    std::string name;
    void* handle = nullptr;
};

namespace {

struct THR_STATE {
    std::mutex mutex;
    std::map<std::string, int> loaded;  // name -> loads not yet unloaded
    std::set<std::string> failing;
    std::vector<std::string> log;
    // Every load not yet unloaded; a library a caller never unloads stays mapped for the process.
    std::vector<std::unique_ptr<THR_DRL_LIBRARY>> libraries;
    bool interprocess = false;
};

THR_STATE& state() {
    static THR_STATE s;
    return s;
}

// Per thread, so the error must be read on the thread that failed. Success does not clear it, so
// it has meaning only after a failure.
thread_local std::string t_drl_error;

std::string runtime_directory() {
    const char* dir = std::getenv("KORVANE_RUNTIME_DIR");
    // An empty variable counts as unset and falls back to the built-in directory.
    return dir != nullptr && *dir != '\0' ? dir : KV_RUNTIME_DIR;
}

bool is_library_name(const std::string& name) {
    // Neither slash nor dot passes, so the path built from the name stays inside the runtime
    // directory.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

bool thr_drl_is_loaded(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().loaded.find(name);
    return it != state().loaded.end() && it->second > 0;
}

THR_DRL_LIBRARY* thr_drl_load(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Logged before any check, so the log holds refused and failed attempts too, with repeats.
    state().log.push_back(name);
    if (!is_library_name(name)) {
        t_drl_error = "Invalid library name \"" + name + "\"";
        return nullptr;
    }
    // Names marked through thr_drl_set_load_failure fail here without touching the file system.
    if (state().failing.count(name) != 0) {
        t_drl_error = "Cannot load library " + name;
        return nullptr;
    }
    // With the directory "." the name "abc" gives "./libabc.so".
    const std::string path = runtime_directory() + "/lib" + name + ".so";
    // RTLD_NOW makes unresolved symbols fail here rather than at the first call, and RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        t_drl_error = error != nullptr ? error : "Cannot load library " + name;
        return nullptr;
    }
    ++state().loaded[name];
    // Each load gets its own entry, even for a name already loaded. Holding it by unique_ptr keeps
    // the returned address stable while the vector grows.
    state().libraries.push_back(std::make_unique<THR_DRL_LIBRARY>(THR_DRL_LIBRARY{name, handle}));
    return state().libraries.back().get();
}

void* thr_drl_find_function(THR_DRL_LIBRARY* library, const std::string& name) {
    if (library == nullptr) {
        t_drl_error = "No library to look up " + name + " in";
        return nullptr;
    }
    // Clears any older error, so that the text read below belongs to this lookup.
    dlerror();
    void* function = dlsym(library->handle, name.c_str());
    if (function == nullptr) {
        const char* error = dlerror();
        t_drl_error = error != nullptr ? error : "No entry " + name + " in library " + library->name;
    }
    return function;
}

bool thr_drl_unload(THR_DRL_LIBRARY* library) {
    std::unique_ptr<THR_DRL_LIBRARY> owned;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto& libraries = state().libraries;
        // The pointer is only compared, not dereferenced, until it is found, so null or one not
        // held here just returns false.
        auto found = std::find_if(libraries.begin(), libraries.end(),
                                  [library](const auto& entry) { return entry.get() == library; });
        if (found == libraries.end())
            return false;
        owned = std::move(*found);
        libraries.erase(found);
        // The count may be missing because thr_drl_reset clears it while libraries remain loaded.
        auto it = state().loaded.find(owned->name);
        if (it != state().loaded.end() && it->second > 0)
            --it->second;
    }
    // Runs after the lock is released, since closing may run the library's own cleanup code, which
    // could call back into functions here.
    dlclose(owned->handle);
    return true;
}

std::string thr_drl_get_error() {
    return t_drl_error;
}

std::vector<std::string> thr_drl_load_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().log;
}

void thr_drl_reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Forgets counts and log only: the libraries stay mapped and their pointers can still be
    // unloaded, and names marked to fail stay marked.
    state().loaded.clear();
    state().log.clear();
}

void thr_drl_set_load_failure(const std::string& name, bool fail) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (fail)
        state().failing.insert(name);
    else
        state().failing.erase(name);
}

bool thr_is_interprocess_mode() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().interprocess;
}

void thr_set_interprocess_mode(bool on) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().interprocess = on;
}

struct THR_MUTEX {
    // Recursive, so a thread that holds it may lock it again; it needs one unlock for each lock,
    // on the same thread.
    std::recursive_mutex mutex;
};

THR_MUTEX* thr_mutex_create() {
    return new THR_MUTEX();
}

void thr_mutex_destroy(THR_MUTEX* mutex) {
    // The mutex must not be held by any thread at this point; a null pointer is accepted.
    delete mutex;
}

void thr_mutex_lock(THR_MUTEX* mutex) {
    mutex->mutex.lock();
}

void thr_mutex_unlock(THR_MUTEX* mutex) {
    mutex->mutex.unlock();
}
