// Partition attribute and preservation rules.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "model/khd_design_utils_impl.h"
#include "store_hdb.h"

namespace {

using PREDICATE = std::function<bool(const ACF_ASSIGNMENT*)>;

// The source-file type of a partition database file.
constexpr HDB_SOURCE_FILE::TYPE k_partition_database_file_type = 42;

// Works on a copy, so the caller's text keeps its case. The lambda takes unsigned char because
// std::toupper is undefined for the negative values a plain char can hold.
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
// The size test runs first, so a text shorter than the prefix fails without a comparison. Letter
// case is ignored through same(), and an empty prefix matches every text.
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
// The bar added to hpath keeps the match on whole path components. For hpath "a|b" the target
// "A|B|c" matches, but "a|bc" does not, since it does not start with "a|b|".
bool target_in_partition(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && (same(target, hpath) || begins_with(target, hpath + "|"));
}
// Compares in both directions, so a target counts when it is the partition, lies below it or is a
// path prefix of it. For hpath "a|b" the targets "a", "a|b" and "a|b|c" match, while the sibling
// "a|c" does not.
bool target_on_partition_line(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && (same(target, hpath) || begins_with(target, hpath + "|") ||
                                 begins_with(hpath, std::string(target) + "|"));
}
// The paths swap roles here: the target plus a bar must be the start of hpath. The partition's own
// path does not count.
bool target_is_ancestor(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && !same(target, hpath) && begins_with(hpath, std::string(target) + "|");
}
// Same prefix test as target_in_partition, but the partition's own path does not count.
bool target_is_descendant(const ACF_ASSIGNMENT* assignment, const std::string& hpath) {
    const char* target = assignment->get_target();
    return target != nullptr && !same(target, hpath) && begins_with(target, hpath + "|");
}

// Turns a two-argument target test into a PREDICATE by fixing its hpath. The path is captured by
// value, so the result stays valid after the caller's string is gone.
PREDICATE on(bool (*predicate)(const ACF_ASSIGNMENT*, const std::string&), const std::string& hpath) {
    return [predicate, hpath](const ACF_ASSIGNMENT* assignment) { return predicate(assignment, hpath); };
}

// Yields at least one component: an empty path gives one empty string, and a path with a trailing
// bar ends in one.
std::vector<std::string> split_hpath(const std::string& hpath) {
    std::vector<std::string> components;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type bar = hpath.find('|', start);
        // For the last component bar is npos, so the length is far too large and substr cuts it at
        // the end of the path.
        components.push_back(hpath.substr(start, bar - start));
        if (bar == std::string::npos)
            return components;
        start = bar + 1;
    }
}

// Inverse of split_hpath for a non-empty list. An empty list gives "|", which
// has_ancestor_preserved_later looks up as the last ancestor of a path.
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

// The first match ends the search, and an empty list gives false.
bool any_assignment_matches(ACF_ASSIGNMENT_LIST assignments, PREDICATE predicate) {
    return std::any_of(assignments.begin(), assignments.end(), predicate);
}

bool any_instance_assignment_matches(ACF_VARIABLE_TYPE_ENUM type, PREDICATE predicate) {
    return any_assignment_matches(get_acf_instance_assignments(type), std::move(predicate));
}

// Looks at the whole list instead of one partition: true as soon as one assignment has an ancestor
// path in the same list with a later snapshot. Equal snapshots are accepted, because the
// comparison is strict.
bool has_ancestor_preserved_later(const ACF_ASSIGNMENT_LIST& preserves) {
    for (const ACF_ASSIGNMENT* asgn : preserves) {
        KHD_ASSERT(asgn->get_target());
        // An assignment without a value has no snapshot to compare, so this is raised before the
        // value is parsed.
        if (asgn->get_value(false).empty())
            KHD_INTERNAL_ERROR("The preservation assignment at %s does not have a snapshot value",
                               asgn->get_target());
        const KHD_SNAPSHOT own = preserved_snapshot(asgn);
        std::vector<std::string> components = split_hpath(asgn->get_target());
        // Drops one trailing component per round and looks up what is left. For "top|a|b" the
        // paths tried are "top|a", "top" and finally "|", when the list has just become empty.
        while (!components.empty()) {
            components.pop_back();
            const std::string ancestor = join_hpath(components);
            auto found = std::find_if(preserves.begin(), preserves.end(), [&](const ACF_ASSIGNMENT* other) {
                // The null test is needed here as well, because this search can reach entries that
                // the assertion in the outer loop has not yet visited; comparing a std::string
                // with a null pointer is undefined.
                return other->get_target() != nullptr && ancestor == other->get_target();
            });
            if (found != preserves.end() && preserved_snapshot(*found) > own)
                return true;
        }
    }
    return false;
}

// Collects facts about the assignments first and then picks one broken rule. Returns true when no
// rule is broken; problem is written only on failure, so a caller must not read it after a true
// result.
bool check_for_incompatible_partition_attributes(const std::string& hpath, std::string& problem) {
    if (hpath.empty())
        MSG_INTERNAL_ERROR::report("!hpath.empty()", "KHD", khd_unit_path, __LINE__);

    const bool pr = any_instance_assignment_matches(ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, value_is_on);
    const bool rc = any_instance_assignment_matches(ACF_VARIABLE_TYPE_RESERVED_CORE, value_is_on);
    const ACF_ASSIGNMENT_LIST empties = get_acf_instance_assignments(ACF_VARIABLE_TYPE_EMPTY);
    // empty_self means EMPTY sits on exactly this path, while empty_in also accepts a path below
    // it. Both go by the target and do not read the assignment's value.
    const bool empty_self = any_assignment_matches(empties, on(target_is_partition, hpath));
    const bool empty_in = any_assignment_matches(empties, on(target_in_partition, hpath));
    const ACF_ASSIGNMENT_LIST kdb_files = get_acf_instance_assignments(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION);
    const bool kdb_line = any_instance_assignment_matches(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION,
                                                          on(target_on_partition_line, hpath));
    const ACF_ASSIGNMENT_LIST preserves = get_acf_instance_assignments(ACF_VARIABLE_TYPE_PRESERVE);
    const bool preserve_line = any_assignment_matches(preserves, on(target_on_partition_line, hpath));

    const char* broken = nullptr;
    // The order decides which text is reported when several rules are broken, as the first match
    // wins. With EMPTY on "a|b|c", KDB_FILE_PARTITION on "a" and hpath "a|b", empty_self is false
    // but empty_in and kdb_line are true, so the text about EMPTY and KDB_FILE_PARTITION is
    // chosen.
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

// Posts an error only if the parent's snapshot is later than both own and load. With a parent
// later than own but not later than load the check passes, as it does for a partition without a
// parent or one that is root recompilable.
bool check_parent_preservation_not_later_than_child(const KHD_PARTITION& partition, KHD_SNAPSHOT own,
                                                    KHD_SNAPSHOT parent_snapshot, KHD_SNAPSHOT load) {
    const KHD_PARTITION* parent = partition.get_parent();
    if (parent == nullptr || partition.is_root_recompilable() || !(parent_snapshot > load) ||
        !(parent_snapshot > own))
        return true;
    // Read only once a conflict has been found; switching the setting off lets the conflict pass
    // silently.
    if (!cfg_is_on("khd_inherit_preservation", true))
        return true;
    std::unique_ptr<MSG_E> error(khd_msg_preserved_snapshot_of_parent_partition_is_later_than_child(
        parent->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), parent_snapshot.to_string(),
        partition.get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), own.to_string()));
    error->set_report(nullptr);
    error->post();
    return false;
}

bool check_user_partitions_supported(KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    // Read once, on the first call, and kept for the life of the process, so a later change of the
    // setting has no effect here.
    static const bool partitions_enabled = cfg_is_on("khd_enable_partitions", false);
    if (partitions_enabled)
        return true;
    bool has_user = false;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        // Partitions without a parent are skipped, so the root alone never counts as a user
        // partition.
        if (partition.has_parent() && KHD_PARTITION::is_user_partition(partition.get_instance_name())) {
            has_user = true;
            break;
        }
    }
    // The family is asked only when a user partition exists; a design without one passes for every
    // family.
    if (!has_user || DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_ALL_USER_PARTITIONS))
        return true;
    std::unique_ptr<MSG_E> error(khd_msg_user_partitions_not_supported());
    error->set_report(nullptr);
    error->post();
    return false;
}

bool check_root_kdb_file_partition_has_user_partition(KHD_DESIGN& design) {
    const HDB_NAMESPACE& flat = design.get_flat().get_hdb();
    // Needs both the file type and the exact file name, so a partition database file with another
    // name does not trigger the check.
    const bool root_from_file =
        std::any_of(flat.begin_source_file(), flat.end_source_file(), [](const HDB_SOURCE_FILE* file) {
            return file->get_type() == k_partition_database_file_type &&
                   file->get_unmodified_filename() == "root_partition.kdb";
        });
    bool has_user_child = false;
    // Goes through the children of the top partition only. A child with the derived option set
    // does not count, even if it is a user partition.
    for (const KHD_PARTITION& child : design.get_top_partition().children())
        has_user_child |=
            KHD_PARTITION::is_user_partition(child.get_instance_name()) && !child.has_derived_option_1813();
    if (!root_from_file || has_user_child)
        return true;
    std::unique_ptr<MSG_E> error(khd_msg_root_partition_kdb_no_user_partition());
    error->set_report(nullptr);
    error->post();
    return false;
}

}  // namespace KHD_UTILS
