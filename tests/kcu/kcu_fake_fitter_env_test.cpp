// The fake fitter environments: a facade for a device without a compiler executable, plain or on a
// design of the design model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "devstore_dstr.h"
#include "kcu_framework_sys.h"
#include "kcu_utility_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "sysrt_pjc.h"

namespace kcu_fake_fitter_env_test {

constexpr const char* k_part_name = "MORVALEST5_F1932BC2";
constexpr int k_part = 1;

// The value of the variable's global option in the facade's section; "<none>" when it has none.
std::string assigned(const CMP_FACADE* facade, int variable) {
    const HDB_OPTION* option = HDB_OPTION::get_option(
        facade->get_hdb_section(), static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), false, 0);
    return option ? option->get_value_str() : "<none>";
}

// Both environments assign the device's family (380) and the top-level entity "top" (386).
void expect_environment_assignments(const CMP_FACADE* facade) {
    const CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(const_cast<CMP_FACADE*>(facade));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(assigned(facade, 380), dstr_get_user_string(chip->get_user_family_enum()));
    EXPECT_EQ(assigned(facade, 386), "top");
}

// Runs each test in a folder of its own: the environments name projects relative to the current one.
class KcuFakeFitterEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_fake_env_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};

TEST_F(KcuFakeFitterEnv, PlainEnvironmentGivesANamedChipEntryAndNetlist) {
    CMP_FACADE* first = kcu_create_fake_fitter_environment(k_part_name);
    KCU_FAKE_FITTER_ENV_FRAMEWORK* framework = kcu_get_fake_fitter_framework();
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance(), framework);
    EXPECT_EQ(framework->get_facade(), first);
    EXPECT_EQ(first->get_revision_name(), "fdi_build");

    CDB_CHIP_DB_ENTRY* chip = kcu_get_chip_entry(first);
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(chip->get_chip(), nullptr);
    EXPECT_EQ(chip->get_chip()->get_name(), "fdi_build_chip");
    ASSERT_NE(chip->get_atom_netlist(), nullptr);
    ASSERT_NE(chip->get_atom_netlist()->get_instance_name(), nullptr);
    EXPECT_EQ(chip->get_atom_netlist()->get_instance_name()->get_name(), "netlist");
    EXPECT_NE(chip->get_user_family_enum(), DEV_FAMILY_INVALID);
    EXPECT_NE(chip->get_base_family_enum(), DEV_FAMILY_INVALID);
    EXPECT_EQ(HDB_NAME_MGR::get_namespace(), first->get_hdb_section());
    expect_environment_assignments(first);
    kcu_destroy_fake_fitter_environment();
    EXPECT_FALSE(HDB_NAME_MGR::is_initialized());

    // A second environment hands the framework a new facade; the first one is gone.
    CMP_FACADE* second = kcu_create_fake_fitter_environment(k_part_name);
    EXPECT_EQ(framework->get_facade(), second);
    kcu_destroy_fake_fitter_environment();
}

TEST_F(KcuFakeFitterEnv, DesignEnvironmentLendsTheFlatChipEntryUntilTeardown) {
    {
        CMP_FACADE* facade = kcu_create_khd_fake_fitter_environment(k_part, "fake", false);
        ASSERT_NE(facade, nullptr);
        EXPECT_EQ(kcu_get_fake_fitter_framework()->get_facade(), facade);
        EXPECT_EQ(facade->get_revision_name(), "fake");
        ASSERT_TRUE(KHD_ROOT::get().has_design(""));
        KHD_DESIGN* design = KHD_ROOT::get().get_design("");
        CDB_CHIP_DB_ENTRY& chip = design->get_flat().get_chip_db();
        EXPECT_EQ(kcu_get_chip_entry(facade), &chip);
        EXPECT_TRUE(chip.is_fit_finished() && chip.is_fit_successful() && chip.is_netlist_good());
        EXPECT_EQ(chip.get_atom_netlist(), &design->get_top_partition().get_netlist());
        ASSERT_NE(chip.get_chip(), nullptr);
        EXPECT_EQ(chip.get_chip()->get_device()->get_name(), k_part_name);
        expect_environment_assignments(facade);
        // The registry lets the chip entry go; the design frees it once (a double free fails under ASan).
        kcu_destroy_khd_fake_fitter_environment();
        // The configuration-bit singletons belong to the process; a loaded design would free them.
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        EXPECT_FALSE(KHD_ROOT::get().has_design(""));
        EXPECT_FALSE(HDB_NAME_MGR::is_initialized());
    }
}

// With a project: one is made in the current folder and opened, and the environment is built on it.
TEST_F(KcuFakeFitterEnv, DesignEnvironmentOnANewProject) {
    CMP_FACADE* facade = kcu_create_khd_fake_fitter_environment(k_part, "fake", true);
    ASSERT_NE(facade, nullptr);
    ASSERT_NE(PJC_PROJECT::get_current_project(), nullptr);
    EXPECT_EQ(PJC_PROJECT::get_current_project()->get_name(), "fake");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "fake.kpf"));
    EXPECT_TRUE(KHD_ROOT::get().has_design(""));
    expect_environment_assignments(facade);
    kcu_destroy_khd_fake_fitter_environment();
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    PJC_PROJECT::close();
    KHD_ROOT::get().reset();
}

TEST_F(KcuFakeFitterEnv, DesignEnvironmentOnAProjectThatCannotBeMadeGivesNothing) {
    EXPECT_EQ(kcu_create_khd_fake_fitter_environment(k_part, "no/such/folder/fake", true), nullptr);
    EXPECT_FALSE(KHD_ROOT::get().has_design(""));
}

}  // namespace kcu_fake_fitter_env_test
