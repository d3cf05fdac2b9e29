// The fitter's database expert on the design database: its fields, how it obtains the compile facade,
// and the snapshots each fitter stage reads and writes.
#include <atomic>

#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_mem.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "fit2_assert.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "kcl_vepi.h"
#include "kcu_framework_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_root_sys.h"
#include "store_acf.h"
#include "store_cut_dev.h"
#include "sysrt_pjc.h"

namespace {

constexpr const char* fit2_unit_path = "comp/fit2/fit2_database_expert_kdb";

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

std::atomic<bool> g_output_of_none_notice{false};

}  // namespace

FIT2_DATABASE_EXPERT::~FIT2_DATABASE_EXPERT() = default;

FIT2_DATABASE_EXPERT_KDB::FIT2_DATABASE_EXPERT_KDB() : m_kdb_service(KHD_ROOT::get().get_kdb_service()) {
    FIT2_ASSERT(m_kdb_service != NULL);
    m_skip_reports = cfg_is_on("fit2_minimal_fitter_reports") || cfg_is_on("fit2_skip_fitter_reports");
}

FIT2_DATABASE_EXPERT_KDB::~FIT2_DATABASE_EXPERT_KDB() = default;

bool FIT2_DATABASE_EXPERT_KDB::load(FIT2_ENV::STAGE /*stage*/, std::string /*part*/, unsigned* /*seed*/,
                                    bool /*read_settings_files*/, bool /*incr_op*/, bool /*pdp_mode*/) {
    return false;
}

bool FIT2_DATABASE_EXPERT_KDB::commit(bool /*success*/, bool /*final_success*/,
                                      bool /*write_settings_files*/) {
    return false;
}

bool FIT2_DATABASE_EXPERT_KDB::write_fitter_report() {
    return false;
}

bool FIT2_DATABASE_EXPERT_KDB::write_per_stage_report(FIT2_ENV::STAGE /*stage*/) {
    return false;
}

void FIT2_DATABASE_EXPERT_KDB::unload() {}

bool FIT2_DATABASE_EXPERT_KDB::set_up_facade() {
    fit2_debug_print(2, "Creating facade");
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    if (framework == nullptr)
        return false;
    PJC_PROJECT* prj = PJC_PROJECT::get_current_project();
    FIT2_ASSERT(prj);
    const PJC_REVISION* rev = prj->get_active_revision();
    FIT2_ASSERT(rev);
    framework->set_project(prj->get_name().c_str());
    framework->set_cap(rev->get_name().c_str());
    prj->set_write_assignments_on_project_close_in_regtest_mode(false);

    MSG_REPORT* report = msg_get_default_report();
    FIT2_ASSERT(report != NULL);
    // The facade's creation points the default report at a file of its own; a file named before wins.
    const std::string report_file = report->get_output_file();
    const bool created = framework->create_facade();
    if (!report_file.empty())
        report->set_output_file(report_file);
    m_facade = framework->get_facade();
    return created && m_facade != nullptr;
}

KHD_SNAPSHOT FIT2_DATABASE_EXPERT_KDB::finalize_input_snapshot() const {
    if (m_khd_design == nullptr)
        return KHD_SNAPSHOT::ROUTED;
    if (m_output_ss.get_index() != 0) {
        FIT2_ASSERT(m_facade);
        if (!CUT_DEV_VEPI_UTIL::is_veltra_retimer_enabled(m_facade) ||
            !VEPI::is_vepi_family(m_facade->get_base_family()))
            return KHD_SNAPSHOT::ROUTED;
    } else {
        ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
        FIT2_ASSERT(acf_mgr != NULL);
        if (!DEV_FAMILY_MANAGER().test_trait_of(acf_mgr->get_project_family_enum(),
                                                DEV_FAMILY_TRAIT_ROUTED_STAGE_REPORTS))
            return KHD_SNAPSHOT::ROUTED;
    }
    if (!cfg_is_on("fit2_finalize_try_retime") && !cfg_is_on("force_disable_veltra_retimer"))
        return KHD_SNAPSHOT::RETIMED;
    if (KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT::RETIMED))
        return KHD_SNAPSHOT::RETIMED;
    if (KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT::ROUTED))
        return KHD_SNAPSHOT::ROUTED;
    return KHD_SNAPSHOT::RETIMED;
}

KHD_SNAPSHOT FIT2_DATABASE_EXPERT_KDB::input_snapshot_of_stage(FIT2_ENV::STAGE stage) const {
    switch (stage) {
        case FIT2_ENV::NONE:
            return KHD_SNAPSHOT::NONE;
        case FIT2_ENV::PLAN:
            return KHD_SNAPSHOT::SYNTHESIZED;
        case FIT2_ENV::EARLY_PLACE:
            return KHD_SNAPSHOT::PLANNED;
        case FIT2_ENV::LATE_PLACE:
            return KHD_SNAPSHOT::EARLY_PLACED;
        case FIT2_ENV::PLACE:
            return KHD_SNAPSHOT::PLANNED;
        case FIT2_ENV::GLOBAL_ROUTE:
            return cfg_is_on("gr_after_early_place") ? KHD_SNAPSHOT::EARLY_PLACED : KHD_SNAPSHOT::PLACED;
        case FIT2_ENV::ROUTE:
            return KHD_SNAPSHOT::PLACED;
        case FIT2_ENV::RETIME:
        case FIT2_ENV::FASTFORWARD:
            return KHD_SNAPSHOT::ROUTED;
        case FIT2_ENV::FINALIZE:
            return finalize_input_snapshot();
    }
    return KHD_SNAPSHOT::NONE;
}

KHD_SNAPSHOT FIT2_DATABASE_EXPERT_KDB::output_snapshot_of_stage(FIT2_ENV::STAGE stage) const {
    switch (stage) {
        case FIT2_ENV::NONE:
            fit2_hack_warning(g_output_of_none_notice, fit2_unit_path, __LINE__, 228444,
                              "we should call get_input_snapshot_to_stage");
            return KHD_SNAPSHOT::SYNTHESIZED;
        case FIT2_ENV::PLAN:
            return KHD_SNAPSHOT::PLANNED;
        case FIT2_ENV::EARLY_PLACE:
            return KHD_SNAPSHOT::EARLY_PLACED;
        case FIT2_ENV::LATE_PLACE:
        case FIT2_ENV::PLACE:
        case FIT2_ENV::GLOBAL_ROUTE:
            return KHD_SNAPSHOT::PLACED;
        case FIT2_ENV::ROUTE:
            return KHD_SNAPSHOT::ROUTED;
        case FIT2_ENV::RETIME:
            return KHD_SNAPSHOT::RETIMED;
        case FIT2_ENV::FASTFORWARD:
            return KHD_SNAPSHOT::FASTFORWARD;
        case FIT2_ENV::FINALIZE:
            return KHD_SNAPSHOT::FINALIZED;
    }
    return KHD_SNAPSHOT::NONE;
}

FIT2_DATABASE_EXPERT* fit2_create_database_expert() {
    if (cfg_is_on("fit2_testing_mock_db_expert_kdb_reporting"))
        return new FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING;
    return new FIT2_DATABASE_EXPERT_KDB;
}
