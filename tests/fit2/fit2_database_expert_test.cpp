/*
 * Checks how the database expert chooses the snapshots a fitter stage reads and writes, and how it
 * is created and given its facade. The stage tables are fixed except for two inputs: global
 * routing depends on a switch, and finalizing depends on the design, the family, the switches, the
 * stored flat blocks and the loaded stage. A derived class sets the protected fields directly, so
 * no real load is needed. The remaining tests cover the report switches, the one-time notice and
 * the facade taken from the framework singleton.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_msg.h"
#include "fit2_database_expert_sys.h"
#include "fit2_test_project.h"
#include "kcu_framework_sys.h"
#include "khd_test_sys.h"
#include "store_acf.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace fit2_database_expert_test {

using S = FIT2_ENV;
using SS = KHD_SNAPSHOT;

// An expert whose fields a test sets as a load would have left them.
class EXPERT : public FIT2_DATABASE_EXPERT_KDB {
  public:
    void set_design(KHD_DESIGN* design) { m_khd_design = design; }
    void set_output(KHD_SNAPSHOT snapshot) { m_output_ss = snapshot; }
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }
    bool skip_reports() const { return m_skip_reports; }
    KHD_SNAPSHOT output() const { return m_output_ss; }
    // After construction the service pointer is the one field that must be set; the rest stay
    // empty until a load fills them.
    bool fields_are_empty() const {
        return m_facade == nullptr && m_chip_db == nullptr && m_flat_hdb == nullptr && m_part_name.empty() &&
               m_family == 0 && !m_pdp_mode && m_output_ss.get_index() == 0 && m_khd_design == nullptr &&
               m_kdb_service != nullptr;
    }
};

class Fit2DatabaseExpert : public testing::Test {
  protected:
    // A valid flat-block state at the snapshot in the design database.
    void store_flat_block(const std::string& snapshot) {
        // The state is saved under its own state path, and a validity of 0 makes it count as
        // valid. The path is remembered so that remove_flat_blocks() can delete it.
        KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
        KDB_PATH path(service->get_flat_block_vlnv(""));
        path.set_snapshot(snapshot);
        path.set_model("names");
        KDB_BASIC_STATE state;
        state.set_path(path.state_path());
        state.put_model(KHD_TEST::create_names_model(path));
        state.set_validity(0);
        // A failed assertion leaves only this helper and not the calling test, and the path is
        // then not recorded.
        ASSERT_TRUE(state.save(service, path.state_path()));
        m_stored.push_back(path);
    }
    void remove_flat_blocks() {
        for (KDB_PATH& path : m_stored)
            KHD_ROOT::get().get_kdb_service()->delete_path(path.state_path());
        // Without this a second call would delete the same paths again.
        m_stored.clear();
    }

    fit2_test_project::FIT2_TEST_PROJECT m_project;
    std::vector<KDB_PATH> m_stored;
};

TEST_F(Fit2DatabaseExpert, BothStageTablesMapEveryStage) {
    EXPERT expert;
    EXPECT_TRUE(expert.fields_are_empty());
    EXPECT_TRUE(expert.is_kdb_based());
    EXPECT_EQ(expert.get_facade(), nullptr);
    struct ROW {
        S::STAGE stage;
        SS::ENUM input;
        SS::ENUM output;
    };
    // FINALIZE reads ROUTED here because this expert has no design. The last two rows lie outside
    // the stages and have to give NONE for both snapshots instead of failing.
    const ROW rows[] = {
        {S::NONE, SS::NONE, SS::SYNTHESIZED},
        {S::PLAN, SS::SYNTHESIZED, SS::PLANNED},
        {S::EARLY_PLACE, SS::PLANNED, SS::EARLY_PLACED},
        {S::LATE_PLACE, SS::EARLY_PLACED, SS::PLACED},
        {S::PLACE, SS::PLANNED, SS::PLACED},
        {S::GLOBAL_ROUTE, SS::PLACED, SS::PLACED},
        {S::ROUTE, SS::PLACED, SS::ROUTED},
        {S::RETIME, SS::ROUTED, SS::RETIMED},
        {S::FASTFORWARD, SS::ROUTED, SS::FASTFORWARD},
        {S::FINALIZE, SS::ROUTED, SS::FINALIZED},
        {static_cast<S::STAGE>(10), SS::NONE, SS::NONE},
        {static_cast<S::STAGE>(-1), SS::NONE, SS::NONE},
    };
    for (const ROW& row : rows) {
        EXPECT_EQ(expert.input_snapshot_of_stage(row.stage).get_index(), row.input) << row.stage;
        EXPECT_EQ(expert.output_snapshot_of_stage(row.stage).get_index(), row.output) << row.stage;
    }
}

TEST_F(Fit2DatabaseExpert, GlobalRouteReadsEarlyPlacedOnlyUnderItsSwitch) {
    EXPERT expert;
    TK_INI_SCOPE ini({{"gr_after_early_place", "on"}});
    EXPECT_EQ(expert.input_snapshot_of_stage(S::GLOBAL_ROUTE), SS(SS::EARLY_PLACED));
    // The same expert answers differently once the switch is off, so the switch is read at each
    // call and not at construction.
    ini.set_off("gr_after_early_place");
    EXPECT_EQ(expert.input_snapshot_of_stage(S::GLOBAL_ROUTE), SS(SS::PLACED));
}

// Whatever stands for the design is only compared with null.
KHD_DESIGN* some_design() {
    // The static byte supplies a non-null address that stays valid for the whole process. Reading
    // it as a design would be undefined behaviour.
    static char design;
    return reinterpret_cast<KHD_DESIGN*>(&design);
}

TEST_F(Fit2DatabaseExpert, FinalizeReadsRetimedOnlyWhenRetimingApplies) {
    EXPERT expert;
    // No design: routed, whatever the family.
    EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::ROUTED));
    // A design, no stage loaded: the project family ("Zedra Korvane") has the routed-stage trait, and
    // without the two switches retiming applies.
    expert.set_design(some_design());
    EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::RETIMED));
    for (const char* name : {"fit2_finalize_try_retime", "force_disable_veltra_retimer"}) {
        SCOPED_TRACE(name);
        // The scope ends with each round, so only one of the two switches is on at a time.
        TK_INI_SCOPE ini({{name, "on"}});
        // Either switch asks the database: nothing compiled, retimed; a routed flat block, routed; a retimed
        // one as well, retimed.
        EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::RETIMED));
        store_flat_block("routed");
        EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::ROUTED));
        store_flat_block("retimed");
        EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::RETIMED));
        // The second round has to start from an empty database again, where the answer is RETIMED.
        remove_flat_blocks();
    }
    // A stage was loaded: the facade must be there.
    expert.set_output(SS::ROUTED);
    // A set output snapshot marks a stage as loaded. A null facade is then an internal error and
    // does not fall back to the database.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(expert.input_snapshot_of_stage(S::FINALIZE)), "m_facade");
    expert.set_facade(reinterpret_cast<CMP_FACADE*>(some_design()));
    // The design is the same and no switch is on, as in the first RETIMED case, but the loaded
    // stage now leads to ROUTED.
    EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::ROUTED));
}

TEST(Fit2DatabaseExpertFamily, FinalizeReadsRoutedForAFamilyWithoutTheRoutedStageTrait) {
    fit2_test_project::FIT2_TEST_PROJECT project("Zedra Fenn");
    EXPERT expert;
    // With a design set, ROUTED cannot come from the rule for a null design and must come from the
    // family.
    expert.set_design(some_design());
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    // Guards the premise: if this family had the trait, the result below would no longer show what
    // its absence does.
    ASSERT_FALSE(DEV_FAMILY_MANAGER().test_trait_of(acf_mgr->get_project_family_enum(),
                                                    DEV_FAMILY_TRAIT_ROUTED_STAGE_REPORTS));
    EXPECT_EQ(expert.input_snapshot_of_stage(S::FINALIZE), SS(SS::ROUTED));
}

TEST_F(Fit2DatabaseExpert, TheMockVariantWritesNoReports) {
    {
        // The inner block ends the switch before the second expert is created, since the switch
        // decides which class the factory returns.
        TK_INI_SCOPE ini({{"fit2_testing_mock_db_expert_kdb_reporting", "on"}});
        FIT2_DATABASE_EXPERT* expert = fit2_create_database_expert();
        ASSERT_NE(dynamic_cast<FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING*>(expert), nullptr);
        EXPECT_FALSE(expert->write_fitter_report());
        EXPECT_FALSE(expert->write_per_stage_report(S::PLACE));
        EXPECT_TRUE(expert->is_kdb_based());
        // The factory hands over a raw pointer, and the caller deletes it.
        delete expert;
    }
    FIT2_DATABASE_EXPERT* expert = fit2_create_database_expert();
    EXPECT_NE(dynamic_cast<FIT2_DATABASE_EXPERT_KDB*>(expert), nullptr);
    EXPECT_EQ(dynamic_cast<FIT2_DATABASE_EXPERT_KDB_TEST_MOCK_REPORTING*>(expert), nullptr);
    delete expert;
}

TEST_F(Fit2DatabaseExpert, EitherReportSwitchSkipsReports) {
    // Each check builds a new expert, because the answer is a stored field and not a lookup made
    // at the call.
    EXPECT_FALSE(EXPERT().skip_reports());
    for (const char* name : {"fit2_minimal_fitter_reports", "fit2_skip_fitter_reports"}) {
        TK_INI_SCOPE ini({{name, "on"}});
        EXPECT_TRUE(EXPERT().skip_reports()) << name;
    }
}

TEST(Fit2DatabaseExpertWithoutProject, ConstructionNeedsTheDesignDatabaseService) {
    // Drops any service an earlier test left in the root, so that the constructor finds none.
    KHD_ROOT::get().reset();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(FIT2_DATABASE_EXPERT_KDB()), "m_kdb_service != NULL");
}

TEST_F(Fit2DatabaseExpert, StageNoneNoticeIsWrittenOncePerProcess) {
    EXPERT expert;
    // Keeps only level 2 lines tagged FIT2, so other debug output cannot disturb the count of
    // four.
    const auto notices = [] {
        std::vector<std::string> texts;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "FIT2" && line.level == 2)
                texts.push_back(line.text);
        return texts;
    };
    msg_clear_debug_lines();
    EXPECT_EQ(expert.output_snapshot_of_stage(S::NONE), SS(SS::SYNTHESIZED));
    const std::vector<std::string> first = notices();
    ASSERT_EQ(first.size(), 4U);
    EXPECT_EQ(first[0], "****** HACK WARNING ******");
    // The text between the parentheses is left open. Only the path before it and the wording after
    // it are compared.
    EXPECT_EQ(first[1].find("\tcomp/fit2/fit2_database_expert_kdb("), 0U);
    EXPECT_NE(first[1].find(") contains a hack by maintainer and is tracked by case 228444"),
              std::string::npos);
    EXPECT_EQ(first[2], "\tDescription: we should call get_input_snapshot_to_stage.");
    EXPECT_EQ(first[3], "**** END HACK WARNING ****");
    msg_clear_debug_lines();
    // A different expert stays silent too, so the notice is tied to the process and not to the
    // object.
    EXPECT_EQ(EXPERT().output_snapshot_of_stage(S::NONE), SS(SS::SYNTHESIZED));
    EXPECT_TRUE(notices().empty());
}

TEST_F(Fit2DatabaseExpert, SetUpFacadeTakesTheFrameworksFacadeAndKeepsANamedReportFile) {
    KCU_TCL_FRAMEWORK* framework = KCU_TCL_FRAMEWORK::get();
    ASSERT_EQ(KCU_FRAMEWORK::get_kcu_instance(), framework);
    MSG_REPORT* report = msg_get_default_report();
    const std::string named = (m_project.dir() / "mine.log").string();
    report->set_output_file(named);
    EXPERT expert;
    // Cleared so that "Creating facade" can be expected as the very first line.
    msg_clear_debug_lines();
    ASSERT_TRUE(expert.set_up_facade());
    EXPECT_NE(expert.get_facade(), nullptr);
    EXPECT_EQ(expert.get_facade(), framework->get_facade());
    EXPECT_EQ(report->get_output_file(), named);
    EXPECT_STREQ(framework->get_project(), "top");
    EXPECT_STREQ(framework->get_cap(), "top");
    EXPECT_FALSE(
        PJC_PROJECT::get_current_project()->get_write_assignments_on_project_close_in_regtest_mode());
    ASSERT_FALSE(msg_debug_lines().empty());
    EXPECT_EQ(msg_debug_lines()[0].text, "Creating facade");

    // Without a named file the facade's own stays.
    report->set_output_file("");
    // With the name emptied, set-up has to leave a file name that is neither empty nor the earlier
    // one.
    EXPERT second;
    ASSERT_TRUE(second.set_up_facade());
    EXPECT_NE(report->get_output_file(), "");
    EXPECT_NE(report->get_output_file(), named);
    // The default report outlives the test, so the name is emptied again for the next one.
    report->set_output_file("");
}

// Before the flow script prepared the framework there is none to make a facade: no facade, no crash.
TEST_F(Fit2DatabaseExpert, WithoutAFrameworkNoFacadeIsSetUp) {
    // Nothing in this test calls KCU_TCL_FRAMEWORK::get(), and the null instance is the condition
    // being tested.
    ASSERT_EQ(KCU_FRAMEWORK::get_kcu_instance(), nullptr);
    EXPERT expert;
    EXPECT_FALSE(expert.set_up_facade());
    EXPECT_EQ(expert.get_facade(), nullptr);
}

}  // namespace fit2_database_expert_test
