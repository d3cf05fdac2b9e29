#include "core_tst.h"

#include <atomic>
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
    std::map<std::pair<std::string, std::string>, std::string> values;
};

TST_VALUES& values() {
    static TST_VALUES v;
    return v;
}

}  // namespace

std::string tst_get_value(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(values().mutex);
    auto it = values().values.find({section, key});
    return it == values().values.end() ? std::string() : it->second;
}

void tst_set_value(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(values().mutex);
    values().values[{section, key}] = value;
}

void tst_clear_values() {
    std::lock_guard<std::mutex> lock(values().mutex);
    values().values.clear();
}
