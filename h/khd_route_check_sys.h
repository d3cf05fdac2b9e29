// The check that the partitions' split routings cover exactly the flat routing.
#pragma once

#include "khd_snapshot_sys.h"

class KHD_DESIGN;

namespace KHD_ROUTE_CHECK {

// Every routing-graph node of the flat routing is in some partition's routing and the other way
// round; a difference dumps the routings and is an internal error. Skipped (debug line) with INI
// khd_cdb_re_routing_check off, or for a design with multi-state partitions before "final".
void validate_split_route(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot);

}  // namespace KHD_ROUTE_CHECK
