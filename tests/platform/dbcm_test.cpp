#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "devstore_dbcm.h"
#include "kdb_test_model.h"
#include "store_pdb.h"

namespace dbcm_test {

KDB_PATH config_path() {
    KDB_PATH path(KDB_VLNV("_compiler", "top", "_flat", "1.0"));
    path.set_snapshot("final");
    path.set_model("config");
    return path;
}

}  // namespace dbcm_test

TEST(DbcmModel, ChipsOfTheManagerSurviveTheFileAndTheManager) {
    TEST_FOLDER folder;
    std::filesystem::create_directories(folder.path());
    const KDB_PATH path = dbcm_test::config_path();
    DBCM_MODEL_HANDLER handler;
    auto* manager = new DBCM_DB_MANAGER("top");
    ASSERT_NE(manager->create_chip(static_cast<DEV_PART_ENUM>(3)), nullptr);
    EXPECT_EQ(manager->create_chip(static_cast<DEV_PART_ENUM>(4000)), nullptr);  // not in the catalogue
    DBCM_MODEL model(path, manager);
    model.get_settings()["mode"] = "x";
    KDB_FILE file(folder.path() + "/config.dbcm");
    ASSERT_TRUE(handler.write_model_to_file(&model, file, false));

    std::unique_ptr<DBCM_MODEL> back(dynamic_cast<DBCM_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_settings(), model.get_settings());
    DBCM_DB_MANAGER* rebuilt = back->get_manager();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->get_name(), "top");
    ASSERT_EQ(rebuilt->get_num_chips(), 1u);
    EXPECT_EQ(rebuilt->get_chip(0)->get_part_enum(), 3);
    EXPECT_EQ(back->get_manager(), rebuilt);

    // A manager destroyed elsewhere stops being current and leaves its chips with the model.
    DBCM_DB_MANAGER::set_instance_for_khd(manager);
    delete manager;
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(model.get_chip_parts(), std::vector<DEV_PART_ENUM>{static_cast<DEV_PART_ENUM>(3)});
    ASSERT_NE(model.get_manager(), nullptr);
    EXPECT_EQ(model.get_manager()->get_num_chips(), 1u);

    // Files of the first format, without chips, still read.
    PDB_SEGMENT segment;
    segment.begin_collection(0);
    segment.end_collection();
    pdb_write_frame(file.fullpath(), DBCM_MODEL::s_model_type_string, 1, segment.data());
    std::unique_ptr<DBCM_MODEL> old(dynamic_cast<DBCM_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->get_manager()->get_num_chips(), 0u);
}

TEST(DbcmSingletons, BundleAndPowerDownDatabaseAreOwnedUntilDestroyed) {
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    ASSERT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);

    EXPECT_EQ(DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(nullptr), "");
    EXPECT_EQ(DBCM_POWERDOWN_DB::load_pdb(""), nullptr);
    TEST_FOLDER folder;
    std::filesystem::create_directories(folder.path());
    const std::string file = folder.path() + "/p.pdn";
    EXPECT_EQ(DBCM_POWERDOWN_DB::load_pdb(file), nullptr);
    std::ofstream(file) << "x";
    DBCM_POWERDOWN_DB::store_db_singleton(DBCM_POWERDOWN_DB::load_pdb(file));
    ASSERT_NE(DBCM_POWERDOWN_DB::obtain(), nullptr);
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain()->get_path(), file);
    DBCM_POWERDOWN_DB::destroy_db_singleton();
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain(), nullptr);
}
