/*
 * Converts snapshot values to and from their names through one table, with a lenient parser that
 * ignores case and reports failure as an empty result, and a strict one that treats an unknown
 * name as an internal error.
 */
#include "khd_snapshot_sys.h"

#include <cctype>

#include "khd_assert.h"

// The position is the value: index 3 is "partitioned". Names must stay lower case, or
// khd_parse_snapshot_name() could not find them.
const char* const KHD_SNAPSHOT_BASE::s_names[KHD_SNAPSHOT_BASE::s_count] = {
    "none",    "source",       "elaborated", "partitioned", "wysiwyg", "synthesized",
    "planned", "early_placed", "placed",     "routed",      "retimed", "fastforward",
    "final",   "_all",         "legacy",     "live",        "invalid"};

template <class BASE>
std::string KHD_ENUM_IMPL<BASE>::to_string() const {
    KHD_ASSERT(m_index >= 0 && m_index < BASE::s_count);
    return BASE::s_names[m_index];
}

// With ok given, an unknown name sets it to false and leaves the value unchanged; without it, that
// is an internal error. An empty string is an error either way.
template <class BASE>
void KHD_ENUM_IMPL<BASE>::from_string(const std::string& str, bool* ok, const char* tag) {
    if (str.empty())
        MSG_INTERNAL_ERROR::report("!str.empty()", tag, __FILE__, __LINE__);
    for (int32_t index = 0; index < BASE::s_count; ++index) {
        if (str == BASE::s_names[index]) {
            m_index = index;
            if (ok != nullptr)
                *ok = true;
            return;
        }
    }
    if (ok == nullptr)
        MSG_INTERNAL_ERROR::report_varg(tag, __FILE__, __LINE__, "Parse error: invalid enum string '%s'.",
                                        str.c_str());
    *ok = false;
}

// The member bodies are visible only here, so each further enum needs its own instantiation.
template class KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE>;

std::optional<KHD_SNAPSHOT> khd_parse_snapshot_name(const std::string& str) {
    KHD_ASSERT(!str.empty());
    std::string lower = str;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    bool ok = false;
    KHD_SNAPSHOT snapshot;
    snapshot.from_string(lower, &ok);
    if (!ok)
        return std::nullopt;
    return snapshot;
}

KHD_SNAPSHOT khd_snapshot_from_string(const std::string& text) {
    KHD_SNAPSHOT snapshot;
    snapshot.from_string(text);
    return snapshot;
}
