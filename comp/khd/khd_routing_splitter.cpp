/*
 * Tells whether a route element counts as a deepest preserved sclk element: type 659 does
 * outright, type 318 only if the second number of its descriptor is 2, and other types do not.
 */
#include "khd_routing_splitter_sys.h"

#include "core_msg.h"
#include "khd_assert.h"

namespace {
constexpr int k_sclk_element = 318;
constexpr int k_deepest_sclk_element = 659;
constexpr int k_deepest_sclk_level = 2;
}  // namespace

bool KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(const DYGR_ROUTE_INFO* rt_info, unsigned gid) {
    if (rt_info == nullptr) {
        msg_local_vdebug("KHD", 2,
                         "Using unit test mode for KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk");
        // With the device bit cleared, 1999 passes and 2000 does not, as only the last three
        // decimal digits count.
        return (gid & ~DEV_GLOBAL_ID_BIT) % 1000 == 999;
    }
    const DYGR_ROUTE_ELEMENT* re = rt_info->get_route_element(gid);
    KHD_ASSERT(re);
    const int type = re->get_element_enum();
    if (type == k_deepest_sclk_element)
        return true;
    if (type != k_sclk_element)
        return false;
    int first = 0;
    int second = 0;
    std::string name;
    rt_info->get_element_descriptor(static_cast<DEV_ELEMENT_ENUM>(k_sclk_element), re->get_index(), &first,
                                    &second, &name);
    return second == k_deepest_sclk_level;
}
