/*
 * Exercises loading and unloading of the configuration data of a design's flat block, and the
 * derivation of the current device and the user family from the chip database entry. A load leaves
 * a model named "config" in the flat state and makes its manager, together with a bundle, current
 * for the whole process; an unload clears the process-wide part but keeps the model. The tests
 * therefore compare three views: the flat state, the singletons and the debug lines tagged KHD.
 * Since a load refuses to run while a manager is current, every load has to be paired with an
 * unload, which the fixture does last for tests that leave one open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_fixture.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_database_model_utils_test {

using KHD_DATABASE_MODEL_UTILS::FLAT_BCM;

const char* const k_part_name = "MORVALEST5_F1932BC2";  // part 1, family 50

// The design's flat block loaded, with the device recorded on its HDB chip.
class DEVICE_DATA_TEST : public KHD_DESIGN_FIXTURE {
  protected:
    // The debug lines are cleared last, so that lines logged while the base fixture starts up
    // cannot satisfy a later has_debug_line check.
    void SetUp() override {
        KHD_DESIGN_FIXTURE::SetUp();
        DMGR_UTILITY::destroy_device();
        msg_clear_debug_lines();
    }
    // The unload comes first, while the design and its flat state still exist. It may run after
    // tests that never loaded anything, because unloading with nothing loaded is allowed.
    void TearDown() override {
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        DMGR_UTILITY::destroy_device();
        KHD_DESIGN_FIXTURE::TearDown();
    }

    // Reuses the chip if the loaded flat block already has one and creates "top" only otherwise,
    // then records the device name on it. The name may also be "AUTO", which stands for no
    // particular part.
    void start_with_device(const std::string& part_name) {
        start_loaded();
        HDB_CHIP* chip = flat().get_chip() != nullptr ? flat().get_chip() : flat().create_chip("top", 1);
        chip->set_device(part_name);
    }
    KDB_STATE& flat_state() { return *m_design->get_flat().get_kdb_state(); }
    // Null has two meanings here: the flat state has no model named "config", or it has one of
    // another type, since dynamic_cast gives null in both cases.
    DBCM_MODEL* config_model() { return dynamic_cast<DBCM_MODEL*>(flat_state().get_model("config")); }

    // Compares the whole text, not a part of it, so a changed word or quote in the engine's
    // message makes a positive check fail and a negative check pass unnoticed.
    static bool has_debug_line(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            if (line.tag == "KHD" && line.text == text)
                return true;
        }
        return false;
    }
};

// ---- flat block configuration bits ----

TEST_F(DEVICE_DATA_TEST, LoadWithoutStoredConfigCreatesModelManagerChipAndBundle) {
    // Both modes must leave the same objects behind; only the return value differs. With
    // MUST_EXIST the call reports false because no configuration was stored, yet it still creates
    // the model, the manager, the chip and the bundle.
    struct CASE {
        FLAT_BCM mode;
        bool result;
    };
    for (const CASE& c : {CASE{FLAT_BCM::DOES_NOT_HAVE_TO_EXIST, true}, CASE{FLAT_BCM::MUST_EXIST, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        start_with_device(k_part_name);
        // Precondition of the test: with a "config" model already present the load would take that
        // one instead of creating its own.
        ASSERT_EQ(config_model(), nullptr);

        EXPECT_EQ(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, c.mode), c.result);

        DBCM_MODEL* model = config_model();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->get_type(), DBCM_MODEL::s_model_type_string);
        EXPECT_EQ(model->get_path().get_model(), "config");
        EXPECT_EQ(model->get_path().get_vlnv().to_path_string(),
                  m_design->get_flat_block_vlnv().to_path_string());
        DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
        ASSERT_NE(manager, nullptr);
        // The model and the singleton must share one manager, otherwise bits written through one
        // would not be seen through the other.
        EXPECT_EQ(manager, model->get_manager());
        EXPECT_EQ(manager->get_name(), m_design->get_flat_block_vlnv().library);
        ASSERT_EQ(manager->get_num_chips(), 1u);
        EXPECT_EQ(manager->get_chip(0)->get_part_enum(), dstr_get_dev_part_enum_by_string(k_part_name));

        DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->get_chip(), manager->get_chip(0));
        EXPECT_EQ(bundle->get_atom_netlist(), nullptr);
        // The port map has to exist even though nothing fills it during the load, so an empty map
        // is expected here and not a null pointer.
        ASSERT_NE(bundle->get_base_port_map_db(), nullptr);
        EXPECT_TRUE(bundle->get_base_port_map_db()->empty());
        EXPECT_NE(U2B2_CFG_DB_MANAGER::get_instance(), nullptr);
        EXPECT_TRUE(has_debug_line("DBCM not on disk but that's ok. Creating a new manager"));
        EXPECT_TRUE(has_debug_line(std::string("Creating DBCM_CHIP with part ") + k_part_name));

        // The manager must be gone before the second pass, since a load that finds a current
        // manager raises an internal error.
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        m_helper.reset();
    }
}

// "AUTO" names no part, so there is nothing to create a chip from. The load still succeeds and
// sets up manager and bundle, which means that users of the bundle have to expect a null chip.
TEST_F(DEVICE_DATA_TEST, AutoPartCreatesNoChip) {
    start_with_device("AUTO");
    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST));
    ASSERT_NE(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance()->get_num_chips(), 0u);
    ASSERT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip(), nullptr);
    EXPECT_FALSE(has_debug_line("Creating DBCM_CHIP with part AUTO"));
}

TEST_F(DEVICE_DATA_TEST, StoredConfigModelIsTakenWithItsManager) {
    // The device setting names part 1 while the stored chip below has part 3. A chip count that
    // stays at 1, with the bundle pointing to the stored chip, shows that the load added no chip
    // from the setting.
    start_with_device(k_part_name);
    KDB_PATH path(m_design->get_flat_block_vlnv());
    path.set_model("config");
    auto* stored_manager = new DBCM_DB_MANAGER("stored");
    DBCM_CHIP* stored_chip = stored_manager->create_chip(static_cast<DEV_PART_ENUM>(3));
    // The model is put into the flat state under the path the load looks up, the flat block's name
    // with the model "config".
    flat_state().put_model(new DBCM_MODEL(path, stored_manager));

    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::MUST_EXIST));
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), stored_manager);
    EXPECT_EQ(stored_manager->get_num_chips(), 1u);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip(), stored_chip);
    EXPECT_FALSE(has_debug_line("DBCM not on disk but that's ok. Creating a new manager"));
}

TEST_F(DEVICE_DATA_TEST, StoredConfigOfAnotherTypeIsAnInternalError) {
    start_with_device(k_part_name);
    KDB_PATH path(m_design->get_flat_block_vlnv());
    path.set_model("config");
    // The path is right but the type is not. The load must stop instead of treating the model as
    // absent, which would create a second configuration beside the stored one.
    flat_state().put_model(new DBCM_CHIPX_MODEL(path));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::MUST_EXIST)),
              "config model existed but couldn't be cast to DBCM_MODEL");
}

TEST_F(DEVICE_DATA_TEST, SecondLoadWithoutUnloadIsAnInternalError) {
    start_with_device(k_part_name);
    ASSERT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST));
    // The first load's manager is still current, and the returned text is the condition that
    // failed.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST)),
              "!DBCM_DB_MANAGER::get_instance()");
}

TEST_F(DEVICE_DATA_TEST, UnloadReleasesEverythingAndAllowsTheNextLoad) {
    start_with_device(k_part_name);
    ASSERT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST));
    // Called so that the port map interface exists before the unload; otherwise the exists() check
    // below would prove nothing.
    U2B2_PORT_MAP_INTERFACE::get_instance();

    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance(), nullptr);
    EXPECT_FALSE(U2B2_PORT_MAP_INTERFACE::exists());
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain(), nullptr);
    // The model kept in the flat state keeps its chips; the next load builds a manager with them.
    ASSERT_NE(config_model(), nullptr);
    EXPECT_EQ(config_model()->get_chip_parts(),
              std::vector<DEV_PART_ENUM>{dstr_get_dev_part_enum_by_string(k_part_name)});
    msg_clear_debug_lines();
    // MUST_EXIST succeeds this time, unlike in a first load, because the "config" model has stayed
    // in the flat state. No new-manager line may appear either, as the manager is rebuilt from the
    // parts the model kept.
    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::MUST_EXIST));
    EXPECT_FALSE(has_debug_line("DBCM not on disk but that's ok. Creating a new manager"));
    ASSERT_NE(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), config_model()->get_manager());
    ASSERT_NE(DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip(), nullptr);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip()->get_part_enum(),
              dstr_get_dev_part_enum_by_string(k_part_name));
}

TEST_F(DEVICE_DATA_TEST, UnloadFreesTheDesignsManagerAndLeavesOneTheProcessOwns) {
    start_with_device(k_part_name);
    ASSERT_TRUE(KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design, FLAT_BCM::DOES_NOT_HAVE_TO_EXIST));
    DBCM_DB_MANAGER* design_manager = DBCM_DB_MANAGER::get_instance();
    // Creating this instance replaces the design's manager as the current one, so at the unload
    // the current manager and the one owned by the design are two different objects. The unload
    // has to clear the first as current without freeing it, and free the second although it is no
    // longer current.
    DBCM_DB_MANAGER* process_manager = DBCM_DB_MANAGER::create_instance("korvane_bsg_instance");
    ASSERT_EQ(DBCM_DB_MANAGER::get_instance(), process_manager);

    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_FALSE(DBCM_DB_MANAGER::is_alive(design_manager));
    EXPECT_TRUE(DBCM_DB_MANAGER::is_alive(process_manager));
    // The model outlives its manager, so the part list must have been saved in the model before
    // the manager was freed.
    EXPECT_EQ(config_model()->get_chip_parts(),
              std::vector<DEV_PART_ENUM>{dstr_get_dev_part_enum_by_string(k_part_name)});
}

TEST_F(DEVICE_DATA_TEST, UnloadWithoutLoadOnlyClearsTheCurrentManagerAndOptionalSingletons) {
    // A local object, which must not be deleted by the unload. Only the pointer that makes it
    // current may be dropped.
    DBCM_DB_MANAGER foreign("foreign");
    DBCM_DB_MANAGER::set_instance_for_khd(&foreign);
    // These singletons are set up by hand, without a load, to show that the unload removes each of
    // them even when there is no bundle.
    U2B2_CFG_DB_MANAGER::create_instance(false);
    U2B2_PORT_MAP_INTERFACE::get_instance();
    DBCM_POWERDOWN_DB::store_db_singleton(new DBCM_POWERDOWN_DB("pd"));

    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(foreign.get_name(), "foreign");  // not freed: no bundle, so not ours
    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance(), nullptr);
    EXPECT_FALSE(U2B2_PORT_MAP_INTERFACE::exists());
    EXPECT_EQ(DBCM_POWERDOWN_DB::obtain(), nullptr);

    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();  // twice: still harmless
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
}

// ---- current device ----

TEST_F(DEVICE_DATA_TEST, TryLoadDdbMakesTheEntryPartCurrentOnce) {
    start_loaded();
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    CDB_CHIP_DB_ENTRY entry;

    // A null entry is a normal case that ends with a debug line and no device, not an error.
    impl.try_load_ddb(nullptr);
    EXPECT_TRUE(has_debug_line("No cdb_chip_db; can't load DDB"));
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);

    // None of these values names a real part: the invalid marker, the generic part and a negative
    // number. Each must be turned away before a device is created.
    for (DEV_PART_ENUM part : {DEV_PART_INVALID, DEV_PART_GENERIC, static_cast<DEV_PART_ENUM>(-5)}) {
        msg_clear_debug_lines();
        entry.set_part_enum(part);
        impl.try_load_ddb(&entry);
        EXPECT_TRUE(has_debug_line("Invalid device part name; can't load DDB")) << part;
        EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr) << part;
    }

    entry.set_part_enum(static_cast<DEV_PART_ENUM>(1));
    impl.try_load_ddb(&entry);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->get_basic_info()->get_part_enum(), 1);

    msg_clear_debug_lines();
    // The same part again: the call must notice that the current device already fits. The
    // unchanged pointer shows that callers holding the device keep a valid one.
    impl.try_load_ddb(&entry);
    EXPECT_TRUE(has_debug_line("DDB already loaded"));
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), device);

    // Another part replaces the current device.
    entry.set_part_enum(static_cast<DEV_PART_ENUM>(3));
    impl.try_load_ddb(&entry);
    ASSERT_NE(DMGR_UTILITY::get_current_device(), nullptr);
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum(), 3);
}

TEST_F(DEVICE_DATA_TEST, TryLoadDdbOfAPartTheCatalogueLacksIsAnInternalError) {
    start_loaded();
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    CDB_CHIP_DB_ENTRY entry;
    // 4000 passes the check for invalid parts, as it is neither a marker nor negative, so the
    // failure comes later, when no device can be created for it.
    entry.set_part_enum(static_cast<DEV_PART_ENUM>(4000));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(impl.try_load_ddb(&entry)), "created_device");
}

// ---- device family of the loaded design ----

TEST_F(DEVICE_DATA_TEST, UserFamilyFromTheChipEntryOrTheFamilySetting) {
    const DEV_FAMILY_ENUM pelorn = dstr_get_dev_family_enum_by_string("Zedra Pelorn");
    const DEV_PART_ENUM part_1 = dstr_get_dev_part_enum_by_string(k_part_name);
    const DEV_PART_ENUM kept_part = static_cast<DEV_PART_ENUM>(3);
    // The first three fields are the input: the families stored in the chip entry and the device
    // name on the HDB chip. The want_ fields are the state after the call, with want_user for the
    // result kept in the IMPL object and want_entry_user for the entry itself.
    struct CASE {
        int base, user;
        const char* device;
        int want_user, want_base, want_entry_user;
        DEV_PART_ENUM want_part;
    };
    const CASE cases[] = {
        // A set base family keeps the entry as it is.
        {5, 8, k_part_name, 8, 5, 8, kept_part},
        {71, 14, k_part_name, 14, 71, 14, kept_part},
        // Unset base families take both families from the setting, the part from a known device.
        {0, 8, k_part_name, pelorn, pelorn, pelorn, part_1},
        {72, 8, k_part_name, pelorn, pelorn, pelorn, part_1},
        {-1, 8, k_part_name, pelorn, pelorn, pelorn, part_1},
        {0, 8, "AUTO", pelorn, pelorn, pelorn, kept_part},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + " " + c.device);
        start_with_device(c.device);
        KDB_VLNV vlnv = m_design->get_flat_block_vlnv();
        CDB_CHIP_KDB_MODEL* chip_model =
            KHD_TEST::create_chip_db_model(vlnv, static_cast<DEV_FAMILY_ENUM>(c.base));
        // The loaded chip model is removed first, so that the entry fetched below belongs to the
        // model with the base family of this row.
        flat_state().clear_models_by_filter(chip_model->get_path().get_model());
        flat_state().put_model(chip_model);
        CDB_CHIP_DB_ENTRY& entry = m_design->get_flat().get_chip_db();
        entry.set_user_family_enum(static_cast<DEV_FAMILY_ENUM>(c.user));
        // Part 3 differs from the device's part 1, so the row shows whether the call replaced the
        // part. With "AUTO" the families change but part 3 stays.
        entry.set_part_enum(kept_part);
        msg_clear_debug_lines();

        KHD_DATABASE_UTILS::IMPL impl(*m_design);
        impl.set_user_family_from_chip_db();

        EXPECT_EQ(impl.m_user_family, c.want_user);
        EXPECT_EQ(entry.get_base_family_enum(), c.want_base);
        EXPECT_EQ(entry.get_user_family_enum(), c.want_entry_user);
        EXPECT_EQ(entry.get_part_enum(), c.want_part);
        // A base family counts as set from 1 to 71. So 71 keeps the entry's user family 14, while
        // 72, 0 and -1 send the call to the family setting, which overwrites user family 8.
        const bool from_setting = c.base <= 0 || c.base >= 72;
        EXPECT_EQ(has_debug_line("Using user family \"morvalest,\" base family \"morvalest\""), from_setting);
        EXPECT_EQ(has_debug_line(std::string("Part name: ") + k_part_name), c.want_part == part_1);
        m_helper.reset();
    }
}

TEST_F(DEVICE_DATA_TEST, UserFamilyNeedsAChipEntry) {
    start_with_device(k_part_name);
    KHD_DATABASE_UTILS::IMPL impl(*m_design);
    // Removes the chip entry that the call would read and update. The call has no fallback to the
    // family setting in that case and stops with an internal error.
    flat_state().clear_models_by_filter(CDB_CHIP_KDB_MODEL::s_model_type_string);
    ASSERT_FALSE(m_design->get_flat().has_chip_db());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(impl.set_user_family_from_chip_db()),
              "m_khd_design.get_flat().has_chip_db()");
}

}  // namespace khd_database_model_utils_test
