// The location-to-region map: for every location (x, y) of the device grid, the id of the deepest
// PR region of the floorplan that owns it, or LREGION::INVALID_ID; one grid per polygon type.
#pragma once

#include <memory>
#include <vector>

#include "devstore_dev.h"
#include "legal_lregion.h"

class DYGR_DIE_INFO;

namespace KPR {

class REGION_MAP_2D {
  public:
    // Grid 0 keeps a region id only at locations that hold a placement site of the die.
    REGION_MAP_2D(const DYGR_DIE_INFO* dygr_die_info, const LREGION::MANAGER& manager, int nx, int ny);
    ~REGION_MAP_2D();
    REGION_MAP_2D(const REGION_MAP_2D&) = delete;
    REGION_MAP_2D& operator=(const REGION_MAP_2D&) = delete;

    // A map without a die, so without the placement-site filter.
    static std::unique_ptr<REGION_MAP_2D> create_for_unit_test(const LREGION::MANAGER& manager, int nx,
                                                               int ny);

    // The grid of a polygon type, indexed [x][y].
    const int* const* get_loc_to_reg(POLYGON_TYPE type) const { return m_loc_to_reg[type]; }

    // The lowest PR region met in grid 0 along row y from x_start to x_end (both inclusive), or
    // LREGION::INVALID_ID; locations outside the grid own no region.
    int get_lower_level_pr_region_for_row(DEV_FAMILY_ENUM family, int x_start, int x_end, int y) const;

  private:
    REGION_MAP_2D(const LREGION::MANAGER& manager, int nx, int ny);
    void build(const LREGION::MANAGER& manager);
    int** alloc_location_to_region_map(const LREGION::MANAGER& manager, POLYGON_TYPE type) const;
    void free_location_to_region_map(int** grid) const;
    void mark_all_locations_of_poly_in_array(const std::vector<LREGION::BOX>& boxes, int region_id,
                                             int** grid, POLYGON_TYPE type) const;
    void apply_placement_site_filter(int** grid) const;

    int** m_loc_to_reg[2] = {nullptr, nullptr};
    int m_nx;
    int m_ny;
    const DYGR_DIE_INFO* m_dygr_die_info;
};

}  // namespace KPR
