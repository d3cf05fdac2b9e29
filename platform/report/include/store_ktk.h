// Rapid-recompile state: values a compile keeps for the next rapid recompile.
//
// Stand-in model: rapid recompile is off unless set. Storing logic-utilisation values keeps a copy;
// loading hands the stored copy back only while rapid recompile is on and a copy was stored, else it
// leaves the values as they are.
#pragma once

#include "store_cut.h"

class KTK_RR_STATE_MANAGER {
  public:
    static bool is_rapid_recompile_on();
    static void set_rapid_recompile(bool on);
    static void store_logic_utilization_values_for_rapid_recompile(const CUT_RPT_LOGIC_UTILIZATION& values);
    static void load_logic_utilization_values_for_rapid_recompile(CUT_RPT_LOGIC_UTILIZATION& values);
    // Forgets the stored copy (tests).
    static void clear();
};
