/*
 * Tests how the fitter's reports are set up for a load, cleared of folders from stages about to
 * run again, written in final and per-stage form, and annotated for BBIC designs. Many tests call
 * set_up_reports first, because the two locked writers return false without a revision report.
 * They then fill the fitter folder by hand, call a reporting function and read the outcome back
 * from folder contents, debug lines, recorded writes and summary updates, or files on disk. Those
 * records build up across calls, so a test that counts them per step clears them first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "cmp_rapid.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_thr.h"
#include "core_tst.h"
#include "fit2_fitter_fixture.h"
#include "fit2_reporting.h"
#include "khd_partition_sys.h"
#include "placer_fdrgn.h"
#include "store_cut.h"
#include "store_rdb.h"
#include "testkit.h"

namespace fit2_reporting_test {

using fit2_fitter_fixture::FIT2_FITTER_FIXTURE;
using SS = KHD_SNAPSHOT;
using S = FIT2_ENV;

const RDB_REPORT_TYPE k_revision(1);
// Tests recognise a write of the fitter report by this label: the entry in
// rdb_get_written_reports() must carry 8.
const RDB_REPORT_TYPE k_fitter(8);

// Keeps the revision name for lookups and file names, and undoes in TearDown the process-wide
// modes that a load or a test switches on.
class Fit2Reporting : public FIT2_FITTER_FIXTURE {
  protected:
    void SetUp() override {
        FIT2_FITTER_FIXTURE::SetUp();
        // The base set-up goes first because the facade is inherited from that fixture.
        m_revision = m_facade->get_revision_name();
    }
    void TearDown() override {
        // The state added by make_bbic goes while the design is still there, before the base
        // fixture tears down. The null test lets TearDown run when there is no design.
        if (m_design != nullptr && m_design->get_top_partition().has_state(KHD_PARTITION::BBIC))
            m_design->get_top_partition().remove_state(KHD_PARTITION::BBIC);
        // initialize_rdb leaves interprocess mode on and one test switches the IPC modes, so both
        // are reset here to keep them from leaking into the next test.
        kexe_set_ipc_mode(false, false);
        thr_set_interprocess_mode(false);
        FIT2_FITTER_FIXTURE::TearDown();
    }

    // The revision report and the fitter report as the first load of a run leaves them.
    void set_up_reports() { ASSERT_TRUE(initialize_rdb(m_facade, SS::SYNTHESIZED, SS::PLANNED, false)); }
    // Looks the folder up on each call instead of keeping it, since a test may free the reports in
    // between.
    RDB_FOLDER_OBJECT& fitter_folder() { return get_fitter_report_folder(m_revision); }
    // Dereferences the report unchecked, so a load must have made it: before the first one
    // get_report returns null.
    RDB_FOLDER_OBJECT& revision_folder() {
        return *RDB_REPORT::get_report(m_revision, k_revision)->get_main_folder();
    }
    // Keeps folder order and duplicates, so comparing the result with a list checks the sequence
    // as well as the membership.
    static std::vector<std::string> names(const RDB_FOLDER_OBJECT& folder) {
        std::vector<std::string> result;
        for (const RDB_OBJECT* object : folder)
            result.push_back(object->get_name());
        return result;
    }
    // Appends empty folders in the given order. The objects are handed over as raw pointers and
    // the tests do not delete them.
    static void add_folders(RDB_FOLDER_OBJECT& folder, const std::vector<std::string>& folders) {
        for (const std::string& name : folders)
            folder.add_object_to_list(new RDB_FOLDER_OBJECT(name));
    }
    // A table of two rows (filed by the report manager) named as given.
    static RDB_TABLE_OBJECT* two_row_table(const std::string& name) {
        RDB_TABLE_OBJECT* table = rdb_create_table(name);
        // The heading counts as a row, so an untouched table has 2 rows and one emptied by the
        // BBIC annotation has 0.
        table->add_row(rdb_create_row({"Name", "Value"}));
        table->add_row(rdb_create_row({"a", "1"}));
        return table;
    }
    // A BBIC state beside the loaded one, which stays current (as after a load).
    void make_bbic() {
        KHD_PARTITION& top = m_design->get_top_partition();
        top.create_state(KHD_PARTITION::BBIC);
        top.set_current_state_enum(KHD_PARTITION::DEFAULT);
    }
    // For the stage "place" this gives the revision name followed by ".fit.place.rpt", a relative
    // path, so the file is looked for in the working directory.
    std::string stage_file(const char* stage) const { return m_revision + ".fit." + stage + ".rpt"; }

    std::string m_revision;
};

TEST_F(Fit2Reporting, FirstLoadMakesTheRevisionReportAndLinksTheFitterReport) {
    // Proves that the report found further down was made by this load and is not a leftover.
    ASSERT_EQ(RDB_REPORT::get_report(m_revision, k_revision), nullptr);
    EXPECT_TRUE(initialize_rdb(m_facade, SS::SYNTHESIZED, SS::PLANNED, false));
    RDB_REPORT* revision = RDB_REPORT::get_report(m_revision, k_revision);
    ASSERT_NE(revision, nullptr);
    // The two reports end up differently: the revision report has no current folder, while the
    // fitter report's current folder is its main folder.
    EXPECT_EQ(revision->get_current_folder(), nullptr);
    EXPECT_TRUE(thr_is_interprocess_mode());
    EXPECT_TRUE(rdb_is_using_link_rpt());
    EXPECT_TRUE(RDB_CONCURRENT_ACCESS::is_concurrent_access_only(m_revision, k_revision));
    // The skeleton, then the one link.
    EXPECT_GT(revision->get_main_folder()->size(), 1u);
    // The cast matters, because a plain folder filed under the same name would also be found but
    // would not be a link.
    auto* link = dynamic_cast<RDB_LINK_RPT_OBJECT*>(revision->get_main_folder()->find_object(RDB_FITTER));
    ASSERT_NE(link, nullptr);
    RDB_REPORT* fit_report = RDB_REPORT::get_rpt(m_revision, k_fitter, nullptr);
    ASSERT_NE(fit_report, nullptr);
    EXPECT_EQ(fit_report->get_current_folder(), fit_report->get_main_folder());
    // One write, with label 8: the set-up writes the fitter report and does not write the revision
    // report.
    ASSERT_EQ(rdb_get_written_reports().size(), 1u);
    EXPECT_EQ(rdb_get_written_reports()[0].type.label, 8);
    EXPECT_EQ(CUT_RPT_UTILITY::get_summary_updates().size(), 1u);
    // A BBIC report object used during the set-up must not outlive the call.
    EXPECT_EQ(FDRGN_BBIC_REPORT::get_live_count(), 0);

    // A later load reuses the fitter report and makes the link afresh, pointing at it.
    fitter_folder().add_object_to_list(new RDB_FOLDER_OBJECT("Plan Stage"));
    EXPECT_TRUE(initialize_rdb(m_facade, SS::PLANNED, SS::PLACED, false));
    EXPECT_EQ(RDB_REPORT::get_rpt(m_revision, k_fitter, nullptr), fit_report);
    // Counting by name catches a second link, which find_object could hide by returning just one
    // match.
    size_t links = 0;
    for (const RDB_OBJECT* object : revision_folder())
        links += object->get_name() == RDB_FITTER ? 1 : 0;
    EXPECT_EQ(links, 1u);
    link = dynamic_cast<RDB_LINK_RPT_OBJECT*>(revision_folder().find_object(RDB_FITTER));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->get_link_rpt(), fit_report);
    EXPECT_EQ(link->get_rev_name(), m_revision);
    // The plan folder stays because the load starts from the planned snapshot, so planning is not
    // about to run again.
    EXPECT_EQ(names(fitter_folder()), std::vector<std::string>{"Plan Stage"});
}

TEST_F(Fit2Reporting, AnotherReportDatabaseErrorPropagates) {
    set_up_reports();
    // With the reports freed, the failing call cannot lean on what set_up_reports left behind.
    RDB_REPORT::free_all_reports();
    // The error is armed for the next get_rpt alone, which is why the last set-up of this test can
    // succeed.
    rdb_set_next_get_rpt_error(RDB::ERRC::CORRUPT_REPORT_ERRC);
    // The list of closed bins may already have entries, so its size is noted and just the part
    // added by the failing call is compared.
    const size_t closed = GEN_PROFILE_BINS::get_closed().size();
    EXPECT_THROW(initialize_rdb(m_facade, SS::SYNTHESIZED, SS::PLANNED, false), KORVANE_EXCEPTION);
    // The profiling bin and the lock went with the exception: the next set-up takes the lock.
    const std::vector<std::string> closed_after = GEN_PROFILE_BINS::get_closed();
    EXPECT_EQ(std::vector<std::string>(closed_after.begin() + static_cast<std::ptrdiff_t>(closed),
                                       closed_after.end()),
              std::vector<std::string>{"initialize_rdb"});
    EXPECT_TRUE(initialize_rdb(m_facade, SS::SYNTHESIZED, SS::PLANNED, false));
}

// The stage after the input snapshot decides what goes. Both PLANNED and EARLY_PLACED report to
// PLACED, yet the first drops "Early Place Stage" and the second keeps it, because early placement
// is already done. A fast-forward run is the exception: it drops its own folder and leaves
// "Finalize Stage". With pdp set nothing is removed.
TEST_F(Fit2Reporting, CleanUpFollowsTheStageAboutToRun) {
    const std::string ff = RDB_RTM_FAST_FORWARD_FOLDER_NAME;
    const std::string gr = RDB_GR_STAGE_RPT_NAME;
    // Listed in the order in which the folders are filed. The expected lists below follow the same
    // order, since names() compares sequences.
    const std::vector<std::string> all = {"Plan Stage", "Early Place Stage", "Place Stage",
                                          gr,           "Route Stage",       "Retime Stage",
                                          ff,           "Finalize Stage"};
    struct ROW {
        SS::ENUM input;
        SS::ENUM report;
        bool pdp;
        std::vector<std::string> left;
    };
    const ROW rows[] = {
        {SS::SYNTHESIZED, SS::PLANNED, false, {}},
        {SS::PLANNED, SS::PLACED, false, {"Plan Stage", gr, ff}},
        {SS::EARLY_PLACED, SS::PLACED, false, {"Plan Stage", "Early Place Stage", gr, ff}},
        {SS::ROUTED,
         SS::RETIMED,
         false,
         {"Plan Stage", "Early Place Stage", "Place Stage", gr, "Route Stage", ff}},
        {SS::ROUTED,
         SS::FASTFORWARD,
         false,
         {"Plan Stage", "Early Place Stage", "Place Stage", gr, "Route Stage", "Retime Stage",
          "Finalize Stage"}},
        {SS::PLANNED, SS::PLACED, true, all},
    };
    set_up_reports();
    for (const ROW& row : rows) {
        SCOPED_TRACE(SS(row.input).to_string() + " -> " + SS(row.report).to_string() +
                     (row.pdp ? " pdp" : ""));
        // Refilled for each row, because the clean-up of the previous row has already removed some
        // folders.
        fitter_folder().clear();
        add_folders(fitter_folder(), all);
        CUT_RPT_UTILITY::clear_summary_updates();
        EXPECT_TRUE(initialize_rdb(m_facade, row.input, row.report, row.pdp));
        EXPECT_EQ(names(fitter_folder()), row.left);
        // A fast-forward load leaves the summary alone, while the other loads update it once.
        EXPECT_EQ(CUT_RPT_UTILITY::get_summary_updates().size(), row.report == SS::FASTFORWARD ? 0u : 1u);
    }
}

TEST_F(Fit2Reporting, OnlyFoldersAreStageFolders) {
    set_up_reports();
    // A table sharing a stage folder's name must survive, so the clean-up has to look at the
    // object type and not just the name.
    fitter_folder().add_object_to_list(two_row_table("Route Stage"));
    fitter_folder().add_object_to_list(new RDB_FOLDER_OBJECT("Route Stage"));
    // The snapshot passed here is the one about to be made, so ROUTED removes the "Route Stage"
    // folder itself. A load with ROUTED as its input keeps that folder, because its next stage is
    // retiming.
    clean_up_fitter_folder(fitter_folder(), SS::ROUTED);
    ASSERT_EQ(fitter_folder().size(), 1u);
    EXPECT_EQ((*fitter_folder().begin())->get_type(), RDB_TABLE_TYPE);
    TK_INTERNAL_ERROR_TRAP trap;
    // SYNTHESIZED is what the fitter starts from and no stage of its own produces it, so the
    // clean-up has no case for it and raises an internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(clean_up_fitter_folder(fitter_folder(), SS::SYNTHESIZED)),
              "unhandled snapshot - please update this code");
}

TEST_F(Fit2Reporting, FlowFolderKeepsTheReportsOfEarlierStages) {
    set_up_reports();
    // Both titles come from label 3 and differ in the snapshot alone. On a load that reports
    // PLACED, the placed one is stale and goes, while the planned one belongs to an earlier stage
    // and stays.
    const std::string placed_sta = rdb_report_type_to_user_string(RDB_REPORT_TYPE(3, SS::PLACED));
    const std::string planned_sta = rdb_report_type_to_user_string(RDB_REPORT_TYPE(3, SS::PLANNED));
    const std::string drc = rdb_report_type_to_user_string(RDB_REPORT_TYPE(18));
    // "Old Assembler" stands for a folder that matches nothing worth keeping. The DRC and
    // technology mapper folders carry no snapshot and are kept.
    add_folders(revision_folder(), {"Old Assembler", placed_sta, planned_sta, drc, RDB_TECHNOLOGY_MAPPER2});
    // Has an unknown name like "Old Assembler" but is a table, so it shows that the flow clean-up
    // removes folders and leaves tables.
    revision_folder().add_object_to_list(two_row_table("A Table"));
    EXPECT_TRUE(initialize_rdb(m_facade, SS::PLANNED, SS::PLACED, false));
    const std::vector<std::string> left = names(revision_folder());
    auto has = [&left](const std::string& name) {
        return std::find(left.begin(), left.end(), name) != left.end();
    };
    EXPECT_FALSE(has("Old Assembler"));
    EXPECT_FALSE(has(placed_sta));
    EXPECT_TRUE(has(planned_sta));
    EXPECT_TRUE(has(drc));
    EXPECT_TRUE(has(RDB_TECHNOLOGY_MAPPER2));
    EXPECT_TRUE(has("A Table"));
    EXPECT_TRUE(has(RDB_FITTER));
}

TEST_F(Fit2Reporting, TheGuiIsToldToReloadInEitherIpcMode) {
    set_up_reports();
    for (int mode = 0; mode < 3; ++mode) {
        // Mode 0 sets neither flag, mode 1 the first and mode 2 the second; the same number picks
        // the expected text below.
        kexe_set_ipc_mode(mode == 1, mode == 2);
        // The capture encloses the load alone, so the comparison is with the exact output,
        // including the empty output of mode 0.
        testing::internal::CaptureStdout();
        initialize_rdb(m_facade, SS::PLANNED, SS::PLACED, false);
        const std::string out = testing::internal::GetCapturedStdout();
        const char* expected[] = {"", "refresh_report\n", "{\"object_type\":\"refresh_report\"}\n"};
        EXPECT_EQ(out, expected[mode]);
    }
}

TEST_F(Fit2Reporting, PartitionSummaryTableReplacesTheOldOne) {
    set_up_reports();
    // Must match the title that add_partition_summary_table builds, folder name, space and panel
    // name; otherwise the planted table would not be taken for the old one.
    const std::string name = fitter_folder().get_name() + " " + RDB_SYNTH_PARTITION_SUMMARY;
    fitter_folder().add_object_to_list(two_row_table(name));
    add_partition_summary_table(m_facade);
    // The first call replaces the table planted by hand, the second the table made by the first,
    // and one must remain in the end.
    add_partition_summary_table(m_facade);
    size_t count = 0;
    for (const RDB_OBJECT* object : fitter_folder())
        count += object->get_name() == name ? 1 : 0;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(FDRGN_BBIC_REPORT::get_live_count(), 0);
}

TEST_F(Fit2Reporting, FitterReportNeedsTheRevisionReport) {
    RDB_REPORT::free_all_reports();
    // Without a revision report both writers give up with false, and neither leaves a recorded
    // write behind.
    EXPECT_FALSE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    EXPECT_FALSE(write_per_stage_report_locked(m_facade, S::PLACE));
    EXPECT_TRUE(rdb_get_written_reports().empty());
}

TEST_F(Fit2Reporting, FinalReportUpdatesResourceTablesAndDropsAnEmptyPreservedFolder) {
    struct ROW {
        SS::ENUM output;
        const char* section;
        bool updated;
        size_t summaries;
    };
    // Updating needs a final output and a resource section together: the second row lacks the
    // first and the third row lacks the second. The fast-forward row skips the summary update as
    // well, hence its 0.
    const ROW rows[] = {
        {SS::FINALIZED, RDB_RESOURCE_USAGE_SECTION_NAME, true, 1},
        {SS::PLANNED, RDB_RESOURCE_USAGE_SECTION_NAME, false, 1},
        {SS::FINALIZED, nullptr, false, 1},
        {SS::FASTFORWARD, "Place Stage", false, 0},
    };
    set_up_reports();
    for (const ROW& row : rows) {
        SCOPED_TRACE(SS(row.output).to_string());
        fitter_folder().clear();
        // A null section means that no folder is filed at all, which differs from filing an empty
        // one.
        if (row.section != nullptr) {
            auto* section = new RDB_FOLDER_OBJECT(row.section);
            section->add_object_to_list(two_row_table(RDB_FIT_RESOURCE_USAGE_SUMMARY_TABLE_NAME));
            fitter_folder().add_object_to_list(section);
        }
        cut_clear_summaries_updates();
        rdb_clear_written_reports();
        msg_clear_debug_lines();
        EXPECT_TRUE(write_fitter_report_locked(m_facade, row.output, false));
        EXPECT_EQ(has_debug_line("Updating resource usage tables"), row.updated);
        EXPECT_EQ(cut_get_summaries_updates().size(), row.summaries);
        // The preserved assignments folder has nothing to show for this design, so it must be gone
        // when the write returns.
        EXPECT_EQ(fitter_folder().find_object(RDB_PRESERVED_ASSIGNMENTS_TABLE_NAME), nullptr);
        // The last row files its folder as "Place Stage", so no resource section is expected there
        // although row.section is set.
        EXPECT_EQ(fitter_folder().find_object(RDB_RESOURCE_USAGE_SECTION_NAME) != nullptr,
                  row.section != nullptr && row.output != SS::FASTFORWARD);
        ASSERT_EQ(rdb_get_written_reports().size(), 1u);
        EXPECT_EQ(rdb_get_written_reports()[0].type.label, 8);
    }
    // No "Resource Section" anywhere in the final report of a design that had none.
    EXPECT_EQ(fitter_folder().find_object(RDB_RESOURCE_USAGE_SECTION_NAME), nullptr);
}

TEST_F(Fit2Reporting, ClusteringLocationsRebuildTheResourceTables) {
    set_up_reports();
    auto* section = new RDB_FOLDER_OBJECT(RDB_RESOURCE_USAGE_SECTION_NAME);
    section->add_object_to_list(two_row_table(RDB_FIT_ENTITY_UTILIZATION_TABLE_NAME));
    section->add_object_to_list(two_row_table("Kept Table"));
    fitter_folder().add_object_to_list(section);
    // With this flag set the final report rebuilds the resource tables instead of updating them,
    // as the debug line below confirms.
    CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(false, true, false);
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    EXPECT_TRUE(has_debug_line("Rebuilding resource usage tables"));
    // The rebuild works inside the existing folder, so the pointer stays usable. It drops the
    // planted utilization table, leaves a table it does not know, and adds the usage summary that
    // was missing before.
    EXPECT_EQ(section->find_object("Kept Table") != nullptr, true);
    EXPECT_EQ(section->find_object(RDB_FIT_ENTITY_UTILIZATION_TABLE_NAME), nullptr);
    EXPECT_NE(section->find_object(RDB_FIT_RESOURCE_USAGE_SUMMARY_TABLE_NAME), nullptr);
}

TEST_F(Fit2Reporting, SkippedReportsKeepOnlyThePlacerUsageUnderTheMinimalSwitch) {
    set_up_reports();
    auto* section = new RDB_FOLDER_OBJECT(RDB_RESOURCE_USAGE_SECTION_NAME);
    fitter_folder().add_object_to_list(section);
    // Passing true skips the detailed reports: the call still succeeds and updates the summary,
    // but the resource tables are left alone and no place folder appears.
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, true));
    EXPECT_FALSE(has_debug_line("Updating resource usage tables"));
    EXPECT_EQ(fitter_folder().find_object("Place Stage"), nullptr);
    EXPECT_EQ(cut_get_summaries_updates().size(), 1u);

    // Stays in force to the end of the test, and set_off below changes one more switch within the
    // same scope.
    TK_INI_SCOPE ini({{"fit2_minimal_fitter_reports", "on"}});
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, true));
    auto* place = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter_folder().find_object("Place Stage"));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->m_stage_mark, 1);
    EXPECT_NE(place->find_object(RDB_FIT_RESOURCE_USAGE_SUMMARY_TABLE_NAME), nullptr);
    ini.set_off("fit2_rpt_placer_usage");
    // The folder from the previous write has to go first, or the final check would find it and
    // fail.
    fitter_folder().remove_object_from_list(place);
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, true));
    EXPECT_EQ(fitter_folder().find_object("Place Stage"), nullptr);
}

TEST_F(Fit2Reporting, BbicDesignsReportInBbicModeAlsoWhenFinal) {
    set_up_reports();
    make_bbic();
    msg_clear_debug_lines();
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    // The logged mode and the mode of the summary update differ on purpose: the final report logs
    // DEFAULT while the summary is still updated in BBIC mode.
    EXPECT_TRUE(has_debug_line("Report mode is CUT_RPT_REPORT_MODE::DEFAULT"));
    ASSERT_EQ(cut_get_summaries_updates().size(), 1u);
    EXPECT_EQ(cut_get_summaries_updates()[0].mode, CUT_RPT_REPORT_MODE::BBIC);
    // The BBIC state is present for both calls. It decides the mode for PLACED, whereas FINALIZED
    // gives DEFAULT in spite of it.
    EXPECT_EQ(fit2_report_mode(SS::PLACED), CUT_RPT_REPORT_MODE::BBIC);
    EXPECT_EQ(fit2_report_mode(SS::FINALIZED), CUT_RPT_REPORT_MODE::DEFAULT);
}

TEST_F(Fit2Reporting, EcoChangeReportOnlyForAFinalEcoCompileWithChanges) {
    set_up_reports();
    const std::string file = m_revision + ".fit.eco.rpt";
    RAPID_RECOMPILE_QUERIES queries;
    queries.eco_flow = true;
    rapid_set_recompile_queries(queries);
    // True creates the folder, still empty, so the first final write has no changes to report and
    // makes no file.
    rdb_get_folder_by_name(&fitter_folder(), RDB_ECO_CHANGE_FOLDER_NAME, true);
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    EXPECT_FALSE(std::filesystem::exists(file));
    // False just looks the folder up, so the table lands in the folder created above.
    rdb_get_folder_by_name(&fitter_folder(), RDB_ECO_CHANGE_FOLDER_NAME, false)
        ->add_object_to_list(two_row_table("Changes"));
    // Now there are changes but the output is not final, so there is still no file. This has to
    // come before the final write, whose file would stay on disk and spoil the check.
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::ROUTED, false));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(Fit2Reporting, AnIniReadTooOftenIsNamedWithItsCountInDecimal) {
    set_up_reports();
    // The limit is 2000000, so this is the smallest count that is refused.
    cfg_set_access_count("fit2_some_switch", 2000001);
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(write_fitter_report_locked(m_facade, SS::FINALIZED, false)),
              "INI variable fit2_some_switch was accessed 2000001 times in the fitter.  Please fix this.");
    // Regression-test runs let it pass; so does a count at the limit.
    tst_set_regtest_mode(true);
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    // Switched off before the limit is tried; otherwise the regression-test mode would let the
    // count pass whatever its value.
    tst_set_regtest_mode(false);
    cfg_set_access_count("fit2_some_switch", 2000000);
    EXPECT_TRUE(write_fitter_report_locked(m_facade, SS::FINALIZED, false));
    // Clears the planted count so that it does not carry over to later tests.
    cfg_reset_usage();
}

TEST_F(Fit2Reporting, PanelListsAndStageWords) {
    EXPECT_EQ(plan_stage_panels.size(), 46u);
    EXPECT_EQ(plan_stage_panels.front(), RPT_PANEL_DEVICE_OPTIONS);
    EXPECT_EQ(plan_stage_panels.back(), RPT_PANEL_MESSAGES);
    // Compared in full because the sequence counts too; for the other stages the size, or the size
    // and both ends, are checked.
    EXPECT_EQ(place_stage_panels,
              (std::vector<RPT_COLLECTOR_PANEL_ENUM>{
                  RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED, RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED,
                  RPT_PANEL_REGION_CONSTRAINTS, RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED,
                  RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED, RPT_PANEL_PARTITION_SUMMARY_ALM_BASED,
                  RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, RPT_PANEL_FITTER_DUPLICATION_SUMMARY,
                  RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS, RPT_PANEL_LOGICAL_MEMORIES,
                  RPT_PANEL_PHYSICAL_MEMORIES, RPT_PANEL_DSP_BLOCK_SUMMARY, RPT_PANEL_DSP_BLOCK_DETAIL,
                  RPT_PANEL_MESSAGES}));
    EXPECT_EQ(route_stage_panels.size(), 4u);
    EXPECT_EQ(finalize_stage_panels.size(), 7u);
    // The words come from the stage name with underscores turned into spaces: EARLY_PLACE gives
    // two words, FASTFORWARD stays one.
    EXPECT_EQ(fit2_stage_words(S::EARLY_PLACE), "Early Place");
    EXPECT_EQ(fit2_stage_words(S::FASTFORWARD), "Fastforward");
    EXPECT_EQ(fit2_stage_words(S::GLOBAL_ROUTE), "Global Route");
    const char* const titles[] = {"Fitter Resource Usage Summary", "Fitter Resource Utilization by Entity",
                                  "Bastide Region Constraints", "Bastide Region Usage Summary",
                                  "Partial Reconfiguration and Periphery Reuse Statistics"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(*resource_usage_panels[i].table_name), titles[i]);
}

TEST_F(Fit2Reporting, PlaceReportWritesItsStageFolderAndFile) {
    set_up_reports();
    for (S::STAGE stage : {S::PLACE, S::LATE_PLACE, S::EARLY_PLACE}) {
        SCOPED_TRACE(fit2_stage_name(stage));
        fitter_folder().clear();
        // PLACE and LATE_PLACE write the same file, so without this removal the second round would
        // pass on the file of the first.
        std::filesystem::remove(stage_file("place"));
        rdb_clear_written_reports();
        EXPECT_TRUE(write_per_stage_report_locked(m_facade, stage));
        const char* folder = stage == S::EARLY_PLACE ? "Early Place Stage" : "Place Stage";
        auto* stage_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter_folder().find_object(folder));
        ASSERT_NE(stage_folder, nullptr);
        EXPECT_EQ(stage_folder->m_stage_mark, 1);
        // The new stage folder has to be the last entry of the fitter folder.
        EXPECT_EQ(stage_folder, *(fitter_folder().end() - 1));
        EXPECT_TRUE(std::filesystem::exists(stage_file(stage == S::EARLY_PLACE ? "early_place" : "place")));
        EXPECT_EQ(rdb_get_written_reports().size(), 1u);
    }
    EXPECT_EQ(FDRGN_BBIC_REPORT::get_live_count(), 0);
}

TEST_F(Fit2Reporting, GlobalRouteReportsShareOneFolder) {
    set_up_reports();
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::GLOBAL_ROUTE));
    // The second report must reuse the folder of the first, so the count below is 1 and not 2.
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::GLOBAL_ROUTE));
    size_t folders = 0;
    for (const RDB_OBJECT* object : fitter_folder())
        folders += object->get_name() == RDB_GR_STAGE_RPT_NAME ? 1 : 0;
    EXPECT_EQ(folders, 1u);
    auto* folder = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter_folder().find_object(RDB_GR_STAGE_RPT_NAME));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->m_stage_mark, 1);
    EXPECT_TRUE(std::filesystem::exists(stage_file("global_route")));
}

TEST_F(Fit2Reporting, RetimeAndFastForwardReportIntoTheEnginesFolders) {
    set_up_reports();
    msg_clear_debug_lines();
    // These two stages do not create their folder. When it is missing the call still returns true,
    // leaves a debug line and writes no file.
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::RETIME));
    EXPECT_TRUE(has_debug_line("Cannot find Retiming Folder"));
    EXPECT_FALSE(std::filesystem::exists(stage_file("retime")));
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::FASTFORWARD));
    EXPECT_TRUE(has_debug_line("Cannot find Fastforward Folder"));
    EXPECT_FALSE(std::filesystem::exists(stage_file("fastforward")));

    add_folders(fitter_folder(), {"Retime Stage", RDB_RTM_FAST_FORWARD_FOLDER_NAME});
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::RETIME));
    EXPECT_TRUE(std::filesystem::exists(stage_file("retime")));
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::FASTFORWARD));
    EXPECT_TRUE(std::filesystem::exists(stage_file("fastforward")));
    // Reporting into existing folders neither adds entries nor changes their order.
    EXPECT_EQ(names(fitter_folder()),
              (std::vector<std::string>{"Retime Stage", RDB_RTM_FAST_FORWARD_FOLDER_NAME}));

    // A retime object that is no folder.
    fitter_folder().clear();
    fitter_folder().add_object_to_list(two_row_table("Retime Stage"));
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(write_per_stage_report_locked(m_facade, S::RETIME)),
              "existing_stage_folder");
}

TEST_F(Fit2Reporting, RouteReportMovesTheRoutingFoldersAnnotatedForBbic) {
    set_up_reports();
    // The default case has to run first, because the BBIC state made in the second round stays on
    // the design until TearDown.
    for (bool bbic : {false, true}) {
        SCOPED_TRACE(bbic ? "BBIC" : "default");
        fitter_folder().clear();
        if (bbic)
            make_bbic();
        auto* hold = new RDB_FOLDER_OBJECT(RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER);
        RDB_TABLE_OBJECT* hold_table = two_row_table(RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_TBL);
        hold->add_object_to_list(hold_table);
        RDB_TABLE_OBJECT* other = two_row_table("Other Hold Table");
        hold->add_object_to_list(other);
        fitter_folder().add_object_to_list(hold);
        fitter_folder().add_object_to_list(new RDB_FOLDER_OBJECT(RDB_GR_RPT_NAME));
        EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::ROUTE));
        auto* route = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter_folder().find_object("Route Stage"));
        ASSERT_NE(route, nullptr);
        // Both routing folders have left the top level, so the route stage folder is the single
        // entry.
        EXPECT_EQ(fitter_folder().size(), 1u);
        // Comparing pointers shows that the folder was moved and not copied, which also keeps
        // hold_table and other usable below.
        EXPECT_EQ(route->find_object(RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER), hold);
        EXPECT_NE(route->find_object(RDB_GR_RPT_NAME), nullptr);
        EXPECT_EQ(hold_table->get_number_of_rows(), bbic ? 0u : 2u);
        EXPECT_EQ(hold_table->get_footer(), bbic ? RDB_BBIC_REPORT_NOT_SHOWN : "");
        // The annotation goes by table name, so a table beside the emptied one in the same folder
        // keeps its rows.
        EXPECT_EQ(other->get_number_of_rows(), 2u);
        EXPECT_TRUE(std::filesystem::exists(stage_file("route")));
    }
}

TEST_F(Fit2Reporting, FinalizeReportDeletesTheHoldFolderAndTakesTheGlobalRouter) {
    set_up_reports();
    add_folders(fitter_folder(), {RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER, RDB_GR_RPT_NAME});
    // The legal notice is optional in the table of contents.
    if (RDB_OBJECT* legal = revision_folder().find_object(RDB_LEGAL_STR))
        revision_folder().remove_object_from_list(legal);
    EXPECT_TRUE(write_per_stage_report_locked(m_facade, S::FINALIZE));
    // The hold folder is deleted outright, while the global router folder moves into the new stage
    // folder, where it is looked up below.
    EXPECT_EQ(names(fitter_folder()), std::vector<std::string>{"Finalize Stage"});
    auto* finalize = dynamic_cast<RDB_FOLDER_OBJECT*>(fitter_folder().find_object("Finalize Stage"));
    ASSERT_NE(finalize, nullptr);
    EXPECT_NE(finalize->find_object(RDB_GR_RPT_NAME), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stage_file("finalize")));
}

TEST_F(Fit2Reporting, BbicAnnotationTouchesOnlyTheListedTables) {
    RDB_FOLDER_OBJECT folder("Routing");
    RDB_TABLE_OBJECT* listed = two_row_table(RDB_GR_CONGESTION_REGIONS_SUMMARY_TABLE_NAME);
    RDB_TABLE_OBJECT* other = two_row_table("Routing Usage");
    folder.add_object_to_list(listed);
    folder.add_object_to_list(other);
    // A folder carrying a listed table's name checks that the annotation looks at the object type
    // before it treats an entry as a table.
    folder.add_object_to_list(new RDB_FOLDER_OBJECT(RDB_GR_CONGESTION_PEAK_WIRE_SUMMARY_TABLE_NAME));
    // No BBIC state has been made here: the function annotates whatever folder it gets, so
    // deciding whether the design calls for it is left to the caller.
    annotate_bbic_unsupported_tables(&folder);
    EXPECT_EQ(listed->get_number_of_rows(), 0u);
    EXPECT_TRUE(listed->is_output_ascii_footer());
    EXPECT_EQ(listed->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    EXPECT_EQ(other->get_number_of_rows(), 2u);
    EXPECT_EQ(other->get_footer(), "");
}

TEST_F(Fit2Reporting, DanglingPortsPanelInTheFitterFolder) {
    set_up_reports();
    msg_clear_debug_lines();
    report_dangling_pr_boundary_ports(m_facade);
    EXPECT_TRUE(has_debug_line("Report mode is CUT_RPT_REPORT_MODE::DEFAULT"));
    make_bbic();
    // Drops the DEFAULT line of the first call, so that the check below sees the second call
    // alone.
    msg_clear_debug_lines();
    report_dangling_pr_boundary_ports(m_facade);
    EXPECT_TRUE(has_debug_line("Report mode is CUT_RPT_REPORT_MODE::BBIC"));
}

TEST_F(Fit2Reporting, FolderFiltersKeepTheOrderOfWhatStays) {
    RDB_FOLDER_OBJECT folder("F");
    add_folders(folder, {"a", "b", "c", "d"});
    // "x" matches nothing and is simply ignored, while "a" and "c" keep their relative order.
    remove_objects_named(&folder, {"b", "d", "x"});
    EXPECT_EQ(names(folder), (std::vector<std::string>{"a", "c"}));
    remove_matching_objects(&folder, [](RDB_OBJECT* object) { return object->get_name() == "a"; });
    EXPECT_EQ(names(folder), std::vector<std::string>{"c"});
}

}  // namespace fit2_reporting_test
