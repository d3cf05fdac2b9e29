#include <gtest/gtest.h>

#include "core_msg.h"
#include "fit2_database_expert_sys.h"
#include "fit2_fitter_fixture.h"
#include "fit2_test_project.h"
#include "khd_root_sys.h"
#include "store_hdb.h"
#include "sysrt_uc2.h"
#include "testkit.h"

namespace fit2_load_test {

using fit2_fitter_fixture::FIT2_FITTER_FIXTURE;
using fit2_test_project::FIT2_TEST_PROJECT;
using SS = KHD_SNAPSHOT;
using S = FIT2_ENV;

// Without a compile framework no facade results: the design is still created and nothing else runs.
TEST(Fit2LoadFirst, AFacadeFailureStillCreatesTheDesignAndStops) {
    FIT2_TEST_PROJECT project;
    hdb_reset_get_global_namespace_function();
    const int usage_calls = uc2_fitter_call_init_count();
    {
        FIT2_DATABASE_EXPERT_KDB expert;
        EXPECT_FALSE(expert.load(S::PLAN, "", nullptr, true, false, false));
        EXPECT_TRUE(KHD_ROOT::get().has_design(""));
        EXPECT_EQ(expert.get_facade(), nullptr);
        EXPECT_EQ(uc2_fitter_call_init_count(), usage_calls + 1);
        EXPECT_TRUE(hdb_is_get_global_namespace_function_disabled());
        // A failed first load leaves the expert unloaded: the next call loads again, and the design
        // exists already.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(expert.load(S::PLAN, "", nullptr, true, false, false)),
                  "!m_khd_design");
        expert.unload();
    }
    hdb_reset_get_global_namespace_function();
}

TEST(Fit2LoadFirst, WithBothSwitchesOffTheGlobalNamespaceStaysReachable) {
    FIT2_TEST_PROJECT project;
    TK_INI_SCOPE ini{{"fit2_disable_hdb_get_global_name_service", "off"},
                     {"fit2_disable_hdb_get_global_namespace", "off"}};
    hdb_reset_get_global_namespace_function();
    FIT2_DATABASE_EXPERT_KDB expert;
    EXPECT_FALSE(expert.load(S::PLAN, "", nullptr, true, false, false));
    EXPECT_FALSE(hdb_is_get_global_namespace_function_disabled());
    expert.unload();
}

class Fit2LoadMove : public FIT2_FITTER_FIXTURE {};

// A loaded design moves on to later stages only: an incremental operation on it is an internal error.
TEST_F(Fit2LoadMove, AnIncrementalOperationOnALoadedDesignIsAnInternalError) {
    TK_INTERNAL_ERROR_TRAP trap;
    m_expert->set_output(SS::PLANNED);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->load(S::PLACE, "", nullptr, false, true, false)), "!incr_op");
    m_expert->set_facade(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_expert->load(S::PLACE, "", nullptr, false, false, false)), "m_facade");
    m_expert->set_facade(m_facade);
}

// A loaded design moves only from the snapshot the stage starts from, holding that snapshot's work, and
// is never loaded again incrementally; nothing loaded yet refuses nothing.
TEST_F(Fit2LoadMove, AMoveFromAnotherSnapshotIsRefusedWithTheSnapshotTheStageNeeds) {
    const std::string incremental =
        "ERROR: The fitter netlist is already loaded at the \"planned\" "
        "snapshot; an incremental load needs a new fitter netlist.";
    const std::string already_routed =
        "ERROR: The fitter netlist is already loaded at the \"routed\" "
        "snapshot; an incremental load needs a new fitter netlist.";
    auto needs = [](const char* stage, const char* needed, const char* at) {
        return std::string("ERROR: The ") + stage + " stage needs the \"" + needed +
               "\" snapshot, but the fitter netlist is at the \"" + at + "\" snapshot.";
    };
    const struct {
        SS::ENUM output;
        S::STAGE stage;
        bool incremental;
        std::string refusal;
        SS::ENUM held = SS::NONE;  // none: the output's work
    } rows[] = {
        {SS::NONE, S::ROUTE, false, ""},
        {SS::NONE, S::PLACE, true, ""},
        {SS::PLANNED, S::PLACE, false, ""},
        {SS::PLANNED, S::EARLY_PLACE, false, ""},
        {SS::PLANNED, S::PLACE, true, incremental},
        {SS::PLANNED, S::ROUTE, false, needs("route", "placed", "planned")},
        {SS::PLANNED, S::FINALIZE, false, needs("finalize", "routed", "planned")},
        {SS::EARLY_PLACED, S::LATE_PLACE, false, ""},
        {SS::EARLY_PLACED, S::PLACE, false, needs("place", "planned", "early_placed")},
        {SS::PLACED, S::ROUTE, false, ""},
        {SS::PLACED, S::GLOBAL_ROUTE, false, ""},
        {SS::PLACED, S::RETIME, false, needs("retime", "routed", "placed")},
        {SS::PLACED, S::FINALIZE, false, needs("finalize", "routed", "placed")},
        {SS::ROUTED, S::RETIME, false, ""},
        {SS::ROUTED, S::FINALIZE, false, ""},
        {SS::RETIMED, S::FINALIZE, false, ""},
        // Created from an earlier snapshot for a later stage whose work has not run: the stages after
        // routing need the routing; placement is the inits' check.
        {SS::ROUTED, S::FINALIZE, false, needs("finalize", "routed", "placed"), SS::PLACED},
        {SS::ROUTED, S::RETIME, false, needs("retime", "routed", "planned"), SS::PLANNED},
        {SS::ROUTED, S::FASTFORWARD, false, needs("fastforward", "routed", "placed"), SS::PLACED},
        {SS::RETIMED, S::FINALIZE, false, "", SS::ROUTED},
        {SS::PLACED, S::ROUTE, false, "", SS::PLANNED},
        {SS::PLANNED, S::PLACE, false, "", SS::SYNTHESIZED},
        {SS::PLANNED, S::ROUTE, false, needs("route", "placed", "planned"), SS::SYNTHESIZED},
        {SS::ROUTED, S::FINALIZE, true, already_routed, SS::PLACED},
    };
    for (const auto& row : rows) {
        m_expert->set_output(row.output);
        if (row.held != SS::NONE)
            m_expert->set_held(row.held);
        EXPECT_EQ(m_expert->stage_move_refusal(row.stage, row.incremental), row.refusal)
            << SS(row.output).to_string() << " to " << fit2_stage_name(row.stage);
    }
}

// Finalize after a retime stage reads the retimed snapshot that stage wrote, whatever finalize reads
// otherwise.
TEST_F(Fit2LoadMove, FinalizeAfterRetimeMovesToTheRetimedSnapshot) {
    ASSERT_EQ(m_expert->input_snapshot_of_stage(S::FINALIZE), SS(SS::ROUTED));
    m_expert->set_output(SS::RETIMED);
    msg_clear_debug_lines();
    m_expert->load(S::FINALIZE, "", nullptr, false, false, false);
    bool moved = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        moved = moved || (line.tag == "FIT2" && line.text == "Moving KHD design to \"retimed\" snapshot");
    EXPECT_TRUE(moved);
    EXPECT_EQ(m_expert->output(), SS(SS::FINALIZED));
}

}  // namespace fit2_load_test
