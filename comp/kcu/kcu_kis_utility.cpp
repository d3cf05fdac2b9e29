// The synthesis reports: the settings, statistics and partition panels of a results folder, and the
// printers the synthesis executables call to fill and write their report.
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_kis_utility_sys.h"
#include "kcu_ram_utility_sys.h"
#include "kcu_report_sys.h"
#include "kcu_resource_usage_summary_sys.h"
#include "kcu_settings_panels.h"
#include "kcu_startup_tables.h"
#include "kcu_syn_stats_utility.h"
#include "kcu_syn_stats_utility_sys.h"
#include "kcu_thread_resource_manager_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

// Fills the synthesis report: panel functions each build one panel or a group of them, and the
// printers at the end call these in a set order. The shared state is the report's current folder,
// which the panel functions look up for themselves, so a printer that redirects output must switch
// the folder and put it back. A new panel belongs to the code that made it until a folder accepts
// it; empty or refused ones are freed. Partition panels also need a current device and may create
// a typical one for the purpose.
constexpr auto k_default_parameter_section = static_cast<ACF_SECTION_TYPE_ENUM>(11);
// Assignments carrying this flag sit in the same section but are left out of the default parameter
// table.
constexpr int k_not_a_default_parameter_flag = 5;
constexpr auto k_entity_utilization_option = static_cast<ACF_VARIABLE_TYPE_ENUM>(627);
// When the device has this element, the optimization results folder is not built at all.
constexpr auto k_no_optimization_results_element = static_cast<DEV_ELEMENT_ENUM>(252);
// The largest 32-bit signed integer.
constexpr int k_profile_limit = 2147483647;

// A printer's profiler scope in the "Reports" group.
class REPORT_PROFILE {
  public:
    // The scope is closed by the same name in the destructor, so it ends on each way out of the
    // printer. The pointer is kept and the text is not copied; the name must outlive the object,
    // as the string literals passed by the printers do.
    explicit REPORT_PROFILE(const char* name) : m_name(name) {
        GEN_PROFILE_BINS::open_with_tag(name, "Reports", "KCU", k_profile_limit);
    }
    ~REPORT_PROFILE() { GEN_PROFILE_BINS::close(m_name); }
    // A copy would close the same scope a second time.
    REPORT_PROFILE(const REPORT_PROFILE&) = delete;
    REPORT_PROFILE& operator=(const REPORT_PROFILE&) = delete;

  private:
    const char* m_name;
};

// Entity names in hierarchy names while a partition printer runs; simple names again afterwards
// when they were on before.
class ENTITY_NAME_MODE {
  public:
    ENTITY_NAME_MODE() = default;
    ~ENTITY_NAME_MODE() {
        // The mode object is still alive here, because members are destroyed after the
        // destructor's body, so it can be asked whether it changed the mode.
        if (m_mode.has_changed_mode())
            hdb_set_simple_name_mode();
    }
    ENTITY_NAME_MODE(const ENTITY_NAME_MODE&) = delete;
    ENTITY_NAME_MODE& operator=(const ENTITY_NAME_MODE&) = delete;

  private:
    HDB_USE_ENTITY_NAME_IN_REPORT m_mode;
};

// Returns its argument so it can wrap an expression. Functions that already hold the pointer call
// it for the check alone and ignore the result.
KCU_FRAMEWORK* checked_framework(KCU_FRAMEWORK* framework) {
    KCU_ASSERT(framework != NULL && framework->get_facade() != NULL);
    return framework;
}

KCU_FRAMEWORK* current_framework() {
    return checked_framework(KCU_FRAMEWORK::get_kcu_instance());
}

// Gives null when there is no report, and may also pass on a null folder; the callers test or
// assert the result before using it.
RDB_FOLDER_OBJECT* current_folder(CMP_FACADE* facade) {
    RDB_REPORT* report = facade->get_current_rdb_report();
    return report != nullptr ? report->get_current_folder() : nullptr;
}

std::string panel_name(const KCU_FRAMEWORK* framework, const char* title) {
    return std::string(framework->get_app_name()) + " " + title;
}

// Hands the panel to the folder and stamps it; a panel the folder refuses is freed.
bool add_panel(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* panel, const KCU_FRAMEWORK* framework,
               bool stamp = true) {
    // After a refusal the pointer is no longer valid. The callers ignore the result, so a refused
    // panel is simply absent from the report and the printer carries on.
    if (!rdb_check_and_add_object_to_folder(folder, panel)) {
        delete panel;
        return false;
    }
    if (stamp)
        panel->set_creator_module(framework->get_dbg_name());
    return true;
}

// Stamps the panel and puts it at the end of the folder in place of any object of its name.
void replace_panel(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* panel, const KCU_FRAMEWORK* framework) {
    panel->set_creator_module(framework->get_dbg_name());
    // The old object must go before the new one is added, since both have the same name and a
    // later removal would hit the new panel as well. Running a step twice thus leaves one panel,
    // holding the latest contents.
    folder->remove_object_from_list(panel->get_name());
    folder->add_object_to_list(panel);
}

void stamp(RDB_OBJECT* object, const KCU_FRAMEWORK* framework) {
    object->set_creator_module(framework->get_dbg_name());
}

// The device the partition panels count against: the current one, else the family's typical device
// made current here.
struct PANEL_DEVICE {
    DEV_DEVICE* device = nullptr;
    const DEV_BASIC_INFO* basic_info = nullptr;
    // True when panel_device made the device itself; the caller then decides whether to destroy
    // it.
    bool created = false;
    // True when the figures are counted against a typical device and not a chosen one.
    bool typical = false;
};

// Both pointers in the result refer to the current device, so they must not be used once that
// device has been destroyed.
PANEL_DEVICE panel_device(DEV_FAMILY_ENUM family) {
    PANEL_DEVICE result;
    DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    if (dev_device == nullptr) {
        // The new device is fetched through the same call as an existing one. If creation fails
        // the pointer stays null and the assertion below stops the run.
        if (DMGR_UTILITY::create_typical_device(family))
            dev_device = DMGR_UTILITY::get_current_device();
        KCU_ASSERT(dev_device != NULL);
        result.created = true;
    }
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    KCU_ASSERT(basic_info != NULL);
    result.device = dev_device;
    result.basic_info = basic_info;
    // A device created here counts as typical without a look at its data. One that was already
    // current counts as typical if its string 0 exists and reads "Typical"; the validity test must
    // come first.
    result.typical = result.created ||
                     (basic_info->is_valid_string_enum(0) && basic_info->get_string_data(0) == "Typical");
    return result;
}

// Settings variable 627 of the flat block's namespace; false when it is not set.
bool entity_utilization_option() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    const HDB_NAMESPACE& flat = design->get_flat().get_hdb();
    const auto* option = HDB_DERIVED_OPTION<1>::get_single_option(&flat, k_entity_utilization_option, true);
    return option != nullptr && option->get_value();
}

// Callers get a reference and need no null check, as an unknown name ends in an internal error.
// The reference is to the design's own partition object, not to the local optional, so it remains
// usable after the return.
KHD_PARTITION& partition_by_block_name(const std::string& name) {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    boost::optional<KHD_PARTITION&> partition = design->get_partition_by_block_name(name);
    if (!partition)
        KCU_INTERNAL_ERROR_VARG("Couldn't find partition with block name \"%s\".", name.c_str());
    return *partition;
}

void append_command_line(CMP_FACADE* facade) {
    // With no command line nothing is logged, and the flow report isn't needed either. With one,
    // the flow report must exist, because the callee asserts it.
    if (const char* cmd_line = kexe_get_command_line())
        kcu_kis_append_command_line_to_flow_log(facade->get_current_rdb_flow_report(), cmd_line);
}

// Messages go to the parent of the current folder; the current folder stays as it was.
void add_messages_to_parent(KCU_FRAMEWORK* framework, RDB_REPORT* report, RDB_FOLDER_OBJECT* saved_folder) {
    // kcu_kis_add_messages writes to whatever folder is current, so the folder is switched around
    // the call. The parent must exist: a null current folder fails an assertion there.
    report->set_current_folder(saved_folder->get_parent());
    kcu_kis_add_messages(framework, false);
    report->set_current_folder(saved_folder);
}

bool is_top_design() {
    return KHD_ROOT::get().get_design("")->get_top_partition().is_top();
}

}  // namespace

// ---- panels ----

void kcu_kis_add_settings_panel(KCU_FRAMEWORK* framework,
                                const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                const std::vector<ACF::REPORT_TYPES::TYPE>& report_types) {
    // Called for its assertions alone; the return value is the pointer passed in.
    checked_framework(framework);
    RDB_FOLDER_OBJECT* results_folder = current_folder(framework->get_facade());
    KCU_ASSERT(results_folder != NULL);
    kcu_put_compiler_settings_panel(kcu_get_settings_folder(*results_folder, framework), framework,
                                    categories, report_types);
}

void kcu_kis_add_source_files_read_panels(KCU_FRAMEWORK* framework, bool is_top, bool quick) {
    checked_framework(framework);
    CMP_FACADE* facade = framework->get_facade();
    RDB_FOLDER_OBJECT* saved_folder = current_folder(facade);
    KCU_ASSERT(saved_folder != 0);
    // Below the top partition nothing is added and the call comes down to the reordering at the
    // end.
    if (is_top) {
        RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(saved_folder, RDB_SETTINGS, true);
        KCU_ASSERT(folder != NULL);
        // The quick report leaves out the default parameters but keeps the list of source files.
        if (!quick) {
            // Null is a normal result here and means that there are no default parameters to show,
            // so no empty panel is added.
            if (RDB_TABLE_OBJECT* object = kcu_kis_create_default_parameter_settings_panel(
                    facade, panel_name(framework, RDB_DEFAULT_PARAMETER_SETTINGS)))
                add_panel(folder, object, framework);
        }
        RDB_OBJECT* object2 =
            kcu_kis_create_source_files_read_panel(facade, panel_name(framework, RDB_SYNTH_FILES_READ));
        KCU_ASSERT(object2 != NULL);
        add_panel(saved_folder, object2, framework);
    }
    // Comes last so that the panels added above are put in their place too.
    kcu_kis_reorder_report_panels(saved_folder);
}

// Returns null without a facade, a namespace or the section, and also when no parameter is left
// after filtering. Otherwise the caller takes over the table.
RDB_TABLE_OBJECT* kcu_kis_create_default_parameter_settings_panel(CMP_FACADE* facade,
                                                                  const std::string& name) {
    HDB_NAMESPACE* ns = facade != nullptr ? facade->get_action_pt_instance() : nullptr;
    const HDB_SECTION* section = ns != nullptr ? ns->find_section(k_default_parameter_section, "") : nullptr;
    if (section == nullptr)
        return nullptr;
    RDB_TABLE_OBJECT* table = rdb_create_table(name);
    KCU_ASSERT(table != NULL);
    table->add_row(rdb_create_row({RDB_NAME, RDB_SETTING}));
    for (const auto& assignment : section->assignments()) {
        if (assignment->test_flag(k_not_a_default_parameter_flag))
            continue;
        const std::string parameter = assignment->get_name();
        table->add_row(rdb_create_row({parameter, assignment->get_value_str()}));
        KCU_DEBUG("default param: %s, value: %s", parameter.c_str(), assignment->get_value_str().c_str());
    }
    // The header counts as a row. If all assignments were skipped, the table has 1 row and is
    // freed; with one parameter it has 2 and is returned.
    if (table->get_number_of_rows() <= 1) {
        delete table;
        return nullptr;
    }
    return table;
}

void kcu_kis_add_ini_usage_panel(KCU_FRAMEWORK* framework) {
    checked_framework(framework);
    RDB_OBJECT* panel = kcu_collect_ini_usage(framework);
    if (panel == nullptr)
        return;
    RDB_FOLDER_OBJECT* folder = current_folder(framework->get_facade());
    // No folder owns the panel yet, so it is freed before the assertion below reports the missing
    // folder. The same order is used for the other panels that go through replace_panel.
    if (folder == NULL)
        delete panel;
    KCU_ASSERT(folder != NULL);
    replace_panel(folder, panel, framework);
}

// Returns a named table that the caller must add to a folder or delete, or null when there are no
// statistics.
RDB_TABLE_OBJECT* kcu_kis_create_ini_stats_panel(KCU_FRAMEWORK* framework, const std::string& partition) {
    checked_framework(framework);
    RDB_TABLE_OBJECT* table = kcu_create_ini_stats_table(framework);
    if (table == nullptr)
        return nullptr;
    std::string name = panel_name(framework, RDB_INI_STATS_TABLE_NAME) + " ";
    // For partition "top" the name ends in: for Partition "top". With an empty partition the name
    // ends in a blank, which is part of the name that replace_panel looks up.
    if (!partition.empty())
        name += "for Partition \"" + partition + "\"";
    table->set_name(name);
    return table;
}

void kcu_kis_add_ini_stats_panel(KCU_FRAMEWORK* framework, const std::string& partition) {
    RDB_TABLE_OBJECT* table = kcu_kis_create_ini_stats_panel(framework, partition);
    if (table == nullptr)
        return;
    RDB_FOLDER_OBJECT* folder = current_folder(framework->get_facade());
    if (folder == NULL)
        delete table;
    KCU_ASSERT(folder != NULL);
    replace_panel(folder, table, framework);
}

// The table is built by the database utilities of the design and then takes the place of an
// earlier panel of the same name, so the step can be repeated.
void kcu_kis_add_partition_summary_panel(KCU_FRAMEWORK* framework) {
    KCU_ASSERT(framework);
    CMP_FACADE* facade = framework->get_facade();
    KCU_ASSERT(facade);
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    RDB_TABLE_OBJECT* table_object = design->get_db_utils().create_partition_summary_table(
        panel_name(framework, RDB_SYNTH_PARTITION_SUMMARY));
    KCU_ASSERT(table_object);
    RDB_FOLDER_OBJECT* folder = current_folder(facade);
    if (!folder)
        delete table_object;
    KCU_ASSERT(folder);
    replace_panel(folder, table_object, framework);
}

// Adds the resource, memory, DSP and optimization panels of one partition to the current folder.
// The device is settled first because the resource and memory collectors count against it, and it
// is released after the last panel.
void kcu_kis_add_partition_synthesis_panels(KCU_FRAMEWORK* framework, const std::string& partition) {
    checked_framework(framework);
    CMP_FACADE* facade = framework->get_facade();
    const DEV_FAMILY_ENUM family = facade->get_internal_family();
    RDB_FOLDER_OBJECT* saved_folder = current_folder(facade);
    KCU_ASSERT(saved_folder != 0);
    const PANEL_DEVICE device = panel_device(family);
    const std::string app_name = framework->get_app_name();

    RDB_OBJECT* usage =
        kcu_collect_resource_usage_summary(facade, device.device, device.typical, app_name, partition);
    // The helper gets the address of the pointer so that it can drop an empty table and clear the
    // pointer; the null test afterwards is what keeps a removed table from being added.
    kcu_check_and_remove_empty_table(&usage);
    if (usage != nullptr)
        add_panel(saved_folder, usage, framework);

    CUT_RPT_UTILITY cut_utility(facade);
    // This utility is given the folder directly, so there is no table to hand over or free here.
    cut_utility.create_synthesis_entity_utilization_table(saved_folder, nullptr, true,
                                                          entity_utilization_option());

    RDB_OBJECT* object = kcu_collect_logical_memories(facade, device.device, app_name, partition);
    KCU_ASSERT(object != NULL);
    kcu_check_and_remove_empty_table(&object);
    if (object != nullptr)
        add_panel(saved_folder, object, framework);

    RDB_OBJECT* dsp = kcu_collect_dsp_block_summary(facade, device.typical, app_name, partition);
    kcu_check_and_remove_empty_table(&dsp);
    if (dsp != nullptr)
        add_panel(saved_folder, dsp, framework);

    // The results folder holds two sub-folders, general information and register statistics. They
    // are built in turn through the same variable, each being checked for emptiness before the
    // variable is reused.
    if (device.basic_info->get_element_by_enum(k_no_optimization_results_element) == nullptr) {
        RDB_FOLDER_OBJECT* sub_folder = rdb_get_folder_by_name(
            saved_folder, saved_folder->get_name() + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, true);
        KCU_ASSERT(sub_folder != NULL);
        stamp(sub_folder, framework);

        RDB_FOLDER_OBJECT* subfolder = rdb_get_folder_by_name(sub_folder, RDB_SYNTH_GENERAL_INFO, true);
        KCU_ASSERT(subfolder != NULL);
        stamp(subfolder, framework);
        // The cell statistics are a debugging aid and off by default; with the switch off nothing
        // is added to this sub-folder before the check below.
        if (cfg_is_on("kcu_show_debug_synth_rpt_panels", false))
            kcu_add_cell_statistics_table(framework, subfolder);
        kcu_check_and_remove_empty_folder(&subfolder);

        subfolder = rdb_get_folder_by_name(sub_folder, RDB_SYNTH_REGISTER_STATS, true);
        KCU_ASSERT(subfolder != NULL);
        stamp(subfolder, framework);
        kcu_add_register_statistics_tables(framework, subfolder);
        kcu_check_and_remove_empty_folder(&subfolder);

        // The outer folder is checked last, since it can be empty only once its empty sub-folders
        // are gone.
        kcu_check_and_remove_empty_folder(&sub_folder);
    }
    // Destroys the device only if it was created for these panels; a device that was current
    // before the call is left alone. It must stay at the end, as the collectors above use its
    // pointers.
    if (device.created)
        DMGR_UTILITY::destroy_device();
}

// Adds the usage summary and the preserved entity utilization of a partition that was imported, a
// smaller set than a synthesized partition gets.
void kcu_kis_add_imported_partition_report(KCU_FRAMEWORK* framework, KHD_PARTITION* partition) {
    checked_framework(framework);
    KCU_ASSERT(partition != NULL);
    const std::string partition_name = partition->get_partition_name();
    KCU_DEBUG("kcu_kis_add_imported_partition_report (partition: %s)", partition_name.c_str());
    CMP_FACADE* facade = framework->get_facade();
    RDB_FOLDER_OBJECT* saved_folder = current_folder(facade);
    KCU_ASSERT(saved_folder != 0);
    // A typical device made here stays current.
    const PANEL_DEVICE device = panel_device(facade->get_internal_family());

    // The folder's name is passed where the synthesis panels pass the application name, and the
    // panel is added without a creator stamp.
    RDB_OBJECT* usage = kcu_collect_resource_usage_summary(facade, device.device, device.typical,
                                                           saved_folder->get_name(), partition_name);
    kcu_check_and_remove_empty_table(&usage);
    if (usage != nullptr)
        add_panel(saved_folder, usage, framework, false);

    CUT_RPT_UTILITY cut_utility(facade);
    cut_utility.create_preserved_synthesis_entity_utilization_table(saved_folder, partition_name,
                                                                    entity_utilization_option());
}

// Lists the assignments found in the given namespace in a table named after the partition, inside
// a sub-folder of the current folder. Tables of several partitions can therefore stand side by
// side in that sub-folder.
void kcu_kis_add_preserved_assignmen_panel(KCU_FRAMEWORK* framework, HDB_NAMESPACE* ns,
                                           const std::string& partition) {
    checked_framework(framework);
    KCU_DEBUG("kcu_kis_add_preserved_assignmen_panel (partition: %s)", partition.c_str());
    RDB_FOLDER_OBJECT* saved_folder = current_folder(framework->get_facade());
    KCU_ASSERT(saved_folder != 0);
    KCU_DEBUG("Current folder: %s", saved_folder->get_name().c_str());
    RDB_FOLDER_OBJECT* preserved_asgn_folder =
        rdb_get_folder_by_name(saved_folder, RDB_PRESERVED_ASSIGNMENTS_TABLE_NAME, true);
    KCU_ASSERT(preserved_asgn_folder);

    RDB_TABLE_OBJECT* table_object = rdb_create_table("Partition \"" + partition + "\"");
    KCU_ASSERT(table_object);
    CUT_RPT_ASSIGNMENT::set_table_header(table_object);
    CUT_RPT_ASSIGNMENT::set_table_contents(table_object, ns);
    // Fewer than two rows means that nothing follows the header, so the table is freed instead of
    // added.
    if (table_object->get_number_of_rows() < 2)
        delete table_object;
    else
        add_panel(preserved_asgn_folder, table_object, framework);
}

// ---- steps shared by the printers ----

void kcu_kis_add_messages(KCU_FRAMEWORK* framework, bool flag) {
    checked_framework(framework);
    CMP_FACADE* facade = framework->get_facade();
    // The report, the flow report and their folders are asserted one by one because the call below
    // dereferences them to form references.
    KCU_ASSERT(facade->get_current_rdb_report());
    KCU_ASSERT(facade->get_current_rdb_flow_report());
    KCU_ASSERT(facade->get_current_rdb_report()->get_current_folder());
    KCU_ASSERT(facade->get_current_rdb_flow_report()->get_main_folder());
    // Two folders are involved: the main folder of the flow report and the current folder of the
    // current report. The second is the one a caller can redirect by switching the current folder.
    kcu_add_messages(*facade->get_current_rdb_flow_report()->get_main_folder(),
                     *facade->get_current_rdb_report()->get_current_folder(), framework, flag);
}

void kcu_kis_append_command_line_to_flow_log(RDB_REPORT* report, const char* cmd_line) {
    KCU_ASSERT(report != 0 && cmd_line != 0);
    RDB_FOLDER_OBJECT* main_folder = report->get_main_folder();
    KCU_ASSERT(main_folder != 0);
    kcu_append_to_flow_log(*main_folder, cmd_line);
}

void kcu_collect_source_file_info_for_uc2(const CMP_FACADE* /*facade*/) {}

void kcu_collect_settings_for_uc2(const CMP_FACADE* /*facade*/, const HDB_SECTION* /*section*/) {}

// ---- printers ----

void kcu_kis_print_analysis_and_elaboration_report(bool flag) {
    REPORT_PROFILE profile("kcu_kis_print_analysis_and_elaboration_report");
    KCU_FRAMEWORK* framework = current_framework();
    const bool is_top = is_top_design();

    kcu_kis_add_settings_panel(framework, kcu_kis_settings_file_categories(),
                               kcu_kis_settings_report_types());
    kcu_add_common_summary(framework, flag, nullptr);
    kcu_kis_add_source_files_read_panels(framework, is_top, false);
    if (flag) {
        kcu_kis_add_partition_summary_panel(framework);
        kcu_kis_create_entity_instances_panel(framework);
        kcu_kis_add_design_units_panel(framework);
        kcu_kis_create_all_pins_panel(framework);
    }
    kcu_kis_add_ini_usage_panel(framework);
    // The statistics panel is kept out of customer releases; the usage panel above appears in both
    // kinds.
    if (!framework->check_if_customer_release())
        kcu_kis_add_ini_stats_panel(framework, "");
    kcu_report_operating_system(framework);
    append_command_line(framework->get_facade());
    // Messages are collected after the other steps have run.
    kcu_kis_add_messages(framework, false);
}

// The short form has no settings, summary or instance panels: just the source files for a top
// design, the command line and the messages.
void kcu_kis_print_quick_elaboration_report(bool /*flag*/) {
    REPORT_PROFILE profile("kcu_kis_print_quick_elaboration_report");
    KCU_FRAMEWORK* framework = current_framework();
    kcu_kis_add_source_files_read_panels(framework, is_top_design(), true);
    append_command_line(framework->get_facade());
    kcu_kis_add_messages(framework, false);
}

// Works in two modes. With the flag set it adds the panels of the facade's current partition;
// without it, it adds just the messages, to the parent folder.
void kcu_kis_print_korvane_syn_report(bool flag) {
    REPORT_PROFILE profile("kcu_kis_print_korvane_syn_report");
    KCU_FRAMEWORK* framework = current_framework();
    // Lives until the function returns, so the panels are built under this naming mode and the
    // destructor restores the earlier one.
    ENTITY_NAME_MODE entity_names;
    CMP_FACADE* facade = framework->get_facade();
    RDB_REPORT* report = facade->get_current_rdb_report();
    KCU_ASSERT(report != NULL);
    RDB_FOLDER_OBJECT* saved_folder = report->get_current_folder();
    KCU_ASSERT(saved_folder != 0);
    if (flag) {
        const std::string partition_name = facade->get_kis_current_partition();
        KCU_ASSERT(!partition_name.empty());
        // The result is not needed; the call stops the run on an unknown partition name before any
        // panel is built.
        partition_by_block_name(partition_name);
        kcu_kis_add_partition_synthesis_panels(framework, partition_name);
        if (!framework->check_if_customer_release())
            kcu_kis_add_ini_stats_panel(framework, partition_name);
    } else {
        add_messages_to_parent(framework, report, saved_folder);
    }
}

// Has the same two modes as the synthesis printer above, but reports an imported partition and its
// preserved assignments.
void kcu_kis_print_korvane_precompiled_partition_syn_report(bool flag) {
    REPORT_PROFILE profile("kcu_kis_print_korvane_precompiled_partition_syn_report");
    KCU_FRAMEWORK* framework = current_framework();
    ENTITY_NAME_MODE entity_names;
    CMP_FACADE* facade = framework->get_facade();
    RDB_REPORT* report = facade->get_current_rdb_report();
    KCU_ASSERT(report != NULL);
    RDB_FOLDER_OBJECT* saved_folder = report->get_current_folder();
    KCU_ASSERT(saved_folder != 0);
    if (flag) {
        const std::string partition_name = facade->get_kis_current_partition();
        KHD_PARTITION& partition = partition_by_block_name(partition_name);
        kcu_kis_add_imported_partition_report(framework, &partition);
        // The preserved assignments belong beside the partition's folder, not inside it. Their
        // function looks up the current folder itself, so the parent is made current for this one
        // call and the old folder is restored right after it.
        report->set_current_folder(saved_folder->get_parent());
        kcu_kis_add_preserved_assignmen_panel(framework, &partition.get_hdb(), partition_name);
        report->set_current_folder(saved_folder);
        append_command_line(facade);
    } else {
        add_messages_to_parent(framework, report, saved_folder);
    }
}

// With the flag set the full set of panels is built first. The messages, the reordering and the
// output to file happen in both cases.
void kcu_kis_print_korvane_syn_final_report(bool flag) {
    REPORT_PROFILE profile("kcu_kis_print_korvane_syn_final_report");
    KCU_FRAMEWORK* framework = current_framework();
    CMP_FACADE* facade = framework->get_facade();
    RDB_FOLDER_OBJECT* results_folder = current_folder(facade);
    KCU_ASSERT(results_folder != NULL);
    KCU_DEBUG("Results folder: %s", results_folder->get_name().c_str());
    if (flag) {
        KCU_THREAD_RESOURCE_MANAGER::create_report_panel(facade->get_current_rdb_report());
        kcu_report_elapsed_time(framework);
        kcu_report_operating_system(framework);
        append_command_line(facade);
        kcu_kis_add_settings_panel(framework, kcu_kis_settings_file_categories(),
                                   kcu_kis_settings_report_types());
        kcu_add_common_summary(framework, true, nullptr);
        kcu_kis_add_ini_usage_panel(framework);
        kcu_kis_add_partition_summary_panel(framework);

        // Adds the same two panels as kcu_kis_add_source_files_read_panels, but without the test
        // for a top design and without a reordering of its own, since the folder is put in order
        // once at the end.
        RDB_FOLDER_OBJECT* sub_folder = rdb_get_folder_by_name(results_folder, RDB_SETTINGS, true);
        KCU_ASSERT(sub_folder != NULL);
        if (RDB_TABLE_OBJECT* parameters = kcu_kis_create_default_parameter_settings_panel(
                facade, panel_name(framework, RDB_DEFAULT_PARAMETER_SETTINGS)))
            add_panel(sub_folder, parameters, framework);
        RDB_OBJECT* table_object =
            kcu_kis_create_source_files_read_panel(facade, panel_name(framework, RDB_SYNTH_FILES_READ));
        KCU_ASSERT(table_object != NULL);
        add_panel(results_folder, table_object, framework);

        kcu_kis_create_entity_instances_panel(framework);
        kcu_kis_add_design_units_panel(framework);
        kcu_kis_create_all_pins_panel(framework);
    }
    kcu_kis_add_messages(framework, false);
    // The order of these last steps matters: reordering has to see the finished set of panels, and
    // the file is written from the folder afterwards, so a panel added later would miss both.
    kcu_kis_reorder_report_panels(results_folder);
    kcu_output_report_to_file(framework, nullptr, true, false);
}
