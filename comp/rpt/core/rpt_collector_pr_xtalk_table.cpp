// Crosstalk across partial-reconfiguration boundaries: wires of nets driven from one partition whose
// aggressors belong to a PR partition the net must keep away from. Debug counts and a statistics
// file; no table.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_pr_xtalk.h"
#include "core/rpt_report_file.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "devstore_dsym.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "kpr_wireluts_sys.h"
#include "legal_lregion.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cut_dev.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr const char* k_profile_bin = "CUT_RPT_PR_XTALK_STATS_collection";
constexpr int k_no_value = -1;  // all ones: no identifier, or a routing wire's port field

// The next node of the tree in pre-order; KGL::NONE once the walk leaves the tree of root.
int next_in_tree(const CUT_RPT_PR_XTALK_FOREST& forest, int node, int root) {
    // Children come before siblings. For a root A with children B and C, where B has a child D,
    // repeated calls give A, B, D, C and then KGL::NONE.
    if (forest.get_first_child(node) != KGL::NONE)
        return forest.get_first_child(node);
    // The climb has to stop at root before looking at its sibling: roots are chained through
    // get_next_sibling as well, so going one step further would run into the next net.
    while (node != root) {
        if (forest.get_next_sibling(node) != KGL::NONE)
            return forest.get_next_sibling(node);
        node = forest.get_parent(node);
    }
    return KGL::NONE;
}

// A routing wire among the interesting ones.
bool is_interesting_wire(const CDB_RE_STITCHED_NETWORK_NODE& value,
                         const KTL_HASH_LITE<unsigned, bool>& interesting_wires) {
    // An interesting wire has an identifier but no port kind. The identifier is tested first so
    // that the all-ones marker is never looked up as a wire.
    return value.value != k_no_value && value.kind == k_no_value &&
           interesting_wires.find(static_cast<unsigned>(value.value)) != nullptr;
}

// Call this only for a node with a port kind; the assertion demands that the collected data holds
// an atom for its identifier.
CDB_ATOM_NODE* port_atom_of(const CDB_RE_STITCHED_NETWORK_NODE& value,
                            const KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>& port_atoms) {
    CDB_ATOM_NODE* const* atom = port_atoms.find(static_cast<unsigned>(value.value));
    RPT_ASSERT_TEXT(atom != nullptr && *atom != nullptr, "port_atom != NULL");
    return *atom;
}

// Initial size of a hash table for n entries: at least 24, 25 % headroom.
size_t table_size_for(size_t n) {
    // Adding 3 before dividing by 4 rounds up. For n = 100 the result is 503 / 4 = 125, and for n
    // = 0 the minimum of 24 gives 123 / 4 = 30.
    return (std::max<size_t>(n, 24) * 5 + 3) / 4;
}

// Names a net by the root node of its tree. The forest is not owned here and must outlive the
// entry.
struct RPT_NET_ROOT {
    const CUT_RPT_PR_XTALK_FOREST* forest;
    int root;
};

}  // namespace

// Finds the partition's region by comparing its hierarchy path with that of the region's first
// member. Excluded and empty regions are passed over, the first match wins, and a partition
// without a region fails the assertion.
CUT_RPT_PR_XTALK_BOXES rpt_get_pr_partition_route_boxes(const KHD_PARTITION& partition) {
    const std::string path = partition.get_instance_name()->get_hpath_to_root();
    const LREGION::MANAGER& lr_manager = LREGION::MANAGER::get();
    LREGION::MANAGER::REGION_ITER reg_iter = lr_manager.begin_regions();
    for (; reg_iter != lr_manager.end_regions(); ++reg_iter)
        if (!reg_iter->is_excluded && !reg_iter->members.empty() &&
            reg_iter->members.front()->get_hpath_to_root() == path)
            break;
    RPT_ASSERT(reg_iter != lr_manager.end_regions());
    return reg_iter->route_region_boxes;
}

// Attributes an aggressor to the partitions whose route boxes contain the point (x, y). It serves
// wires without a known owner, where the location is the only evidence.
void rpt_add_location_aggressors(uint32_t aggressor, CUT_RPT_PR_XTALK_NODE& node, int x, int y,
                                 const std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>>& avoidance) {
    // Both box bounds are inclusive: a box from 2 to 5 contains 2 and 5. The break leaves only the
    // box loop, so a partition with overlapping boxes is recorded once, while a point inside two
    // partitions' boxes yields two pairs.
    for (const auto& [partition_id, boxes] : avoidance)
        for (const KTL::BBOX<2, int>& box : boxes)
            if (box.low(0) <= x && x <= box.high(0) && box.low(1) <= y && y <= box.high(1)) {
                node.aggressors().emplace_back(aggressor, static_cast<uint32_t>(partition_id));
                node.set_aggressed();
                break;
            }
}

// Works in two passes over the same trees: the first records which partition drives each wire, the
// second uses that to judge the aggressors of each wire. Results go to the debug output and to a
// text file.
void RPT_COLLECTOR::collect_pr_xtalk_stats() {
    rpt_debug_printf(2, "Entering PR xtalk info collection");
    const RPT_PROFILE_BIN bin(k_profile_bin);
    KHD_DESIGN& design = *KHD_ROOT::get().get_design("");
    const std::vector<KHD_PARTITION*> pr_partitions = KHD_DESIGN_UTILS::get_pr_partitions(design);
    const DYGR_DIE_INFO* dygr_die_info = rpt_get_dygr_die_info(m_dev_device);
    // A missing die info also leaves this null, so the assertion below covers both pointers and
    // the later use of dygr_die_info needs no check of its own.
    const DYGR_CROSSTALK_INFO* dygr_xtalk_info =
        dygr_die_info != nullptr ? dygr_die_info->get_crosstalk_info() : nullptr;
    RPT_ASSERT(dygr_xtalk_info != NULL);
    if (pr_partitions.empty())
        return;

    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RPT_ASSERT(bundle != NULL);
    U2B2_PORT_MAP_DB* port_map_db = bundle->get_base_port_map_db();
    RPT_ASSERT(port_map_db != NULL);
    KHD_PARTITION& top = design.get_top_partition();
    CUT_RPT_PR_XTALK_FOREST* forest_out = nullptr;
    KTL_HASH_LITE<unsigned, bool>* interesting_out = nullptr;
    KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>* port_atoms_out = nullptr;
    // Hands back three objects through its output pointers. The unique_ptrs below take them over
    // at once, so they are released on leaving the method.
    collect_pr_xtalk_data(&design, &top.get_netlist(), U2B2_PORT_MAP_INTERFACE::get_instance(), forest_out,
                          interesting_out, port_atoms_out);
    const std::unique_ptr<CUT_RPT_PR_XTALK_FOREST> forest(forest_out);
    const std::unique_ptr<KTL_HASH_LITE<unsigned, bool>> interesting_wires(interesting_out);
    const std::unique_ptr<KTL_HASH_LITE<unsigned, CDB_ATOM_NODE*>> port_atoms(port_atoms_out);

    // Route boxes keyed by partition ID. The find in the loop below keeps the region search to one
    // run per ID.
    KTL_HASH_LITE<int, CUT_RPT_PR_XTALK_BOXES> pr_region_boxes;
    pr_region_boxes.reserve(table_size_for(pr_partitions.size()));
    std::vector<int> pr_partition_ids;
    for (const KHD_PARTITION* partition : pr_partitions) {
        pr_partition_ids.push_back(partition->get_id());
        if (pr_region_boxes.find(partition->get_id()) == nullptr)
            pr_region_boxes.set(partition->get_id(), rpt_get_pr_partition_route_boxes(*partition));
    }

    // Owner pass: the nets by driving partition, and the partition driving each interesting wire.
    const int max_input_port = dsym_get_max_enum();
    // Grouping by driver lets the second pass work out the partitions to avoid once per driver
    // rather than once per net.
    std::map<const KHD_PARTITION*, std::vector<RPT_NET_ROOT>> nets_by_partition;
    // Must be complete before the second pass starts, since the aggressor of a wire may belong to
    // a net visited much later.
    KTL_HASH_LITE<unsigned, int> wire_owners;
    wire_owners.reserve(table_size_for(static_cast<size_t>(forest->size())));
    for (int root = forest->get_first_root(); root != KGL::NONE; root = forest->get_next_sibling(root)) {
        const CDB_RE_STITCHED_NETWORK_NODE& root_value = forest->get_value(root);
        // Keeps only trees whose root is a port of kind max_input_port or above. Other trees
        // contribute neither victims nor wire owners.
        if (root_value.kind == k_no_value || root_value.kind < max_input_port)
            continue;
        const CDB_ATOM_NODE* atom = port_atom_of(root_value, *port_atoms);
        const KHD_PARTITION* driver = &design.get_partition(atom->get_instance_name());
        // A PR output wirelut is treated as driven by the parent partition, so the net behind the
        // boundary is judged from the parent's side. If there is no parent, the atom's own
        // partition stays the driver.
        if (KPR::WIRELUTS::is_pr_output_wirelut(atom) && driver->get_parent() != nullptr)
            driver = driver->get_parent();
        nets_by_partition[driver].push_back({forest.get(), root});
        for (int node = root; node != KGL::NONE; node = next_in_tree(*forest, node, root)) {
            // The first net to reach a wire sets its owner; the find keeps a later net from
            // overwriting it.
            const CDB_RE_STITCHED_NETWORK_NODE& value = forest->get_value(node);
            if (is_interesting_wire(value, *interesting_wires) &&
                wire_owners.find(static_cast<unsigned>(value.value)) == nullptr)
                wire_owners.set(static_cast<unsigned>(value.value), driver->get_id());
        }
    }

    // Victim pass.
    CUT_RPT_PR_XTALK_STATS stats;
    // Sets, because a port identifier may come up in more than one tree and should count once.
    // Only ports in the trees kept by the first pass are seen.
    std::set<unsigned> input_ports;
    std::set<unsigned> output_ports;
    std::vector<CUT_RPT_PR_XTALK_PARTITION> partition_records;
    const CUT_DEV_DRIVER_LOCATION_UTIL locations;
    const DYGR_ROUTE_INFO* route_info = dygr_die_info->get_route_info();
    for (const auto& [driver, roots] : nets_by_partition) {
        // Pairs of partition ID and route boxes that nets of this driver must keep away from; both
        // ways of judging an aggressor below test against this list.
        const std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>> avoidance =
            get_avoidance_pr_partitions(driver->get_id(), pr_partition_ids, pr_region_boxes);
        CUT_RPT_PR_XTALK_PARTITION record(driver->get_id());
        for (const RPT_NET_ROOT& net_root : roots) {
            CUT_RPT_PR_XTALK_NET net(forest->get_value(net_root.root));
            for (int node = net_root.root; node != KGL::NONE;
                 node = next_in_tree(*forest, node, net_root.root)) {
                const CDB_RE_STITCHED_NETWORK_NODE& value = forest->get_value(node);
                // Port nodes only feed the two boundary counts. The wire test that follows rejects
                // them, so they never become victims.
                if (value.kind != k_no_value) {
                    const CDB_ATOM_NODE* atom = port_atom_of(value, *port_atoms);
                    if (KPR::WIRELUTS::is_pr_input_wirelut(atom))
                        input_ports.insert(static_cast<unsigned>(value.value));
                    else if (KPR::WIRELUTS::is_pr_output_wirelut(atom))
                        output_ports.insert(static_cast<unsigned>(value.value));
                }
                if (!is_interesting_wire(value, *interesting_wires))
                    continue;
                CUT_RPT_PR_XTALK_NODE victim(static_cast<uint32_t>(value.value));
                for (const DYGR_AGGRESSOR_INFO& aggressor :
                     dygr_xtalk_info->get_aggressor_info_vector(static_cast<unsigned>(value.value))) {
                    const unsigned x_gid = aggressor.get_aggressor_gid();
                    // The owner, when known, decides alone. An aggressor wire owned by a partition
                    // that is not in the avoidance list is dropped by the continue below, even if
                    // its driver sits inside an avoided region.
                    const int* owner = wire_owners.empty() ? nullptr : wire_owners.find(x_gid);
                    if (owner != nullptr) {
                        for (const auto& entry : avoidance)
                            if (entry.first == *owner) {
                                victim.aggressors().emplace_back(x_gid, static_cast<uint32_t>(*owner));
                                victim.set_aggressed();
                                break;
                            }
                        continue;
                    }
                    // No kept net contains this wire, so the position of its driver stands in for
                    // the missing owner.
                    const auto [x, y] = locations.get_driver_location(route_info, x_gid);
                    rpt_add_location_aggressors(x_gid, victim, x, y, avoidance);
                }
                if (!victim.is_aggressed())
                    continue;
                // Counts are per node of a tree: a wire that occurs in two nets adds one to the
                // node total for each of them.
                net.set_aggressed();
                net.add_node_count();
                ++stats.aggressed_nodes;
                // Collects the distinct partitions disturbing the net. Aggressor pairs (10, 3),
                // (11, 3) and (12, 5) give partitions 3 and 5, which makes the net count as
                // aggressed from multiple partitions. This has to run before the victim is moved
                // away below.
                for (const auto& pair : victim.aggressors())
                    if (std::find(net.partitions().begin(), net.partitions().end(), pair.second) ==
                        net.partitions().end())
                        net.partitions().push_back(pair.second);
                net.nodes().push_back(std::move(victim));
            }
            // Nets without an aggressed wire are left out of both the totals and the record.
            if (!net.is_aggressed())
                continue;
            ++stats.aggressed_nets;
            if (net.partitions().size() >= 2)
                ++stats.aggressed_nets_from_multiple_partitions;
            record.nets().push_back(std::move(net));
        }
        // Added even when none of the driver's nets is aggressed, so the file writer receives a
        // record for each driving partition.
        partition_records.push_back(std::move(record));
    }

    rpt_debug_printf(2, "Number of Aggressed Nodes: %d\n", static_cast<int>(stats.aggressed_nodes));
    rpt_debug_printf(2, "Number of Aggressed Nets: %d\n", static_cast<int>(stats.aggressed_nets));
    rpt_debug_printf(2, "Number of Aggressed Nets From Multiple PR Partitions: %d\n",
                     static_cast<int>(stats.aggressed_nets_from_multiple_partitions));
    rpt_debug_printf(2, "Number of PR Boundary Input Ports: %d\n", static_cast<int>(input_ports.size()));
    rpt_debug_printf(2, "Number of PR Boundary Output Ports: %d\n", static_cast<int>(output_ports.size()));
    // The top partition's library name makes up the variable part: library "work" gives
    // pr_xtalk_stats_work.txt.
    const std::string file_name = "pr_xtalk_stats_" + top.get_vlnv().library + ".txt";
    // The callback writes to the path it is handed, not to file_name, and passes on the result of
    // the dump. It captures by reference the statistics and records of this method.
    rpt_write_report_file(file_name, [&](const std::string& temporary) {
        return dump_pr_xtalk_info(temporary, &design, stats, partition_records, *port_atoms);
    });
}
