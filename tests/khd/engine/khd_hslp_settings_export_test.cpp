/*
 * Checks when missing HS/LP tile settings of a partition are reported. The check needs a chip
 * entry on the flat block, a family with such tiles and the final snapshot; if one of these is
 * absent it passes. The test changes them one at a time while partition b lacks its settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "khd_database_utils_sys.h"
#include "khd_netlist_design.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_kdb.h"

namespace khd_hslp_settings_export_test {

constexpr auto HSLP_FAMILY = static_cast<DEV_FAMILY_ENUM>(48);

class KhdHslpSettingsExport : public KHD_NETLIST_DESIGN {
  protected:
    // An empty settings vector is enough, since the check asks only whether there is one. Calling
    // this again for b supplies the settings it lacked.
    void give_routing(KHD_PARTITION& partition, bool settings) {
        KDB_PATH path(partition.get_vlnv());
        path.set_model("routing");
        auto* routing = new CDB_ROUTING_MODEL(path);
        if (settings)
            routing->set_tile_settings(std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>());
        routing->set_tile_usage(std::make_unique<std::vector<bool>>());
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(routing);
    }
};

TEST_F(KhdHslpSettingsExport, ChecksAgainstTheFlatBlocksChipOnlyWhenItHasOne) {
    build_tree();
    give_routing(*m_root, true);
    give_routing(*m_a, true);
    give_routing(*m_b, false);
    give_routing(*m_c, true);
    KDB_STATE& flat = *m_design->get_flat().get_kdb_state();
    // The pointer is kept so that the same model can be put back after the clear.
    KDB_MODEL* chip = flat.get_model(CDB_CHIP_KDB_MODEL::s_model_type_string);
    ASSERT_NE(chip, nullptr);
    // Without a chip on the flat block nothing is checked, even at "final".
    ASSERT_TRUE(flat.clear_models_by_filter(CDB_CHIP_KDB_MODEL::s_model_type_string));
    ASSERT_FALSE(m_design->get_flat().has_chip_db());
    EXPECT_TRUE(m_design->get_db_utils().check_for_hslp_settings(KHD_SNAPSHOT::FINALIZED));
    flat.put_model(chip);
    // A family without HS/LP tiles.
    EXPECT_TRUE(m_design->get_db_utils().check_for_hslp_settings(KHD_SNAPSHOT::FINALIZED));

    flat.put_model(KHD_TEST::create_chip_db_model(vlnv("_flat"), HSLP_FAMILY));
    // b lacks its settings here as well, but before the final snapshot that is accepted.
    EXPECT_TRUE(m_design->get_db_utils().check_for_hslp_settings(KHD_SNAPSHOT::ROUTED));
    TK_MESSAGES log;
    EXPECT_FALSE(m_design->get_db_utils().check_for_hslp_settings(KHD_SNAPSHOT::FINALIZED));
    // One message only: the other partitions have settings, and b is named by its full path.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].text, "Tile settings vector is null for partition: a|b");
    give_routing(*m_b, true);
    EXPECT_TRUE(m_design->get_db_utils().check_for_hslp_settings(KHD_SNAPSHOT::FINALIZED));
}

}  // namespace khd_hslp_settings_export_test
