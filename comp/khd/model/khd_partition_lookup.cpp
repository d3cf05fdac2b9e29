// Partition lookup across partitions: by instance path, by placement region, aliases of an instance
// in another partition's namespace, the black box of a child partition in its parent's netlist, and
// queries by partition kind.
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

namespace {

// The instance at a hierarchy path below the root of the top partition's namespace, through the
// namespaces of child partitions.
HDB_INSTANCE_NAME* find_below_top(KHD_DESIGN& design, const std::string& hpath) {
    HDB_NAMESPACE& top = design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb();
    return top.get_root()->find_in_descendants(hpath, false, HDB_SCOPE_LINKED);
}

// Accepts null and gives an empty string, so messages can be built for a missing name.
std::string short_hpath(const HDB_INSTANCE_NAME* name) {
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

}  // namespace

namespace KHD_UTILS {

// A path that is not itself a partition is resolved to the partition that contains it. The
// instance is found from the top, then the partition whose HDB is that instance's namespace is
// returned. The result is empty if there is no such instance or no partition holds its namespace.
boost::optional<KHD_PARTITION&> find_partition(KHD_DESIGN& design, const std::string& hpath) {
    if (design.is_partition(hpath))
        return design.get_partition(hpath);
    const HDB_INSTANCE_NAME* found = find_below_top(design, hpath);
    if (found == nullptr)
        return boost::none;
    const HDB_NAMESPACE* iname_namespace = found->get_namespace();
    KHD_ASSERT(iname_namespace);
    for (KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // has_hdb must be asked before get_hdb. Namespaces are compared by address, so only the
        // very same object matches.
        if (state.has_hdb() && &state.get_hdb() == iname_namespace)
            return partition;
    }
    return boost::none;
}

// Two instances are aliases when they have the same path in different namespaces. The iname must
// not be null, since it is used before anything else is tested.
HDB_INSTANCE_NAME* find_alias_in_namespace(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE& target_namespace) {
    if (iname->get_namespace() == &target_namespace)
        return iname;
    const std::string hpath = short_hpath(iname);
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design);
    HDB_INSTANCE_NAME* alias = find_below_top(*design, hpath);
    if (alias == nullptr)
        KHD_INTERNAL_ERROR("Couldn't find alias for %s in the parent partition \"%s\"", hpath.c_str(),
                           short_hpath(target_namespace.get_root()).c_str());
    // The search starts at the top and is not told which namespace is wanted, so the result has to
    // be checked afterwards.
    if (alias->get_namespace() != &target_namespace)
        MSG_INTERNAL_ERROR::report("iname->get_namespace() == &target_namespace", "KHD", khd_unit_path,
                                   __LINE__);
    return alias;
}

// Black boxes carry the parent's name object for the child, so the child's root is first
// translated into the parent's namespace; comparing child_root itself would match nothing there.
// The parent must not be null.
CDB_ATOM_NODE* find_partition_blackbox_in_parent(HDB_INSTANCE_NAME* child_root, KHD_PARTITION* parent) {
    const CDB_ATOM_NETLIST& netlist = parent->get_state(KHD_PARTITION::s_unspecified).get_netlist();
    HDB_NAMESPACE* parent_namespace = netlist.get_namespace();
    KHD_ASSERT(parent_namespace);
    const HDB_INSTANCE_NAME* alias = find_alias_in_namespace(child_root, *parent_namespace);
    CDB_ATOM_NODE* match = nullptr;
    // The loop does not stop at the first match, because a second black box with the same name is
    // an error too.
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::LOCAL)) {
        if (!atom->is_blackbox() || atom->get_instance_name() != alias)
            continue;
        if (match != nullptr)
            KHD_INTERNAL_ERROR("Found multiple blackboxes in parent netlist with name %s",
                               short_hpath(alias).c_str());
        match = atom;
    }
    if (match == nullptr)
        KHD_INTERNAL_ERROR("Couldn't find blackbox in parent netlist with name %s",
                           short_hpath(alias).c_str());
    return match;
}

// A black box is accepted when the partition found for its name has exactly that instance as its
// own. Unit tests and partitions without a netlist pass unchecked.
bool validate_blackbox_partitions(KHD_DESIGN& design, KHD_PARTITION* partition) {
    if (KHD_UNIT_TEST::unit_test())
        return true;
    const KHD_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_netlist())
        return true;
    bool valid = true;
    for (const CDB_ATOM_NODE* atom : state.get_netlist().nodes(CDB_TRAVERSE::EVERY_NODE)) {
        if (!atom->is_blackbox())
            continue;
        const HDB_INSTANCE_NAME* name = atom->get_instance_name();
        const KHD_PARTITION& enclosing = design.get_partition(name);
        if (enclosing.get_instance_name() == name)
            continue;
        msg_local_vdebug("KHD", 2,
                         "Atom %s is a CDB_ATOM_BLACKBOX but does not have an associated partition; nearest "
                         "partition is [%s]",
                         short_hpath(name).c_str(), short_hpath(enclosing.get_instance_name()).c_str());
        // The loop goes on after a failure, so each black box without its own partition is logged.
        valid = false;
    }
    return valid;
}

// Counts the steps up to the root: a partition without a parent has depth 0, its child 1.
int get_partition_depth(const KHD_PARTITION& partition) {
    int depth = 0;
    for (const KHD_PARTITION* p = partition.get_parent(); p != nullptr; p = p->get_parent())
        ++depth;
    return depth;
}

// Brings both to the same depth, then climbs in step until they meet. With depths 3 and 1, a first
// climbs two levels. A partition counts as its own ancestor, so if b lies above a the result is b.
KHD_PARTITION* get_lowest_common_ancestor_partition(KHD_PARTITION* a, KHD_PARTITION* b) {
    if (a == nullptr || b == nullptr)
        return nullptr;
    int depth_a = get_partition_depth(*a);
    int depth_b = get_partition_depth(*b);
    for (; depth_a > depth_b; --depth_a)
        a = a->get_parent();
    for (; depth_b > depth_a; --depth_b)
        b = b->get_parent();
    // Allows one step more than the depth. Two children of the root start at d = 1, climb once and
    // meet at the root; partitions in separate trees both end as null, which the assertion below
    // catches.
    for (int d = depth_a; d >= 0 && a != b; --d) {
        a = a->get_parent();
        b = b->get_parent();
    }
    KHD_ASSERT(a);
    return a;
}

// The region's name is tried as a partition path first, and then its first member only. Null means
// an unknown region or no match.
const KHD_PARTITION* get_partition_for_lregion(KHD_DESIGN& design, int region_id) {
    const LREGION::REGION* region = LREGION::MANAGER::get().get_region_by_id(region_id);
    if (region == nullptr)
        return nullptr;
    if (design.is_partition(region->name))
        return &design.get_partition(region->name);
    if (!region->members.empty() && design.is_partition(region->members.front()))
        return &design.get_partition(region->members.front());
    return nullptr;
}

// Starts at the partition itself, so a root recompilable partition counts as contained. Null gives
// false.
bool is_contained_by_pr_partition(const KHD_PARTITION* partition) {
    for (const KHD_PARTITION* p = partition; p != nullptr; p = p->get_parent())
        if (p->is_root_recompilable())
            return true;
    return false;
}

bool is_non_cots_pr_partition(const KHD_PARTITION& partition) {
    return partition.is_root_recompilable() && !partition.is_reserved_core();
}

std::vector<const KHD_PARTITION*> get_non_cots_pr_partitions(const KHD_DESIGN& design) {
    std::vector<const KHD_PARTITION*> result;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (is_non_cots_pr_partition(partition))
            result.push_back(&partition);
    return result;
}

bool has_bbic_partitions(const KHD_DESIGN& design) {
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (partition.has_state(KHD_PARTITION::BBIC))
            return true;
    return false;
}

bool partition_is_empty(const KHD_PARTITION& partition) {
    const auto* empty = HDB_DERIVED_OPTION<1>::get_single_option(partition.get_instance_name(),
                                                                 ACF_VARIABLE_TYPE_EMPTY, true);
    // A missing option and an option with a false value both mean not empty.
    return empty != nullptr && empty->get_value();
}

}  // namespace KHD_UTILS
