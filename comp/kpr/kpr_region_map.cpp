/*
 * Builds two grids, one for placement and one for routing, that give for a device location the id
 * of the PR region owning it. Construction walks the region forest from parents to children and
 * paints the boxes of the PR regions, so later paint replaces earlier paint. When die info is
 * present, the placement grid is then cleared wherever no listed site type exists. The grids are
 * filled during construction, read by the row query and released by the destructor.
 */
#include "kpr_region_map_sys.h"

#include <algorithm>

#include "core_msg.h"
#include "devstore_dygr.h"

namespace {

// Element types of the placement sites that let a location keep its region in grid 0.
constexpr int k_placement_site_types[] = {226, 642, 262, 264, 1336, 3558};

}  // namespace

namespace KPR {

REGION_MAP_2D::REGION_MAP_2D(const DYGR_DIE_INFO* dygr_die_info, const LREGION::MANAGER& manager, int nx,
                             int ny)
    : m_nx(nx), m_ny(ny), m_dygr_die_info(dygr_die_info) {
    if (m_dygr_die_info == nullptr)
        MSG_INTERNAL_ERROR::report("m_dygr_die_info", "KPR", KV_UNIT_PATH, __LINE__);
    build(manager);
}

// Leaving the die info null makes alloc_location_to_region_map skip the site filter, so the
// placement grid keeps every location that a PR box covers.
REGION_MAP_2D::REGION_MAP_2D(const LREGION::MANAGER& manager, int nx, int ny)
    : m_nx(nx), m_ny(ny), m_dygr_die_info(nullptr) {
    build(manager);
}

std::unique_ptr<REGION_MAP_2D> REGION_MAP_2D::create_for_unit_test(const LREGION::MANAGER& manager, int nx,
                                                                   int ny) {
    return std::unique_ptr<REGION_MAP_2D>(new REGION_MAP_2D(manager, nx, ny));
}

REGION_MAP_2D::~REGION_MAP_2D() {
    free_location_to_region_map(m_loc_to_reg[POLYGON_TYPE_PLACEMENT]);
    free_location_to_region_map(m_loc_to_reg[POLYGON_TYPE_ROUTE]);
}

void REGION_MAP_2D::build(const LREGION::MANAGER& manager) {
    // Negative sizes must be caught before the array allocations below. Zero is accepted and gives
    // a grid without locations.
    if (m_nx < 0 || m_ny < 0)
        MSG_INTERNAL_ERROR::report("m_nx >= 0 && m_ny >= 0", "KPR", KV_UNIT_PATH, __LINE__);
    m_loc_to_reg[POLYGON_TYPE_PLACEMENT] = alloc_location_to_region_map(manager, POLYGON_TYPE_PLACEMENT);
    m_loc_to_reg[POLYGON_TYPE_ROUTE] = alloc_location_to_region_map(manager, POLYGON_TYPE_ROUTE);
}

// Returns a grid indexed as grid[x][y] that the caller owns and must release with
// free_location_to_region_map. Locations that no PR region covers hold INVALID_ID.
int** REGION_MAP_2D::alloc_location_to_region_map(const LREGION::MANAGER& manager, POLYGON_TYPE type) const {
    int** grid = new int*[m_nx];
    for (int x = 0; x < m_nx; ++x) {
        grid[x] = new int[m_ny];
        std::fill_n(grid[x], m_ny, LREGION::INVALID_ID);
    }

    // Pre-order, so that a location inside nested PR regions ends with the deepest one.
    const LREGION::REGION_FOREST& forest = manager.region_hierarchy();
    int node = forest.get_first_root();
    while (node != KGL::NONE) {
        const LREGION::REGION& region = forest.get_value(node);
        if (region.is_pr) {
            if (type != POLYGON_TYPE_PLACEMENT && type != POLYGON_TYPE_ROUTE) {
                // The grid is still a local pointer here, so the destructor could not release it;
                // it has to be freed before the error is reported.
                free_location_to_region_map(grid);
                MSG_INTERNAL_ERROR::report("Unhandled type", "KPR", KV_UNIT_PATH, __LINE__);
            }
            mark_all_locations_of_poly_in_array(region.get_boxes(type), region.id, grid, type);
        }
        if (forest.get_first_child(node) != KGL::NONE) {
            node = forest.get_first_child(node);
            continue;
        }
        // A node without children hands over to its next sibling, or to that of the nearest
        // ancestor that has one. With root A and children B and C the order is A, B, C; the climb
        // from C then passes A and ends at NONE, which stops the outer loop.
        while (node != KGL::NONE && forest.get_next_sibling(node) == KGL::NONE)
            node = forest.get_parent(node);
        if (node != KGL::NONE)
            node = forest.get_next_sibling(node);
    }

    if (type == POLYGON_TYPE_PLACEMENT && m_dygr_die_info != nullptr)
        apply_placement_site_filter(grid);
    return grid;
}

// Relies on m_nx still being the width used at allocation, because it gives the number of columns
// to delete. A null grid is accepted.
void REGION_MAP_2D::free_location_to_region_map(int** grid) const {
    if (grid == nullptr)
        return;
    for (int x = 0; x < m_nx; ++x)
        delete[] grid[x];
    delete[] grid;
}

void REGION_MAP_2D::mark_all_locations_of_poly_in_array(const std::vector<LREGION::BOX>& boxes, int region_id,
                                                        int** grid, POLYGON_TYPE) const {
    for (const LREGION::BOX& box : boxes) {
        // Only the part of the box that lies on the grid is marked.
        int x_low = std::max(box.low(0), 0), x_high = std::min(box.high(0), m_nx - 1);
        int y_low = std::max(box.low(1), 0), y_high = std::min(box.high(1), m_ny - 1);
        // Both bounds are inclusive. With m_nx = 10, a box spanning x 8 to 12 marks columns 8 and
        // 9, while one spanning 12 to 15 gives low 12 and high 9, so the loop does not run.
        for (int x = x_low; x <= x_high; ++x)
            for (int y = y_low; y <= y_high; ++y)
                grid[x][y] = region_id;
    }
}

// Works in two passes: first it notes which locations hold a listed site, then it clears the
// others. It never assigns a region, so a site outside the PR boxes stays at INVALID_ID.
void REGION_MAP_2D::apply_placement_site_filter(int** grid) const {
    const DYGR_PLACE_INFO* place_info = m_dygr_die_info->get_place_info();
    if (place_info == nullptr) {
        free_location_to_region_map(grid);
        MSG_INTERNAL_ERROR::report("place_info", "KPR", KV_UNIT_PATH, __LINE__);
    }
    // One flag per location, stored column by column: with m_ny = 5, location (2, 3) is flag 2 * 5
    // + 3 = 13. The cast to size_t comes before the multiplication so that the product is not
    // computed in int.
    std::vector<bool> has_site(static_cast<size_t>(m_nx) * m_ny, false);
    for (int type : k_placement_site_types) {
        for (unsigned gid : place_info->gids(static_cast<DEV_ELEMENT_ENUM>(type))) {
            int x = -1, y = -1;
            place_info->get_location(gid, &x, &y);
            if (!(x >= 0 && x < m_nx)) {
                free_location_to_region_map(grid);
                MSG_INTERNAL_ERROR::report("x >= 0 && x < m_nx", "KPR", KV_UNIT_PATH, __LINE__);
            }
            if (!(y >= 0 && y < m_ny)) {
                free_location_to_region_map(grid);
                MSG_INTERNAL_ERROR::report("y >= 0 && y < m_ny", "KPR", KV_UNIT_PATH, __LINE__);
            }
            has_site[static_cast<size_t>(x) * m_ny + y] = true;
        }
    }
    for (int x = 0; x < m_nx; ++x)
        for (int y = 0; y < m_ny; ++y)
            if (!has_site[static_cast<size_t>(x) * m_ny + y])
                grid[x][y] = LREGION::INVALID_ID;
}

// Folds the placement regions found along one row into a single id. The x range is inclusive, and
// the family must have the trait tested below. INVALID_ID comes back when y is off the grid or no
// location in the range has a region.
int REGION_MAP_2D::get_lower_level_pr_region_for_row(DEV_FAMILY_ENUM family, int x_start, int x_end,
                                                     int y) const {
    DEV_FAMILY_MANAGER family_mgr;
    if (!family_mgr.test_trait_of(family, DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING))
        MSG_INTERNAL_ERROR::report(
            "family_mgr.test_trait_of(family, DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING)", "KPR",
            KV_UNIT_PATH, __LINE__);
    int result = LREGION::INVALID_ID;
    if (y < 0 || y >= m_ny)
        return result;
    const int* const* grid = m_loc_to_reg[POLYGON_TYPE_PLACEMENT];
    // Locations off the grid own no region and cannot change the result.
    for (int x = std::max(x_start, 0), last = std::min(x_end, m_nx - 1); x <= last; ++x) {
        // Unowned locations leave the result as it is. For the values INVALID_ID, 4, 4, 7 the
        // result becomes 4, stays 4, and is then decided by get_lower_level_pr_region(4, 7).
        int v = grid[x][y];
        if (result == LREGION::INVALID_ID)
            result = v;
        else if (v != LREGION::INVALID_ID && v != result)
            result = LREGION::UTIL::get_lower_level_pr_region(result, v);
    }
    return result;
}

}  // namespace KPR
