#pragma once

// Helpers shared by the option builder's tests: settings variables by number and the debug lines written.

#include <algorithm>
#include <string>

#include "core_msg.h"
#include "store_acf.h"

namespace asm_option2_fixture {

inline ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

template <typename MATCH>
bool any_debug(MATCH match) {
    const auto lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& l) { return match(l.text); });
}

inline bool has_debug(const std::string& text) {
    return any_debug([&](const std::string& line) { return line == text; });
}

inline bool any_debug_starts(const std::string& text) {
    return any_debug([&](const std::string& line) { return line.rfind(text, 0) == 0; });
}

inline bool any_debug_contains(const std::string& text) {
    return any_debug([&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace asm_option2_fixture
