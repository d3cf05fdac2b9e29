// Test support shared by every suite: message capture, internal errors made catchable, INI setters
// that restore on scope exit.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_msg.h"

// Thrown in place of the process stop of MSG_INTERNAL_ERROR while a TK_INTERNAL_ERROR_TRAP is alive
// (one is installed for every test program that links the test kit).
class TK_INTERNAL_ERROR : public std::runtime_error {
  public:
    TK_INTERNAL_ERROR(std::string condition, std::string tag, std::string file, int line);
    const std::string& condition() const { return m_condition; }
    const std::string& tag() const { return m_tag; }
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

  private:
    std::string m_condition, m_tag, m_file;
    int m_line;
};

class TK_INTERNAL_ERROR_TRAP {
  public:
    TK_INTERNAL_ERROR_TRAP();
    ~TK_INTERNAL_ERROR_TRAP();
    TK_INTERNAL_ERROR_TRAP(const TK_INTERNAL_ERROR_TRAP&) = delete;
    TK_INTERNAL_ERROR_TRAP& operator=(const TK_INTERNAL_ERROR_TRAP&) = delete;

  private:
    MSG_INTERNAL_ERROR::HANDLER m_previous;
};

// Runs the statement and returns the condition text of the internal error it raised; fails the
// test (and returns "") when it raised none.
#define TK_INTERNAL_ERROR_OF(statement)                                  \
    ([&]() -> std::string {                                              \
        try {                                                            \
            statement;                                                   \
        } catch (const TK_INTERNAL_ERROR& tk_e) {                        \
            return tk_e.condition();                                     \
        }                                                                \
        ADD_FAILURE() << "expected an internal error from: " #statement; \
        return std::string();                                            \
    }())

// Captures the messages posted from its construction on.
class TK_MESSAGES {
  public:
    TK_MESSAGES();
    std::vector<MSG_RECORD> all() const;
    std::vector<MSG_RECORD> with_id(unsigned id) const;
    size_t count(unsigned id) const { return with_id(id).size(); }
    size_t size() const { return all().size(); }
    void clear();

  private:
    size_t m_start;
};

// Sets INI values for its lifetime and restores the previous ones afterwards.
class TK_INI_SCOPE {
  public:
    TK_INI_SCOPE() = default;
    TK_INI_SCOPE(std::initializer_list<std::pair<std::string, std::string>> values);
    ~TK_INI_SCOPE();
    TK_INI_SCOPE(const TK_INI_SCOPE&) = delete;
    TK_INI_SCOPE& operator=(const TK_INI_SCOPE&) = delete;

    void set(const std::string& name, const std::string& value);
    void set_on(const std::string& name) { set(name, "on"); }
    void set_off(const std::string& name) { set(name, "off"); }

  private:
    struct SAVED {
        std::string name;
        bool was_set;
        std::string value;
    };
    std::vector<SAVED> m_saved;
};
