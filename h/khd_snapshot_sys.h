// Snapshot values: the stage results a partition or the flat block is stored at in the design
// database, named by a fixed table and ordered by index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct KHD_SNAPSHOT_BASE {
    enum ENUM : int32_t {
        NONE = 0,
        SOURCE = 1,
        ELABORATED = 2,
        PARTITIONED = 3,
        WYSIWYG = 4,
        SYNTHESIZED = 5,
        PLANNED = 6,
        EARLY_PLACED = 7,
        PLACED = 8,
        ROUTED = 9,
        RETIMED = 10,
        FASTFORWARD = 11,
        FINALIZED = 12,
        ALL = 13,
        LEGACY = 14,
        LIVE = 15,
        INVALID = 16,
    };
    static constexpr int32_t s_count = 17;
    // The name of each index, in index order.
    static const char* const s_names[s_count];
};

// A value of an enumeration with a name table (BASE gives ENUM, s_count and s_names).
template <class BASE>
class KHD_ENUM_IMPL : public BASE {
  public:
    using ENUM = typename BASE::ENUM;

    KHD_ENUM_IMPL() = default;
    KHD_ENUM_IMPL(ENUM value) : m_index(value) {}  // NOLINT: constants convert implicitly

    int32_t get_index() const { return m_index; }
    ENUM get_enum() const { return static_cast<ENUM>(m_index); }
    // The table entry at the index.
    std::string to_string() const;
    // Exact, case-sensitive match against the table in index order. Without a match the value stays;
    // ok is cleared when given, else an internal error. An empty text is an internal error. The
    // internal errors carry the caller's component tag.
    void from_string(const std::string& text, bool* ok = nullptr, const char* tag = "KHD");

    friend bool operator==(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index == b.m_index; }
    friend bool operator!=(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index != b.m_index; }
    friend bool operator<(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index < b.m_index; }
    friend bool operator>(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index > b.m_index; }
    friend bool operator<=(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index <= b.m_index; }
    friend bool operator>=(const KHD_ENUM_IMPL& a, const KHD_ENUM_IMPL& b) { return a.m_index >= b.m_index; }

  private:
    int32_t m_index = 0;
};

using KHD_SNAPSHOT = KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE>;

extern template class KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE>;

// The snapshot of a name compared ASCII-lower-cased; empty when no name matches. An empty text is an
// internal error.
std::optional<KHD_SNAPSHOT> khd_parse_snapshot_name(const std::string& text);

// A snapshot from its exact name (internal error for any other text).
KHD_SNAPSHOT khd_snapshot_from_string(const std::string& text);
