// The fitter's database expert: its unload and the moves of a loaded design on to a later stage's
// snapshots.
#include <atomic>
#include <fstream>
#include <set>

#include "cmp_kcu_facade.h"
#include "cmp_mpp.h"
#include "cmp_rapid.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_msg.h"
#include "core_thr.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "fit2_assert.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_msg.h"
#include "fit2_profile_bin.h"
#include "fit2_reporting.h"
#include "kcl_vepi.h"
#include "kcu_framework_sys.h"
#include "kcu_implied_settings_sys.h"
#include "kcu_utility_sys.h"
#include "khd_check_design_sys.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_floorplan_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_checks_sys.h"
#include "netif_dtrait.h"
#include "placer_fdrgn.h"
#include "store_acf.h"
#include "store_amm.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_cut_dev.h"
#include "store_hdb.h"
#include "store_logdb.h"
#include "store_place_db.h"
#include "store_u2b2_cdb.h"
#include "sysrt_pjc.h"
#include "sysrt_uc2.h"
#include "timing_tdb.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

}  // namespace

// ---- unload

void FIT2_DATABASE_EXPERT_KDB::unload() {
    FIT2_PROFILE_BIN bin("FIT2_DATABASE_EXPERT_KDB::unload", "Databases");
    if (m_flat_hdb != nullptr)
        m_flat_hdb->disable_wildcard_processing();
    if (LOGDB_DATABASE::get_database() != nullptr)
        LOGDB_DATABASE::unload_database();
    TDB_MANAGER::get()->delete_tdb_netlist_in_memory();

    // The library is loaded by name and amm_destroy is looked up in it at run time. A failure of
    // either step ends in an internal error carrying the loader's own text.
    THR_DRL_LIBRARY* amm = thr_drl_load("store_amm");
    if (amm == nullptr)
        FIT2_INTERNAL_ERROR(thr_drl_get_error().c_str());
    void* amm_destroy = thr_drl_find_function(amm, "amm_destroy");
    if (amm_destroy == nullptr)
        FIT2_INTERNAL_ERROR(thr_drl_get_error().c_str());
    // The lookup yields an untyped pointer, so this cast alone fixes the signature. The compiler
    // cannot notice if amm_destroy later gains a parameter.
    reinterpret_cast<void (*)()>(amm_destroy)();

    PLACE_DB::reset();
    // A refused first load created no design and set up no facade: there is nothing to unload or release.
    KHD_ROOT& root = KHD_ROOT::get();
    if (root.has_design("")) {
        // Unloading goes through the design's own utilities, so it has to come before
        // destroy_design.
        root.get_design("")->get_db_utils().unload_design();
        root.destroy_design("");
    }
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    // A set facade requires a live framework, while without a facade a null framework is accepted
    // here and again below.
    if (m_facade != nullptr) {
        FIT2_ASSERT(framework != nullptr);
        const bool success = framework->release_databases();
        FIT2_ASSERT(success);
    }
    if (U2B2_MODULE_REGISTRY* registry = U2B2_MODULE_REGISTRY::get_instance())
        registry->unregister_modules();
    // The facade is dropped here, in the framework and in KCU_FACADE_UTIL, after release_databases
    // has run. With m_facade null, a second unload skips that release.
    m_facade = nullptr;
    m_chip_db = nullptr;
    if (framework != nullptr)
        framework->set_facade(nullptr);
    KCU_FACADE_UTIL::get_instance()->set_facade(nullptr);
}

// ---- snapshot transitions

bool FIT2_DATABASE_EXPERT_KDB::take_write_lock() {
    // A failed attempt still runs the release before returning false, so the caller has nothing to
    // give back.
    if (m_kdb_service->lock_for_writing())
        return true;
    m_kdb_service->release_write_lock();
    return false;
}

// Moves the loaded design from the current output snapshot to output_snapshot. False means that
// the write lock was not obtained or the snapshot change was refused, and m_output_ss then keeps
// its old value. After success the write lock stays held.
bool FIT2_DATABASE_EXPERT_KDB::transition_snapshots(KHD_SNAPSHOT input_snapshot, KHD_SNAPSHOT output_snapshot,
                                                    const std::string& stage_name) {
    static const char* const format =
        "Transitioning from an ouput snapshot of %s to %s, but new input snapshot %s is not the same as the "
        "old output snapshot";
    const std::string old_output = m_output_ss.to_string();
    const std::string new_output = output_snapshot.to_string();
    const std::string new_input = input_snapshot.to_string();
    fit2_debug_print(2, format, old_output.c_str(), new_output.c_str(), new_input.c_str());
    // The new stage must read what the last one wrote. With m_output_ss at PLACED, an input of
    // PLACED passes and an input of ROUTED is an internal error.
    if (input_snapshot.get_index() != m_output_ss.get_index())
        FIT2_INTERNAL_ERROR_VARG(format, old_output.c_str(), new_output.c_str(), new_input.c_str());
    // Noted before locking, so that a refusal further down releases a lock taken here but leaves
    // one the caller already had.
    const bool held = m_kdb_service->holds_write_lock();
    if (!take_write_lock())
        return false;
    const KHD_SNAPSHOT old_output_ss = m_output_ss;
    m_output_ss = output_snapshot;
    FIT2_ASSERT(m_khd_design);
    KHD_DATABASE_UTILS& db_utils = m_khd_design->get_db_utils();
    const bool recompile = RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition();

    // When all partitions can skip both ROUTED and RETIMED in the user's rapid recompile flow, the
    // modifiable ones are pointed back at their SYNTHESIZED data before the snapshot changes.
    if (RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
        RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::ROUTED) &&
        RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::RETIMED)) {
        for (KHD_PARTITION& partition : m_khd_design->get_partitions()) {
            if (!partition.get_netlist().is_modifiable())
                continue;
            KDB_STATE* kdb_state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
            if (kdb_state == nullptr)
                continue;
            KDB_PATH path = kdb_state->get_path();
            path.set_snapshot(KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED).to_string());
            // The iteration is looked up for the path as it now stands, so the snapshot has to be
            // replaced first. The edited path is a local copy and takes effect through set_path.
            path.set_iteration(m_kdb_service->get_iteration(path));
            kdb_state->set_path(path);
        }
    }
    // Refused (posted) when what the netlist stands on changed on disk: the move stops, writing nothing.
    if (!db_utils.set_current_snapshot(m_output_ss, false, recompile)) {
        m_output_ss = old_output_ss;
        if (!held)
            m_kdb_service->release_write_lock();
        return false;
    }
    db_utils.run_setup_script(m_facade, stage_name);
    db_utils.mark_hard_routing_constraints();
    // An input snapshot indexed below ROUTED does not start a rapid recompile here, even if one
    // was requested for a partition.
    if (input_snapshot.get_index() >= KHD_SNAPSHOT::ROUTED &&
        RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition())
        RAPID_RECOMPILE_OP::run_rapid_recompile(input_snapshot.get_index());
    initialize_tdb(m_output_ss);
    return true;
}
