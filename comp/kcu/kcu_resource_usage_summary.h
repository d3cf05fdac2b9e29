// compileutil's logic-cell classification and the rows of the resource usage summary.
#pragma once

#include <string>

#include "devstore_dev.h"
#include "kcu_resource_usage_summary_sys.h"
#include "store_rdb.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CUT_ATOM_COUNTER;

int kcu_count_lut_inputs(CDB_ATOM_NODE* atom);
bool kcu_is_carry_chain_cell(CDB_ATOM_NODE* atom);
bool kcu_is_wire_lut(CDB_ATOM_NODE* atom, bool inverted_wires_allowed);
int kcu_count_atom_registers(CDB_ATOM_NODE* atom);

// The I/O register count; 0 when no rows were made.
int kcu_add_alm_estimate_rows(CMP_FACADE* facade, RDB_TABLE_OBJECT* table, DEV_DEVICE* device,
                              DEV_FAMILY_ENUM base_family, CDB_ATOM_NETLIST* netlist);
void kcu_add_pll_rows(CUT_ATOM_COUNTER* counter, const DEV_BASIC_INFO* basic_info, RDB_TABLE_OBJECT* table);

// The row [label, usage]; null when both counts are 0 (the flag drops the available count first).
RDB_TABLE_ROW* kcu_create_usage_row(const std::string& label, int used, int available, bool flag);
std::string kcu_format_usage(int used, int available);
RDB_TABLE_ROW* kcu_create_element_usage_row(DEV_ELEMENT_ENUM element, const CUT_ATOM_COUNTER& counter,
                                            bool flag);
