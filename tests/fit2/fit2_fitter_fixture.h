// Test support of fitdriver's tests of a loaded design: compileutil's fake fitter environment on an
// opened project "fit" (the compile's design with its flat chip entry on the facade, part VT6_PART1 of family
// 28) in a folder of the test's own, a fitter environment, and an expert whose fields are set as a load
// leaves them. The stand-ins the expert drives start from their defaults.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cmp_mpp.h"
#include "cmp_rapid.h"
#include "core_msg.h"
#include "fit2_database_expert_sys.h"
#include "fit2_env_sys.h"
#include "kcu_utility_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "placer_fdrgn.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"
#include "timing_tdb.h"

namespace fit2_fitter_fixture {

class FIT2_TEST_EXPERT : public FIT2_DATABASE_EXPERT_KDB {
  public:
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }
    void set_chip_db(CDB_CHIP_DB_ENTRY* chip) { m_chip_db = chip; }
    void set_flat_hdb(HDB_NAMESPACE* ns) { m_flat_hdb = ns; }
    void set_design(KHD_DESIGN* design) { m_khd_design = design; }
    // The design at the snapshot and holding its work.
    void set_output(KHD_SNAPSHOT snapshot) { m_output_ss = m_held_ss = snapshot; }
    void set_held(KHD_SNAPSHOT snapshot) { m_held_ss = snapshot; }
    void set_family(int family) { m_family = family; }
    void set_skip_reports(bool skip) { m_skip_reports = skip; }
    void set_pdp_mode(bool pdp) { m_pdp_mode = pdp; }
    KHD_SNAPSHOT output() const { return m_output_ss; }
    const std::string& part_name() const { return m_part_name; }
    int family() const { return m_family; }
    bool skip_reports() const { return m_skip_reports; }
    CDB_CHIP_DB_ENTRY* chip_db() const { return m_chip_db; }
};

class FIT2_FITTER_FIXTURE : public ::testing::Test {
  protected:
    void SetUp() override {
        m_old_dir = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("fit2_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        reset_stand_ins();
        m_facade = kcu_create_khd_fake_fitter_environment(3, "fit", true);
        ASSERT_NE(m_facade, nullptr);
        m_design = KHD_ROOT::get().get_design("");
        m_chip = kcu_get_chip_entry(m_facade);
        FIT2_ENV::create();
        m_expert = std::make_unique<FIT2_TEST_EXPERT>();
        m_expert->set_facade(m_facade);
        m_expert->set_chip_db(m_chip);
        m_expert->set_design(m_design);
        msg_clear_debug_lines();
    }

    void TearDown() override {
        m_expert.reset();
        FIT2_ENV::destroy();
        kcu_destroy_khd_fake_fitter_environment();
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        RDB_REPORT::free_all_reports();
        PJC_PROJECT::close();
        KHD_ROOT::get().reset();
        reset_stand_ins();
        std::filesystem::current_path(m_old_dir);
        std::filesystem::remove_all(m_dir);
    }

    static void reset_stand_ins() {
        mpp_reset();
        rapid_set_recompile_queries({});
        rapid_set_recompile_flows(false, false, false);
        TDB_MANAGER::get()->reset_record();
        cut_set_legality_check_result(true);
        cut_clear_name_checks();
        cut_clear_summaries_updates();
        CUT_RPT_UTILITY::clear_summary_updates();
        CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(false, false, false);
        fdrgn_set_bbic_active(false);
        rdb_clear_written_reports();
        rdb_set_write_report_failure(false);
        rdb_set_using_link_rpt(false);
    }

    // Whether a debug line of the tag "FIT2" equals the text.
    static bool has_debug_line(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "FIT2" && line.text == text)
                return true;
        return false;
    }
    static size_t count_debug_lines_starting(const std::string& prefix) {
        size_t count = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "FIT2" && line.text.rfind(prefix, 0) == 0)
                ++count;
        return count;
    }

    std::filesystem::path m_old_dir;
    std::filesystem::path m_dir;
    CMP_FACADE* m_facade = nullptr;
    KHD_DESIGN* m_design = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::unique_ptr<FIT2_TEST_EXPERT> m_expert;
};

}  // namespace fit2_fitter_fixture
