// fitreport's SEU panels of devices with a device model: the gate both panels ask first and the SEU
// FIT parameters table.
#pragma once

#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_rdb.h"

class CUT_RPT_SEU_PANEL_UDM {
  public:
    // Whether the SEU panels are made: the ok flag, option 1171 of the namespace's section of type 6,
    // INI rpt_enable_udm_seu_fit_report_generation and the part's die type 18..23. Otherwise, once per
    // process, warning 21635 when the design asks for the report.
    static bool should_generate_report(const HDB_NAMESPACE& ns, int part, bool ok);
    // The table "SEU FIT Parameters" (six rows), or null when the gate says no or the namespace has no
    // chip database entries. The caller owns the table.
    static RDB_OBJECT* create_panel_seu_input(HDB_NAMESPACE& ns, int part, bool ok);
    // The table "Projected SEU FIT by Component Usage" of the design on the current device, or null
    // when the gate says no. The device's model, its die's placement info and the configuration-bit
    // bundle must exist (internal error otherwise). The caller owns the table.
    static RDB_OBJECT* create_panel(const CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                                    const HDB_NAMESPACE& ns, int part, bool ok);
};
