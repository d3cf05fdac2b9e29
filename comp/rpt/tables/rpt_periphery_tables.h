// The DLL, DQ and DQS summaries, the clock delay control table, the attribute-category table of the
// transceiver tables and the transceiver table helpers.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store_cdb_atom.h"

// ---- DLL, DQ and DQS summaries ----
// Whether the log database (loaded here on demand) holds a record of the panel's kind.
bool rpt_logdb_has_dll_records();
bool rpt_logdb_has_dq_records();
bool rpt_logdb_has_dqs_records();
// The DQS column titles of the DQS atom, appended.
void rpt_append_dqs_atom_titles(const CDB_ATOM_NODE* atom, std::vector<std::string>* titles);

// ---- clock delay control ----
void rpt_clk_delay_ctrl_titles(std::vector<std::string>* titles);

// ---- attribute-category table of the transceiver tables ----
// (element symbol name in lower case, parameter name) -> category text.
using RPT_ATTR_CAT_TABLE = std::map<std::pair<std::string, std::string>, std::string>;
// From the file INI bcm_attr_table_fpath names, else from the current device's database folder
// "attr_cat_tables"; the first occurrence of a key wins; empty when nothing could be read.
RPT_ATTR_CAT_TABLE rpt_load_attr_cat_tables();
// The text without leading and trailing bytes 0x00 to 0x20.
std::string rpt_trim_line(const std::string& text);
// The pieces between any of the delimiters; empty pieces dropped only when skip_empty is set.
std::vector<std::string> rpt_split_string(const std::string& text, const std::string& delimiters,
                                          bool skip_empty);
