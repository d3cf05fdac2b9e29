// The reading order of the panels of a report folder and the folders below it.
#include <algorithm>
#include <string>
#include <vector>

#include "core_gen.h"
#include "kcu_assert.h"
#include "kcu_report_order.h"
#include "kcu_report_sys.h"

namespace {

// Brings the panels of each results folder into a fixed order by giving rdb_reorder_objects two
// name lists, one for the front and one for the end. Many panel names start with the folder's own
// name, joined to a title by a space, so both lists are built anew for each folder.
// kcu_reorder_report_panels recurses into child folders before it orders the folder itself.
std::string titled(const std::string& folder, const char* title) {
    return folder + " " + title;
}

bool begins_with_partition_any_case(const std::string& name) {
    return name.size() >= 9 && gen_stricmp(name.substr(0, 9).c_str(), "Partition") == 0;
}

std::vector<std::string> leading_list(const RDB_FOLDER_OBJECT& folder) {
    const std::string& f = folder.get_name();
    std::vector<std::string> leading = {
        titled(f, "Summary"),
        RDB_SETTINGS,
        RDB_PARALLEL_COMPILATION,
        titled(f, RDB_SYNTH_FILES_READ),
        titled(f, RDB_RESOURCE_USAGE_SUMMARY_NAME),
        titled(f, RDB_ENTITY_RESOURCE_UTILIZATION),
        titled(f, RDB_MEMORY_TABLE_NAME),
        titled(f, RDB_TBLE_DSP_BLOCK_SUMMARY),
        titled(f, RDB_SYNTH_IP_CORES_SUMMARY),
        RDB_STATE_MACHINE_SECTION_FOLDER_NAME,
        titled(f, RDB_SYNTH_OPTIMIZATION_RESULTS),
        titled(f, RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER),
        RDB_SYNTH_SOURCE_ASSIGNMENTS,
        RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE,
        "Design Partition Status",
        "Partition Status",
        "Partition for Top-Level",
        RDB_SYNTH_PARTITION_DEPENDENTS,
    };
    // Only this folder gets its own partition panels added. They follow the fixed names in plain
    // string order, so the result does not depend on the order in which the folder holds them.
    if (gen_stricmp(f.c_str(), "Analysis & Synthesis") == 0) {
        std::vector<std::string> partitions;
        for (const RDB_OBJECT* object : folder) {
            const std::string& name = object->get_name();
            // The top-level partition is left out because the fixed list above already places it.
            if (begins_with_partition_any_case(name) &&
                gen_stricmp(name.c_str(), "Partition for Top-Level") != 0)
                partitions.push_back(name);
        }
        std::stable_sort(partitions.begin(), partitions.end());
        leading.insert(leading.end(), partitions.begin(), partitions.end());
    }
    leading.push_back("TVL Migration Guide");
    leading.push_back(RDB_SYNTH_LPM_PARAMETER_SETTINGS);
    return leading;
}

}  // namespace

std::vector<std::string> kcu_report_trailing_panels(const std::string& f) {
    return {"Estimated Delay Histogram", titled(f, RDB_EQUATIONS), titled(f, RDB_INI_USAGE_TABLE_NAME),
            titled(f, RDB_INI_STATS_TABLE_NAME), titled(f, RDB_MESSAGE_OBJECT_NAME)};
}

void kcu_reorder_report_panels(RDB_FOLDER_OBJECT* results_folder) {
    KCU_ASSERT(results_folder != NULL);
    const std::string f = results_folder->get_name();

    // The names are copied before descending, so no iterator into the folder is held while objects
    // are looked up and child folders reordered. Objects that are not folders fail the cast.
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : *results_folder)
        names.push_back(object->get_name());
    for (const std::string& name : names)
        if (auto* sub_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(results_folder->find_object(name)))
            kcu_reorder_report_panels(sub_folder);

    KCU_DEBUG("Report folder to reorder: %s", f.c_str());
    rdb_reorder_objects(results_folder, leading_list(*results_folder), kcu_report_trailing_panels(f));

    // The recursion has already ordered this child by its own name. This later call has to follow
    // it, because one of the child's panels carries the parent's name and needs the parent's f.
    const std::string optimization_results = titled(f, RDB_SYNTH_OPTIMIZATION_RESULTS);
    if (rdb_object_exists_in_folder(results_folder, optimization_results)) {
        RDB_FOLDER_OBJECT* sub_folder = rdb_get_folder_by_name(results_folder, optimization_results, true);
        KCU_ASSERT(sub_folder != NULL);
        KCU_DEBUG("Report folder to reorder: %s", sub_folder->get_name().c_str());
        rdb_reorder_objects(sub_folder, {RDB_SYNTH_REGISTER_STATS, titled(f, RDB_NETLIST_OPTIMIZATIONS)},
                            {RDB_SYNTH_MAST_MUX_STATS});
    }
}
