/*
 * Answers how many cores and threads the machine has, and separately stores the processor limits
 * and usage figures that callers set. Machine counts come from the first source present: values
 * given to set_counts, then the KSTUB_CPU variable, then the standard library.
 * PUT_PROCESSOR_MANAGER does not consult those counts; it returns what initialize and set_used
 * stored. Everything mutable sits in one state object behind one mutex.
 */
#include "core_put.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct PUT_STATE {
    std::mutex mutex;
    bool counts_overridden = false;
    // A negative count stands for unknown and makes the matching getter report failure.
    int cores = -1;
    int threads = -1;
    bool initialized = false;
    int init_cores = 0;
    int init_threads = 0;
    std::vector<int> limits_asked;
    // Usage starts at 1 before anything is set, and reset() returns to the same value.
    int used = 1;
    int significantly_used = 1;
};

PUT_STATE& state() {
    static PUT_STATE s;
    return s;
}

// A whole decimal number, or -1.
int read_count(const std::string& text) {
    // At most six digits, so the largest value is 999999 and atoi cannot overflow. Signs and
    // blanks are refused as well.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(text.c_str());
}

void machine_counts(int* cores, int* threads) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().counts_overridden) {
            *cores = state().cores;
            *threads = state().threads;
            return;
        }
    }
    // "8/16" gives 8 cores and 16 threads. "8" alone gives 8 cores and unknown threads, and "x/16"
    // unknown cores and 16 threads. Once the variable exists, the hardware is not asked, even if
    // its text is unusable.
    if (const char* env = std::getenv("KSTUB_CPU")) {
        std::string text(env);
        size_t slash = text.find('/');
        *cores = read_count(text.substr(0, slash));
        *threads = slash == std::string::npos ? -1 : read_count(text.substr(slash + 1));
        return;
    }
    // hardware_concurrency returns 0 when it cannot tell, which becomes -1. It does not separate
    // cores from threads, so both get the same number.
    int n = static_cast<int>(std::thread::hardware_concurrency());
    *cores = n > 0 ? n : -1;
    *threads = *cores;
}

}  // namespace

int GEN_MACHINE_INFO::get_logical_cpu_count(bool* success) {
    int cores = 0, threads = 0;
    machine_counts(&cores, &threads);
    if (success != nullptr)
        *success = threads >= 0;
    // Failure returns 0, so a caller that passes a null success pointer cannot tell why it got 0.
    return threads >= 0 ? threads : 0;
}

int GEN_MACHINE_INFO::get_core_cpu_count(bool* success) {
    int cores = 0, threads = 0;
    machine_counts(&cores, &threads);
    if (success != nullptr)
        *success = cores >= 0;
    return cores >= 0 ? cores : 0;
}

void GEN_MACHINE_INFO::set_counts(int cores, int threads) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().counts_overridden = true;
    state().cores = cores;
    state().threads = threads;
}

void GEN_MACHINE_INFO::reset_counts() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Clearing the flag is enough; the old numbers stay but are no longer read.
    state().counts_overridden = false;
}

void PUT_PROCESSOR_MANAGER::initialize(int cores, int threads) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().initialized = true;
    state().init_cores = cores;
    state().init_threads = threads;
}

bool PUT_PROCESSOR_MANAGER::is_initialized() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().initialized;
}

int PUT_PROCESSOR_MANAGER::get_num_cores() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().init_cores;
}

int PUT_PROCESSOR_MANAGER::get_max_threads() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().init_threads;
}

int PUT_PROCESSOR_MANAGER::get_max_threads(int limit) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Each limit is recorded as asked, before it is capped. With 8 threads initialized, a limit of
    // 4 gives 4 and a limit of 16 gives 8; before initialize the stored count is 0.
    state().limits_asked.push_back(limit);
    return std::min(state().init_threads, limit);
}

std::vector<int> PUT_PROCESSOR_MANAGER::get_thread_limits_asked() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().limits_asked;
}

PUT_PROCESSOR_MANAGER::STATS PUT_PROCESSOR_MANAGER::get_stats() {
    std::lock_guard<std::mutex> lock(state().mutex);
    STATS stats;
    stats.max_procs_allowed = state().init_threads;
    stats.max_procs_used = state().used;
    stats.max_procs_significantly_used = state().significantly_used;
    return stats;
}

void PUT_PROCESSOR_MANAGER::set_used(int used, int significantly_used) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().used = used;
    state().significantly_used = significantly_used;
}

// Restores the starting values but keeps the recorded limits and any machine counts from
// set_counts.
void PUT_PROCESSOR_MANAGER::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().initialized = false;
    state().init_cores = 0;
    state().init_threads = 0;
    state().used = 1;
    state().significantly_used = 1;
}
