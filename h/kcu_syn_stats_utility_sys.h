// compileutil's report folder and table operations: folders and tables found or created by name, rows
// of text cells, and pruning of tables and folders left without data.
#pragma once

#include <string>
#include <vector>

class RDB_FOLDER_OBJECT;
class RDB_OBJECT;
class RDB_REPORT;
class RDB_SUMMARY_TABLE_OBJECT;
class RDB_TABLE_OBJECT;

// The first folder of the name in the sub-tree of start (start itself included), depth first.
RDB_FOLDER_OBJECT* kcu_find_folder(RDB_FOLDER_OBJECT* start, const std::string& name);
// The folder of that name in the parent (anywhere below the report's current folder, else made in
// it), made when missing; never null.
RDB_FOLDER_OBJECT* kcu_get_folder(RDB_REPORT* report, const std::string& parent_name,
                                  const std::string& folder_name);
// As kcu_get_folder; null unless INI kcu_show_debug_synth_rpt_panels is on.
RDB_FOLDER_OBJECT* kcu_get_debug_folder(RDB_REPORT* report, const std::string& parent_name,
                                        const std::string& folder_name);
// The table of that name in the folder, made with the heads as first row when missing; null when the
// name belongs to an object that is no table.
RDB_TABLE_OBJECT* kcu_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                       std::vector<std::string>& heads);
RDB_TABLE_OBJECT* kcu_get_debug_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                             std::vector<std::string>& heads);
RDB_SUMMARY_TABLE_OBJECT* kcu_get_summary_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name);

void kcu_add_elem_to_report_table_data_row(const std::string& text, std::vector<std::string>& row);
void kcu_add_elem_to_report_table_data_row(int value, std::vector<std::string>& row);
void kcu_add_elem_to_report_table_data_row(double value, std::vector<std::string>& row, int decimals);
// Adds a copy of the row to the table; a null table adds nothing.
void kcu_add_data_row_to_report_table(const std::vector<std::string>& row, RDB_TABLE_OBJECT* table);

// Removes a table that holds no more than its heads; *object becomes null then.
void kcu_check_and_remove_empty_table(RDB_OBJECT** object);
// Removes the folder's empty tables, prunes its sub-folders, and removes the folder from its parent
// when nothing is left in it (*folder becomes null then).
void kcu_check_and_remove_empty_folder(RDB_FOLDER_OBJECT** folder);
