/*
 * Checks which commits leave the design unmarked and what marking it as compiled changes. A test
 * sets the stage or the output snapshot, calls commit() or mark_design_compiled(), and reads the
 * completion flag and compile statuses of the flat block, the top partition or the chip. Flat
 * block and top partition keep their marks in separate namespaces, so one can be marked without
 * the other.
 */
#include <gtest/gtest.h>

#include "cmp_rapid.h"
#include "fit2_fitter_fixture.h"
#include "khd_database_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cut_dev.h"
#include "store_hdb.h"
#include "testkit.h"

namespace fit2_commit_test {

using fit2_fitter_fixture::FIT2_FITTER_FIXTURE;
using SS = KHD_SNAPSHOT;

class Fit2Commit : public FIT2_FITTER_FIXTURE {
  protected:
    void TearDown() override {
        // The emulation switch is a static setting that a test turns on, so it is turned off here
        // even when an assertion ended the test early.
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_fast_forward_emulate_enabled(false);
        FIT2_FITTER_FIXTURE::TearDown();
    }
    HDB_NAMESPACE& flat_hdb() { return m_design->get_flat().get_hdb(); }
    // True as soon as one of the two marks is present, so an expected false shows that both are
    // absent.
    bool flat_marked() { return flat_hdb().complete_successfully() || flat_hdb().test_compile_status(4); }
};

// Stages that write nothing answer true without marking the design.
TEST_F(Fit2Commit, GlobalRouteAndTheRetimingEmulationWriteNothing) {
    struct CASE {
        bool emulate;
        SS::ENUM output;
        FIT2_ENV::STAGE stage;
    } cases[] = {
        {true, SS::RETIMED, FIT2_ENV::RETIME},
        {true, SS::FINALIZED, FIT2_ENV::FINALIZE},
        {false, SS::PLACED, FIT2_ENV::GLOBAL_ROUTE},
    };
    for (const CASE& c : cases) {
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_fast_forward_emulate_enabled(c.emulate);
        ASSERT_TRUE(FIT2_ENV::get(nullptr)->set_stage(nullptr, c.stage));
        m_expert->set_output(c.output);
        EXPECT_TRUE(m_expert->commit(true, false, true)) << c.stage;
        EXPECT_FALSE(flat_marked()) << c.stage;
        // The environment holds the stage reached, so it is rebuilt to let the next case set its
        // own stage from a fresh start.
        FIT2_ENV::destroy();
        FIT2_ENV::create();
    }
}

TEST_F(Fit2Commit, MarkingSetsCompletionAndClearsThePartialStatus) {
    // Set beforehand so that the clearing of status 3 can be seen.
    flat_hdb().set_compile_status(3, true);
    m_expert->mark_design_compiled(SS::PLANNED, true);
    EXPECT_TRUE(flat_hdb().complete_successfully());
    EXPECT_TRUE(flat_hdb().test_compile_status(4));
    EXPECT_FALSE(flat_hdb().test_compile_status(3));
    EXPECT_TRUE(m_chip->is_netlist_good());
    m_expert->mark_design_compiled(SS::PLANNED, false);
    EXPECT_FALSE(flat_hdb().complete_successfully());
    EXPECT_FALSE(flat_hdb().test_compile_status(4));
    EXPECT_FALSE(m_chip->is_netlist_good());
}

// The skip-to-finalize path is for snapshots before final only: a final commit takes the ordinary path.
TEST_F(Fit2Commit, AFinalCommitTakesTheOrdinaryPathWhenEveryPartitionSkipsToFinalize) {
    RAPID_RECOMPILE_QUERIES queries;
    queries.skippable_snapshots = {SS::RETIMED};
    rapid_set_recompile_queries(queries);
    // The switch makes the ordinary path recognisable: it stops with its own debug line and
    // answers false, whereas the skipping path would log that it skipped the write.
    TK_INI_SCOPE ini{{"force_disable_commit", "on"}};
    m_expert->set_output(SS::FINALIZED);
    m_design->get_db_utils().set_current_snapshot(SS::FINALIZED, false, false);
    EXPECT_FALSE(m_expert->commit(true, true, true));
    EXPECT_TRUE(has_debug_line("Commit was disabled due to INI..."));
    EXPECT_EQ(count_debug_lines_starting("Skipped writing snapshot on disk"), 0u);
}

// Partitions first recorded at the marked snapshot or later keep their marks; the flat block is marked.
TEST_F(Fit2Commit, PartitionsFirstRecordedAtTheSnapshotStayUnmarked) {
    KHD_PARTITION& top = m_design->get_top_partition();
    // If both shared one namespace, marking the flat block would mark the partition too and the
    // check below would mean nothing.
    ASSERT_NE(&top.get_hdb(), &flat_hdb());
    m_design->record_first_snapshot(top, SS::PLANNED);
    m_expert->mark_design_compiled(SS::PLANNED, true);
    EXPECT_TRUE(flat_marked());
    EXPECT_FALSE(top.get_hdb().complete_successfully());
    // PLACED comes after the recorded PLANNED, so this time the partition is marked as well.
    m_expert->mark_design_compiled(SS::PLACED, true);
    EXPECT_TRUE(top.get_hdb().complete_successfully());
}

}  // namespace fit2_commit_test
