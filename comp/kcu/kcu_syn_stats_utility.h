// compileutil's internal report-row helpers and the synthesis statistics tables.
#pragma once

#include <map>
#include <string>

#include "kcu_syn_stats_utility_sys.h"
#include "store_cdb_atom.h"

class KCU_FRAMEWORK;

void kcu_add_count_row_to_report_table(const std::string& label, int value, RDB_TABLE_OBJECT* table);
// The count with "," between groups of three digits.
std::string kcu_format_count_with_separators(int value);
// A table with no row but its heads.
bool kcu_is_table_without_data(RDB_OBJECT* object);

bool kcu_atom_iterm_is_used(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
// An output's flattened fan-out is empty exactly when its local one is: a crossing whose other side
// drives nothing ends the flattened walk itself. Tested without reaching the sinks.
inline bool kcu_has_flattened_fanout(const CDB_ATOM_OTERM* term) {
    return term != nullptr && term->get_first_fanout() != nullptr;
}
bool kcu_atom_oterm_is_used(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type);

// Registers fed per driving output terminal.
using KCU_REGISTERS_FED = std::map<CDB_ATOM_OTERM*, int>;

void kcu_add_cell_statistics_table(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder);
void kcu_add_register_statistics_tables(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder);
void kcu_add_inverted_register_table(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder);
void kcu_add_registers_fed_rows(const KCU_REGISTERS_FED& fed, const std::string& label,
                                RDB_TABLE_OBJECT* table);
