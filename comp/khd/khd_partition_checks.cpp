// Partition attribute and preservation rules.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_design_utils_impl.h"
#include "khd_msg.h"
#include "store_hdb.h"

namespace {

using PREDICATE = std::function<bool(const ACF_ASSIGNMENT*)>;

// toupper is given an unsigned char, because passing it a negative char value is undefined
// behaviour.
std::string upper(const std::string& text) {
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Letter case ignored.
bool same(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}
// Ignores case through same(). A text shorter than the prefix fails the size test, and an empty
// prefix matches every text.
bool begins_with(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && same(text.substr(0, prefix.size()), prefix);
}

// Target predicates over one assignment and the partition's hpath; an assignment without a target
// satisfies none of them.
bool value_is_on(const ACF_ASSIGNMENT* assignment) {
    return same(assignment->get_value(false), "ON");
}
bool target_is_partition(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && same(target, hpath);
}
// True for the partition itself and for what lies below it. The appended bar keeps siblings apart:
// for hpath "top|a" the target "top|a|x" matches but "top|ab" does not.
bool target_in_partition(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && (same(target, hpath) || begins_with(target, hpath + "|"));
}
// Adds the upward direction to target_in_partition by swapping the roles of target and hpath: for
// hpath "top|a|b" the targets "top|a", "top|a|b" and "top|a|b|c" match, and the sibling "top|a|c"
// does not.
bool target_on_partition_line(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && (same(target, hpath) || begins_with(target, hpath + "|") ||
                                 begins_with(hpath, std::string(target) + "|"));
}
bool target_is_ancestor(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && !same(target, hpath) && begins_with(hpath, std::string(target) + "|");
}
bool target_is_descendant(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && !same(target, hpath) && begins_with(target, hpath + "|");
}

// Binds hpath to a target predicate so that it fits the one-argument PREDICATE. The lambda holds
// its own copy of the path, so the result may outlive the caller's string.
PREDICATE on(bool (*predicate)(const ACF_ASSIGNMENT*, const std::string&), const std::string& hpath) {
    return [predicate, hpath](const ACF_ASSIGNMENT* assignment) { return predicate(assignment, hpath); };
}

// Empty components are kept: "|a|b" gives "", "a", "b", and an empty path gives one empty
// component, so the result is never empty. For the last component bar is npos, and the oversized
// count makes substr run to the end.
std::vector<std::string> split_hpath(const std::string& hpath) {
    std::vector<std::string> components;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type bar = hpath.find('|', start);
        components.push_back(hpath.substr(start, bar - start));
        if (bar == std::string::npos)
            return components;
        start = bar + 1;
    }
}

// Reverses split_hpath, except that an empty list stands for the root path "|". A list holding one
// empty component gives "" instead.
std::string join_hpath(const std::vector<std::string>& components) {
    if (components.empty())
        return "|";
    std::string hpath = components.front();
    for (size_t i = 1; i < components.size(); ++i)
        hpath += "|" + components[i];
    return hpath;
}

KHD_SNAPSHOT preserved_snapshot(const ACF_ASSIGNMENT* asgn) {
    KHD_SNAPSHOT snapshot;
    snapshot.from_string(asgn->get_value(false));
    return snapshot;
}

}  // namespace

namespace KHD_UTILS {

// An empty list matches nothing, so an attribute that is not assigned anywhere reads as false.
bool any_assignment_matches(ACF_ASSIGNMENT_LIST assignments, PREDICATE predicate) {
    return std::any_of(assignments.begin(), assignments.end(), predicate);
}

bool any_instance_assignment_matches(ACF_VARIABLE_TYPE_ENUM type, PREDICATE predicate) {
    return any_assignment_matches(get_acf_instance_assignments(type), std::move(predicate));
}

// Compares each preserved target with the preserved ancestors above it. For "|a|b" the paths
// looked up are "|a", "" and "|"; if "|a" is preserved at a later snapshot than "|a|b", the result
// is true. Equal snapshots do not count.
bool has_ancestor_preserved_later(const ACF_ASSIGNMENT_LIST& preserves) {
    for (const ACF_ASSIGNMENT* asgn : preserves) {
        KHD_ASSERT(asgn->get_target());
        if (asgn->get_value(false).empty())
            KHD_INTERNAL_ERROR("The preservation assignment at %s does not have a snapshot value",
                               asgn->get_target());
        const KHD_SNAPSHOT own = preserved_snapshot(asgn);
        std::vector<std::string> components = split_hpath(asgn->get_target());
        while (!components.empty()) {
            // Removing a component before the lookup skips the target's own path; the round that
            // empties the list looks up "|".
            components.pop_back();
            const std::string ancestor = join_hpath(components);
            auto found = std::find_if(preserves.begin(), preserves.end(), [&](const ACF_ASSIGNMENT* other) {
                return other->get_target() != nullptr && ancestor == other->get_target();
            });
            if (found != preserves.end() && preserved_snapshot(*found) > own)
                return true;
        }
    }
    return false;
}

// Returns true and leaves problem untouched when no rule is broken. Otherwise problem receives the
// text of the first broken rule, with any '%s' still unfilled. hpath must not be empty.
bool check_for_incompatible_partition_attributes(const std::string& hpath, std::string& problem) {
    if (hpath.empty())
        MSG_INTERNAL_ERROR::report("!hpath.empty()", "KHD", __FILE__, __LINE__);

    const bool pr = any_instance_assignment_matches(ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, value_is_on);
    const bool rc = any_instance_assignment_matches(ACF_VARIABLE_TYPE_RESERVED_CORE, value_is_on);
    const ACF_ASSIGNMENT_LIST empties = get_acf_instance_assignments(ACF_VARIABLE_TYPE_EMPTY);
    const bool empty_self = any_assignment_matches(empties, on(target_is_partition, hpath));
    // Wider than empty_self: an EMPTY assignment below the partition counts too. The KDB file and
    // PRESERVE rules use this one, while the rules on reconfiguration, reserved cores and child
    // partitions use empty_self.
    const bool empty_in = any_assignment_matches(empties, on(target_in_partition, hpath));
    const ACF_ASSIGNMENT_LIST kdb_files = get_acf_instance_assignments(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION);
    const bool kdb_line = any_instance_assignment_matches(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION,
                                                          on(target_on_partition_line, hpath));
    const ACF_ASSIGNMENT_LIST preserves = get_acf_instance_assignments(ACF_VARIABLE_TYPE_PRESERVE);
    const bool preserve_line = any_assignment_matches(preserves, on(target_on_partition_line, hpath));

    const char* broken = nullptr;
    // The order decides which text is reported when several rules are broken, since the chain
    // stops at the first. The snapshot rule comes last and is skipped when reserved core or
    // partial reconfiguration is on.
    if (pr && empty_self)
        broken = "The PARTIAL RECONFIGURATION partition '%s' cannot be EMPTY.";
    else if (rc && empty_self)
        broken = "The RESERVED CORE partition '%s' cannot be EMPTY.";
    else if (any_assignment_matches(preserves, on(target_is_partition, hpath)) &&
             any_assignment_matches(kdb_files, on(target_is_descendant, hpath)))
        broken =
            "A KDB_FILE_PARTITION assignment has been applied to a descendant of '%s'. This is incompatible "
            "with a "
            "PRESERVE directive that is applied to the partition.";
    else if (any_assignment_matches(kdb_files, on(target_is_partition, hpath)) &&
             any_assignment_matches(preserves, on(target_is_ancestor, hpath)))
        broken =
            "A PRESERVE assignment has been applied to an ancestor of '%s'. This is incompatible with a "
            "KDB_FILE_PARTITION assignment that is applied to the partition.";
    else if (kdb_line && empty_in)
        broken =
            "The EMPTY assignment has been applied to '%s' or one of its descendants. This is incompatible "
            "with a "
            "KDB_FILE_PARTITION assignment that is applied to an ancestor or descendant partition.";
    else if (!kdb_line && empty_in && preserve_line)
        broken =
            "The EMPTY assignment has been applied to '%s' or one of its descendants. This is incompatible "
            "with a "
            "PRESERVE directive that is applied to an ancestor or descendant partition.";
    else if (empty_self && !has_no_child_partition(hpath))
        broken = "The partition at '%s' has a child partition and therefore cannot be EMPTY.";
    else if (!rc && !pr && has_ancestor_preserved_later(preserves))
        broken =
            "A partition has a preservation directive on one of its ancestor partitions at a snapshot later "
            "than its own.";

    if (broken == nullptr)
        return true;
    problem = broken;
    return false;
}

}  // namespace KHD_UTILS
