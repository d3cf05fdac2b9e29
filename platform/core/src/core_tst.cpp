/*
 * Process-wide switches and values through which tests steer the program. A flag and a map of
 * value lists, keyed by section and key, live here; the flag is atomic and one mutex guards the
 * map. Two further hooks take their orders from environment variables instead: one counts writes
 * and can fail one of them or kill the process, the other reports a wait for a lock on stderr.
 */
#include "core_tst.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool> g_regtest_mode{false};

}  // namespace

bool tst_is_regtest_mode() {
    return g_regtest_mode.load();
}

void tst_set_regtest_mode(bool on) {
    g_regtest_mode.store(on);
}

namespace {

struct TST_VALUES {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> values;
};

TST_VALUES& values() {
    static TST_VALUES v;
    return v;
}

}  // namespace

// Gives the value added last, as tst_set_value appends instead of replacing; when there is none,
// *value is left untouched.
bool tst_get_value(const std::string& section, const std::string& key, std::string* value) {
    std::lock_guard<std::mutex> lock(values().mutex);
    auto it = values().values.find({section, key});
    if (it == values().values.end() || it->second.empty())
        return false;
    *value = it->second.back();
    return true;
}

std::string tst_get_value(const std::string& section, const std::string& key) {
    std::string value;
    tst_get_value(section, key, &value);
    return value;
}

void tst_set_value(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(values().mutex);
    values().values[{section, key}].push_back(value);
}

std::vector<std::string> tst_get_values(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(values().mutex);
    auto it = values().values.find({section, key});
    return it == values().values.end() ? std::vector<std::string>() : it->second;
}

void tst_clear_values() {
    std::lock_guard<std::mutex> lock(values().mutex);
    values().values.clear();
}

bool tst_write_point(const std::string& target) {
    static std::atomic<long> counted{0};
    // Read at each call (no INI: its reads are counted and reported), so that a test can set them late.
    const auto number = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
    };
    const long kill_at = number("KV_TEST_KILL_AT_WRITE");
    const long fail_at = number("KV_TEST_FAIL_AT_WRITE");
    if (kill_at <= 0 && fail_at <= 0) {
        // Starts the numbering afresh, so that limits set later count from 1.
        counted = 0;
        return true;
    }
    // What is put inside a temporary folder is seen by no one until the folder's contents move on.
    if (target.find("/.kdb_tmp.") != std::string::npos &&
        target.find('/', target.rfind("/.kdb_tmp.") + 1) != std::string::npos)
        return true;
    // A target such as /db/.kdb_tmp.7.1/a is not counted, but /db/.kdb_tmp.7.1 itself is, as no
    // slash follows the folder's name.
    const long at = ++counted;
    // SIGKILL cannot be caught, so no destructor or exit handler tidies up after the interrupted
    // write.
    if (kill_at > 0 && at >= kill_at)
        ::kill(::getpid(), SIGKILL);
    // Only one call fails: with a limit of 3, calls 1 and 2 return true, call 3 false, call 4 true
    // again.
    return at != fail_at;
}

void tst_lock_wait_point(const std::string& folder) {
    const char* tell = std::getenv("KV_TEST_TELL_LOCK_WAIT");
    if (tell == nullptr || *tell == '\0')
        return;
    std::fprintf(stderr, "waiting for the lock of %s\n", folder.c_str());
    std::fflush(stderr);
}
