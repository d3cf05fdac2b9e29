// The panels of the design's assignments: region constraints, dangling partial-reconfiguration
// boundary ports, PR programming-file identifiers and the preserved partitions' assignments.
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "kpr_checks_sys.h"
#include "kpr_utils_sys.h"
#include "legal_lregion.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_kdb.h"

namespace {

// Puts the column titles in as the table's first row, so that callers append data rows alone. The
// number of cells comes from heads, so the list of titles also sets the width that the data rows
// have to match.
RDB_TABLE_OBJECT* new_table_with_header(const std::string& name, const std::vector<const char*>& heads) {
    RDB_TABLE_OBJECT* table = rpt_new_table_object(name);
    RPT_TABLE_ROW_UTILITY row;
    row.add_text_cells(static_cast<int>(heads.size()), heads.data());
    row.add_to_table(table);
    return table;
}

// The partial-reconfiguration partitions of the design under the empty name, and the new table with
// the header; no table without such partitions.
RDB_TABLE_OBJECT* new_pr_partition_table(const std::string& name, const std::vector<const char*>& heads,
                                         std::vector<KHD_PARTITION*>& partitions) {
    // A design under the empty name must exist before this call, since the result of get_design is
    // dereferenced at once.
    partitions = KHD_DESIGN_UTILS::get_pr_partitions(*KHD_ROOT::get().get_design(""));
    // The caller's vector is filled before this choice, so a non-null table means that there is at
    // least one partition to loop over.
    return partitions.empty() ? nullptr : new_table_with_header(name, heads);
}

}  // namespace

RDB_OBJECT* RPT_COLLECTOR::collect_region_constraints() {
    // Without regions the result is null instead of an empty table, so callers must expect a null
    // panel.
    if (LREGION::MANAGER::get().num_regions() <= 0)
        return nullptr;
    return LREGION::report_regions("Bastide Region Constraints");
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_dangling_pr_boundary_ports() {
    static const std::vector<const char*> heads = {RDB_BOUNDARY_PORT, RDB_PARTITION_NAME,
                                                   RDB_BOUNDARY_PORT_TYPE};
    std::vector<KHD_PARTITION*> partitions;
    // This call also fills partitions, which the loop below walks.
    RDB_TABLE_OBJECT* table = new_pr_partition_table(RDB_DANGLING_PR_COTS_PORTS_TABLE, heads, partitions);
    if (table == nullptr)
        return nullptr;
    // A partition without dangling ports adds no row, so the table may come back with its header
    // alone when the design has such partitions but none of them has a dangling port.
    for (KHD_PARTITION* partition : partitions) {
        const std::string name = partition->get_partition_name();
        for (const CDB_ATOM_BOUNDARY_PORT* port :
             KPR::CHECKS::get_dangling_pr_ports(partition->get_netlist())) {
            RPT_TABLE_ROW_UTILITY row;
            // The cells are added in the order of heads: port path, partition name, port type.
            row.add_string_cell(port->get_string_hpath());
            row.add_string_cell(name);
            // A bidirectional port is both: it counts as an output.
            row.add_text_cell(port->is_input() && !port->is_output() ? RDB_INPUT_BOUNDARY_PORT
                                                                     : RDB_OUTPUT_BOUNDARY_PORT);
            row.add_to_table(table);
        }
    }
    return table;
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_pr_pof_id_summary() {
    static const std::vector<const char*> heads = {RDB_PARTITION_NAME, RDB_PR_POF_ID};
    std::vector<KHD_PARTITION*> partitions;
    RDB_TABLE_OBJECT* table = new_pr_partition_table(RDB_PR_POF_ID_SUMMARY_TABLE, heads, partitions);
    if (table == nullptr)
        return nullptr;
    // One row per partition, with its cells in the order of heads: the name first, then the
    // identifier read from the partition's database namespace.
    for (KHD_PARTITION* partition : partitions) {
        RPT_TABLE_ROW_UTILITY row;
        row.add_string_cell(partition->get_partition_name());
        row.add_string_cell(KPR::UTILS::get_pr_pof_value_data(partition->get_hdb(), false));
        row.add_to_table(table);
    }
    return table;
}

// Offers the folder one table for each partition whose database model is read-only. A table the
// folder accepts stays with the folder; one that is empty or refused is deleted here, so it must
// not be used after the loop step ends.
void RPT_COLLECTOR::collect_preserved_assignments(RDB_FOLDER_OBJECT* folder,
                                                  const std::string& creator_module) {
    rpt_debug_printf(2, "collect_and_add_preserved_assignments_to_report");
    KHD_ROOT& root = KHD_ROOT::get();
    // Tested before get_design, whose result is dereferenced in the loop header.
    if (!root.has_design(""))
        return;
    for (KHD_PARTITION& partition : root.get_design("")->get_partitions()) {
        // Bound by reference because its address is handed to set_table_contents below.
        const HDB_NAMESPACE& ns = partition.get_hdb();
        const KDB_MODEL* model = ns.get_kdb_model();
        // A namespace without a database model has nothing preserved to show.
        if (model == nullptr || !model->is_read_only())
            continue;
        RDB_TABLE_OBJECT* table_object =
            rpt_new_table_object("Partition \"" + partition.get_partition_name() + "\"");
        RPT_ASSERT(table_object);
        table_object->set_creator_module(creator_module);
        // The header has to be set before the contents: it counts as a row, which is why a row
        // count of 1 or less is taken below to mean that nothing was filled in.
        CUT_RPT_ASSIGNMENT::set_table_header(table_object);
        CUT_RPT_ASSIGNMENT::set_table_contents(table_object, &ns);
        // A table the folder refuses (one of its name is there already) is freed like an empty one.
        if (table_object->get_number_of_rows() <= 1 ||
            !rdb_check_and_add_object_to_folder(folder, table_object))
            delete table_object;
    }
}
