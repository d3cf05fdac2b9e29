/*
 * Checks how the report folders are prepared and which files are then written from them.
 * Preparation builds the flow report's skeleton with a folder for the running executable, or
 * replaces or prunes a folder that is already there. The output calls turn those folders into
 * report and summary files, which the tests look for in the project folder. Several tests flip
 * process-wide switches, such as inter-process mode or a user INI value, and set them back
 * afterwards, since a switch left on would carry over into the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_thr.h"
#include "kcu_framework_sys.h"
#include "kcu_report_project.h"
#include "kcu_report_sys.h"
#include "khd_root_sys.h"
#include "store_cut.h"
#include "store_rdb.h"
#include "store_rstr.h"
#include "testkit.h"

namespace kcu_report_files_test {

using kcu_report_project::add_panels;
using kcu_report_project::names_in;
using kcu_report_project::REPORT_PROJECT;

TEST(KcuReportPreparation, MissingFlowReportGetsTheSkeletonAndTheExecutablesFolder) {
    REPORT_PROJECT p;
    // The list of summary updates is static and may still hold entries of earlier tests, which
    // would upset the count of one below.
    CUT_RPT_UTILITY::clear_summary_updates();
    ASSERT_EQ(p.facade()->get_current_rdb_flow_report(), nullptr);
    kcu_prep_report_folder(&p.framework());

    RDB_REPORT* report = p.facade()->get_current_rdb_flow_report();
    ASSERT_NE(report, nullptr);
    // The comparison covers order as well as names, so a panel added to the skeleton has to be
    // entered here at its exact place.
    const std::vector<std::string> expected = {RDB_LEGAL_STR,
                                               "Flow Summary",
                                               RDB_FLOW_SETTINGS,
                                               RDB_FLOW_NON_DEFAULT_GLOBAL_SETTINGS,
                                               "Flow Elapsed Time",
                                               RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY,
                                               "Flow Log",
                                               "Fitter",
                                               RDB_FLOW_MESSAGE_RPT_NAME};
    EXPECT_EQ(names_in(*report->get_main_folder()), expected);
    EXPECT_EQ(report->get_current_folder()->get_name(), "Fitter");
    EXPECT_EQ(report->get_current_folder()->get_creator_module(), "FIT");
    EXPECT_EQ(names_in(*report->get_current_folder()), std::vector<std::string>{"Fitter Messages"});

    const auto* settings =
        dynamic_cast<RDB_TABLE_OBJECT*>(report->get_main_folder()->find_object(RDB_FLOW_SETTINGS));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->get_cell_string(3, 0), RDB_REVISION_NAME);
    EXPECT_EQ(settings->get_cell_string(3, 1), "top");

    const auto updates = CUT_RPT_UTILITY::get_summary_updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].flow_folder, report->get_main_folder());
    EXPECT_EQ(updates[0].facade, p.facade());
}

// before names the panels put into the executable's folder, and after those that should survive.
// The messages panel is left out of after, because the test adds it for every case.
struct PRUNE_CASE {
    const char* what;
    bool incremental;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

TEST(KcuReportPreparation, ExistingFolderIsReplacedOrPrunedToItsPartitionPanels) {
    // Panels survive in the incremental case when partition panels are mixed with others: the
    // partition panels stay in their old order and the rest goes. The lower-case partition c goes
    // too, so the match depends on letter case. A folder with nothing but partition panels ends up
    // without them.
    const PRUNE_CASE cases[] = {
        {"plain", false, {"Partition A", "Fitter Summary"}, {}},
        {"incremental, mixed",
         true,
         {"Partition B", "Fitter Summary", "partition c", "Partition A", "Other"},
         {"Partition B", "Partition A"}},
        {"incremental, partitions only", true, {"Partition B", "Partition A"}, {}},
        {"incremental, empty", true, {}, {}},
    };
    for (const PRUNE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        REPORT_PROJECT p;
        kcu_prep_report_folder(&p.framework());
        RDB_FOLDER_OBJECT* fitter = p.exe_folder();
        // The first preparation has already put a messages panel here, which would otherwise count
        // among the panels of the case.
        fitter->clear();
        add_panels(*fitter, c.before);

        kcu_prep_report_folder_impl(&p.framework(), c.incremental);
        // The folder is fetched again because the preparation may have put a new one in its place,
        // so the earlier pointer must not be used from here on.
        RDB_FOLDER_OBJECT* prepared = p.exe_folder();
        std::vector<std::string> expected = c.after;
        expected.push_back("Fitter Messages");
        EXPECT_EQ(names_in(*prepared), expected);
        EXPECT_EQ(prepared->get_name(), "Fitter");
    }
}

TEST(KcuReportPreparation, UnkarModeWithAFamilyNotInstalledLeavesTheSummaryAlone) {
    REPORT_PROJECT p;
    CUT_RPT_UTILITY::clear_summary_updates();
    // Set up before the call, so that it is in place when message 13198 is issued.
    TK_MESSAGES messages;
    ::setenv("KORVANE_UNKAR_MODE", "1", 1);
    kcu_prep_report_folder(&p.framework());
    ::unsetenv("KORVANE_UNKAR_MODE");
    // The update of the Flow Summary is left out altogether in this case, and the user gets a
    // single message instead.
    EXPECT_TRUE(CUT_RPT_UTILITY::get_summary_updates().empty());
    ASSERT_EQ(messages.count(13198), 1u);
    EXPECT_EQ(messages.with_id(13198)[0].text,
              "Your project was successfully restored, but the device information in the Flow Summary report "
              "cannot be updated until the design targets a supported device family.");
}

TEST(KcuReportPreparation, IpcInInterprocessModeWritesAllReportsAndAsksForARefresh) {
    struct IPC_CASE {
        bool json;
        bool interprocess;
        const char* line;
    };
    // line is the exact text expected on standard output. The last case keeps IPC on but
    // inter-process mode off, and then nothing is printed and no reports are written.
    const IPC_CASE cases[] = {{false, true, "refresh_report\n"},
                              {true, true, "{\"object_type\":\"refresh_report\"}\n"},
                              {false, false, ""}};
    for (const IPC_CASE& c : cases) {
        SCOPED_TRACE(c.line);
        REPORT_PROJECT p;
        // The counter runs on across cases, so the difference from this starting value is what
        // counts.
        const int writes = RDB_REPORT::get_write_all_reports_count();
        kexe_set_ipc_mode(!c.json, c.json);
        thr_set_interprocess_mode(c.interprocess);
        testing::internal::CaptureStdout();
        kcu_prep_report_folder(&p.framework());
        // The output is collected and the modes are reset before anything is checked, so a failed
        // check cannot leave a mode on.
        const std::string out = testing::internal::GetCapturedStdout();
        kexe_set_ipc_mode(false, false);
        thr_set_interprocess_mode(false);
        EXPECT_EQ(RDB_REPORT::get_write_all_reports_count() - writes, c.interprocess ? 1 : 0);
        EXPECT_EQ(out, c.line);
    }
}

TEST(KcuReportPreparation, LinkReportsGiveTheExecutableAReportOfItsOwn) {
    REPORT_PROJECT p;
    rdb_set_using_link_rpt(true);
    kcu_prep_report_folder(&p.framework());
    RDB_REPORT* exe_report = RDB_REPORT::get_report("top", std::string("fit"));
    RDB_REPORT* flow_report = p.facade()->get_current_rdb_flow_report();
    // Switched off ahead of the assertions, because a failed ASSERT leaves the test at once and
    // would skip the reset.
    rdb_set_using_link_rpt(false);
    ASSERT_NE(exe_report, nullptr);
    ASSERT_NE(flow_report, nullptr);
    // The flow report still has a Fitter folder of its own as the current one, while the messages
    // panel is found in the executable's report.
    EXPECT_EQ(flow_report->get_current_folder(), flow_report->get_main_folder()->find_object("Fitter"));
    EXPECT_EQ(names_in(*exe_report->get_current_folder()), std::vector<std::string>{"Fitter Messages"});
}

TEST(KcuReportPreparation, MissingFrameworkOrFacadeIsAnInternalError) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_prep_report_folder(nullptr)), "framework != NULL");
    // No facade has been created for this framework, so the call gets past the first check and
    // stops at the second.
    kcu_test_project::FIT_FRAMEWORK framework;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_prep_report_folder(&framework)), "facade != NULL");
}

// ---- report files ----

struct FILES_CASE {
    // The summary and skip flags go straight into the output call, while compiler_report_switch is
    // passed through a user INI value. written lists the files that should exist afterwards.
    const char* what;
    bool write_summary;
    bool skip_flow_files;
    bool skip_exe_file;
    bool compiler_report_switch;
    std::vector<std::string> written;
};

TEST(KcuReportFiles, WhichFilesAreWritten) {
    // The switch adds top.cmp.rpt beside the flow file, but skip_flow_files suppresses both, as
    // the fourth case shows. The executable's own file depends on skip_exe_file instead.
    const FILES_CASE cases[] = {
        {"executable's file only", false, true, false, false, {"top.fit.rpt"}},
        {"flow file too", false, false, false, false, {"top.fit.rpt", "top.flow.rpt"}},
        {"compiler report switch", false, false, true, true, {"top.flow.rpt", "top.cmp.rpt"}},
        {"skip flow files beats the switch", false, true, true, true, {}},
        {"summary", true, true, false, false, {"top.fit.rpt", "top.fit.summary"}},
    };
    // All four names are checked in every case, so a file written by mistake is noticed as well as
    // one left out.
    const std::vector<std::string> all = {"top.fit.rpt", "top.flow.rpt", "top.cmp.rpt", "top.fit.summary"};
    for (const FILES_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        REPORT_PROJECT p;
        cfg_set_user_ini_value(CFG_USER_INI_WRITE_COMPILER_REPORT, c.compiler_report_switch ? "on" : "");
        kcu_prep_report_folder(&p.framework());
        // Needed for the summary case: without a common summary no .summary file appears, even
        // when it is asked for.
        kcu_add_common_summary(&p.framework(), true, "done");
        kcu_output_report_to_file(*p.exe_folder(), *p.flow_folder(), &p.framework(), nullptr, c.write_summary,
                                  c.skip_flow_files, c.skip_exe_file);
        cfg_set_user_ini_value(CFG_USER_INI_WRITE_COMPILER_REPORT, "");
        for (const std::string& name : all) {
            const bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(p.has_file(name), expected) << name;
            // Every .rpt file has a .json file beside it, named by appending to the full name, as
            // in top.fit.rpt.json. The summary has no such partner to look for.
            if (expected && name.find(".rpt") != std::string::npos) {
                EXPECT_TRUE(p.has_file(name + ".json")) << name;
            }
        }
    }
}

TEST(KcuReportFiles, SummaryFileHoldsKeyValueLinesAndNoSummaryMeansNoFile) {
    REPORT_PROJECT p;
    kcu_prep_report_folder(&p.framework());
    // Both skip flags are set, so the summary is the one file this call could write.
    kcu_output_report_to_file(*p.exe_folder(), *p.flow_folder(), &p.framework(), nullptr, true, true, true);
    EXPECT_FALSE(p.has_file("top.fit.summary"));

    kcu_add_common_summary(&p.framework(), false, nullptr);
    kcu_output_report_to_file(*p.exe_folder(), *p.flow_folder(), &p.framework(), nullptr, true, true, true);
    const std::string summary = p.read_file("top.fit.summary");
    // rfind with position 0 matches just at the start of the text, so the status has to be the
    // first line. The line breaks in the next search tie the revision name to a whole line in the
    // same way.
    EXPECT_EQ(summary.rfind("Fitter Status : Failed - ", 0), 0u) << summary;
    EXPECT_NE(summary.find("\nRevision Name : top\n"), std::string::npos) << summary;
}

TEST(KcuReportFiles, ExecutablesFileHoldsTheLegalNoticeAndItsFolderOnly) {
    REPORT_PROJECT p;
    kcu_prep_report_folder(&p.framework());
    // This form also takes the command line, which ends up in the flow log and is looked for in
    // the flow file below.
    kcu_output_report_to_file(&p.framework(), "korvane_fit top", false, false);
    const std::string exe_file = p.read_file("top.fit.rpt");
    EXPECT_EQ(exe_file.rfind("Fitter report for top\n", 0), 0u);
    EXPECT_NE(exe_file.find("; Legal Notice ;"), std::string::npos);
    // A panel inside a folder is titled with the folder's name in front, joined by two bars.
    EXPECT_NE(exe_file.find("; Fitter||Fitter Messages ;"), std::string::npos);
    EXPECT_EQ(exe_file.find("Flow Summary"), std::string::npos);

    const std::string flow_file = p.read_file("top.flow.rpt");
    EXPECT_NE(flow_file.find("; Flow Summary ;"), std::string::npos);
    EXPECT_NE(flow_file.find("korvane_fit top\n"), std::string::npos) << "flow log";
    EXPECT_EQ(flow_file.find("Fitter Messages"), std::string::npos) << "folders are left out";
    EXPECT_EQ(flow_file.find(std::string("; ") + RDB_FLOW_MESSAGE_RPT_NAME), std::string::npos);
}

TEST(KcuReportFiles, FlowLogOfAnotherKindOrWithoutTextIsAnInternalError) {
    RDB_FOLDER_OBJECT folder("flow");
    // A folder without a flow log is no error, and the text is dropped.
    kcu_append_to_flow_log(folder, "ignored");
    // The text object is created without a text, which fails a later check than a panel of another
    // kind does.
    folder.add_object_to_list(new RDB_TEXT_OBJECT("Flow Log"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_append_to_flow_log(folder, "x")), "text != 0");
    folder.clear();
    folder.add_object_to_list(rdb_create_table("Flow Log"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_append_to_flow_log(folder, "x")), "batch_log != 0");
}

TEST(KcuReportFiles, TclSlotWritesTheHeldReportOnceWhenTheDesignExists) {
    REPORT_PROJECT p;
    kcu_prep_report_folder(&p.framework());
    // The cap names the output file, so this one cannot be mixed up with the top files.
    p.framework().set_cap("tclrun");
    RDB_REPORT* held = p.facade()->get_current_rdb_flow_report();

    // A call with a report puts it into the slot, and a call with null writes the held report and
    // empties the slot. The slot is emptied even when no design exists and nothing is written.
    kcu_write_report_files_for_tcl(&p.framework(), held);
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_FALSE(p.has_file("tclrun.fit.rpt")) << "no design: nothing written, slot emptied";

    ASSERT_TRUE(KHD_ROOT::get().initialize("", "", "", ""));
    KHD_ROOT::get().create_design("");
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_FALSE(p.has_file("tclrun.fit.rpt")) << "the slot was emptied";
    kcu_write_report_files_for_tcl(&p.framework(), held);
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_TRUE(p.has_file("tclrun.fit.rpt"));
    // The file is removed so that a second write of the same report would show up as a new file.
    std::filesystem::remove(p.dir() / "tclrun.fit.rpt");
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_FALSE(p.has_file("tclrun.fit.rpt"));
    // The design root is shared by the whole process, and a design left in it would change what
    // later tests see.
    KHD_ROOT::get().reset();
}

// A preparation in inter-process mode frees every report held in memory, the one the Tcl slot holds
// included: the slot lets go of it, and the next write reads nothing freed and writes nothing.
TEST(KcuReportFiles, TclSlotLetsGoOfAReportFreedByAPreparation) {
    REPORT_PROJECT p;
    kcu_prep_report_folder(&p.framework());
    p.framework().set_cap("tclrun");
    // With a design in place, a file that does not appear can be put down to the empty slot and
    // not to the design.
    ASSERT_TRUE(KHD_ROOT::get().initialize("", "", "", ""));
    KHD_ROOT::get().create_design("");
    kcu_write_report_files_for_tcl(&p.framework(), p.facade()->get_current_rdb_flow_report());
    thr_set_interprocess_mode(true);
    kcu_prep_report_folder(&p.framework());
    thr_set_interprocess_mode(false);
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_FALSE(p.has_file("tclrun.fit.rpt")) << "freed by the preparation";

    // The preparation has made a new flow report, so the slot can be filled again for the second
    // way of losing it.
    kcu_write_report_files_for_tcl(&p.framework(), p.facade()->get_current_rdb_flow_report());
    p.framework().release_databases();
    kcu_write_report_files_for_tcl(&p.framework(), nullptr);
    EXPECT_FALSE(p.has_file("tclrun.fit.rpt")) << "freed by the release of the databases";
    KHD_ROOT::get().reset();
}

}  // namespace kcu_report_files_test
