/*
 * Checks a device configuration store from its files up to the objects built from them. A manager
 * holds chips, a model carries the manager's chip parts and the settings through a write and a
 * read, and a chip's device takes its tree, intent instances, sectors and ports from a JSON data
 * file. The helpers write such files into a test's own folder, and tables of bad inputs pair a
 * text with the reason expected for its refusal. The current manager, the bundle and the
 * power-down database are shared by the whole process, so a test that sets one destroys it or puts
 * the earlier one back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devstore_dbcm.h"
#include "kdb_test_model.h"
#include "store_pdb.h"

namespace dbcm_test {

// Identifies the model only. The tests give the same path to the model and to the read, while the
// place on disk comes from a separate KDB_FILE in the test's folder.
KDB_PATH config_path() {
    KDB_PATH path(KDB_VLNV("_compiler", "top", "_flat", "1.0"));
    path.set_snapshot("final");
    path.set_model("config");
    return path;
}

// Writes the text to a data file of the folder; its path.
std::string write_data_file(const TEST_FOLDER& folder, const std::string& name, const std::string& text) {
    // An output stream does not create missing directories, so the folder is made first; calling
    // this again for an existing folder is harmless.
    std::filesystem::create_directories(folder.path());
    const std::string path = folder.path() + "/" + name;
    // The stream is a temporary, so the text is flushed and closed when this statement ends,
    // before a caller can read the file. Opening truncates, so a name used again in a loop holds
    // only the latest text.
    std::ofstream(path) << text;
    return path;
}

// A chain of depth entries, each under the one before: tree nodes or instances.
std::string chain(const char* section, int depth) {
    std::string text = std::string("{\"") + section + "\": [";
    for (int i = 0; i < depth; ++i) {
        text += i == 0 ? "" : ",";
        // The two sections number their parents differently. In a tree, 0 is the root and entry i
        // becomes node i + 1, so a chain of two has the parents 0 and 1. Instances count from 0
        // and use -1 for the top level, so the same chain has -1 and 0.
        if (std::string(section) == "tree")
            text +=
                "{\"parent\": " + std::to_string(i) + R"(, "type": "la_lab", "symbol": "n", "path": "p"})";
        else
            text += "{\"parent\": " + std::to_string(i - 1) + R"(, "name": "i"})";
    }
    return text + "]}";
}

}  // namespace dbcm_test

TEST(DbcmModel, ChipsOfTheManagerSurviveTheFileAndTheManager) {
    TEST_FOLDER folder;
    std::filesystem::create_directories(folder.path());
    const KDB_PATH path = dbcm_test::config_path();
    DBCM_MODEL_HANDLER handler;
    // Made with new because a model given a manager takes ownership of it. This test deletes it by
    // hand further down, which the model has to notice so as not to use or delete it again.
    auto* manager = new DBCM_DB_MANAGER("top");
    ASSERT_NE(manager->create_chip(static_cast<DEV_PART_ENUM>(3)), nullptr);
    EXPECT_EQ(manager->create_chip(static_cast<DEV_PART_ENUM>(4000)), nullptr);  // not in the catalogue
    DBCM_MODEL model(path, manager);
    model.get_settings()["mode"] = "x";
    KDB_FILE file(folder.path() + "/config.dbcm");
    ASSERT_TRUE(handler.write_model_to_file(&model, file, false));

    // The handler returns a base pointer that the caller owns; the cast gives null if the file
    // produced another kind of model, which the next check catches.
    std::unique_ptr<DBCM_MODEL> back(dynamic_cast<DBCM_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_settings(), model.get_settings());
    DBCM_DB_MANAGER* rebuilt = back->get_manager();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->get_name(), "top");
    // One chip, because the refused part 4000 left nothing behind in the manager that was written.
    ASSERT_EQ(rebuilt->get_num_chips(), 1u);
    EXPECT_EQ(rebuilt->get_chip(0)->get_part_enum(), 3);
    // Asking again gives the same manager instead of building a second one, so chip pointers taken
    // from it stay usable.
    EXPECT_EQ(back->get_manager(), rebuilt);

    // A manager destroyed elsewhere stops being current and leaves its chips with the model.
    DBCM_DB_MANAGER::set_instance_for_khd(manager);
    delete manager;
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(model.get_chip_parts(), std::vector<DEV_PART_ENUM>{static_cast<DEV_PART_ENUM>(3)});
    // With its first manager gone, the model builds another from the parts it kept: the single
    // part 3 gives one chip again.
    ASSERT_NE(model.get_manager(), nullptr);
    EXPECT_EQ(model.get_manager()->get_num_chips(), 1u);

    // Files of the first format, without chips, still read.
    PDB_SEGMENT segment;
    // The payload is a single empty collection with no chip list behind it, framed as version 1.
    // The reader has to go by the version in the frame and settle for zero chips instead of
    // reading past the data.
    segment.begin_collection(0);
    segment.end_collection();
    pdb_write_frame(file.fullpath(), DBCM_MODEL::s_model_type_string, 1, segment.data());
    std::unique_ptr<DBCM_MODEL> old(dynamic_cast<DBCM_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->get_manager()->get_num_chips(), 0u);
}

TEST(DbcmModel, RegionSetsKeptWithTheModelGoToTheFirstChipOfTheManagerItBuilds) {
    TEST_FOLDER folder;
    std::filesystem::create_directories(folder.path());
    const KDB_PATH path = dbcm_test::config_path();
    DBCM_MODEL_HANDLER handler;
    auto* manager = new DBCM_DB_MANAGER("top");
    ASSERT_NE(manager->create_chip(static_cast<DEV_PART_ENUM>(3)), nullptr);
    // The region settings carry no chip number, so a second chip is needed to show that they reach
    // chip 0 and leave this one without region sets.
    ASSERT_NE(manager->create_chip(static_cast<DEV_PART_ENUM>(2)), nullptr);
    DBCM_MODEL model(path, manager);
    // The number in the key selects the kind of region set, and blanks separate the names. A
    // trailing star marks a region as fresh and is not part of its name: "3.4.pr_b*" comes back as
    // "3.4.pr_b" with the fresh flag set, "1.2.pr_a" with it clear.
    model.get_settings()["regions.0"] = "1.2.pr_a 3.4.pr_b*";
    model.get_settings()["regions.1"] = "0.0.core";
    KDB_FILE file(folder.path() + "/config.dbcm");
    ASSERT_TRUE(handler.write_model_to_file(&model, file, false));
    std::unique_ptr<DBCM_MODEL> back(dynamic_cast<DBCM_MODEL*>(handler.read_model_from_file(path, file)));
    ASSERT_NE(back, nullptr);
    const DBCM_CHIP* chip = back->get_manager()->get_chip(0);
    ASSERT_NE(chip->get_regions(0), nullptr);
    ASSERT_EQ(chip->get_regions(0)->get_region_count(), 2);
    EXPECT_EQ(chip->get_regions(0)->get_mask_name(0), "1.2.pr_a");
    EXPECT_FALSE(chip->get_regions(0)->is_region_fresh(0));
    EXPECT_EQ(chip->get_regions(0)->get_mask_name(1), "3.4.pr_b");
    EXPECT_TRUE(chip->get_regions(0)->is_region_fresh(1));
    ASSERT_NE(chip->get_regions(1), nullptr);
    EXPECT_EQ(chip->get_regions(1)->get_mask_name(0), "0.0.core");
    EXPECT_EQ(back->get_manager()->get_chip(1)->get_regions(0), nullptr);
    // Without the settings the chip has no region sets.
    DBCM_MODEL bare(path);
    // This model gets no manager, only the parts to build one from, so the chip exists while the
    // region settings are absent. That separates a missing setting from a missing chip.
    bare.set_stored_chip_parts({static_cast<DEV_PART_ENUM>(3)});
    EXPECT_EQ(bare.get_manager()->get_chip(0)->get_regions(0), nullptr);
    EXPECT_EQ(bare.get_manager()->get_chip(0)->get_regions(1), nullptr);
}

TEST(DbcmSingletons, BundleAndPowerDownDatabaseAreOwnedUntilDestroyed) {
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    // The singleton takes the bundle over, so the test does not delete it; destroy_instance ends
    // its life and get_bundle returns null again.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    ASSERT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);

    EXPECT_EQ(DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(nullptr), "");
    EXPECT_EQ(DBCM_POWERDOWN_DB::load_pdb(""), nullptr);
    TEST_FOLDER folder;
    std::filesystem::create_directories(folder.path());
    const std::string file = folder.path() + "/p.pdn";
    // The path is well formed but the file does not exist yet, which gives null just as the empty
    // path does. Once the file is there, the single character written next is enough for a load.
    EXPECT_EQ(DBCM_POWERDOWN_DB::load_pdb(file), nullptr);
    std::ofstream(file) << "x";
    // Loading only returns an object; storing it is what makes obtain find it. The store takes
    // ownership, so destroy_db_singleton is the matching release.
    DBCM_POWERDOWN_DB::store_db_singleton(DBCM_POWERDOWN_DB::load_pdb(file));
    ASSERT_NE(DBCM_POWERDOWN_DB::obtain(), nullptr);
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain()->get_path(), file);
    DBCM_POWERDOWN_DB::destroy_db_singleton();
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain(), nullptr);
}

TEST(DbcmChip, VirtualSectionsListInOrderAndALoadTakesTheLastOfTheName) {
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    EXPECT_EQ(chip.get_vsections(), nullptr);
    DBCM_VSECTIONS* store = chip.create_vsections();
    ASSERT_NE(store, nullptr);
    // Creating again returns the existing store, so sections already added are not lost.
    EXPECT_EQ(chip.create_vsections(), store);
    store->add("OPTIONS", 1, 10, "first", true);
    store->add("PR_OPTIONS", 1, 11, "pr", false);
    // Same name and same numbers as the first entry, but other bytes. Adding neither replaces nor
    // merges: both entries stay in the list, and only the lookup by name prefers the later one.
    store->add("OPTIONS", 1, 10, "second", true);

    const std::vector<DBCM_VSECTION>& list = store->list();
    ASSERT_EQ(list.size(), 3u);
    const struct {
        const char* name;
        int first, second;
        const char* bytes;
        bool flag;
    } expected[] = {{"OPTIONS", 1, 10, "first", true},
                    {"PR_OPTIONS", 1, 11, "pr", false},
                    {"OPTIONS", 1, 10, "second", true}};
    for (size_t i = 0; i < list.size(); ++i) {
        // Adds the index to a failure message, since the checks below read the same for each
        // entry.
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].first, expected[i].first);
        EXPECT_EQ(list[i].second, expected[i].second);
        EXPECT_EQ(list[i].bytes, expected[i].bytes);
        EXPECT_EQ(list[i].flag, expected[i].flag);
    }
    // The result points into the list itself, not at a copy. As the list is a vector, a later add
    // may move its entries, so such a pointer should not be kept across one.
    EXPECT_EQ(store->find_last("OPTIONS"), &list[2]);
    EXPECT_EQ(store->find_last("OPTIONS")->bytes, "second");
    EXPECT_EQ(store->find_last("PR_OPTIONS"), &list[1]);
    EXPECT_EQ(store->find_last("HANDOFF"), nullptr);
}

TEST(DbcmChip, RegionsOfBothKindsAndTheRecordedCopyOfBorrowedBits) {
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    EXPECT_EQ(chip.get_regions(0), nullptr);
    chip.create_regions(0)->add_region("x.y.pr_a", true);
    // The second create_regions(0) returns the set made by the first, which is why the count below
    // is 2 and not 1. Kind 1 has a set of its own, with indices starting at 0 again.
    chip.create_regions(0)->add_region("x.y.pr_b", false);
    chip.create_regions(1)->add_region("x.y.ed", false);
    ASSERT_NE(chip.get_regions(0), nullptr);
    EXPECT_EQ(chip.get_regions(0)->get_region_count(), 2);
    EXPECT_EQ(chip.get_regions(0)->get_mask_name(1), "x.y.pr_b");
    EXPECT_TRUE(chip.get_regions(0)->is_region_fresh(0));
    EXPECT_FALSE(chip.get_regions(0)->is_region_fresh(1));
    EXPECT_EQ(chip.get_regions(1)->get_mask_name(0), "x.y.ed");
    // An index past the end gives an empty name instead of failing; the set of kind 1 has only
    // index 0.
    EXPECT_EQ(chip.get_regions(1)->get_mask_name(5), "");

    chip.copy_borrowed_bits_to_lent_bits(4);
    EXPECT_EQ(chip.get_borrowed_bit_copies(), std::vector<int>{4});
}

TEST(DbcmChip, TreeChildrenAreTheBlockTypes) {
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    DBCM_DEVICE* device = chip.get_device();
    // Setting the block types fills the tree: each type becomes a child of the root in table
    // order, with the path made of the type and "_0". So children[0] is la_lab_0 and children[1]
    // is the hssi_tile.
    device->set_block_types({"la_lab", "hssi_tile"});
    const DBCM_TREE& tree = device->get_tree();
    const std::vector<DBCM_TREE::NODE> children = tree.get_children(DBCM_TREE::ROOT);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(tree.get_type(children[1]), dbcm_symbol("hssi_tile"));
    EXPECT_EQ(tree.get_path(children[0]), "la_lab_0");
    // Node and instance meet through the name la_lab_0. The second node has no instance of its
    // name, so the chip returns null for it although the node exists.
    chip.get_impl()->add_instance("la_lab_0");
    EXPECT_NE(chip.get_instance(children[0]), nullptr);
    EXPECT_EQ(chip.get_instance(children[1]), nullptr);
    // A node number the tree does not have yields no children, so callers can walk the tree
    // without checking the number first.
    EXPECT_TRUE(tree.get_children(99).empty());
}

TEST(DbcmManager, ANamedInstanceBecomesCurrentAndTheProcessKeepsIt) {
    // Remembered because create_instance changes the current manager for the whole process; it is
    // put back before the test ends.
    DBCM_DB_MANAGER* before = DBCM_DB_MANAGER::get_instance();
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::create_instance("korvane_bsg_instance");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->get_name(), "korvane_bsg_instance");
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), manager);
    EXPECT_FALSE(manager->is_held_by_model());
    DBCM_CHIP* chip = manager->read_or_create_chip(static_cast<DEV_PART_ENUM>(3));
    ASSERT_NE(chip, nullptr);
    // A part has at most one chip through this call: the second request finds the first chip, and
    // the count stays at 1.
    EXPECT_EQ(manager->read_or_create_chip(static_cast<DEV_PART_ENUM>(3)), chip);
    EXPECT_EQ(manager->get_num_chips(), 1u);
    manager->load_asm_data();
    EXPECT_EQ(manager->get_asm_data_loads(), 1);
    DBCM_DB_MANAGER::set_instance_for_khd(before);
    // Switching the current manager does not destroy the previous one. No model holds it and the
    // test does not delete it, so it goes on living in the process.
    EXPECT_TRUE(DBCM_DB_MANAGER::is_alive(manager));
}

TEST(DbcmManager, IsAliveUntilDestroyed) {
    auto* manager = new DBCM_DB_MANAGER("top");
    EXPECT_TRUE(DBCM_DB_MANAGER::is_alive(manager));
    {
        // The model owns the manager from here on, and the end of this block destroys both.
        DBCM_MODEL model(dbcm_test::config_path(), manager);
        EXPECT_TRUE(manager->is_held_by_model());
    }
    // The pointer dangles by now, so is_alive must decide from the address alone, without reading
    // the object. That is what lets holders of an old pointer ask before using it.
    EXPECT_FALSE(DBCM_DB_MANAGER::is_alive(manager));
    EXPECT_FALSE(DBCM_DB_MANAGER::is_alive(nullptr));
}

TEST(DbcmInstance, TypeChildrenAttributesAndPortsByClass) {
    DBCM_INSTANCE lab(dbcm_symbol("LAB_X2_Y0"));
    // A type that was never set reads as the null symbol, so a caller can tell it from a real
    // type.
    EXPECT_EQ(lab.get_type(), KSYM());
    lab.set_type(dbcm_symbol("lab"));
    EXPECT_EQ(lab.get_type(), dbcm_symbol("lab"));

    EXPECT_EQ(lab.get_child_instance(dbcm_symbol("alm0")), nullptr);
    DBCM_INSTANCE* alm = lab.add_child_instance(dbcm_symbol("alm0"));
    EXPECT_EQ(lab.add_child_instance(dbcm_symbol("alm0")), alm);  // made once
    EXPECT_EQ(lab.get_child_instance(dbcm_symbol("alm0")), alm);
    EXPECT_EQ(alm->get_name(), dbcm_symbol("alm0"));
    alm->set_symbol(dbcm_symbol("lut_mode"), dbcm_symbol("six_input"));
    EXPECT_TRUE(alm->has_parameter(dbcm_symbol("lut_mode")));
    EXPECT_EQ(alm->get_symbol(dbcm_symbol("lut_mode")), dbcm_symbol("six_input"));
    EXPECT_FALSE(alm->has_parameter(dbcm_symbol("no_such")));  // not valid: the null symbol
    EXPECT_EQ(alm->get_symbol(dbcm_symbol("no_such")), KSYM());

    IHC_BLOCK& ports = lab.get_ihc_block();
    // A class without ports has equal begin and end ids, so a loop over it runs zero times and
    // needs no special case.
    EXPECT_EQ(ports.begin_port_id(1), ports.end_port_id(1));
    ASSERT_TRUE(ports.add_port(1, "datain", IHC_PORT::INPUT));
    ASSERT_TRUE(ports.add_port(1, "clk", IHC_PORT::INPUT));
    ASSERT_TRUE(ports.add_port(3, "dataout", IHC_PORT::OUTPUT));
    ASSERT_TRUE(ports.add_port(3, "io", IHC_PORT::INOUT));
    // Ids run on across the classes: datain 0, clk 1, dataout 2, io 3. Class 1 covers 0 up to but
    // not including 2; another port of it would get id 4 and tear that range apart, so ports have
    // to be added class by class.
    EXPECT_FALSE(ports.add_port(1, "late", IHC_PORT::INPUT));  // class 1's ids stay one range
    // Only the classes 1 to 3 exist, so 4 is refused whatever the order of adding.
    EXPECT_FALSE(ports.add_port(4, "other", IHC_PORT::INPUT));
    const struct {
        int port_class;
        std::vector<std::string> names;
    } classes[] = {{1, {"datain", "clk"}}, {2, {}}, {3, {"dataout", "io"}}};
    for (const auto& c : classes) {
        std::vector<std::string> names;
        for (int id = ports.begin_port_id(c.port_class); id != ports.end_port_id(c.port_class); ++id)
            names.push_back(ports.get_port_from_id(id)->get_name());
        EXPECT_EQ(names, c.names) << c.port_class;
    }
    EXPECT_TRUE(ports.get_port_from_id(0)->is_input());
    EXPECT_TRUE(ports.get_port_from_id(2)->is_output());
    // Class 3 holds both dataout and io, so the direction has to be asked of the port and cannot
    // be derived from its class.
    EXPECT_TRUE(ports.get_port_from_id(3)->is_inout());
    EXPECT_EQ(ports.get_port_from_id(4), nullptr);
    EXPECT_EQ(ports.get_port_from_id(-1), nullptr);
}

TEST(DbcmDeviceData, TheDieDataFileGivesTreeIntentInstancesSectorsPortsAndInstances) {
    DBCM_DB_MANAGER manager("dbcm_data");
    const DBCM_CHIP* chip = manager.create_chip(static_cast<DEV_PART_ENUM>(3));
    ASSERT_NE(chip, nullptr);
    const DBCM_DEVICE& device = *chip->get_device();
    // Creating the chip through the manager has already read the data file of its part; an empty
    // error text means that it was accepted.
    EXPECT_EQ(device.get_data_error(), "");

    // The root's children are the block-type table; a node may have children of its own.
    const DBCM_TREE& tree = device.get_tree();
    const std::vector<DBCM_TREE::NODE> roots = tree.get_children(DBCM_TREE::ROOT);
    ASSERT_EQ(roots.size(), device.get_block_types().size());
    EXPECT_EQ(tree.get_type(roots[3]), dbcm_symbol("hssi_tile"));
    ASSERT_EQ(tree.get_children(roots[0]).size(), 6u);  // la_mlab_1, then the intent instances' nodes
    const DBCM_TREE::NODE nested = tree.get_children(roots[0])[0];
    EXPECT_EQ(tree.get_type(nested), dbcm_symbol("la_mlab"));
    EXPECT_EQ(tree.get_symbol(nested), dbcm_symbol("la_mlab_1"));
    EXPECT_EQ(tree.get_path(nested), "la_lab_0.la_mlab_1");

    // Intent instances by name and by place; the flag; valid attributes; locations in four fields.
    const KSYM lab = dbcm_symbol("LAB_X0_Y0_N0");
    EXPECT_TRUE(device.instance_exists(lab));
    EXPECT_FALSE(device.instance_exists(dbcm_symbol("LAB_X5_Y5_N0")));
    // Place and name lead to the same object, not to equal copies; a place that differs only in z,
    // as below, finds nothing.
    ASSERT_EQ(device.get_intent_instance(0, 0, 0), device.get_intent_instance(lab));
    EXPECT_EQ(device.get_intent_instance(0, 0, 0)->get_type(), dbcm_symbol("la_lab"));
    EXPECT_EQ(device.get_intent_instance(0, 0, 1), nullptr);
    EXPECT_FALSE(device.is_flagged_instance(lab));
    EXPECT_TRUE(device.is_flagged_instance(dbcm_symbol("LAB_X0_Y1_N0")));
    // A name the device does not know counts as not flagged, so false alone does not prove that
    // the instance exists.
    EXPECT_FALSE(device.is_flagged_instance(dbcm_symbol("LAB_X5_Y5_N0")));
    EXPECT_TRUE(device.get_intent_instance(lab)->is_attribute_valid(dbcm_symbol("lab_clk_sel")));
    EXPECT_FALSE(device.get_intent_instance(lab)->is_attribute_valid(dbcm_symbol("mlab_mode")));
    DBCM_INSTANCE_LOCATION location;
    ASSERT_TRUE(device.get_instance_location(dbcm_symbol("HSSI_X7_Y0_N0"), &location));
    // The first three numbers repeat the place in the name, X7 Y0 N0; the fourth, 10, is the
    // instance's node in the tree.
    EXPECT_EQ(std::vector<int>({location.x, location.y, location.z, location.node}),
              std::vector<int>({7, 0, 0, 10}));
    EXPECT_FALSE(device.get_instance_location(dbcm_symbol("LAB_X5_Y5_N0"), &location));

    // Sectors with their ordered instance symbols.
    ASSERT_EQ(device.get_num_sectors(), 2u);
    // Two sectors have the indices 0 and 1, so 2 is the first one past the end and gives null.
    EXPECT_EQ(device.get_sector(2), nullptr);
    const DBCM_SECTOR& core = *device.get_sector(0);
    EXPECT_EQ(core.get_type(), dbcm_symbol("core"));
    EXPECT_EQ(core.get_name(), dbcm_symbol("core_0_0"));
    EXPECT_EQ(std::vector<KSYM>(core.begin(), core.end()),
              std::vector<KSYM>({lab, dbcm_symbol("LAB_X0_Y1_N0")}));
    EXPECT_EQ(device.get_sector(1)->get_type(), dbcm_symbol("z1"));

    // Port handles: the port name, its tree index and its intent instance.
    const DBCM_PORT_HANDLE port = device.find_port(lab, "o0.0");
    ASSERT_TRUE(port.is_valid());
    EXPECT_EQ(device.get_port_name(port), "o0.0");
    EXPECT_EQ(tree.get_symbol(device.get_port_tree_index(port)), lab);  // the node of its instance
    EXPECT_EQ(tree.get_path(device.get_port_tree_index(port)), "LAB_X0_Y0_N0");
    EXPECT_EQ(device.get_port_instance(port), lab);
    // The lookup is limited to the given instance: the LAB has no port of this name, and the
    // result is an invalid handle.
    EXPECT_FALSE(device.find_port(lab, "rx_serial").is_valid());
    // Handles are plain values that anyone can build, so the device checks them: a default one has
    // an empty name, and an index beyond the ports, here 99, has tree index -1.
    EXPECT_EQ(device.get_port_name(DBCM_PORT_HANDLE{}), "");
    EXPECT_EQ(device.get_port_tree_index(DBCM_PORT_HANDLE{99}), -1);
    // An instance's ports are those of a scan over every handle, in handle order.
    for (const KSYM instance : {lab, dbcm_symbol("LAB_X0_Y1_N0"), dbcm_symbol("LAB_X5_Y5_N0")}) {
        std::vector<DBCM_PORT_HANDLE> scanned;
        // Handles are numbered from 0 without gaps, and the first empty name marks the end. The
        // scan depends on both, and on real ports having a name. For the unknown LAB_X5_Y5_N0 it
        // collects nothing, which must match an empty answer.
        for (DBCM_PORT_HANDLE p{0}; !device.get_port_name(p).empty(); ++p.index)
            if (device.get_port_instance(p) == instance)
                scanned.push_back(p);
        EXPECT_EQ(device.get_instance_ports(instance), scanned) << instance.str();
    }
    // Without this the comparison above could pass with both lists empty.
    EXPECT_FALSE(device.get_instance_ports(lab).empty());

    // The chip's configuration instances: types, child chains and attribute symbols.
    const DBCM_INSTANCE* hssi = chip->get_instance(dbcm_symbol("HSSI_X7_Y0_N0"));
    ASSERT_NE(hssi, nullptr);
    ASSERT_TRUE(hssi->has_child_instance(dbcm_symbol("core")));
    const DBCM_INSTANCE* pma =
        hssi->get_child_instance(dbcm_symbol("core"))->get_child_instance(dbcm_symbol("pma"));
    ASSERT_NE(pma, nullptr);
    // The child exists although the data gives it no type, so a null type symbol does not mean a
    // missing instance.
    EXPECT_EQ(pma->get_type(), KSYM());
    const DBCM_INSTANCE* mlab = chip->get_instance(lab)->get_child_instance(dbcm_symbol("mlab"));
    ASSERT_NE(mlab, nullptr);
    EXPECT_EQ(mlab->get_type(), dbcm_symbol("la_mlab"));
    EXPECT_EQ(mlab->get_symbol(dbcm_symbol("mlab_mode")), dbcm_symbol("dual_port"));
    EXPECT_EQ(chip->get_instance(lab)->get_symbol(dbcm_symbol("lab_clk_sel")), dbcm_symbol("clk0"));
}

TEST(DbcmDeviceData, AnUnsoundFileIsRefusedWholeWithItsReason) {
    TEST_FOLDER folder;
    // A sound entry that stands before the fault in some rows. If the reader kept what it had read
    // up to the fault, A would still exist afterwards.
    const std::string intent = R"({"name": "A", "type": "la_lab", "x": 0, "y": 0, "z": 0})";
    // Parents must come before their children, which rules out cycles without a search. The first
    // tree entry is node 1, so parent 2 in "tree cycle" points forward and parent 1 in "tree self"
    // points at itself. Instances start at 0, so parent 1 in the first entry of "instance cycle"
    // points forward too. Each reason is only part of the message, which may add where the fault
    // lies.
    const struct {
        const char* label;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not JSON", "{", "not valid JSON"},
        {"no object", "[]", "expected an object"},
        {"deep JSON", std::string(200, '[') + std::string(200, ']'), "nested deeper than 16 levels"},
        {"tree cycle", R"({"tree": [{"parent": 2, "type": "la_lab", "symbol": "a", "path": "a"},
                                   {"parent": 1, "type": "la_lab", "symbol": "b", "path": "b"}]})",
         "\"parent\" must name the root or an earlier node"},
        {"tree self", R"({"tree": [{"parent": 1, "type": "la_lab", "symbol": "a", "path": "a"}]})",
         "\"parent\" must name the root or an earlier node"},
        {"deep tree", dbcm_test::chain("tree", 65), "nested deeper than 64 levels"},
        {"unknown type", R"({"tree": [{"parent": 0, "type": "no_such", "symbol": "a", "path": "a"}]})",
         "type is not in the block-type table"},
        {"wrong type", R"({"intent_instances": [{"name": "A", "type": "la_lab", "x": "0", "y": 0, "z": 0}]})",
         "\"x\" has the wrong type"},
        {"same place",
         "{\"intent_instances\": [" + intent + R"(, {"name": "B", "type": "t", "x": 0, "y": 0, "z": 0}]})",
         "a second intent instance at its place"},
        {"bad node",
         "{\"intent_instances\": [" + intent + R"(], "ports": [{"instance": "A", "name": "p", "node": 99}]})",
         "\"node\" names no tree node"},
        {"port without owner", R"({"ports": [{"instance": "A", "name": "p"}]})", "names no intent instance"},
        {"instance cycle", R"({"instances": [{"name": "a", "parent": 1}, {"name": "b", "parent": 0}]})",
         "\"parent\" must be -1 or name an earlier instance"},
        {"deep instances", dbcm_test::chain("instances", 65), "nested deeper than 64 levels"},
        {"sections", R"({"sectors": {}})", "\"sectors\" must be an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new chip for each row, so that nothing read for one row can hide or cause a result in
        // the next.
        DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
        DBCM_DEVICE& device = *chip.get_device();
        // Sound entries before the fault are dropped too.
        const std::string path = dbcm_test::write_data_file(folder, "bad.json", c.text);
        EXPECT_FALSE(device.read_data_file(path, chip.get_impl()));
        EXPECT_NE(device.get_data_error().find(c.reason), std::string::npos) << device.get_data_error();
        // After a refusal the tree is back to the block types alone, with no node of the file
        // under the root. The names asked for below, A, a and i, are those the rows use for
        // instances.
        EXPECT_EQ(device.get_tree().get_children(DBCM_TREE::ROOT).size(), device.get_block_types().size());
        EXPECT_FALSE(device.instance_exists(dbcm_symbol("A")));
        EXPECT_EQ(chip.get_instance(dbcm_symbol("a")), nullptr);
        EXPECT_EQ(chip.get_instance(dbcm_symbol("i")), nullptr);
    }

    // Chains at the limit are read.
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    // 64 entries are the deepest chain accepted; the rows above refuse 65, so the two together fix
    // the limit exactly.
    EXPECT_TRUE(chip.get_device()->read_data_file(
        dbcm_test::write_data_file(folder, "tree.json", dbcm_test::chain("tree", 64)), chip.get_impl()));
    EXPECT_TRUE(chip.get_device()->read_data_file(
        dbcm_test::write_data_file(folder, "instances.json", dbcm_test::chain("instances", 64)),
        chip.get_impl()));
    EXPECT_NE(chip.get_instance(dbcm_symbol("i")), nullptr);

    // A missing file and one too large are refused before anything is read.
    EXPECT_FALSE(chip.get_device()->read_data_file(folder.path() + "/none.json", nullptr));
    EXPECT_NE(chip.get_device()->get_data_error().find("cannot be read"), std::string::npos);
    const std::string large = dbcm_test::write_data_file(folder, "large.json", "{}");
    // 64u << 20 is 67,108,864 bytes, and the extra one makes the file the smallest that is too
    // large. Resizing gets there without building such a text in memory.
    std::filesystem::resize_file(large, (64u << 20) + 1);
    EXPECT_FALSE(chip.get_device()->read_data_file(large, nullptr));
    EXPECT_NE(chip.get_device()->get_data_error().find("larger than"), std::string::npos);
}

// Nesting counts the containers a value lies in, whatever the texts hold; 16 are allowed.
TEST(DbcmDeviceData, NestingCountsContainersAroundAValue) {
    TEST_FOLDER folder;
    // The outer object counts as one level, so only levels - 1 arrays are added. For 16 that is
    // one object and 15 arrays, which puts the inside value in exactly 16 containers.
    const auto nested = [](int levels, const std::string& inside) {
        return "{\"x\": " + std::string(static_cast<size_t>(levels - 1), '[') + inside +
               std::string(static_cast<size_t>(levels - 1), ']') + "}";
    };
    // An empty 17th container passes because no value lies in it; a number, a text or a key inside
    // it does not. The rows with brackets in texts guard against counting characters instead of
    // structure: openers in a text must not add levels, and closers in a text must not take any
    // away. In the last row substr(6) cuts the leading {"x": from the nested text, so its arrays
    // become the value of "y".
    const struct {
        const char* label;
        std::string text;
        bool read;
    } cases[] = {
        {"value in 16", nested(16, "1"), true},
        {"empty 17th", nested(16, "[]"), true},
        {"value in 17", nested(16, "[1]"), false},
        {"text in 17", nested(16, "[\"a\"]"), false},
        {"key in 17", nested(16, "{\"k\": 1}"), false},
        {"brackets in texts",
         R"({"x": ["[[[[[[[[[[[[[[[[[[", "\"{{{{{{{{{{{{{{{{{{{{", "\\"], "y": [[[[]]]]})", true},
        {"closed in a text", "{\"x\": \"]]]]]]]]]]]]]]]]]]]]\", \"y\": " + nested(16, "[1]").substr(6),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
        const std::string path = dbcm_test::write_data_file(folder, "nested.json", c.text);
        EXPECT_EQ(chip.get_device()->read_data_file(path, chip.get_impl()), c.read)
            << chip.get_device()->get_data_error();
        const bool too_deep =
            chip.get_device()->get_data_error().find("nested deeper than 16 levels") != std::string::npos;
        // A refusal must come from the depth and an accepted file must not report it. A row
        // refused for another reason would pass the check above but fail here.
        EXPECT_EQ(too_deep, !c.read) << chip.get_device()->get_data_error();
    }
}

// A file's cost grows with its entries as parsing its text does: 5,000 intent instances and ports read
// within a few times the parse of the same text.
TEST(DbcmDeviceData, ALongFileReadsInTimeProportionalToItsText) {
    TEST_FOLDER folder;
    constexpr int k_entries = 5000;
    std::string intents, ports;
    for (int i = 0; i < k_entries; ++i) {
        const std::string name = "B" + std::to_string(i);
        // Each instance gets its own x, because two at the same place would refuse the file. The
        // comma goes before each entry but the first, so the list has no trailing one.
        intents += (i == 0 ? "" : ",") + std::string("{\"name\": \"") + name +
                   "\", \"type\": \"la_lab\", \"x\": " + std::to_string(i) + ", \"y\": 0, \"z\": 0}";
        ports += (i == 0 ? "" : ",") + std::string("{\"instance\": \"") + name + "\", \"name\": \"i0.0\"}";
    }
    const std::string text = "{\"intent_instances\": [" + intents + "], \"ports\": [" + ports + "]}";
    const std::string path = dbcm_test::write_data_file(folder, "long.json", text);
    const auto seconds = [](const std::function<void()>& work) {
        // The steady clock never runs backwards, so a change of the system time cannot distort the
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    size_t parsed = 0;
    // The parse is timed in the same run and on the same text, so the limit below follows the
    // speed of the machine instead of being a fixed time.
    const double parse = seconds([&] { parsed = nlohmann::json::parse(text).size(); });
    EXPECT_EQ(parsed, 2u);
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    bool read = false;
    const double load = seconds([&] { read = chip.get_device()->read_data_file(path, chip.get_impl()); });
    ASSERT_TRUE(read) << chip.get_device()->get_data_error();
    // The last instance has exactly its one port, which shows that the reader went through to the
    // end of both lists.
    EXPECT_EQ(chip.get_device()->get_instance_ports(dbcm_symbol("B" + std::to_string(k_entries - 1))).size(),
              1u);
    // If the parse takes 0.02 s, the load may take 0.2 s. Searching all instances anew for each
    // port would come to as many as 5000 x 5000, or 25 million, comparisons, which this bound is
    // there to catch.
    EXPECT_LE(load, 10 * parse) << "load " << load << " s, parse " << parse << " s";
}

// Configurations: a top-level instance's type, values, intent, IHC port lists, direct attributes and
// RPI settings (taken over by the chip); unsound ones refuse the whole file. The sample device's LAB
// carries them.
TEST(DbcmDeviceData, ConfigurationsGiveIntentsPortListsBitsAndRpiSettings) {
    TEST_FOLDER folder;
    const std::string text = R"({"configurations": [{"instance": "CFG", "type": "la_lab", "location": 7,
        "attributes": {"mode": "fast"}, "bits": {"dsel": "001"}, "rpi": {"d[3][1]": true, "x": false},
        "intent": {"name": "la_lab", "children": ["sub"], "attributes": [
            {"name": "mode", "type": "mode_t", "custom": true},
            {"name": "dsel", "type": "dsel_t", "direct": true, "path": "top"}]},
        "ihc_ports": {"inout": ["io"], "input": ["labclka", "d[3][1]"], "output": ["q"]}}]})";
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    ASSERT_TRUE(chip.get_device()->read_data_file(dbcm_test::write_data_file(folder, "cfg.json", text),
                                                  chip.get_impl()))
        << chip.get_device()->get_data_error();
    const DBCM_INSTANCE* instance = chip.get_instance(dbcm_symbol("CFG"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->get_type(), dbcm_symbol("la_lab"));
    EXPECT_EQ(instance->get_symbol(dbcm_symbol("mode")), dbcm_symbol("fast"));
    EXPECT_EQ(instance->get_location(), 7);
    ASSERT_EQ(instance->get_bitvec(dbcm_symbol("dsel")).size(), 3u);
    // The text is written with the highest bit first: in "001" the last character is bit 0, so bit
    // 0 is set and bit 2 is clear.
    EXPECT_TRUE(instance->get_bitvec(dbcm_symbol("dsel")).test(0));
    EXPECT_FALSE(instance->get_bitvec(dbcm_symbol("dsel")).test(2));
    const DBCM_INTENT* intent = instance->get_intent();
    ASSERT_NE(intent, nullptr);
    EXPECT_EQ(intent->get_intent_name(), "la_lab");
    EXPECT_EQ(intent->get_child_table(), std::vector<KSYM>{dbcm_symbol("sub")});
    ASSERT_EQ(intent->get_attribute_table().size(), 2u);
    EXPECT_TRUE(intent->get_attribute_table()[0].custom);
    EXPECT_TRUE(intent->get_attribute_table()[1].direct);
    EXPECT_EQ(intent->get_attribute_table()[1].type, dbcm_symbol("dsel_t"));
    EXPECT_EQ(intent->get_attribute_table()[1].path, "top");
    std::vector<std::string> ports;
    const IHC_BLOCK* ihc = intent->get_ihc_ports();
    // The class goes in front of each name, so the comparison covers class and order at once. The
    // file lists inout first, yet ids follow the classes: inputs 0 and 1, the output 2, the inout
    // port 3.
    for (int port_class = 1; port_class <= 3; ++port_class)
        for (int id = ihc->begin_port_id(port_class); id != ihc->end_port_id(port_class); ++id)
            ports.push_back(std::to_string(port_class) + ihc->get_port_from_id(id)->get_name());
    EXPECT_EQ(ports, (std::vector<std::string>{"1labclka", "1d[3][1]", "2q", "3io"}));
    EXPECT_TRUE(ihc->get_port_from_id(3)->is_inout());

    // The chip takes the RPI settings over once.
    EXPECT_EQ(chip.get_rpi(7).rpi_begin(), chip.get_rpi(7).rpi_end());
    chip.take_data_rpi_settings();
    // The repeated call is deliberate: it must not add the two settings a second time, which the
    // exact comparison below would show.
    chip.take_data_rpi_settings();
    std::vector<std::pair<std::string, bool>> settings;
    // The key is a port that the device turns back into text. A setting of false is kept as an
    // entry as well, so "x" being off differs from "x" not being set.
    for (auto it = chip.get_rpi(7).rpi_begin(); it != chip.get_rpi(7).rpi_end(); ++it)
        settings.emplace_back(chip.get_device()->get_rpi_port_text(it->first), it->second);
    EXPECT_EQ(settings, (std::vector<std::pair<std::string, bool>>{{"d[3][1]", true}, {"x", false}}));

    const struct {
        const char* label;
        const char* text;
        const char* reason;
    } cases[] = {
        {"twice", R"({"configurations": [{"instance": "A"}, {"instance": "A"}]})", "configured twice"},
        {"no name", R"({"configurations": [{"type": "la_lab"}]})", "missing \"instance\""},
        {"port class", R"({"configurations": [{"instance": "A", "ihc_ports": {"in": ["p"]}}]})",
         "port class \"in\" is not input, output or inout"},
        {"empty port", R"({"configurations": [{"instance": "A", "ihc_ports": {"input": [""]}}]})",
         "an IHC port name is empty"},
        {"bits", R"({"configurations": [{"instance": "A", "bits": {"d": "01x"}}]})",
         "bits are a text of 0 and 1"},
        {"rpi", R"({"configurations": [{"instance": "A", "rpi": {"p": 1}}]})", "\"rpi\" has the wrong type"},
        {"intent", R"({"configurations": [{"instance": "A", "intent": []}]})",
         "\"intent\" must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DBCM_CHIP bad(static_cast<DEV_PART_ENUM>(3));
        // The rows break one part of a configuration each, and the file falls with it. In "twice"
        // the first entry for A is sound by itself, so the check that A does not exist proves that
        // it was dropped too.
        EXPECT_FALSE(bad.get_device()->read_data_file(dbcm_test::write_data_file(folder, "bad.json", c.text),
                                                      bad.get_impl()));
        EXPECT_NE(bad.get_device()->get_data_error().find(c.reason), std::string::npos)
            << bad.get_device()->get_data_error();
        EXPECT_EQ(bad.get_instance(dbcm_symbol("A")), nullptr);
    }

    // The sample device: a LAB with its port list, and its RPI setting in the chip a manager makes.
    DBCM_DB_MANAGER manager("dbcm_configurations");
    const DBCM_CHIP* sample = manager.create_chip(static_cast<DEV_PART_ENUM>(3));
    ASSERT_NE(sample, nullptr);
    const DBCM_INSTANCE* lab = sample->get_instance(dbcm_symbol("ALM_X1_Y1_N1"));
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->get_intent()->get_ihc_ports()->get_num_ports(), 23u);
    const DBCM_RPI& rpi = sample->get_rpi(lab->get_location());
    // Nothing here calls take_data_rpi_settings: a chip made by the manager has its settings
    // already, unlike the chips built directly above.
    ASSERT_EQ(std::distance(rpi.rpi_begin(), rpi.rpi_end()), 2);
    EXPECT_EQ(sample->get_device()->get_rpi_port_text(rpi.rpi_begin()->first), "d[3][1]");
}
