// The gathering steps of the settings report tables.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kcu_settings_panels_sys.h"

class HDB_SECTION;
class RDB_FOLDER_OBJECT;

// Compiler settings panel rows by sort key: setting name, value, default.
using KCU_SETTINGS_PANEL_ROWS = std::map<int, std::vector<std::string>>;
// Non-default settings rows by user name: name, value, default, entity, section.
using KCU_NON_DEFAULT_ROWS = std::map<std::string, std::vector<std::vector<std::string>>>;

// Gathers the section's settings (then its sub-sections') that concern the reports and categories,
// skipping variables already taken.
void kcu_collect_section_settings(const CMP_FACADE* facade, const HDB_SECTION* section,
                                  const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                  const std::vector<ACF::REPORT_TYPES::TYPE>& report_types,
                                  KCU_SETTINGS_PANEL_ROWS* rows, std::vector<ACF_VARIABLE_TYPE_ENUM>* taken);
// Variables 473 to 476 apply only when the namespace chooses an EDA tool of category 1.
bool kcu_eda_tool_setting_applies(const HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable);
// Whether the category is in the list (read up to its first 24, at most 24 entries).
bool kcu_category_is_listed(ACF_FILE_CATEGORY_ENUM category,
                            const std::vector<ACF_FILE_CATEGORY_ENUM>& categories);
// Gathers a section owner's settings (then its sub-sections') for the non-default table under the
// entity text; the namespace's name stands for no section.
void kcu_collect_non_default_section_settings(const CMP_FACADE* facade, const HDB_SECTION* owner,
                                              const std::string& entity, const std::string& namespace_name,
                                              KCU_NON_DEFAULT_ROWS* rows);
// The folder's "Settings" sub-folder; a new one (stamped) goes at the top of the folder.
RDB_FOLDER_OBJECT* kcu_get_settings_folder(RDB_FOLDER_OBJECT& exe_folder, const KCU_FRAMEWORK* framework);
// Builds the executable's compiler settings panel and puts it at the top of the folder, replacing one
// of the same name.
void kcu_put_compiler_settings_panel(RDB_FOLDER_OBJECT* folder, KCU_FRAMEWORK* framework,
                                     const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                     const std::vector<ACF::REPORT_TYPES::TYPE>& report_types);
