/*
 * Checks the helpers that answer questions from the project settings: whether a path lies below a
 * preserved partition, which assignment belongs to an instance, whether a partition has children,
 * and which IP file a name stands for. A test writes its settings as text, has the fixture open
 * them as a project and then asks KHD_UTILS, which reads them through the shared ACF_MANAGER. Two
 * things therefore reach beyond a single call: the lock on the settings, which a caller may
 * already hold, and the list of IP files, which is kept until it is reset. The last test works on
 * a model's own assignments and needs no project.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "khd_design_utils_sys.h"
#include "khd_settings_project.h"
#include "store_hdb.h"
#include "sysrt_pjc.h"
#include "testkit.h"

namespace khd_settings_access_test {

constexpr unsigned IMPORT_UNDER_PRESERVE = 19934;
using KhdSettingsAccess = KHD_SETTINGS_PROJECT;

TEST_F(KhdSettingsAccess, BelowPreservedPartitionIsStrictlyBelowWithWholeComponents) {
    open(preserve("a|b"));
    struct CASE {
        const char* hpath;
        bool below;
    };
    // "a|bc" begins with the text "a|b", but the next character is no separator, so it is a
    // sibling and not a child. The partition itself does not count as below, and "A|b|c" shows
    // that case matters.
    const CASE cases[] = {
        {"a|b|c", true}, {"a|b|c|d", true}, {"a|bc", false}, {"a|b", false},
        {"a", false},    {"A|b|c", false},  {"|", false},    {"", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.hpath);
        // Collected anew for each case, so that the error of one case is not counted in the next.
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_UTILS::is_below_preserved_partition(c.hpath), c.below);
        EXPECT_EQ(messages.count(IMPORT_UNDER_PRESERVE), c.below ? 1u : 0u);
    }
}

// The root needs a rule of its own: paths are written without a leading separator, so "a" does not
// begin with the text "|" and a plain prefix comparison would miss it. The root is still not below
// itself.
TEST_F(KhdSettingsAccess, PreservedRootCoversEveryOtherPath) {
    open(preserve("|"));
    for (const char* hpath : {"a", "a|b", "zz|y|x"}) {
        SCOPED_TRACE(hpath);
        EXPECT_TRUE(KHD_UTILS::is_below_preserved_partition(hpath));
    }
    EXPECT_FALSE(KHD_UTILS::is_below_preserved_partition("|"));
}

TEST_F(KhdSettingsAccess, BelowPreservedPostsTheTargetAsWrittenAndThePathAsGiven) {
    // Both targets mean the same path once the part before the colon is dropped. Only one error is
    // posted, and it names the assignment that comes first.
    open(preserve("lib:a|b") + preserve("a|b"));
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    // The path is compared as "a|b|c", without "work:", yet the error repeats it as given so that
    // the user can find it in the settings.
    ASSERT_TRUE(KHD_UTILS::is_below_preserved_partition("a|work:b|c"));
    const auto posted = messages.with_id(IMPORT_UNDER_PRESERVE);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(posted[0].name, "EKHD_IMPORT_KDB_UNDER_PRESERVE_PARTITION");
    EXPECT_EQ(
        posted[0].text,
        "Partition 'lib:a|b' cannot use a PRESERVE assignment because its child partition 'a|work:b|c' is "
        "imported as a Partition Database File. To fix this error, remove the preservation setting on "
        "partition 'lib:a|b' or remove the Partition Database File (KDB_FILE_PARTITION assignment) on child "
        "partition 'a|work:b|c'.");
    bool found = false;
    // The debug line, unlike the error, shows the two paths in the reduced form that was compared.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        found |= line.tag == "KHD" && line.level == 2 &&
                 line.text == "Found child_hpath: a|b|c starts parent_path: a|b";
    EXPECT_TRUE(found);
}

TEST_F(KhdSettingsAccess, ReadLockIsTakenOnlyWhenFreeAndLeftToItsHolder) {
    open(preserve("a"));
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();

    EXPECT_TRUE(KHD_UTILS::is_below_preserved_partition("a|b"));
    // The lock was free, so the helper took it for the lookup and has to give it back; one left
    // behind would outlast the call.
    EXPECT_FALSE(acf->is_read_locked());

    // Now the caller holds the read lock. A helper that released it on return would end the
    // caller's protection early, so it must still be held after both lookups.
    acf->read_lock(true);
    EXPECT_TRUE(KHD_UTILS::is_below_preserved_partition("a|b"));
    EXPECT_NE(KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PRESERVE, std::string("a")), nullptr);
    EXPECT_TRUE(acf->is_read_locked());
    acf->read_unlock();
    EXPECT_FALSE(acf->is_read_locked());

    // A held write lock is enough for reading: the lookup works under it, adds no read lock and
    // leaves the write lock to its holder.
    acf->write_lock(true);
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignments(ACF_VARIABLE_TYPE_PRESERVE).size(), 1u);
    EXPECT_FALSE(acf->is_read_locked());
    EXPECT_TRUE(acf->is_write_locked());
    acf->write_unlock();
}

TEST_F(KhdSettingsAccess, InstanceAndGlobalLookups) {
    open(
        "set_global_assignment -name FAMILY {Zedra Pelorn}\n"
        "set_instance_assignment -name PARTITION p_root -to {|}\n"
        "set_instance_assignment -name PARTITION p_a -to {a}\n"
        "set_instance_assignment -name PARTITION p_b -to {a|b}\n");
    const ACF_ASSIGNMENT* family = KHD_UTILS::get_acf_global_assignment(ACF_VARIABLE_TYPE_FAMILY);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->get_value(), "Zedra Pelorn");
    // A setting that is absent from the project gives null and not an object holding a default, so
    // callers have to check.
    EXPECT_EQ(KHD_UTILS::get_acf_global_assignment(ACF_VARIABLE_TYPE_KDB_PATH), nullptr);

    // This form looks the path up as text; the calls further down pass a name object, whose path
    // is worked out first.
    const ACF_ASSIGNMENT* b =
        KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, std::string("a|b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_value(), "p_b");
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, std::string("a|c")),
              nullptr);

    auto top = HDB_NAMESPACE::create("p", "top");
    HDB_INSTANCE_NAME* a = top->get_root()->create_child("a");
    // The root's name object has to lead to the target "|", which is how the settings write the
    // top.
    const ACF_ASSIGNMENT* root =
        KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, top->get_root());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get_value(), "p_root");
    const ACF_ASSIGNMENT* by_name = KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, a);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->get_value(), "p_a");
    // The type must match as well as the target: "a" has a PARTITION assignment but no PRESERVE.
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PRESERVE, a), nullptr);

    // The list keeps the order of the settings, so the first and last entries are the first and
    // third lines written above.
    const ACF_ASSIGNMENT_LIST all = KHD_UTILS::get_acf_instance_assignments(ACF_VARIABLE_TYPE_PARTITION);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0]->get_target(), "|");
    EXPECT_STREQ(all[2]->get_target(), "a|b");
}

TEST_F(KhdSettingsAccess, InstanceLookupTriesFormatOneThenFormatTwo) {
    open(
        "set_instance_assignment -name PARTITION by_two -to {x_two}\n"
        "set_instance_assignment -name PARTITION one -to {y_one}\n"
        "set_instance_assignment -name PARTITION two -to {y_two}\n");
    // Each instance covers one outcome. For x only the second format has an assignment, so "x_one"
    // misses and "x_two" is found. For y both have one and the first format wins. For z there is
    // no assignment, so the result is null.
    auto top = HDB_NAMESPACE::create("p", "top");
    HDB_INSTANCE_NAME* x = top->get_root()->create_child("x");
    x->set_hpath_name(HDB_HPATH_FORMAT_1, "x_one");
    x->set_hpath_name(HDB_HPATH_FORMAT_2, "x_two");
    HDB_INSTANCE_NAME* y = top->get_root()->create_child("y");
    y->set_hpath_name(HDB_HPATH_FORMAT_1, "y_one");
    y->set_hpath_name(HDB_HPATH_FORMAT_2, "y_two");
    HDB_INSTANCE_NAME* z = top->get_root()->create_child("z");

    const ACF_ASSIGNMENT* found = KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, x);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_value(), "by_two");
    found = KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, y);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_value(), "one");
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PARTITION, z), nullptr);
}

TEST_F(KhdSettingsAccess, ChildPartitionNeedsAWholeComponentBelow) {
    open(
        "set_instance_assignment -name PARTITION pa -to {a}\n"
        "set_instance_assignment -name PARTITION pab -to {ab|x}\n");
    // "ab|x" begins with the letter "a" but lies below "ab", so it is no child of "a".
    EXPECT_TRUE(KHD_UTILS::has_no_child_partition("a"));
    open(
        "set_instance_assignment -name PARTITION pa -to {a}\n"
        "set_instance_assignment -name PARTITION pax -to {a|x}\n");
    EXPECT_FALSE(KHD_UTILS::has_no_child_partition("a"));
    // A path that is no partition also has no children, so true does not prove that the partition
    // exists. Here the case differs from "a".
    EXPECT_TRUE(KHD_UTILS::has_no_child_partition("A"));
    // The partition's own assignment is not counted as a child.
    EXPECT_TRUE(KHD_UTILS::has_no_child_partition("a|x"));
}

TEST_F(KhdSettingsAccess, RootKdbFilePartitionByExtension) {
    struct CASE {
        const char* value;  // nullptr: no assignment on the root
        bool kdb;
    };
    // Only the last extension counts, in upper or lower case: "dir/ROOT.KDB" is accepted, while
    // "root.kdb.gz" ends in ".gz" and is not.
    const CASE cases[] = {
        {"root_partition.kdb", true}, {"dir/ROOT.KDB", true}, {"root.Kdb", true}, {"root_partition", false},
        {"root.kdb.gz", false},       {"root.qdb", false},    {nullptr, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // Present in every case to show that a database file on another partition has no effect:
        // in the last case it is the only assignment and the answer is still false.
        std::string settings = "set_instance_assignment -name KDB_FILE_PARTITION other.kdb -to {a}\n";
        if (c.value)
            settings +=
                std::string("set_instance_assignment -name KDB_FILE_PARTITION {") + c.value + "} -to {|}\n";
        open(settings);
        EXPECT_EQ(KHD_UTILS::root_has_kdb_file_partition(), c.kdb);
    }
}

TEST_F(KhdSettingsAccess, ProjectIpFileByFileName) {
    fs::path ips = make_dir();
    std::ofstream(ips / "fifo.ip") << "";
    std::ofstream(ips / "pll.ip") << "";
    // The first entry names a file that does not exist yet. It is passed over when the list is
    // built, and the entries after it are still found.
    fs::path dir = open("set_global_assignment -name IP_FILE {" + (ips / "missing.ip").string() + "}\n" +
                        "set_global_assignment -name IP_FILE {" + (ips / "pll.ip").string() + "}\n" +
                        "set_global_assignment -name IP_FILE {" + (ips / "fifo.ip").string() + "}\n");

    // Only the file name is compared, so the folder "elsewhere" is ignored and the path returned
    // is the one from the settings. This first lookup also builds the list that the later ones
    // use.
    auto found = KHD_UTILS::find_project_ip_file("elsewhere/fifo.ip");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fullpath(), (ips / "fifo.ip").string());
    EXPECT_EQ(KHD_UTILS::find_project_ip_file("pll.ip")->fullpath(), (ips / "pll.ip").string());
    // The file name has to match in case as well.
    EXPECT_FALSE(KHD_UTILS::find_project_ip_file("FIFO.ip"));

    // The list is read once per project: a file created later is not seen until the list is reset.
    std::ofstream(ips / "missing.ip") << "";
    EXPECT_FALSE(KHD_UTILS::find_project_ip_file("missing.ip"));
    // Dropping the list makes the next lookup read the settings again, and by then the file
    // exists.
    KHD_UTILS::reset_project_ip_files();
    EXPECT_TRUE(KHD_UTILS::find_project_ip_file("missing.ip"));
}

TEST_F(KhdSettingsAccess, ProjectIpFilesAreReadAgainForTheNextProject) {
    // Through the project layer: its close notification resets the design model's root.
    std::vector<fs::path> projects;
    // Both projects hold a file of the same name in different folders, so a list kept from the
    // first project would show up as a wrong path and not as a missing file.
    for (int i = 0; i < 2; ++i) {
        const fs::path dir = make_dir();
        std::ofstream(dir / "core.ip") << "";
        std::ofstream(dir / "p.kpf") << "PROJECT_REVISION = \"p\"\n";
        std::ofstream(dir / "p.ksf") << "set_global_assignment -name IP_FILE {" + (dir / "core.ip").string() +
                                            "}\n";
        projects.push_back(dir);
    }
    // The settings are closed first, so that the project layer opens its project with none already
    // open.
    ACF_MANAGER::get_acf_manager()->close_project();
    ASSERT_EQ(PJC_PROJECT::open((projects[0] / "p.kpf").string(), ""), 0);
    EXPECT_EQ(KHD_UTILS::find_project_ip_file("core.ip")->fullpath(), (projects[0] / "core.ip").string());
    // This close is what drops the list; no call to reset_project_ip_files is made here.
    PJC_PROJECT::close();
    ASSERT_EQ(PJC_PROJECT::open((projects[1] / "p.kpf").string(), ""), 0);
    EXPECT_EQ(KHD_UTILS::find_project_ip_file("core.ip")->fullpath(), (projects[1] / "core.ip").string());
    PJC_PROJECT::close();
}

TEST(KhdPartitionAssignments, ModelPartitionsWithoutTheTop) {
    HDB_MODEL model(KDB_PATH(KDB_VLNV("_compiler", "p", "u_top", "1.0")), HDB_NAMESPACE::create("p", "top"));
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(
        hdb_set_assignment(model.get_namespace(), &section, ACF_VARIABLE_TYPE_PARTITION, "u_top", "|"));
    // The assignment on "|" belongs to the top and is left out, so a model with nothing else gives
    // an empty list.
    EXPECT_TRUE(KHD_UTILS::get_all_partition_assignments(model).empty());

    ASSERT_TRUE(
        hdb_set_assignment(model.get_namespace(), &section, ACF_VARIABLE_TYPE_PARTITION, "u_b", "a|b"));
    ASSERT_TRUE(
        hdb_set_assignment(model.get_namespace(), &section, ACF_VARIABLE_TYPE_PRESERVE, "final", "a"));
    // Set after "a|b" on purpose: the result follows the order of setting and is not sorted by
    // path. The PRESERVE assignment between the two has the same target but another type, and is
    // skipped.
    ASSERT_TRUE(hdb_set_assignment(model.get_namespace(), &section, ACF_VARIABLE_TYPE_PARTITION, "u_a", "a"));
    std::vector<std::string> found;
    for (const HDB_ASSIGNMENT* assignment : KHD_UTILS::get_all_partition_assignments(model))
        found.push_back(assignment->get_target_str() + "=" + assignment->get_value_str());
    EXPECT_EQ(found, (std::vector<std::string>{"a|b=u_b", "a=u_a"}));
}

}  // namespace khd_settings_access_test
