/*
 * Makes internal errors catchable and lets tests watch messages and set INI values. A static
 * object, built before main, installs a handler that throws TK_INTERNAL_ERROR and a listener that
 * empties the message log and debug lines before each test. TK_MESSAGES only remembers a position
 * in that log, and TK_INI_SCOPE undoes its settings when it ends.
 */
#include "testkit.h"

#include <gtest/gtest.h>

TK_INTERNAL_ERROR::TK_INTERNAL_ERROR(std::string condition, std::string tag, std::string file, int line)
    : std::runtime_error("internal error: " + condition),
      m_condition(std::move(condition)),
      m_tag(std::move(tag)),
      m_file(std::move(file)),
      m_line(line) {}

TK_INTERNAL_ERROR_TRAP::TK_INTERNAL_ERROR_TRAP() {
    m_previous = MSG_INTERNAL_ERROR::set_handler(
        [](const std::string& condition, const std::string& tag, const std::string& file, int line) {
            throw TK_INTERNAL_ERROR(condition, tag, file, line);
        });
}

// Traps must end in the reverse order of their creation, or an older handler is put back too
// early.
TK_INTERNAL_ERROR_TRAP::~TK_INTERNAL_ERROR_TRAP() {
    MSG_INTERNAL_ERROR::set_handler(std::move(m_previous));
}

namespace {
// Every test program linking the kit gets catchable internal errors and a clean message log per test.
class TK_ENVIRONMENT : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        msg_clear_posted_messages();
        msg_clear_debug_lines();
        MSG_INDEX::get_default_index()->reset();
    }
};

struct TK_INSTALL {
    TK_INTERNAL_ERROR_TRAP trap;
    // The listener list takes ownership of the object and deletes it.
    TK_INSTALL() { ::testing::UnitTest::GetInstance()->listeners().Append(new TK_ENVIRONMENT); }
};
const TK_INSTALL g_install;
}  // namespace

TK_MESSAGES::TK_MESSAGES() : m_start(msg_posted_messages().size()) {}

std::vector<MSG_RECORD> TK_MESSAGES::all() const {
    auto posted = msg_posted_messages();
    // The log can be shorter than the start when it was cleared after construction.
    if (m_start >= posted.size())
        return {};
    return {posted.begin() + static_cast<std::ptrdiff_t>(m_start), posted.end()};
}

std::vector<MSG_RECORD> TK_MESSAGES::with_id(unsigned id) const {
    std::vector<MSG_RECORD> out;
    for (auto& r : all())
        if (r.id == id)
            out.push_back(r);
    return out;
}

void TK_MESSAGES::clear() {
    m_start = msg_posted_messages().size();
}

TK_INI_SCOPE::TK_INI_SCOPE(std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values)
        set(name, value);
}

void TK_INI_SCOPE::set(const std::string& name, const std::string& value) {
    m_saved.push_back({name, cfg_is_set(name), cfg_get_value(name)});
    cfg_set_value(name, value);
}

TK_INI_SCOPE::~TK_INI_SCOPE() {
    // Backwards, so that a name set twice ends with the value it had before the first set.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->was_set)
            cfg_set_value(it->name, it->value);
        else
            cfg_unset(it->name);
    }
}
