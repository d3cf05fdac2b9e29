/*
 * Checks where IP instances sit relative to partitions, and holds the posting helpers the rules
 * share. For each IP category, a check walks the namespace for IP_COMPONENT assignments, keeps
 * those whose library matches the category and is not exempt, and passes the instances to a report
 * function. That function looks up their partitions in the current design, posts what it finds and
 * gives the verdict. A category that fails does not stop the ones after it. Messages are owned by
 * raw pointer: the posting helpers delete what they are given, while report_ip_hierarchies leaves
 * that to its caller.
 */
#include "khd_check_design.h"

#include <algorithm>
#include <cstdarg>

#include "core_cfg_ini.h"
#include "khd_assert.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"

// Takes ownership: the message is deleted here, so the caller must not touch it afterwards. The
// severity has to be lowered before post(), which sends the message as it then stands.
void khd_post_error_or_warning(MSG_E* error, bool as_warning) {
    if (as_warning)
        error->set_type(MSG_POST_TYPE_WARNING);
    error->set_report(nullptr);
    error->post();
    delete error;
}

// Also consumes the message. The result of post() is saved first because the object is gone by the
// time the function returns.
bool khd_post_message(MSG_POST* message, MSG_REPORT* report) {
    message->set_report(report);
    const bool posted = message->post();
    delete message;
    return posted;
}

// The arguments must match the printf-style format, as they pass through a va_list with no type
// checking here.
void khd_debug_printf(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("KHD", static_cast<int>(level), format, args);
    va_end(args);
}

namespace {

// The setting is read on the first call and kept in a static, so a later change to the
// configuration has no effect in the same process.
bool allow_periphery_partition() {
    static const bool on = cfg_is_on("khd_allow_periphery_partition", false);
    return on;
}

std::string hpath_of(const HDB_INSTANCE_NAME* name) {
    return name->get_short_hpath(HDB_HPATH_FORMAT_0);
}

// The checks receive a namespace rather than a design, so the report functions fetch the design
// here to map instances to partitions.
KHD_DESIGN& current_design() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design);
    return *design;
}

}  // namespace

// Compares path text rather than pointers, so the order does not vary with memory addresses, and
// two name objects with the same path count as equivalent in a container sorted this way.
bool KHD_CHECK_DESIGN::IP_HPATH_LESS::operator()(const HDB_INSTANCE_NAME* a,
                                                 const HDB_INSTANCE_NAME* b) const {
    return hpath_of(a) < hpath_of(b);
}

// Works in two passes: collect the IP_COMPONENT assignments of the root and its descendants, then
// filter them by library. A namespace without a root gives an empty result.
std::vector<HDB_INSTANCE_NAME*> KHD_CHECK_DESIGN::find_ip_instances_in_namespace(
    const HDB_NAMESPACE* ns, const IP_CATEGORY& category, const std::vector<std::string>& exemptions) {
    std::vector<const HDB_ASSIGNMENT*> assignments;
    const HDB_INSTANCE_NAME* root = ns->get_root();
    if (root != nullptr)
        for (auto it =
                 root->begin_child(HDB_SCOPE_LINKED, HDB_DF_DESCENDANT_ITERATOR_BASE_::s_default_controller);
             it != root->end_child(); ++it)
            if (const auto* option =
                    HDB_DERIVED_OPTION<2, 0>::get_single_option(*it, ACF_VARIABLE_TYPE_IP_COMPONENT, true))
                assignments.push_back(option->get_assignment());
    if (assignments.empty())
        khd_debug_printf(2, "       Found no IP_COMPONENT assignments :)");
    khd_debug_printf(2, "  Found following matching IP instances:");

    // A plain prefix test: with the prefix "abc", the library "abcd" matches and "ab" does not. A
    // category or exemption therefore covers a whole group of libraries.
    const auto begins_with_any = [](const std::string& library, const std::vector<std::string>& prefixes) {
        for (const std::string& prefix : prefixes)
            if (library.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    };
    std::vector<HDB_INSTANCE_NAME*> result;
    for (const HDB_ASSIGNMENT* assignment : assignments) {
        std::string library;
        assignment->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY, &library, nullptr);
        const bool in_category = begins_with_any(library, category.library_prefixes);
        const bool exempt = begins_with_any(library, exemptions);
        // An exemption wins over a category match. It is logged before the category is considered,
        // so the same library can be logged again for another category.
        if (exempt)
            khd_debug_printf(
                2, "The %s IP library is exempt from the requirement of being in the root partition",
                library.c_str());
        if (!in_category || exempt)
            continue;
        // The target comes from the assignment's first option. It is resolved after the filter, so
        // the assertion below concerns matching assignments and not the skipped ones.
        HDB_INSTANCE_NAME* target =
            assignment->options().empty() ? nullptr : assignment->options().front()->cast_target_to_iname();
        KHD_ASSERT(target);
        result.push_back(target);
        khd_debug_printf(2, "      %s [library = %s]", hpath_of(target).c_str(), library.c_str());
    }
    if (result.empty())
        khd_debug_printf(2, "       None :)");
    return result;
}

bool KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(HDB_NAMESPACE* ns) {
    if (cfg_is_on("khd_skip_periphery_ip_in_root_drc", false))
        return true;
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition");
    bool ok = true;
    for (const IP_CATEGORY& category : ip_categories) {
        std::vector<HDB_INSTANCE_NAME*> instances =
            find_ip_instances_in_namespace(ns, category, exempt_ip_libraries);
        // The call stands to the left of && on purpose: with "ok && report(...)" the first failure
        // would suppress the messages of the later categories.
        ok = report_ips_not_in_root_partition(instances, category.name) && ok;
    }
    return ok;
}

bool KHD_CHECK_DESIGN::report_ips_not_in_root_partition(std::vector<HDB_INSTANCE_NAME*>& instances,
                                                        const std::string& category) {
    if (instances.empty())
        return true;
    KHD_DESIGN& design = current_design();
    std::vector<HDB_INSTANCE_NAME*> outside;
    // The root partition is the one without a parent, so an instance whose partition has a parent
    // lies outside it.
    for (HDB_INSTANCE_NAME* instance : instances)
        if (design.get_partition(instance).get_parent() != nullptr)
            outside.push_back(instance);
    if (outside.empty()) {
        khd_debug_printf(2, "     Good news! The IPs are all in top partition.");
        return true;
    }
    MSG_E* message = khd_msg_ips_not_in_root_partition(category);
    report_ip_hierarchies(message, outside);
    delete message;
    return false;
}

bool KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(HDB_NAMESPACE* ns) {
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition");
    bool ok = true;
    for (const IP_CATEGORY& category : ip_categories) {
        std::vector<HDB_INSTANCE_NAME*> instances =
            find_ip_instances_in_namespace(ns, category, exempt_ip_libraries);
        ok = report_ips_in_different_partitions(instances, category.name) && ok;
    }
    return ok;
}

// Fails for either of two reasons: the instances lie in different partitions, or a PARTITION
// assignment exists somewhere below one of them. Both feed the affected set, which decides the
// result.
bool KHD_CHECK_DESIGN::report_ips_in_different_partitions(std::vector<HDB_INSTANCE_NAME*>& instances,
                                                          const std::string& category) {
    if (instances.empty())
        return true;
    KHD_DESIGN& design = current_design();
    IP_AFFECTED_PARTITIONS affected;
    bool differ = false;
    // Comparing neighbours is enough, since equality carries along the list. For partitions A, A,
    // B the step i = 1 matches and i = 2 differs, which ends the loop. A single instance is not
    // compared at all.
    for (size_t i = 1; i < instances.size() && !differ; ++i)
        if (design.get_partition(instances[i - 1]).get_instance_name() !=
            design.get_partition(instances[i]).get_instance_name()) {
            khd_debug_printf(2, "  Bad: Key IP %s and %s in diff partition",
                             hpath_of(instances[i - 1]).c_str(), hpath_of(instances[i]).c_str());
            differ = true;
        }
    // The search above stopped at the first mismatch, so a second pass is needed to gather the
    // partitions of the remaining instances too.
    if (differ)
        for (HDB_INSTANCE_NAME* instance : instances)
            affected.insert(design.get_partition(instance).get_instance_name());

    for (HDB_INSTANCE_NAME* instance : instances) {
        auto it =
            instance->begin_child(HDB_SCOPE_LINKED, HDB_DF_DESCENDANT_ITERATOR_BASE_::s_default_controller);
        // An instance may itself be a partition; what counts is a partition strictly below it. The
        // test against the end guards the increment on an empty range.
        if (it != instance->end_child())
            ++it;  // the instance itself
        for (; it != instance->end_child(); ++it)
            if (HDB_DERIVED_OPTION<2, 0>::get_single_option(*it, ACF_VARIABLE_TYPE_PARTITION, true)) {
                khd_debug_printf(2, "  Bad sub-partition: %s", hpath_of(*it).c_str());
                affected.insert(*it);
            }
    }
    if (affected.empty()) {
        khd_debug_printf(
            2, "     Good news! The IPs are in same partition and no sub-partitions found under IPs");
        return true;
    }
    // Two messages go out in order: first the IP instances, then the partitions involved.
    MSG_E* message = khd_msg_ips_in_diff_partitions(category);
    report_ip_hierarchies(message, instances);
    delete message;
    report_bad_partitions_within_ip(affected);
    return false;
}

// Sorts the caller's vector in place so the listing is ordered by path. The periphery setting
// lowers the severity only; the calling checks still return false.
void KHD_CHECK_DESIGN::report_ip_hierarchies(MSG_E* message, std::vector<HDB_INSTANCE_NAME*>& instances) {
    if (allow_periphery_partition())
        message->set_type(MSG_POST_TYPE_WARNING);
    std::sort(instances.begin(), instances.end(), [](const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b) {
        return hpath_of(a) < hpath_of(b);
    });
    for (const HDB_INSTANCE_NAME* instance : instances)
        message->add_msg(khd_msg_ip_hierarchies(hpath_of(instance)));
    message->post();
}

void KHD_CHECK_DESIGN::report_bad_partitions_within_ip(const IP_AFFECTED_PARTITIONS& affected) {
    MSG_E* message = khd_msg_bad_partitions_within_ip();
    if (allow_periphery_partition())
        message->set_type(MSG_POST_TYPE_WARNING);
    // The root partition shows as "|", as the other rules print it.
    for (const HDB_INSTANCE_NAME* partition : affected) {
        const std::string hpath = hpath_of(partition);
        message->add_msg(khd_msg_bad_partition(hpath.empty() ? "|" : hpath));
    }
    message->post();
    delete message;
}

// Makes no partition lookup, so the namespace passed in sets the scope. Paths come grouped by
// category, and an instance whose library matches two categories appears twice.
std::vector<std::string> KHD_CHECK_DESIGN::get_any_ips_in_partition(HDB_NAMESPACE* ns) {
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_any_ips_are_in_root_partition");
    std::vector<std::string> paths;
    for (const IP_CATEGORY& category : ip_categories)
        for (const HDB_INSTANCE_NAME* instance :
             find_ip_instances_in_namespace(ns, category, exempt_ip_libraries))
            paths.push_back(hpath_of(instance));
    return paths;
}

// The qualified name matters: an unqualified call would find this member function again and
// recurse.
bool KHD_DATABASE_UTILS::check_ip_things_are_in_root_partition(HDB_NAMESPACE* ns) const {
    return KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns);
}

bool KHD_DATABASE_UTILS::check_ip_things_are_in_same_partition(HDB_NAMESPACE* ns) const {
    return KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns);
}
