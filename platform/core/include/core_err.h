// Exception types shared by the platform libraries.
//
// Stand-in model: an error is a category (a singleton object of a class derived from KORVANE_ERRC;
// categories form a hierarchy by derivation, tested with KORVANE_ERROR::is<C>()) and the message the
// error carries (KORVANE_ERROR_MESSAGE: ID, post type and text). A KORVANE_EXCEPTION carries a shared
// error object, or none. Posting an error's message goes through the message library like any post.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "core_msg.h"

// Base of every error category. Each concrete category is one object reached through its class's
// static get(); its name() identifies it in texts and debug lines.
class KORVANE_ERRC {
  public:
    virtual ~KORVANE_ERRC();
    virtual const char* name() const = 0;

  protected:
    KORVANE_ERRC() = default;
    KORVANE_ERRC(const KORVANE_ERRC&) = delete;
    KORVANE_ERRC& operator=(const KORVANE_ERRC&) = delete;
};

// The user message an error carries.
class KORVANE_ERROR_MESSAGE {
  public:
    KORVANE_ERROR_MESSAGE() = default;
    KORVANE_ERROR_MESSAGE(unsigned id, int type, std::string text, std::string name = {})
        : m_id(id), m_type(type), m_text(std::move(text)), m_name(std::move(name)) {}

    unsigned get_id() const { return m_id; }
    int get_type() const { return m_type; }  // MSG_POST_TYPE
    const std::string& get_text() const { return m_text; }
    const std::string& get_name() const { return m_name; }  // e.g. "EPDB_FILE_TRUNCATED"

    // A new message object (caller owns it), ready to post.
    MSG_POST* create_post() const;
    // Posts the message with the given report (null: none). The flag is kept for callers that pass
    // one; it does not change the post. Returns whether something was posted.
    bool msg_post(bool flag = false, MSG_REPORT* report = nullptr) const;

  private:
    unsigned m_id = 0;
    int m_type = MSG_POST_TYPE_ERROR;
    std::string m_text;
    std::string m_name;
};

class KORVANE_ERROR {
  public:
    KORVANE_ERROR(const KORVANE_ERRC& category, KORVANE_ERROR_MESSAGE message)
        : m_category(&category), m_message(std::move(message)) {}

    const KORVANE_ERRC& get_category() const { return *m_category; }
    const KORVANE_ERROR_MESSAGE& get_message() const { return m_message; }
    // True when the category is C or derives from C.
    template <class C>
    bool is() const {
        return dynamic_cast<const C*>(m_category) != nullptr;
    }
    bool msg_post(bool flag = false, MSG_REPORT* report = nullptr) const {
        return m_message.msg_post(flag, report);
    }

  private:
    const KORVANE_ERRC* m_category;
    KORVANE_ERROR_MESSAGE m_message;
};

class KORVANE_EXCEPTION : public std::exception {
  public:
    KORVANE_EXCEPTION() = default;  // carries no error object
    explicit KORVANE_EXCEPTION(std::shared_ptr<const KORVANE_ERROR> error);
    KORVANE_EXCEPTION(const KORVANE_ERRC& category, KORVANE_ERROR_MESSAGE message);

    // The carried error, or null.
    const KORVANE_ERROR* get_error() const { return m_error.get(); }
    const char* what() const noexcept override;

  private:
    std::shared_ptr<const KORVANE_ERROR> m_error;
    std::string m_what;
};
