/*
 * Checks how ASM_OPTION2 turns transceiver tiles into option sectors and the device's CVP flag.
 * Each test builds a device with tile(), which also registers the tile's type for the part, then
 * runs a builder and reads its maps, rows, debug lines or messages. populate_hssi_bcm_data() reads
 * the device's sectors into a map keyed by instance name; add_hssi_options() does that too, then
 * fills one row per tile position. Settings, part types and the error count are shared beyond one
 * chip, so tests that run several cases reset what the next case would see.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_option2_sector_fixture.h"
#include "asm_test_project.h"
#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "sdm/asm_option2.h"
#include "testkit.h"

namespace asm_option2_hssi_test {

using asm_option2_fixture::has_debug;

// One transceiver tile of the device: its sector, its first instance and that instance's attributes (valid
// on the intent when given).
struct TILE {
    std::string sector;
    std::string type;
    std::string instance;
    std::map<std::string, std::string> attributes;
};

// The part types and INI values set here are global, so they are cleared around each test and
// can't leak into the next one.
class AsmOption2Hssi : public asm_option2_sector_fixture::ASM_OPTION2_SECTOR_TEST {
  protected:
    void SetUp() override {
        ASM_OPTION2_SECTOR_TEST::SetUp();
        for (const char* name : {"force_cvp_on", "unpowered_hssi_list", "internal_force_all_vessa_na"})
            cfg_unset(name);
    }
    void TearDown() override {
        DEV_PART_MANAGER::clear_vessa_types_for_test();
        for (const char* name : {"force_cvp_on", "unpowered_hssi_list", "internal_force_all_vessa_na"})
            cfg_unset(name);
        ASM_OPTION2_SECTOR_TEST::TearDown();
    }
    // Asks the current chip each time, so that after fresh_chip() the types go to the new chip's
    // part.
    DEV_PART_ENUM part() { return chip()->get_part_enum(); }
    // Registers the type the part has at a position. Tests pass both "hssi_1_0" and, through
    // tile(), "HSSI_1_0"; the builder finds the type under either spelling.
    void vessa(const std::string& position, const std::string& type) {
        DEV_PART_MANAGER::set_vessa_type_for_test(part(), position, type);
    }
    // The tile's sector and instance; the part gets its type at the sector's position unless told not to.
    DBCM_INSTANCE* tile(const TILE& t, bool in_part = true) {
        // The counter runs on across tests and is not reset, so each tile gets its own location on
        // the device.
        static int place = 0;
        ++place;
        EXPECT_TRUE(device()->add_intent_instance(t.instance, "hssi", 100 + place, 0, 0));
        // The sector lists two instances but only the first is created in the netlist below. The
        // builder is expected to take one entry per sector, from the first instance.
        device()->add_sector(t.type, t.sector, {t.instance, t.instance + "_second"});
        DBCM_INSTANCE* instance = m_chip->get_impl()->add_instance(t.instance);
        for (const auto& [name, value] : t.attributes) {
            instance->set_symbol(dbcm_symbol(name), dbcm_symbol(value));
            // The value sits on the netlist instance, its validity on the intent instance. An
            // attribute left out of the TILE is therefore neither set nor valid, which is how the
            // tests reach the missing-attribute paths. The cast is needed because the getter
            // returns a const pointer.
            const_cast<DBCM_INTENT_INSTANCE*>(device()->get_intent_instance(dbcm_symbol(t.instance)))
                ->add_valid_attribute(dbcm_symbol(name));
        }
        if (in_part) {
            // The search starts at 5 to pass the underscore of a four-letter prefix. For
            // "HSSI_1_0_z1234x" the next underscores are at 6 and 8, so the position is
            // "HSSI_1_0"; "HSSI_1_0" has no third underscore and is used whole. A prefix of
            // another length would break this.
            const size_t second = t.sector.find('_', 5);
            const size_t third = t.sector.find('_', second + 1);
            vessa(t.sector.substr(0, third == std::string::npos ? t.sector.size() : third), t.type);
        }
        return instance;
    }
    // Has no CVP attributes, so the builder treats such a tile as an older one and looks for a
    // hard IP core below its instance.
    static TILE active(const std::string& sector, const std::string& instance, const char* value = "TRUE") {
        return {sector, "z1234x", instance, {{"is_active", value}}};
    }
    // An active tile that carries both CVP attributes; the builder then decides from them and not
    // from a hard IP core.
    static TILE cvp(const std::string& sector, const std::string& instance, const char* capable,
                    const char* enable) {
        return {sector,
                "z1234x",
                instance,
                {{"is_active", "TRUE"}, {"is_cvp_capable", capable}, {"is_cvp_enable", enable}}};
    }
    // The builder with the message's device and SDM entries, as the build has them.
    std::unique_ptr<ASM_OPTION2> builder() {
        auto option = make();
        option->mutable_options()->mutable_device()->mutable_sdm();
        return option;
    }
    // Flattens each row to one string, with enums as numbers, so a whole list compares in one go.
    // An empty vessa type leaves two spaces in a row, as in "1 0_0  presence 0".
    static std::vector<std::string> sector_rows(const ASM_OPTION2& option) {
        std::vector<std::string> rows;
        for (const PB::OPTIONS_SECTOR& s : option.get_options().sectors())
            rows.push_back(std::to_string(s.type()) + " " + std::to_string(s.x0()) + "_" +
                           std::to_string(s.x1()) + " " + s.vessa_type() + " presence " +
                           std::to_string(s.vessa_presence()) + " state " + std::to_string(s.vessa_state()) +
                           " compat " + std::to_string(s.vessa_compatibility()) + " cvp " +
                           std::to_string(s.cvp_enable()));
        return rows;
    }
};

TEST_F(AsmOption2Hssi, WithoutHssiSectorsSixUnpoweredTilesAreAddedInKeyOrder) {
    vessa("hssi_1_0", "z1234x");
    // The unforced pass must come first, since nothing unsets the INI variable inside the loop.
    // Forcing changes only the device's capable flag and adds a warning: the rows stay the same
    // and the count of enabled tiles is still 0.
    for (bool forced : {false, true}) {
        if (forced)
            cfg_set_on("force_cvp_on");
        msg_clear_debug_lines();
        auto option = builder();
        option->add_hssi_options();
        EXPECT_EQ(sector_rows(*option), (std::vector<std::string>{
                                            "1 0_0  presence 0 state 1 compat 0 cvp 0",
                                            "1 0_1  presence 0 state 1 compat 0 cvp 0",
                                            "1 1_0 z1234x presence 1 state 1 compat 0 cvp 0",
                                            "1 1_1  presence 0 state 1 compat 0 cvp 0",
                                            "1 2_0  presence 0 state 1 compat 0 cvp 0",
                                            "1 2_1  presence 0 state 1 compat 0 cvp 0",
                                        }));
        EXPECT_EQ(option->get_options().device().cvp_capable(), forced);
        EXPECT_EQ(has_debug("SDM_OPTION: Warning - cvp is forced on by INI variable force_cvp_on"), forced);
        EXPECT_TRUE(has_debug("SDM_OPTION:   set HSSI x0=, x1 =1,0 with unpower:1, vessa_type:z1234x"));
        EXPECT_TRUE(has_debug("SDM_OPTION: number of cvp_enabled tiles=0"));
    }
}

TEST_F(AsmOption2Hssi, AnActiveTilePowersItsPositionAndTheLongNameIsRead) {
    // The tail after the position may have any length and need not be the type: the row's type
    // still comes from the part.
    const std::string long_tail(5000, 'q');
    tile(active("HSSI_1_0_z1234x", "u_hssi_1_0_top"));
    tile(active("HSSI_2_1_" + long_tail, "u_hssi_2_1_top"));
    auto option = builder();
    option->add_hssi_options();
    const auto& bcm = option->get_hssi_bcm_data();
    ASSERT_EQ(bcm.size(), 2U);
    EXPECT_EQ(bcm.at("u_hssi_1_0_top").x0, 1);
    EXPECT_EQ(bcm.at("u_hssi_1_0_top").x1, 0);
    EXPECT_TRUE(bcm.at("u_hssi_1_0_top").m_is_active);
    EXPECT_EQ(bcm.at("u_hssi_2_1_top").x0, 2);
    EXPECT_EQ(bcm.at("u_hssi_2_1_top").x1, 1);
    // Rows are ordered by x0, then x1, with two per x0, so the index is 2 * x0 + x1: position 1_0
    // is row 2 and 2_1 is row 5. State 0 marks the powered tile, against 1 in the test above.
    EXPECT_EQ(sector_rows(*option)[2], "1 1_0 z1234x presence 1 state 0 compat 0 cvp 0");
    EXPECT_EQ(sector_rows(*option)[5], "1 2_1 z1234x presence 1 state 0 compat 0 cvp 0");
}

TEST_F(AsmOption2Hssi, SectorsThatAreNotTakenAreSkippedWithTheirDebugLine) {
    tile({"HSSI_0_0", "a1234x", "u_hssi_0_0_a", {{"is_active", "TRUE"}}});
    device()->add_sector("z1234x", "HSSI_0_1", {});
    // Passing false leaves the part without a type at 1_1, which is what makes the sector
    // unavailable.
    tile(active("HSSI_1_1", "u_hssi_1_1_a"), false);
    // The prefix match is case-sensitive, so "Hssi_2_0" is passed over like the core sector.
    // Neither has a debug line checked here; the empty map is what shows they were skipped.
    tile(active("Hssi_2_0", "u_hssi_2_0_a"));
    tile(active("core_3_4", "u_core"));
    auto option = builder();
    option->add_hssi_options();
    EXPECT_TRUE(option->get_hssi_bcm_data().empty());
    EXPECT_TRUE(has_debug("Error: SDM_OPTION: HSSI sector:HSSI_0_0 has incorrect type a1234x"));
    EXPECT_TRUE(has_debug("Error: SDM_OPTION: HSSI sector:HSSI_0_1 has no instance"));
    EXPECT_TRUE(has_debug("SDM_OPTION:     HSSI sector: HSSI_1_1 is not available in this device"));
}

TEST_F(AsmOption2Hssi, ADeviceSectorNameThatDoesNotParseStopsTheRun) {
    // "core_1" stops the run while "core_3_4" in the test above is only skipped: the name must
    // first parse as a prefix and two numbers, whatever the prefix is.
    for (const char* name : {"HSSI_X_0", "core_1", "HSSI"}) {
        // Sectors stay on a device, so without a new chip the bad name of the previous pass would
        // still be there.
        fresh_chip("hssi_names");
        device()->add_sector("z1", name, {"a"});
        auto option = builder();
        const std::string text = std::string("Error: SDM_OPTION: incorrect format or data for sector:") +
                                 name + ".  expect HSSI_n_n or HSSI_n_n_znnnnx.";
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(option->populate_hssi_bcm_data()), text) << name;
        EXPECT_TRUE(has_debug(text)) << name;
    }
}

TEST_F(AsmOption2Hssi, MissingAttributesAndDuplicatesAreInternalErrors) {
    tile({"HSSI_0_0", "z1234x", "u_hssi_0_0_a", {}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->populate_hssi_bcm_data()),
              "Error: SDM_OPTION: HSSI BCM INSTANCE u_hssi_0_0_a does not have is_active attribute.");

    fresh_chip("hssi_enable");
    // Once is_cvp_capable is valid, is_cvp_enable must be valid too. The expected text is that of
    // a failed check, not a formatted SDM_OPTION message.
    tile({"HSSI_0_0", "z1234x", "u_hssi_0_0_b", {{"is_active", "TRUE"}, {"is_cvp_capable", "TRUE"}}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->populate_hssi_bcm_data()),
              "intent->is_attribute_valid(is_cvp_enable)");

    fresh_chip("hssi_func_mode");
    DBCM_INSTANCE* legacy = tile(active("HSSI_0_0", "u_hssi_0_0_c"));
    // With no CVP attributes the builder walks down to the core and needs its func_mode, which is
    // left unset here.
    legacy->add_child_instance(dbcm_symbol("u_wrpcie_top"))->add_child_instance(dbcm_symbol("u_core16"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->populate_hssi_bcm_data()),
              "Error: SDM_OPTION: HIP CORE BCM INSTANCE: u_core16 does not have func_mode attribute.");

    fresh_chip("hssi_duplicate");
    tile(active("HSSI_0_0", "u_hssi_0_0_d"));
    // Added straight to the device because tile() would try to create the same instance again. The
    // sector names differ; the clash is on the instance name, the key of the map.
    device()->add_sector("z1234x", "HSSI_0_0_again", {"u_hssi_0_0_d"});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->populate_hssi_bcm_data()),
              "Error: SDM_OPTION: duplicate hssi_bcm_instance: u_hssi_0_0_d");
}

TEST_F(AsmOption2Hssi, AStoredTileSectorOfTheSameTypeAndPlaceIsADuplicate) {
    vessa("hssi_2_1", "z77");
    auto option = builder();
    // The row is stored before the builder adds its own. It must match the part's type as well as
    // x0 and x1, hence "z77" at 2_1 in both places; no device sector is needed to reach the check.
    PB::OPTIONS_SECTOR* stored = option->mutable_options()->add_sectors();
    stored->set_type(PB::SECTOR_HSSI);
    stored->set_x0(2);
    stored->set_x1(1);
    stored->set_vessa_type("z77");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(option->add_hssi_options()),
              "Duplicate vessa instance with same type and x0 and x1");
    EXPECT_TRUE(
        has_debug("Error: SDM_OPTION: Duplicate vessa instance with same type=z77 and x0=2 and x1=1"));
}

// A tile with x1 of 1 is not enabled, even when both attributes say TRUE. Two enabled tiles give a
// message but both stay enabled and the error count stays 0, while a tile enabled without being
// capable stays enabled and adds one error.
TEST_F(AsmOption2Hssi, CvpAttributesDecideEachTileOnceAndCountTheirErrors) {
    struct CASE {
        const char* label;
        std::vector<TILE> tiles;
        std::vector<bool> hip;  // per tile
        std::vector<unsigned> ids;
        int errors;
    };
    const CASE cases[] = {
        {"capable and enabled", {cvp("HSSI_0_0", "u_hssi_0_0_a", "TRUE", "TRUE")}, {true}, {}, 0},
        {"second row never", {cvp("HSSI_0_1", "u_hssi_0_1_a", "TRUE", "TRUE")}, {false}, {}, 0},
        {"two enabled",
         {cvp("HSSI_0_0", "u_hssi_0_0_a", "TRUE", "TRUE"), cvp("HSSI_1_0", "u_hssi_1_0_a", "TRUE", "TRUE")},
         {true, true},
         {22140},
         0},
        {"enabled but not capable", {cvp("HSSI_0_0", "u_hssi_0_0_a", "FALSE", "TRUE")}, {true}, {22124}, 1},
        {"capable, not enabled", {cvp("HSSI_0_0", "u_hssi_0_0_a", "TRUE", "FALSE")}, {false}, {}, 0},
    };
    for (const CASE& c : cases) {
        fresh_chip(c.label);
        for (const TILE& t : c.tiles)
            tile(t);
        // The count is a global that the builder adds to, so it starts from 0 for each case.
        sdm_option_error_count = 0;
        TK_MESSAGES messages;
        auto option = builder();
        option->populate_hssi_bcm_data();
        for (size_t i = 0; i < c.tiles.size(); ++i)
            EXPECT_EQ(option->get_hssi_bcm_data().at(c.tiles[i].instance).m_hip_enabled, c.hip[i]) << c.label;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all()) {
            ids.push_back(record.id);
            EXPECT_FALSE(record.report_flag) << c.label;
        }
        EXPECT_EQ(ids, c.ids) << c.label;
        EXPECT_EQ(sdm_option_error_count, c.errors) << c.label;
        if (!c.ids.empty() && c.ids[0] == 22140) {
            EXPECT_EQ(messages.all()[0].text,
                      "Invalid CVP Error: There are more than one CVP enabled tiles.");
        }
        DEV_PART_MANAGER::clear_vessa_types_for_test();
    }
}

// A tile without CVP attributes takes its state from func_mode on a known core below it, and only
// at position 0_0. At 1_0 an enabled core is turned down with the legacy debug line; a disabled or
// unknown core gives false without that line.
TEST_F(AsmOption2Hssi, OlderTilesCarryCvpThroughTheirHardIpCore) {
    struct CASE {
        const char* label;
        std::vector<const char*> path;
        const char* func_mode;
        const char* sector;
        bool hip;
        bool legacy_line;
    };
    const CASE cases[] = {
        {"hdpe16", {"xhip_block_1", "hdpe16_hip_core_inst"}, "ENABLE", "HSSI_0_0", true, false},
        {"phip2", {"xhip_block_1", "phip2_core_inst"}, "ENABLE", "HSSI_0_0", true, false},
        {"u_core16", {"u_wrpcie_top", "u_core16"}, "ENABLE", "HSSI_0_0", true, false},
        {"other position", {"u_wrpcie_top", "u_core16"}, "ENABLE", "HSSI_1_0", false, true},
        {"disabled", {"u_wrpcie_top", "u_core16"}, "DISABLE", "HSSI_0_0", false, false},
        {"no core", {"xhip_block_1", "other"}, "ENABLE", "HSSI_0_0", false, false},
    };
    for (const CASE& c : cases) {
        fresh_chip(c.label);
        DBCM_INSTANCE* instance = tile(active(c.sector, "u_legacy"));
        // Each step moves down to the new child, so func_mode lands on the last instance of the
        // path. In the "no core" case that is "other", which the builder doesn't take as a core.
        for (const char* name : c.path)
            instance = instance->add_child_instance(dbcm_symbol(name));
        instance->set_symbol(dbcm_symbol("func_mode"), dbcm_symbol(c.func_mode));
        // "other position" logs the legacy line and the case after it expects none, so old lines
        // must go first.
        msg_clear_debug_lines();
        auto option = builder();
        option->populate_hssi_bcm_data();
        EXPECT_EQ(option->get_hssi_bcm_data().at("u_legacy").m_hip_enabled, c.hip) << c.label;
        EXPECT_EQ(has_debug("SDM_OPTION:             Legacy tiles: Cvp_enable will be set to false"),
                  c.legacy_line)
            << c.label;
        DEV_PART_MANAGER::clear_vessa_types_for_test();
    }
}

TEST_F(AsmOption2Hssi, TheIniListUnpowersOnlyWellFormedPositions) {
    tile(active("HSSI_0_0", "u_hssi_0_0_a"));
    tile(active("HSSI_0_1", "u_hssi_0_1_a"));
    // The quotes around 0_0 don't keep it from matching. The entries 3_1, -1_0 and x_1 name no
    // tile of the device and are passed over without stopping the run.
    cfg_set_value("unpowered_hssi_list", "\"0_0\",3_1,-1_0,x_1 0_1x");
    msg_clear_debug_lines();
    auto option = builder();
    option->add_hssi_options();
    // This map is keyed by position in lower case, unlike the BCM map, which is keyed by instance
    // name.
    EXPECT_FALSE(option->get_hssi_option_data().at("hssi_0_0").m_is_active);
    EXPECT_FALSE(option->get_hssi_option_data().at("hssi_0_1").m_is_active);
    EXPECT_TRUE(has_debug("SDM_OPTION:        warning - INI unpowered an active hssi_0_0"));
    // "0_1x" reads 0 and 1: that tile goes too.
    EXPECT_TRUE(has_debug("SDM_OPTION:        warning - INI unpowered an active hssi_0_1"));

    fresh_chip("quoted_only");
    tile(active("HSSI_0_0", "u_hssi_0_0_b"));
    tile(active("HSSI_2_1", "u_hssi_2_1_b"));
    // The same list without its last two entries: 0_0 is unpowered again, while 2_1, which is not
    // listed, keeps its power.
    cfg_set_value("unpowered_hssi_list", "\"0_0\",3_1,-1_0");
    auto second = builder();
    second->add_hssi_options();
    EXPECT_FALSE(second->get_hssi_option_data().at("hssi_0_0").m_is_active);
    EXPECT_TRUE(second->get_hssi_option_data().at("hssi_2_1").m_is_active);
}

// The device is capable when the setting is CORE_UPDATE and an enabled tile exists, or when it is
// forced. Forcing doesn't silence the missing tile: message 20834 and its error still come.
TEST_F(AsmOption2Hssi, TheCvpSettingMeetsTheTiles) {
    struct CASE {
        const char* label;
        const char* setting;
        bool tile;
        bool forced;
        bool capable;
        std::vector<unsigned> ids;
        int errors;
    };
    const CASE cases[] = {
        {"enabled, tile", "CORE_UPDATE", true, false, true, {20835}, 0},
        {"enabled, no tile", "CORE_UPDATE", false, false, false, {20834}, 1},
        {"enabled, no tile, forced", "CORE_UPDATE", false, true, true, {20834}, 1},
        {"other, tile", "CORE_INITIALIZATION", true, false, false, {22268}, 0},
        {"off, no tile", "OFF", false, false, false, {}, 0},
    };
    for (const CASE& c : cases) {
        fresh_chip(c.label);
        if (c.tile)
            tile(cvp("HSSI_0_0", "u_hssi_0_0_a", "TRUE", "TRUE"));
        set(724, c.setting);
        if (c.forced)
            cfg_set_on("force_cvp_on");
        else
            cfg_unset("force_cvp_on");
        sdm_option_error_count = 0;
        TK_MESSAGES messages;
        auto option = builder();
        option->add_hssi_options();
        EXPECT_EQ(option->get_options().device().cvp_capable(), c.capable) << c.label;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.label;
        EXPECT_EQ(sdm_option_error_count, c.errors) << c.label;
        if (c.tile) {
            // Row 0 is position 0_0. Its own flag follows the tile and not the setting, so it is
            // set even for CORE_INITIALIZATION, where the device is not capable.
            EXPECT_TRUE(option->get_options().sectors(0).cvp_enable()) << c.label;
        }
        DEV_PART_MANAGER::clear_vessa_types_for_test();
    }
}

// No tile is added, so the switch is shown to reach the rows of unpowered positions as well;
// without it those rows have compatibility 0.
TEST_F(AsmOption2Hssi, TheIniSwitchMarksEveryTileNotApplicable) {
    cfg_set_on("internal_force_all_vessa_na");
    auto option = builder();
    option->add_hssi_options();
    for (const PB::OPTIONS_SECTOR& sector : option->get_options().sectors())
        EXPECT_EQ(sector.vessa_compatibility(), PB::VESSA_COMPATIBILITY_1);
}

TEST_F(AsmOption2Hssi, TilesAmendedTwiceOrCorruptStopTheRun) {
    tile(active("HSSI_0_0", "u_hssi_0_0_a"));
    // Both names reduce to position 0_0 but have different instances, so the map keyed by instance
    // accepts them. The clash appears only when add_hssi_options() applies the tiles to their
    // positions.
    tile(active("HSSI_0_0_zz", "u_hssi_0_0_b"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->add_hssi_options()),
              "Error: SDM_OPTION: duplicate set is_active true on: hssi_0_0 with second bcm_instance: "
              "u_hssi_0_0_b");

    fresh_chip("corrupt");
    // The first half registered a type at 0_0; it is removed so that the part has just the two
    // types set below.
    DEV_PART_MANAGER::clear_vessa_types_for_test();
    tile(active("HSSI_1_0", "u_hssi_0_0_c"));
    // The part now has a type at 0_0 while the device's only sector is at 1_0.
    vessa("hssi_0_0", "Z1234X");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(builder()->add_hssi_options()),
              "SDM_OPTION: corrupt DBCM database on HSSI");
}

}  // namespace asm_option2_hssi_test
