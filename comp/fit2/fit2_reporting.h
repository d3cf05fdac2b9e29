// The fitter report: the final report under the revision report's lock, its set-up and clean-up at the
// first load of a run, and the per-stage reports.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fit2_env_sys.h"
#include "khd_snapshot_sys.h"
#include "rpt_manager_sys.h"
#include "store_acf.h"
#include "store_rdb.h"

class CMP_FACADE;

// The panels the fitter rebuilds in the resource section, with the table each one makes.
struct FIT2_RESOURCE_USAGE_PANEL {
    RPT_COLLECTOR_PANEL_ENUM panel;
    const char* const* table_name;
};
extern const FIT2_RESOURCE_USAGE_PANEL resource_usage_panels[5];
// What the fitter report adds of the panels every compiler report carries.
extern const std::vector<ACF_FILE_CATEGORY_ENUM> fit2_common_panel_categories;
extern const std::vector<ACF::REPORT_TYPES::TYPE> fit2_common_panel_report_types;

// BBIC when the compile's design has BBIC partitions and the snapshot is not "final"; with its debug line.
CUT_RPT_REPORT_MODE fit2_report_mode(KHD_SNAPSHOT snapshot);

// ---- the final report
bool write_fitter_report_locked(CMP_FACADE* facade, KHD_SNAPSHOT output_snapshot, bool skip_reports);
void create_fitter_reports(RDB_REPORT& revision_report, CMP_FACADE* facade, KHD_SNAPSHOT output_snapshot,
                           bool skip_reports);
void write_eco_change_report(std::string revision);
void write_fitter_reports(RDB_FOLDER_OBJECT& fitter_folder, RDB_FOLDER_OBJECT& revision_folder,
                          const char* command_line);
RDB_FOLDER_OBJECT& get_fitter_report_folder(const std::string& revision);
// Deletes the children the predicate (or the list of names) picks; the others keep their order.
void remove_matching_objects(RDB_FOLDER_OBJECT* folder, const std::function<bool(RDB_OBJECT*)>& predicate);
void remove_objects_named(RDB_FOLDER_OBJECT* folder, const std::vector<std::string>& names);

// ---- set-up and clean-up at the first load
bool initialize_rdb(CMP_FACADE* facade, KHD_SNAPSHOT input_snapshot, KHD_SNAPSHOT report_snapshot,
                    bool pdp_mode);
// The revision folder and the fitter folder.
std::pair<RDB_FOLDER_OBJECT*, RDB_FOLDER_OBJECT*> set_up_fitter_report(RDB_CONCURRENT_ACCESS* lock,
                                                                       CMP_FACADE* facade);
void clean_up_flow_folder(RDB_FOLDER_OBJECT& revision_folder, KHD_SNAPSHOT snapshot);
void clean_up_sta_folder(RDB_FOLDER_OBJECT& folder, KHD_SNAPSHOT snapshot);
void clean_up_fitter_folder(RDB_FOLDER_OBJECT& fitter_folder, KHD_SNAPSHOT snapshot);
void add_partition_summary_table(CMP_FACADE* facade);

// ---- per-stage reports
extern const std::vector<RPT_COLLECTOR_PANEL_ENUM> plan_stage_panels;
extern const std::vector<RPT_COLLECTOR_PANEL_ENUM> place_stage_panels;
extern const std::vector<RPT_COLLECTOR_PANEL_ENUM> route_stage_panels;
extern const std::vector<RPT_COLLECTOR_PANEL_ENUM> finalize_stage_panels;
// The stage's name with each word capitalised and "_" as a blank ("early_place" gives "Early Place").
std::string fit2_stage_words(FIT2_ENV::STAGE stage);
bool write_per_stage_report_locked(CMP_FACADE* facade, FIT2_ENV::STAGE stage);
bool write_per_stage_fit_report(RDB_FOLDER_OBJECT& fitter_folder, FIT2_ENV::STAGE stage, CMP_FACADE* facade,
                                RPT_MANAGER& manager, RDB_OBJECT* legal_notice);
// Empties the folder's routing tables that designs with BBIC partitions do not show, marking them.
void annotate_bbic_unsupported_tables(RDB_FOLDER_OBJECT* folder);
void report_dangling_pr_boundary_ports(CMP_FACADE* facade);
