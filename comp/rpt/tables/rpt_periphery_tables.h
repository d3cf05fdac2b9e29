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
