/*
 * Runs one Tcl option, a command string or a script file, through kcu_run_tcl_option against a
 * project on disk that a fitter framework names. The fixture registers a Tcl command that stores
 * the name of the project open at that moment, so a test can tell from inside the option whether a
 * project was open. Tests then compare the returned bool, the captured messages, the stored name
 * and the project left open. The current project, the reports and KHD_ROOT outlive a test, so
 * teardown clears them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include "core_atcl.h"
#include "core_gen.h"
#include "kcu_report_project.h"
#include "kcu_report_sys.h"
#include "kcu_tcl_sys.h"
#include "khd_root_sys.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace kcu_tcl_option_test {

// A project "top" on disk, not opened; the fitter framework names it.
class KcuTclOption : public testing::Test {
  protected:
    void SetUp() override {
        m_cwd = std::filesystem::current_path();
        // The process id in the name keeps test processes running side by side out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() / ("kcu_tcl_option_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
        std::ofstream(m_dir / "top.ksf") << "set_global_assignment -name FAMILY \"Zedra Korvane\"\n";
        std::ofstream(m_dir / "record.tcl") << "kcu_test_record_project\n";
        // The record command comes before the error, so a test can see that the script had started
        // when it failed.
        std::ofstream(m_dir / "fail.tcl") << "kcu_test_record_project\nerror boom\n";
        m_framework.set_project((m_dir / "top").c_str());
        gen_set_project_output_directory(m_dir.string());
        // Tcl replaces a command of the same name, so registering it again for the next test does
        // no harm.
        Tcl_CreateObjCommand(atcl_ensure_interpreter(), "kcu_test_record_project", record_project, nullptr,
                             nullptr);
        s_seen.clear();
    }
    void TearDown() override {
        // A test may end with the project closed by the run or still open, for instance after a
        // failed assertion.
        if (PJC_PROJECT::get_current_project() != nullptr)
            PJC_PROJECT::close();
        // The facade hands out a flow report, so it goes before the reports are freed.
        m_framework.set_facade(nullptr);
        RDB_REPORT::free_all_reports();
        KHD_ROOT::get().reset();
        gen_set_executable_fullpath("");
        gen_set_project_output_directory("");
        // The working directory is put back before the folder is removed, in case a run has moved
        // into it.
        std::filesystem::current_path(m_cwd);
        std::filesystem::remove_all(m_dir);
    }
    static int record_project(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
        const PJC_PROJECT* project = PJC_PROJECT::get_current_project();
        // "(none)" means the command ran without a project; an empty s_seen means it did not run.
        s_seen = project ? project->get_name() : "(none)";
        return TCL_OK;
    }
    bool run(const std::string& option) {
        const std::list<std::string> arguments = {"a"};
        return kcu_run_tcl_option(&m_framework, option.c_str(), &arguments, false);
    }
    std::string script(const char* name) const { return (m_dir / name).string(); }

    // Static because Tcl calls record_project as a plain function, without a fixture object.
    static inline std::string s_seen;
    std::filesystem::path m_cwd, m_dir;
    kcu_test_project::FIT_FRAMEWORK m_framework;
};

TEST_F(KcuTclOption, RevisionDifferingOnlyInCaseFromADatabaseEntryIsRefused) {
    std::filesystem::create_directories(m_dir / "kdb" / "_compiler" / "TOP");
    TK_MESSAGES messages;
    EXPECT_FALSE(run("set ::kcu_ran 1"));
    ASSERT_EQ(messages.count(20386), 1u);
    EXPECT_EQ(
        messages.with_id(20386)[0].text,
        "Revision name \"top\" conflicts with the existing revision name \"TOP\". Choose a different name.");
    // Nothing in the test sets the revision, so the refused run must have filled it in itself.
    EXPECT_EQ(std::string(m_framework.get_cap()), "top") << "the revision defaulted to the project's name";

    TK_INI_SCOPE allow{{"kcu_allow_conflicting_revision_names", "on"}};
    // The same capture object serves both runs, so the first run's message is dropped before
    // counting again.
    messages.clear();
    EXPECT_TRUE(run("set ::kcu_ran 1"));
    EXPECT_EQ(messages.count(20386), 0u);
}

TEST_F(KcuTclOption, DatabasesOfAnotherBuildAreRefusedForTheListedExecutablesOnly) {
    std::filesystem::create_directories(m_dir / "kdb");
    std::ofstream(m_dir / "kdb" / "build.txt") << "0.9.0\n";
    const std::pair<const char*, bool> cases[] = {
        {"korvane_fit", true}, {"korvane_sh", true},  {"korvane_map", true},
        {"korvane_sta", true}, {"korvane_asm", true}, {"korvane_other", false},
    };
    // One stale database serves all six programs, so the executable's file name alone decides:
    // korvane_fit gives false and one message, korvane_other true and none.
    for (const auto& [program, refused] : cases) {
        SCOPED_TRACE(program);
        gen_set_executable_fullpath(std::string("/opt/bin/") + program);
        TK_MESSAGES messages;
        EXPECT_EQ(run("set ::kcu_ran 1"), !refused);
        ASSERT_EQ(messages.count(20456), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(messages.with_id(20456)[0].text,
                      "Database files were created using version \"0.9.0\" of the Korvane Crest software. "
                      "The current "
                      "version is \"1.0.0\"");
        }
        KHD_ROOT::get().reset();
    }
}

TEST_F(KcuTclOption, ScriptOpensRunsAndClosesTheProjectCommandsDoNotOpenIt) {
    EXPECT_TRUE(run("kcu_test_record_project"));
    EXPECT_EQ(s_seen, "(none)");
    KHD_ROOT::get().reset();
    EXPECT_TRUE(run(script("record.tcl")));
    EXPECT_EQ(s_seen, "top");
    EXPECT_EQ(PJC_PROJECT::get_current_project(), nullptr);
}

TEST_F(KcuTclOption, FailingOptionStillWritesTheTclReportAndClosesTheProject) {
    ASSERT_EQ(PJC_PROJECT::open((m_dir / "top.kpf").string(), "top"), 0);
    ASSERT_TRUE(KHD_ROOT::get().initialize("", "", "", ""));
    KHD_ROOT::get().create_design("");
    m_framework.set_cap("top");
    m_framework.create_facade();
    kcu_prep_report_folder(&m_framework);
    kcu_write_report_files_for_tcl(&m_framework, m_framework.get_facade()->get_current_rdb_flow_report());

    EXPECT_FALSE(run(script("fail.tcl")));
    EXPECT_EQ(s_seen, "top");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "top.fit.rpt"));
    EXPECT_EQ(PJC_PROJECT::get_current_project(), nullptr) << "a project open before is closed as well";
}

TEST_F(KcuTclOption, ProjectThatCannotBeOpenedOrMissingOption) {
    std::filesystem::remove(m_dir / "top.ksf");
    std::filesystem::remove(m_dir / "top.kpf");
    // A folder now stands where the project file was, so the path exists but cannot be read as a
    // file.
    std::filesystem::create_directories(m_dir / "top.kpf");
    TK_MESSAGES messages;
    EXPECT_FALSE(run(script("record.tcl")));
    // Empty and not "(none)": the script was not run at all.
    EXPECT_EQ(s_seen, "");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run("")), "option != NULL && *option != '\\0'");
}

}  // namespace kcu_tcl_option_test
