// compileutil's report work: the executable's folder in the revision report and the report files,
// the elapsed-time and operating-system rows, the common panels and summary, and the panel order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cmp_kcu_facade.h"
#include "core_fio.h"
#include "store_acf.h"
#include "store_rdb.h"

class KCU_FRAMEWORK;

// ---- folders and files ----
// The current folder of the executable's report, and the main folder of the revision's flow report.
RDB_FOLDER_OBJECT* kcu_get_exe_report_folder(const KCU_FRAMEWORK* framework);
RDB_FOLDER_OBJECT* kcu_get_flow_report_folder(const KCU_FRAMEWORK* framework);
// Makes the executable's folder in the flow report (replacing it, or pruning it to its "Partition"
// panels when incremental) and makes it current; builds the flow report first when it is missing.
void kcu_prep_report_folder(KCU_FRAMEWORK* framework);
void kcu_incr_prep_report_folder(KCU_FRAMEWORK* framework);
void kcu_prep_report_folder_impl(KCU_FRAMEWORK* framework, bool incremental);
// Takes every object out and deletes those the predicate accepts; the others go back in order.
template <typename PREDICATE>
void kcu_remove_folder_objects_if(RDB_FOLDER_OBJECT& folder, PREDICATE predicate) {
    for (RDB_OBJECT* object : folder.clear_and_transfer()) {
        if (predicate(*object))
            delete object;
        else
            folder.push_back(object);
    }
}
// A new flow report (the caller owns it) filled with the skeleton; or fills the given empty report.
RDB_REPORT* kcu_create_report_skeleton(const CMP_FACADE* facade);
void kcu_create_report_skeleton(RDB_REPORT& report, const CMP_FACADE* facade);
// Appends the text and a newline to the flow folder's "Flow Log"; nothing without one.
void kcu_append_to_flow_log(RDB_FOLDER_OBJECT& flow_folder, const char* text);
void kcu_output_report_files(RDB_FOLDER_OBJECT& exe_folder, RDB_FOLDER_OBJECT& flow_folder,
                             const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                             bool skip_flow_files, bool skip_exe_file);
void kcu_output_report_to_file(RDB_FOLDER_OBJECT& exe_folder, RDB_FOLDER_OBJECT& flow_folder,
                               const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                               bool skip_flow_files, bool skip_exe_file);
void kcu_output_report_to_file(const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                               bool skip_flow_files);
// Writes the report the Tcl slot holds (when called with null), then keeps the argument there.
void kcu_write_report_files_for_tcl(KCU_FRAMEWORK* framework, RDB_REPORT* report);
// Free every report held in memory, or the report of (revision, type); the Tcl slot lets go of a
// report freed here.
void kcu_free_all_reports();
void kcu_free_report(const std::string& revision, const RDB_REPORT_TYPE& type);

// ---- elapsed time and operating system ----
// The fitter stages named on the command line, as " (Plan, Route)"; "" for none.
std::string kcu_get_fitter_stage_suffix();
// Seconds of "D:HH:MM:SS" or "HH:MM:SS"; 0 for any other text.
int64_t kcu_parse_elapsed_time(const std::string& text);
// The first row whose first cell is the Total text (any case); -1 when none.
int kcu_find_total_row(const RDB_TABLE_OBJECT& table);
void kcu_report_elapsed_time(RDB_FOLDER_OBJECT& flow_folder, const KCU_FRAMEWORK* framework);
void kcu_report_elapsed_time(KCU_FRAMEWORK* framework);
void kcu_report_operating_system(RDB_FOLDER_OBJECT& flow_folder, const KCU_FRAMEWORK* framework);
void kcu_report_operating_system(KCU_FRAMEWORK* framework);

// ---- common panels and summary ----
void kcu_add_common_panels(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                           const KCU_FRAMEWORK* framework,
                           const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                           const std::vector<ACF::REPORT_TYPES::TYPE>& report_types, bool skip_settings);
void kcu_add_common_panels(const KCU_FRAMEWORK* framework,
                           const std::vector<ACF_FILE_CATEGORY_ENUM>& categories,
                           const std::vector<ACF::REPORT_TYPES::TYPE>& report_types, bool skip_settings);
RDB_SUMMARY_TABLE_OBJECT* kcu_add_common_summary(KCU_FRAMEWORK* framework, bool success, const char* status);
void kcu_add_messages(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                      const KCU_FRAMEWORK* framework, bool final);
// The INI usage table (the caller owns it); null without INI file or used variables.
RDB_OBJECT* kcu_collect_ini_usage(const KCU_FRAMEWORK* framework);
// The INI access statistics table (the caller owns it); null when nothing was accessed.
RDB_TABLE_OBJECT* kcu_create_ini_stats_table(const KCU_FRAMEWORK* framework);
void kcu_add_ini_stats_panel(RDB_FOLDER_OBJECT& exe_folder, const KCU_FRAMEWORK* framework);
void kcu_add_generated_file(CMP_FACADE* facade, const std::string& description, const std::string& file);
void kcu_add_equations_panel(KCU_FRAMEWORK* framework, const char* creator_module,
                             const FIO_PATH& equation_file);

// ---- panel order ----
void kcu_reorder_report_panels(RDB_FOLDER_OBJECT* folder);
