/*
 * Runs the assignment manager and the project layer above it on real project files (.kpf) and
 * settings files (.ksf). The fixture writes both kinds into a folder of its own, opens a revision
 * through ACF_MANAGER and asks for assignments with ACF_MGR_INPUT_PARAMETERS. Further tests
 * compare smart action digests with a separate calculation and check error messages, locking,
 * legal values and the notifications sent on open and close. The manager and the current project
 * are shared by the whole process, so the fixture closes both after each test, before it deletes
 * the files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core_ntf.h"
#include "core_ntfq.h"
#include "store_acf.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace store_acf_test {

// A folder of its own for the project files of one test.
class AcfProject : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kv_acf_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The project layer is closed first, then the manager, and the folder goes last, so nothing
    // open refers to deleted files. Both closes also run when a test has opened nothing or has
    // already closed its project.
    void TearDown() override {
        PJC_PROJECT::close();
        ACF_MANAGER::get_acf_manager()->close_project(false);
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    // Writes one PROJECT_REVISION line per name, in the order given: {"a", "b"} yields a line for
    // a and then one for b. The list of revisions is expected back in that order.
    void write_project(const std::string& project, const std::vector<std::string>& revisions) const {
        std::string text = "KHD_MODE = \"on\"\n\n";
        for (const std::string& r : revisions)
            text += "PROJECT_REVISION = \"" + r + "\"\n";
        write(project + ".kpf", text);
    }
    // An empty revision name leaves the choice to the manager; in a project whose only revision is
    // p, it opens p.
    ACF_MANAGER::STATUS open(const std::string& project, const std::string& revision) const {
        return ACF_MANAGER::get_acf_manager()->open_project(dir.string(), project, revision);
    }

    fs::path dir;
};

const char* k_settings =
    "# revision b\n"
    "set_global_assignment -name FAMILY \"Zedra Korvane\"\n"
    "set_global_assignment -name DEVICE VT6_PART1\n"
    "set_global_assignment -name TOP_LEVEL_ENTITY_NAME chip_top\n"
    "set_instance_assignment -name PARTITION p_core -to u_core\n"
    "set_instance_assignment -name PARTIAL_RECONFIGURATION ON -to u_core|u_pr\n"
    "set_instance_assignment -name PARTITION root_partition -to |\n"
    "set_instance_assignment -name PRESERVE final -to u_io -entity other_top\n"
    "set_global_assignment -name IP_FILE ip/fifo.kip -library fifo_lib\n";

// Builds a query in the scope of the top-level entity. That name comes from the open project, so
// open must have succeeded first. With no target the query matches assignments to every target.
ACF_MGR_INPUT_PARAMETERS query(ACF_VARIABLE_TYPE_ENUM type, const std::string& to = "") {
    ACF_MGR_INPUT_PARAMETERS q;
    q.set_variable_type(type);
    q.set_variable_string(acf_get_variable_user_name(type));
    q.set_entity_name(ACF_MANAGER::get_acf_manager()->get_top_level_entity_name(), true);
    if (!to.empty())
        q.set_to(to);
    return q;
}

TEST_F(AcfProject, OpensTheRevisionAndAnswersAssignmentQueries) {
    write_project("chip", {"a", "b"});
    // Revision a has an empty settings file, so the answers below can only come from b.
    write("a.ksf", "");
    write("b.ksf", k_settings);
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ASSERT_EQ(open("chip", "b"), ACF_MANAGER::LEGAL);

    EXPECT_TRUE(acf->is_project_open());
    EXPECT_EQ(acf->get_active_revision_name(), "b");
    EXPECT_EQ(acf->get_active_revision_path(), (dir / "b.ksf").string());
    EXPECT_EQ(acf->get_project_path(), dir.string());
    EXPECT_EQ(acf->get_khd_mode(), "on");
    std::vector<std::string> revisions;
    acf->get_list_of_revisions_for_project(&revisions);
    EXPECT_EQ(revisions, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(acf->check_for_revision_files(acf->get_active_revision_path()));
    EXPECT_EQ(acf->get_top_level_entity_name(), "chip_top");
    EXPECT_EQ(acf->get_project_family_enum(), static_cast<DEV_FAMILY_ENUM>(28));
    EXPECT_EQ(acf->get_project_part_enum(), static_cast<DEV_PART_ENUM>(3));

    const ACF_ASSIGNMENT* partition =
        acf->get_instance_assignment_ptr(query(ACF_VARIABLE_TYPE_PARTITION, "u_core"));
    ASSERT_NE(partition, nullptr);
    EXPECT_EQ(partition->get_value(false), "p_core");
    EXPECT_STREQ(partition->get_target(), "u_core");
    // The settings line has no -entity, which is reported as a null name and not as an empty one.
    EXPECT_EQ(partition->get_entity_name(), nullptr);
    std::string command;
    ASSERT_TRUE(partition->get_variable_original_tcl_command_from_file(&command));
    EXPECT_EQ(command, "set_instance_assignment -name PARTITION p_core -to u_core");
    EXPECT_EQ(partition->get_line(), 5);

    // The other entity's PRESERVE does not belong to the top-level entity; the root's path is "|".
    ACF_ASSIGNMENT_LIST list;
    acf->get_instance_assignment_coll(query(ACF_VARIABLE_TYPE_PARTITION), &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1]->get_target(), "|");
    // Cleared before reuse, so that what the list holds afterwards can only come from the next
    // query.
    list.clear();
    acf->get_instance_assignment_coll(query(ACF_VARIABLE_TYPE_PRESERVE), &list);
    EXPECT_TRUE(list.empty());
    // PARTITION is set here by instance commands only, so a global lookup finds nothing although
    // the name is in the file.
    EXPECT_EQ(acf->get_global_assignment_ptr(query(ACF_VARIABLE_TYPE_PARTITION)), nullptr);

    // The type alone is enough for a global query; no entity or target is given. The -library
    // option is kept as an argument beside the value.
    ACF_MGR_INPUT_PARAMETERS ip;
    ip.set_variable_type(ACF_VARIABLE_TYPE_IP_FILE);
    const ACF_ASSIGNMENT* ip_file = acf->get_global_assignment_ptr(ip);
    ASSERT_NE(ip_file, nullptr);
    EXPECT_EQ(ip_file->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY), "fifo_lib");
    list.clear();
    acf->get_all_assignments(&list);
    EXPECT_EQ(list.size(), 8u);

    acf->close_project(false);
    EXPECT_FALSE(acf->is_project_open());
    EXPECT_EQ(acf->get_active_revision_name(), "");
    list.clear();
    EXPECT_FALSE(acf->get_all_assignments(&list));
}

TEST_F(AcfProject, SettingsAfterAByteOrderMarkAreRead) {
    write_project("chip", {"b"});
    // These three bytes are the UTF-8 byte order mark. If they were not skipped, the first line
    // would no longer start with "#" and would be read as a command instead of a comment.
    write("b.ksf", std::string("\xEF\xBB\xBF") + k_settings);
    ASSERT_EQ(open("chip", "b"), ACF_MANAGER::LEGAL)
        << ACF_MANAGER::get_acf_manager()->get_last_error_message();
    EXPECT_EQ(ACF_MANAGER::get_acf_manager()->get_top_level_entity_name(), "chip_top");
}

TEST_F(AcfProject, SettingAnAssignmentReplacesTheEqualOneAndChecksItsValue) {
    write_project("p", {"p"});
    write("p.ksf", "set_global_assignment -name ENABLE_PR_POF_ID OFF\n");
    ASSERT_EQ(open("p", ""), ACF_MANAGER::LEGAL);
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    EXPECT_EQ(acf->get_active_revision_name(), "p");

    // The same parameter object serves several calls below; only its value changes between them.
    ACF_MGR_INPUT_PARAMETERS set;
    set.set_variable_type(ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID);
    set.set_value_string("ON");
    ACF_ASSIGNMENT* a = acf->set_assignment(set);
    ASSERT_NE(a, nullptr);
    ACF_ASSIGNMENT_LIST all;
    acf->get_all_assignments(&all);
    // The new ON has the same name as the OFF from the file and neither has a target, so it
    // replaces it: the count stays at one, and the returned pointer is the stored assignment.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(a->get_value(), "ON");
    std::string command;
    a->get_variable_tcl_set_command(&command, nullptr);
    EXPECT_EQ(command, "set_global_assignment -name ENABLE_PR_POF_ID ON");

    set.set_value_string("maybe");
    // An illegal value gives null, and the check comes before any change, so the assignment still
    // holds ON.
    EXPECT_EQ(acf->set_assignment(set), nullptr);
    EXPECT_EQ(a->get_value(), "ON");

    // Digests follow the assignments' values and differ by smart action.
    ACF_SMART_ACTION_DIGEST on(all);
    EXPECT_EQ(on.get_all_digest().size(), 16u);
    EXPECT_EQ(ACF_SMART_ACTION_DIGEST(all).get_digest("fit"), on.get_digest("fit"));
    EXPECT_NE(on.get_digest("fit"), on.get_digest("asm"));
    set.set_value_string("OFF");
    acf->set_assignment(set);
    // The list holds pointers to the manager's own assignments, so a digest object made now sees
    // OFF without a new query, while the earlier one still answers for ON.
    EXPECT_NE(ACF_SMART_ACTION_DIGEST(all).get_all_digest(), on.get_all_digest());

    // An entity in a query matches its own assignments and those naming none.
    ACF_MGR_INPUT_PARAMETERS scoped;
    scoped.set_variable_type(ACF_VARIABLE_TYPE_PRESERVE);
    scoped.set_value_string("final");
    scoped.set_to("u_a");
    scoped.set_entity_name("sub", true);
    ASSERT_NE(acf->set_assignment(scoped), nullptr);
    // Only the entity differs from the call that set the assignment, so the miss is due to it
    // alone. Going back to sub finds the assignment again.
    scoped.set_entity_name("p", true);
    EXPECT_EQ(acf->get_instance_assignment_ptr(scoped), nullptr);
    scoped.set_entity_name("sub", true);
    EXPECT_NE(acf->get_instance_assignment_ptr(scoped), nullptr);
}

// Every bad project or settings file: the project stays closed and the error names the file and,
// for settings files, the line.
// The digest is FNV-1a over the sorted set commands, each with a line end, in hexadecimal.
std::string reference_digest(const ACF_ASSIGNMENT_LIST& assignments) {
    std::vector<std::string> commands;
    for (const ACF_ASSIGNMENT* a : assignments) {
        std::string command;
        a->get_variable_tcl_set_command(&command, nullptr);
        commands.push_back(command);
    }
    // Sorting makes the result independent of the order in which the manager returns the
    // assignments.
    std::sort(commands.begin(), commands.end());
    uint64_t hash = 1469598103934665603ull;
    // The line end marks where a command stops: without it "ab", "c" and "a", "bc" would feed the
    // same bytes. Reading each byte as unsigned char keeps values above 127 from being
    // sign-extended before the exclusive or.
    for (const std::string& command : commands)
        for (unsigned char c : command + "\n")
            hash = (hash ^ c) * 1099511628211ull;
    // Sixteen hexadecimal digits, padded with zeros, and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

TEST_F(AcfProject, DigestsCoverTheSortedSetCommands) {
    // Commands sharing long starts, differing first past eight bytes, one the start of another,
    // values that need braces; sources, entities and section ids.
    std::string settings =
        "set_global_assignment -name FAMILY \"Zedra Korvane\"\n"
        "set_instance_assignment -name INSTANCE_COMMENT {a b} -to u1\n"
        "set_instance_assignment -name INSTANCE_COMMENT {} -to u1|x\n"
        "set_instance_assignment -name INSTANCE_COMMENT c -to u1|x -from u2\n"
        "set_instance_assignment -name PRESERVE final -to u_io -entity other_top\n"
        "set_instance_assignment -name INSTANCE_COMMENT c -to u1 -section_id s1\n";
    // Forty targets share seven values, cccccccccccc0 to cccccccccccc6, so the sort meets commands
    // that are equal far past their first eight bytes and differ only in the last digit of the
    // value or in the target.
    for (int i = 0; i < 40; ++i)
        settings += "set_instance_assignment -name INSTANCE_COMMENT cccccccccccc" + std::to_string(i % 7) +
                    " -to u" + std::to_string(i) + "\n";
    write_project("d", {"d"});
    write("d.ksf", settings);
    ASSERT_EQ(open("d", ""), ACF_MANAGER::LEGAL);
    ACF_ASSIGNMENT_LIST all;
    ACF_MANAGER::get_acf_manager()->get_all_assignments(&all);
    // Six written lines and forty from the loop. Both "{a b}" and "cccccccccccc1" are comments on
    // u1, and both are kept: reading a file does not merge them, whereas set_assignment replaces
    // an equal assignment.
    ASSERT_EQ(all.size(), 46u);
    std::string command;
    all[1]->get_variable_tcl_set_command(&command, nullptr);
    // The command is built again from its parts, so the braces must return where the value has a
    // space, and also where it is empty, or the next option would be taken as the value.
    EXPECT_EQ(command, "set_instance_assignment -name INSTANCE_COMMENT {a b} -to u1");
    all[2]->get_variable_tcl_set_command(&command, nullptr);
    EXPECT_EQ(command, "set_instance_assignment -name INSTANCE_COMMENT {} -to u1|x");
    all[3]->get_variable_tcl_set_command(&command, nullptr);
    EXPECT_EQ(command, "set_instance_assignment -name INSTANCE_COMMENT c -to u1|x -from u2");
    all[4]->get_variable_tcl_set_command(&command, nullptr);
    EXPECT_EQ(command, "set_instance_assignment -name PRESERVE final -to u_io -entity other_top");

    const std::string expected = reference_digest(all);
    EXPECT_EQ(ACF_SMART_ACTION_DIGEST(all).get_all_digest(), expected);
    // The same assignments in the opposite order must give the same digest.
    std::reverse(all.begin(), all.end());
    EXPECT_EQ(ACF_SMART_ACTION_DIGEST(all).get_all_digest(), expected);
    // The smallest lists: none, where no byte is hashed; one, where there is nothing to sort; and
    // two, the first size at which order matters.
    for (size_t keep : {0u, 1u, 2u}) {
        const ACF_ASSIGNMENT_LIST some(all.begin(), all.begin() + keep);
        EXPECT_EQ(ACF_SMART_ACTION_DIGEST(some).get_all_digest(), reference_digest(some)) << keep;
    }
}

// The manager's kept digest against one made from its assignments after every kind of change.
TEST_F(AcfProject, ManagersDigestFollowsEveryChange) {
    write_project("d", {"d", "e"});
    write("d.ksf", "set_instance_assignment -name INSTANCE_COMMENT c0 -to u0\n");
    write("e.ksf", "set_instance_assignment -name INSTANCE_COMMENT c0 -to u1\n");
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // The ASSERT macros return without a value, so this lambda must return void. A failure inside
    // it leaves only the lambda; the loop over the steps goes on.
    auto set = [&](const std::string& value, const std::string& to) {
        ACF_MGR_INPUT_PARAMETERS params;
        params.set_variable_type(acf_string_to_variable_type("INSTANCE_COMMENT"));
        params.set_value_string(value);
        params.set_to(to);
        ASSERT_NE(acf->set_assignment(params), nullptr);
    };
    // The order matters, since each step starts from the state left by the one before. The
    // repeated steps are there to show that a kept digest stays right when nothing changes, and
    // the last two that it does not outlive its project.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"opened", [&] { ASSERT_EQ(open("d", "d"), ACF_MANAGER::LEGAL); }},
        {"asked again", [] {}},
        {"value changed", [&] { set("c1", "u0"); }},
        {"same value set", [&] { set("c1", "u0"); }},
        {"assignment added", [&] { set("c2", "u9"); }},
        {"closed", [&] { acf->close_project(false); }},
        {"other revision opened", [&] { ASSERT_EQ(open("d", "e"), ACF_MANAGER::LEGAL); }},
    };
    std::set<std::string> seen;
    for (const auto& [name, step] : steps) {
        step();
        ACF_ASSIGNMENT_LIST all;
        // After the closing step this call adds nothing, so both sides are digests of an empty
        // list.
        acf->get_all_assignments(&all);
        const std::string digest = acf->get_smart_action_digest().get_all_digest();
        EXPECT_EQ(digest, reference_digest(all)) << name;
        EXPECT_EQ(acf->get_smart_action_digest().get_digest("FIT_PLAN"),
                  ACF_SMART_ACTION_DIGEST(all).get_digest("FIT_PLAN"))
            << name;
        seen.insert(digest);
    }
    // Every step but the repeated ones changed the assignments' texts.
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(AcfProject, BadProjectAndSettingsFilesOpenNothing) {
    // One broken project: the two file texts, and the status and message that opening it must
    // give. Null means the file is not written at all, while an empty string writes an empty file.
    struct CASE {
        const char* what;
        const char* kpf;  // nullptr: no project file
        const char* ksf;  // nullptr: no settings file
        ACF_MANAGER::STATUS status;
        const char* message;      // with FILE for the file's full path
        bool ksf_folder = false;  // a folder in the settings file's place
    };
    const CASE cases[] = {
        {"no project file", nullptr, "", ACF_MANAGER::PROJECT_FILE_MISSING,
         "Project file \"FILE\" does not exist or cannot be read."},
        {"no revision", "KHD_MODE = \"on\"\n", "", ACF_MANAGER::NO_REVISION,
         "Project file \"FILE\" names no revision."},
        {"malformed line", "KHD_MODE = \"on\"\nPROJECT_REVISION = rev\n", "", ACF_MANAGER::PROJECT_FILE_ERROR,
         "Error in project file \"FILE\", line 2: expected NAME = \"value\"."},
        {"unknown revision", "PROJECT_REVISION = \"other\"\n", "", ACF_MANAGER::UNKNOWN_REVISION,
         "Revision \"rev\" is not a revision of project file \"FILE\"."},
        {"missing settings file", "PROJECT_REVISION = \"rev\"\n", nullptr, ACF_MANAGER::SETTINGS_FILE_MISSING,
         "Settings file \"FILE\" of revision \"rev\" does not exist."},
        {"unknown command", "PROJECT_REVISION = \"rev\"\n",
         "set_global_assignment -name FAMILY x\n\nputs hello\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 3: invalid command name \"puts\""},
        {"syntax error", "PROJECT_REVISION = \"rev\"\n", "set_global_assignment -name FAMILY {x\n",
         ACF_MANAGER::SETTINGS_FILE_ERROR, "Error in settings file \"FILE\", line 1: missing close-brace"},
        {"exec", "PROJECT_REVISION = \"rev\"\n", "exec touch MARKER\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: invalid command name \"exec\""},
        {"exec substituted", "PROJECT_REVISION = \"rev\"\n",
         "set_global_assignment -name FAMILY [exec touch MARKER]\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: invalid command name \"exec\""},
        {"open", "PROJECT_REVISION = \"rev\"\n", "\nopen MARKER w\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 2: invalid command name \"open\""},
        {"source", "PROJECT_REVISION = \"rev\"\n", "source MARKER\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: invalid command name \"source\""},
        {"loop", "PROJECT_REVISION = \"rev\"\n", "while 1 {}\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: invalid command name \"while\""},
        {"namespaced command", "PROJECT_REVISION = \"rev\"\n", "::tcl::string::length abc\n",
         ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: invalid command name \"::tcl::string::length\""},
        {"unknown assignment", "PROJECT_REVISION = \"rev\"\n",
         "set_global_assignment -name NO_SUCH_THING 1\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: unknown assignment name \"NO_SUCH_THING\""},
        {"illegal value", "PROJECT_REVISION = \"rev\"\n",
         "set_instance_assignment -name PARTIAL_RECONFIGURATION maybe -to u_a\n",
         ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: illegal value \"maybe\" for assignment "
         "\"PARTIAL_RECONFIGURATION\""},
        {"instance without target", "PROJECT_REVISION = \"rev\"\n",
         "set_instance_assignment -name EMPTY ON\n", ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Error in settings file \"FILE\", line 1: set_instance_assignment: option -to is required"},
        {"settings folder", "PROJECT_REVISION = \"rev\"\n", nullptr, ACF_MANAGER::SETTINGS_FILE_ERROR,
         "Cannot read settings file \"FILE\": it is a folder.", true},
    };
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; a file left by the case before could hide one
        // that is meant to be missing.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The message names the file at fault. That is the project file unless the settings file
        // is the one in error, or is absent while the project file exists. "no project file" thus
        // keeps rev.kpf, and "missing settings file" switches to rev.ksf.
        std::string file = (dir / "rev.kpf").string();
        if (c.kpf)
            write("rev.kpf", c.kpf);
        if (c.ksf) {
            std::string text = c.ksf;
            // MARKER becomes a path inside the test folder, so a command that did run would leave
            // its trace there. The 6 is the length of the word.
            if (auto at = text.find("MARKER"); at != std::string::npos)
                text.replace(at, 6, (dir / "marker").string());
            write("rev.ksf", text);
            if (c.status == ACF_MANAGER::SETTINGS_FILE_ERROR)
                file = (dir / "rev.ksf").string();
        } else if (c.kpf) {
            file = (dir / "rev.ksf").string();
        }
        // Creating the inner folder also creates rev.ksf as a folder that is not empty.
        if (c.ksf_folder)
            fs::create_directories(dir / "rev.ksf" / "inside");
        std::string expected = c.message;
        // Replaces the first FILE, which is 4 characters long. Each message needs that word:
        // without it find returns npos, and replace throws.
        expected.replace(expected.find("FILE"), 4, file);

        // Created before open, so that it catches the error posted during the call.
        TK_MESSAGES log;
        EXPECT_EQ(open("rev", "rev"), c.status);
        EXPECT_EQ(acf->get_last_error_message(), expected);
        auto posted = log.all();
        // Exactly one error is posted, with the text that get_last_error_message returns. Being an
        // ASSERT, it also guards the access to the first element below.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(posted[0].text, expected);
        EXPECT_FALSE(acf->is_project_open());
        EXPECT_EQ(acf->get_active_revision_name(), "");
        ACF_ASSIGNMENT_LIST all;
        EXPECT_FALSE(acf->get_all_assignments(&all));
        // Neither exec nor open got as far as creating the file.
        EXPECT_FALSE(fs::exists(dir / "marker"));
    }
}

TEST(AcfLock, ReadLockScopeTakesTheLockOnlyWhenNoneIsHeld) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    {
        ACF_READ_LOCK_SCOPE scope;
        EXPECT_TRUE(scope.took_lock());
        EXPECT_TRUE(acf->is_read_locked());
    }
    // The scope took the lock itself, so its end must release it.
    EXPECT_FALSE(acf->is_read_locked());

    // When the caller already holds either lock, the scope must neither take a second one nor
    // release the caller's when it ends.
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "caller holds the write lock" : "caller holds the read lock");
        write ? acf->write_lock(false) : acf->read_lock(true);
        {
            ACF_READ_LOCK_SCOPE scope(acf);
            EXPECT_FALSE(scope.took_lock());
        }
        EXPECT_EQ(acf->is_read_locked(), !write);  // the caller's lock is left alone
        EXPECT_EQ(acf->is_write_locked(), write);
        // Released by the call that matches the lock taken, so that the second pass starts
        // unlocked.
        write ? acf->write_unlock(true) : acf->read_unlock();
        EXPECT_FALSE(acf->is_read_locked() || acf->is_write_locked());
    }
    // Leaving the argument out is allowed, as in the first scope above, but passing null is an
    // internal error whose text is the failed condition.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ACF_READ_LOCK_SCOPE scope(nullptr)), "acf_manager != nullptr");
}

TEST(AcfVariables, TableNamesTypesAndValues) {
    EXPECT_STREQ(acf_get_variable_user_name(ACF_VARIABLE_TYPE_PARTITION), "PARTITION");
    // Names are found whatever their case, and an unknown name gives the INVALID type.
    EXPECT_EQ(acf_string_to_variable_type("partial_reconfiguration"),
              ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    EXPECT_EQ(acf_string_to_variable_type("NOPE"), ACF_VARIABLE_TYPE_INVALID);
    // A type outside the table gives an empty string, not null, so the result can be printed as it
    // is.
    EXPECT_STREQ(acf_get_variable_user_name(static_cast<ACF_VARIABLE_TYPE_ENUM>(4242)), "");
    EXPECT_EQ(acf_get_value_type(ACF_VARIABLE_TYPE_REVISION_TYPE), ACF_VALUE_TYPE_ENUMERATION);
    EXPECT_EQ(acf_string_to_enum_value(ACF_VARIABLE_TYPE_REVISION_TYPE, "pr_impl"), ACF_ENUM_VALUE_PR_IMPL);
    EXPECT_EQ(acf_get_variable_default_value(ACF_VARIABLE_TYPE_DEVICE, DEV_FAMILY_NONE), "AUTO");
    // Each row is compared with the one before it, hence the start at 1. The strict comparison
    // also rules out a type listed twice.
    const auto& table = acf_variable_table();
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].type, table[i].type) << table[i].name;
    struct VALUE_CASE {
        ACF_VARIABLE_TYPE_ENUM type;
        const char* text;
        bool legal;
    };
    // The numbers sit on both sides of the limits: 2147483647 is the largest int and one more is
    // refused; 4294967295 is 2^32 - 1, and 2^32 is refused in decimal as well as in hexadecimal,
    // as 0x100000000. "040" is legal because a leading zero does not mean octal, and "0x" is not,
    // because no digit follows the prefix.
    const VALUE_CASE values[] = {
        {ACF_VARIABLE_TYPE_EMPTY, "On", true},
        {ACF_VARIABLE_TYPE_EMPTY, "off", true},
        {ACF_VARIABLE_TYPE_EMPTY, "2", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(569), "-3", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(569), "3x", false},
        // Integer settings are decimal and within an int; unsigned ones decimal (hexadecimal after "0x")
        // and within 32 bits.
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(870), "2147483647", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(870), "-2147483648", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(870), "2147483648", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(870), "99999999999", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(870), "0x10", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "0x10", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "040", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "4294967295", true},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "4294967296", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "0x100000000", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "99999999999", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "-1", false},
        {static_cast<ACF_VARIABLE_TYPE_ENUM>(843), "0x", false},
        {ACF_VARIABLE_TYPE_REVISION_TYPE, "PR_BASE", true},
        {ACF_VARIABLE_TYPE_REVISION_TYPE, "BASE", false},
        {ACF_VARIABLE_TYPE_PARTITION, "anything at all", true},
    };
    for (const VALUE_CASE& v : values)
        EXPECT_EQ(acf_is_legal_value(v.type, v.text), v.legal) << v.text;
}

// Records what the project layer broadcasts, and whether the project was open at that moment.
struct EVENTS {
    // One list for both recorders, so the order between the two kinds of notification can be
    // checked. It lives as long as the process and nothing here clears it; a second test that
    // compares the whole log would have to empty it first.
    static std::vector<std::string>& log() {
        static std::vector<std::string> events;
        return events;
    }
    // Asked at the moment of the notification, so it shows whether a receiver could still read the
    // settings then.
    static std::string state() {
        return ACF_MANAGER::get_acf_manager()->is_project_open() ? " open" : " closed";
    }
};

class NTF_RECORDER : public NTF_NOTIFY_TARGET {
  public:
    // The data is the project's address as an integer. The " project" suffix appears only if that
    // project is already the current one when the notification arrives.
    int on_open(uint64_t data) {
        EVENTS::log().push_back(
            "ntf open" + EVENTS::state() +
            (data == reinterpret_cast<uint64_t>(PJC_PROJECT::get_current_project()) ? " project" : ""));
        return 1;
    }
    int on_close(uint64_t) {
        EVENTS::log().push_back("ntf close" + EVENTS::state());
        return 1;
    }

  protected:
    // The row with the null handler ends the table, so new rows go before it. The table and the
    // map are static because their addresses are handed out, and the message ids are looked up
    // once, on the first call. The base class's map getter is passed along to link this map to the
    // one of the base.
    const NTF_NOTIFY_MAP* get_notify_map() const override {
        static const NTF_NOTIFY_MAP_ENTRY entries[] = {
            {ntf_get_registered_message("PJC_NOTIFY_PROJECT_OPEN"),
             static_cast<NTF_HANDLER>(&NTF_RECORDER::on_open)},
            {ntf_get_registered_message("PJC_NOTIFY_PROJECT_CLOSE"),
             static_cast<NTF_HANDLER>(&NTF_RECORDER::on_close)},
            {0, nullptr}};
        static const NTF_NOTIFY_MAP map = {&NTF_NOTIFY_TARGET::get_base_notify_map, entries};
        return &map;
    }
};

class NTFQ_RECORDER : public NTFQ_NOTIFY_TARGET {
  public:
    // Here the data points to a record that holds the project, not to the project itself, so it
    // has to be read differently from the other recorder's. A null record only leaves out the
    // suffix.
    bool on_open(uint64_t data, bool) {
        const auto* record = reinterpret_cast<const NTFQ_PROJECT_RECORD*>(data);
        EVENTS::log().push_back(
            "ntfq open" + EVENTS::state() +
            (record && record->project == PJC_PROJECT::get_current_project() ? " project" : ""));
        return true;
    }
    bool on_close(uint64_t, bool) {
        EVENTS::log().push_back("ntfq close" + EVENTS::state());
        return true;
    }

  protected:
    // Built like the other recorder's map, with an extra number in each row and -1 in the last.
    // The close message used here is the POST one, which is why it arrives after the project has
    // closed.
    const NTFQ_NOTIFY_MAP* get_notify_map() const override {
        static const NTFQ_NOTIFY_MAP_ENTRY entries[] = {
            {ntfq_get_message("NTFQ_MSG_NOTIFY_PROJECT_OPEN"),
             static_cast<NTFQ_HANDLER>(&NTFQ_RECORDER::on_open), 0},
            {ntfq_get_message("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE"),
             static_cast<NTFQ_HANDLER>(&NTFQ_RECORDER::on_close), 0},
            {0, nullptr, -1}};
        static const NTFQ_NOTIFY_MAP map = {&NTFQ_NOTIFY_TARGET::get_base_notify_map, entries};
        return &map;
    }
};

TEST_F(AcfProject, ProjectLayerFiresBothNotificationKinds) {
    // Both recorders must exist before the first project is opened, or the log would lack its
    // entries.
    NTF_RECORDER ntf;
    NTFQ_RECORDER ntfq;
    // Zero means success here, so a second create of the same project must return something else.
    ASSERT_EQ(PJC_PROJECT::create((dir / "demo").string(), "", true), 0);
    EXPECT_NE(PJC_PROJECT::create((dir / "demo").string(), "", true), 0);  // exists already

    // An unknown revision fails before anything is announced: no notification goes out, and no
    // project becomes current.
    EXPECT_NE(PJC_PROJECT::open((dir / "demo").string(), "nope", true, true), 0);
    EXPECT_TRUE(EVENTS::log().empty());
    EXPECT_EQ(PJC_PROJECT::get_current_project(), nullptr);

    ASSERT_EQ(PJC_PROJECT::open(dir.string(), "", true, true), 0);  // the folder's only project file
    PJC_PROJECT* project = PJC_PROJECT::get_current_project();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->get_name(), "demo");
    EXPECT_EQ(project->get_active_revision()->get_name(), "demo");
    EXPECT_EQ(project->get_path(), (dir / "demo.kpf").string());
    PJC_PROJECT::close();
    EXPECT_EQ(PJC_PROJECT::get_current_project(), nullptr);
    // On opening, both kinds arrive once the project is open and current, the ntf one first. On
    // closing, the ntf notice comes while the settings can still be read, and the ntfq notice only
    // after they are gone.
    EXPECT_EQ(EVENTS::log(), (std::vector<std::string>{"ntf open open project", "ntfq open open project",
                                                       "ntf close open", "ntfq close closed"}));

    std::string illegal;
    EXPECT_TRUE(PJC_PROJECT::contains_illegal_characters("a/b*c/", &illegal));
    EXPECT_EQ(illegal, "/*");
    EXPECT_FALSE(PJC_PROJECT::contains_illegal_characters("top_rev", &illegal));
}

}  // namespace store_acf_test
