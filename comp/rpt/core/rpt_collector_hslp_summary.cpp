// The HSLP summary (panel 67): high-speed and low-power tiles of the chip's tile settings, all and those
// holding LABs, with their used parts.
#include <algorithm>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_hslp_summary.h"
#include "devstore_dev.h"
#include "devstore_dygr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cdb_mgr.h"

namespace {

constexpr int k_element_lab = 226;

}  // namespace

// In each group of the result, index 0 is high speed, 1 is low power and 2 is the total, as the
// rows of add_tile_power_rows use them. The used and LAB groups are subsets counted in the same
// pass over the tiles.
RPT_POWER_TILE_COUNTS rpt_get_power_tile_counts(const DEV_DEVICE* device,
                                                const CDB_PWR_TILE_SETTING_INFO* tile_setting_info) {
    const DYGR_DIE_INFO* die_info = rpt_get_dygr_die_info(device);
    RPT_ASSERT(die_info != 0);
    // Without tile settings or placement data there is nothing to count.
    const DYGR_PLACE_INFO* place_info = die_info->get_place_info();
    if (tile_setting_info == nullptr || place_info == nullptr)
        return RPT_POWER_TILE_COUNTS();
    const DYGR_TILE_REGION_INFO* bb_region_info = place_info->get_tile_region_info();
    const size_t num_tiles = tile_setting_info->get_num_pwr_setting_tiles();
    // Tile identifiers serve as indexes below, so the settings must cover 0 up to the highest
    // identifier: a maximum of 99 calls for 100 tiles.
    RPT_ASSERT_TEXT(
        static_cast<int64_t>(num_tiles) == bb_region_info->get_max_tile_id() + 1,
        "tile_setting_info->get_num_pwr_setting_tiles() == bb_region_info->get_max_tile_id() + 1");
    RPT_ASSERT(tile_setting_info->are_all_tiles_valid());
    RPT_POWER_TILE_COUNTS counts;
    // Marks the tiles that hold at least one LAB site. A tile with many LAB sites is therefore
    // counted once.
    std::vector<bool> lab_tiles(num_tiles, false);
    const std::vector<int>& map = bb_region_info->get_tile_map();
    // A negative row length is raised to 0 first; cast directly to size_t it would become a huge
    // width.
    const size_t width = static_cast<size_t>(std::max(bb_region_info->get_tile_map_row_length(), 0));
    for (unsigned site : place_info->gids(static_cast<DEV_ELEMENT_ENUM>(k_element_lab))) {
        int x = 0;
        int y = 0;
        if (map.empty() || !place_info->get_location(site, &x, &y) || x < 0 || y < 0)
            continue;
        // The map is stored column by column, with y running fastest: at a width of 10, the
        // location x 3, y 4 is entry 34. A location beyond the map gives -1 and marks nothing.
        const size_t index = static_cast<size_t>(x) * width + static_cast<size_t>(y);
        const int tile = index < map.size() ? map[index] : -1;
        if (tile >= 0 && static_cast<size_t>(tile) < num_tiles)
            lab_tiles[static_cast<size_t>(tile)] = true;
    }
    const int global = tile_setting_info->get_global_setting();
    for (size_t tile = 0; tile < num_tiles; ++tile) {
        // A global setting other than -1 replaces the individual setting of each tile.
        const int setting = global != -1 ? global : tile_setting_info->get_setting(tile);
        // The setting is used as an array index below, so values outside 0 to 2 must be skipped;
        // those tiles are missing from the totals too.
        if (setting < 0 || setting > 2)
            continue;
        const bool used = tile_setting_info->is_used(tile);
        ++counts.tiles[setting];
        counts.used_tiles[setting] += used ? 1 : 0;
        if (lab_tiles[tile]) {
            ++counts.lab_tiles[setting];
            counts.used_lab_tiles[setting] += used ? 1 : 0;
        }
    }
    // Tiles with setting 2 were counted straight into slot 2, so adding the other two slots makes
    // it the total: counts of 5, 3 and 2 give 10. This must run once, after the loop.
    for (int* group : {counts.tiles, counts.used_tiles, counts.lab_tiles, counts.used_lab_tiles})
        group[2] += group[0] + group[1];
    return counts;
}

// The header row is always there, while the tile rows depend on the tests in add_tile_power_rows,
// so the table can come back with the header alone.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_hslp_summary() {
    ensure_route_and_place_loaded();
    RDB_TABLE_OBJECT* table = rpt_new_table_object(std::string(RDB_FITTER) + " " + "HSLP Summary");
    table->add_row(rpt_new_string_row({RDB_RESOURCE, RDB_USAGE, RDB_PERCENTAGE}));
    add_tile_power_rows(table);
    return table;
}

void RPT_COLLECTOR::add_tile_power_rows(RDB_TABLE_OBJECT* table) const {
    constexpr int k_tile_power_trait = 147;
    // The chip and device pointers are tested first because the later conditions and the count
    // below use them. If any condition fails, the table is left as it was.
    if (m_cdb_chip == nullptr || m_dev_device == nullptr ||
        !DEV_FAMILY_MANAGER().test_trait_of(m_facade->get_internal_family(),
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(k_tile_power_trait)) ||
        !m_cdb_chip->has_routing_information())
        return;
    const RPT_POWER_TILE_COUNTS c =
        rpt_get_power_tile_counts(m_dev_device, &m_cdb_chip->get_pwr_tile_setting_info());
    const std::string sub = "    -- ";
    struct ROW {
        std::string label;
        int used;
        int available;
        bool shown;
    };
    // The used and unused rows are measured against the low-power tiles, not against all tiles:
    // with 40 low-power tiles of which 30 are used, they show 30 of 40 and 10 of 40.
    const ROW rows[] = {
        {RDB_TOTAL_HIGH_SPEED_TILES, c.tiles[0], c.tiles[2], true},
        {RDB_TOTAL_LOW_POWER_TILES, c.tiles[1], c.tiles[2], false},
        {sub + RDB_USED_LOW_POWER_TILES, c.used_tiles[1], c.tiles[1], true},
        {sub + RDB_UNUSED_LOW_POWER_TILES, c.tiles[1] - c.used_tiles[1], c.tiles[1], true},
        {"", 0, 0, false},
        {RDB_TOTAL_HIGH_SPEED_LAB_TILES, c.lab_tiles[0], c.lab_tiles[2], false},
        {RDB_TOTAL_LOW_POWER_LAB_TILES, c.lab_tiles[1], c.lab_tiles[2], false},
        {sub + RDB_USED_LOW_POWER_LAB_TILES, c.used_lab_tiles[1], c.lab_tiles[1], true},
        {sub + RDB_UNUSED_LOW_POWER_LAB_TILES, c.lab_tiles[1] - c.used_lab_tiles[1], c.lab_tiles[1], true},
    };
    table->add_row(rpt_new_blank_row());
    // An empty label stands for a blank separator row; its other fields are ignored.
    for (const ROW& row : rows)
        table->add_row(row.label.empty()
                           ? rpt_new_blank_row()
                           : new_usage_row(row.label, row.used, row.available, true, row.shown));
    table->add_row(rpt_new_blank_row());
}
