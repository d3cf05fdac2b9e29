#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core_err.h"
#include "store_cdb_atom.h"
#include "store_u2b2_cdb.h"

namespace store_u2b2_cdb_test {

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
    EXPECT_EQ(dropped.size(0), 1u);
    U2B2_PORT_MAP_DB kept = db;
    kept.remap_atom_ids(map, true);
    EXPECT_EQ(kept.get(0, {9, "d"}), "FF.D");
    EXPECT_EQ(kept.get(0, {7, "dataa"}), "");

    kept.reset();
    EXPECT_TRUE(kept.empty());
}

TEST(U2b2PortMapDb, FilterCopiesTheEntriesOfTheNetlistsOwnAtomsOnly) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(lut);
    const int id = static_cast<int>(lut->get_id());
    U2B2_PORT_MAP_DB base;
    base.set(0, {id, "dataa"}, "A");
    base.set(1, {id, "combout"}, "O");
    base.set(0, {id + 1, "dataa"}, "other");
    base.set(0, {id - 1, "zzz"}, "other");
    U2B2_PORT_MAP_DB target;
    target.set(0, {id, "dataa"}, "stale");
    base.filter(netlist, target);
    EXPECT_EQ(target.size(0), 1u);
    EXPECT_EQ(target.get(0, {id, "dataa"}), "A");
    EXPECT_EQ(target.get(1, {id, "combout"}), "O");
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
    std::unique_ptr<KDB_MODEL> read(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))));
    auto* back = dynamic_cast<U2B2_MAPPING_MODEL*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_port_map_db().entries(0), model.get_port_map_db().entries(0));
    EXPECT_EQ(back->get_port_map_db().entries(1), model.get_port_map_db().entries(1));
    EXPECT_EQ(back->get_location_map(), model.get_location_map());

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
    EXPECT_FALSE(cfg->set_location(3, {1, 2, 3, 0}));
    EXPECT_FALSE(cfg->set_location(-1, {1, 2, 3, 0}));
    EXPECT_EQ(cfg->get_location(2, false), (U2B2_COORD{1, 2, 3, 0}));
    EXPECT_EQ(cfg->get_location(1, false), U2B2_COORD());
    EXPECT_EQ(cfg->num_locations(), 1u);
    cfg->set_atom_netlist_size(2);
    EXPECT_EQ(cfg->get_location(2, false), U2B2_COORD());
    U2B2_CFG_DB_MANAGER::destroy_instance();
}

}  // namespace store_u2b2_cdb_test
