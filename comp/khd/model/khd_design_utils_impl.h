// Internal operations of designhub's design utilities.
#pragma once

#include <functional>

#include "khd_design_utils_sys.h"

class CDB_RE_ROUTING;
class DYGR_ROUTE_INFO;

namespace KHD_UTILS {

// Whether the predicate holds for some assignment, tried in list order.
bool any_assignment_matches(ACF_ASSIGNMENT_LIST assignments,
                            std::function<bool(const ACF_ASSIGNMENT*)> predicate);
bool any_instance_assignment_matches(ACF_VARIABLE_TYPE_ENUM type,
                                     std::function<bool(const ACF_ASSIGNMENT*)> predicate);
// Whether some PRESERVE assignment names an earlier snapshot than the nearest preserved ancestor
// found for it (the root "|" included).
bool has_ancestor_preserved_later(const ACF_ASSIGNMENT_LIST& preserves);

// For each clock input of each user-visible child partition: records its current clock region the
// first time (while the partition's netlist is modifiable), else warns when it differs from the one
// recorded. compare_preserved_clock_regions does this from the routed snapshot on.
void compare_preserved_clock_regions(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                     const DYGR_ROUTE_INFO* rt_info);
void record_or_compare_clock_regions(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                     const DYGR_ROUTE_INFO* rt_info);

}  // namespace KHD_UTILS
