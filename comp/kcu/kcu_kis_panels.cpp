// The synthesis report panels: their reading order in a folder, the instance tables (Entity
// Instances, All Pins), the Design Units text panel and the Source Files Read table.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_kis_utility_sys.h"
#include "kcu_report_order.h"
#include "store_acf.h"
#include "sysrt_flow_util.h"

namespace {

// Builds the tables of a synthesis report folder and puts the folder's panels into reading order.
// The two instance tables share one recursive row writer and differ in the child mask they pass to
// it; the finished table goes to the current report folder or is freed. The source file table
// takes its rows from the design's namespace first and then from the global settings, so the
// constraint file names met in the first pass are handed to the second to avoid repeats.
// Reordering works by panel name and handles sub-folders before the folder that holds them, so it
// belongs after the panels have been added.
constexpr const char* k_root_partition_panel = "Partition \"root_partition\"";
constexpr int k_entity_instances_inclusion = HDB_INSTANCE_NAME::HDB_INCLUDE_INSTANCES;
// The three pin directions are or-ed into one mask, so a single walk over the children picks up
// inputs, outputs and bidirectional pins together.
constexpr int k_all_pins_inclusion = HDB_INSTANCE_NAME::HDB_INCLUDE_INPUT_PINS |
                                     HDB_INSTANCE_NAME::HDB_INCLUDE_OUTPUT_PINS |
                                     HDB_INSTANCE_NAME::HDB_INCLUDE_BIDIR_PINS;
// Source files with these stored types get no row in the Source Files Read table.
constexpr int k_skipped_fio_types[] = {149, 153};
constexpr int k_sdc_fio_type = 47;
// For these types the file library's own description takes the place of the plain "File " text; a
// type outside the list keeps "File ".
constexpr int k_described_fio_types[] = {5,  7,  8,  9,  12, 13, 14, 15, 20, 21,
                                         22, 23, 29, 31, 32, 36, 39, 40, 47, 131};
// Serves both as the query key for the global assignments and as the check on each assignment that
// comes back.
constexpr auto k_settings_sdc_file = static_cast<ACF_VARIABLE_TYPE_ENUM>(84);

// Compares without regard to case, so panel and folder names that differ just in capitals count as
// equal.
bool same_text(const std::string& a, const std::string& b) {
    return gen_stricmp(a.c_str(), b.c_str()) == 0;
}

// Many panels carry the name of their folder as a prefix: folder "Synthesis" and title "Summary"
// give "Synthesis Summary". The prefix must match the folder being ordered, which is why the list
// is rebuilt for each folder.
std::string titled(const std::string& folder, const char* title) {
    return folder + " " + title;
}

// Folders for which this is true are left out of the recursion, so their own contents and
// everything below them stay in the order in which they were filled. The parent still places the
// folder itself.
bool keeps_own_order(const std::string& folder_name) {
    return same_text(folder_name, RDB_SYNTH_SOURCE_ASSIGNMENTS) ||
           same_text(folder_name, RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE);
}

// Returns the names that should come first, in order. The position in this list is the reading
// order, so a new panel is placed by inserting its name at the right spot.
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
        titled(f, RDB_SYNTH_PARTITION_SUMMARY),
        RDB_STATE_MACHINE_SECTION_FOLDER_NAME,
        titled(f, RDB_SYNTH_OPTIMIZATION_RESULTS),
        titled(f, RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER),
        RDB_SYNTH_SOURCE_ASSIGNMENTS,
        RDB_SYNTH_PARAMETERS_PER_ENTITY_INSTANCE,
        "Design Partition Status",
        "Partition Status",
        k_root_partition_panel,
        RDB_SYNTH_PARTITION_DEPENDENTS,
        RDB_SYNTH_REGISTER_STATS,
        titled(f, RDB_NETLIST_OPTIMIZATIONS),
        RDB_SYNTH_MAST_MUX_STATS,
    };
    // The technology mapper folder also holds panels named after partitions, which can't be listed
    // in advance; they are read from the folder itself.
    if (same_text(f, RDB_TECHNOLOGY_MAPPER2)) {
        std::vector<std::string> partitions;
        for (const RDB_OBJECT* object : folder) {
            const std::string& name = object->get_name();
            // "Partition" has 9 characters, so the length test comes first and the prefix is then
            // compared without case. The root partition panel is left out because the fixed list
            // above already places it.
            if (name.size() >= 9 && same_text(name.substr(0, 9), "Partition") &&
                !same_text(name, k_root_partition_panel))
                partitions.push_back(name);
        }
        // This sort does regard case, unlike the name tests, so capitals come before small
        // letters.
        std::sort(partitions.begin(), partitions.end());
        leading.insert(leading.end(), partitions.begin(), partitions.end());
    }
    // These two follow the partition names, so they must be appended after the block above and not
    // moved into the fixed list.
    leading.push_back("TVL Migration Guide");
    leading.push_back(RDB_SYNTH_LPM_PARAMETER_SETTINGS);
    return leading;
}

// ---- instance tables ----

// The folder takes the panel (stamped, shown as the switch says) or the panel is deleted.
void add_or_delete(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* panel, const KCU_FRAMEWORK* framework,
                   const char* show_switch) {
    // A refused panel has no owner and is freed here. Either way the caller has given the panel up
    // and must not use the pointer again.
    if (!rdb_check_and_add_object_to_folder(folder, panel)) {
        delete panel;
        return;
    }
    panel->set_creator_module(framework->get_dbg_name());
    panel->set_visible(cfg_is_on(show_switch));
}

RDB_FOLDER_OBJECT* current_report_folder(CMP_FACADE* facade) {
    RDB_REPORT* report = facade->get_current_rdb_report();
    return report != nullptr ? report->get_current_folder() : nullptr;
}

// Writes the row of one instance and then, depth first, the rows of its children, so a parent
// stands directly above its subtree. The mask is passed down unchanged and decides at each level
// which children are visited. A null instance adds nothing.
void add_instance_rows(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname, RDB_TABLE_OBJECT* table, int inclusion) {
    if (iname == nullptr)
        return;
    const bool entity_naming = cfg_is_on("khd_use_entity_inst_naming_in_reports");
    std::string node = "|";
    std::string full_name = "|";
    // The root has no parent path to indent from: both name cells hold its path under entity
    // naming and a bare "|" otherwise.
    if (iname->get_hierarchy_depth() == 0) {
        if (entity_naming)
            node = full_name = iname->get_hierarchy_path();
    } else {
        full_name = iname->get_hierarchy_path();
        // The indentation follows the number of bars in the path. For "|top|u1" the count is 2, so
        // the cell is three blanks followed by "|u1|"; one level deeper gets four blanks.
        const auto depth = std::count(full_name.begin(), full_name.end(), '|');
        const std::string unit =
            entity_naming ? iname->get_short_hpath(HDB_HPATH_FORMAT_0) : iname->get_unit_name_str();
        node = std::string(depth + 1, ' ') + "|" + unit + "|";
    }

    const char* component_name = iname->get_component_name();
    KCU_ASSERT(component_name != nullptr);
    // The library narrows the entity lookup when one is known, so that equal entity names in
    // different libraries are told apart. An empty library falls back to a lookup by name alone
    // and is shown as "N/A".
    const std::string& library = iname->get_namespace()->get_iname_library(iname);
    const HDB_DESIGN_UNIT* entity =
        library.empty() ? ns->find_entity(component_name) : ns->find_entity(component_name, library);

    std::string file_name;
    std::string up_location;
    RDB_TABLE_ELEMENT* entity_cell = nullptr;
    // Without an entity the file and location cells stay blank and the entity cell is plain text.
    // With one, the cell links to the entity's location if that is known, while the location
    // column takes the place recorded for the instance, not for the entity.
    if (entity != nullptr) {
        if (!entity->get_location().empty())
            entity_cell = new RDB_TABLE_LOCATION_SCHEMA_ELEMENT(component_name, entity->get_location());
        up_location = iname->get_source_location();
        if (entity->get_file() != nullptr)
            file_name = entity->get_file()->get_unmodified_filename();
    }
    if (entity_cell == nullptr)
        entity_cell = new RDB_TABLE_STRING_ELEMENT(component_name);

    RDB_TABLE_STRING_ELEMENT* node_cell = rdb_create_table_element_from_iname(iname);
    // The cell is created from the instance, and just its text is replaced by the indented name.
    node_cell->set_string(node);
    const bool tappable = iname->get_flag().test_flag(HDB_INSTANCE_NAME_FLAG::SLD_TAPPABLE);
    // The seven cells must stay in the order of the header row written by create_instance_panel.
    table->add_row(new RDB_TABLE_ROW{node_cell, new RDB_TABLE_STRING_ELEMENT(full_name), entity_cell,
                                     new RDB_TABLE_STRING_ELEMENT(library.empty() ? "N/A" : library),
                                     new RDB_TABLE_STRING_ELEMENT(file_name),
                                     new RDB_TABLE_STRING_ELEMENT(up_location),
                                     new RDB_TABLE_STRING_ELEMENT(tappable ? "Yes" : "No")});

    std::vector<HDB_INSTANCE_NAME*> children;
    for (auto it = iname->begin_child(inclusion, HDB_SCOPE_LINKED); it != iname->end_child(); ++it)
        children.push_back(*it);
    // Siblings are ordered by unit name; the stable sort keeps those with equal names in the order
    // the iterator gave them.
    std::stable_sort(children.begin(), children.end(),
                     [](const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b) {
                         return a->get_unit_name() < b->get_unit_name();
                     });
    for (HDB_INSTANCE_NAME* child : children)
        add_instance_rows(ns, child, table, inclusion);
}

using ROW_WRITER = void (*)(HDB_NAMESPACE*, HDB_INSTANCE_NAME*, RDB_TABLE_OBJECT*);

// Common frame of the two instance tables: it writes the header, lets the given writer fill in the
// rows from the root instance down, and passes the table to the current report folder. Both panels
// therefore share one visibility switch.
void create_instance_panel(KCU_FRAMEWORK* framework, const char* title, ROW_WRITER write_rows) {
    KCU_ASSERT(framework != nullptr && framework->get_facade() != nullptr);
    CMP_FACADE* facade = framework->get_facade();
    RDB_FOLDER_OBJECT* saved_folder = current_report_folder(facade);
    KCU_ASSERT(saved_folder != 0);

    RDB_TABLE_OBJECT* table = rdb_create_table(std::string(framework->get_app_name()) + " " + title);
    table->add_row(
        rdb_create_row({RDB_COMPILATION_HIERARCHY_NODE, RDB_FULL_HIERARCHY_NAME, RDB_ENTITY_NAME,
                        RDB_LIBRARY_NAME, RDB_SYNTH_FILE_NAME, "Hierarchy Up File", "SLD Tappable"}));
    HDB_NAMESPACE* ns = facade->get_action_pt_instance();
    // The root is missing either when there is no namespace or when the namespace has none. Both
    // cases end in the same internal error, after the unfinished table has been freed.
    HDB_INSTANCE_NAME* iname = ns != nullptr ? ns->get_rooted_at() : nullptr;
    if (iname == nullptr) {
        delete table;
        KCU_INTERNAL_ERROR("iname");
    }
    write_rows(ns, iname, table);
    add_or_delete(saved_folder, table, framework, "kcu_kis_show_entity_instances_panel");
}

// ---- source files ----

// The kind of a source file as the Source Files Read table shows it; every title keeps its blank.
std::string file_kind_text(const HDB_SOURCE_FILE& file) {
    // Titles are joined by plain concatenation, so each brings its own trailing blank; the result
    // ends in a blank too.
    auto with_blank = [](const std::string& title) { return title + " "; };
    std::string text = "File ";
    // The first matching branch wins: flag 5, then flag 13, then flag 9 or 3. Flag 5 replaces the
    // "File " text, flag 13 puts a title in front of it.
    if (file.test_flag(5)) {
        text = with_blank(RDB_SYNTH_FILE_TYPE_MEGAFN);
    } else if (file.test_flag(13)) {
        text = with_blank(RDB_SYNTH_FILE_TYPE_MERVANIP) + text;
    } else if (file.test_flag(9) || file.test_flag(3)) {
        // Flag 9 takes precedence when flags 9 and 3 are both set.
        const std::string prefix =
            with_blank(file.test_flag(9) ? RDB_SYNTH_FILE_TYPE_USER : RDB_SYNTH_FILE_TYPE_AUTOFOUND);
        if (file.test_flag(16)) {
            text = prefix + with_blank(RDB_SYNTH_FILE_TYPE_WIZGEN) + text;
        } else {
            // A stored type of 0 means it is not known yet, so the type is worked out from the
            // file name. If that also gives 0, the file is shown as unspecified.
            int type = file.get_fio_type();
            if (type == 0)
                type = fio_get_file_type(file.get_filename());
            if (type == 0)
                text = prefix + with_blank(RDB_SYNTH_FILE_TYPE_UNSPECIFIED) + text;
            else if (std::find(std::begin(k_described_fio_types), std::end(k_described_fio_types), type) !=
                     std::end(k_described_fio_types))
                text = prefix + with_blank(fio_get_file_description(type));
            else
                text = prefix + text;
        }
    }
    if (file.test_flag(12)) {
        if (file.get_type() == 13 || file.get_type() == 12)
            text = with_blank(RDB_SYNTH_FILE_TYPE_AUTOGEN) + text;
        else
            text = with_blank(RDB_SYNTH_FILE_TYPE_AUTOGEN) + with_blank(RDB_SYNTH_FILE_TYPE_MEGAFN);
    }
    if (file.test_flag(8))
        text = with_blank(RDB_SYNTH_FILE_TYPE_ENCRYPTED) + text;
    // The text is still exactly "File " when no branch has added anything. Any prefix, such as the
    // encrypted title, makes this test fail.
    if (same_text(text, "File "))
        text = with_blank(RDB_SYNTH_FILE_TYPE_OTHER);
    return text;
}

// Adds the constraint files that are named in the global settings but were not met among the
// design's source files.
void add_settings_sdc_rows(RDB_TCL_TABLE_OBJECT* table, const std::set<std::string>& sdc_names) {
    ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    bool took_lock = false;
    // The lock is taken just when the manager holds neither a read nor a write lock, and took_lock
    // remembers this, so that a lock held by a caller is not released at the end.
    if (!manager->is_read_locked() && !manager->is_write_locked())
        took_lock = manager->read_lock(true);
    // If there is still no lock, the settings can't be read and the table stays without these
    // rows.
    if (!manager->is_read_locked() && !manager->is_write_locked())
        return;
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(k_settings_sdc_file);
    ACF_ASSIGNMENT_LIST assignments;
    manager->get_global_assignment_coll(params, &assignments);
    for (const ACF_ASSIGNMENT* asgmt : assignments) {
        KCU_ASSERT(asgmt);
        if (asgmt->get_type() != k_settings_sdc_file)
            continue;
        const std::string& value = asgmt->get_unmodified_value(false);
        // The match is on the exact text of the assignment against the unmodified file name, so
        // another spelling of the same path counts as a different file.
        if (sdc_names.count(value) != 0)
            continue;
        // There is no source file object to ask for a digest, so it is computed from the file on
        // disk. For the same reason the library cell is blank and the assignment's value fills
        // both name columns.
        const std::string digest = FLOW_FILE_UTIL::get_instance()->get_md5_digest_on_disk(value, true);
        table->add_row(rdb_create_row({value, "User Synopsys Design Constraints File", value, "", digest}));
    }
    if (took_lock)
        manager->read_unlock();
}

}  // namespace

// Orders the sub-folders first, at every depth, and then this folder. The test for folders that
// keep their own order applies to sub-folders, not to the folder passed in.
void kcu_kis_reorder_report_panels(RDB_FOLDER_OBJECT* results_folder) {
    KCU_ASSERT(results_folder != NULL);
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : *results_folder)
        names.push_back(object->get_name());
    // The names were copied beforehand, so the loop doesn't iterate over the folder while the
    // recursion runs; panels that are not folders fail the cast and are skipped.
    for (const std::string& name : names)
        if (auto* sub_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(results_folder->find_object(name)))
            if (!keeps_own_order(sub_folder->get_name()))
                kcu_kis_reorder_report_panels(sub_folder);

    const std::string& f = results_folder->get_name();
    const std::vector<std::string> leading = leading_list(*results_folder);
    const std::vector<std::string> trailing = kcu_report_trailing_panels(f);
    KCU_DEBUG("Report folder to reorder: %s", f.c_str());
    rdb_reorder_objects(results_folder, leading, trailing);
}

void kcu_kis_add_entity_instance_rows(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname, RDB_TABLE_OBJECT* table) {
    add_instance_rows(ns, iname, table, k_entity_instances_inclusion);
}

void kcu_kis_add_all_pins_rows(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname, RDB_TABLE_OBJECT* table) {
    add_instance_rows(ns, iname, table, k_all_pins_inclusion);
}

void kcu_kis_create_entity_instances_panel(KCU_FRAMEWORK* framework) {
    GEN_PROFILER profiler("KCU", "kcu_kis_create_entity_instances_panel", nullptr);
    create_instance_panel(framework, "Entity Instances", kcu_kis_add_entity_instance_rows);
}

void kcu_kis_create_all_pins_panel(KCU_FRAMEWORK* framework) {
    GEN_PROFILER profiler("KCU", "kcu_kis_create_all_pins_panel", nullptr);
    create_instance_panel(framework, "All Pins", kcu_kis_add_all_pins_rows);
}

// Returns a table the caller must add to a folder or delete. With a null facade or no namespace it
// still has its header and any constraint files from the settings.
RDB_TCL_TABLE_OBJECT* kcu_kis_create_source_files_read_panel(CMP_FACADE* facade,
                                                             const std::string& panel_name) {
    RDB_TCL_TABLE_OBJECT* table_object = rdb_create_rdb_tcl_table(panel_name);
    KCU_ASSERT(table_object);
    table_object->set_option(1);
    table_object->add_row(rdb_create_row(
        {RDB_SYNTH_USER_FILE_NAME, RDB_SYNTH_FILE_TYPE, RDB_SYNTH_ABSOLUTE_FILE_NAME, "Library", "MD5"}));
    // The command refers to a column by its position, so a change to the order of the header cells
    // must be matched here.
    table_object->add_cmd_template(
        rdb_create_rdb_tcl_table_cmd_template("Open Source File", "Open Source File", "Open Source File",
                                              "kui_open_editor \"Text Editor\" -path \"%COL_2%\"", -1, -1));

    std::set<std::string> sdc_names;
    HDB_NAMESPACE* ns = facade != nullptr ? facade->get_action_pt_instance() : nullptr;
    if (ns != nullptr)
        for (auto it = ns->begin_source_file(); it != ns->end_source_file(); ++it) {
            const HDB_SOURCE_FILE& file = **it;
            const int fio_type = file.get_fio_type();
            if (std::find(std::begin(k_skipped_fio_types), std::end(k_skipped_fio_types), fio_type) !=
                std::end(k_skipped_fio_types))
                continue;
            table_object->add_row(
                rdb_create_row({file.get_unmodified_filename(), file_kind_text(file), file.get_filename(),
                                file.get_library(), file.get_md5_digest()}));
            // Remembers the constraint files already listed, so the settings pass below doesn't
            // list them again.
            if (fio_type == k_sdc_fio_type)
                sdc_names.insert(file.get_unmodified_filename());
        }
    add_settings_sdc_rows(table_object, sdc_names);
    return table_object;
}
