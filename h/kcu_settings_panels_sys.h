// The settings report tables: an executable's compiler settings panel and the flow's non-default
// global settings; and the INI text a settings variable carries.
#pragma once

#include <string>
#include <vector>

#include "cmp_kcu_facade.h"
#include "store_acf.h"
#include "store_rdb.h"

class HDB_NAMESPACE;
class KCU_FRAMEWORK;

// A new table (owned by the caller) of the settings of the facade's namespace that concern the
// reports and file categories listed (categories end with 24; report types with 3, at most three
// read): heads, the device row when the categories ask for it, then top-level entity, family, the
// settings that differ from their default and those at their default, each by variable number.
RDB_TABLE_OBJECT* kcu_create_compiler_settings_panel(
    const CMP_FACADE* facade, const std::string& name, const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
    const std::vector<ACF::REPORT_TYPES::TYPE>& report_types);
// Puts the executable's compiler settings panel at the top of its folder (of the folder's settings
// sub-folder for synthesis), replacing one of the same name.
void kcu_add_compiler_settings_panel(RDB_FOLDER_OBJECT& folder, KCU_FRAMEWORK* framework,
                                     const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                     const std::vector<ACF::REPORT_TYPES::TYPE>& report_types);
// Adds the revision's settings that differ from their defaults (and every setting made for an
// entity or a named section) to the table, by user name.
void kcu_create_non_default_global_settings_information(const CMP_FACADE* facade,
                                                        RDB_NEW_TABLE_OBJECT* table);
// Hands the variable's value text in the namespace to the INI layer.
void kcu_process_ini_vars(HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable);
