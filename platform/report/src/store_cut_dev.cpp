/*
 * Answers device questions by global id: where a driver sits, which clock region covers it,
 * whether it has a VEPI partner and which DBCM instance belongs to it. The clock region lookup
 * must be loaded first: the load paints region numbers onto a width by height grid, and later
 * queries turn a gid into coordinates and read that grid. The retimer switches that have setters
 * are process-wide flags, false until set.
 */
#include "store_cut_dev.h"

#include <algorithm>

#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dsym.h"

std::pair<int, int> CUT_DEV_DRIVER_LOCATION_UTIL::get_driver_location(const DYGR_ROUTE_INFO* rt_info,
                                                                      unsigned gid) const {
    const DYGR_ROUTE_ELEMENT* element = rt_info != nullptr ? rt_info->get_route_element(gid) : nullptr;
    if (element == nullptr)
        return {-1, -1};
    return {element->get_x(), element->get_y()};
}

void CUT_DEV_CLOCK_REGION_LOOKUP::load_clock_region_mapping_from_dygr(const DYGR_PLACE_INFO* place_info,
                                                                      const DYGR_ROUTE_INFO* rt_info,
                                                                      int region_type, DEV_FAMILY_ENUM) {
    m_regions.clear();
    m_by_location.clear();
    m_nx = rt_info != nullptr ? rt_info->get_width() : 0;
    m_ny = rt_info != nullptr ? rt_info->get_height() : 0;
    if (place_info == nullptr)
        return;
    for (const DYGR_CLOCK_REGION& region :
         place_info->get_clock_region_info()->get_clock_region_list(region_type))
        m_regions.push_back({region.get_lower_left_corner().x, region.get_lower_left_corner().y,
                             region.get_upper_right_corner().x, region.get_upper_right_corner().y});
    // -1 marks locations that no region covers.
    m_by_location.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny), -1);
    // Later regions never displace an earlier one that contains the same location.
    for (size_t i = m_regions.size(); i-- > 0;) {
        // i runs from the last region down to 0 and each pass overwrites: if regions 0 and 2 both
        // cover (3, 4), 2 is written first and 0 replaces it.
        const EXTENT& e = m_regions[i];
        // Corners are inclusive and are clipped to the grid only here: on a grid 10 wide, xmax 12
        // paints up to x = 9, while m_regions keeps 12 for get_clock_region_size.
        for (int x = std::max(e.xmin, 0); x <= std::min(e.xmax, m_nx - 1); ++x)
            for (int y = std::max(e.ymin, 0); y <= std::min(e.ymax, m_ny - 1); ++y)
                m_by_location[static_cast<size_t>(x) * m_ny + y] = static_cast<short>(i);
    }
}

short CUT_DEV_CLOCK_REGION_LOOKUP::get_clock_region(unsigned gid, const DYGR_ROUTE_INFO* rt_info) const {
    const DYGR_ROUTE_ELEMENT* element = rt_info != nullptr ? rt_info->get_route_element(gid) : nullptr;
    if (element == nullptr)
        return -1;
    int x = element->get_x(), y = element->get_y();
    if (x < 0 || x >= m_nx || y < 0 || y >= m_ny)
        return -1;
    // Same x * m_ny + y layout as in the load: with m_ny 5, location (2, 3) is slot 13.
    return m_by_location[static_cast<size_t>(x) * m_ny + y];
}

bool CUT_DEV_CLOCK_REGION_LOOKUP::get_clock_region_size(short region, int& xmin, int& ymin, int& xmax,
                                                        int& ymax) const {
    // The -1 from get_clock_region may be passed straight in; it gives false and leaves the four
    // outputs untouched.
    if (region < 0 || static_cast<size_t>(region) >= m_regions.size())
        return false;
    const EXTENT& e = m_regions[region];
    xmin = e.xmin;
    ymin = e.ymin;
    xmax = e.xmax;
    ymax = e.ymax;
    return true;
}

bool CUT_DEV_VEPI_UTIL::is_veltra_retimer_debugging_flow_enabled() {
    return cfg_is_on("fit_veltra_retimer_debugging_flow", false);
}

namespace {
bool g_veltra_retimer_enabled = false;
}

bool CUT_DEV_VEPI_UTIL::is_veltra_retimer_enabled(const CMP_FACADE*) {
    return g_veltra_retimer_enabled;
}

void CUT_DEV_VEPI_UTIL::set_veltra_retimer_enabled(bool enabled) {
    g_veltra_retimer_enabled = enabled;
}

namespace {
bool g_veltra_retimer_configured = false;
}  // namespace

bool CUT_DEV_VEPI_UTIL::is_veltra_retimer_configured() {
    return g_veltra_retimer_configured;
}

void CUT_DEV_VEPI_UTIL::set_veltra_retimer_configured(bool configured) {
    g_veltra_retimer_configured = configured;
}

namespace {
bool g_fast_forward_emulate = false;
}

bool CUT_DEV_VEPI_UTIL::is_veltra_retimer_fast_forward_emulate_enabled() {
    return g_fast_forward_emulate;
}

void CUT_DEV_VEPI_UTIL::set_veltra_retimer_fast_forward_emulate_enabled(bool enabled) {
    g_fast_forward_emulate = enabled;
}

bool CUT_DEV_VEPI_UTIL::is_vepi_gid(const DYGR_DIE_INFO* die_info, unsigned gid) {
    const DYGR_ROUTE_INFO* rt_info = die_info != nullptr ? die_info->get_route_info() : nullptr;
    return rt_info != nullptr && rt_info->get_vepi_partner(gid) != DEV_ILLEGAL_GLOBAL_ID;
}

int CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dbcm_instance_id(unsigned gid) const {
    const DYGR_PLACE_INFO* place = m_die_info != nullptr ? m_die_info->get_place_info() : nullptr;
    const DYGR_PLACE_SITE* site = place != nullptr ? place->get_place_block(gid) : nullptr;
    if (site == nullptr || m_dbcm_device == nullptr)
        return -1;
    const int id = m_dbcm_device->get_intent_instance_id(site->x, site->y, site->z);
    // A negative id at the site's own z leads to a second try at z 0: (4, 7, 3) falls back to (4,
    // 7, 0).
    return id >= 0 ? id : m_dbcm_device->get_intent_instance_id(site->x, site->y, 0);
}

bool CUT_DEV_VEPI_UTIL::is_vepi_lab_gid(const DYGR_DIE_INFO* die_info, unsigned gid) {
    // A true answer also proves die_info and its route info non-null, which the chained call below
    // depends on.
    if (!is_vepi_gid(die_info, gid))
        return false;
    const DYGR_ROUTE_ELEMENT* e = die_info->get_route_info()->get_route_element(gid);
    // Substring match, so a longer symbol that contains LAB counts too.
    return e != nullptr && dsym_enum_to_symbol(e->get_element_enum()).find("LAB") != std::string::npos;
}
