/*
 * Exercises U2B2_PORT_MAP_DB, which keeps texts under a type (0 or 1) and a key of atom id and
 * port name, and the classes around it. The first tests cover the database alone: remapping,
 * merging, filtering and relocating. Later ones cover the routing checker, the model file, the
 * location manager, and the lookup that turns stored texts into device port handles. Several tests
 * set process-wide state, such as the current device, the manager instance or the bundle
 * singleton, and take it down again at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core_err.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "on_threads.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_u2b2_cdb.h"

namespace store_u2b2_cdb_test {

using kv_test_support::on_threads;

TEST(U2b2PortMapDb, RemapDropsOrKeepsUnmappedIdsAndAnEmptyMapChangesNothing) {
    U2B2_PORT_MAP_DB db;
    db.set(0, {7, "dataa"}, "LAB.A");
    db.set(1, {7, "combout"}, "LAB.O");
    db.set(0, {9, "d"}, "FF.D");

    U2B2_PORT_MAP_DB same = db;
    same.remap_atom_ids({}, false);
    EXPECT_EQ(same.entries(0), db.entries(0));

    KTL_HASH_LITE<int, int> map;
    map.set(7, 107);
    U2B2_PORT_MAP_DB dropped = db;
    dropped.remap_atom_ids(map, false);
    EXPECT_EQ(dropped.get(0, {107, "dataa"}), "LAB.A");
    EXPECT_EQ(dropped.get(1, {107, "combout"}), "LAB.O");
    // Type 0 held ids 7 and 9; with false only the entry moved to 107 is left, so the size falls
    // from 2 to 1.
    EXPECT_EQ(dropped.size(0), 1u);
    U2B2_PORT_MAP_DB kept = db;
    kept.remap_atom_ids(map, true);
    EXPECT_EQ(kept.get(0, {9, "d"}), "FF.D");
    // A key without an entry reads as an empty string, so this shows that the old key 7 is gone
    // after the move to 107.
    EXPECT_EQ(kept.get(0, {7, "dataa"}), "");

    kept.reset();
    EXPECT_TRUE(kept.empty());

    // Ids that swap keep their entries; of two ids that meet, the entry of the larger old id stays.
    KTL_HASH_LITE<int, int> swap;
    swap.set(7, 9);
    swap.set(9, 7);
    U2B2_PORT_MAP_DB swapped = db;
    // Renaming in place, one id after the other, would take the entry of 7 to 9 and then back to 7
    // in the second step. The result has to be worked out from the old ids alone.
    swapped.remap_atom_ids(swap, false);
    EXPECT_EQ(swapped.get(0, {9, "dataa"}), "LAB.A");
    EXPECT_EQ(swapped.get(1, {9, "combout"}), "LAB.O");
    EXPECT_EQ(swapped.get(0, {7, "d"}), "FF.D");
    EXPECT_EQ(swapped.size(0), 2u);
    U2B2_PORT_MAP_DB meeting;
    meeting.set(0, {7, "d"}, "from 7");
    meeting.set(0, {9, "d"}, "from 9");
    KTL_HASH_LITE<int, int> onto_nine;
    onto_nine.set(7, 9);
    // With true, id 9 keeps its own key although the map lacks it, and 7 is sent onto the same key
    // {9, "d"}. Two entries become one, and the larger old id, 9, decides the text.
    meeting.remap_atom_ids(onto_nine, true);
    EXPECT_EQ(meeting.size(0), 1u);
    EXPECT_EQ(meeting.get(0, {9, "d"}), "from 9");
}

// Merging and setting in order give what setting each entry one by one gives: a later entry of the same
// key replaces the earlier one, wherever the keys fall among those already there.
TEST(U2b2PortMapDb, MergeAndOrderedSetsMatchSettingEachEntry) {
    using ENTRIES = std::vector<std::pair<U2B2_PORT_MAP_DB::KEY, std::string>>;
    // Both lists run in ascending key order, id first and then port name, which is the order
    // set_next is used with in the loop below.
    struct CASE {
        const char* what;
        ENTRIES before;
        ENTRIES added;
    };
    const std::vector<CASE> cases = {
        {"into nothing", {}, {{{1, "a"}, "A1"}, {{2, "a"}, "A2"}}},
        {"all after", {{{1, "a"}, "old"}}, {{{2, "a"}, "A2"}, {{3, "b"}, "B3"}}},
        {"all before", {{{5, "a"}, "old"}}, {{{1, "a"}, "A1"}, {{2, "z"}, "Z2"}}},
        {"between and on equal keys",
         {{{1, "a"}, "old1"}, {{3, "a"}, "old3"}, {{5, "a"}, "old5"}, {{7, "a"}, "old7"}},
         {{{0, "x"}, "X0"}, {{3, "a"}, "new3"}, {{4, "a"}, "A4"}, {{7, "a"}, "new7"}, {{9, "a"}, "A9"}}},
        {"same id, ports around",
         {{{2, "b"}, "old"}, {{2, "d"}, "old"}},
         {{{2, "a"}, "A"}, {{2, "c"}, "C"}, {{2, "d"}, "D"}}},
    };
    // In the fourth case ids 3 and 7 occur on both sides, so four old and five added entries give
    // seven: X0, old1, new3, A4, old5, new7 and A9.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (int type : {0, 1}) {
            // expected takes plain set calls and is the yardstick. merged, ordered and moved start
            // from the same entries and take the additions by merge, set_next and copy_or_merge;
            // source holds just the additions.
            U2B2_PORT_MAP_DB expected, merged, source, ordered, moved;
            for (const auto& [key, port] : c.before) {
                expected.set(type, key, port);
                merged.set(type, key, port);
                ordered.set(type, key, port);
                moved.set(type, key, port);
            }
            for (const auto& [key, port] : c.added) {
                expected.set(type, key, port);
                source.set(type, key, port);
                ordered.set_next(type, key, port);
            }
            merged.merge(source);
            moved.copy_or_merge({&source}, on_threads);
            EXPECT_EQ(merged.entries(type), expected.entries(type));
            EXPECT_EQ(moved.entries(type), expected.entries(type));
            EXPECT_EQ(ordered.entries(type), expected.entries(type));
            EXPECT_TRUE(merged.entries(1 - type).empty());
        }
    }
    // Out of order, set_next still replaces and places.
    U2B2_PORT_MAP_DB db;
    db.set_next(0, {5, "a"}, "first");
    db.set_next(0, {2, "a"}, "two");
    db.set_next(0, {5, "a"}, "second");
    EXPECT_EQ(db.entries(0),
              (std::map<U2B2_PORT_MAP_DB::KEY, std::string>{{{2, "a"}, "two"}, {{5, "a"}, "second"}}));
}

// Several sources at once give what copying into an empty database and merging into one that is
// not give one after the other, the relocation record included.
TEST(U2b2PortMapDb, SourcesCopiedOrMergedAtOnceAsOneAfterTheOther) {
    CDB_ATOM_NETLIST first_netlist;
    CDB_ATOM_NETLIST second_netlist;
    U2B2_PORT_MAP_DB empty_recorded;
    // This source has no entries but has been through a relocation, so what becomes of a record
    // without entries is compared too.
    empty_recorded.relocate_portmap(&first_netlist);
    U2B2_PORT_MAP_DB low;
    // Ids 10 to 59 get the texts L0 to L49. Id 30 thus holds L20, and high has the same key, so
    // the order of the sources decides which text wins.
    for (int i = 0; i < 50; ++i)
        low.set(0, {10 + i, "a"}, "L" + std::to_string(i));
    low.relocate_portmap(&second_netlist);
    low.relocate_portmap(&second_netlist);
    U2B2_PORT_MAP_DB high;
    high.set(0, {5, "z"}, "H5");
    high.set(0, {30, "a"}, "H30");
    high.set(0, {90, "a"}, "H90");
    high.set(1, {7, "o"}, "O7");
    // This key lies inside the range of big, whose ids run from 100 to 50099 and which holds
    // B20000 there. A later high must replace it in the middle of the large copy.
    high.set(0, {20100, "a"}, "H20100");
    // More entries than one piece of a copy takes.
    U2B2_PORT_MAP_DB big;
    for (int i = 0; i < 50000; ++i)
        big.set_next(0, {100 + i, "a"}, "B" + std::to_string(i));
    const U2B2_PORT_MAP_DB none;
    struct CASE {
        const char* what;
        bool base_filled;
        std::vector<const U2B2_PORT_MAP_DB*> sources;
    };
    const std::vector<CASE> cases = {
        {"into an empty base", false, {&empty_recorded, &low, &high, &none}},
        {"into a filled base", true, {&low, &high, &empty_recorded}},
        {"only empty sources", false, {&none, &empty_recorded}},
        {"later sources first", false, {&high, &low}},
        {"no sources", true, {}},
        {"a large source copied in pieces", false, {&low, &big, &high}},
        {"a large source first", true, {&big, &low, &high}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        U2B2_PORT_MAP_DB one_by_one;
        U2B2_PORT_MAP_DB at_once;
        if (c.base_filled)
            for (U2B2_PORT_MAP_DB* db : {&one_by_one, &at_once}) {
                db->set(0, {30, "a"}, "base");
                db->set(1, {3, "o"}, "base");
            }
        // The reference result. While one_by_one is empty the next source replaces it whole,
        // relocation record included; after that, sources are merged and a later one wins on equal
        // keys. With the filled base and low before high, id 30 goes from base to L20 to H30.
        for (const U2B2_PORT_MAP_DB* source : c.sources)
            if (one_by_one.empty())
                one_by_one = *source;
            else
                one_by_one.merge(*source);
        at_once.copy_or_merge(c.sources, on_threads);
        for (int type : {0, 1})
            EXPECT_EQ(at_once.entries(type), one_by_one.entries(type));
        EXPECT_EQ(at_once.get_relocated_netlist(), one_by_one.get_relocated_netlist());
        EXPECT_EQ(at_once.get_num_relocations(), one_by_one.get_num_relocations());
    }
    // Each source is left as it was.
    EXPECT_EQ(low.size(0), 50u);
    EXPECT_EQ(high.get(0, {30, "a"}), "H30");
}

TEST(U2b2PortMapDb, FilterCopiesTheEntriesOfTheNetlistsOwnAtomsOnly) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(lut);
    const int id = static_cast<int>(lut->get_id());
    U2B2_PORT_MAP_DB base;
    base.set(0, {id, "dataa"}, "A");
    base.set(1, {id, "combout"}, "O");
    // The entries of id + 1 and id - 1 sit right beside the wanted one in key order. A filter
    // whose range is off by one would copy a neighbour and make the size 2.
    base.set(0, {id + 1, "dataa"}, "other");
    base.set(0, {id - 1, "zzz"}, "other");
    U2B2_PORT_MAP_DB target;
    target.set(0, {id, "dataa"}, "stale");
    base.filter(netlist, target);
    EXPECT_EQ(target.size(0), 1u);
    EXPECT_EQ(target.get(0, {id, "dataa"}), "A");
    EXPECT_EQ(target.get(1, {id, "combout"}), "O");
}

TEST(U2b2PortMapDb, RelocationMovesSiteTextsToTheAtomsLocations) {
    // The new coordinates come from the current device, so it has to exist and its die has to be
    // filled before relocate_portmap runs.
    ASSERT_TRUE(DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48)));
    DYGR_DIE_BUILDER builder(8, 8);
    // The only site is of type 226 at X5, Y6, N2. Its type and index 0 are what set_location gives
    // the placed atom below, so that atom's texts must end up at these coordinates.
    builder.add_site(static_cast<DEV_ELEMENT_ENUM>(226), 5, 6, 2);  // location 0
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* placed = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(placed);
    netlist.add_node(unplaced);
    placed->set_location(226, 0);
    const int id = static_cast<int>(placed->get_id());
    const int other = static_cast<int>(unplaced->get_id());
    U2B2_PORT_MAP_DB db;
    db.set(0, {id, "dataa"}, "LAB_X1_Y2_N0.A");
    db.set(1, {id, "combout"}, "LAB_X1_Y2_N0");
    db.set(0, {id, "datab"}, "FF.D");                   // no site in the text
    db.set(0, {other, "dataa"}, "LAB_X1_Y2_N0.A");      // not placed
    db.set(0, {id + 1000, "dataa"}, "LAB_X1_Y2_N0.A");  // not in the netlist
    db.relocate_portmap(&netlist);
    // Only the coordinates change: LAB and the pin after the dot stay. A text without a pin, as in
    // type 1, is moved in the same way.
    EXPECT_EQ(db.get(0, {id, "dataa"}), "LAB_X5_Y6_N2.A");
    EXPECT_EQ(db.get(1, {id, "combout"}), "LAB_X5_Y6_N2");
    EXPECT_EQ(db.get(0, {id, "datab"}), "FF.D");
    EXPECT_EQ(db.get(0, {other, "dataa"}), "LAB_X1_Y2_N0.A");
    EXPECT_EQ(db.get(0, {id + 1000, "dataa"}), "LAB_X1_Y2_N0.A");
    EXPECT_EQ(db.get_relocated_netlist(), &netlist);
    EXPECT_EQ(db.get_num_relocations(), 1u);
    // Without a device the texts stay.
    DMGR_UTILITY::destroy_device();
    // The first relocation has rewritten this text, so it is put back; otherwise an unchanged
    // result could not be told from a moved one.
    db.set(0, {id, "dataa"}, "LAB_X1_Y2_N0.A");
    db.relocate_portmap(&netlist);
    EXPECT_EQ(db.get(0, {id, "dataa"}), "LAB_X1_Y2_N0.A");
}

// a drives b and c; the chip's routing decides whether both sinks are reached.
TEST(U2b2ReNetworkChecker, EveryRoutedNetMustReachEverySinkOfItsDriver) {
    CDB_CHIP_DB_ENTRY chip;
    EXPECT_FALSE(U2B2_RE_NETWORK_CHECKER(nullptr).work(true));
    auto* netlist = new CDB_ATOM_NETLIST();
    chip.set_atom_netlist(netlist);
    CDB_ATOM_NODE* a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* c = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    for (CDB_ATOM_NODE* atom : {a, b, c})
        netlist->add_node(atom);
    cdb_connect(a->get_output_term(0), b->get_input_term(0));
    cdb_connect(a->get_output_term(0), c->get_input_term(1));
    EXPECT_FALSE(U2B2_RE_NETWORK_CHECKER(&chip).work(true)) << "no routing";

    CDB_RE_ROUTING& routing = *chip.get_routing();
    // The routing is a tree of words: the driver's output is the root, the wire with gid 40 its
    // child, and the input of b a leaf. The port words are made from the same terms that
    // cdb_connect joined, so the leaf stands for a sink of the net.
    const int root = routing.add_root(routing.port_word(*a->get_output_term(0)));
    const int wire = routing.add_child(root, cdb_re_word_of_gid(40));
    routing.add_child(wire, routing.port_word(*b->get_input_term(0)));
    EXPECT_FALSE(U2B2_RE_NETWORK_CHECKER(&chip).work(true)) << "c is not reached";

    // The rest of the net continues across a stitch.
    const int half = routing.add_root(cdb_re_word_of_gid(41));
    // The second part starts at a root that is a wire, not a driver. Without the stitch nothing
    // would lead from a to c.
    routing.add_stitch(wire, half);
    routing.add_child(half, routing.port_word(*c->get_input_term(1)));
    EXPECT_TRUE(U2B2_RE_NETWORK_CHECKER(&chip).work(false));
    // The verdict and this flag are separate: work(false) returns true for the complete net, while
    // the flag reads false afterwards.
    EXPECT_FALSE(U2B2_RE_NETWORK_CHECKER::last_run_was_routed());

    // A net whose driver the netlist does not have.
    CDB_RE_PORT stale{a->get_id() + 1000, true, 0, 0};
    routing.add_root(routing.port_word(stale));
    EXPECT_FALSE(U2B2_RE_NETWORK_CHECKER(&chip).work(true));
}

TEST(U2b2MappingModel, PortMapsAndLocationsSurviveTheModelFileAndDamageIsRefused) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("u2b2_model_" + std::to_string(::getpid()) + ".u2b2"))
            .string();
    const KDB_PATH path("v/l/n/1/placed/1/u2b2_mapping");
    U2B2_MAPPING_MODEL model(path);
    model.get_port_map_db().set(0, {3, "dataa"}, "LAB_X1_Y2.A");
    model.get_port_map_db().set(1, {4, "q"}, "LAB_X1_Y2.Q");
    model.get_location_map()[4] = {1, 2, 3, 0};
    model.get_location_map()[3] = {5, 6, 7, -1};
    U2B2_MAPPING_MODEL_HANDLER handler;
    ASSERT_TRUE(handler.write_model_to_file(&model, KDB_FILE(FIO_PATH(file)), false));
    // The handler returns a raw pointer that the caller has to release, hence the unique_ptr; back
    // below only borrows from it.
    std::unique_ptr<KDB_MODEL> read(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))));
    auto* back = dynamic_cast<U2B2_MAPPING_MODEL*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_port_map_db().entries(0), model.get_port_map_db().entries(0));
    EXPECT_EQ(back->get_port_map_db().entries(1), model.get_port_map_db().entries(1));
    EXPECT_EQ(back->get_location_map(), model.get_location_map());

    // Cutting six bytes off the end leaves a file that starts out right. The reader has to throw
    // instead of handing back a model with part of its data.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 6);
    EXPECT_THROW(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))), KORVANE_EXCEPTION);
    std::filesystem::remove(file);
    EXPECT_THROW(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))), KORVANE_EXCEPTION);
}

TEST(U2b2CfgDbManager, LocationsLiveBelowTheAtomNetlistSize) {
    U2B2_CFG_DB_MANAGER::destroy_instance();
    U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::create_instance(true);
    EXPECT_FALSE(cfg->set_location(0, {1, 1, 1, 0}));
    cfg->set_atom_netlist_size(3);
    EXPECT_TRUE(cfg->set_location(2, {1, 2, 3, 0}));
    // With size 3 the valid ids are 0 to 2; the size itself and negative ids are refused and store
    // nothing, as the count of 1 below confirms.
    EXPECT_FALSE(cfg->set_location(3, {1, 2, 3, 0}));
    EXPECT_FALSE(cfg->set_location(-1, {1, 2, 3, 0}));
    EXPECT_EQ(cfg->get_location(2, false), (U2B2_COORD{1, 2, 3, 0}));
    EXPECT_EQ(cfg->get_location(1, false), U2B2_COORD());
    EXPECT_EQ(cfg->num_locations(), 1u);
    // Shrinking the size puts id 2 out of range, so its location reads as the default one, just
    // like id 1, which was not set.
    cfg->set_atom_netlist_size(2);
    EXPECT_EQ(cfg->get_location(2, false), U2B2_COORD());
    U2B2_CFG_DB_MANAGER::destroy_instance();
}

TEST(U2b2PortMapContainer, RoutingTextsNameTheDevicesPortsAndUnresolvedTextsGiveNone) {
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    DBCM_DEVICE& device = *chip.get_device();
    ASSERT_TRUE(device.read_data_file(DBCM_DEVICE::data_file_path(static_cast<DEV_PART_ENUM>(3)), nullptr))
        << device.get_data_error();
    const U2B2_PORT_MAP_CONTAINER container(nullptr, &device);
    // The last _X_Y_N group picks the instance by its coordinates, and what follows its dot is the
    // pin, which may hold dots itself, as in i0.0. The text before the group does not decide:
    // A_X5_Y5_N5_B still leads to a pin at 0, 0, 0. X-0 reads as 0.
    const struct {
        const char* text;
        const char* port;  // "" for no handle
    } cases[] = {
        {"LAB_X0_Y0_N0.i0.0", "i0.0"},
        {"LAB_X0_Y0_N0.o0.0", "o0.0"},
        {"HSSI_X7_Y0_N0.rx_serial", "rx_serial"},
        {"LAB_X0_Y0_N1.i0.0", ""},            // no intent instance at the site
        {"LAB_X0_Y0_N0.rx_serial", ""},       // a pin the instance lacks
        {"LAB_X0_Y0_N0", ""},                 // no pin
        {"LAB_X0_Y0_N0.", ""},                // an empty pin
        {"LAB.i0.0", ""},                     // no site
        {"LAB_X99999999999_Y0_N0.i0.0", ""},  // a coordinate beyond int
        {"", ""},
        {"A_X5_Y5_N5_B_X0_Y0_N0.i0.0", "i0.0"},  // the last site of the text
        {"LAB_X0_Y0_N0.i0.0_X7_Y0_N0", ""},      // a site that ends the text has no pin
        {"LAB_X7_Y0_N0.rx_serial_X0_Y0_N0.i0.0", "i0.0"},
        {"LAB_X-0_Y0_N0.i0.0", "i0.0"},
        {"LAB_X0_Y0_N0x.i0.0", ""},
        {"LAB_X_Y0_N0.i0.0", ""},
        {"LAB_X0_Y0_N0.i0.0\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DBCM_PORT_HANDLE handle = container.storage_to_value(c.text);
        EXPECT_EQ(handle.is_valid(), *c.port != '\0');
        EXPECT_EQ(device.get_port_name(handle), c.port);
    }

    // One store serves both: the texts of a logical port and the handles they name.
    U2B2_PORT_MAP_DB db;
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, {5, "o0.0"}, "LAB_X0_Y0_N0.o0.0");
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, {6, "i0.0"}, "LAB_X3_Y3_N0.i0.0");
    const U2B2_PORT_MAP_CONTAINER both(&db, &device);
    const std::vector<DBCM_PORT_HANDLE> handles = both.get({5, "o0.0"}, U2B2_PORT_MAP_TYPE_ROUTING);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(device.get_port_instance(handles[0]), dbcm_symbol("LAB_X0_Y0_N0"));
    EXPECT_EQ(db.get({6, "i0.0"}, U2B2_PORT_MAP_TYPE_ROUTING).size(), 1u);
    // The text for id 6 is stored, but no instance sits at X3, Y3, so it yields no handle rather
    // than an invalid one.
    EXPECT_TRUE(both.get({6, "i0.0"}, U2B2_PORT_MAP_TYPE_ROUTING).empty());
    EXPECT_TRUE(both.get({5, "o0.0"}, U2B2_PORT_MAP_TYPE_TIMING).empty());
    EXPECT_TRUE(U2B2_PORT_MAP_CONTAINER(&db, nullptr).get({5, "o0.0"}, U2B2_PORT_MAP_TYPE_ROUTING).empty());
}

}  // namespace store_u2b2_cdb_test

TEST(U2b2TimingUtil, MadeForTheChipEntrysBaseFamily) {
    // create_util also takes a family number, as the next test does; the cast makes the null a
    // chip entry.
    EXPECT_EQ(U2B2_TIMING_UTIL::create_util(static_cast<const CDB_CHIP_DB_ENTRY*>(nullptr)), nullptr);
    CDB_CHIP_DB_ENTRY chip;
    chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    std::unique_ptr<U2B2_TIMING_UTIL> util(U2B2_TIMING_UTIL::create_util(&chip));
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->get_base_family(), 48);
    const U2B2_LOGICAL_PORT port{7, "o9.0"};  // the logical port is the database's key
    U2B2_PORT_MAP_DB db;
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, port, "LAB_X1_Y2_N0.o9.0");
    // With the port first, get splits the stored text into its values; with the type first, it
    // returns the text as a whole.
    EXPECT_EQ(db.get(port, U2B2_PORT_MAP_TYPE_ROUTING), std::vector<std::string>{"LAB_X1_Y2_N0.o9.0"});
    // Several values, and after "|" the further ports a term has to reach, which are no values.
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, port, " A.i0.0  B.i1.0 | C.i2.0 ");
    EXPECT_EQ(db.get(port, U2B2_PORT_MAP_TYPE_ROUTING), (std::vector<std::string>{"A.i0.0", "B.i1.0"}));
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, port, "| C.i2.0");
    EXPECT_TRUE(db.get(port, U2B2_PORT_MAP_TYPE_ROUTING).empty());
}

TEST(U2b2TimingUtil, AnInputsPortHandlesAreItsValuesThenThePortsItHasToReach) {
    const DEV_PART_ENUM part = static_cast<DEV_PART_ENUM>(3);
    std::unique_ptr<U2B2_TIMING_UTIL> util(U2B2_TIMING_UTIL::create_util(28));
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(atom);
    const CDB_ATOM_ITERM* iterm = atom->get_input_term(0);
    U2B2_PORT_MAP_DB db;
    // Of the four ports, the one at X5, Y5 has no instance and is left out. X0_Y1 stands on both
    // sides of the bar and stays twice, so three handles come back, values first.
    db.set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(iterm),
           "LAB_X0_Y1_N0.i0.0 LAB_X5_Y5_N0.i0.0 | LAB_X0_Y0_N0.i0.0 LAB_X0_Y1_N0.i0.0");
    EXPECT_TRUE(util->get_iterm_port_handles(&db, iterm).empty());  // no bundle
    DBCM_CHIP chip(part);
    DBCM_DEVICE* device = chip.get_device();
    ASSERT_TRUE(device->read_data_file(DBCM_DEVICE::data_file_path(part), nullptr))
        << device->get_data_error();
    // The util is handed only the database and the term; the device behind the handles is reached
    // through this bundle. The device data is read beforehand, so the ports exist when the texts
    // are resolved.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(&chip, &netlist, &db));
    std::vector<std::string> ports;
    for (const DBCM_PORT_HANDLE handle : util->get_iterm_port_handles(&db, iterm))
        ports.push_back(device->get_port_instance(handle).str() + "." + device->get_port_name(handle));
    EXPECT_EQ(ports,
              (std::vector<std::string>{"LAB_X0_Y1_N0.i0.0", "LAB_X0_Y0_N0.i0.0", "LAB_X0_Y1_N0.i0.0"}));
    EXPECT_TRUE(util->get_iterm_port_handles(nullptr, iterm).empty());
    // The bundle was given the addresses of chip, netlist and db, so it is destroyed before these
    // locals go out of scope.
    DBCM_BUNDLE_SINGLETON::destroy_instance();
}
