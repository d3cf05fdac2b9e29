/*
 * Drives the kcu_report_framework Tcl command through the interpreter and checks its result code
 * and text, the report kept in memory and the files written to disk. A prepare creates the flow
 * report with the application's folder and sets a facade on the KCU_TCL_FRAMEWORK singleton; a
 * later commit fills in the summary and writes the report file. TCL_PROJECT supplies the open
 * project both need. The facade, the reports and the loaded package are shared by the whole
 * process, so TCL_PROJECT clears the first two when it goes, and tests that must start without a
 * facade reset it first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_atcl.h"
#include "core_gen.h"
#include "kcu_framework_sys.h"
#include "kcu_report_project.h"
#include "kcu_tcl_sys.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace kcu_tcl_test {

using kcu_report_project::names_in;

// A project opened through the project layer, as the host opens it, with the shell's current
// directory in the project folder.
class TCL_PROJECT {
  public:
    // The extra settings lines go into the file as given, right after the family line, so the
    // caller ends each with a newline.
    explicit TCL_PROJECT(const std::string& family, const std::string& name = "top",
                         const std::string& more_ksf_lines = "") {
        m_cwd = std::filesystem::current_path();
        // The project name is part of the folder name, so two projects alive in one test, such as
        // "one" and "two", get separate folders.
        m_dir = std::filesystem::temp_directory_path() / ("kcu_tcl_" + std::to_string(::getpid()) + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / (name + ".kpf")) << "PROJECT_REVISION = \"" << name << "\"\n";
        std::ofstream(m_dir / (name + ".ksf")) << "set_global_assignment -name FAMILY \"" << family << "\"\n"
                                               << more_ksf_lines;
        PJC_PROJECT::open((m_dir / (name + ".kpf")).string(), name);
        std::filesystem::current_path(m_dir);
        gen_set_project_output_directory(m_dir.string());
    }
    // The facade and the reports go while the project is still open, and the shell leaves the
    // folder before it is removed. With two objects alive, the later one is destroyed first and
    // returns to the earlier one's folder, which still exists then; the earlier one returns to the
    // starting directory.
    ~TCL_PROJECT() {
        KCU_TCL_FRAMEWORK::get()->set_facade(nullptr);
        RDB_REPORT::free_all_reports();
        PJC_PROJECT::close();
        gen_set_project_output_directory("");
        std::filesystem::current_path(m_cwd);
        std::filesystem::remove_all(m_dir);
    }
    TCL_PROJECT(const TCL_PROJECT&) = delete;
    TCL_PROJECT& operator=(const TCL_PROJECT&) = delete;
    bool has_file(const std::string& name) const { return std::filesystem::exists(m_dir / name); }
    // The report files written in the project folder.
    std::vector<std::string> report_files() const {
        std::vector<std::string> files;
        // Looks at the folder's own entries and not into subfolders, and in no fixed order, so the
        // result suits a check for emptiness better than a comparison with a list.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().extension() == ".rpt" || entry.path().extension() == ".json")
                files.push_back(entry.path().filename().string());
        return files;
    }

  private:
    std::filesystem::path m_cwd, m_dir;
};

// The package stays loaded from one test to the next. Tests still begin by requiring it, so that
// they also work when run alone or in another order; a repeated require just gives the version.
class KcuTclPackage : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        atcl_ensure_interpreter();
        // With an empty file name, Tcl's load takes a package linked into the program, here Kcu.
        // The script runs at the first package require, not at this line.
        atcl_tcl_eval("package ifneeded ::korvane::kcu 1.0 {load {} Kcu}");
    }
    // The result code and the interpreter's result.
    std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
};

TEST_F(KcuTclPackage, PackageRequireGivesVersionOne) {
    EXPECT_EQ(eval("package require ::korvane::kcu"), std::make_pair(TCL_OK, std::string("1.0")));
    // info commands gives back the name when the command exists and an empty result otherwise, so
    // this shows that loading registered it.
    EXPECT_EQ(eval("info commands kcu_report_framework").second, "kcu_report_framework");
}

TEST_F(KcuTclPackage, UserErrorsSetTheTextAndPrepareNothing) {
    eval("package require ::korvane::kcu");
    // An earlier test may have left a facade on the singleton, and the checks below rely on there
    // being none.
    KCU_TCL_FRAMEWORK::get()->set_facade(nullptr);
    EXPECT_EQ(eval("kcu_report_framework -app_name Compile -prepare"),
              std::make_pair(TCL_ERROR,
                             std::string("ERROR: You must open a project before you can use this command.")));
    {
        TCL_PROJECT project("Zedra Korvane");
        EXPECT_EQ(eval("kcu_report_framework -app_name nosuch_flow -prepare"),
                  std::make_pair(TCL_ERROR,
                                 std::string("ERROR: Application name does not exist: nosuch_flow. Specify "
                                             "a legal application name.")));
        // The refused name made no facade, which sets up the next step: a commit with nothing
        // prepared succeeds with an empty result and writes no file.
        EXPECT_EQ(KCU_TCL_FRAMEWORK::get()->get_facade(), nullptr);
        EXPECT_EQ(eval("kcu_report_framework -app_name Compile -commit"),
                  std::make_pair(TCL_OK, std::string()))
            << "commit before prepare";
        EXPECT_FALSE(project.has_file("top.sh.rpt"));
    }
    {
        TCL_PROJECT project("Nosuch Family");
        EXPECT_EQ(eval("kcu_report_framework -app_name Compile -prepare"),
                  std::make_pair(TCL_ERROR, std::string("ERROR: Family name \"Nosuch Family\" is illegal.")));
        // Type 1 is the type under which the later tests find the report of a successful prepare,
        // so null here shows that the family was refused before a report was made.
        EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1)), nullptr);
    }
}

// A commit without a flow report of the open revision prepared before writes nothing and keeps the
// shell alive: after a refused prepare (which makes no facade), and after a prepare in a project
// closed since.
TEST_F(KcuTclPackage, CommitWithoutAPreparedFlowReportWritesNothing) {
    eval("package require ::korvane::kcu");
    KCU_TCL_FRAMEWORK::get()->set_facade(nullptr);
    for (const char* family : {"Nosuch Family", ""}) {
        // The project is built anew in each pass, and its destructor clears the facade and the
        // reports before the next family is tried.
        TCL_PROJECT project(family);
        EXPECT_EQ(eval("kcu_report_framework -app_name Compile -prepare").first, TCL_ERROR) << family;
        EXPECT_EQ(KCU_TCL_FRAMEWORK::get()->get_facade(), nullptr) << family;
        EXPECT_EQ(eval("kcu_report_framework -app_name Compile -commit -status"),
                  std::make_pair(TCL_OK, std::string()))
            << family;
        EXPECT_TRUE(project.report_files().empty()) << family;
    }
    TCL_PROJECT first("Zedra Korvane", "one");
    ASSERT_EQ(eval("kcu_report_framework -app_name Compile -prepare").first, TCL_OK);
    // Closes the project but leaves the facade and the report of "one" in place. The commit below
    // therefore meets a prepared facade while "two" is the open revision, and must write into
    // neither folder.
    PJC_PROJECT::close();
    TCL_PROJECT second("Zedra Korvane", "two");
    EXPECT_EQ(eval("kcu_report_framework -app_name Compile -commit"), std::make_pair(TCL_OK, std::string()));
    EXPECT_TRUE(second.report_files().empty());
    // The folder of "one" can still be listed, since it is removed by the object's destructor and
    // not by closing the project.
    EXPECT_TRUE(first.report_files().empty());
}

// -prepare wins over -commit given with it: the folder is prepared, nothing is written.
TEST_F(KcuTclPackage, PrepareWithCommitOnlyPrepares) {
    eval("package require ::korvane::kcu");
    TCL_PROJECT project("Zedra Korvane");
    ASSERT_EQ(eval("kcu_report_framework -app_name Compile -prepare -commit"),
              std::make_pair(TCL_OK, std::string()));
    RDB_REPORT* report = RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1));
    ASSERT_NE(report, nullptr);
    // The current folder shows that the prepare took effect, so the missing files are not due to a
    // command that did nothing.
    EXPECT_EQ(report->get_current_folder()->get_name(), "Compile");
    EXPECT_TRUE(project.report_files().empty());
}

// Unloading forgets the package (its load script too) and frees the argument tables; initialising it
// again provides it, and the argument names are looked up afresh.
TEST_F(KcuTclPackage, UnloadForgetsThePackage) {
    eval("package require ::korvane::kcu");
    ASSERT_TRUE(atcl_package_exists(atcl_get_interpreter(), "::korvane::kcu"));
    EXPECT_EQ(Kcu_Unload(atcl_get_interpreter(), 0), TCL_OK);
    EXPECT_FALSE(atcl_package_exists(atcl_get_interpreter(), "::korvane::kcu"));
    EXPECT_EQ(eval("package require ::korvane::kcu").first, TCL_ERROR);
    // Called directly because the load script is gone and package require could not reach it. The
    // require that follows succeeds without a load script, since the package is already provided.
    EXPECT_EQ(Kcu_Init(atcl_get_interpreter()), TCL_OK);
    EXPECT_EQ(eval("package require ::korvane::kcu"), std::make_pair(TCL_OK, std::string("1.0")));
    // The suite registers the load script just once, so it is put back here for the tests that run
    // after this one.
    eval("package ifneeded ::korvane::kcu 1.0 {load {} Kcu}");
    EXPECT_EQ(kcu_auto_argument_name_to_enum("prep"), KCU_AUTO_ARGUMENT_PREPARE);
    // The shortened -pre passes the argument lookup; the error comes from the project check after
    // it.
    EXPECT_EQ(eval("kcu_report_framework -app_name Compile -pre").first, TCL_ERROR) << "no project open";
}

TEST_F(KcuTclPackage, PrepareThenCommitWritesTheApplicationsFileAndSummary) {
    eval("package require ::korvane::kcu");
    TCL_PROJECT project("Zedra Korvane");
    // The application name is given in lower case, yet the folder checked below is "Compile": the
    // name is matched without regard to case and the folder takes the application's own spelling.
    ASSERT_EQ(eval("kcu_report_framework -app_name compile -pre"), std::make_pair(TCL_OK, std::string()));
    RDB_REPORT* report = RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->get_current_folder()->get_name(), "Compile");

    // Moves the report away from the "Compile" folder. The commit then has to find that folder by
    // itself, and the check after it shows that the current folder is left as it was.
    report->set_current_folder(report->get_main_folder());
    ASSERT_EQ(eval("kcu_report_framework -app_name Compile -c -s"), std::make_pair(TCL_OK, std::string()));
    EXPECT_EQ(report->get_current_folder(), report->get_main_folder());
    RDB_FOLDER_OBJECT* folder =
        dynamic_cast<RDB_FOLDER_OBJECT*>(report->get_main_folder()->find_object("Compile"));
    // The cast gives null both when the object is not found and when it is not a folder.
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(names_in(*folder).front(), "Compile Summary");
    std::string status;
    rdb_find_summary(folder, false, "Compile Summary")->get_data("Compile Status", &status);
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means the
    // status begins with "Successful - " and whatever follows is left open.
    EXPECT_EQ(status.rfind("Successful - ", 0), 0u) << status;
    EXPECT_TRUE(project.has_file("top.sh.rpt"));
    EXPECT_FALSE(project.has_file("top.flow.rpt"));
}

// Without a settings section the summary's top-level entity comes from the revision's settings: the
// tail instance of the assignment made a hierarchy path, else the revision.
TEST_F(KcuTclPackage, SummaryNamesTheTopLevelEntityOfTheSettings) {
    eval("package require ::korvane::kcu");
    // The part after the last bar is taken, then the part after its colon: "|a|b:c" gives "b:c"
    // and then "c", "a|b" gives "b", and "a:inst" gives "inst". The null entry writes no
    // assignment, so the revision "top" is expected.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "top"}, {"chip_top", "chip_top"}, {"|a|b:c", "c"}, {"a|b", "b"}, {"a:inst", "inst"}};
    for (const auto& [value, name] : cases) {
        const std::string line =
            value ? std::string("set_global_assignment -name TOP_LEVEL_ENTITY_NAME \"") + value + "\"\n" : "";
        // The revision is "top" in every pass, so the report of the pass before must be freed
        // first; the destructor does that, and the lookup below cannot find an old one.
        TCL_PROJECT project("Zedra Korvane", "top", line);
        ASSERT_EQ(eval("kcu_report_framework -app_name Compile -prepare").first, TCL_OK);
        // Makes sure the case under test is really reached: with a settings section present, the
        // name would not have to come from the revision's settings.
        ASSERT_EQ(KCU_TCL_FRAMEWORK::get()->get_facade()->get_hdb_section(), nullptr);
        ASSERT_EQ(eval("kcu_report_framework -app_name Compile -commit -status").first, TCL_OK);
        RDB_REPORT* report = RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1));
        ASSERT_NE(report, nullptr);
        auto* folder = dynamic_cast<RDB_FOLDER_OBJECT*>(report->get_main_folder()->find_object("Compile"));
        ASSERT_NE(folder, nullptr);
        std::string top;
        rdb_find_summary(folder, false, "Compile Summary")->get_data("Top-level Entity Name", &top);
        EXPECT_EQ(top, name) << (value ? value : "none");
    }
}

TEST_F(KcuTclPackage, ArgumentNamesAndPrefixes) {
    // A name matches when it is the start of an argument name, in the same case. "h" is a full
    // name of its own and wins over help, which needs at least "he". "prepared" is longer than
    // prepare and "Prepare" differs in case, so both give 0.
    const std::pair<const char*, int> names[] = {
        {"pre", KCU_AUTO_ARGUMENT_PREPARE},
        {"c", KCU_AUTO_ARGUMENT_COMMIT},
        {"he", KCU_AUTO_ARGUMENT_HELP},
        {"h", KCU_AUTO_ARGUMENT_H},
        {"l", KCU_AUTO_ARGUMENT_LONG_HELP},
        {"app", KCU_AUTO_ARGUMENT_APP_NAME},
        {"status", KCU_AUTO_ARGUMENT_STATUS},
        {"", KCU_AUTO_ARGUMENT_NONE},
        {"x", 0},
        {"prepared", 0},
        {"Prepare", 0},
    };
    for (const auto& [name, value] : names)
        EXPECT_EQ(kcu_auto_argument_name_to_enum(name), value) << name;
    EXPECT_EQ(kcu_auto_argument_name_to_enum(nullptr), KCU_AUTO_ARGUMENT_NONE);
    // The values 1 to 7 are turned into their names and back, which also shows that no full name
    // is taken for another one. 8 is the first value past the range and raises an internal error.
    for (int value = 1; value <= 7; ++value)
        EXPECT_EQ(kcu_auto_argument_name_to_enum(kcu_auto_argument_enum_to_name(value)), value);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_auto_argument_enum_to_name(8)),
              "The calling function has passed an illegal KCU_AUTO_ARGUMENT_ENUM");

    eval("package require ::korvane::kcu");
    // Help needs neither -app_name nor an open project: it returns the usage text as a normal
    // result.
    for (const char* help : {"-h", "-he", "-l"}) {
        const auto [code, text] = eval(std::string("kcu_report_framework ") + help);
        EXPECT_EQ(code, TCL_OK) << help;
        EXPECT_EQ(text.rfind("Usage: kcu_report_framework -app_name <value>", 0), 0u) << text;
    }
    EXPECT_EQ(eval("kcu_report_framework -prepare").first, TCL_ERROR) << "app_name is required";
    // No project is open here, yet the error names the option, so unknown options are refused
    // before the project is looked at.
    EXPECT_EQ(eval("kcu_report_framework -app_name Compile -bogus"),
              std::make_pair(TCL_ERROR, std::string("ERROR: Unknown option: -bogus.")));
}

}  // namespace kcu_tcl_test
