// What the fitter report's routing, tile, crosstalk and I/O rule panels read of the stand-ins: device
// element counts and I/O rules with their texts, die tile regions, block types and aggressors, the
// routing's node iteration, tile validity, log entries and the tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_ktl.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_logdb.h"
#include "testkit.h"

namespace report_inputs_test {

DEV_ELEMENT_ENUM element(int n) {
    return static_cast<DEV_ELEMENT_ENUM>(n);
}

// Validity and count are separate answers: element 290 on part 1 has a valid count of 0, while
// element 282 there has no valid count and also reads as 0. A caller that must tell these apart
// has to ask is_valid_int_enum first.
TEST(ReportInputsDevice, ElementTotalCountsAreTheDevicesOwn) {
    struct CASE {
        int part, element;
        bool valid;
        int count;
    } cases[] = {
        {1, 45, true, 400}, {1, 290, true, 0},  {1, 282, false, 0},
        {2, 282, true, 10}, {2, 283, false, 0}, {12, 262, true, 100},  // a listed resource counts too
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.element));
        const DEV_BASIC_INFO basic(static_cast<DEV_PART_ENUM>(c.part));
        const DEV_ELEMENT_DESC* desc = basic.get_element_by_enum(element(c.element));
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_TOTAL_COUNT), c.valid);
        EXPECT_EQ(desc->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT), c.count);
    }
    const DEV_ELEMENT_DESC* feeder =
        DEV_BASIC_INFO(static_cast<DEV_PART_ENUM>(1)).get_element_by_enum(element(347));
    EXPECT_TRUE(feeder->get_bool_data(1));
    EXPECT_EQ(feeder->get_string_data(2), "LAB feeder");
}

TEST(ReportInputsDevice, TheLabFeederCountIsTheDiesFeederSites) {
    // The routing usage recounts LAB feeders as the die's element-49 sites of block type 31.
    for (int part : {1, 3}) {
        SCOPED_TRACE(part);
        // The created device becomes the current one for the whole process, so each pass destroys
        // its own before the next part is created.
        ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(part)));
        DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
        // The placement data is loaded explicitly before get_place_info is asked for it.
        die->load_data(DEV_DIE_INFO_TYPE_PLACE);
        const DYGR_PLACE_INFO* place = die->get_place_info();
        ASSERT_NE(place, nullptr);
        int sites = 0;
        for (unsigned site : place->gids(element(49)))
            if (place->get_block_type(site) == 31)
                ++sites;
        const DEV_ELEMENT_DESC* feeder = device->get_basic_info()->get_element_by_enum(element(347));
        ASSERT_NE(feeder, nullptr);
        // Without this check a die with no such sites would agree with a count of 0 and the
        // comparison below would prove nothing.
        EXPECT_GT(sites, 0);
        EXPECT_EQ(feeder->get_int_data(DEV_ELEMENT_DESC_INT_TOTAL_COUNT), sites);
        DMGR_UTILITY::destroy_device();
    }
}

TEST(ReportInputsDevice, IoRulesAndTheirTexts) {
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(1)));
    const std::vector<const DEV_IO_RULE*> rules =
        DMGR_UTILITY::get_current_device()->get_pad_info()->get_io_rules();
    // Stops the test here if the count differs, since rules[3] below needs four entries.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[3]->get_io_rule_enum(), 2);
    EXPECT_EQ(rules[3]->get_string_data(0), "IO_000022");
    EXPECT_EQ(rules[3]->get_int_data(3), 3);
    EXPECT_EQ(rules[3]->get_int_data(9), -1);
    DMGR_UTILITY::destroy_device();
    // The lookup by name ignores case, and both an unknown name and an empty one give the invalid
    // value. These text functions are called after the device is destroyed, so they do not depend
    // on a current device.
    EXPECT_EQ(dstr_get_dev_io_rule_enum_by_string("io_rule_vref_sharing"), 2);
    EXPECT_EQ(dstr_get_dev_io_rule_enum_by_string("IO_RULE_NONE"), DEV_IO_RULE_INVALID);
    EXPECT_EQ(dstr_get_dev_io_rule_enum_by_string(""), DEV_IO_RULE_INVALID);
    EXPECT_EQ(dstr_get_dev_io_rule_status_enum_by_string("FAIL"), 1);
    EXPECT_EQ(dstr_get_user_string(static_cast<DEV_IO_RULE_STATUS_ENUM>(1)), "Fail");
    EXPECT_EQ(dstr_get_user_string(DEV_IO_RULE_STATUS_INVALID), "");
    EXPECT_EQ(dstr_get_user_string(static_cast<DEV_IO_RULE_AREA_ENUM>(3)), "OCT");
    EXPECT_EQ(dstr_get_user_string(static_cast<DEV_IO_RULE_CATEGORY_ENUM>(2)), "Placement");
    // A value without a text gives an empty string, as the invalid status does above.
    EXPECT_EQ(dstr_get_user_string(static_cast<DEV_IO_RULE_SEVERITY_ENUM>(4)), "");
    EXPECT_EQ(dstr_get_debug_string(static_cast<DEV_IO_RULE_ENUM>(1)), "IO_RULE_VCCIO_COMPATIBILITY");
}

TEST(ReportInputsDie, TileRegionsBlockTypesAndAggressors) {
    ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48)));
    DYGR_DIE_INFO& die = *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // The builder replaces the die's real data with a small known layout. Its 3 by 2 grid has six
    // tiles, numbered 0 to 5, which is why the highest tile id below is 5 and the map's row length
    // is 2, the second argument.
    DYGR_DIE_BUILDER builder(3, 2);
    builder.add_site(element(49), 1, 1);
    builder.add_site(element(49), 2, 0);
    // Sites are numbered from 0 in the order they were added, so this changes the second one, at
    // 2, 0.
    builder.set_site_block_type(1, 31);
    const unsigned victim = builder.add_routing_element(element(283), 0, 0);
    const unsigned aggressor = builder.add_routing_element(element(284), 1, 0);
    builder.add_aggressor(victim, aggressor);
    builder.install(die);
    const DYGR_PLACE_INFO* place = die.get_place_info();
    // A site without an explicit block type reports its element number, 49; the second reports the
    // 31 set above. Only sites 0 and 1 exist, and asking for site 2 gives 0.
    EXPECT_EQ(place->get_block_type(0), 49);
    EXPECT_EQ(place->get_block_type(1), 31);
    EXPECT_EQ(place->get_block_type(2), 0);
    const DYGR_TILE_REGION_INFO* tiles = place->get_tile_region_info();
    EXPECT_EQ(tiles->get_max_tile_id(), 5);
    EXPECT_EQ(tiles->get_tile_map_row_length(), 2);
    EXPECT_EQ(tiles->get_tile_map(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_NE(die.get_crosstalk_info(), nullptr);
    const std::vector<DYGR_AGGRESSOR_INFO>& of_victim =
        die.get_crosstalk_info()->get_aggressor_info_vector(victim);
    ASSERT_EQ(of_victim.size(), 1u);
    EXPECT_EQ(of_victim[0].get_aggressor_gid(), aggressor);
    // The relation runs one way: the victim lists its aggressor, but the aggressor does not list
    // the victim.
    EXPECT_TRUE(die.get_crosstalk_info()->get_aggressor_info_vector(aggressor).empty());
    // Crosstalk data belongs to the routing part of the die, so unloading that part makes the
    // pointer null, and a pointer or reference obtained earlier must not be used after this.
    die.unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    EXPECT_EQ(die.get_crosstalk_info(), nullptr);
    // A layout to which no aggressor was added has no crosstalk info at all, so callers must
    // expect null and not just empty lists.
    DYGR_DIE_BUILDER without(1, 1);
    without.install(die);
    EXPECT_EQ(die.get_crosstalk_info(), nullptr);
    DMGR_UTILITY::destroy_device();
}

TEST(ReportInputsRouting, NodeIterationPassesOverFreeSlotsAndStitches) {
    CDB_RE_ROUTING routing;
    const int a = routing.add_root(cdb_re_word_of_gid(5));
    const int b = routing.add_child(a, cdb_re_word_of_gid(6));
    routing.add_child(b, cdb_re_word_of_gid(7));
    // Removing b also removes the child below it, so of the first three nodes only a is left.
    routing.remove(b);
    const int c = routing.add_root(cdb_re_word_of_gid(8));
    const int d = routing.add_root(cdb_re_word_of_gid(9));
    // The stitch gets an id of its own that is_stitch recognizes, but iteration over nodes()
    // leaves it out.
    const int stitch = routing.add_stitch(c, d);
    std::vector<int> seen;
    for (int node : routing.nodes())
        seen.push_back(node);
    std::vector<int> expected = {a, c, d};
    // Slots freed by the removal may be used again, so ids need not rise in creation order.
    // Iteration goes by rising id, hence the sort before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(routing.is_stitch(stitch));
    // A node made from a gid carries it with the top bit set: gid 5 becomes 0x80000005, which is
    // negative as a signed 32-bit number.
    EXPECT_EQ(routing.get_node_id(a), static_cast<int32_t>(0x80000005u));
    EXPECT_LT(routing.get_node_id(a), 0);
    EXPECT_EQ(routing.stitched_parent(d), c);
}

TEST(ReportInputsTiles, TilesAreValidUnlessOneHasSettingMinusOneWithoutAGlobalSetting) {
    CDB_PWR_TILE_SETTING_INFO tiles;
    // With no tiles there is nothing invalid, and the three tiles made by init start out valid
    // too.
    EXPECT_TRUE(tiles.are_all_tiles_valid());
    tiles.init(3);
    EXPECT_EQ(tiles.get_num_pwr_setting_tiles(), 3u);
    EXPECT_TRUE(tiles.are_all_tiles_valid());
    tiles.set_setting(1, static_cast<CDB_PWR_TILE_SETTING_ENUM>(-1));
    EXPECT_FALSE(tiles.are_all_tiles_valid());
    // The forced setting becomes the global one and outweighs the single tile: tile 1 was set to
    // -1 and is not changed, yet the whole set counts as valid again.
    tiles.set_forced_setting(1);
    EXPECT_EQ(tiles.get_global_setting(), 1);
    EXPECT_TRUE(tiles.are_all_tiles_valid());
}

TEST(ReportInputsLog, EntriesInRecordOrderAndAnIndexOutsideIsAnInternalError) {
    ASSERT_TRUE(LOGDB_DATABASE::initialize("report_inputs", LOGDB_DB_TYPE_CMP));
    LOGDB_DATABASE::load_database();  // the loaded database stays
    LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
    ASSERT_NE(log, nullptr);
    // The kinds are recorded as 6 and then 5, so the checks below would notice entries sorted by
    // kind instead of kept in record order.
    log->add_record(6, {"a", "b"});
    log->add_record(5, {});
    EXPECT_EQ(LOGDB_DATABASE::get_database(), log);
    EXPECT_EQ(log->get_number_of_entries(), 2);
    EXPECT_EQ(log->get_entry(0).kind, 6);
    EXPECT_EQ(log->get_entry(0).strings, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log->get_entry(1).kind, 5);
    TK_INTERNAL_ERROR_TRAP trap;
    // Two entries allow the indexes 0 and 1, so 2 is the first one outside. The error text is the
    // failed condition itself.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(log->get_entry(2)), "index >= 0 && index < get_number_of_entries()");
    LOGDB_DATABASE::unload_database();
    LOGDB_DATABASE::load_database();  // no project: none
    EXPECT_EQ(LOGDB_DATABASE::get_database(), nullptr);
}

TEST(ReportInputsTokenizer, PiecesByFlagsAndCharacterSets) {
    struct CASE {
        const char* name;
        KTL_TOKENIZER tokenizer;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty pieces kept", KTL_TOKENIZER(";", true, "", "", "", false), "a;;b", {"a", "", "b"}},
        {"a final empty piece dropped", KTL_TOKENIZER(";", true, "", "", "", false), "a;b;", {"a", "b"}},
        {"a final empty piece kept", KTL_TOKENIZER(";", true, "", "", "", true), "a;b;", {"a", "b", ""}},
        {"empty pieces dropped", KTL_TOKENIZER(";,", false, "", "", "", false), ";a,,b;", {"a", "b"}},
        {"an empty text", KTL_TOKENIZER(";", true, "", "", "", true), "", {}},
        {"quotes and escapes",
         KTL_TOKENIZER(";", true, "\"", "\\", "", false),
         "\"a;b\";c\\;d",
         {"a;b", "c;d"}},
        {"trimmed", KTL_TOKENIZER(";", true, "", "", " ", false), " a ; b", {"a", "b"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry already present shows that tokenize appends to the vector and does not clear
        // it, so a caller reusing one vector must empty it first.
        std::vector<std::string> pieces = {"kept"};
        c.tokenizer.tokenize(c.text, pieces);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pieces, expected);
    }
}

}  // namespace report_inputs_test
