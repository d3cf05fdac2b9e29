// The partial-reconfiguration crosstalk helpers: the route boxes of a partition and the partitions a
// location charges.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "store_cut.h"

class KHD_PARTITION;

// The route-region rectangles of the PR partition's region (a copy).
CUT_RPT_PR_XTALK_BOXES rpt_get_pr_partition_route_boxes(const KHD_PARTITION& partition);
// Charges the aggressor to every avoidance partition with a rectangle holding (x, y), both bounds
// inclusive.
void rpt_add_location_aggressors(uint32_t aggressor, CUT_RPT_PR_XTALK_NODE& node, int x, int y,
                                 const std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>>& avoidance);
