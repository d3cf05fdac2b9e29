/*
 * Turns error objects into posted messages and exceptions. An exception shares ownership of its
 * error and builds its text on construction, so what() only hands out a stored pointer.
 */
#include "core_err.h"

KORVANE_ERRC::~KORVANE_ERRC() = default;

// The caller owns the returned post; msg_post puts it into a unique_ptr.
MSG_POST* KORVANE_ERROR_MESSAGE::create_post() const {
    auto* post = new MSG_POST(m_type);
    post->set_id(m_id);
    // The text is final: keep any "%" in it from being read as a placeholder.
    post->fill_args(m_name.empty() ? std::string("%1!s!") : "%1!s!/" + m_name, m_text);
    return post;
}

bool KORVANE_ERROR_MESSAGE::msg_post(bool /*flag*/, MSG_REPORT* report) const {
    std::unique_ptr<MSG_POST> post(create_post());
    post->set_report(report);
    return post->post();
}

// A null error is allowed; what() then returns a fixed text.
KORVANE_EXCEPTION::KORVANE_EXCEPTION(std::shared_ptr<const KORVANE_ERROR> error) : m_error(std::move(error)) {
    if (m_error) {
        m_what = std::string(m_error->get_category().name()) + ": " + m_error->get_message().get_text();
    }
}

KORVANE_EXCEPTION::KORVANE_EXCEPTION(const KORVANE_ERRC& category, KORVANE_ERROR_MESSAGE message)
    : KORVANE_EXCEPTION(std::make_shared<const KORVANE_ERROR>(category, std::move(message))) {}

const char* KORVANE_EXCEPTION::what() const noexcept {
    return m_error ? m_what.c_str() : "KORVANE_EXCEPTION without an error object";
}
