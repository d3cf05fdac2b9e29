/*
 * Checks the device data that the other code looks up by number or name: family traits, part and
 * element names, voltages, die contents, migration chains, and the messages for malformed data
 * files. The usual path runs from a part name to its enum, from there to a device, and from the
 * device to its die, whose place and route data must be loaded before they can be read.
 * DevCurrentDevice works on the shared current device and expects none to exist when it starts,
 * whereas the other tests build their own device objects or use only the managers. The
 * malformed-file test edits a temporary copy, so the real data folder stays as it is.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dsym.h"
#include "devstore_dygr.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace device_test {

DEV_FAMILY_ENUM family(int n) {
    return static_cast<DEV_FAMILY_ENUM>(n);
}
DEV_ELEMENT_ENUM element(int n) {
    return static_cast<DEV_ELEMENT_ENUM>(n);
}

TEST(DevFamilies, TraitsOfTheFamiliesTheSystemTests) {
    struct CASE {
        int family;
        int trait;
        bool has;
    };
    // Rows are family, trait and expected answer. Families 0 and 99 are not known ones; asking
    // them for a trait gives false, not an error.
    const CASE cases[] = {
        {28, 212, true},  {28, 220, true},  {48, 212, true}, {48, 220, true},  {50, 212, true},
        {50, 220, false}, {48, 42, true},   {28, 42, false}, {50, 214, true},  {28, 215, true},
        {48, 216, true},  {28, 216, false}, {15, 212, true}, {72, 212, false}, {73, 220, false},
        {0, 212, false},  {99, 212, false},
    };
    DEV_FAMILY_MANAGER families;
    for (const CASE& c : cases)
        EXPECT_EQ(families.test_trait_of(family(c.family), static_cast<DEV_FAMILY_TRAIT_ENUM>(c.trait)),
                  c.has)
            << "family " << c.family << " trait " << c.trait;
    EXPECT_FALSE(families.is_valid(DEV_FAMILY_NONE));
    EXPECT_TRUE(families.is_valid(DEV_FAMILY_GENERIC));
    EXPECT_EQ(families.get_base_family_enum(family(48)), family(48));
    // Each number in the list but 0 must be a valid family.
    for (int n : {0, 5, 8, 14, 15, 23, 28, 42, 44, 48, 50, 51, 61, 70, 72, 73})
        EXPECT_EQ(dstr_is_valid_dev_family_enum(family(n)), n != 0) << n;
}

TEST(DevStrings, FamiliesAndPartsBothWays) {
    EXPECT_EQ(dstr_get_user_string(family(28)), "Zedra Korvane");
    EXPECT_EQ(dstr_get_debug_string(family(48)), "brisko");
    // Family 50 is found under two different names. A name has to match as a whole: "Zedra" alone,
    // the first word of a family name, finds nothing.
    EXPECT_EQ(dstr_get_dev_family_enum_by_string("zedra pelorn"), family(50));
    EXPECT_EQ(dstr_get_dev_family_enum_by_string("MORVALEST"), family(50));
    EXPECT_FALSE(dstr_exists_dev_family_enum_by_string("Zedra"));
    EXPECT_EQ(dstr_get_dev_family_enum_by_string("Zedra"), DEV_FAMILY_NONE);

    DEV_PART_MANAGER parts;
    struct CASE {
        const char* name;
        int family;
    };
    const CASE named[] = {{"MORVALEST5_F1932BC2", 50}, {"BK_MINIDEV_45_PART1", 48}, {"VT6_PART1", 28},
                          {"PLX7205M31C3S2QRT", 28},   {"PLX7205M31C2S2QRT", 28},   {"PLX7316M31C3S2QRW", 28},
                          {"PLX7316M31C2S2QRW", 28}};
    for (const CASE& c : named) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dstr_exists_dev_part_enum_by_string(c.name));
        DEV_PART_ENUM part = dstr_get_dev_part_enum_by_string(c.name);
        // Real part numbers lie strictly between the invalid and the generic part. The check of
        // parts.json enforces the same range, so code may use both ends as markers.
        EXPECT_GT(part, DEV_PART_INVALID);
        EXPECT_LT(part, DEV_PART_GENERIC);
        EXPECT_EQ(dstr_get_user_string(part), c.name);
        EXPECT_EQ(parts.get_family_of(part), family(c.family));
        EXPECT_NE(parts.get_device_of(part), DEV_DEVICE_INVALID);
    }
    // "AUTO" is no part name and gives the invalid part, the same value that serves as the lower
    // bound above.
    EXPECT_EQ(dstr_get_dev_part_enum_by_string("AUTO"), DEV_PART_INVALID);
    EXPECT_EQ(dstr_get_user_string(DEV_PART_GENERIC), "");
    EXPECT_TRUE(
        parts.test_part_trait_of(dstr_get_dev_part_enum_by_string("VT6_PART1"), DEV_PART_TRAIT_PR_POF_ID));
    EXPECT_TRUE(parts.test_device_trait_of(parts.get_device_of(dstr_get_dev_part_enum_by_string("VT6_PART1")),
                                           DEV_DEVICE_TRAIT_SUPPORTS_PR));
}

// The enum value is a code, not an amount of millivolts. Value 1 has an empty text, so if 1200 mV
// were mapped to it, "1.2V" would be lost; hence the check that the two differ.
TEST(DevStrings, VoltageOneIsNoVoltageAnd1200MillivoltsHasItsOwnValue) {
    EXPECT_EQ(dstr_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(1)), "");
    const DEV_VOLTAGE_ENUM v1200 = DEV_VOLTAGE_INFO::voltage_mv_to_enum(1200);
    EXPECT_NE(v1200, static_cast<DEV_VOLTAGE_ENUM>(1));
    EXPECT_EQ(dstr_get_user_string(v1200), "1.2V");
    EXPECT_EQ(dstr_get_user_string(DEV_VOLTAGE_INFO::voltage_mv_to_enum(3300)), "3.3V");
    // An amount without its own code gives DEV_VOLTAGE_NONE; 1234 is not rounded to the nearby
    // 1200.
    EXPECT_EQ(DEV_VOLTAGE_INFO::voltage_mv_to_enum(1234), DEV_VOLTAGE_NONE);
    // A device whose banks default to 1.2 V stores that value, not the sentinel.
    EXPECT_EQ(
        dstr_get_user_string(DEV_OPERATING_CONDITIONS::get_default_voltage(static_cast<DEV_PART_ENUM>(25))),
        "1.2V");
}

TEST(DevSymbols, ElementTableInOrder) {
    const auto& elements = dsym_get_dev_element_enums();
    ASSERT_FALSE(elements.empty());
    // The generic element is the exclusive upper bound of the table and is asked for at run time,
    // so the loop needs no fixed number.
    DEV_ELEMENT_ENUM generic = dsym_get_generic_dev_element_enum();
    for (DEV_ELEMENT_ENUM e : elements) {
        EXPECT_GT(e, DEV_ELEMENT_INVALID);
        EXPECT_LT(e, generic);
    }
    DEV_ELEMENT_ENUM sclkmux = dsym_symbol_to_enum("SCLKMUX_RE");
    EXPECT_NE(sclkmux, DEV_ELEMENT_INVALID);
    EXPECT_EQ(dsym_enum_to_symbol(sclkmux), "SCLKMUX_RE");
    // An unknown symbol gives DEV_ELEMENT_INVALID, so the check on sclkmux above really proves
    // that the symbol was found.
    EXPECT_EQ(dsym_symbol_to_enum("NO_SUCH_RE"), DEV_ELEMENT_INVALID);
    EXPECT_EQ(dstr_get_debug_string(element(282)), "LAB_RE");
}

// Takes each kind of die data through the same states: not loaded, forced failure, loaded, forced
// failure while loaded, unloaded. The order matters, since each check rests on the state left by
// the step before.
TEST(DevDieData, EachKindLoadsUnlessMadeToFailAndAFailedLoadKeepsWhatWasLoaded) {
    const DEV_DEVICE device(dstr_get_dev_part_enum_by_string("VT6_PART1"));
    DYGR_DIE_INFO* die = const_cast<DEV_DEVICE&>(device).get_die_info()->get_dygr_die_info();
    ASSERT_NE(die, nullptr);
    for (const DEV_DIE_INFO_TYPE kind :
         {DEV_DIE_INFO_TYPE_PLACE, DEV_DIE_INFO_TYPE_ROUTE, DEV_DIE_INFO_TYPE_CONFIG}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(die->is_loaded(kind));
        // The switch makes load_data fail without a damaged file. It stays set until it is
        // cleared, and it is kept per kind.
        die->set_load_failure(kind, true);
        EXPECT_FALSE(die->load_data(kind, ""));
        EXPECT_FALSE(die->is_loaded(kind));
        die->set_load_failure(kind, false);
        EXPECT_TRUE(die->load_data(kind, ""));
        EXPECT_TRUE(die->is_loaded(kind));
        die->set_load_failure(kind, true);
        // False from load_data means that this call failed, not that there is no data: what was
        // loaded earlier is still there. Ask is_loaded to learn whether data is present.
        EXPECT_FALSE(die->load_data(kind, ""));
        EXPECT_TRUE(die->is_loaded(kind));
        // The failure switch is still on here, and unloading works regardless.
        die->unload_data(kind);
        EXPECT_FALSE(die->is_loaded(kind));
    }
}

TEST(DevParts, PofIdsAndTheReadyTraitOfAdvanceInformationParts) {
    const DEV_PART_MANAGER parts;
    const DEV_PART_ENUM vt6 = dstr_get_dev_part_enum_by_string("VT6_PART1");
    const DEV_PART_ENUM advance = dstr_get_dev_part_enum_by_string("VT6_ADVANCE_PART1");
    const DEV_PART_ENUM not_ready = dstr_get_dev_part_enum_by_string("PLX7316M31E3S2QRZ");
    EXPECT_EQ(parts.get_pof_id_of(vt6), 4);
    EXPECT_EQ(parts.get_pof_id_of(not_ready), 0);
    // An unknown part number gives 0, the same answer as for a known part without a pof id, so 0
    // alone does not tell the two apart.
    EXPECT_EQ(parts.get_pof_id_of(static_cast<DEV_PART_ENUM>(4000)), 0);
    EXPECT_FALSE(parts.test_part_trait_of(vt6, DEV_PART_TRAIT_NO_POF));
    // NO_POF and READY are independent: the advance part has both, while the not-ready part has
    // NO_POF only.
    EXPECT_TRUE(parts.test_part_trait_of(advance, DEV_PART_TRAIT_NO_POF));
    EXPECT_TRUE(parts.test_part_trait_of(advance, DEV_PART_TRAIT_READY));
    EXPECT_TRUE(parts.test_part_trait_of(not_ready, DEV_PART_TRAIT_NO_POF));
    EXPECT_FALSE(parts.test_part_trait_of(not_ready, DEV_PART_TRAIT_READY));
    // Two parts can share one device and still differ in traits, as NO_POF above shows, so part
    // traits must be looked up by part and not by device.
    EXPECT_EQ(parts.get_device_of(advance), parts.get_device_of(vt6));
}

TEST(DevCurrentDevice, DieWithSitesClockRegionsAndRoutingGraph) {
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
    // A refused create_device returns false; the next call then succeeds as usual.
    EXPECT_FALSE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(4000)));
    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    EXPECT_EQ(basic->get_family_enum(), family(28));
    EXPECT_EQ(basic->get_element_by_enum(element(271))->get_int_data(DEV_ELEMENT_DESC_INT_CLOCK_CATEGORY), 4);
    // An element number outside the table gives null, so a caller with an unchecked number has to
    // test the result.
    EXPECT_EQ(basic->get_element_by_enum(element(4242)), nullptr);
    EXPECT_EQ(basic->get_location_by_enum(static_cast<DEV_LOCATION_ENUM>(13))->get_int_data(1), 2);

    DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die->get_route_info(), nullptr);  // nothing loaded yet
    // After a forced failure the same call succeeds once the switch is cleared, so a failed load
    // does not block a later one.
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    EXPECT_FALSE(die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, false);
    // ASSERT is used because the rest of the test dereferences the route and place info.
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_TRUE(device->get_die_info()->is_global_id_enabled());

    const DYGR_PLACE_INFO* place = die->get_place_info();
    ASSERT_NE(place, nullptr);
    // For each site, three views must agree: the list of its type, the type stored with the site,
    // and the index by location.
    for (int type : {226, 262, 1336, 3558}) {
        SCOPED_TRACE(type);
        ASSERT_FALSE(place->gids(element(type)).empty());
        for (unsigned site : place->gids(element(type))) {
            int x = -1, y = -1;
            ASSERT_TRUE(place->get_location(site, &x, &y));
            EXPECT_EQ(place->get_block_type(site), type);
            // One cell can hold several sites, so the test looks for the site among those listed
            // there and does not expect it to be alone.
            const auto& here = place->get_location_indexes(x, y);
            EXPECT_NE(std::find(here.begin(), here.end(), site), here.end());
        }
    }
    const auto& rows =
        place->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::ROW_CLOCK);
    // There is one row clock region for each row, and region i covers row i over the full width:
    // region 2 starts at y = 2 and ends in the last column.
    ASSERT_EQ(static_cast<int>(rows.size()), place->get_num_rows());
    EXPECT_EQ(rows[2].get_lower_left_corner().y, 2);
    EXPECT_EQ(rows[2].get_upper_right_corner().x, place->get_num_cols() - 1);

    const DYGR_ROUTE_INFO* route = die->get_route_info();
    ASSERT_GT(route->size(), 0u);
    EXPECT_EQ(route->get_width(), place->get_num_cols());
    // Walks the whole graph. Index 5, for instance, must become gid 0x80000005, and get_node_id
    // must turn that back into 5.
    for (unsigned index = 0; index < route->size(); ++index) {
        unsigned gid = DYGR_ROUTE_INFO::get_global_id(index);
        EXPECT_EQ(gid, index | 0x80000000u);
        EXPECT_EQ(DYGR_ROUTE_INFO::get_node_id(gid), index);
        const DYGR_ROUTE_ELEMENT* e = route->get_route_element(gid);
        ASSERT_NE(e, nullptr);
        // Type, index and place together must lead back to this very gid, so no two elements may
        // share that key.
        EXPECT_EQ(route->get_gid(e->get_element_enum(), e->get_index(), e->get_x(), e->get_y()), gid);
        // Fan-out and fan-in are two views of the same edges: if this element drives another, it
        // must appear in the other's fan-in list.
        for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
            const auto& back = route->fanin(*it);
            EXPECT_NE(std::find(back.begin(), back.end(), gid), back.end());
        }
    }
    EXPECT_EQ(route->get_route_element(7), nullptr);  // no bit 31: not a routing gid
    // The size is one past the last index, so this gid has bit 31 set and still names no element.
    EXPECT_EQ(route->get_route_element(DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(route->size()))),
              nullptr);
    // The row clocks drive the vepi tree down to the leaves.
    const auto& row_clocks = route->gids(dsym_symbol_to_enum("SCLKMUX_RE"));
    ASSERT_EQ(static_cast<int>(row_clocks.size()), place->get_num_rows());
    // Besides the leaves, the die has one tied chain of two runs fed by a tie-off mux.
    int chain_runs = 0;
    // Goes up from each leaf (type 266) to its first driver, normally a spine (type 911), and from
    // there to the spine's own driver, which must lie in the leaf's row. The at(0) calls throw if
    // an element has no driver, so an undriven leaf fails the test too.
    for (unsigned leaf : route->gids(element(266))) {
        unsigned spine = route->fanin(leaf).at(0);
        // The two runs of the chain have the leaf type but are not driven by a 911 spine. They are
        // counted here, and the total is checked after the loop so that no other leaf can slip
        // through as an exception.
        if (route->get_route_element(spine)->get_element_enum() != element(911)) {
            ++chain_runs;
            continue;
        }
        EXPECT_EQ(route->get_route_element(route->fanin(spine).at(0))->get_y(),
                  route->get_route_element(leaf)->get_y());
    }
    EXPECT_EQ(chain_runs, 2);
    // The range must not be empty, because its first entry is dereferenced next.
    ASSERT_NE(route->get_begin_itr_vepi_hash(), route->get_end_itr_vepi_hash());
    auto pair = *route->get_begin_itr_vepi_hash();
    EXPECT_EQ(route->get_vepi_partner(pair.second), pair.first);
    int first = 0, second = 0;
    // Null is accepted for an output that the caller does not want.
    ASSERT_TRUE(route->get_element_descriptor(element(318), 0, &first, &second, nullptr));
    EXPECT_EQ(second, 2);

    // Tiles: a length-4 wire to the right spans four cells of its row; a site has its own cell.
    unsigned h4 = route->gids(element(283)).at(0);
    const DYGR_ROUTE_ELEMENT* wire = route->get_route_element(h4);
    int height = place->get_num_rows();
    EXPECT_EQ(dygr_get_tile_ids(die, h4), (std::vector<int>{wire->get_x() * height + wire->get_y(),
                                                            (wire->get_x() + 1) * height + wire->get_y(),
                                                            (wire->get_x() + 2) * height + wire->get_y(),
                                                            (wire->get_x() + 3) * height + wire->get_y()}));
    // The first wire covers columns 0 to 3. Naming a second gid adds only the cell (4,0), not all
    // the cells of that second wire, which makes five.
    EXPECT_EQ(dygr_get_tile_ids(die, h4, route->gids(element(283)).at(1), -1).size(), 5u);  // (0,0) to (4,0)
    unsigned site = place->gids(element(1336)).at(0);
    int sx = 0, sy = 0;
    place->get_location(site, &sx, &sy);
    EXPECT_EQ(dygr_get_tile_id(die, site), sx * height + sy);
    // All bits set includes bit 31, but no element has that index; the answer is -1.
    EXPECT_EQ(dygr_get_tile_id(die, 0xFFFFFFFFu), -1);

    // Black-listing is absent until the loader has set it up for this die, so code that reads it
    // earlier gets null.
    EXPECT_EQ(die->get_blacklisting(), nullptr);
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
    ASSERT_NE(die->get_blacklisting(), nullptr);
    // The black-listed location: the die's last ALM site.
    EXPECT_TRUE(die->get_blacklisting()->is_location_blacklisted(place->gids(element(644)).back()));
    EXPECT_FALSE(die->get_blacklisting()->is_location_blacklisted(0));

    // Destroying resets the current device to null, after which a device of another family can be
    // created.
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
    EXPECT_TRUE(DMGR_UTILITY::create_typical_device(family(48)));
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_family_enum(), family(48));
}

// A copy of the data folder with one file changed: the error names the file and the entry.
TEST(DevData, MalformedFilesNameTheFileAndTheEntry) {
    fs::path source = dev_data_directory();
    // The untouched folder must check out with an empty message. Otherwise a case below could
    // report an error that its own change did not cause.
    EXPECT_EQ(dev_check_data_directory(source.string()), "");
    struct CASE {
        const char* file;
        // Edits the parsed document in place; the result is written back over the copied file.
        std::function<void(nlohmann::json&)> change;
        const char* error;  // after "<folder>/"
    };
    // Entry numbers in the messages are array positions counted from 0, so a change to j[2] is
    // reported as entry 2. Messages may add the entry's name in brackets. The changes cover a
    // wrong type, a missing key, a number out of range, and references to a family, an element or
    // a place that does not exist.
    const CASE cases[] = {
        {"families.json", [](nlohmann::json& j) { j[2]["traits"] = "212"; },
         "families.json: entry 2: \"traits\" has the wrong type"},
        {"families.json", [](nlohmann::json& j) { j[1].erase("name"); },
         "families.json: entry 1: missing \"name\""},
        {"parts.json", [](nlohmann::json& j) { j[3]["id"] = 4096; },
         "parts.json: entry 3 (PLX7205M31C3S2QRT): part numbers lie strictly between DEV_PART_INVALID and "
         "DEV_PART_GENERIC"},
        {"parts.json", [](nlohmann::json& j) { j[0]["family"] = 99; },
         "parts.json: entry 0 (MORVALEST5_F1932BC2): unknown family 99"},
        {"die_kv_small.json", [](nlohmann::json& j) { j["routing"][5]["fanout"] = {100000}; },
         "die_kv_small.json: routing entry 5 (SCLKMUX_Y4): fan-out 100000 names no element"},
        {"die_kv_small.json", [](nlohmann::json& j) { j["sites"][7]["x"] = 8; },
         "die_kv_small.json: sites entry 7: location outside the grid"},
        {"die_kv_small.json", [](nlohmann::json& j) { j["routing"][0]["type"] = 4242; },
         "die_kv_small.json: routing entry 0: element type 4242 is not in the element table"},
    };
    fs::path copy = fs::temp_directory_path() / ("kv_dev_" + std::to_string(getpid()));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case starts from a fresh copy, so the damage done by the one before cannot show up
        // in its message.
        fs::remove_all(copy);
        fs::copy(source, copy);
        nlohmann::json doc = nlohmann::json::parse(std::ifstream(copy / c.file));
        c.change(doc);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the folder is checked.
        std::ofstream(copy / c.file) << doc.dump(1);
        EXPECT_EQ(dev_check_data_directory(copy.string()), copy.string() + "/" + c.error);
    }
    fs::remove_all(copy);
    fs::copy(source, copy);
    // Broken syntax cannot be made by editing a parsed document, so the text is written directly
    // and breaks off inside an object.
    std::ofstream(copy / "devices.json") << "[ {\"id\": 1, ";
    std::string error = dev_check_data_directory(copy.string());
    // rfind with position 0 tests whether the message starts with this text; whatever follows it
    // is left open.
    EXPECT_EQ(error.rfind(copy.string() + "/devices.json: not valid JSON", 0), 0u) << error;
    fs::remove_all(copy);
}

}  // namespace device_test

TEST(DevMigration, ChainPartsPackagesAndPinMappings) {
    DEV_PART_MANAGER parts;
    // A part without migration parts is its own chain; only a part whose migration data is missing has none.
    const DEV_DEVICE alone(parts.get_part_enum_by_string("KVS_PIO1_F96"));
    ASSERT_NE(alone.get_migration_info(), nullptr);
    EXPECT_EQ(alone.get_migration_info()->get_part_enum_list_in_migration_chain(),
              std::vector<DEV_PART_ENUM>{parts.get_part_enum_by_string("KVS_PIO1_F96")});
    // Position 0 in a chain is the part itself, so its pins map to themselves.
    EXPECT_EQ(alone.get_migration_info()->get_pin_mapping(0, 1), 1);
    EXPECT_EQ(DEV_DEVICE(parts.get_part_enum_by_string("KVS_PIN1_F64")).get_migration_info(), nullptr);

    DEV_DEVICE device(parts.get_part_enum_by_string("KVS_LVDS1_M64"));
    const DEV_MIGRATION_INFO* info = device.get_migration_info();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->has_nonsocket_migration());
    // The part itself first; an unknown name and a repeated part are left out.
    std::vector<DEV_PART_ENUM> chain = {parts.get_part_enum_by_string("KVS_LVDS1_M64"),
                                        parts.get_part_enum_by_string("KVS_PIO1_F64"),
                                        parts.get_part_enum_by_string("KVS_IOT1_F64")};
    // The order is part of the contract: the position j in this list is the index that the part,
    // package and pin queries below take.
    EXPECT_EQ(info->get_part_enum_list_in_migration_chain(), chain);
    ASSERT_EQ(info->get_number_of_migratable_parts(), 3);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(info->get_part_enum_of(j), chain[j]);
        // This compares addresses. The package info is the same object as the one a separately
        // made device hands out, so it is shared and not built anew for each device.
        EXPECT_EQ(info->get_pkg_info_of(j), DEV_DEVICE(chain[j]).get_pkg_info());
    }
    // Positions outside the chain, one past the end or negative, give the invalid part or null.
    EXPECT_EQ(info->get_part_enum_of(3), DEV_PART_INVALID);
    EXPECT_EQ(info->get_pkg_info_of(-1), nullptr);

    // Own pins A1..A4; PIO1 has A1, A2 (no A3, A4); IOT1 takes A3 as C1 and has no Z9.
    struct CASE {
        // j is the position in the chain, pin the index of an own pin, and mapped the matching
        // index in part j, or -1 if there is none. In {2, 2, 4} own pin 2 is A3, which the third
        // part has as C1 at index 4. In {2, 4, -1} the pin is past A4, and in {3, 0, -1} the
        // position is past the chain.
        int j, pin, mapped;
    } cases[] = {{0, 0, 0}, {0, 3, 3}, {1, 0, 0},  {1, 1, 1},  {1, 2, -1},  {1, 3, -1},
                 {2, 1, 1}, {2, 2, 4}, {2, 3, -1}, {2, 4, -1}, {2, -1, -1}, {3, 0, -1}};
    for (const CASE& c : cases)
        EXPECT_EQ(info->get_pin_mapping(c.j, c.pin), c.mapped) << c.j << "," << c.pin;

    // A chain is looked up from one part's point of view: this part stands in the three-part chain
    // above, yet its own has two. Both members share the pin numbering, so each pin maps to itself
    // and no non-socket migration is reported.
    DEV_DEVICE same_socket(parts.get_part_enum_by_string("KVS_PIO1_F64"));
    const DEV_MIGRATION_INFO* plain = same_socket.get_migration_info();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->has_nonsocket_migration());
    ASSERT_EQ(plain->get_number_of_migratable_parts(), 2);
    for (int pin = 0; pin < same_socket.get_pkg_info()->get_number_of_pins(); ++pin)
        EXPECT_EQ(plain->get_pin_mapping(1, pin), pin);
}
