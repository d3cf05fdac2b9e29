/*
 * Exercises the fitter expert's unload, its move from one snapshot to the next and its report
 * writing, each also on an expert that never got a design. Effects are read from process-wide
 * counters and singletons: a test takes a count, acts, and expects the count to have moved by one.
 * Tests that unload a loaded design first detach the chip entry and afterwards clear the fixture's
 * design pointer, because the unload takes the design out of the root. Tests without a design use
 * a second fixture that only opens a project.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cmp_rapid.h"
#include "core_thr.h"
#include "fit2_fitter_fixture.h"
#include "fit2_reporting.h"
#include "fit2_test_project.h"
#include "kcu_framework_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_logdb.h"
#include "store_place_db.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"
#include "timing_tdb.h"

namespace fit2_unload_test {

using fit2_fitter_fixture::FIT2_FITTER_FIXTURE;
using fit2_fitter_fixture::FIT2_TEST_EXPERT;
using SS = KHD_SNAPSHOT;
using S = FIT2_ENV;

// How often store_amm's destroy entry ran in this process.
int amm_destroy_calls() {
    // Loads the library only to look up its counter by name, and unloads it again so the load is
    // balanced. Callers expect the reading after one unload to be exactly one higher, so the probe
    // itself must not run the destroy entry. If the counter is not found, -1 is returned instead
    // of calling through a null pointer.
    THR_DRL_LIBRARY* amm = thr_drl_load("store_amm");
    EXPECT_NE(amm, nullptr);
    auto count = reinterpret_cast<int (*)()>(thr_drl_find_function(amm, "amm_destroy_count"));
    EXPECT_NE(count, nullptr);
    const int calls = count != nullptr ? count() : -1;
    thr_drl_unload(amm);
    return calls;
}

class Fit2Unload : public FIT2_FITTER_FIXTURE {
  protected:
    // Runs after every test of this fixture, including those that created neither a registry nor a
    // log database and the one whose unload already removed the log database. Both calls must
    // therefore cope with nothing being there, and they come before the base fixture takes down
    // the rest.
    void TearDown() override {
        U2B2_MODULE_REGISTRY::destroy_instance();
        LOGDB_DATABASE::unload_database();
        FIT2_FITTER_FIXTURE::TearDown();
    }
    // The flat chip entry goes with the design: the settings registry lets go of it first.
    void detach_chip_entry() {
        // A failed ASSERT_NE leaves only this helper, not the test that called it.
        CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(m_facade->get_hdb_section());
        ASSERT_NE(entries, nullptr);
        entries->set_chip_db_entry(nullptr);
        m_chip->set_atom_netlist(nullptr);
    }
    HDB_NAMESPACE& flat_hdb() { return m_design->get_flat().get_hdb(); }
};

// Sets up everything the unload can meet: a flat namespace with wildcard processing, a log
// database, a module registry, and a facade held in two places. The next test repeats the unload
// without the optional parts.
TEST_F(Fit2Unload, UnloadFreesTheRunAndHandsTheFacadeBack) {
    m_expert->set_flat_hdb(&flat_hdb());
    flat_hdb().enable_wildcard_processing(20);
    ASSERT_TRUE(LOGDB_DATABASE::initialize("fit", LOGDB_DB_TYPE_CMP));
    U2B2_MODULE_REGISTRY* registry = U2B2_MODULE_REGISTRY::create_instance();
    KCU_FACADE_UTIL::get_instance()->set_facade(m_facade);
    // Both counts are taken before the unload because other tests in the same process may already
    // have raised them.
    const int amm_calls = amm_destroy_calls();
    const int resets = PLACE_DB::get_reset_count();
    detach_chip_entry();
    // Fetched while m_design is still valid, since flat_hdb() goes through it. The pointer must
    // not be used after the unload.
    HDB_NAMESPACE* flat = &flat_hdb();

    // The namespace outlives the design only until the unload: check it on the way.
    EXPECT_FALSE(flat->get_wildcard_processing_traits().empty());
    m_expert->unload();
    // The design has left the root by now, so the fixture's pointer is cleared before anything can
    // follow it.
    m_design = nullptr;
    EXPECT_EQ(LOGDB_DATABASE::get_database(), nullptr);
    // Compared with a fixed 1 and not with an earlier reading, so this count has to start at zero
    // for the test.
    EXPECT_EQ(TDB_MANAGER::get()->get_memory_deletions(), 1);
    EXPECT_EQ(amm_destroy_calls(), amm_calls + 1);
    EXPECT_EQ(PLACE_DB::get_reset_count(), resets + 1);
    EXPECT_FALSE(KHD_ROOT::get().has_design(""));
    // The registry object outlives the unload, which only unregisters from it once; TearDown
    // destroys it.
    EXPECT_EQ(registry->get_unregistrations(), 1);
    EXPECT_EQ(m_expert->get_facade(), nullptr);
    EXPECT_EQ(m_expert->chip_db(), nullptr);
    // The framework and the facade utility hold the facade separately, so each has to be checked
    // for having let go.
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade(), nullptr);
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), nullptr);
}

// Nothing was given to set_flat_hdb and no log database or registry exists, yet the memory manager
// must still be destroyed once and the design removed.
TEST_F(Fit2Unload, UnloadWithoutFlatNamespaceLogDatabaseOrRegistry) {
    detach_chip_entry();
    const int amm_calls = amm_destroy_calls();
    m_expert->unload();
    m_design = nullptr;
    EXPECT_EQ(amm_destroy_calls(), amm_calls + 1);
    EXPECT_FALSE(KHD_ROOT::get().has_design(""));
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade(), nullptr);
}

TEST_F(Fit2Unload, MissingMemoryManagerIsAnInternalError) {
    // The forced failure stays in effect until it is switched off, and amm_destroy_calls() loads
    // the same library, so it is reset at the end of the test.
    thr_drl_set_load_failure("store_amm", true);
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->unload()), "Cannot load library store_amm");
    thr_drl_set_load_failure("store_amm", false);
}

// The stored output is planned and the new input is planned, so the transition is accepted. The
// quoted sentence goes to the debug output here; in the refusing test the same wording arrives as
// an internal error.
TEST_F(Fit2Unload, TransitionMovesTheDesignToTheNextStage) {
    m_expert->set_output(SS::PLANNED);
    EXPECT_TRUE(m_expert->transition_snapshots(SS::PLANNED, SS::PLACED, "place"));
    EXPECT_TRUE(
        has_debug_line("Transitioning from an ouput snapshot of planned to placed, but new input snapshot "
                       "planned is not the same as the old output snapshot"));
    EXPECT_EQ(m_expert->output(), SS(SS::PLACED));
    EXPECT_EQ(m_design->get_db_utils().get_current_snapshot(), SS(SS::PLACED));
    EXPECT_TRUE(TDB_MANAGER::get()->is_khd_enabled());
    EXPECT_EQ(TDB_MANAGER::get()->get_disk_deletions(), 1);
    EXPECT_TRUE(rapid_get_recompiles_run().empty());
}

// A recompile is requested throughout, but the input snapshot decides whether it runs: placed to
// routed runs none, routed to finalized runs one, recorded under routed. The second call sets no
// output first, so it also relies on the first having stored routed as the output.
TEST_F(Fit2Unload, TransitionRunsTheRapidRecompileFromRoutedOn) {
    RAPID_RECOMPILE_QUERIES queries;
    queries.requested_for_any_partition = true;
    rapid_set_recompile_queries(queries);
    m_expert->set_output(SS::PLACED);
    EXPECT_TRUE(m_expert->transition_snapshots(SS::PLACED, SS::ROUTED, "route"));
    EXPECT_TRUE(rapid_get_recompiles_run().empty());
    EXPECT_TRUE(m_expert->transition_snapshots(SS::ROUTED, SS::FINALIZED, "finalize"));
    EXPECT_EQ(rapid_get_recompiles_run(), std::vector<int>{SS::ROUTED});
}

TEST_F(Fit2Unload, TransitionRefusesAnInputThatIsNotTheLastOutput) {
    m_expert->set_output(SS::PLACED);
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(m_expert->transition_snapshots(SS::PLANNED, SS::ROUTED, "route")),
        "Transitioning from an ouput snapshot of placed to routed, but new input snapshot planned is not the "
        "same as the old output snapshot");
    // The input now equals the stored output, so the missing design is what stops this call.
    m_expert->set_design(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->transition_snapshots(SS::PLACED, SS::ROUTED, "route")),
              "m_khd_design");
}

// Routed is among the skippable snapshots, so the route transition does no new work. A modifiable
// partition then goes from "placed" back to "synthesized", while a read-only one keeps "placed".
TEST_F(Fit2Unload, SkippedRapidRecompileStagesRepointModifiablePartitionsToSynthesized) {
    RAPID_RECOMPILE_QUERIES queries;
    queries.user_rapid_recompile_flow = true;
    queries.skippable_snapshots = {SS::ROUTED, SS::RETIMED};
    KHD_PARTITION& top = m_design->get_top_partition();
    // A partition whose results are kept: making the snapshot current leaves its path alone.
    m_design->record_first_snapshot(top, SS::FINALIZED);
    KDB_STATE* state = top.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    ASSERT_NE(state, nullptr);
    for (bool modifiable : {false, true}) {
        SCOPED_TRACE(modifiable ? "modifiable" : "read-only");
        rapid_set_recompile_queries(queries);
        top.get_netlist().set_modifiable(modifiable);
        // The path is a local copy, so the change counts only after set_path. Each pass puts
        // "placed" back, otherwise the second would start from what the first left.
        KDB_PATH path = state->get_path();
        path.set_snapshot("placed");
        state->set_path(path);
        m_expert->set_output(SS::PLACED);
        EXPECT_TRUE(m_expert->transition_snapshots(SS::PLACED, SS::ROUTED, "route"));
        EXPECT_EQ(state->get_path().get_snapshot(), modifiable ? "synthesized" : "placed");
    }
    top.get_netlist().set_modifiable(true);
}

// A skipped stage report still returns true, but is neither recorded nor written to disk. Each row
// switches on exactly one of the three reasons to skip.
TEST_F(Fit2Unload, StageReportRules) {
    ASSERT_TRUE(initialize_rdb(m_facade, SS::SYNTHESIZED, SS::PLANNED, false));
    const std::string file = m_facade->get_revision_name() + ".fit.place.rpt";
    struct ROW {
        const char* what;
        bool skip;
        bool pdp;
        bool rapid_skip;
    };
    const ROW skipped[] = {
        {"skip reports", true, false, false},
        {"pdp mode", false, true, false},
        {"rapid recompile skips the stage", false, false, true},
    };
    for (const ROW& row : skipped) {
        SCOPED_TRACE(row.what);
        m_expert->set_skip_reports(row.skip);
        m_expert->set_pdp_mode(row.pdp);
        RAPID_RECOMPILE_QUERIES queries;
        queries.user_rapid_recompile_flow = row.rapid_skip;
        queries.can_skip_current_stage = row.rapid_skip;
        rapid_set_recompile_queries(queries);
        // Emptied for each row so the check below sees only what this call wrote.
        rdb_clear_written_reports();
        EXPECT_TRUE(m_expert->write_per_stage_report(S::PLACE));
        EXPECT_TRUE(rdb_get_written_reports().empty());
        // Holds only because the skipped rows run before the real write further down creates this
        // file.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    m_expert->set_skip_reports(false);
    m_expert->set_pdp_mode(false);
    rapid_set_recompile_queries({});
    EXPECT_TRUE(m_expert->write_per_stage_report(S::PLACE));
    EXPECT_TRUE(std::filesystem::exists(file));
    m_expert->set_output(SS::FINALIZED);
    EXPECT_TRUE(m_expert->write_fitter_report());

    // The mock reports failure for both kinds of report, with no facade or database set up for it.
    FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING mock;
    EXPECT_FALSE(mock.write_fitter_report());
    EXPECT_FALSE(mock.write_per_stage_report(S::PLACE));
}

TEST_F(Fit2Unload, ReportsOfAnExpertThatNeverLoaded) {
    FIT2_TEST_EXPERT never_loaded;
    // The stage report of a refused first load fails (the command posts its message) instead of dying.
    EXPECT_FALSE(never_loaded.write_per_stage_report(S::PLAN));
    TK_INTERNAL_ERROR_TRAP trap;
    // Unlike the stage report, the fitter report insists on a facade and stops when it is null.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(never_loaded.write_fitter_report()), "m_facade");
}

// A refused first create_fitter_netlist leaves an expert without design and facade.
class Fit2UnloadNeverLoaded : public testing::Test {
  protected:
    // As a fixture member the project opens before each test body and closes after it, so experts
    // declared in a body are destroyed while the project is still open.
    fit2_test_project::FIT2_TEST_PROJECT m_project;
};

TEST_F(Fit2UnloadNeverLoaded, UnloadSkipsTheDesignItNeverCreated) {
    ASSERT_FALSE(KHD_ROOT::get().has_design(""));
    FIT2_TEST_EXPERT never_loaded;
    const int amm_calls = amm_destroy_calls();
    TK_INTERNAL_ERROR_TRAP trap;
    never_loaded.unload();
    // The memory manager is destroyed even though there was no design to unload.
    EXPECT_EQ(amm_destroy_calls(), amm_calls + 1);
    EXPECT_EQ(never_loaded.get_facade(), nullptr);
}

// An executable's framework releases its databases through the facade it holds; with none set up it
// is not asked.
class COUNTING_FRAMEWORK : public KCU_PLAIN_FRAMEWORK {
  public:
    COUNTING_FRAMEWORK() : KCU_PLAIN_FRAMEWORK(FSTR_EXECUTABLE_FIT, true) {}
    // Counts the request and then passes it on, so behaviour stays that of the plain framework.
    bool release_databases() override {
        ++m_releases;
        return KCU_PLAIN_FRAMEWORK::release_databases();
    }
    int m_releases = 0;
};

TEST_F(Fit2UnloadNeverLoaded, AnExecutablesFrameworkIsNotAskedWithoutAFacade) {
    // Declared before the expert, so it is destroyed after it.
    COUNTING_FRAMEWORK framework;
    FIT2_TEST_EXPERT never_loaded;
    TK_INTERNAL_ERROR_TRAP trap;
    never_loaded.unload();
    EXPECT_EQ(framework.m_releases, 0);
    EXPECT_EQ(framework.get_facade(), nullptr);
}

}  // namespace fit2_unload_test
