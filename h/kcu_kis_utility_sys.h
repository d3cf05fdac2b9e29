// The synthesis reports of compileutil: the panel order of a synthesis folder, the design-units
// view, the hierarchy and source-file panels, the settings, statistics and partition panels, and the
// printers the synthesis executables call.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cmp_kcu_facade.h"
#include "store_hdb.h"
#include "store_rdb.h"

class HDB_SECTION;
class KCU_FRAMEWORK;
class KHD_PARTITION;
class RDB_TCL_TABLE_OBJECT;

// ---- panel order ----
// Puts the panels of the folder, and first of its sub-folders (except the source-assignments and
// parameters-per-instance folders), in the synthesis reading order.
void kcu_kis_reorder_report_panels(RDB_FOLDER_OBJECT* results_folder);

// ---- design-units view ----
// The design units of the facade's namespace as a JSON array; JSON null without facade or namespace.
nlohmann::json kcu_pjnq_create_design_units(CMP_FACADE* facade);
// The design units of the namespace; writes "entity_units.json" when "kcu_pjnq_dump" is on.
nlohmann::json kcu_pjnq_collect_design_units(HDB_NAMESPACE* cap_inst);
// The "sdc" array of a design-database source file: the SDC files of its partition, if any.
nlohmann::json kcu_pjnq_create_sdc_array(const HDB_SOURCE_FILE* file);
// Appends the SDC entries of the partition and of its internal descendants, depth first.
void kcu_pjnq_collect_sdc_files(const KHD_PARTITION* partition, nlohmann::json& sdc_array);
// The document as text (indent < 0: compact); bytes that are not UTF-8 become U+FFFD.
std::string kcu_pjnq_design_units_text(const nlohmann::json& document, int indent);

// ---- hierarchy and source-file panels ----
void kcu_kis_create_entity_instances_panel(KCU_FRAMEWORK* framework);
void kcu_kis_create_all_pins_panel(KCU_FRAMEWORK* framework);
// The row of the instance and, depth first in unit-name order, of its children.
void kcu_kis_add_entity_instance_rows(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname, RDB_TABLE_OBJECT* table);
void kcu_kis_add_all_pins_rows(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* iname, RDB_TABLE_OBJECT* table);
// The "Design Units" text panel in the current folder of the facade's report.
void kcu_kis_add_design_units_panel(KCU_FRAMEWORK* framework);
// A new Source Files Read table (the caller owns it; never null).
RDB_TCL_TABLE_OBJECT* kcu_kis_create_source_files_read_panel(CMP_FACADE* facade,
                                                             const std::string& panel_name);

// ---- settings, statistics and partition panels (in the current folder of the facade's report) ----
// The compiler-settings panel at the top of the "Settings" folder (made at the top when missing).
void kcu_kis_add_settings_panel(KCU_FRAMEWORK* framework,
                                const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                                const std::vector<ACF::REPORT_TYPES::TYPE>& report_types);
// At the top partition the default-parameter (unless quick) and source-files panels; then the folder
// is reordered in any case.
void kcu_kis_add_source_files_read_panels(KCU_FRAMEWORK* framework, bool is_top, bool quick);
// The default parameters of the namespace's type-11 section (the caller owns it); null when none.
RDB_TABLE_OBJECT* kcu_kis_create_default_parameter_settings_panel(CMP_FACADE* facade,
                                                                  const std::string& name);
void kcu_kis_add_ini_usage_panel(KCU_FRAMEWORK* framework);
void kcu_kis_add_ini_stats_panel(KCU_FRAMEWORK* framework, const std::string& partition);
// The INI access statistics named for the partition (the caller owns it); null when nothing was read.
RDB_TABLE_OBJECT* kcu_kis_create_ini_stats_panel(KCU_FRAMEWORK* framework, const std::string& partition);
void kcu_kis_add_partition_summary_panel(KCU_FRAMEWORK* framework);
// Resource usage, entity utilisation, memories, DSP blocks and optimisation results of the partition,
// counted against the current device or a typical device made for the call (and destroyed again).
void kcu_kis_add_partition_synthesis_panels(KCU_FRAMEWORK* framework, const std::string& partition);
// Resource usage and preserved entity utilisation of an imported partition; a typical device made for
// the call stays current.
void kcu_kis_add_imported_partition_report(KCU_FRAMEWORK* framework, KHD_PARTITION* partition);
// The partition's table in the "Preserved Assignments" folder; none without assignments.
void kcu_kis_add_preserved_assignmen_panel(KCU_FRAMEWORK* framework, HDB_NAMESPACE* ns,
                                           const std::string& partition);

// ---- printers ----
void kcu_kis_print_analysis_and_elaboration_report(bool flag);
void kcu_kis_print_quick_elaboration_report(bool flag);
void kcu_kis_print_korvane_syn_report(bool flag);
void kcu_kis_print_korvane_precompiled_partition_syn_report(bool flag);
// Always adds the messages, reorders the results folder and writes the report files.
void kcu_kis_print_korvane_syn_final_report(bool flag);
// The messages panels of the current folder and the flow report.
void kcu_kis_add_messages(KCU_FRAMEWORK* framework, bool flag);
// Appends the command line and a line feed to the flow report's "Flow Log"; nothing without one.
void kcu_kis_append_command_line_to_flow_log(RDB_REPORT* report, const char* cmd_line);
// Usage reports are not collected: both return at once.
void kcu_collect_source_file_info_for_uc2(const CMP_FACADE* facade);
void kcu_collect_settings_for_uc2(const CMP_FACADE* facade, const HDB_SECTION* section);
