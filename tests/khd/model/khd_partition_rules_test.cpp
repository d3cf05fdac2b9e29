/*
 * Covers the rules that decide whether a set of partitions is acceptable, and the renaming of a
 * child partition after its parent. The checks return a bool and post a message when they refuse,
 * so each test looks at both and also makes sure that an accepted design posts nothing. The
 * renaming tests compare the identity of the partition and, separately, the PARTITION assignment
 * that may be rewritten with it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "core_cfg_ini.h"
#include "khd_design_utils_sys.h"
#include "khd_utils_design.h"
#include "testkit.h"

namespace khd_partition_rules_test {

// Message ids the tests search for; the wording is compared separately.
constexpr unsigned USER_PARTITIONS_NOT_SUPPORTED = 19793;
constexpr unsigned ROOT_KDB_NO_USER_PARTITION = 19794;
constexpr unsigned PARENT_PRESERVED_LATER = 18107;

// One family that allows user partitions and one that does not, so the same design can be checked
// against both.
const DEV_FAMILY_ENUM WITH_USER_PARTITIONS = static_cast<DEV_FAMILY_ENUM>(50);
const DEV_FAMILY_ENUM WITHOUT_USER_PARTITIONS = static_cast<DEV_FAMILY_ENUM>(48);

class KhdPartitionRules : public KHD_UTILS_DESIGN {};

TEST_F(KhdPartitionRules, UserPartitionsNeedAFamilyThatAllowsThem) {
    build();
    TK_MESSAGES messages;
    // The root alone is not a user partition, so even a family without support accepts the design.
    EXPECT_TRUE(KHD_UTILS::check_user_partitions_supported(*m_design, WITHOUT_USER_PARTITIONS));
    EXPECT_EQ(messages.size(), 0u);

    child(*m_root, "a", "u_a");
    EXPECT_TRUE(KHD_UTILS::check_user_partitions_supported(*m_design, WITH_USER_PARTITIONS));
    EXPECT_EQ(messages.size(), 0u);
    EXPECT_FALSE(KHD_UTILS::check_user_partitions_supported(*m_design, WITHOUT_USER_PARTITIONS));
    const auto posted = messages.with_id(USER_PARTITIONS_NOT_SUPPORTED);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(posted[0].text, "User defined partitions are not supported for the current device family.");
}

TEST_F(KhdPartitionRules, PartitionsSwitchAcceptsWithoutLookingAtTheDesign) {
    // The switch is read once per process: the check runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, whose exit code is the only way to bring the result
    // back: 0 means accepted with no message posted. The switch set there does not reach the other
    // tests in this process.
    EXPECT_EXIT(
        {
            build();
            child(*m_root, "a", "u_a");
            cfg_set_on("khd_enable_partitions");
            TK_MESSAGES messages;
            const bool ok = KHD_UTILS::check_user_partitions_supported(*m_design, WITHOUT_USER_PARTITIONS);
            _exit(ok && messages.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(KhdPartitionRules, RootFromAPartitionFileNeedsAUserPartitionBelowIt) {
    build();
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_UTILS::check_root_kdb_file_partition_has_user_partition(*m_design));

    HDB_NAMESPACE& flat_names = m_design->get_flat().get_hdb();
    // Two near misses that must not count as a partition file for the root: the right number, 42,
    // with the name in capitals, and the exact name with the number 7. Only the pair
    // "root_partition.kdb" and 42 added further down triggers the rule.
    flat_names.create_source_file("ROOT_PARTITION.kdb", 42, "", "", "", 0);
    flat_names.create_source_file("root_partition.kdb", 7, "", "", "", 0);
    EXPECT_TRUE(KHD_UTILS::check_root_kdb_file_partition_has_user_partition(*m_design));
    EXPECT_EQ(messages.size(), 0u);

    flat_names.create_source_file("root_partition.kdb", 42, "", "", "", 0);
    EXPECT_FALSE(KHD_UTILS::check_root_kdb_file_partition_has_user_partition(*m_design));
    const auto posted = messages.with_id(ROOT_KDB_NO_USER_PARTITION);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(
        posted[0].text,
        "No user-defined partition found in design. For a design with a KDB_FILE assignment applied to the "
        "root partition, there must be at least one user-defined reconfigurable design partition.");

    // Only direct children count, and a hidden one does not.
    HDB_NAMESPACE& names = m_root->get_hdb();
    // plain is a direct child but has no PARTITION assignment, so it is not user-defined; below
    // has the assignment but sits one level too deep.
    HDB_INSTANCE_NAME* plain = names.get_root()->create_child("plain");
    m_design->create_partition(plain, vlnv("u_plain"));
    HDB_INSTANCE_NAME* below = plain->create_child("below");
    names.set_option(*below, ACF_VARIABLE_TYPE_PARTITION, "u_below");
    m_design->create_partition(below, vlnv("u_below"));
    KHD_PARTITION& hidden = child(*m_root, "hidden", "u_hidden");
    // This option, set on the root of the partition's own namespace, is what makes it hidden.
    hidden.get_hdb().set_option(*hidden.get_hdb().get_root(), ACF_VARIABLE_TYPE_PARTITION_COLOR, "on");
    EXPECT_FALSE(KHD_UTILS::check_root_kdb_file_partition_has_user_partition(*m_design));

    child(*m_root, "a", "u_a");
    // The refusals above have posted messages, which would spoil the count that follows.
    messages.clear();
    EXPECT_TRUE(KHD_UTILS::check_root_kdb_file_partition_has_user_partition(*m_design));
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(KhdPartitionRules, ParentMayNotBePreservedLaterThanItsChild) {
    build_tree();
    using S = KHD_SNAPSHOT;
    struct CASE {
        const char* what;
        // own is the child's preserved snapshot, parent that of its parent, and load the snapshot
        // being loaded.
        S own, parent, load;
        bool ok;
    };
    // Only a parent later than both other snapshots is refused. Finalized against synthesized and
    // placed fails; with own raised to finalized, or with the parent lowered to placed, one of the
    // two is no longer earlier and the check passes.
    const CASE cases[] = {
        {"parent later than child and load", S::SYNTHESIZED, S::FINALIZED, S::PLACED, false},
        {"parent equal to own", S::FINALIZED, S::FINALIZED, S::PLACED, true},
        {"parent equal to load", S::SYNTHESIZED, S::PLACED, S::PLACED, true},
        {"parent before load", S::SYNTHESIZED, S::PLACED, S::FINALIZED, true},
        {"parent before own", S::FINALIZED, S::PLACED, S::SYNTHESIZED, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_UTILS::check_parent_preservation_not_later_than_child(*m_b, c.own, c.parent, c.load),
                  c.ok);
        EXPECT_EQ(messages.count(PARENT_PRESERVED_LATER), c.ok ? 0u : 1u);
    }

    TK_MESSAGES messages;
    // Repeats the failing case to check the full text, which names the parent first and prints the
    // finalized snapshot as "final".
    EXPECT_FALSE(KHD_UTILS::check_parent_preservation_not_later_than_child(*m_b, S::SYNTHESIZED, S::FINALIZED,
                                                                           S::PLACED));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages.all()[0].text,
        "Partition \"a\" is preserved at snapshot \"final\", however child partition \"a|b\" is preserved at "
        "earlier snapshot \"synthesized\". Modify your design so that child partitions contain preservation "
        "directives later than their parent partitions.");
    messages.clear();

    // Not for the root, not for a recompilable partition, not with inheritance switched off.
    EXPECT_TRUE(KHD_UTILS::check_parent_preservation_not_later_than_child(*m_root, S::SYNTHESIZED,
                                                                          S::FINALIZED, S::PLACED));
    // b's instance name lives in a's namespace, so the option is set there.
    m_a->get_hdb().set_option(*m_b->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    EXPECT_TRUE(KHD_UTILS::check_parent_preservation_not_later_than_child(*m_b, S::SYNTHESIZED, S::FINALIZED,
                                                                          S::PLACED));
    // Removed so that the pass below can be due only to the inheritance switch.
    m_a->get_hdb().remove_option(*m_b->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    TK_INI_SCOPE ini{{"khd_inherit_preservation", "off"}};
    EXPECT_TRUE(KHD_UTILS::check_parent_preservation_not_later_than_child(*m_b, S::SYNTHESIZED, S::FINALIZED,
                                                                          S::PLACED));
    EXPECT_EQ(messages.size(), 0u);
}

TEST_F(KhdPartitionRules, ChildTakesItsParentsIdentity) {
    build();
    // The expected identities below borrow vendor, library and version from the root, so its
    // identity is pinned first.
    ASSERT_EQ(m_root->get_vlnv(), KDB_VLNV("_compiler", "top", "root_partition", "1.0"));
    struct CASE {
        const char* child;  // the child's name before
        const char* name;   // and afterwards
    };
    // The prefix "root_partition_" is dropped once and only at the front:
    // "root_partition_root_partition_x" becomes "root_partition_x". Without the final underscore,
    // or at the end of the name, it stays.
    const CASE cases[] = {
        {"root_partition_core", "core"},
        {"core", "core"},
        {"root_partition_root_partition_x", "root_partition_x"},
        {"root_partitioncore", "root_partitioncore"},
        {"core_root_partition_", "core_root_partition_"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.child);
        // The counter gives each case its own instance path.
        KHD_PARTITION& part = child(*m_root, "p" + std::to_string(n++), c.child);
        // A foreign vendor, library and version, so that taking over the parent's is visible in
        // the result.
        part.set_vlnv(KDB_VLNV("acme", "ip", c.child, "2.1"));
        KHD_UTILS::derive_child_vlnv(KHD_SNAPSHOT::SYNTHESIZED, KHD_SNAPSHOT::FINALIZED, part);
        EXPECT_EQ(part.get_vlnv().to_path_string(),
                  KDB_VLNV("_compiler", "top", c.name, "1.0").to_path_string());
    }

    // A child that already carries the compiler's identity is left alone, and even its prefix
    // survives.
    KHD_PARTITION& compiler = child(*m_root, "q", "root_partition_q");
    KHD_UTILS::derive_child_vlnv(KHD_SNAPSHOT::SYNTHESIZED, KHD_SNAPSHOT::FINALIZED, compiler);
    EXPECT_EQ(compiler.get_vlnv().to_path_string(), vlnv("root_partition_q").to_path_string());
}

TEST_F(KhdPartitionRules, ChildAssignmentFollowsOnlyWhenTheParentIsNotLater) {
    build();
    // Reads the PARTITION assignment on the partition's instance, which can differ from the
    // identity held by the partition itself.
    auto assigned = [](const KHD_PARTITION& partition) {
        return HDB_OPTION::get_option(partition.get_instance_name(), ACF_VARIABLE_TYPE_PARTITION, true, 4)
            ->get_value_str();
    };
    KHD_PARTITION& later = child(*m_root, "l", "root_partition_l");
    later.set_vlnv(KDB_VLNV("acme", "ip", "root_partition_l", "2.1"));
    // The parent's snapshot comes first, then the child's. With finalized later than placed, the
    // partition is renamed to l but its assignment keeps the old text.
    KHD_UTILS::derive_child_vlnv(KHD_SNAPSHOT::FINALIZED, KHD_SNAPSHOT::PLACED, later);
    EXPECT_EQ(later.get_vlnv().name, "l");
    EXPECT_EQ(assigned(later), "root_partition_l");

    // An equal and an earlier parent: in both cases the assignment is rewritten as well, in the
    // form vendor/library/name/version.
    for (KHD_SNAPSHOT parent : {KHD_SNAPSHOT::PLACED, KHD_SNAPSHOT::SYNTHESIZED}) {
        // The snapshot in the instance name keeps the two rounds apart, while both partitions
        // start from the same partition name.
        KHD_PARTITION& part = child(*m_root, "e" + parent.to_string(), "root_partition_e");
        part.set_vlnv(KDB_VLNV("acme", "ip", "root_partition_e", "2.1"));
        // Dropped so that the line searched for below can only come from this round's call.
        msg_clear_debug_lines();
        KHD_UTILS::derive_child_vlnv(parent, KHD_SNAPSHOT::PLACED, part);
        EXPECT_EQ(assigned(part), "_compiler/top/e/1.0");
        bool written = false;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            written |=
                line.text == "KHD_DATABASE_UTILS::update_vlnv_in_partition_hierarchy_assignment partition(e" +
                                 parent.to_string() + ") new_vlnv(_compiler/top/e/1.0)";
        EXPECT_TRUE(written);
    }
}

}  // namespace khd_partition_rules_test
