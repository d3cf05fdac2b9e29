/*
 * Gathers assignments from the settings sections and lays them out as report tables. For the
 * compiler settings panel, rows pass through a map whose integer key fixes the printed order, and
 * a shared list of variables already taken keeps each variable to one row, so the order in which
 * sections are visited decides whose value is shown. The table of non-default settings uses a map
 * by user name instead and may print several rows for one name. Both gatherers filter a section's
 * assignments, then recurse into its sub-sections with the same containers. A separate routine
 * feeds an assignment's text to the ini processor.
 */
#include "kcu_settings_panels.h"

#include <algorithm>
#include <memory>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "store_hdb.h"
#include "tools_tset.h"

namespace {

constexpr auto k_top_level_entity = static_cast<ACF_VARIABLE_TYPE_ENUM>(386);
constexpr auto k_family = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);
constexpr auto k_device = static_cast<ACF_VARIABLE_TYPE_ENUM>(698);
constexpr int k_never_implied_trait = 66;
constexpr int k_not_listed_trait = 63;
// Added to the sort key of a setting whose value equals its default, so that it falls below the
// changed ones. The ordering holds as long as variable numbers stay below this offset.
constexpr int k_default_sorts_after = 1000;
constexpr size_t k_category_limit = 24;
constexpr size_t k_report_type_limit = 3;
constexpr const char* k_not_supported = "-- (Not supported for targeted family)";

bool same_text(const std::string& a, const std::string& b) {
    return gen_stricmp(a.c_str(), b.c_str()) == 0;
}

// True when the variable carries the trait of at least one listed report type. The list must not
// be empty, and entries after the end marker or beyond the third are not read.
bool concerns_reports(ACF_VARIABLE_TYPE_ENUM variable,
                      const std::vector<ACF::REPORT_TYPES::TYPE>& report_types) {
    KCU_ASSERT(!report_types.empty());
    bool concerns = false;
    for (size_t i = 0; i < report_types.size() && i < k_report_type_limit; ++i) {
        const ACF::REPORT_TYPES::TYPE type = report_types[i];
        if (type == ACF::REPORT_TYPES::END_OF_LIST)
            break;
        // The trait number is 10 plus the report type, so type 2 tests trait 12. The range check
        // comes first, so a type outside it never becomes a trait number.
        if (type >= ACF::REPORT_TYPES::FITTER && type <= ACF::REPORT_TYPES::EDA_NETLIST_WRITER &&
            acf_test_variable_trait_of(variable, 10 + type))
            concerns = true;
    }
    return concerns;
}

// The default printed for the family; empty when the variable has none.
std::string default_text(const ACF_MANAGER& manager, ACF_VARIABLE_TYPE_ENUM variable,
                         DEV_FAMILY_ENUM family) {
    return manager.get_assignment_default_value(variable, family);
}

// The first category in the list that settles the question wins, so the order of the list matters.
// Category 5 asks for the row outright, 4 asks for it unless the chip's device is named AUTO, and
// a value at or above ACF_FILE_CATEGORY_ALL ends the search with no row. Other categories are
// passed over, and an empty list gives no row.
bool shows_device_row(const std::vector<ACF_FILE_CATEGORY_ENUM>& categories, const HDB_NAMESPACE* ns) {
    for (ACF_FILE_CATEGORY_ENUM category : categories) {
        if (category >= ACF_FILE_CATEGORY_ALL)
            return false;
        if (category == 5)
            return true;
        if (category == 4) {
            const HDB_CHIP* chip = ns->get_chip();
            KCU_ASSERT(chip != NULL && chip->get_device() != NULL);
            return !same_text(chip->get_device()->get_name(), "AUTO");
        }
    }
    return false;
}

}  // namespace

bool kcu_category_is_listed(ACF_FILE_CATEGORY_ENUM category,
                            const std::vector<ACF_FILE_CATEGORY_ENUM>& categories) {
    const std::vector<ACF_FILE_CATEGORY_ENUM>& assignment_types = categories;
    // Callers must pass at least one category; an empty list is a programming error here, not a
    // way to ask for none.
    KCU_ASSERT(!assignment_types.empty());
    for (size_t i = 0; i < assignment_types.size() && i < k_category_limit; ++i) {
        // ACF_FILE_CATEGORY_ALL acts as the end marker, so entries after it are ignored and asking
        // for it by name gives false.
        if (assignment_types[i] == ACF_FILE_CATEGORY_ALL)
            break;
        if (assignment_types[i] == category)
            return true;
    }
    return false;
}

bool kcu_eda_tool_setting_applies(const HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable) {
    // Both ends belong to the range: 472 and 477 apply without looking at the tools, while 473 and
    // 476 depend on the simulation tool.
    if (variable < 473 || variable > 476)
        return true;
    const TSET_UTIL tools(ns);
    return tools.get_tool(TSET_EDA_CATEGORY_SIMULATION)->tool_enum != 0;
}

// Can be called repeatedly with the same rows and taken list, and the callers rely on that. The
// first section to offer an acceptable variable supplies its row, and later ones are skipped.
void kcu_collect_section_settings(const CMP_FACADE* facade, const HDB_SECTION* section,
                                  const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                  const std::vector<ACF::REPORT_TYPES::TYPE>& report_types,
                                  KCU_SETTINGS_PANEL_ROWS* rows, std::vector<ACF_VARIABLE_TYPE_ENUM>* taken) {
    const ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf_mgr);
    if (acf_mgr->is_revision_information_unavailable())
        KCU_INTERNAL_ERROR("ACF mananger may have been closed already. It may be needed to write the report");
    const DEV_FAMILY_ENUM family = facade->get_internal_family();
    for (const auto& owned : section->assignments()) {
        const HDB_ASSIGNMENT* assignment = owned.get();
        KCU_ASSERT(assignment != NULL);
        const ACF_VARIABLE_TYPE_ENUM variable = assignment->get_acf_type();
        // An assignment must pass every test to get a row. A variable is marked as taken only
        // after passing them, so one rejected in this section can still be accepted from another.
        if (!concerns_reports(variable, report_types) ||
            !acf_is_variable_allowed_in_section_type(variable, section->get_section_type()) ||
            !acf_variable_includes_family(variable, family) ||
            acf_test_variable_trait_of(variable, k_never_implied_trait) ||
            !kcu_eda_tool_setting_applies(section->get_option_namespace(), variable) ||
            !kcu_category_is_listed(acf_get_file_category(variable), categories) ||
            std::find(taken->begin(), taken->end(), variable) != taken->end())
            continue;
        std::string value = assignment->get_value_str();
        std::string default_value = default_text(*acf_mgr, variable, family);
        // Recorded from the raw default, before the conversion below can change the text.
        const bool has_default = !default_value.empty();
        // The family keeps its stored text; other variables have both value and default converted,
        // so the comparisons below see like against like.
        if (variable != k_family) {
            value = acf_string_to_user_friendly(value);
            default_value = acf_string_to_user_friendly(default_value);
        }
        if (has_default) {
            if (const char* window_default = acf_get_report_window_default(variable, false, false, family)) {
                // The comparison has to come before the default is overwritten. A value equal to
                // the default takes the window text as well, so the two columns still match; a
                // differing value stays as it is and only the default column changes.
                if (same_text(value, default_value))
                    value = window_default;
                default_value = window_default;
            }
        }
        // Adding 2 keeps keys 0 and 1 free for the top-level entity and the family, which
        // therefore lead the table. Variable 569 gets key 571 when changed from its default and
        // 1571 when equal to it.
        int key = variable + 2;
        if (variable == k_top_level_entity)
            key = 0;
        else if (variable == k_family)
            key = 1;
        else if (same_text(value, default_value))
            key += k_default_sorts_after;
        // The map does not overwrite an existing key, so two variables must not arrive at the same
        // one.
        rows->emplace(
            key, std::vector<std::string>{acf_get_variable_ui_name_string(variable), value, default_value});
        taken->push_back(variable);
    }
    // Sub-sections come after the section's own assignments, so the outer section's value wins
    // when both set the same variable.
    for (const HDB_SECTION* sub : section->section_cols())
        kcu_collect_section_settings(facade, sub, categories, report_types, rows, taken);
}

// Returns a table that belongs to the caller and is not yet in a folder. It has at least the
// heading row, even when no setting qualifies.
RDB_TABLE_OBJECT* kcu_create_compiler_settings_panel(
    const CMP_FACADE* facade, const std::string& name, const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
    const std::vector<ACF::REPORT_TYPES::TYPE>& report_types) {
    const HDB_NAMESPACE* ns = facade->get_hdb_section();
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_table(name));
    table->add_row(rdb_create_row({RDB_OPTION, RDB_SETTING, RDB_DEFAULT_VALUE}));
    KCU_SETTINGS_PANEL_ROWS rows;
    std::vector<ACF_VARIABLE_TYPE_ENUM> taken;
    // Chips are visited before the namespace, so a chip's assignment takes precedence over a
    // namespace-wide one for the same variable.
    for (const HDB_CHIP* chip : ns->chips())
        kcu_collect_section_settings(facade, chip, categories, report_types, &rows, &taken);
    kcu_collect_section_settings(facade, ns, categories, report_types, &rows, &taken);
    // Added straight to the table and not through the map, so the device row stands directly under
    // the headings, above the sorted settings, and is not highlighted by the loop below.
    if (shows_device_row(categories, ns)) {
        const HDB_CHIP* chip = ns->get_chip();
        KCU_ASSERT(chip != NULL && chip->get_device() != NULL);
        table->add_row(
            rdb_create_row({acf_get_variable_ui_name_string(k_device), chip->get_device()->get_name()}));
    }
    for (const auto& [key, texts] : rows) {
        table->add_row(rdb_create_row(texts));
        // Index 1 is the value and 2 the default. The row just added is the last one: with
        // headings, a device row and one setting there are three rows, and row 2 is coloured. A
        // setting without a default has an empty third text, so a non-empty value is highlighted.
        if (texts[1] != texts[2])
            rdb_set_table_row_color(table.get(), table->get_number_of_rows() - 1, RDB_COLOR_HIGHLIGHT, true);
    }
    return table.release();
}

RDB_FOLDER_OBJECT* kcu_get_settings_folder(RDB_FOLDER_OBJECT& exe_folder, const KCU_FRAMEWORK* framework) {
    if (rdb_object_exists_in_folder(&exe_folder, RDB_SETTINGS))
        return rdb_get_folder_by_name(&exe_folder, RDB_SETTINGS, true);
    auto* folder = new RDB_FOLDER_OBJECT(RDB_SETTINGS);
    folder->set_creator_module(framework->get_dbg_name());
    exe_folder.add_object_to_list_top(folder);
    return folder;
}

void kcu_put_compiler_settings_panel(RDB_FOLDER_OBJECT* folder, KCU_FRAMEWORK* framework,
                                     const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                     const std::vector<ACF::REPORT_TYPES::TYPE>& report_types) {
    // The panel's name is the executable's name, a space and the settings text. The same string is
    // used below to find an earlier panel.
    const std::string name = std::string(framework->get_app_name()) + " " + RDB_SETTINGS;
    RDB_TABLE_OBJECT* object =
        kcu_create_compiler_settings_panel(framework->get_facade(), name, categories, report_types);
    KCU_ASSERT(folder != NULL && object != NULL);
    object->set_creator_module(framework->get_dbg_name());
    // The old panel has to go before the new one is added, because removal is by name and both
    // carry the same name. The new table is already complete at this point.
    folder->remove_object_from_list(name);
    folder->add_object_to_list_top(object);
}

void kcu_add_compiler_settings_panel(RDB_FOLDER_OBJECT& exe_folder, KCU_FRAMEWORK* framework,
                                     const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                     const std::vector<ACF::REPORT_TYPES::TYPE>& report_types) {
    KCU_ASSERT(framework != NULL && framework->get_facade() != NULL);
    // Only Analysis & Synthesis files its panel in the settings sub-folder; other executables put
    // it directly in their own folder.
    RDB_FOLDER_OBJECT* folder = same_text(framework->get_app_name(), "Analysis & Synthesis")
                                    ? kcu_get_settings_folder(exe_folder, framework)
                                    : &exe_folder;
    kcu_put_compiler_settings_panel(folder, framework, categories, report_types);
}

void kcu_collect_non_default_section_settings(const CMP_FACADE* facade, const HDB_SECTION* owner,
                                              const std::string& entity, const std::string& namespace_name,
                                              KCU_NON_DEFAULT_ROWS* rows) {
    std::string section_text = owner->get_name();
    if (section_text == namespace_name || section_text.empty())
        section_text = RDB_NONE;
    // True only for settings attached to neither a section nor an entity. Just these are dropped
    // when they equal their default.
    const bool global = same_text(section_text, RDB_NONE) && same_text(entity, RDB_NONE);
    const ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf_mgr != NULL);
    const DEV_FAMILY_ENUM family = facade->get_internal_family();
    for (const auto& owned : owner->assignments()) {
        const HDB_ASSIGNMENT* asgn = owned.get();
        KCU_ASSERT(asgn != NULL);
        const ACF_VARIABLE_TYPE_ENUM variable = asgn->get_acf_type();
        const int category = acf_get_file_category(variable);
        // Leaves out parameters, assignments aimed at a target, those with flag 9 set, and a fixed
        // set of variables and categories. The family and the device are among the excluded
        // variables.
        if (asgn->is_parameter() || !asgn->get_target_str().empty() || asgn->test_flag(9) || variable == 79 ||
            variable == 80 || variable == 81 || variable == 91 || variable == k_family ||
            variable == k_device || category == 15 || category == 16 ||
            acf_test_variable_trait_of(variable, k_not_listed_trait))
            continue;
        const std::string value = acf_string_to_user_friendly(asgn->get_value_str());
        const std::string default_value =
            acf_string_to_user_friendly(default_text(*acf_mgr, variable, family));
        // Compares the converted texts, before any window default replaces the printed one. A
        // setting on an entity or in a section is listed even at its default value.
        if (global && same_text(value, default_value))
            continue;
        std::string shown_default = default_value;
        // A variable without a default shows the "none" text, and the window default is not
        // consulted for it.
        if (default_value.empty())
            shown_default = RDB_NONE;
        else if (const char* window_default = acf_get_report_window_default(variable, false, false, family))
            shown_default = window_default;
        const std::string shown_value =
            acf_variable_includes_family(variable, family) ? value : k_not_supported;
        const std::string user_name = acf_get_variable_user_name(variable);
        // Assignments that share a user name collect under one key in the order they are met, so
        // none replaces another.
        auto found = rows->find(user_name);
        if (found == rows->end()) {
            const auto insert_status = rows->emplace(user_name, std::vector<std::vector<std::string>>());
            KCU_ASSERT(insert_status.second);
            found = insert_status.first;
        }
        found->second.push_back({user_name, shown_value, shown_default, entity, section_text});
    }
    // The entity text is passed down unchanged, while each sub-section supplies its own section
    // name.
    for (const HDB_SECTION* sub : owner->section_cols())
        kcu_collect_non_default_section_settings(facade, sub, entity, namespace_name, rows);
}

void kcu_create_non_default_global_settings_information(const CMP_FACADE* facade,
                                                        RDB_NEW_TABLE_OBJECT* table) {
    const ACF_MANAGER* acf_manager = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf_manager);
    // Without revision information the table is left untouched, which also means the arguments are
    // not checked.
    if (acf_manager->is_revision_information_unavailable())
        return;
    KCU_ASSERT(table != NULL && facade != NULL);
    const HDB_NAMESPACE* ns = facade->get_hdb_section();
    const std::string& name = ns->get_name();
    KCU_NON_DEFAULT_ROWS rows;
    // The namespace goes first, so under each user name its rows come before those of the source
    // components.
    kcu_collect_non_default_section_settings(facade, ns, RDB_NONE, name, &rows);
    for (const HDB_SOURCE_COMPONENT* sc : ns->get_source_components()) {
        KCU_ASSERT(sc != 0);
        if (sc->is_primitive())
            continue;
        // The component named like the namespace is shown with no entity, so its settings outside
        // a section count as global and are dropped at their default.
        const std::string entity = sc->get_name() == name ? std::string(RDB_NONE) : sc->get_name();
        kcu_collect_non_default_section_settings(facade, sc, entity, name, &rows);
    }
    // The map yields user names in string order, which gives the table its sorting.
    for (const auto& [user_name, found] : rows)
        for (const std::vector<std::string>& row : found)
            table->add_row(rdb_create_row(row));
}

void kcu_process_ini_vars(HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable) {
    if (ns == nullptr) {
        KCU_DEBUG("No korvane.ini variables to set (cap_inst does not exist)");
        return;
    }
    const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(ns, variable, true);
    if (option == nullptr) {
        KCU_DEBUG("No korvane.ini variables to set from %s in CSF",
                  acf_variable_type_to_string(variable).c_str());
        return;
    }
    // The whole option value is handed over as ini text. A missing namespace or option has already
    // returned with just a debug message.
    cfg_process_ini_string(option->get_value_str(), false);
}
