// The HSLP summary (panel 67): tile counts by power setting over a die built here, the table's rows,
// and the families and chips without it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_hslp_summary.h"
#include "core/rpt_usage_summary.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_hslp_summary_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using GROUP = std::array<int, 3>;

// Replaces the builder's own layout: each entry of the map is a tile id, and row_length is the
// step used to turn a die location into an index into the map.
struct TILE_MAP {
    int row_length;
    std::vector<int> map;
};

// A 3 x 2 die (tiles x * 2 + y, 0..5) with LAB sites in tiles 0 and 5 (two in tile 5).
void install_die(const std::optional<TILE_MAP>& map = std::nullopt) {
    DYGR_DIE_BUILDER builder(3, 2);
    builder.add_site(static_cast<DEV_ELEMENT_ENUM>(226), 0, 0);
    builder.add_site(static_cast<DEV_ELEMENT_ENUM>(226), 2, 1);
    // A second site at the same place, so a count of sites would give three where the count of LAB
    // tiles has to be two.
    builder.add_site(static_cast<DEV_ELEMENT_ENUM>(226), 2, 1, 1);
    // A site of another element type in tile 2 (1 * 2 + 0). It must not make that tile a LAB tile.
    builder.add_site(static_cast<DEV_ELEMENT_ENUM>(7), 1, 0);
    if (map)
        builder.set_tile_map(map->row_length, map->map, 5);
    // Installs into the current device's own die, so a later call in the same test replaces the
    // die of the call before.
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
}

class RptHslpSummary : public RPT_REPORT_FIXTURE {
  protected:
    explicit RptHslpSummary(int part = 1) : RPT_REPORT_FIXTURE(part) {}
    // Looked up on each call and dereferenced at once, so the facade's namespace must have a chip
    // entry.
    CDB_CHIP_DB_ENTRY& chip() { return *CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section()); }
    CDB_PWR_TILE_SETTING_INFO& tiles() { return chip().get_pwr_tile_setting_info(); }
    // One setting per tile in tile order, then the ids of the used tiles. A global setting of -1
    // leaves the tiles their own settings; 0 or more overrides them all.
    void set_tiles(const std::vector<int>& settings, const std::vector<int>& used, int global) {
        // Fixes the number of tiles, so it has to come before the calls that address a tile by its
        // id. The size of the settings list thus decides whether the count fits the die.
        tiles().init(settings.size());
        for (size_t i = 0; i < settings.size(); ++i)
            tiles().set_setting(i, static_cast<CDB_PWR_TILE_SETTING_ENUM>(settings[i]));
        for (int tile : used)
            tiles().set_used(static_cast<size_t>(tile));
        tiles().set_forced_setting(global);
    }
    // One root is enough for the chip entry to count as routed, which the summary needs before it
    // gives more than its header.
    void add_routing() { chip().get_routing()->add_root(cdb_re_word_of_gid(0)); }
    // Takes ownership of the table the collector returns and copies its cells as text. Rows keep
    // their own length, so comparing the result also checks how many cells each row has: three for
    // data rows, two for the blank ones.
    std::vector<std::vector<std::string>> collect_rows() {
        RPT_DEVICE_INFO info;
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_hslp_summary());
        EXPECT_EQ(table->get_name(), "Fitter HSLP Summary");
        std::vector<std::vector<std::string>> rows;
        for (size_t r = 0; r < table->get_number_of_rows(); ++r) {
            rows.emplace_back();
            for (const RDB_TABLE_ELEMENT* cell : table->get_row(r))
                rows.back().push_back(cell->get_string());
        }
        return rows;
    }
};

class RptHslpSummaryNoTileTrait : public RptHslpSummary {
  protected:
    // Part 2 belongs to a family without tile power settings; all else in the fixture stays the
    // same.
    RptHslpSummaryNoTileTrait() : RptHslpSummary(2) {}
};

struct COUNT_CASE {
    const char* name;
    std::vector<int> settings;
    std::vector<int> used;
    int global;
    std::optional<TILE_MAP> map;
    // Each group holds the number of tiles with setting 0 (high speed), with setting 1 (low power)
    // and the total. The total also takes in setting 2, so it can be larger than the first two
    // together.
    GROUP tiles, used_tiles, lab_tiles, used_lab_tiles;
};

// Traced for settings 2, 1, 0, 0, 0, 2 with tiles 0 and 1 used: three tiles have setting 0 and one
// has setting 1, yet the total is 6. LAB tiles 0 and 5 both have setting 2, so they give 0, 0, 2.
// In the map with row length 5, the site at 0, 0 reads entry 0, the id 9, which is past tile 5,
// and the sites at 2, 1 land beyond the six entries.
const COUNT_CASE k_count_cases[] = {
    {"no low-power tile",
     {0, 0, 0, 0, 0, 0},
     {0, 5},
     -1,
     std::nullopt,
     {6, 0, 6},
     {2, 0, 2},
     {2, 0, 2},
     {2, 0, 2}},
    {"global setting 1 makes every tile low power",
     {0, 0, 0, 0, 0, 0},
     {1},
     1,
     std::nullopt,
     {0, 6, 6},
     {0, 1, 1},
     {0, 2, 2},
     {0, 0, 0}},
    {"setting 2 counts only in the totals",
     {2, 1, 0, 0, 0, 2},
     {0, 1},
     -1,
     std::nullopt,
     {3, 1, 6},
     {0, 1, 2},
     {0, 0, 2},
     {0, 0, 1}},
    {"an empty tile map has no LAB tiles",
     {0, 1, 0, 0, 0, 1},
     {},
     -1,
     TILE_MAP{2, {}},
     {4, 2, 6},
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    // Locations past the map's end and tile ids past the last tile mark no tile.
    {"outside the map or past the last tile",
     {0, 0, 0, 0, 0, 0},
     {},
     -1,
     TILE_MAP{5, {9, 1, 2, 3, 4, 5}},
     {6, 0, 6},
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    // Settings outside 0..2 count in no group.
    {"a global setting of 3 counts nowhere",
     {0, 0, 0, 0, 0, 0},
     {0},
     3,
     std::nullopt,
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"a tile setting of 7 counts nowhere",
     {7, 0, 0, 0, 0, 1},
     {0, 5},
     -1,
     std::nullopt,
     {4, 1, 5},
     {0, 1, 1},
     {0, 1, 1},
     {0, 1, 1}},
};

TEST_F(RptHslpSummary, TileCountsBySettingUseAndLabSites) {
    for (const COUNT_CASE& c : k_count_cases) {
        SCOPED_TRACE(c.name);
        // Die and tile settings are both rebuilt for each case, because the counts come from
        // matching the two by tile id.
        install_die(c.map);
        set_tiles(c.settings, c.used, c.global);
        const RPT_POWER_TILE_COUNTS counts =
            rpt_get_power_tile_counts(DMGR_UTILITY::get_current_device(), &tiles());
        // The counts are plain int[3] arrays, which EXPECT_EQ would compare by address; copying
        // them into std::array makes it compare the elements.
        auto group = [](const int(&g)[3]) { return GROUP{g[0], g[1], g[2]}; };
        EXPECT_EQ(group(counts.tiles), c.tiles);
        EXPECT_EQ(group(counts.used_tiles), c.used_tiles);
        EXPECT_EQ(group(counts.lab_tiles), c.lab_tiles);
        EXPECT_EQ(group(counts.used_lab_tiles), c.used_lab_tiles);
    }
}

TEST_F(RptHslpSummary, TileCountAndValidityAreInternalErrors) {
    install_die();
    TK_INTERNAL_ERROR_TRAP trap;
    // Five settings against a die of six tiles (highest id 5), so the count check fails.
    set_tiles({0, 0, 0, 0, 0}, {}, -1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_power_tile_counts(DMGR_UTILITY::get_current_device(), &tiles())),
              "tile_setting_info->get_num_pwr_setting_tiles() == bb_region_info->get_max_tile_id() + 1");
    // Six settings this time, so the count check passes and the -1 of tile 1 reaches the validity
    // check.
    set_tiles({0, -1, 0, 0, 0, 0}, {}, -1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_power_tile_counts(DMGR_UTILITY::get_current_device(), &tiles())),
              "tile_setting_info->are_all_tiles_valid()");
    set_tiles({0, -1, 0, 0, 0, 0}, {}, 0);  // a global setting makes the tiles valid
    // All six tiles count as setting 0, including tile 1, whose own setting is still -1.
    EXPECT_EQ(rpt_get_power_tile_counts(DMGR_UTILITY::get_current_device(), &tiles()).tiles[0], 6);
}

TEST_F(RptHslpSummary, WithoutTileSettingsOrPlacementDataNothingIsCounted) {
    install_die();
    // Settings that would give 3 high speed and 3 low power tiles, so the zeros below can come
    // only from the missing input.
    set_tiles({0, 1, 0, 1, 0, 1}, {0, 1}, -1);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Looks at all four groups in full, totals included.
    auto all_zero = [](const RPT_POWER_TILE_COUNTS& counts) {
        for (int i = 0; i < 3; ++i)
            if (counts.tiles[i] != 0 || counts.used_tiles[i] != 0 || counts.lab_tiles[i] != 0 ||
                counts.used_lab_tiles[i] != 0)
                return false;
        return true;
    };
    EXPECT_TRUE(all_zero(rpt_get_power_tile_counts(device, nullptr)));
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // Without placement data the LAB sites are unknown; the function then leaves even the plain
    // tile counts at zero instead of failing.
    die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_TRUE(all_zero(rpt_get_power_tile_counts(device, &tiles())));
    die->load_data(DEV_DIE_INFO_TYPE_PLACE);
}

TEST_F(RptHslpSummary, RowsShowTheLowPowerSplitOfAllAndOfLabTiles) {
    install_die();
    // Tiles 1, 2 and 5 are low power, which gives 3 / 6. Tiles 1 and 5 of them are used, so 2 / 3
    // is 67 % and the unused rest 1 / 3 is 33 %. Of the LAB tiles, 0 is high speed and 5 is low
    // power and used, hence 1 / 2 each and 1 / 1 used.
    set_tiles({0, 1, 1, 0, 0, 1}, {1, 5}, -1);
    add_routing();
    const std::vector<std::vector<std::string>> expected = {
        {"Resource", "Usage", "%"},
        {" ", " "},
        {"Total high speed tiles", "3 / 6", "50 %"},
        {"Total low power tiles", "3 / 6", "50 %"},
        {"    -- Used low power tiles", "2 / 3", "67 %"},
        {"    -- Unused low power tiles", "1 / 3", "33 %"},
        {" ", " "},
        {"Total high speed LAB tiles", "1 / 2", "50 %"},
        {"Total low power LAB tiles", "1 / 2", "50 %"},
        {"    -- Used low power LAB tiles", "1 / 1", "100 %"},
        {"    -- Unused low power LAB tiles", "0 / 1", "0 %"},
        {" ", " "},
    };
    EXPECT_EQ(collect_rows(), expected);
}

TEST_F(RptHslpSummary, WithoutLowPowerTilesTheUsedAndUnusedRowsStay) {
    install_die();
    set_tiles({0, 0, 0, 0, 0, 0}, {}, -1);
    add_routing();
    const std::vector<std::vector<std::string>> rows = collect_rows();
    // Stops on a short table, since the checks below index rows 3 to 5.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[3], (std::vector<std::string>{"Total low power tiles", "0 / 6", "0 %"}));
    // The denominator is the number of low power tiles, here 0, so the share shows as "--"; the
    // row above divides by all 6 tiles and can show "0 %".
    EXPECT_EQ(rows[4], (std::vector<std::string>{"    -- Used low power tiles", "0 / 0", "--"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"    -- Unused low power tiles", "0 / 0", "--"}));
}

TEST_F(RptHslpSummary, WithoutRoutingOnlyTheHeaderRowAndNothingIsFiled) {
    install_die();
    set_tiles({0, 1, 0, 0, 0, 0}, {}, -1);
    // The collector still returns a table with its header. Leaving out such a table is up to the
    // manager, as the next block shows.
    EXPECT_EQ(collect_rows().size(), 1u);
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_HSLP_SUMMARY, true, nullptr);
    }
    EXPECT_EQ(m_results->find_object_by_path("Resource Section||Fitter HSLP Summary"), nullptr);
    // Routing is the only thing that changes between the two runs, so it alone decides whether the
    // panel is filed.
    add_routing();
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_HSLP_SUMMARY, true, nullptr);
    }
    EXPECT_NE(m_results->find_object_by_path("Resource Section||Fitter HSLP Summary"), nullptr);
}

TEST_F(RptHslpSummaryNoTileTrait, AFamilyWithoutTilePowerSettingsGetsOnlyTheHeaderRow) {
    install_die();
    set_tiles({0, 1, 0, 0, 0, 0}, {}, -1);
    // With routing and a matching tile count in place, nothing but the device's family is left to
    // hold the rows back.
    add_routing();
    EXPECT_EQ(collect_rows().size(), 1u);
}

}  // namespace rpt_hslp_summary_test
