// Tests of the projected SEU FIT table: the design asks for the report, and the test's device model and
// configuration-bit chip stand in for the device's while the test runs.
#pragma once

#include <memory>

#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "rpt_tables_fixture.h"
#include "unidev.h"

namespace rpt_seu_fixture {

constexpr int k_seu_part = 3;  // VT6_PART1: device trait 44, die type 20

class RPT_SEU_FIXTURE : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    RPT_SEU_FIXTURE() : RPT_TABLES_FIXTURE(k_seu_part) {}

    void SetUp() override {
        RPT_TABLES_FIXTURE::SetUp();
        ask_for_seu_fit_report();
    }

    void TearDown() override {
        if (m_own_bundle)
            DBCM_BUNDLE_SINGLETON::destroy_instance();
        else if (m_chip_used && DBCM_BUNDLE_SINGLETON::get_bundle() != nullptr)
            DBCM_BUNDLE_SINGLETON::get_bundle()->set_chip(m_own_chip);
        if (m_model_used && device() != nullptr)
            device()->set_udm_db(nullptr);
        cfg_unset("rpt_enable_udm_seu_fit_report_generation");
        RPT_TABLES_FIXTURE::TearDown();
    }

    static DEV_DEVICE* device() { return DMGR_UTILITY::get_current_device(); }

    // The device model the current device gives until the test ends.
    void use_device_model(std::shared_ptr<UDM_DB> model) {
        m_model_used = true;
        device()->set_udm_db(std::move(model));
    }

    // The chip the configuration-bit bundle gives until the test ends (a bundle of its own when there is
    // none); the chip must outlive the test.
    void use_chip(DBCM_CHIP* chip) {
        m_chip_used = true;
        if (DBCM_BUNDLE_SINGLETON::get_bundle() == nullptr) {
            DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(chip, nullptr, nullptr));
            m_own_bundle = true;
            return;
        }
        m_own_chip = DBCM_BUNDLE_SINGLETON::get_bundle()->get_chip();
        DBCM_BUNDLE_SINGLETON::get_bundle()->set_chip(chip);
    }

  private:
    bool m_model_used = false;
    bool m_chip_used = false;
    bool m_own_bundle = false;
    DBCM_CHIP* m_own_chip = nullptr;
};

}  // namespace rpt_seu_fixture
