#include "core_thr.h"

#include <mutex>
#include <set>

namespace {

struct THR_STATE {
    std::mutex mutex;
    std::set<std::string> loaded;
    std::set<std::string> failing;
    std::vector<std::string> log;
    bool interprocess = false;
};

THR_STATE& state() {
    static THR_STATE s;
    return s;
}

}  // namespace

bool thr_drl_is_loaded(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().loaded.count(name) != 0;
}

bool thr_drl_load(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.push_back(name);
    if (state().failing.count(name) != 0)
        return false;
    state().loaded.insert(name);
    return true;
}

std::vector<std::string> thr_drl_load_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().log;
}

void thr_drl_reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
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
    std::recursive_mutex mutex;
};

THR_MUTEX* thr_mutex_create() {
    return new THR_MUTEX();
}

void thr_mutex_destroy(THR_MUTEX* mutex) {
    delete mutex;
}

void thr_mutex_lock(THR_MUTEX* mutex) {
    mutex->mutex.lock();
}

void thr_mutex_unlock(THR_MUTEX* mutex) {
    mutex->mutex.unlock();
}
