#include "core_ksym.h"

#include <mutex>

namespace {

struct KSYM_STATE {
    std::mutex mutex;
    std::vector<std::string> log;
};

KSYM_STATE& state() {
    static KSYM_STATE s;
    return s;
}

void record(const std::string& line) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.push_back(line);
}

}  // namespace

KSYM_MODIFY_NAMESPACE_SCOPE::KSYM_MODIFY_NAMESPACE_SCOPE(int space) : m_space(space) {
    record("open " + std::to_string(space));
}

KSYM_MODIFY_NAMESPACE_SCOPE::~KSYM_MODIFY_NAMESPACE_SCOPE() {
    record("close " + std::to_string(m_space));
}

std::vector<std::string> ksym_namespace_scope_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().log;
}

void ksym_clear_namespace_scope_log() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.clear();
}
