#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bsgi_bridge_fixture.h"
#include "devstore_dbcm.h"
#include "devstore_dstr.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "khd_database_model_utils_sys.h"

namespace bsgi_dbcm_proxy_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiDbcmProxy : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_dbcm_proxy_test

using bsgi_dbcm_proxy_test::BsgiDbcmProxy;

// The proxy serves the design current at its first use: one test per process uses it.
TEST_F(BsgiDbcmProxy, ServesTheChipOfTheLoadedDesign) {
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    ASSERT_NE(manager, nullptr);
    DBCM_CHIP* chip = manager->get_chip(0);
    ASSERT_NE(chip, nullptr);
    chip->get_device()->set_block_types(
        {"la_lab", "io48tilelvds_1", "hssi_tile", "io48tilelvds_0", "la_lab"});
    msg_clear_debug_lines();

    const BSGI_DBCM_PROXY& proxy = BSGI_DBCM_PROXY::get_instance();
    EXPECT_EQ(&BSGI_DBCM_PROXY::get_instance(), &proxy);
    EXPECT_EQ(proxy.get_chip(), chip);
    EXPECT_EQ(proxy.get_device(), chip->get_device());
    EXPECT_EQ(chip->get_borrowed_bit_copies().size(), 1u);  // once, at the making
    EXPECT_EQ(manager->get_asm_data_loads(), 1);
    bool copying = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        copying |= line.tag == "BSGI" && line.level == 2 && line.text == "Copying borrowed bits to lent bits";
    EXPECT_TRUE(copying);

    const struct {
        const char* skip;
        std::set<std::string> types;
    } cases[] = {
        {"off", {"hssi_tile", "io48tilelvds_0", "io48tilelvds_1", "la_lab"}},
        {"on", {"hssi_tile", "la_lab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skip);
        TK_INI_SCOPE ini{{"skip_io_blocks", c.skip}};
        std::set<std::string> types{"stale"};
        proxy.get_block_types(types);
        EXPECT_EQ(types, c.types);
    }
}

TEST_F(BsgiDbcmProxy, UseAfterTheDesignsUnloadIsAnInternalError) {
    const BSGI_DBCM_PROXY& proxy = BSGI_DBCM_PROXY::get_instance();
    EXPECT_NE(proxy.get_chip(), nullptr);
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();  // frees the design's manager
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_chip()), "DBCM manager of the bridge was released");
    std::set<std::string> types;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_block_types(types)), "DBCM manager of the bridge was released");
}

TEST_F(BsgiDbcmProxy, DeviceLoadedOverTheDesignOutlivesItsUnload) {
    DBCM_DB_MANAGER* design_manager = DBCM_DB_MANAGER::get_instance();
    bsgi_load_device(dstr_get_user_string(static_cast<DEV_PART_ENUM>(2)).c_str());
    DBCM_DB_MANAGER* bridge_manager = DBCM_DB_MANAGER::get_instance();
    ASSERT_NE(bridge_manager, design_manager);
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    EXPECT_FALSE(DBCM_DB_MANAGER::is_alive(design_manager));
    EXPECT_TRUE(DBCM_DB_MANAGER::is_alive(bridge_manager));
    EXPECT_EQ(bridge_manager->get_num_chips(), 1u);
}
