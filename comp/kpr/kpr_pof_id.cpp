// Programming-file index and ID value of reconfigurable partitions, and the stored design hash.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "kpr_assignments_sys.h"
#include "kpr_msg.h"
#include "kpr_utils_sys.h"
#include "store_hdb.h"

namespace {

// Both settings are read as text from a partition's root instance: 1174 for the POF ID value and
// 1175 for the design hash.
constexpr auto k_pr_pof_id_value = static_cast<ACF_VARIABLE_TYPE_ENUM>(1174);
constexpr auto k_design_hash = static_cast<ACF_VARIABLE_TYPE_ENUM>(1175);

constexpr int k_max_total_pr_partitions = 32;
constexpr int k_max_top_siblings = 32;
// A nested partition gets one hex digit of the index, holding its position plus 1. Position 14
// gives 0xF; a sixteenth sibling would spill into the digit of the level above.
constexpr int k_max_nested_siblings = 15;
// Level 1 starts at bit 24 and each further level sits four bits lower, so level 7 uses bits 0 to
// 3 and an eighth would be shifted out entirely.
constexpr int k_max_pr_depth = 7;
constexpr size_t k_design_hash_bytes = 32;

[[noreturn]] void internal_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "KPR", KV_UNIT_PATH, line);
}

// A text setting on a partition's root instance.
const HDB_DERIVED_OPTION<2, 0>* text_setting(const HDB_NAMESPACE& ns, ACF_VARIABLE_TYPE_ENUM variable) {
    // Null means the setting is not set, so callers test the pointer before reading its value.
    return HDB_DERIVED_OPTION<2, 0>::get_single_option(*ns.get_root(), variable, true);
}

bool is_recompilable(const HDB_NAMESPACE& ns) {
    return KPR::ASSIGNMENTS::is_root_recompilable_partition(*ns.get_root());
}

std::string short_path(const HDB_NAMESPACE& ns) {
    return ns.get_root()->get_short_hpath(HDB_HPATH_FORMAT_0);
}

std::string get_partition_display_name(const HDB_NAMESPACE& ns) {
    std::string path = short_path(ns);
    return path.empty() ? "|" : path;
}

// The top partition: the namespace without a parent, or the one of the top-level instance when the
// design's flat block is linked above it.
bool is_top(const HDB_NAMESPACE& ns) {
    return ns.parent() == nullptr || short_path(ns).empty();
}

// The nearest recompilable ancestor, or the top partition when there is none; partitions that are
// not recompilable are passed over. The top is its own parent. The loop cannot run onto a null
// parent because is_top holds for a namespace without one.
const HDB_NAMESPACE& get_pr_parent(const HDB_NAMESPACE& ns) {
    if (is_top(ns))
        return ns;
    const HDB_NAMESPACE* p = ns.parent();
    while (!is_recompilable(*p) && !is_top(*p))
        p = p->parent();
    return *p;
}

// Counts ns itself as well as its ancestors, so a recompilable partition with no recompilable one
// above it has depth 1.
int get_pr_depth(const HDB_NAMESPACE& ns) {
    int depth = 0;
    for (const HDB_NAMESPACE* p = &ns; p != nullptr; p = p->parent())
        if (is_recompilable(*p))
            ++depth;
    return depth;
}

// get_pr_children stops at the first recompilable partition on each branch, and the recursion goes
// on below those, so none is counted twice. Two children, one of them with three of its own, give
// 2 + 3 = 5.
int count_pr_descendants(const HDB_NAMESPACE& ns) {
    std::vector<const HDB_NAMESPACE*> children;
    KPR::UTILS::get_pr_children(ns, children);
    int count = static_cast<int>(children.size());
    for (const HDB_NAMESPACE* child : children)
        count += count_pr_descendants(*child);
    return count;
}

// ENABLE_PR_POF_ID present and off on the top partition, or the INI switch, silences the limits.
bool pof_index_messages_suppressed(const HDB_INSTANCE_NAME& pr_parent_root) {
    const HDB_INSTANCE_NAME* top = &pr_parent_root;
    // The top-level instance is recognised by its empty short path, the same test is_top uses.
    while (!top->get_short_hpath(HDB_HPATH_FORMAT_0).empty())
        top = top->get_parent();
    const auto* enable = HDB_DERIVED_OPTION<1, 0>::get_single_option(
        *top->get_namespace(), ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID, true);
    if (enable != nullptr && !enable->get_value())
        return true;
    return cfg_is_on("kpr_pr_pof_index_error_to_warning", false);
}

// Builds the index from the partition's position among its siblings and, by recursion, the index
// of its PR parent. No value is returned when a limit is exceeded, whether or not the message was
// suppressed.
std::optional<uint32_t> compute_pr_pof_index(const HDB_NAMESPACE& ns) {
    // The top ends the recursion, and its 0 adds no bits to the indices below it.
    if (is_top(ns))
        return 0;
    if (!is_recompilable(ns))
        internal_error("PR POF Indices are only valid for PR/COTS partitions.", __LINE__);

    const HDB_NAMESPACE& p = get_pr_parent(ns);
    const bool quiet = pof_index_messages_suppressed(*p.get_root());

    // Counts only what lies below this parent; the recursive call at the end repeats the check one
    // level up until the top's whole tree has been counted.
    int total = count_pr_descendants(p);
    if (total > k_max_total_pr_partitions) {
        if (!quiet)
            KPR::post(KPR::msg_pr_pof_total_pr_partition_count_exceeded(total, k_max_total_pr_partitions));
        return std::nullopt;
    }

    std::vector<const HDB_NAMESPACE*> siblings;
    KPR::UTILS::get_pr_children(p, siblings);
    std::vector<std::pair<std::string, const HDB_NAMESPACE*>> ordered;
    ordered.reserve(siblings.size());
    for (const HDB_NAMESPACE* s : siblings)
        ordered.emplace_back(short_path(*s), s);
    // Sorting by path makes the position independent of the order in which the children are
    // stored. Adding or removing a sibling can still shift the positions after it.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int limit = short_path(p).empty() ? k_max_top_siblings : k_max_nested_siblings;
    if (static_cast<int>(ordered.size()) > limit) {
        if (!quiet)
            KPR::post(KPR::msg_pr_pof_sibling_partition_count_exceeded(static_cast<int>(ordered.size()),
                                                                       get_partition_display_name(p), limit));
        return std::nullopt;
    }

    const std::string own_path = short_path(ns);
    auto it =
        std::find_if(ordered.begin(), ordered.end(), [&](const auto& s) { return s.first == own_path; });
    if (it == ordered.end())
        internal_error("it != descendants.end()", __LINE__);
    const uint32_t position = static_cast<uint32_t>(it - ordered.begin());

    // Must be checked before the shift below, which relies on a depth of 1 to 7.
    const int depth = get_pr_depth(ns);
    if (depth > k_max_pr_depth) {
        if (!quiet)
            KPR::post(KPR::msg_pr_pof_partition_depth_exceeded(depth, k_max_pr_depth));
        return std::nullopt;
    }

    std::optional<uint32_t> parent_index = compute_pr_pof_index(p);
    if (!parent_index)
        return std::nullopt;
    // The second sibling at depth 1 (position 1) gets 0x02000000. The third partition below it
    // (position 2, depth 2) gets 0x03000000 >> 4 = 0x00300000, joined with its parent's bits to
    // 0x02300000. Adding 1 to the position keeps a first sibling distinct from its parent.
    return (((position + 1) << 24) >> (4 * (depth - 1))) | *parent_index;
}

// The settings text of 1174 on the partition's root; none when it is not set.
std::optional<std::string> pr_pof_value_text(const HDB_NAMESPACE& ns) {
    const auto* option = text_setting(ns, k_pr_pof_id_value);
    if (option == nullptr)
        return std::nullopt;
    return option->get_value();
}

// The value of the PR parent's setting; 0xFFFFFFFF when it is not set or malformed (posted).
uint32_t parse_pr_pof_value(const HDB_NAMESPACE& ns) {
    const std::optional<std::string> text = pr_pof_value_text(ns);
    return text ? KPR::UTILS::pr_pof_value_of_text(*text, get_partition_display_name(ns)) : 0xFFFFFFFF;
}

bool all_hex(std::string_view text) {
    // The unsigned char parameter matters because isxdigit is undefined for negative values. Empty
    // text passes, so callers check the length too.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

void require_recompilable(const HDB_NAMESPACE& ns) {
    if (!is_recompilable(ns))
        internal_error("KPR::ASSIGNMENTS::is_root_recompilable_partition(*ns.get_root())", __LINE__);
}

}  // namespace

namespace KPR::UTILS {

// Appends to out without clearing it. Descends through partitions that are not recompilable, but
// not below a recompilable one, so the result holds the nearest PR partitions of each branch.
void get_pr_children(const HDB_NAMESPACE& ns, std::vector<const HDB_NAMESPACE*>& out) {
    for (const HDB_NAMESPACE* child : ns.children()) {
        if (is_recompilable(*child))
            out.push_back(child);
        else
            get_pr_children(*child, out);
    }
}

// 0 is returned both for the top partition and when a limit was exceeded, so the caller cannot
// tell these apart from the result.
uint32_t get_pr_pof_index(const HDB_NAMESPACE& ns) {
    return compute_pr_pof_index(ns).value_or(0);
}

// ns must be recompilable, but the value is read from its PR parent, not from ns itself.
uint32_t get_pr_pof_value(const HDB_NAMESPACE& ns) {
    require_recompilable(ns);
    return parse_pr_pof_value(get_pr_parent(ns));
}

std::string get_pr_pof_value_data(const HDB_NAMESPACE& ns, bool as_bytes) {
    require_recompilable(ns);
    const HDB_NAMESPACE& p = get_pr_parent(ns);
    const std::string value = pr_pof_value_text(p).value_or(std::string());
    KPR::trace(2, "Retrieving PR POF ID value '%s' from partition '%s'", value.c_str(),
               get_partition_display_name(p).c_str());
    // Without as_bytes the stored text goes back unchecked, with any 0x prefix. An unset value
    // comes back empty in both forms and posts nothing.
    if (!as_bytes || value.empty())
        return value;
    // The four bytes of the value, most significant first, as its digits are written.
    const std::optional<uint32_t> id = pr_pof_id_of_text(value);
    if (!id) {
        KPR::post(KPR::msg_malformed_partition_setting("PR_POF_ID", value, get_partition_display_name(p), 8));
        return {};
    }
    std::string bytes;
    // A stored 0x12345678 gives the bytes 12, 34, 56, 78 on a host of either byte order.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((*id >> shift) & 0xFF));
    return bytes;
}

std::string get_design_hash(const HDB_NAMESPACE& ns) {
    // A partition that is not recompilable takes the hash of its PR parent.
    const HDB_NAMESPACE& h = is_recompilable(ns) ? ns : get_pr_parent(ns);
    const auto* option = text_setting(h, k_design_hash);
    if (option == nullptr || option->get_value().empty()) {
        KPR::trace(2, "No DESIGN_HASH could be recovered from the HDB for the partition %s.",
                   get_partition_display_name(ns).c_str());
        return {};
    }
    const std::string text = option->get_value();
    // 64 digits (63 when the last byte is written with one) give the 32 bytes of a hash.
    if (!all_hex(text) || (text.length() + 1) / 2 != k_design_hash_bytes) {
        KPR::post(KPR::msg_malformed_partition_setting("DESIGN_HASH", text, get_partition_display_name(h),
                                                       2 * k_design_hash_bytes));
        return {};
    }
    KPR::trace(2, "A DESIGN_HASH of: %s was recovered from HDB at %s", text.c_str(), short_path(h).c_str());
    // The check above guarantees hex digits and 32 resulting bytes, the two conditions this call
    // would otherwise report as internal errors.
    return convert_hex_string_to_byte_array(text);
}

// Accepts exactly eight hex digits after an optional 0x: "0x0000002A" gives 42, while "0x2A" gives
// none. With the length and digits checked first, stoul cannot throw and the result fits in 32
// bits.
std::optional<uint32_t> pr_pof_id_of_text(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.length() != 8 || !all_hex(text))
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(std::string(text), nullptr, 16));
}

// 0xFFFFFFFF marks malformed text, but the valid text FFFFFFFF yields the same number; use
// pr_pof_id_of_text where the difference matters.
uint32_t pr_pof_value_of_text(std::string_view text, const std::string& partition) {
    if (std::optional<uint32_t> id = pr_pof_id_of_text(text))
        return *id;
    KPR::post(KPR::msg_malformed_partition_setting("PR_POF_ID", std::string(text), partition, 8));
    return 0xFFFFFFFF;
}

// Input must be hex digits without a prefix and give either no bytes or exactly 32. With 63 digits
// the last one stands alone, so a final "B" becomes 0x0B.
std::string convert_hex_string_to_byte_array(const std::string& hex_chars) {
    if (!std::all_of(hex_chars.begin(), hex_chars.end(), [](unsigned char c) { return std::isxdigit(c); }))
        internal_error(
            "std::all_of(hex_chars.begin(), hex_chars.end(), [](unsigned char c){ return std::isxdigit(c); "
            "})",
            __LINE__);
    // Two digits to a byte; an odd final digit forms a byte of its own.
    std::string bytes;
    bytes.reserve((hex_chars.length() + 1) / 2);
    for (size_t i = 0; i < hex_chars.length(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex_chars.substr(i, 2), nullptr, 16)));
    if (!(bytes.empty() || bytes.length() == 32))
        internal_error("bytes.empty() || bytes.length() == 32", __LINE__);
    return bytes;
}

}  // namespace KPR::UTILS
