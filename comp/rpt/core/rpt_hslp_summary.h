// The HSLP summary (panel 67): the chip's high-speed and low-power tiles over the die's tiles.
#pragma once

#include "devstore_dev.h"

// Tiles by power setting (index 0 high speed, 1 low power, 2 all), of all tiles, of the used ones, of
// the LAB tiles and of the used LAB tiles.
struct RPT_POWER_TILE_COUNTS {
    int tiles[3] = {0, 0, 0};
    int used_tiles[3] = {0, 0, 0};
    int lab_tiles[3] = {0, 0, 0};
    int used_lab_tiles[3] = {0, 0, 0};
};
class CDB_PWR_TILE_SETTING_INFO;
// The counts of the chip's tile settings over the die's tiles. Locations outside the tile map, tile
// ids past the last tile and settings outside 0..2 count nowhere.
RPT_POWER_TILE_COUNTS rpt_get_power_tile_counts(const DEV_DEVICE* device,
                                                const CDB_PWR_TILE_SETTING_INFO* tile_setting_info);
