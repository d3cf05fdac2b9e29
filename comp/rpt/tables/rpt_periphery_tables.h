// The DLL, DQ and DQS summaries, the clock delay control table, the attribute-category table of the
// transceiver tables and the transceiver table helpers.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "store_cdb_atom.h"
#include "store_cdb_atom_definition.h"
#include "store_cut.h"

// ---- DLL, DQ and DQS summaries ----
// Whether the log database (loaded here on demand) holds a record of the panel's kind.
bool rpt_logdb_has_dll_records();
bool rpt_logdb_has_dq_records();
bool rpt_logdb_has_dqs_records();
// The DQS column titles of the DQS atom, appended.
void rpt_append_dqs_atom_titles(const CDB_ATOM_NODE* atom, std::vector<std::string>* titles);
// Appends the DQS titles of the netlist's first DQS atom; false, titles unchanged, without one.
bool rpt_collect_dqs_titles_with_dqsn(const CDB_ATOM_NETLIST* netlist, std::vector<std::string>* titles);

// ---- clock delay control ----
void rpt_clk_delay_ctrl_titles(std::vector<std::string>* titles);

// ---- attribute-category table of the transceiver tables (RPT_ATTR_CAT_TABLE) ----
// From the file INI bcm_attr_table_fpath names, else from the current device's database folder
// "attr_cat_tables"; the first occurrence of a key wins; empty when nothing could be read.
RPT_ATTR_CAT_TABLE rpt_load_attr_cat_tables();
// The text without leading and trailing bytes 0x00 to 0x20.
std::string rpt_trim_line(const std::string& text);
// The pieces between any of the delimiters; empty pieces dropped only when skip_empty is set.
std::vector<std::string> rpt_split_string(const std::string& text, const std::string& delimiters,
                                          bool skip_empty);

// ---- transceiver parameter tables ----
// Label and value of one parameter for the basic pass (basic set) or the advanced one; false when
// the parameter is not shown in that pass.
bool rpt_get_transceiver_param_row(const CDB_ATOM_NODE* atom, const CGA_INTERFACE* cga,
                                   const CDB_ATOM_DEFINITION_PARAM* param,
                                   const RPT_ATTR_CAT_TABLE& categories, std::string& value,
                                   std::string& label, bool basic);
// The parameter's value text (a bit vector in decimal); empty when it cannot be read.
std::string rpt_get_transceiver_param_value(const CDB_ATOM_NODE* atom, const CDB_ATOM_DEFINITION_PARAM* param,
                                            const CGA_INTERFACE* cga);
// The atom of the driver element (3453 for node type 117, else 3492) feeding a receiver atom through
// output 16502, else 16504; null for other atoms.
const CDB_ATOM_NODE* rpt_find_transceiver_driver_atom(const CDB_ATOM_NODE* atom);
// The channel atom of a receiver or transmitter PMA atom's cluster; null for other atoms.
const CDB_ATOM_NODE* rpt_find_transceiver_channel_atom(const CDB_ATOM_NODE* atom,
                                                       const CUT_HSSI_CLUSTER* cluster);
