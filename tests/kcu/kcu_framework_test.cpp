/*
 * Drives a KCU_FRAMEWORK from project and revision names to a facade, a database path and a report
 * file, and then through assignments, flow names and release. The framework holds the facade, and
 * KCU_FACADE_UTIL names the same one as long as it is set; set_facade(nullptr) clears both. Since
 * making a facade can move the process into the project folder, tests with relative paths work in
 * a SCRATCH_DIR and return to it before using another such path. The INI setting
 * khd_set_legacy_db_path_to_kdb decides between a "db" and a "kdb" folder beside the project.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "cmp_kcu_facade.h"
#include "cmp_kexe.h"
#include "core_thr.h"
#include "devstore_dmgr.h"
#include "kcu_facade_impl.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "kcu_msg_suppression_lookup_sys.h"
#include "kcu_test_project.h"
#include "kcu_utility_sys.h"
#include "store_cdb_mgr.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_framework_test {

using kcu_test_project::FIT_FRAMEWORK;
using kcu_test_project::KCU_TEST_PROJECT;

// Takes a number: the tests use "50" as a legal value and "many" as an illegal one.
constexpr auto k_inverted_registers = static_cast<ACF_VARIABLE_TYPE_ENUM>(569);
// Setting this one makes set_assignments print a line and return false.
constexpr auto k_debug_exit = static_cast<ACF_VARIABLE_TYPE_ENUM>(1160);

// A fresh folder made the current directory; the previous one and the default report's file are put
// back afterwards.
class SCRATCH_DIR {
  public:
    // The old directory is read in the initializer list, before the body changes it.
    SCRATCH_DIR() : m_previous(std::filesystem::current_path()) {
        // The process id keeps parallel test runs apart, and the counter keeps apart the folders
        // made within one run.
        m_dir = std::filesystem::temp_directory_path() /
                ("kcu_framework_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    // The default report is detached from its file and the process leaves the folder before
    // anything is deleted. Removal uses the error_code overload, because an exception must not
    // leave a destructor.
    ~SCRATCH_DIR() {
        msg_get_default_report()->set_output_file("");
        std::filesystem::current_path(m_previous);
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    const std::filesystem::path& path() const { return m_dir; }

  private:
    static inline int s_count = 0;
    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
};

// A file that cannot be opened gives an empty string, so a search in the result fails instead of
// throwing.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks for an exact match of the whole line. Debug lines pile up across the process, so a test
// clears them before the call it wants to observe.
bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

TEST(KcuFramework, FacadeOfAProjectPathWithoutRevisionWritesTheReportBesideTheDatabase) {
    SCRATCH_DIR scratch;
    std::filesystem::create_directories("dir/sub");
    std::ofstream("dir/sub/top.kpf") << "PROJECT_REVISION = \"top\"\n";
    std::ofstream("dir/sub/top.ksf") << "";
    // With the setting off, the database folder is "db" beside the project file, and the report
    // goes into it.
    TK_INI_SCOPE ini{{"khd_set_legacy_db_path_to_kdb", "off"}};
    msg_clear_debug_lines();
    FIT_FRAMEWORK framework;
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance(), &framework);
    EXPECT_EQ(std::string(framework.get_short_app_name()), "fit");
    // The result is true for a path with no project behind it and false for the existing project,
    // which create_facade then uses.
    EXPECT_TRUE(framework.process_file_argument("elsewhere/other.kpf"));
    EXPECT_FALSE(framework.process_file_argument("dir/sub/top.kpf"));
    ASSERT_TRUE(framework.create_facade());

    EXPECT_TRUE(has_debug_line("Action point defaulting to dir/sub/top.kpf"));
    // After success the project is reduced to its base name, and the revision, which was never
    // set, has been filled in.
    EXPECT_EQ(std::string(framework.get_project()), "top");
    EXPECT_EQ(std::string(framework.get_cap()), "top");
    CMP_FACADE* facade = framework.get_facade();
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(facade->get_revision_name(), "top");
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), facade);
    EXPECT_TRUE(MSG_INDEX::get_default_index()->has_lookup_handler(KCU_MSG_SUPPRESSION_LOOKUP::get()));

    // The path is made of the project's folder, "db/", the revision, the short application name
    // and ".rpt".
    const std::string report = (scratch.path() / "dir/sub/db/top.fit.rpt").string();
    EXPECT_EQ(msg_get_default_report()->get_output_file(), report);
    // The message is handed over by raw pointer: posting it does not free it, so it is deleted
    // here.
    MSG_E* error = kcu_msg_project_does_not_exist("nowhere");
    error->post();
    delete error;
    EXPECT_NE(file_text(report).find("Project \"nowhere\" does not exist"), std::string::npos) << report;

    // Dropping the facade from the framework also takes it out of the registry.
    framework.set_facade(nullptr);
    EXPECT_EQ(framework.get_facade(), nullptr);
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), nullptr);
}

// On failure the project and revision keep the text they were given; they are not cut to base
// names as they are after success. The missing folder is reported exactly once.
TEST(KcuFramework, NoFacadeForAProjectInAMissingDirectory) {
    SCRATCH_DIR scratch;
    TK_INI_SCOPE ini{{"khd_set_legacy_db_path_to_kdb", "off"}};
    FIT_FRAMEWORK framework;
    framework.set_project("missing/top.kpf");
    framework.set_cap("rev");
    TK_MESSAGES messages;
    EXPECT_FALSE(framework.create_facade());
    EXPECT_EQ(framework.get_facade(), nullptr);
    EXPECT_EQ(std::string(framework.get_project()), "missing/top.kpf");
    EXPECT_EQ(std::string(framework.get_cap()), "rev");
    ASSERT_EQ(messages.count(20003), 1u);
}

// When a folder cannot be entered, the path is worked out from its text:
// "nodir/../other/./top.kpf" becomes "other/db/" below the current folder, although neither folder
// exists. An absolute path is tidied in the same way.
TEST(KcuFramework, DatabasePathOfADirectoryThatCannotBeEnteredIsAbsoluteBelowIt) {
    SCRATCH_DIR scratch;
    TK_INI_SCOPE ini{{"khd_set_legacy_db_path_to_kdb", "off"}};
    FIT_FRAMEWORK framework;
    const std::string here = scratch.path().string();
    struct CASE {
        std::string project;
        std::string db;
    };
    std::vector<CASE> cases = {
        {"nodir/x/top.kpf", here + "/nodir/x/db/"},
        {"nodir/../other/./top.kpf", here + "/other/db/"},
        {"/kcu_no_such_dir/a/../b/top.kpf", "/kcu_no_such_dir/b/db/"},
    };
    // Root passes permission checks, so the locked folder would not be locked for it; the case is
    // added only for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directories("locked");
        std::filesystem::permissions("locked", std::filesystem::perms::none);
        cases.push_back({"locked/top.kpf", here + "/locked/db/"});
    }
    for (const CASE& c : cases) {
        EXPECT_EQ(kcu_get_project_db_path(c.project.c_str()), c.db) << c.project;
        // Asking for the path must leave the process in the folder where it was, whether or not
        // the project's folder could be entered.
        EXPECT_EQ(std::filesystem::current_path(), scratch.path()) << c.project;
    }
    // A folder that can be entered gives a path of the same form as the ones worked out from text.
    std::filesystem::create_directories("real/sub");
    EXPECT_EQ(kcu_get_project_db_path("real/sub/top.kpf"), here + "/real/sub/db/");
}

// Every folder and file below the directory, as relative paths.
std::set<std::string> tree_of(const std::filesystem::path& dir) {
    std::set<std::string> entries;
    // Folders that may not be read are passed over instead of ending the walk with an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied))
        entries.insert(std::filesystem::relative(entry.path(), dir).string());
    return entries;
}

// A project "proj" with revision "sample" in the scratch folder, a regular file "afile" and, for a
// user other than root, a read-only folder "ro".
void make_sample_project(const SCRATCH_DIR&) {
    // The paths are relative, so the scratch folder must already be the current one; the unused
    // parameter makes a caller have such a folder.
    std::filesystem::create_directories("proj");
    std::ofstream("proj/sample.kpf") << "PROJECT_REVISION = \"sample\"\n";
    std::ofstream("proj/sample.ksf") << "";
    std::ofstream("afile") << "not a folder\n";
    std::filesystem::create_directories("ro");
    // Read and execute let the owner enter and list the folder, but without write permission
    // nothing can be created in it.
    std::filesystem::permissions("ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
}

// With the default INI (the design database's folder layout on): a project or revision that names no
// design makes no facade, posts its error, creates no folder and raises no internal error.
TEST(KcuFramework, BadProjectPathsAndRevisionsMakeNoFacadeAndNoFolder) {
    SCRATCH_DIR scratch;
    make_sample_project(scratch);
    struct CASE {
        std::string project;
        std::string cap;
        unsigned error;
    };
    // Message 20003 is expected where a folder cannot be entered: missing, a plain file, below a
    // read-only folder, or with a name of 300 characters, longer than common file systems allow.
    // Message 20002 is expected for "*" or "|" in a project or revision name. The last row shows
    // that a folder within the revision is checked too.
    const CASE cases[] = {
        {"nosuch3/sample.kpf", "sample", 20003},
        {"nosuch3/sample.kpf", "", 20003},
        {"afile/sample.kpf", "sample", 20003},
        {"ro/new/sample.kpf", "sample", 20003},
        {std::string(300, 'x') + "/sample.kpf", "sample", 20003},
        {"proj/a*b.kpf", "", 20002},
        {"proj/a*b.kpf", "sample", 20002},
        {"proj/sample.kpf", "a|b", 20002},
        {"proj/sample.kpf", "a*b", 20002},
        {"proj/sample.kpf", "nosuchdir/rev", 20003},
    };
    // Taken once, after the sample project is made, so that a folder left behind by one case also
    // shows in the cases after it.
    const std::set<std::string> before = tree_of(scratch.path());
    for (const CASE& c : cases) {
        const std::string label = c.project + " -c " + c.cap;
        FIT_FRAMEWORK framework;
        framework.set_project(c.project.c_str());
        framework.set_cap(c.cap.c_str());
        TK_MESSAGES messages;
        // Starts as true, so a call that throws before assigning also fails the check for false.
        bool made = true;
        EXPECT_NO_THROW(made = framework.create_facade()) << label;  // an internal error throws here
        EXPECT_FALSE(made) << label;
        EXPECT_EQ(framework.get_facade(), nullptr) << label;
        EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), nullptr) << label;
        // At least one, since only the presence of the error matters here, not how often it is
        // posted.
        EXPECT_GE(messages.count(c.error), 1u) << label;
        EXPECT_EQ(tree_of(scratch.path()), before) << label;
    }
}

// A revision the project does not have gets a facade (its names are legal) but no database folder,
// so a later run of the real revision finds no folder differing from it only in letter case.
TEST(KcuFramework, MistypedRevisionLeavesNoDatabaseFolder) {
    SCRATCH_DIR scratch;
    make_sample_project(scratch);
    const std::set<std::string> before = tree_of(scratch.path());
    {
        // The block destroys the first framework before the second is built, so the second run
        // starts without the first one's facade.
        FIT_FRAMEWORK framework;
        framework.set_project("proj/sample.kpf");
        framework.set_cap("SAMPLE");
        ASSERT_TRUE(framework.create_facade());
        // Checked while the facade is still alive: creating it must not have made a folder for the
        // unknown revision.
        EXPECT_EQ(tree_of(scratch.path()), before);
    }
    std::filesystem::current_path(scratch.path());  // the facade entered the project folder
    FIT_FRAMEWORK framework;
    framework.set_project("proj/sample.kpf");
    framework.set_cap("sample");
    ASSERT_TRUE(framework.create_facade());
    const std::string report = msg_get_default_report()->get_output_file();
    // The real revision does get its folder, which shows that the mistyped one was refused for its
    // name and not because folders are never made.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(report).parent_path())) << report;
    EXPECT_EQ(report.find("SAMPLE"), std::string::npos) << report;
}

// With the folder layout on and no default design-database service: an empty revision gives the
// project's "kdb" folder and asks no service; a revision asks a temporary one for its folder.
TEST(KcuFramework, DatabasePathWithTheFolderLayoutOn) {
    SCRATCH_DIR scratch;
    // A default service left over from another test would be asked in place of a temporary one, so
    // its absence is a condition of this test.
    ASSERT_EQ(kdb_get_default_service(), nullptr);
    std::filesystem::create_directories("real");
    const std::string here = scratch.path().string();
    FIT_FRAMEWORK framework;
    msg_clear_debug_lines();
    // In this layout the path has no trailing slash, unlike the "db/" form.
    EXPECT_EQ(kcu_get_project_db_path("real/top.kpf"), here + "/real/kdb");
    // The line that begins with this text is written when a service sets the folder, so its
    // absence shows that none was asked.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        EXPECT_EQ(line.text.rfind("Setting project_db to", 0), std::string::npos) << line.text;

    framework.set_cap("rev");
    const std::string db = kcu_get_project_db_path("real/top.kpf");
    // Only the start of the path and the presence of "rev" are checked; the rest of the folder
    // name is left to the service.
    EXPECT_EQ(db.rfind(here + "/real/kdb/", 0), 0u) << db;
    EXPECT_NE(db.find("rev"), std::string::npos) << db;
    EXPECT_TRUE(has_debug_line("Setting project_db to: " + db));
    EXPECT_EQ(kdb_get_default_service(), nullptr) << "the temporary service is gone";
}

// A facade that notes its deletion.
class TRACKED_FACADE : public KCU_FACADE_IMPL {
  public:
    // The flag is written from the destructor, so it must outlive the facade.
    TRACKED_FACADE(const std::string& dir, bool* deleted)
        : KCU_FACADE_IMPL("top", dir.c_str(), "top", "fit"), m_deleted(deleted) {}
    ~TRACKED_FACADE() override { *m_deleted = true; }

  private:
    bool* m_deleted;
};

// A new facade replaces the held one: the old one is deleted (unregistering itself) before the new one
// is registered, so the registry names the new one.
TEST(KcuFramework, ANewFacadeDeletesTheOldOneBeforeRegisteringItself) {
    SCRATCH_DIR scratch;
    std::filesystem::create_directories("dir");
    std::ofstream("dir/top.kpf") << "PROJECT_REVISION = \"top\"\n";
    std::ofstream("dir/top.ksf") << "";
    FIT_FRAMEWORK framework;
    bool deleted = false;
    // The framework takes ownership of the raw pointer and deletes the facade when it is replaced
    // or cleared.
    framework.set_facade(new TRACKED_FACADE(scratch.path().string(), &deleted));
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), framework.get_facade());
    // The project path set next is relative to the scratch folder, so the process has to be back
    // there first.
    std::filesystem::current_path(scratch.path());
    framework.set_project("dir/top.kpf");
    ASSERT_TRUE(framework.create_facade());
    EXPECT_TRUE(deleted);
    ASSERT_NE(framework.get_facade(), nullptr);
    // Were the old facade deleted after the new one had registered, its unregistering would take
    // the new entry away and this check would fail.
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), framework.get_facade());
    framework.set_facade(nullptr);
    EXPECT_EQ(KCU_FACADE_UTIL::get_instance()->get_facade(), nullptr);
}

// The base release: the facade's databases, the device, every chip entry and the revision's flow
// report go; without a facade it is an internal error.
TEST(KcuFramework, ReleaseDatabasesFreesDeviceChipEntriesAndTheFlowReport) {
    KCU_TEST_PROJECT project("");
    FIT_FRAMEWORK framework;
    // Asked before any facade is set, as that is the only time this error can be seen.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(framework.release_databases()), "facade != NULL");
    CMP_FACADE* facade = kcu_create_facade("top", project.dir().c_str(), "top");
    facade->set_hdb_section(project.cap(), 0);
    framework.set_facade(facade);
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(11)));
    // Two report types are filed under the same revision, so that freeing type 1 can be told apart
    // from freeing all of the revision's reports.
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE(1), new RDB_REPORT("top"));
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE(2), new RDB_REPORT("top"));
    EXPECT_TRUE(framework.release_databases());
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries(project.cap()), nullptr);
    EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1)), nullptr);
    EXPECT_NE(RDB_REPORT::get_report("top", RDB_REPORT_TYPE(2)), nullptr) << "only the flow report";
    // The type 2 report survives the release and the report table is shared by the process, so it
    // is freed here.
    RDB_REPORT::free_all_reports();
    framework.set_facade(nullptr);
}

// Names from the flow table: a flow with trait 11 changes the debug name only; another flow the
// application name and, when it has one, the short name; the executable name never changes.
TEST(KcuFramework, FlowNamesAndTheDebugNameOnlyTrait) {
    // The calls build on each other: a name that a flow does not supply keeps its earlier value.
    // That is why "fit" is still the short name after the compile flow, until the recompile flow
    // brings "rrc".
    FIT_FRAMEWORK framework;
    // Copied into a string so that the comparison at the end does not depend on storage held by
    // the framework.
    const std::string exe = framework.get_exe_name();
    framework.setup_exe_info(FSTR_FLOW_EARLY_TIMING);
    EXPECT_EQ(std::string(framework.get_dbg_name()), "ETE");
    EXPECT_EQ(std::string(framework.get_app_name()), "Fitter");
    EXPECT_EQ(std::string(framework.get_short_app_name()), "fit");
    framework.setup_exe_info(FSTR_FLOW_COMPILE);
    EXPECT_EQ(std::string(framework.get_app_name()), "Compile");
    EXPECT_EQ(std::string(framework.get_short_app_name()), "fit") << "the flow has no short name";
    framework.setup_exe_info(FSTR_FLOW_RAPID_RECOMPILE);
    EXPECT_EQ(std::string(framework.get_app_name()), "Rapid Recompile");
    EXPECT_EQ(std::string(framework.get_short_app_name()), "rrc");
    EXPECT_EQ(std::string(framework.get_exe_name()), exe);
    // Both ends of the enum are refused. The method takes flows and executables alike, and the
    // error text tells which of the two checks was reached.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(framework.setup_exe_info(FSTR_FLOW_MAX)),
              "e > FSTR_FLOW_INVALID && e < FSTR_FLOW_MAX");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(framework.setup_exe_info(FSTR_EXECUTABLE_INVALID)),
              "e > FSTR_EXECUTABLE_INVALID && e < FSTR_EXECUTABLE_MAX");
}

TEST(KcuFramework, IllegalSetAssignmentIsSkippedWithAWarningAndTheNextApplied) {
    KCU_TEST_PROJECT project("");
    FIT_FRAMEWORK framework;
    CMP_FACADE* facade = kcu_create_facade("top", project.dir().c_str(), "top");
    facade->set_hdb_section(project.cap(), 0);
    framework.set_facade(facade);

    // Both values stay queued for the same variable. get_assignment answers with the later one,
    // while set_assignments goes through both: it warns about "many" and then applies "50".
    framework.add_assignment(k_inverted_registers, "many");
    framework.add_assignment(k_inverted_registers, "50");
    EXPECT_EQ(framework.get_assignment(k_inverted_registers), "50");
    TK_MESSAGES messages;
    EXPECT_TRUE(framework.set_assignments());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.all()[0].id, 20001u);
    EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(messages.all()[0].text,
              "Ignored setting NUMBER_OF_INVERTED_REGISTERS_REPORTED -- value \"many\" is illegal.  Refer to "
              "--help for legal values.");
    EXPECT_EQ(project.value_of(k_inverted_registers), "50");

    // The queue is not emptied by set_assignments, so the next call meets "many" again, which
    // brings the count of message 20001 to 2.
    framework.add_assignment(k_debug_exit, "now");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(framework.set_assignments());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string line = "PRINT_DEBUG_MSG_AND_EXIT set : now\n";
    // Guards the subtraction below: with shorter output the unsigned difference would wrap round.
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);  // after the illegal value's warning
    EXPECT_EQ(messages.count(20001), 2u);
    framework.set_facade(nullptr);
}

// A target has to be set before write_ksf may be called, and it may not be empty. With a target
// and a queued assignment both write calls return true, post message 17863 in place of writing,
// and leave the folder empty.
TEST(KcuFramework, SettingsFilesAreNeverWritten) {
    SCRATCH_DIR scratch;
    FIT_FRAMEWORK framework;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(framework.write_ksf()), "this->is_write_ksf()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(framework.set_write_ksf("")), "::gen_strlen(ksf_fullpath) > 0");
    framework.add_assignment(k_inverted_registers, "50");
    framework.set_write_ksf(scratch.path().c_str());
    TK_MESSAGES messages;
    EXPECT_TRUE(framework.write_ksf());
    EXPECT_TRUE(framework.write_assignments());
    EXPECT_EQ(messages.count(17863), 2u);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST(KcuFramework, DesignNamesRevisionDefaultAndReportFileOfAParallelChild) {
    SCRATCH_DIR scratch;
    TK_INI_SCOPE ini{{"khd_set_legacy_db_path_to_kdb", "off"}};
    {
        TK_MESSAGES messages;
        // An empty path and one that ends in a slash have no file name and give an empty design
        // name without a message. "top.kpf" need not exist, but the folder of a path must: a
        // missing one gives an empty name and message 20003.
        EXPECT_EQ(kcu_get_design_name(""), "");
        EXPECT_EQ(kcu_get_design_name("dir/"), "");
        EXPECT_EQ(kcu_get_design_name("top.kpf"), "top");
        EXPECT_EQ(messages.size(), 0u);
        EXPECT_EQ(kcu_get_design_name("nowhere/top.kpf"), "");
        EXPECT_EQ(messages.count(20003), 1u);
    }
    FIT_FRAMEWORK framework;
    framework.set_project("top.kpf");
    // With no revision set, the design name is used and is also stored in the framework.
    EXPECT_EQ(kcu_resolve_revision_name("top", framework), "top");
    EXPECT_EQ(std::string(framework.get_cap()), "top");
    framework.set_cap("sub/rev.kpf");
    // The folder named in the revision has to exist before the name is resolved; the result is
    // then "rev", without folder and ending.
    std::filesystem::create_directories("sub");
    EXPECT_EQ(kcu_resolve_revision_name("top", framework), "rev");
    EXPECT_LE(framework.get_elapsed_time(), 1);

    const FIO_PATH project = kcu_get_project_path(framework);
    EXPECT_EQ(project.fullpath(), (scratch.path() / "top.kpf").string());
    const std::string report = (scratch.path() / "db/rev.fit.rpt").string();
    // The command line is what marks this process as a parallel child, so it is set before the
    // report calls that depend on it.
    kexe_set_command_line("korvane_fit top --parallel_synthesis");
    kcu_set_up_report_file(project, "rev", framework);  // first run of the child: no file yet
    EXPECT_EQ(msg_get_default_report()->get_output_file(), report);
    std::ofstream(report) << "kept\n";
    // The output file is emptied so that the next call can show whether it sets the file again.
    msg_get_default_report()->set_output_file("");
    // The report now exists, so the child leaves the output file unset.
    kcu_set_up_report_file(project, "rev", framework);
    EXPECT_EQ(msg_get_default_report()->get_output_file(), "");
    // Without the option, the same existing file is taken as the output again.
    kexe_set_command_line("korvane_fit top");
    kcu_set_up_report_file(project, "rev", framework);
    EXPECT_EQ(msg_get_default_report()->get_output_file(), report);
}

TEST(KcuFramework, DeviceResourceLibrariesLoadInOrderAndTheTclFrameworkReleasesNothing) {
    thr_drl_reset();
    // Loaded in advance, so that its single entry at the head of the log shows that the framework
    // skipped it.
    thr_drl_load("legal_lips");
    thr_drl_set_load_failure("store_u2b2_dsp", true);
    {
        // Loads its device-resource libraries, skipping those loaded and ignoring failures.
        struct FULL : KCU_FRAMEWORK {
            // The base constructor does the loading, so the failure has to be arranged before this
            // object is built. The overrides below are there only to make the class complete.
            FULL() : KCU_FRAMEWORK(FSTR_EXECUTABLE_FIT, false) {}
            bool hook1() override { return true; }
            bool create_facade() override { return false; }
            bool hook2() override { return true; }
            bool hook3() override { return true; }
            void hook4() override {}
            void hook5() override {}
            bool release_databases() override { return true; }
        } framework;
        // The library that fails is logged as tried, and the ones after it are still loaded in
        // order.
        EXPECT_EQ(thr_drl_load_log(),
                  (std::vector<std::string>{"legal_lips", "legal_lab", "legal_lblk", "store_u2b2_clk",
                                            "store_u2b2_dsp", "store_u2b2_ioss", "store_u2b2_uib"}));
    }
    // The arranged failure would last beyond this test, so it is lifted. The framework's block has
    // ended, and with it the current instance is gone.
    thr_drl_set_load_failure("store_u2b2_dsp", false);
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance(), nullptr);

    KCU_TEST_PROJECT project("");
    fstr_set_module_enum(FSTR_EXECUTABLE_FIT);
    KCU_TCL_FRAMEWORK* tcl = KCU_TCL_FRAMEWORK::get();
    EXPECT_EQ(KCU_TCL_FRAMEWORK::get(), tcl);
    // It reports success, yet the project's chip entry is still in place afterwards, unlike after
    // the base release.
    EXPECT_TRUE(tcl->release_databases());
    EXPECT_EQ(CDB_CMP_ENTRY::get_chip_db_entry(project.cap()), project.chip());
}

}  // namespace kcu_framework_test
