// The signal and LVDS tables' free functions: the non-global fan-out count, the LVDS cell texts and
// clock tracing, the package pin trace delays and the package-skew cells.
#pragma once

#include <string>
#include <utility>

class CDB_ATOM_OTERM;
class U2B2_PORT_MAP_DB;

// (physical fan-out, fan-out) of the output's non-global terminals, through router-created wires.
std::pair<int, int> rpt_count_non_global_fanout(const CDB_ATOM_OTERM* oterm,
                                                const U2B2_PORT_MAP_DB* port_map_db);
