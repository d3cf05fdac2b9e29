/*
 * Checks how HS/LP power settings of tiles move between the chip entry and the partitions. A split
 * finds the tiles that a partition's wires and placed atoms use and copies their chip settings
 * into its routing model; a merge writes stored partition settings back to the chip and may
 * constrain them. The fixture provides a 4 x 4 die, on which split tests start from routing and a
 * register, and merge tests from vectors written by store(). The order in SetUp matters: device
 * and die come first, then the design, then routing and atoms that refer to the die.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core_ktl.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_partition_sys.h"
#include "khd_plain_mode_helper.h"
#include "khd_routing_splitter_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace khd_hslp_tiles_test {

const DEV_ELEMENT_ENUM k_h4 = static_cast<DEV_ELEMENT_ENUM>(283);
const DEV_FAMILY_ENUM k_hslp_family = static_cast<DEV_FAMILY_ENUM>(28);
const DEV_FAMILY_ENUM k_plain_family = static_cast<DEV_FAMILY_ENUM>(50);
constexpr size_t k_tiles = 16;  // a 4 x 4 die, tile x * 4 + y
constexpr auto HS = CDB_PWR_TILE_SETTING_MAX_SETTING;
constexpr auto LP = CDB_PWR_TILE_SETTING_MIN_SETTING;

// Counts instead of searching, so a test can require that a summary line was written exactly once,
// or not at all.
size_t count_lines(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text == text;
    }));
}

// Design root { a } on a 4 x 4 die of family 28 (HS/LP tiles); a's routing model holds a net of two
// horizontal routers from (0, 0) to (2, 0), and a's register sits at (2, 0).
class HSLP_TILES_TEST : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(4, 4);
        // An atom is placed by the index of its site, not by coordinates. Location 0 at (2, 0) is
        // tile 2 * 4 + 0 = 8, and location 1 at (3, 3) is tile 3 * 4 + 3 = 15.
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(290), 2, 0);  // location 0
        die.add_site(static_cast<DEV_ELEMENT_ENUM>(290), 3, 3);  // location 1
        m_left = die.add_routing_element(k_h4, 0, 0);
        m_right = die.add_routing_element(k_h4, 2, 0);
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build_design();
        m_a = &child(*m_root, "a", "u_a");
        chip().set_base_family_enum(k_hslp_family);
        chip().get_pwr_tile_setting_info().init(k_tiles);
        // Both partitions get a routing model, but only a's is filled below, so the root stands
        // for a partition that uses no tile.
        for (KHD_PARTITION* p : {m_root, m_a}) {
            KDB_PATH path(p->get_vlnv());
            path.set_model("routing");
            auto* model = new CDB_ROUTING_MODEL(path);
            model->set_routing(std::make_unique<CDB_RE_ROUTING>());
            p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
        }
        CDB_RE_ROUTING& routing = *m_a->get_routing().get_routing();
        // The routing tree stores words and not gids, so both ends are converted. The two routers
        // become parent and child, and the edge between them is what covers the tiles in between.
        routing.add_child(routing.add_root(cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_node_id(m_left))),
                          cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_node_id(m_right)));
        m_reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&m_a->get_netlist(), m_reg, iname("a|reg"));
        m_reg->set_location(290, 0);
        msg_clear_debug_lines();
    }
    // Reverse order of the setup: the device stays until the design that was built on it has been
    // torn down.
    void TearDown() override {
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }

    // Called from SetUp and virtual, so a derived fixture can choose another helper without
    // repeating the setup.
    virtual void build_design() { build(); }
    CDB_CHIP_DB_ENTRY& chip() { return m_design->get_flat().get_chip_db(); }
    CDB_PWR_TILE_SETTING_INFO& tiles() { return chip().get_pwr_tile_setting_info(); }
    void split(KHD_PARTITION& p) {
        KHD_ROUTING_SPLITTER::split_hslp_tiles(&p.get_routing(), &p, &p.get_netlist(), &chip(),
                                               KHD_SNAPSHOT::ROUTED);
    }
    // Gives the tile numbers in rising order, so they can be compared with a plain list.
    static std::vector<size_t> used_tiles(const CDB_ROUTING_MODEL& model) {
        std::vector<size_t> used;
        for (size_t i = 0; i < model.get_tile_usage()->size(); ++i)
            if ((*model.get_tile_usage())[i])
                used.push_back(i);
        return used;
    }
    // hs and lp count used tiles only, so their sum can be well below the 16 tiles of the die.
    std::string used_line(KHD_PARTITION& p, int hs, int lp) {
        return "HSLP: Partition " + p.get_instance_name()->get_short_hpath() + " used " + std::to_string(hs) +
               " HS/" + std::to_string(lp) + " LP tiles (16 total tiles)";
    }
    // The partition's stored settings: the tiles given at the setting, all used.
    void store(KHD_PARTITION& p, const std::vector<std::pair<size_t, CDB_PWR_TILE_SETTING_ENUM>>& used) {
        // Tiles not listed hold HS but are marked unused, so a merge must read the usage vector as
        // well; the setting alone does not tell a stored HS from an untouched tile.
        auto settings = std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>(k_tiles, HS);
        auto usage = std::make_unique<std::vector<bool>>(k_tiles, false);
        for (auto [tile, setting] : used) {
            (*settings)[tile] = setting;
            (*usage)[tile] = true;
        }
        p.get_routing().set_tile_settings(std::move(settings));
        p.get_routing().set_tile_usage(std::move(usage));
    }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    KHD_PARTITION* m_a = nullptr;
    CDB_ATOM_NODE* m_reg = nullptr;
    unsigned m_left = 0;
    unsigned m_right = 0;
};

// ---- split ----

TEST_F(HSLP_TILES_TEST, AFamilyWithoutTilesGetsNothingNotEvenEmptyVectors) {
    chip().set_base_family_enum(k_plain_family);
    // The pointers must stay null. Empty or zero-filled vectors would look like stored settings to
    // later steps.
    split(*m_a);
    EXPECT_EQ(static_cast<const CDB_ROUTING_MODEL&>(m_a->get_routing()).get_tile_settings(), nullptr);
    EXPECT_EQ(static_cast<const CDB_ROUTING_MODEL&>(m_a->get_routing()).get_tile_usage(), nullptr);
}

TEST_F(HSLP_TILES_TEST, APartitionThatUsesNoTileGetsZeroSettings) {
    split(*m_root);
    const CDB_ROUTING_MODEL& model = m_root->get_routing();
    ASSERT_NE(model.get_tile_settings(), nullptr);
    // The vectors still have their full size. HS has the value 0, so an unused tile and a used HS
    // tile differ only in the usage vector.
    EXPECT_EQ(*model.get_tile_settings(), std::vector<CDB_PWR_TILE_SETTING_ENUM>(k_tiles, HS));
    EXPECT_EQ(*model.get_tile_usage(), std::vector<bool>(k_tiles, false));
    EXPECT_EQ(count_lines(used_line(*m_root, 0, 0)), 1u);
}

TEST_F(HSLP_TILES_TEST, WiresAndPlacedAtomsMarkTheirTilesOnceWithTheChipSetting) {
    // The wire gives tiles 0, 4 and 8, and the register on tile 8 must not count twice. Only tile
    // 4 was set to LP, hence 2 HS and 1 LP in the summary line.
    tiles().set_setting(4, LP);
    split(*m_a);
    const CDB_ROUTING_MODEL& model = m_a->get_routing();
    // The wire between the routers covers (0,0), (1,0), (2,0); the register sits on (2,0) too.
    EXPECT_EQ(used_tiles(model), (std::vector<size_t>{0, 4, 8}));
    EXPECT_EQ((*model.get_tile_settings())[4], LP);
    EXPECT_EQ((*model.get_tile_settings())[8], HS);
    EXPECT_EQ(count_lines(used_line(*m_a, 2, 1)), 1u);

    // A placed atom on a tile of its own; an unplaced one adds nothing.
    m_reg->set_location(290, 1);
    CDB_ATOM_NODE* unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    KHD_TEST::add_new_atom(&m_a->get_netlist(), unplaced, iname("a|unplaced"));
    // The vectors of the first split are dropped, so the tiles found below come from the second
    // split alone. The wire again gives 0, 4 and 8, and the moved register adds 15.
    m_a->get_routing().set_tile_usage(nullptr);
    m_a->get_routing().set_tile_settings(nullptr);
    split(*m_a);
    EXPECT_EQ(used_tiles(m_a->get_routing()), (std::vector<size_t>{0, 4, 8, 15}));
}

TEST_F(HSLP_TILES_TEST, AForcedChipSettingIsRecordedForEveryTile) {
    // No single tile is set here. The forced setting replaces all of them, so the three used tiles
    // count as 0 HS and 3 LP.
    tiles().set_forced_setting(LP);
    split(*m_a);
    EXPECT_EQ((*static_cast<const CDB_ROUTING_MODEL&>(m_a->get_routing()).get_tile_settings())[0], LP);
    EXPECT_EQ(count_lines(used_line(*m_a, 0, 3)), 1u);
}

TEST_F(HSLP_TILES_TEST, TheTileDumpListsEveryTile) {
    // The dump is written only while this switch is on, so it has to be set before the split.
    TK_INI_SCOPE ini({{"khd_debug", "on"}});
    split(*m_a);
    const std::string file =
        khd_partition_debug_file_name(*m_a, KHD_SNAPSHOT::ROUTED, false, "HSLP_Tiles", "%s") + ".gz";
    KTL_ZIFSTREAM in;
    std::string text;
    ASSERT_TRUE(in.open(file)) << file;
    ASSERT_TRUE(in.read_all(text));
    const std::string head =
        "Legend: CDB_PWR_TILE_SETTING_MAX_SETTING: 0 CDB_PWR_TILE_SETTING_MIN_SETTING: 1\n\n"
        "Writing Tile information for Partition " +
        m_a->get_hpath() + " is partition static? 1\nTile ID: 0 is_used: 1 setting: 0\n";
    // Only the beginning is compared, up to tile 0, which the wire uses. The separate search for
    // tile 15 shows that the dump also reaches the last, unused tile.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("Tile ID: 15 is_used: 0 setting: 0\n"), std::string::npos);
}

TEST_F(HSLP_TILES_TEST, SlacksOfThePartitionsRoutingGraphEdgesAreCopied) {
    const uint32_t left = static_cast<uint32_t>(cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_node_id(m_left)));
    CDB_RE_PRESSLACK_CONTAINER chip_slacks;
    // The first entry belongs to the left router, which is in a's routing tree; the second gid is
    // in neither partition. So the root gets nothing, although the chip has two slacks, and a gets
    // just the first.
    chip_slacks.add({left, 10, 20});
    chip_slacks.add({0x80000033u, 11, 21});
    KHD_DATABASE_MODEL_UTILS::split_preserved_routing_slacks(&m_root->get_routing(), chip_slacks);
    EXPECT_EQ(m_root->get_routing().get_preserved_slacks().size(), 0u);
    EXPECT_EQ(
        count_lines(
            "size of gids_in_partition:0\n\tflat_preserved_slacks:2\n\trange_of_slacks_in_partition:0\n\t"
            "partition_preserved_slacks:0"),
        1u);

    KHD_DATABASE_MODEL_UTILS::split_preserved_routing_slacks(&m_a->get_routing(), chip_slacks);
    ASSERT_EQ(m_a->get_routing().get_preserved_slacks().size(), 1u);
    EXPECT_EQ(*m_a->get_routing().get_preserved_slacks().begin(), (CDB_RE_PRESSLACK{left, 10, 20}));
}

// ---- merge ----

TEST_F(HSLP_TILES_TEST, MergeWritesHsTilesAndConstrainsFinalPartitionsOutsidePr) {
    // The chip holds the opposite setting for both tiles, so it can be seen which of them the
    // merge overwrites.
    store(*m_a, {{1, HS}, {2, LP}});
    m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
    tiles().set_setting(1, LP);
    tiles().set_setting(2, HS);

    // Without a PR partition and without fixup: written, not constrained; LP tiles left alone.
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, false);
    EXPECT_EQ(tiles().get_setting(1), HS);
    EXPECT_TRUE(tiles().is_used(1));
    EXPECT_FALSE(tiles().is_constrained(1));
    EXPECT_EQ(tiles().get_setting(2), HS);
    EXPECT_FALSE(tiles().is_used(2));

    // With a PR partition in the design: constrained.
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, true);
    EXPECT_TRUE(tiles().is_constrained(1));
    EXPECT_FALSE(tiles().is_constrained(2));
    EXPECT_EQ(count_lines("HSLP: Partition " + m_a->get_instance_name()->get_short_hpath() +
                          " constrained 1 HS/0 LP tiles (16 total tiles)"),
              1u);

    // With fixup the LP tile is written and constrained too.
    TK_INI_SCOPE ini({{"route_fixup_load_finalize", "on"}});
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, false);
    EXPECT_EQ(tiles().get_setting(2), LP);
    EXPECT_TRUE(tiles().is_constrained(2));

    // A later partition that stores another setting for a constrained tile.
    store(*m_root, {{2, HS}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_root,
                                                                            KHD_SNAPSHOT::FINALIZED, false)),
              "Can't change the setting of a constrained tile");
}

TEST_F(HSLP_TILES_TEST, MergeUnderAForcedSettingOnlyMarksTiles) {
    store(*m_a, {{5, LP}, {6, HS}});
    m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
    // The chip-wide HS wins over the LP stored for tile 5, so no setting changes. Both tiles are
    // still marked used and, because of the switch below, constrained.
    tiles().set_forced_setting(HS);
    TK_INI_SCOPE ini({{"route_fixup_load_finalize", "on"}});
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, false);
    EXPECT_EQ(tiles().get_tile_settings(), std::vector<CDB_PWR_TILE_SETTING_ENUM>(k_tiles, HS));
    EXPECT_TRUE(tiles().is_used(5) && tiles().is_used(6));
    EXPECT_TRUE(tiles().is_constrained(5) && tiles().is_constrained(6));
}

TEST_F(HSLP_TILES_TEST, MergeChecksTheStoredVectorsAgainstTheChip) {
    // Nothing stored, or a family without tiles: nothing changes.
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, true);
    // With nothing stored, even the summary line is missing, so the merge returns before it counts
    // tiles.
    EXPECT_EQ(count_lines("HSLP: Partition " + m_a->get_instance_name()->get_short_hpath() +
                          " constrained 0 HS/0 LP tiles (16 total tiles)"),
              0u);
    // Three settings for a chip of 16 tiles: a vector of another size cannot be matched to the
    // tiles and raises an internal error.
    m_a->get_routing().set_tile_settings(std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>(3, HS));
    m_a->get_routing().set_tile_usage(std::make_unique<std::vector<bool>>(k_tiles, false));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, true)),
              "tile_settings_vec->size() == num_tiles");
    // The short vector is still stored, but now the merge passes without an error, so the family
    // is checked before the sizes.
    chip().set_base_family_enum(k_plain_family);
    KHD_DATABASE_UTILS::merge_hslp_tile_info(*m_design, *m_a, KHD_SNAPSHOT::FINALIZED, true);
}

// The merge over all partitions does nothing in unit-test mode: these tests run in a process of their own.
class HSLP_MERGE_ALL_TEST : public HSLP_TILES_TEST {
  protected:
    // Only the helper differs; die, routing and register are the ones of the base fixture.
    void build_design() override { build<KHD_PLAIN_MODE_HELPER>(); }
};

TEST_F(HSLP_MERGE_ALL_TEST, TheChipTilesAreSizedFromTheDeviceEvenWithoutRouteData) {
    // The chip has no tile information yet and the die's route data cannot be loaded: the tiles still
    // come from the device's grid, and the stored partition settings merge into them.
    tiles().init(0);
    // Tiles are emptied, route data is unloaded and any new load of it is made to fail, so the
    // size of 16 can come only from the grid.
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    store(*m_a, {{3, HS}});
    KHD_DATABASE_UTILS::merge_all_hslp_tile_info(*m_design, KHD_SNAPSHOT::FINALIZED);
    // The failure is switched off right after the call, so it affects the merge alone.
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, false);
    ASSERT_EQ(tiles().size(), k_tiles);
    EXPECT_TRUE(tiles().is_used(3));
    EXPECT_FALSE(tiles().is_used(2));
    // Place data was loaded and route data was not, so the grid size does not depend on route
    // data.
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
}

}  // namespace khd_hslp_tiles_test
