// The signal and LVDS tables' free functions: the non-global fan-out count, the LVDS cell texts and
// clock tracing, the package pin trace delays and the package-skew cells.
#pragma once

#include <string>
#include <utility>

class CDB_ATOM_OTERM;
class U2B2_PORT_MAP_DB;
class DEV_PAD;
class DEV_PKG_INFO;

// (physical fan-out, fan-out) of the output's non-global terminals, through router-created wires.
std::pair<int, int> rpt_count_non_global_fanout(const CDB_ATOM_OTERM* oterm,
                                                const U2B2_PORT_MAP_DB* port_map_db);

// ---- package pin trace delays, in ps ----
// The pad's "TRACE_D" of the package's parasitic data, truncated; 0 when the data has none.
int rpt_get_pad_trace_delay_from_new_db(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info);
// The pin's delay (null package: the current device's): its last named pad's parasitic delay with
// the new-pin-delay flag and parasitic data, else the pin's integer datum 9; CDB_ILLEGAL_TSM_DELAY when
// there is none.
int rpt_get_pin_trace_delay(int pin_id, const DEV_PKG_INFO* pkg_info, bool new_pin_delays);
// The largest delay over the package's pins; 0 when none has one.
int rpt_get_max_pin_trace_delay(const DEV_PKG_INFO* pkg_info, bool new_pin_delays);
