// Consistency of linked namespaces: instance names that point back to their own namespace and options
// whose assignments live in a section of the namespace of their target.
#include <set>
#include <string>

#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"

namespace {

// The dirty test of one option; prints the line of a dirty one.
bool option_is_clean(const HDB_OPTION* option, const std::set<const HDB_SECTION*>& sections,
                     const KHD_PARTITION* partition) {
    // The chain runs from option to assignment to section, and any null link ends it. An option
    // without an owning section counts as clean, as does one whose section is in the given set.
    const HDB_ASSIGNMENT* assignment = option != nullptr ? option->get_assignment() : nullptr;
    const HDB_SECTION* owner = assignment != nullptr ? assignment->get_section() : nullptr;
    if (owner == nullptr || sections.count(owner) != 0)
        return true;
    // A null partition stands for the flat netlist, under the same "_flat" text that
    // khd_get_namespace_partition_name falls back to, so both names in the line read alike.
    const std::string owning = partition != nullptr ? partition->get_partition_name() : std::string("_flat");
    const std::string dirty = khd_get_namespace_partition_name(*khd_get_section_namespace(owner));
    khd_debug_printf(2,
                     "Dirty pointer: owning partition: %s dirty partition: %s name: %s value: %s origin: %s "
                     "source: %s target: %s",
                     owning.c_str(), dirty.c_str(), assignment->get_name().c_str(),
                     assignment->get_value_str().c_str(), assignment->get_origin_str().c_str(),
                     assignment->get_source_str().c_str(), assignment->get_target_str().c_str());
    return false;
}

}  // namespace

// Names that are null or have no namespace are passed over; only a name that points to a different
// namespace fails the check, and the first such name ends the walk.
bool khd_inames_point_to_namespace(const HDB_NAMESPACE& ns) {
    for (const HDB_INSTANCE_NAME* name : ns.local_unordered_names()) {
        if (name != nullptr && name->get_namespace() != nullptr && name->get_namespace() != &ns)
            return false;
    }
    return true;
}

// Sections form a ring that starts and ends at the namespace, which is itself a section. For ns ->
// s1 -> s2 -> ns the result is {ns, s1, s2}; a namespace linked only to itself gives {ns}.
std::set<const HDB_SECTION*> khd_collect_namespace_sections(const HDB_NAMESPACE& ns) {
    std::set<const HDB_SECTION*> sections{&ns};
    for (const HDB_SECTION* section = ns.get_next_section(); section != &ns;
         section = section->get_next_section()) {
        // A null link means the ring is broken. The test has to come before the loop step, which
        // reads the next link through this pointer.
        if (section == nullptr)
            MSG_INTERNAL_ERROR::report("curr_section != nullptr", "KHD", khd_unit_path, __LINE__);
        sections.insert(section);
    }
    return sections;
}

// Finds the namespace of a section by following the same ring from any point in it. The section
// may be the namespace itself, which the first cast catches. Coming back to the start without
// meeting a namespace is an internal error.
const HDB_NAMESPACE* khd_get_section_namespace(const HDB_SECTION* section) {
    if (section == nullptr)
        MSG_INTERNAL_ERROR::report("section != nullptr", "KHD", khd_unit_path, __LINE__);
    if (const auto* ns = dynamic_cast<const HDB_NAMESPACE*>(section))
        return ns;
    for (const HDB_SECTION* current = section->get_next_section(); current != section;
         current = current->get_next_section()) {
        if (current == nullptr)
            MSG_INTERNAL_ERROR::report("curr_section != nullptr", "KHD", khd_unit_path, __LINE__);
        if (const auto* ns = dynamic_cast<const HDB_NAMESPACE*>(current))
            return ns;
    }
    MSG_INTERNAL_ERROR::report("section is not linked to a HDB_NAMESPACE!", "KHD", khd_unit_path, __LINE__);
    return nullptr;
}

// Gives the partition name only if the namespace's root is a partition of the design. With no
// design, no root or a root that isn't a partition, the result is "_flat".
std::string khd_get_namespace_partition_name(const HDB_NAMESPACE& ns) {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    const HDB_INSTANCE_NAME* root = ns.get_root();
    if (design != nullptr && root != nullptr && design->is_partition(root))
        return design->get_partition(root).get_partition_name();
    return "_flat";
}

// An option is dirty when its assignment belongs to a section outside the ring of this namespace.
// The partition is used only to name the owner in the debug line and may be null.
bool KHD_DATABASE_UTILS::IMPL::check_no_dirty_hdb_option_pointers(const HDB_NAMESPACE& ns,
                                                                  const KHD_PARTITION* partition) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_no_dirty_hdb_option_pointers", "Databases");
    // Collected once before the walk, because every option below is tested against the same set.
    const std::set<const HDB_SECTION*> sections = khd_collect_namespace_sections(ns);
    bool clean = true;
    for (const HDB_INSTANCE_NAME* name : ns.local_unordered_names()) {
        // The &= operator doesn't short-circuit, so option_is_clean still runs after a dirty
        // option has been found and prints a line for each of them.
        for (const HDB_OPTION* option : name->source_options())
            clean &= option_is_clean(option, sections, partition);
        for (const HDB_OPTION* option : name->options())
            clean &= option_is_clean(option, sections, partition);
    }
    return clean;
}

namespace KHD_CHECK_DESIGN {

// Stops at the first namespace that fails, flat one first. Partitions whose state has no HDB are
// skipped, so they can't fail the check.
bool check_inames_back_pointer_to_namespace(KHD_DESIGN& design) {
    if (!khd_inames_point_to_namespace(design.get_flat().get_hdb()))
        return false;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (state.has_hdb() && !khd_inames_point_to_namespace(state.get_hdb()))
            return false;
    }
    return true;
}

}  // namespace KHD_CHECK_DESIGN
