/*
 * Keeps a process-wide table of read states per path prefix, guarded by one mutex; the setters
 * change it and the query matches it against whole path components.
 */
#include "store_fstatus.h"

#include <map>
#include <mutex>

namespace {
struct READ_STATES {
    std::mutex mutex;
    std::map<std::string, int> by_prefix;
};
READ_STATES& read_states() {
    static READ_STATES r;
    return r;
}
}  // namespace

int FSTATUS::are_reads_allowed(const KDB_PATH& path) {
    std::string text = path.as_string();
    std::lock_guard<std::mutex> lock(read_states().mutex);
    // A shorter prefix sorts before the longer ones it starts, so with "a/b" and "a/b/c" both set,
    // "a/b/c/d" gets the state of "a/b".
    for (const auto& [prefix, state] : read_states().by_prefix)
        if (text.compare(0, prefix.size(), prefix) == 0 &&
            (text.size() == prefix.size() || text[prefix.size()] == '/'))
            return state;
    return 0;
}

void FSTATUS::set_read_state(const KDB_PATH& path, int state) {
    std::lock_guard<std::mutex> lock(read_states().mutex);
    if (state == 0)
        read_states().by_prefix.erase(path.as_string());
    else
        read_states().by_prefix[path.as_string()] = state;
}

void FSTATUS::reset() {
    std::lock_guard<std::mutex> lock(read_states().mutex);
    read_states().by_prefix.clear();
}
