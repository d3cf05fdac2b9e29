// Internal operations of designhub's design utilities.
#pragma once

#include <functional>

#include "khd_design_utils_sys.h"

namespace KHD_UTILS {

// Whether the predicate holds for some assignment, tried in list order.
bool any_assignment_matches(ACF_ASSIGNMENT_LIST assignments,
                            std::function<bool(const ACF_ASSIGNMENT*)> predicate);
bool any_instance_assignment_matches(ACF_VARIABLE_TYPE_ENUM type,
                                     std::function<bool(const ACF_ASSIGNMENT*)> predicate);
// Whether some PRESERVE assignment names an earlier snapshot than the nearest preserved ancestor
// found for it (the root "|" included).
bool has_ancestor_preserved_later(const ACF_ASSIGNMENT_LIST& preserves);

}  // namespace KHD_UTILS
