/*
 * Keeps the conditional-commit switch as an atomic and logs, in order under a mutex, each
 * namespace whose FIB assignments are to be deleted; only the address is kept, repeats and null
 * included, and the namespace itself is not touched.
 */
#include <atomic>
#include <mutex>

#include "cmp_rapid.h"

namespace {
std::atomic<bool> g_conditional_commit{false};
std::mutex g_mutex;
std::vector<const HDB_NAMESPACE*> g_fib_deletions;
}  // namespace

bool RAPID_RECOMPILE_OP::is_recompile_conditional_commit() {
    return g_conditional_commit;
}

void RAPID_RECOMPILE_OP::delete_all_fib_assignments(HDB_NAMESPACE* hdb) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fib_deletions.push_back(hdb);
}

void rapid_set_conditional_commit(bool on) {
    g_conditional_commit = on;
}

std::vector<const HDB_NAMESPACE*> rapid_get_fib_deletions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_fib_deletions;
}

void rapid_clear_fib_deletions() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fib_deletions.clear();
}
