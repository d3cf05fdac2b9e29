// The projected SEU FIT table of a device with a device model: the gate, what the device must have,
// the table of a model without bit counts, and the manager's dispatch by device trait 44.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_seu_fixture.h"
#include "rpt_seu_panel_udm_sys.h"
#include "rpt_tables_fixture.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "testkit.h"
#include "unidev.h"

namespace rpt_seu_fit_table_test {

using rpt_tables_fixture::rows_of;

using rpt_seu_fixture::k_seu_part;

class RptSeuFitTable : public rpt_seu_fixture::RPT_SEU_FIXTURE {
  public:
    void SetUp() override {
        RPT_SEU_FIXTURE::SetUp();
        if (HasFatalFailure())
            return;
        use_device_model(std::make_shared<UDM_DB>());
        // A chip of the part only where the process has no bundle yet.
        if (DBCM_BUNDLE_SINGLETON::get_bundle() == nullptr) {
            m_chip = std::make_unique<DBCM_CHIP>(static_cast<DEV_PART_ENUM>(k_seu_part));
            use_chip(m_chip.get());
        }
    }

    std::unique_ptr<RDB_TABLE_OBJECT> table(bool ok = true) {
        const CDB_CHIP_DB_ENTRY* chip = CDB_CMP_ENTRY::get_chip_db_entry(m_ns);
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            CUT_RPT_SEU_PANEL_UDM::create_panel(*m_netlist, *chip->get_routing(), *m_ns, k_seu_part, ok)));
    }

    std::unique_ptr<DBCM_CHIP> m_chip;
};

TEST_F(RptSeuFitTable, ModelWithoutBitCountsGivesEighteenRowsOfZero) {
    std::unique_ptr<RDB_TABLE_OBJECT> own = table();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->get_name(), "Projected SEU FIT by Component Usage");
    const std::string zeros = " | 0 | 0 | 0 | 0 | 0";
    const std::vector<std::string> expected = {
        "Component | Raw | Utilized | w/ECC | AVF 0.5 | AVF 0.25",
        "Configuration (CRAM)" + zeros,
        "   --Logic" + zeros,
        "   --Routing" + zeros,
        "   --Other" + zeros,
        "RAM" + zeros,
        "   --Embedded RAM" + zeros,
        "   --MLAB (LUTRAM)" + zeros,
        "   --HPS" + zeros,
        "   --Other" + zeros,
        "Registers" + zeros,
        "   --Vepi FF" + zeros,
        "   --DSP/M20K FF" + zeros,
        "   --LAB FF" + zeros,
        "   --HPS FF" + zeros,
        "   --Other" + zeros,
        "  |  ",
        "Total" + zeros,
    };
    EXPECT_EQ(rows_of(*own), expected);
}

TEST_F(RptSeuFitTable, GateSaysNoWithoutATable) {
    EXPECT_EQ(table(false), nullptr);
    cfg_unset("rpt_enable_udm_seu_fit_report_generation");
    EXPECT_EQ(table(), nullptr);
}

TEST_F(RptSeuFitTable, DeviceWithoutModelPlacementOrBundleIsAnInternalError) {
    device()->set_udm_db(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table()), "No device model for the current device");
    device()->set_udm_db(std::make_shared<UDM_DB>());

    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    DBCM_CHIP* chip = bundle->get_chip();
    bundle->set_chip(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table()), "No configuration-bit bundle");
    bundle->set_chip(chip);

    DYGR_DIE_INFO* die = device()->get_die_info()->get_dygr_die_info();
    die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table()), "No placement info for the current device");
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_NE(table(), nullptr);
}

TEST_F(RptSeuFitTable, TranslatorIsSharedWhileHeld) {
    std::shared_ptr<DYGR_UDM_TRANSLATOR> first = DYGR_UDM_TRANSLATOR::obtain(device(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_device(), device());
    EXPECT_EQ(DYGR_UDM_TRANSLATOR::obtain(device(), nullptr), first);
    EXPECT_EQ(DYGR_UDM_TRANSLATOR::obtain(nullptr, nullptr), nullptr);
}

TEST_F(RptSeuFitTable, ManagerFilesTheTableOfATrait44Device) {
    CUT_RPT_SEU_PANEL::clear_calls();
    RDB_OBJECT* filed = file_panel(RPT_PANEL_SEU_SUMMARY, "Projected SEU FIT by Component Usage");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(filed)->get_number_of_rows(), 18u);
    EXPECT_TRUE(CUT_RPT_SEU_PANEL::get_calls().empty());
}

// The sample device as its device data gives it: its device model (the current device's) and the
// configuration-bit blocks and power-down modes of a chip made for its part.
class RptSeuFitTableOfTheDeviceData : public rpt_seu_fixture::RPT_SEU_FIXTURE {
  public:
    void SetUp() override {
        RPT_SEU_FIXTURE::SetUp();
        if (HasFatalFailure())
            return;
        m_chip = m_manager.create_chip(static_cast<DEV_PART_ENUM>(k_seu_part));
        use_chip(m_chip);
    }

    DBCM_DB_MANAGER m_manager{"seu"};
    DBCM_CHIP* m_chip = nullptr;
};

// Without placed logic: raw bits of every block; used bits of the powered blocks (LAB and MLAB control
// blocks, M20K blocks; the DSP blocks are powered down). Logic CRAM raw 30 x 1280 + 6 x 1320 + 6 x 240
// + 6 x 960 = 53520 bits at 160 FIT per 2^20 bits; used 6 x 240 + 30 x 60 + 6 x 68 = 3648. Embedded
// RAM 6 x 20480 at 190. Routing: the two clock mux roots, 2 x 32. LAB FF: 40 per LAB or MLAB, 36 x 40.
TEST_F(RptSeuFitTableOfTheDeviceData, RawBitsComeFromTheDevicesBlocks) {
    ASSERT_NE(DMGR_UTILITY::get_current_device()->get_udm_db(), nullptr);
    const CDB_CHIP_DB_ENTRY* chip = CDB_CMP_ENTRY::get_chip_db_entry(m_ns);
    std::unique_ptr<RDB_TABLE_OBJECT> own(dynamic_cast<RDB_TABLE_OBJECT*>(
        CUT_RPT_SEU_PANEL_UDM::create_panel(*m_netlist, *chip->get_routing(), *m_ns, k_seu_part, true)));
    ASSERT_NE(own, nullptr);
    const std::string zeros = " | 0 | 0 | 0 | 0 | 0";
    const std::vector<std::string> expected = {
        "Component | Raw | Utilized | w/ECC | AVF 0.5 | AVF 0.25",
        "Configuration (CRAM) | 8 | <1 | <1 | <1 | <1",
        "   --Logic | 8 | <1 | <1 | <1 | <1",
        "   --Routing | <1 | 0 | 0 | 0 | 0",
        "   --Other" + zeros,
        "RAM | 23 | 22 | 22 | 11 | 6",
        "   --Embedded RAM | 22 | 22 | 22 | 11 | 6",
        "   --MLAB (LUTRAM) | <1 | 0 | 0 | 0 | 0",
        "   --HPS" + zeros,
        "   --Other" + zeros,
        "Registers | <1 | 0 | 0 | 0 | 0",
        "   --Vepi FF" + zeros,
        "   --DSP/M20K FF | <1 | 0 | 0 | 0 | 0",
        "   --LAB FF | <1 | 0 | 0 | 0 | 0",
        "   --HPS FF" + zeros,
        "   --Other" + zeros,
        "  |  ",
        "Total | 31 | 23 | 23 | 11 | 6",
    };
    EXPECT_EQ(rows_of(*own), expected);
}

}  // namespace rpt_seu_fit_table_test
