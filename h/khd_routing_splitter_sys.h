// Routing splitter: how whole-chip routing is cut into partitions.
#pragma once

#include "devstore_dygr.h"

class KHD_ROUTING_SPLITTER {
  public:
    // Whether the routing element is the deepest spine clock that a preserved partition keeps. Without
    // route information (unit tests) a gid whose index ends in 999 counts as one.
    static bool is_deepest_preserved_sclk(const DYGR_ROUTE_INFO* rt_info, unsigned gid);
};
