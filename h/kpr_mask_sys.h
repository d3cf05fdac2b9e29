// Route masks: the placement region that owns each routing element of a device's routing graph.
#pragma once

#include <cstddef>
#include <vector>

#include "core_msg.h"
#include "legal_lregion.h"

class KDB_STATE;

namespace KPR::MASK {

// One region id per routing element of the route information, LREGION::INVALID_ID where no region
// owns it. The entry of gid g sits at RT_INFO::get_node_id(g).
template <class RT_INFO>
class ROUTE_MASK {
  public:
    explicit ROUTE_MASK(const RT_INFO* rt_info)
        : m_rt_info(rt_info), m_region_ids(rt_info->get_num_node_ids(), LREGION::INVALID_ID) {}

    const RT_INFO* get_route_info() const { return m_rt_info; }
    const std::vector<int>& get_region_ids() const { return m_region_ids; }
    size_t size() const { return m_region_ids.size(); }

    // A gid outside the route information is an internal error.
    int get_region(unsigned gid) const { return m_region_ids[checked_index(gid)]; }
    void set_region(unsigned gid, int region_id) { m_region_ids[checked_index(gid)] = region_id; }

  private:
    size_t checked_index(unsigned gid) const {
        size_t index = RT_INFO::get_node_id(gid);
        if (index >= m_region_ids.size())
            MSG_INTERNAL_ERROR::report_varg("KPR", "comp/kpr/kpr_route_mask", __LINE__,
                                            "gid %u lies outside the route mask of %zu routing elements", gid,
                                            m_region_ids.size());
        return index;
    }

    const RT_INFO* m_rt_info;
    std::vector<int> m_region_ids;
};

// Whether the state belongs to the active revision itself (its design-database path names it).
bool is_base_compile(const KDB_STATE& state);

}  // namespace KPR::MASK
