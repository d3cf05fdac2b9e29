// The synthesis reports of compileutil: the panel order of a synthesis folder, the design-units
// view, and the hierarchy and source-file panels.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cmp_kcu_facade.h"
#include "store_hdb.h"
#include "store_rdb.h"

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
