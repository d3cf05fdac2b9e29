// The utilisation panels: entities, Bastide regions, partial-reconfiguration partitions and partitions,
// each as rows handed to the report utility.
#include <cstdint>

#include "core/rpt_collector.h"
#include "core_ktl.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "legal_lregion.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_ktk.h"

namespace {

using ARGS = CUT_RPT_UTILITY::REGION_UTILIZATION_ARGS;

// Compiler-placed rectangles by (partition identifier, region key); the first entry wins.
class RPT_COMPILER_PLACED_RECTANGLES {
  public:
    void enter(uint32_t partition_id, uint32_t region_key, const LREGION::BOX& box) {
        // The partition identifier takes the upper 32 bits and the region key the lower 32, so
        // different pairs cannot collide: partition 3 with key 5 gives 0x0000000300000005. The
        // cast must come before the shift, as shifting a 32-bit value by 32 is undefined.
        const uint64_t key = (static_cast<uint64_t>(partition_id) << 32) | region_key;
        if (m_table.find(key) == nullptr)
            m_table.set(key, box);
    }
    // Packs the key exactly as enter does; the two must change together. The result is null when
    // the pair was not entered.
    const LREGION::BOX* find(uint32_t partition_id, uint32_t region_key) const {
        return m_table.find((static_cast<uint64_t>(partition_id) << 32) | region_key);
    }

  private:
    KTL_HASH_LITE<uint64_t, LREGION::BOX> m_table;
};

// Reads the region through the hierarchy by its id, so the id must be one that the hierarchy
// holds; there is no validity test here.
const std::vector<LREGION::BOX>& placement_boxes_of_node(int region_id) {
    return LREGION::MANAGER::get().region_hierarchy().get_value(region_id).get_boxes(POLYGON_TYPE_PLACEMENT);
}

// The row of a partition: its instance, and the placement rectangles of its region unless excluded.
ARGS partition_row(KHD_PARTITION& partition, const std::string& name) {
    ARGS row;
    row.name = name;
    HDB_INSTANCE_NAME* instance = partition.get_instance_name();
    // The short path and the instance are pushed together, so the two lists keep one entry each
    // for the same instance.
    row.short_hpaths.push_back(instance->get_short_hpath(HDB_HPATH_FORMAT_0));
    row.instances.push_back(instance);
    const LREGION::MANAGER& regions = LREGION::MANAGER::get();
    // The end iterator means that no region was found for the instance. It must be ruled out
    // before is_excluded is read, and in that case the rectangles stay empty.
    LREGION::MANAGER::REGION_ITER it = regions.get_region_iter(*instance, false);
    if (it != regions.end_regions() && !it->is_excluded)
        row.rectangles = placement_boxes_of_node(it->id);
    // A partition without a netlist still gets its row; the netlist member then keeps its default.
    if (partition.has_netlist())
        row.netlist = &partition.get_netlist();
    return row;
}

}  // namespace

// The caller's request for routing figures holds only if there is a chip database that has routing
// information. The null test must stay ahead of the call on the chip.
bool RPT_COLLECTOR::routing_flag(bool flag) const {
    return flag && m_cdb_chip != nullptr && m_cdb_chip->has_routing_information();
}

// Gives no panel while rapid recompile is on. Otherwise it takes the netlist from the chip entry
// of the facade's namespace and leaves the table itself to the report utility.
RDB_OBJECT* RPT_COLLECTOR::collect_entity_utilization_post_fit_alm_based(bool flag) {
    if (KTK_RR_STATE_MANAGER::is_rapid_recompile_on())
        return nullptr;
    HDB_NAMESPACE* ns = m_facade->get_hdb_section();
    // Stays null when the facade has no namespace; the utility is then called with both pointers
    // null.
    const CDB_ATOM_NETLIST* netlist = nullptr;
    if (ns != nullptr) {
        CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries(ns);
        RPT_ASSERT(db_entries != NULL && db_entries->get_chip_db_entry() != NULL);
        netlist = db_entries->get_chip_db_entry()->get_atom_netlist();
    }
    RDB_OBJECT* panel = CUT_RPT_UTILITY::collect_entity_utilization_table_fractional(
        netlist, ns, m_facade->get_internal_family(), routing_flag(flag), m_report_mode);
    // The utility may return no panel, so the name is prefixed only after this test.
    if (panel != nullptr)
        panel->set_name(std::string(RDB_FITTER) + " " + panel->get_name());
    return panel;
}

// This and the next two methods differ just in the table they ask for. They narrow the flag
// through routing_flag first, because the shared collectors take it as given and do not look at
// the chip.
RDB_OBJECT* RPT_COLLECTOR::collect_bastide_region_summary_alm_based(bool flag) {
    return collect_region_usage_summary_table(m_facade, routing_flag(flag), m_report_mode);
}

RDB_OBJECT* RPT_COLLECTOR::collect_partial_reconfiguration_summary_alm_based(bool flag) {
    return collect_pr_statistics_table(m_facade, routing_flag(flag), m_report_mode);
}

RDB_OBJECT* RPT_COLLECTOR::collect_partition_summary_alm_based(bool flag) {
    return collect_partition_statistics_table(m_facade, routing_flag(flag), m_report_mode);
}

// Builds rows in two passes: first the regions in the manager's list that are not excluded, then
// the compiler-placed regions found in the hierarchy. The second kind takes its rectangle from the
// partitions' netlists and not from the hierarchy's boxes.
RDB_OBJECT* RPT_COLLECTOR::collect_region_usage_summary_table(CMP_FACADE* facade, bool routing,
                                                              CUT_RPT_REPORT_MODE mode) {
    const LREGION::MANAGER& regions = LREGION::MANAGER::get();
    std::vector<ARGS> rows;
    for (const LREGION::REGION& region : regions.regions()) {
        if (region.is_excluded)
            continue;
        ARGS row;
        row.name = region.name;
        row.populate_from_hdb_instance_names(region.members);
        row.rectangles = placement_boxes_of_node(region.id);
        rows.push_back(std::move(row));
    }
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    // Filled completely before the hierarchy is walked, because a region's box can come from any
    // partition's netlist. When a pair occurs twice, the order of the partitions decides which box
    // is kept.
    RPT_COMPILER_PLACED_RECTANGLES placed;
    for (KHD_PARTITION& partition : design->get_partitions()) {
        if (!partition.has_netlist())
            continue;
        for (const auto& [key, box] : partition.get_netlist().get_compiler_placed_regions(0))
            placed.enter(static_cast<uint32_t>(partition.get_id()), static_cast<uint32_t>(key), box);
    }
    const LREGION::REGION_FOREST& hierarchy = regions.region_hierarchy();
    for (int index = 0; index < static_cast<int>(hierarchy.size()); ++index) {
        // The hierarchy is walked by index and can hold indexes without a region, so validity is
        // tested before the value is read.
        if (!hierarchy.is_valid(index))
            continue;
        const LREGION::REGION& region = hierarchy.get_value(index);
        // Regions without members are dropped here, which the call to members.front() below
        // depends on.
        if (!region.is_compiler_placed || region.members.empty())
            continue;
        ARGS row;
        row.name = region.name;
        row.populate_from_hdb_instance_names(region.members);
        // The first member stands for the whole region: its partition's identifier and its own
        // identifier together form the look-up key, so the order of the members matters.
        const HDB_INSTANCE_NAME* first = region.members.front();
        const int partition_id = design->get_partition(first).get_id();
        // A region with no recorded box keeps its row, just without a rectangle.
        if (const LREGION::BOX* box =
                placed.find(static_cast<uint32_t>(partition_id), static_cast<uint32_t>(first->get_id())))
            row.rectangles.push_back(*box);
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return nullptr;
    CUT_RPT_UTILITY utility(facade);
    return utility.collect_region_utilization_table_fractional("Bastide Region Usage Summary", rows, routing,
                                                               true, mode);
}

// Reports the top partition and the root-recompilable ones, in the design's partition order. A
// design without a partial-reconfiguration partition gives no table.
RDB_OBJECT* RPT_COLLECTOR::collect_pr_statistics_table(CMP_FACADE* facade, bool routing,
                                                       CUT_RPT_REPORT_MODE mode) {
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.has_design(""))
        return nullptr;
    KHD_DESIGN* design = root.get_design("");
    if (!KHD_DESIGN_UTILS::has_pr_partition(*design))
        return nullptr;
    std::vector<ARGS> rows;
    for (KHD_PARTITION& partition : design->get_partitions())
        if (partition.is_top() || partition.is_root_recompilable())
            rows.push_back(partition_row(partition, partition.get_partition_name()));
    // The top partition alone is not worth a table: one recompilable partition besides it gives
    // two rows and passes.
    if (rows.size() < 2)
        return nullptr;
    CUT_RPT_UTILITY utility(facade);
    return utility.collect_partial_reconfiguration_utilization_table_fractional(
        "Partial Reconfiguration and Periphery Reuse Statistics", rows, routing, true, mode);
}

// Gives a row to every partition of the design and marks each one as counted, excluded, both or
// neither, by comparing its name with two lists gathered beforehand from the partition tree.
RDB_OBJECT* RPT_COLLECTOR::collect_partition_statistics_table(CMP_FACADE* facade, bool routing,
                                                              CUT_RPT_REPORT_MODE mode) {
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.has_design(""))
        return nullptr;
    KHD_DESIGN* design = root.get_design("");
    std::vector<std::string> counted;
    std::vector<std::string> excluded;
    rpt_collect_final_partition_names(*design, design->get_top_partition(), counted);
    // Without a partial-reconfiguration partition this list stays empty, so the exclude marks keep
    // their defaults.
    if (KHD_DESIGN_UTILS::has_pr_partition(*design))
        rpt_collect_reconfigurable_partition_names(design->get_top_partition(), excluded);
    std::vector<ARGS> rows;
    for (KHD_PARTITION& partition : design->get_partitions()) {
        // The row is labelled with the hierarchical path, while the lists hold partition names;
        // that is why the name is fetched separately for the comparison.
        ARGS row = partition_row(partition, partition.get_hpath());
        const std::string name = partition.get_partition_name();
        // The marks are only ever switched on: once an entry has matched, later entries cannot
        // clear the mark.
        for (const std::string& entry : counted)
            row.count = row.count || entry == name;
        for (const std::string& entry : excluded)
            row.exclude = row.exclude || entry == name;
        rows.push_back(std::move(row));
    }
    if (rows.size() < 2)
        return nullptr;
    CUT_RPT_UTILITY utility(facade);
    return utility.collect_region_utilization_table_fractional(
        std::string(RDB_FITTER) + " " + RDB_PARTITION_STATS, rows, routing, false, mode);
}

// Walks the tree depth first and appends to names without clearing it. A partition at the "final"
// level is listed and normally ends the descent, so its children are not listed beside it.
void rpt_collect_final_partition_names(KHD_DESIGN& design, const KHD_PARTITION& partition,
                                       std::vector<std::string>& names) {
    if (design.get_db_utils().get_partition_preservation_level(partition) == "final") {
        rpt_debug_printf(2, "Partition name %s is marked to be count",
                         partition.get_partition_name().c_str());
        names.push_back(partition.get_partition_name());
        // The top partition of a design with partial reconfiguration is the exception: it is
        // listed and its children are still searched. With a final top and a final child, such a
        // design lists both, any other design the top alone.
        if (!partition.is_top() || !KHD_DESIGN_UTILS::has_pr_partition(design))
            return;
    }
    for (const KHD_PARTITION& child : partition.children())
        rpt_collect_final_partition_names(design, child, names);
}

// Lists the first root-recompilable partition met on each path down the tree and appends to names
// without clearing it.
void rpt_collect_reconfigurable_partition_names(const KHD_PARTITION& partition,
                                                std::vector<std::string>& names) {
    if (partition.is_root_recompilable()) {
        rpt_debug_printf(2, "Partition name %s is marked to be exclude",
                         partition.get_partition_name().c_str());
        names.push_back(partition.get_partition_name());
        // Ends the descent here, so recompilable partitions nested below a listed one do not
        // appear themselves.
        return;
    }
    for (const KHD_PARTITION& child : partition.children())
        rpt_collect_reconfigurable_partition_names(child, names);
}
