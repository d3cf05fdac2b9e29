/*
 * Interns strings into numbered symbols, so that the same text in the same namespace yields the
 * same id. The tables and the log sit in one object behind one mutex; public calls take the lock,
 * and the helpers intern and named_space rely on it being held already. A namespace given as a
 * symbol is resolved by that symbol's text to a number, which becomes part of the lookup key.
 * Scope objects only write open and close lines to the log.
 */
#include "core_ksym.h"

#include "core_msg.h"

#include <deque>
#include <map>
#include <mutex>
#include <ostream>

namespace {

struct KSYM_ENTRY {
    int space;
    std::string text;
};

struct KSYM_STATE {
    std::mutex mutex;
    std::vector<std::string> log;
    // Entry i describes symbol i + 1; a deque keeps the texts where they are.
    std::deque<KSYM_ENTRY> entries;
    // The key holds the namespace too, so equal texts in two namespaces are two symbols.
    std::map<std::pair<int, std::string>, uint32_t, std::less<>> ids;
    std::map<std::string, int, std::less<>> named_spaces;
};

KSYM_STATE& state() {
    static KSYM_STATE s;
    return s;
}

void record(const std::string& line) {
    // Takes the non-recursive mutex itself, so it must not be called with the state's lock held.
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.push_back(line);
}

// Under the state's lock.
uint32_t intern(KSYM_STATE& s, int space, std::string_view text) {
    std::pair<int, std::string> key(space, std::string(text));
    const auto found = s.ids.find(key);
    if (found != s.ids.end())
        return found->second;
    // The text is copied here because key is moved into the map below.
    s.entries.push_back({space, key.second});
    // Taken after the push, so the first symbol gets 1 and 0 stays free for the null symbol.
    const auto id = static_cast<uint32_t>(s.entries.size());
    s.ids.emplace(std::move(key), id);
    return id;
}

// Under the state's lock: the number of the named namespace, created when absent.
int named_space(KSYM_STATE& s, std::string_view name) {
    const auto found = s.named_spaces.find(name);
    if (found != s.named_spaces.end())
        return found->second;
    // The count before insertion sets the number: the first name gets FIRST_NAMED_NAMESPACE, the
    // next one more. Names are not removed, so numbers do not repeat.
    const int number = KSYM::FIRST_NAMED_NAMESPACE + static_cast<int>(s.named_spaces.size());
    s.named_spaces.emplace(std::string(name), number);
    // The name also becomes a symbol, the one create_namespace returns.
    intern(s, KSYM::NAMESPACE_OF_NAMESPACES, name);
    return number;
}

}  // namespace

KSYM KSYM::use(int space, std::string_view text) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return KSYM(intern(s, space, text));
}

KSYM KSYM::use(KSYM space, std::string_view text) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null space stands for the namespace with the empty name, created here if needed; find
    // returns the null symbol instead and creates nothing.
    const std::string name = space.m_id == 0 ? std::string() : s.entries[space.m_id - 1].text;
    return KSYM(intern(s, named_space(s, name), text));
}

KSYM KSYM::find(KSYM space, std::string_view text) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (space.m_id == 0)
        return KSYM();
    const auto named = s.named_spaces.find(s.entries[space.m_id - 1].text);
    if (named == s.named_spaces.end())
        return KSYM();
    const auto found = s.ids.find(std::pair<int, std::string>(named->second, std::string(text)));
    return found != s.ids.end() ? KSYM(found->second) : KSYM();
}

KSYM KSYM::use_namespace(std::string_view name) {
    return create_namespace(name);
}

bool KSYM::has_namespace(std::string_view name) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.named_spaces.find(name) != s.named_spaces.end();
}

KSYM KSYM::create_namespace(std::string_view name) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    named_space(s, name);
    return KSYM(intern(s, NAMESPACE_OF_NAMESPACES, name));
}

int KSYM::get_namespace_number(std::string_view name) {
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.named_spaces.find(name);
    // An unknown name gives NAMESPACE_OF_NAMESPACES, so has_namespace is the clearer test for
    // existence.
    return found == s.named_spaces.end() ? NAMESPACE_OF_NAMESPACES : found->second;
}

const char* KSYM::cname() const {
    if (m_id == 0)
        return "";
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The pointer outlives the lock because entries are only appended, which does not move a
    // deque's existing elements.
    return s.entries[m_id - 1].text.c_str();
}

int KSYM::get_namespace() const {
    if (m_id == 0)
        return NAMESPACE_OF_NAMESPACES;
    KSYM_STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries[m_id - 1].space;
}

std::ostream& operator<<(std::ostream& out, KSYM symbol) {
    return out << symbol.cname();
}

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

void ksym_report_foreign_symbol(KSYM symbol, const char* space) {
    MSG_INTERNAL_ERROR::report_varg("KSYM", __FILE__, __LINE__, "Symbol %s does not belong to namespace %s",
                                    symbol.cname(), space);
}

const char* ksym_get_debug_string(KSYM_NAMESPACE_ENUM space) {
    return space == KSYM_NAMESPACE_CGA_PARAM ? "CGA_PARAM" : "";
}
