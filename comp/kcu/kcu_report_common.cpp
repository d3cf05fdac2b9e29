// The panels every executable ends its report with, its summary, and the generated-files and
// equations panels executables add on demand.
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dstr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "kcu_settings_panels_sys.h"
#include "kcu_thread_resource_manager_sys.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace {

// Passed to the assignment query below as the variable type; the value read there is treated as a
// hierarchy path that names the top-level entity.
constexpr auto k_top_level_entity_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(386);
// Families shown in the summary.
constexpr int k_first_family = 1;
// Both bounds are inclusive: family 71 still gets its row in the summary, while 0 or 72 leaves the
// row out.
constexpr int k_last_family = 71;
// Handed to RDB_EMBEDDED_OBJECT as its type when the equations panel is built.
constexpr int k_equations_embedded_type = 6;

// The instance name held by the tail level of a hierarchy path ("|a|b:c" -> "c").
std::string hpath_tail_name(const std::string& path) {
    // With no bar in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole text
    // is taken as the tail.
    std::string tail = path.substr(path.find_last_of('|') + 1);
    const size_t colon = tail.find(':');
    // Only the first colon of the tail splits it; a tail without one is already the name and comes
    // back unchanged.
    return colon == std::string::npos ? tail : tail.substr(colon + 1);
}

// Tries three sources in order. An hdb section settles the answer alone, even if that is an empty
// string; without one, the global assignment of an open project is used, and the framework's cap
// stands in when there is no project, no lock, no assignment or an empty value.
std::string top_level_entity_name(const KCU_FRAMEWORK& framework) {
    const CMP_FACADE* facade = framework.get_facade();
    if (const HDB_NAMESPACE* section = facade->get_hdb_section()) {
        const HDB_INSTANCE_NAME* root = section->get_root();
        const HDB_SOURCE_COMPONENT* component = root ? root->get_source_component() : nullptr;
        // A root without a source component gives an empty name here rather than falling through
        // to the assignment.
        return component ? component->get_component_name() : std::string();
    }
    std::string name = framework.get_cap();
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    if (acf_mgr == nullptr || !acf_mgr->is_project_open())
        return name;
    // Remembers whether this call took the read lock. A lock the caller already holds must outlive
    // this function, so only one taken here is released at the end.
    const bool took_lock = !acf_mgr->is_read_locked() && acf_mgr->read_lock(true);
    // Asked again because read_lock can fail; the assignments are read only while the lock is
    // held, and otherwise the cap stays the answer.
    if (acf_mgr->is_read_locked()) {
        ACF_MGR_INPUT_PARAMETERS query;
        query.set_variable_type(k_top_level_entity_variable);
        if (const ACF_ASSIGNMENT* assignment = acf_mgr->get_global_assignment_ptr(query)) {
            // Copied into a string of its own, so nothing used later depends on the assignment
            // after the lock is released.
            std::string value = assignment->get_value();
            if (!value.empty()) {
                // Brings a bare name into path form before the tail is cut: "top" becomes "|top"
                // and yields "top", while "|a|b:c" yields "c".
                if (value[0] != '|')
                    value = "|" + value;
                name = hpath_tail_name(value);
            }
        }
    }
    if (took_lock)
        acf_mgr->read_unlock();
    return name;
}

}  // namespace

// Looks both folders up through the framework. The references are formed without a null test
// because the two getters raise an internal error instead of returning null.
void kcu_add_common_panels(const KCU_FRAMEWORK* framework,
                           const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                           const std::vector<ACF::REPORT_TYPES::TYPE>& report_types, bool skip_settings) {
    kcu_add_common_panels(*kcu_get_flow_report_folder(framework), *kcu_get_exe_report_folder(framework),
                          framework, categories, report_types, skip_settings);
}

// Fills the executable's folder first and then adds this run's rows to the flow tables. Those
// tables have to exist already: the elapsed-time and operating-system steps skip quietly when
// theirs is missing.
void kcu_add_common_panels(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                           const KCU_FRAMEWORK* framework,
                           const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                           const std::vector<ACF::REPORT_TYPES::TYPE>& report_types, bool skip_settings) {
    KCU_THREAD_RESOURCE_MANAGER::create_report_panel(&exe_folder);
    // The settings panel takes a framework that is not const, hence the cast; the other panels
    // work from the const pointer.
    if (!skip_settings)
        kcu_add_compiler_settings_panel(exe_folder, const_cast<KCU_FRAMEWORK*>(framework), categories,
                                        report_types);
    // Null means there is no ini file or no option was used, and then the folder gets no usage
    // panel.
    if (RDB_OBJECT* usage = kcu_collect_ini_usage(framework))
        rdb_util_add_or_update_object(&exe_folder, usage);
    // Access counts are shown only outside customer releases; the usage panel above has no such
    // condition.
    if (!framework->check_if_customer_release())
        kcu_add_ini_stats_panel(exe_folder, framework);
    // Added as not final, because more messages may still come; kcu_output_report_files adds them
    // again as final just before it writes the files.
    kcu_add_messages(flow_folder, exe_folder, framework, false);
    kcu_report_elapsed_time(flow_folder, framework);
    kcu_report_operating_system(flow_folder, framework);
}

// Builds the executable's summary, puts it at the top of the current report folder and returns
// that same object, so the caller can add rows to a summary already in place. A missing flow
// report or flow summary is tolerated, but a missing executable report or folder is an internal
// error.
RDB_SUMMARY_TABLE_OBJECT* kcu_add_common_summary(KCU_FRAMEWORK* framework, bool success, const char* status) {
    KCU_ASSERT(framework != NULL && framework->get_facade() != NULL);
    CMP_FACADE* facade = framework->get_facade();
    const std::string top_level = top_level_entity_name(*framework);

    // Failure wins over the caller's text: with success false the status argument is ignored. On
    // success a null or empty status falls back to RDB_SUCCESSFUL.
    std::string status_text = !success                                 ? RDB_FAILED
                              : (status != nullptr && *status != '\0') ? status
                                                                       : RDB_SUCCESSFUL;
    // The time is appended once, so the flow summary and the executable's summary carry the same
    // stamp.
    status_text += " - " + gen_get_current_date_and_time();

    const std::string app_name = framework->get_app_name();
    RDB_REPORT* flow_report = facade->get_current_rdb_flow_report();
    // The flow has one status row shared by its executables, so a failure is prefixed with the
    // application name to show which one failed; a success is written without it.
    if (flow_report != nullptr)
        if (RDB_SUMMARY_TABLE_OBJECT* flow_summary = flow_report->find_flow_summary())
            rdb_set_summary_data(flow_summary, std::string("Flow ") + RDB_STATUS,
                                 success ? status_text : app_name + " " + status_text);

    RDB_SUMMARY_TABLE_OBJECT* summary = rdb_create_summary_object(app_name + " Summary");
    rdb_set_summary_data(summary, app_name + " " + RDB_STATUS, status_text);
    rdb_set_summary_data(summary, RDB_REVISION_NAME, facade->get_revision_name());
    rdb_set_summary_data(summary, RDB_TOP_LEVEL_ENTITY_NAME, top_level);
    const DEV_FAMILY_ENUM family = facade->get_internal_family();
    // A family outside the range gets no row at all, rather than an empty or unknown name.
    if (family >= k_first_family && family <= k_last_family)
        rdb_set_summary_data(summary, RDB_FAMILY, dstr_get_user_string(family));

    if (facade->get_current_rdb_report() == NULL ||
        facade->get_current_rdb_report()->get_current_folder() == NULL) {
        // No folder has taken the summary yet, so it is freed here before the error is raised. The
        // code below uses the folder untested and relies on the error not returning.
        delete summary;
        KCU_INTERNAL_ERROR(
            "facade->get_current_rdb_report() != NULL && "
            "facade->get_current_rdb_report()->get_current_folder() != "
            "NULL");
    }
    facade->get_current_rdb_report()->get_current_folder()->add_object_to_list_top(summary);
    return summary;
}

// Forwards the framework's names to rdb_add_messages for both folders. The last argument tells a
// pass made during the run from the closing one.
void kcu_add_messages(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                      const KCU_FRAMEWORK* framework, bool final) {
    KCU_ASSERT(framework != NULL && framework->get_facade() != NULL);
    rdb_add_messages(flow_folder, exe_folder, framework->get_app_name(),
                     framework->get_facade()->get_revision_name(), framework->get_short_app_name(),
                     framework->get_dbg_name(), final);
}

// Returns a new table that the caller has to place, or null when there is nothing to show. Rows
// follow the map, so options appear in name order.
RDB_OBJECT* kcu_collect_ini_usage(const KCU_FRAMEWORK* framework) {
    const std::map<std::string, std::string> used = cfg_get_used_variable_value_map();
    const std::string ini_file = cfg_get_ini_file_path_name();
    if (ini_file.empty() || used.empty())
        return nullptr;
    RDB_TABLE_OBJECT* table =
        rdb_create_table(std::string(framework->get_app_name()) + " " + RDB_INI_USAGE_TABLE_NAME);
    table->add_row(rdb_create_row({RDB_OPTION, RDB_USAGE}));
    table->add_row(rdb_create_row({RDB_INI_FILE, ini_file}));
    // Options that are not external are left out. If only such options were used, the table still
    // appears, with its heading and the ini file row alone.
    for (const auto& [name, value] : used)
        if (cfg_ini_is_external(name))
            table->add_row(rdb_create_row({name, value}));
    return table;
}

// Returns null when no accesses were recorded, which kcu_add_ini_stats_panel takes as no panel.
// The rows keep the order cfg_get_most_accessed gives them.
RDB_TABLE_OBJECT* kcu_create_ini_stats_table(const KCU_FRAMEWORK* framework) {
    const std::vector<std::pair<std::string, std::string>> most = cfg_get_most_accessed();
    if (most.empty())
        return nullptr;
    RDB_TABLE_OBJECT* table =
        rdb_create_table(std::string(framework->get_app_name()) + " " + RDB_INI_STATS_TABLE_NAME);
    table->add_row(rdb_create_row({RDB_OPTION, RDB_ACCESSES}));
    table->add_row(rdb_create_row({"Control with cfg_max_to_report and cfg_min_accessed_to_report", "--"}));
    for (const auto& [name, count] : most)
        table->add_row(rdb_create_row({name, count}));
    return table;
}

void kcu_add_ini_stats_panel(RDB_FOLDER_OBJECT& exe_folder, const KCU_FRAMEWORK* framework) {
    RDB_TABLE_OBJECT* table = kcu_create_ini_stats_table(framework);
    if (table == nullptr)
        return;
    table->set_creator_module(framework->get_dbg_name());
    // Removing by name first lets a later call replace the panel with newer counts instead of
    // adding a second one.
    exe_folder.remove_object_from_list(table->get_name());
    exe_folder.add_object_to_list(table);
}

// Keeps one table for each current folder, found again by its name: the first call creates it with
// its heading and later calls add rows to it.
void kcu_add_generated_file(CMP_FACADE* facade, const std::string& description, const std::string& file) {
    KCU_ASSERT(facade != NULL);
    RDB_REPORT* report = facade->get_current_rdb_report();
    // A missing report also ends as a null folder, so the one assertion below covers both cases.
    RDB_FOLDER_OBJECT* current_folder = report ? report->get_current_folder() : nullptr;
    KCU_ASSERT(current_folder != NULL);
    const std::string name = current_folder->get_name() + " Generated Files";
    RDB_TABLE_OBJECT* table = nullptr;
    if (RDB_OBJECT* object = current_folder->find_object(name)) {
        // The cast that follows is unchecked, so an object of another type under this name must
        // stop here.
        KCU_ASSERT(object->get_type() == RDB_TABLE_TYPE);
        table = static_cast<RDB_TABLE_OBJECT*>(object);
    } else {
        table = rdb_create_table(name);
        table->add_row(rdb_create_row({"Description", "Filename"}));
        current_folder->add_object_to_list(table);
    }
    // With an empty description or file the call only makes sure that the table exists.
    if (!description.empty() && !file.empty())
        table->add_row(rdb_create_row({description, file}));
}

void kcu_add_equations_panel(KCU_FRAMEWORK* framework, const char* creator_module,
                             const FIO_PATH& equation_file) {
    // The skip option must be off, as it is by default, and the user option must be on. This comes
    // before the framework assertion, so nothing is demanded of the framework when no panel is
    // wanted.
    if (cfg_is_on("cut_skip_eqn_writer", false) || !cfg_user_ini_is_on(CFG_USER_INI_WRITE_EQUATIONS))
        return;
    KCU_ASSERT(framework != NULL && framework->get_facade() != NULL);
    auto* equations = new RDB_EMBEDDED_OBJECT(std::string(framework->get_app_name()) + " " + RDB_EQUATIONS,
                                              k_equations_embedded_type);
    equations->set_creator_module(creator_module ? creator_module : "");
    // The panel receives the full path of the equation file, not its text, so this function never
    // opens the file.
    equations->set_info_str(equation_file.fullpath());
    CMP_FACADE* facade = framework->get_facade();
    if (facade->get_current_rdb_report() == NULL ||
        facade->get_current_rdb_report()->get_current_folder() == NULL) {
        // Freed here for the same reason as the summary above: only a folder that has accepted the
        // panel takes it over.
        delete equations;
        KCU_INTERNAL_ERROR(
            "facade->get_current_rdb_report() != NULL && "
            "facade->get_current_rdb_report()->get_current_folder() != "
            "NULL");
    }
    facade->get_current_rdb_report()->get_current_folder()->add_object_to_list(equations);
}
