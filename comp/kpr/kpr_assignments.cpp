/*
 * Answers questions about recompilable partitions from two options on a namespace's root instance:
 * partial reconfiguration and reserved core. The same option lookup is applied to the namespace
 * itself, up its parent chain, or down over its descendants. No state is kept between calls, so an
 * answer reflects the options and the hierarchy as they are at that moment.
 */
#include "kpr_assignments_sys.h"

#include "core_msg.h"
#include "store_hdb.h"

namespace {

// Every kind lookup reads the root instance's own option with the flag true and processing flags 4.
bool kind_is_set(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) {
    // A missing option counts as not set.
    const HDB_OPTION* option = HDB_OPTION::get_option(name, variable, true, 4);
    return option != nullptr && option->get_bool_value();
}

bool is_pr(const HDB_NAMESPACE& ns) {
    return kind_is_set(*ns.get_root(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
}

// Depth first over the descendants of ns (not ns itself), in the order the hierarchy keeps them.
template <class PRED>
bool any_descendant(const HDB_NAMESPACE& ns, PRED matches) {
    for (const HDB_NAMESPACE* child : ns.children())
        if (matches(*child) || any_descendant(*child, matches))
            return true;
    return false;
}

}  // namespace

namespace KPR::ASSIGNMENTS {

bool is_root_recompilable_partition(const HDB_INSTANCE_NAME& root_name) {
    return kind_is_set(root_name, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION) ||
           kind_is_set(root_name, ACF_VARIABLE_TYPE_RESERVED_CORE);
}

bool expects_wireluts_in_child_partition(const HDB_NAMESPACE& ns) {
    return is_root_recompilable_partition(*ns.get_root());
}

bool expects_wireluts_in_parent_partition(const HDB_NAMESPACE&) {
    return false;
}

std::string get_recompilable_partition_type(const HDB_NAMESPACE& ns) {
    // Partial reconfiguration is tested first, so a root with both options is reported as that
    // kind. A namespace with neither ends in the internal error, so callers must establish the
    // kind beforehand.
    if (is_pr(ns))
        return "Partial Reconfiguration";
    if (kind_is_set(*ns.get_root(), ACF_VARIABLE_TYPE_RESERVED_CORE))
        return "Root Partition Reuse";
    MSG_INTERNAL_ERROR::report("Expected PR or COTS partition", "KPR", KV_UNIT_PATH, __LINE__);
}

// Starts at ns itself and climbs, so the nearest match wins; nullptr means that no level up to the
// top qualifies.
const HDB_NAMESPACE* get_root_recompilable_partition(const HDB_NAMESPACE& ns) {
    for (const HDB_NAMESPACE* current = &ns; current != nullptr; current = current->parent())
        if (is_root_recompilable_partition(*current->get_root()))
            return current;
    return nullptr;
}

bool is_in_recompilable_partition(const HDB_NAMESPACE& ns) {
    return get_root_recompilable_partition(ns) != nullptr;
}

bool has_recompilable_sub_partitions(const HDB_NAMESPACE& ns) {
    return any_descendant(
        ns, [](const HDB_NAMESPACE& child) { return is_root_recompilable_partition(*child.get_root()); });
}

// A reserved core below ns does not count here, unlike in has_recompilable_sub_partitions.
bool is_mask_generation_required(const HDB_NAMESPACE& ns) {
    return any_descendant(ns, is_pr);
}

}  // namespace KPR::ASSIGNMENTS
