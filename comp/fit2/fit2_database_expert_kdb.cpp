// The fitter's database expert on the design database: its fields, how it obtains the compile facade,
// the snapshots each fitter stage reads and writes, the load and the commit. Its set-up steps are in
// fit2_database_expert_setup.cpp, its unload and snapshot transitions in
// fit2_database_expert_transition.cpp.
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
#include "fit2_compile_design.h"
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

// Carries one compile design through the fitter's stages. The first load creates the facade and
// the design, reads the stage's input snapshot and makes its output snapshot current; later loads
// keep that design in memory and only transition it. A non-zero index in m_output_ss marks a
// completed first load, and the same field tells commit which snapshot it is writing. The facade
// can be replaced between calls, so work done after a load fetches it again through current_facade
// before relying on it.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

std::atomic<bool> g_output_of_none_notice{false};

constexpr int k_status_partially_compiled = 3;
constexpr int k_status_compiled = 4;

// Both statuses are cleared before one is set, so a namespace compiled by an earlier run does not
// keep its "compiled" status when this run fails. With success false neither status is left set;
// with success true only k_status_compiled is.
void mark_compiled(HDB_NAMESPACE& ns, bool success) {
    ns.set_completion(success);
    ns.set_compile_status(k_status_compiled, false);
    ns.set_compile_status(k_status_partially_compiled, false);
    if (success)
        ns.set_compile_status(k_status_compiled, true);
}

}  // namespace

// Looks the design up in the root on every call instead of caching it. Callers get a reference, so
// a missing design has to end in the internal error here.
KHD_DESIGN& fit2_compile_design() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    FIT2_ASSERT(design != nullptr);
    return *design;
}

FIT2_DATABASE_EXPERT::~FIT2_DATABASE_EXPERT() = default;

// The database service must already exist. No design or facade is made here; both wait for the
// first load.
FIT2_DATABASE_EXPERT_KDB::FIT2_DATABASE_EXPERT_KDB() : m_kdb_service(KHD_ROOT::get().get_kdb_service()) {
    FIT2_ASSERT(m_kdb_service != NULL);
    // finalize_assignments reads the same two settings again during the first load, and that later
    // value replaces this one.
    m_skip_reports = cfg_is_on("fit2_minimal_fitter_reports") || cfg_is_on("fit2_skip_fitter_reports");
}

FIT2_DATABASE_EXPERT_KDB::~FIT2_DATABASE_EXPERT_KDB() = default;

// On a move to a later stage, part, seed and read_settings_files have no effect: only the stage,
// its output snapshot and incr_op are passed on. m_pdp_mode is updated on both paths, so it
// follows the latest call.
bool FIT2_DATABASE_EXPERT_KDB::load(FIT2_ENV::STAGE stage, std::string part, unsigned* seed,
                                    bool read_settings_files, bool incr_op, bool pdp_mode) {
    FIT2_PROFILE_BIN bin("FIT2_DATABASE_EXPERT_KDB::load", "Databases");
    const KHD_SNAPSHOT output_snapshot = output_snapshot_of_stage(stage);
    m_pdp_mode = pdp_mode;
    if (m_output_ss.get_index() != 0)
        return move_to_stage(stage, output_snapshot, incr_op);
    return load_first(stage, std::move(part), seed, read_settings_files, incr_op, output_snapshot);
}

// Lets m_held_ss catch up with m_output_ss. From a load until this call the two can differ:
// m_output_ss is where the design stands, m_held_ss is what its netlist really contains.
// stage_move_refusal depends on that difference.
void FIT2_DATABASE_EXPERT_KDB::hold_output_snapshot() {
    // A global-route auto routes nothing the netlist keeps: only a route stage's work holds routing.
    if (!FIT2_ENV::is_at_global_route())
        m_held_ss = m_output_ss;
}

// Once the design in memory stands at RETIMED, finalizing has to go on from there, even where
// finalize_input_snapshot would choose ROUTED. For example, FINALIZE straight after RETIME gets
// RETIMED, while FINALIZE after ROUTE gets whatever input_snapshot_of_stage decides.
KHD_SNAPSHOT FIT2_DATABASE_EXPERT_KDB::move_input_snapshot(FIT2_ENV::STAGE stage) const {
    return m_output_ss.get_index() == KHD_SNAPSHOT::RETIMED && stage == FIT2_ENV::FINALIZE
               ? m_output_ss
               : input_snapshot_of_stage(stage);
}

// Returns an empty string when the load may go ahead and the complete error text otherwise. It
// moves no snapshot, so it can be asked before load is called. Before a first load there is
// nothing to refuse.
std::string FIT2_DATABASE_EXPERT_KDB::stage_move_refusal(FIT2_ENV::STAGE stage, bool incr_op) {
    if (m_output_ss.get_index() == 0)
        return {};
    if (incr_op)
        return "ERROR: The fitter netlist is already loaded at the \"" + m_output_ss.to_string() +
               "\" snapshot; an incremental load needs a new fitter netlist.";
    // Refreshed first because the input snapshot for FINALIZE can depend on the family the facade
    // reports.
    current_facade();
    const KHD_SNAPSHOT input_snapshot = move_input_snapshot(stage);
    // The design must stand at the stage's input snapshot, and the stages after routing need its routing:
    // a netlist created from an earlier snapshot for a later stage holds only what it read until that
    // stage's work has run. (The placement the earlier stages need is checked by their inits.)
    const bool lacks_routing =
        input_snapshot.get_index() >= KHD_SNAPSHOT::ROUTED && m_held_ss.get_index() < KHD_SNAPSHOT::ROUTED;
    // Worked case: a netlist loaded for ROUTE from PLACED has m_output_ss at ROUTED and m_held_ss
    // at PLACED. RETIME needs ROUTED, so the indices match, but the routing is lacking and "at"
    // becomes PLACED: the move is refused and the message names PLACED. After hold_output_snapshot
    // both are ROUTED and the move is allowed.
    const KHD_SNAPSHOT at =
        input_snapshot.get_index() == m_output_ss.get_index() && lacks_routing ? m_held_ss : m_output_ss;
    if (input_snapshot.get_index() == at.get_index())
        return {};
    return "ERROR: The " + std::string(fit2_stage_name(stage)) + " stage needs the \"" +
           input_snapshot.to_string() + "\" snapshot, but the fitter netlist is at the \"" + at.to_string() +
           "\" snapshot.";
}

// Moves the design already in memory instead of reading it again. An incremental request must not
// get this far; stage_move_refusal turns that case into a message, so it has to be asked first.
bool FIT2_DATABASE_EXPERT_KDB::move_to_stage(FIT2_ENV::STAGE stage, KHD_SNAPSHOT output_snapshot,
                                             bool incr_op) {
    current_facade();
    FIT2_ASSERT(m_facade);
    FIT2_ASSERT(!incr_op);
    const KHD_SNAPSHOT input_snapshot = move_input_snapshot(stage);
    fit2_debug_print(2, "Moving KHD design to \"%s\" snapshot", input_snapshot.to_string().c_str());
    const bool moved = transition_snapshots(input_snapshot, output_snapshot, fit2_stage_name(stage));
    // The check runs only on a design that did move, while the partition statistics below are
    // dumped in either case.
    const bool checked = moved && m_khd_design->get_db_utils().check_design(input_snapshot);
    KHD_DEBUG::dump_design_partition_stat(*m_khd_design);
    return moved && checked;
}

// One long chain guarded by status: after the first failure the guarded steps are skipped, and
// m_output_ss and m_held_ss are set only if everything succeeded. The order matters, as later
// steps use the facade, flat pointers and assignments that earlier ones put in place.
bool FIT2_DATABASE_EXPERT_KDB::load_first(FIT2_ENV::STAGE stage, std::string part, unsigned* seed,
                                          bool read_settings_files, bool incr_op,
                                          KHD_SNAPSHOT output_snapshot) {
    // An incremental load reopens the stage's own result, other loads read what the stage builds
    // on. For ROUTE that is ROUTED with incr_op and PLACED without it.
    const KHD_SNAPSHOT load_snapshot = incr_op ? output_snapshot : input_snapshot_of_stage(stage);
    FIT2_ASSERT(!m_khd_design);
    if (cfg_is_on("fit2_disable_hdb_get_global_name_service", true) ||
        cfg_is_on("fit2_disable_hdb_get_global_namespace", true)) {
        fit2_debug_print(2, "Disabling ability to call hdb_get_global_namespace()");
        hdb_disable_get_global_namespace_function();
    }
    uc2_fitter_call_init_data();
    bool status = set_up_facade();
    // Created even if the facade failed, because db_utils below is a reference into the design.
    // The load itself is still skipped then.
    m_khd_design = KHD_ROOT::get().create_design("");
    KHD_DATABASE_UTILS& db_utils = m_khd_design->get_db_utils();
    const bool recompile = RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition();
    // The same flag keeps stale snapshots during load_design and is handed to set_current_snapshot
    // later, so both steps treat them alike.
    const bool reload = recompile || m_pdp_mode;

    if (status) {
        fit2_debug_print(2, "Loading KHD design from \"%s\" snapshot", load_snapshot.to_string().c_str());
        KHD_DATABASE_UTILS::LOAD_SETTING setting;
        setting.checks_as_warnings = false;
        setting.reread_global_assignments = read_settings_files;
        setting.keep_stale_snapshots = reload;
        status = db_utils.load_design(load_snapshot, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL, setting);
    }
    // Ties the facade to the flat namespace of this design. current_facade later compares this
    // very section to notice that a facade has been replaced.
    if (status)
        m_facade->set_hdb_section(&m_khd_design->get_flat().get_hdb(), 0);
    if (status)
        for (KHD_PARTITION& partition : m_khd_design->get_partitions()) {
            // A compatible database state is not expected in any partition at this point, so
            // finding one is an internal error and not a failed load. A partition without a state
            // passes.
            const KDB_STATE* kdb_state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
            if (kdb_state != nullptr && kdb_state->get_compatible())
                FIT2_INTERNAL_ERROR("!any_bak_partitions");
        }
    if (status && !KHD_CHECK_DESIGN::run_pr_revision_type_checks_before_fit(*m_khd_design))
        return false;
    // The requested part and family are checked once before the make-current deletes stale snapshots:
    // a refused creation leaves the database as it was.
    if (status) {
        // process_requested_part reads m_chip_db and asserts that it is set, so the flat pointers
        // must be taken first.
        take_flat_state();
        status = process_requested_part(part);
    }
    // The stage writes from here to its commit: no other process may replace what it builds on.
    status = status && take_write_lock();
    // commit compares the design's current snapshot with m_output_ss and refuses to write if they
    // differ, so this step is what makes a later commit possible.
    status = status && db_utils.set_current_snapshot(output_snapshot, incr_op || m_pdp_mode, reload);
    if (status) {
        KHD_CHECK_DESIGN::warn_on_unconstrained_clock_regions_for_preserved_partitions(*m_khd_design);
        KHD_DEBUG::dump_design_partition_stat(*m_khd_design);
        dump_all_dtraits("fit_load");
    }
    // bbic_initialize runs at one of two places, chosen by this setting: here, ahead of the setup
    // script and the recompile, or after the reread checks further down. The later place has to
    // repeat the constraint marking and take_flat_state, which have already run by then.
    if (status && cfg_is_on("fit2_bbic_before_rapid_recompile"))
        status = bbic_initialize(stage, load_snapshot);
    if (status) {
        db_utils.run_setup_script(m_facade, fit2_stage_name(stage));
        db_utils.mark_hard_routing_constraints();
        // Taken again in case the steps since the last call replaced the flat state; the
        // assignment steps that follow work through these pointers.
        take_flat_state();
    }
    status = status && load_logdb();
    status = status && finalize_assignments(read_settings_files, part, output_snapshot);
    // The rebuild includes routing only if the loaded snapshot has some: PLACED passes false,
    // ROUTED and later snapshots pass true.
    if (status && KHD_DATABASE_MODEL_UTILS::does_flat_dbcm_data_need_to_be_rebuilt(load_snapshot))
        run_director(load_snapshot.get_index() >= KHD_SNAPSHOT::ROUTED);
    status = status && KHD_CHECK_DESIGN::check_assignment_legality(*m_khd_design, false);
    std::vector<std::reference_wrapper<const CDB_ATOM_NETLIST>> netlists;
    // A partition without a netlist is left out, since the vector holds references and has no way
    // to stand for a missing one.
    for (KHD_PARTITION& partition : m_khd_design->get_partitions())
        if (partition.has_netlist())
            netlists.emplace_back(partition.get_netlist());
    status = status && KPR::CHECKS::verify_wireluts_inserted_properly_for_pr_cots_fusa(netlists);
    // An incremental load does not run the recompile again. The assignment check follows only a
    // recompile that succeeded.
    if (status && recompile && !incr_op)
        status = RAPID_RECOMPILE_OP::run_rapid_recompile(load_snapshot.get_index()) &&
                 RAPID_RECOMPILE_ASSIGNMENT_MANAGER::check_assignments_for_rapid_recompile(nullptr);
    status = status && db_utils.initialize_lregion();
    status = status && KHD_UTILS::initialize_splitter_data(*m_khd_design);
    status = status && KHD_CHECK_DESIGN::fit_post_reread_assignments_checks(*m_khd_design);
    if (status && !cfg_is_on("fit2_bbic_before_rapid_recompile")) {
        status = bbic_initialize(stage, load_snapshot);
        if (status) {
            db_utils.mark_hard_routing_constraints();
            take_flat_state();
        }
    }
    if (status && m_chip_db != nullptr) {
        CDB_ATOM_NETLIST* top_netlist = m_chip_db->get_atom_netlist();
        FIT2_ASSERT(top_netlist != NULL);
        AMM_ATOM_MOD_MANAGER::create(0, top_netlist);
    }
    // Comes after finalize_assignments, so that rereading the settings cannot undo the requested
    // seed. A null pointer leaves the seed assignment as it is.
    if (seed != nullptr)
        status = status && set_seed(*seed);
    KHD_SNAPSHOT report_snapshot = output_snapshot;
    if (!status)
        return false;

    const bool skip_stage = RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
                            RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions();
    // When every partition can skip this stage, reporting moves on to the first snapshot whose
    // stage cannot be skipped. An index that lands on EARLY_PLACED or FASTFORWARD is advanced once
    // more before the next test, so neither is chosen by the loop. Passing FINALIZED is an
    // internal error, which also bounds the loop.
    if (skip_stage) {
        int index = report_snapshot.get_index();
        while (RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(index)) {
            ++index;
            if (index == KHD_SNAPSHOT::EARLY_PLACED || index == KHD_SNAPSHOT::FASTFORWARD)
                ++index;
            if (index > KHD_SNAPSHOT::FINALIZED)
                FIT2_INTERNAL_ERROR("report_snapshot <= KHD_SNAPSHOT::FINALIZED");
        }
        report_snapshot = KHD_SNAPSHOT(static_cast<KHD_SNAPSHOT::ENUM>(index));
    }
    // Receives both the snapshot that was read and the one to report on; the second lies beyond
    // output_snapshot when stages are skipped.
    status = initialize_rdb(m_facade, load_snapshot, report_snapshot, m_pdp_mode);
    status = status && run_mpp_and_load_ddb();
    if (status)
        KHD_UTILS::load_place_and_route_ddb(&status);
    if (status && !m_pdp_mode)
        add_partition_summary_table(m_facade);
    status = status && perform_initial_netlist_legality_check();
    status = status && initialize_tdb(output_snapshot);
    if (status && skip_stage) {
        U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
        // Only ever raises the flag: a default of true is kept, and false becomes true if the
        // routed stage can be skipped for all partitions.
        args.routed =
            args.routed || RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::ROUTED);
        U2B2_DIRECTOR(&m_khd_design->get_flat().get_chip_db(), args).work();
    }
    // Set last, so that a non-zero index in m_output_ss stands for a complete load. m_held_ss
    // starts at what was read, because the stage's own work has not run yet.
    if (status) {
        m_output_ss = output_snapshot;
        m_held_ss = load_snapshot;
    }
    return status;
}

// Needs m_facade for the family, so it may only follow a successful set_up_facade.
bool FIT2_DATABASE_EXPERT_KDB::bbic_initialize(FIT2_ENV::STAGE stage, KHD_SNAPSHOT load_snapshot) {
    return fdrgn_bbic_initialize(load_snapshot.get_index(), !FIT2_ENV::is_full_fit(),
                                 stage == FIT2_ENV::FASTFORWARD, m_facade->get_internal_family());
}

// Both pointers point into the design's flat state and are not owned here. Call this again after
// any step that may have replaced that state.
void FIT2_DATABASE_EXPERT_KDB::take_flat_state() {
    KHD_STATE& flat = m_khd_design->get_flat();
    m_flat_hdb = &flat.get_hdb();
    m_chip_db = &flat.get_chip_db();
}

// Sets the routed argument outright, whatever its default is.
void FIT2_DATABASE_EXPERT_KDB::run_director(bool routed) {
    U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
    args.routed = routed;
    U2B2_DIRECTOR(&fit2_compile_design().get_flat().get_chip_db(), args).work();
}

// Some cases return true without reaching commit_design: the emulated fast-forward, a recompile
// that skips ahead, and a global-route run. Otherwise the design is marked, checked, written and,
// if the fit succeeded, checked once more.
bool FIT2_DATABASE_EXPERT_KDB::commit(bool success, bool /*final_success*/, bool /*write_settings_files*/) {
    FIT2_PROFILE_BIN bin("FIT2_DATABASE_EXPERT_KDB::commit", "Databases");
    current_facade();
    const int output_index = m_output_ss.get_index();
    if (CUT_DEV_VEPI_UTIL::is_veltra_retimer_fast_forward_emulate_enabled() &&
        (output_index == KHD_SNAPSHOT::RETIMED || output_index == KHD_SNAPSHOT::FINALIZED))
        return true;
    FIT2_ASSERT(m_khd_design);
    // If even the RETIMED stage can be skipped for all partitions, snapshots before FINALIZED are
    // not committed. The flat block is saved under the snapshot's name, the GUI is told that the
    // snapshot is valid, and the partitions' own state paths are deleted. FINALIZED itself takes
    // the normal path below.
    if (RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::RETIMED) &&
        output_index < KHD_SNAPSHOT::FINALIZED) {
        const std::string name = m_output_ss.to_string();
        fit2_debug_print(
            2, "Skipped writing snapshot on disk for RAPID RECOMPILE skip-to-finalize flow for snapshot %s",
            name.c_str());
        mark_design_compiled(m_output_ss, success);
        m_khd_design->save_flat_block(name);
        KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(
            KHD_CONCURRENT_ANALYSIS::get_paths_from_design(fit2_compile_design()), m_output_ss);
        for (KHD_PARTITION& partition : m_khd_design->get_partitions()) {
            KDB_STATE* kdb_state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
            if (kdb_state == nullptr)
                continue;
            const KDB_PATH path = kdb_state->get_path();
            fit2_debug_print(2, "RR clean-up snapshot state: %s", path.as_string().c_str());
            m_kdb_service->delete_path(path, false);
        }
        return true;
    }
    // GLOBAL_ROUTE has PLACED as its output snapshot, just as PLACE has, so a commit here would
    // target the snapshot that the placement stages write.
    if (FIT2_ENV::is_at_global_route())
        return true;
    // With commits disabled, success is forced to false so that nothing is marked compiled for a
    // snapshot that is not written. The method then returns false, because write is the first term
    // of the result.
    const bool write = !cfg_is_on("force_disable_commit");
    if (!write) {
        fit2_debug_print(2, "Commit was disabled due to INI...");
        success = false;
    }
    // The marks come before commit_design, so that the design is written with its outcome already
    // recorded.
    mark_design_compiled(m_output_ss, success);
    if (fdrgn_bbic_is_active())
        fdrgn_bbic_restore_state();
    KHD_DATABASE_UTILS& db_utils = m_khd_design->get_db_utils();
    // A design that never got to stand at the output snapshot has nothing this commit may write.
    if (db_utils.get_current_snapshot().get_index() != output_index)
        return false;
    // With BBIC active this waits for the last stage: at ROUTED it is passed over, at FINALIZED it
    // runs. Without BBIC it runs for each snapshot that gets this far, unless the setting turns it
    // off.
    if (!cfg_is_on("fit2_skip_preserved_clock_region_check") &&
        !(fdrgn_bbic_is_active() && output_index != KHD_SNAPSHOT::FINALIZED))
        KHD_UTILS::process_preserved_clock_regions(*m_khd_design);
    // The terms are evaluated in order, so a design that fails the pre-commit check is not handed
    // to commit_design. A failed fit is still written, with its failure marks, and skips only the
    // post-commit check.
    const bool committed =
        write && KHD_CHECK_DESIGN::fit_pre_commit_design_check(*m_khd_design, m_output_ss) &&
        db_utils.commit_design(true) &&
        (!success || KHD_CHECK_DESIGN::fit_post_commit_design_check(*m_khd_design, m_output_ss));
    // Emptied only after the commit has been tried, whatever its result, because the checks and
    // the write work with the state restored above.
    if (fdrgn_bbic_is_active())
        fdrgn_bbic_empty_state();
    return committed;
}

void FIT2_DATABASE_EXPERT_KDB::mark_design_compiled(KHD_SNAPSHOT snapshot, bool success) {
    if (m_chip_db != nullptr)
        m_chip_db->set_netlist_good(success);
    KHD_STATE& flat = m_khd_design->get_flat();
    mark_compiled(flat.get_hdb(), success);
    KHD_DATABASE_UTILS::set_flat_successfully_compiled(flat, success);
    for (KHD_PARTITION& partition : m_khd_design->get_top_partition().tree()) {
        // A partition whose first snapshot is at or after this one was not produced by this stage
        // and keeps its status. For example, when PLACED is marked, a partition that starts at
        // ROUTED is left alone, and one that starts at SYNTHESIZED is marked.
        if (m_khd_design->get_first_snapshot(partition).get_index() >= snapshot.get_index())
            continue;
        mark_compiled(partition.get_hdb(), success);
        KHD_DATABASE_UTILS::set_partition_successfully_compiled(partition, success);
    }
}

// Expects a loaded design and asserts the facade, whereas write_per_stage_report answers false
// without one.
bool FIT2_DATABASE_EXPERT_KDB::write_fitter_report() {
    current_facade();
    FIT2_ASSERT(m_facade);
    return write_fitter_report_locked(m_facade, m_output_ss, m_skip_reports);
}

// A report left out on purpose returns true, so that a caller does not take it for a failure.
bool FIT2_DATABASE_EXPERT_KDB::write_per_stage_report(FIT2_ENV::STAGE stage) {
    if (m_skip_reports || m_pdp_mode)
        return true;
    if (RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
        RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions())
        return true;
    // An environment whose first load was refused has no facade to report on.
    if (current_facade() == nullptr)
        return false;
    return write_per_stage_report_locked(m_facade, stage);
}

// The project and revision have to be given to the framework before create_facade is called. A
// missing framework makes the load fail, while a missing project or active revision is an internal
// error.
bool FIT2_DATABASE_EXPERT_KDB::set_up_facade() {
    fit2_debug_print(2, "Creating facade");
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    if (framework == nullptr)
        return false;
    PJC_PROJECT* prj = PJC_PROJECT::get_current_project();
    FIT2_ASSERT(prj);
    const PJC_REVISION* rev = prj->get_active_revision();
    FIT2_ASSERT(rev);
    // The project in its folder, so that nothing lands where the shell stands.
    framework->set_project(kcu_get_open_project_in_folder(*ACF_MANAGER::get_acf_manager()).c_str());
    framework->set_cap(rev->get_name().c_str());
    prj->set_write_assignments_on_project_close_in_regtest_mode(false);

    MSG_REPORT* report = msg_get_default_report();
    FIT2_ASSERT(report != NULL);
    // The facade's creation points the default report at a file of its own; a file named before wins.
    const std::string report_file = report->get_output_file();
    const bool created = framework->create_facade();
    // Put back even if the creation failed. An empty name means there was none to restore, and the
    // facade's choice stands.
    if (!report_file.empty())
        report->set_output_file(report_file);
    m_facade = framework->get_facade();
    return created && m_facade != nullptr;
}

// Null until set_up_facade has stored a facade. After that the framework's present facade replaces
// the member on every call, and that may be null again, so callers must test or assert the result.
// Without a framework the last known pointer is returned.
CMP_FACADE* FIT2_DATABASE_EXPERT_KDB::current_facade() {
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    if (m_facade == nullptr || framework == nullptr)
        return m_facade;
    m_facade = framework->get_facade();
    // A section other than the loaded flat namespace shows that the facade is a new one, which
    // then gets both the section and the device. Once bound, the sections match and further calls
    // change nothing. The null tests keep this from acting before take_flat_state has run.
    if (m_facade != nullptr && m_flat_hdb != nullptr && m_chip_db != nullptr &&
        m_facade->get_hdb_section() != m_flat_hdb) {
        fit2_debug_print(2, "Binding the compile facade made since the load to the loaded design");
        ++m_facade_rebindings;
        m_facade->set_hdb_section(m_flat_hdb, 0);
        m_facade->set_device_from_chip_entry(m_chip_db);
    }
    return m_facade;
}

KHD_SNAPSHOT FIT2_DATABASE_EXPERT_KDB::finalize_input_snapshot() const {
    // load_first asks for its input snapshot before it creates the design, so a first load for
    // FINALIZE is answered here with ROUTED.
    if (m_khd_design == nullptr)
        return KHD_SNAPSHOT::ROUTED;
    // After a completed load the family comes from the facade, which callers should have
    // refreshed; before that, from the project's settings. Either way a family that does not
    // qualify finalizes from ROUTED.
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
    // With neither setting on, RETIMED is the answer without a look at the database. With either
    // one on, the compiled snapshots decide: RETIMED if it succeeded, else ROUTED if that did, and
    // RETIMED again if neither did.
    if (!cfg_is_on("fit2_finalize_try_retime") && !cfg_is_on("force_disable_veltra_retimer"))
        return KHD_SNAPSHOT::RETIMED;
    if (KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT::RETIMED))
        return KHD_SNAPSHOT::RETIMED;
    if (KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT::ROUTED))
        return KHD_SNAPSHOT::ROUTED;
    return KHD_SNAPSHOT::RETIMED;
}

// PLACE and LATE_PLACE both end at PLACED but start apart: PLACE goes there directly from PLANNED,
// LATE_PLACE continues from EARLY_PLACED. A new stage needs an entry here and in
// output_snapshot_of_stage, or it falls through to NONE.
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
        // Not the mirror of the input table: NONE gives SYNTHESIZED here, with a notice, but NONE
        // there.
        case FIT2_ENV::NONE:
            fit2_hack_warning(g_output_of_none_notice, fit2_unit_path, __LINE__, 228444,
                              "we should call get_input_snapshot_to_stage");
            return KHD_SNAPSHOT::SYNTHESIZED;
        case FIT2_ENV::PLAN:
            return KHD_SNAPSHOT::PLANNED;
        case FIT2_ENV::EARLY_PLACE:
            return KHD_SNAPSHOT::EARLY_PLACED;
        case FIT2_ENV::LATE_PLACE:
        // GLOBAL_ROUTE advances no snapshot, which is why commit and hold_output_snapshot test for
        // it separately.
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

// The expert is newly allocated on each call and belongs to the caller.
FIT2_DATABASE_EXPERT* fit2_create_database_expert() {
    if (cfg_is_on("fit2_testing_mock_db_expert_kdb_reporting"))
        return new FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING;
    return new FIT2_DATABASE_EXPERT_KDB;
}
