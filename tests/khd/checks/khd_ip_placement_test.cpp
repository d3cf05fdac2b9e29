/*
 * Runs the rules on where periphery IP may sit: one wants such instances in the root partition,
 * another wants related ones together in one partition with no partition below them, and a third
 * function lists the instances found. An instance counts as IP through the library named on its
 * IP_COMPONENT assignment, which ip() sets. The calls get the namespace of the root partition and
 * reach the child partitions from there, so reported paths are full ones such as "a|b|hbm".
 * Findings arrive as header records whose subs list the instances or partitions.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_utils_design.h"
#include "testkit.h"

namespace khd_ip_placement_test {

// NOT_IN_ROOT and DIFF_PARTITIONS are headers with IP_HIERARCHY subs, one for each instance.
// BAD_PARTITIONS is a header with BAD_PARTITION subs.
constexpr unsigned NOT_IN_ROOT = 19733;
constexpr unsigned DIFF_PARTITIONS = 19315;
constexpr unsigned BAD_PARTITIONS = 19323;
constexpr unsigned IP_HIERARCHY = 19319;
constexpr unsigned BAD_PARTITION = 19324;

class KhdIpPlacement : public KHD_UTILS_DESIGN {
  protected:
    // An instance below the name carrying an IP_COMPONENT assignment of the library.
    HDB_INSTANCE_NAME* ip(HDB_INSTANCE_NAME* below, const std::string& name, const std::string& library) {
        // The option is set through the namespace of the new instance itself, so the helper works
        // for names in child partitions as well as in the root. The instance is returned because
        // some tests go on to put a partition on it or below it.
        HDB_INSTANCE_NAME* instance = below->create_child(name);
        instance->get_namespace()->set_option(*instance, ACF_VARIABLE_TYPE_IP_COMPONENT, "",
                                              {{ACF_ARGUMENT_TYPE_LIBRARY, library}});
        return instance;
    }
    HDB_INSTANCE_NAME* top() { return m_root->get_hdb().get_root(); }
    HDB_NAMESPACE* ns() { return &m_root->get_hdb(); }

    // Keeps the order of the subs, so comparing the result with a vector also checks the sorting.
    static std::vector<std::string> texts(const std::vector<MSG_RECORD>& subs) {
        std::vector<std::string> result;
        for (const MSG_RECORD& sub : subs)
            result.push_back(sub.text);
        return result;
    }
    // Compares whole lines, including leading blanks; a line that merely contains the text is not
    // counted.
    static size_t debug_count(const std::string& text) {
        size_t n = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            n += line.text == text ? 1 : 0;
        return n;
    }
};

TEST_F(KhdIpPlacement, NoIpComponentPassesBothRules) {
    build_tree();
    top()->create_child("plain");
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns()));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns()));
    EXPECT_TRUE(KHD_CHECK_DESIGN::get_any_ips_in_partition(ns()).empty());
    EXPECT_EQ(messages.size(), 0u);
    // The sum over the three calls above, because the lines are cleared only once before them.
    // Adding a category or another call changes this number.
    EXPECT_EQ(debug_count("       Found no IP_COMPONENT assignments :)"), 18u);
}

TEST_F(KhdIpPlacement, LibrariesMatchByLeadingPrefixUnlessExempt) {
    build_tree();
    // All in a child partition: any that counted would fail the root rule.
    HDB_INSTANCE_NAME* in_a = m_a->get_hdb().get_root();
    // None of the three may count. The first library begins like an EMIF one but is exempt, the
    // second has mervan_lvds only after "my_", and the third differs in case.
    ip(in_a, "tg", "mervan_emif_tg_wbl_x");
    ip(in_a, "inner", "my_mervan_lvds_core");
    ip(in_a, "caps", "MERVAN_LVDS_CORE");
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns()));
    EXPECT_EQ(messages.size(), 0u);
    // One exemption line per category tested.
    EXPECT_EQ(
        debug_count("The mervan_emif_tg_wbl_x IP library is exempt from the requirement of being in the "
                    "root partition"),
        6u);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns()));
    // The three instances share partition a, so the same-partition rule could pass even if they
    // were matched. The empty list shows that they were not.
    EXPECT_TRUE(KHD_CHECK_DESIGN::get_any_ips_in_partition(ns()).empty());
}

TEST_F(KhdIpPlacement, IpOutsideTheRootListsOnlyTheOutsideInstancesSorted) {
    build_tree();
    ip(top(), "lv_root", "mervan_lvds_core");
    // Created before "lv_y" of partition a, so that the order of the subs below can only come from
    // sorting.
    ip(m_c->get_hdb().get_root(), "lv_z", "mervan_lvds_core");
    ip(m_a->get_hdb().get_root(), "lv_y", "mervan_lvds_rx");
    ip(m_b->get_hdb().get_root(), "hbm", "mervan_hbm_fabric");
    // An IP in the root partition, which satisfies the rule: no record for EMIF follows, just as
    // "lv_root" is left out of the LVDS list.
    ip(top(), "emif", "mervan_emif_ddr4");
    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns()));
    const auto posted = messages.all();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, NOT_IN_ROOT);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(
        posted[0].text,
        "The following instances of LVDS periphery IP are not in the root partition. Remove any instances of "
        "this IP in a non-root partition.");
    // Sorted by full path: "a|lv_y" precedes "c|lv_z" although it was created later.
    EXPECT_EQ(texts(posted[0].subs),
              (std::vector<std::string>{"IP hierarchy: \"a|lv_y\".", "IP hierarchy: \"c|lv_z\"."}));
    EXPECT_EQ(posted[0].subs[0].id, IP_HIERARCHY);
    // The category after LVDS still ran.
    EXPECT_EQ(posted[1].id, NOT_IN_ROOT);
    EXPECT_EQ(texts(posted[1].subs), std::vector<std::string>{"IP hierarchy: \"a|b|hbm\"."});

    // The same rule reached through the member of the database utilities must give the same
    // outcome. The log is cleared so that the size covers this call alone.
    messages.clear();
    EXPECT_FALSE(m_design->get_db_utils().check_ip_things_are_in_root_partition(ns()));
    EXPECT_EQ(messages.size(), 2u);
    {
        // Read on every call.
        TK_INI_SCOPE skip({{"khd_skip_periphery_ip_in_root_drc", "on"}});
        messages.clear();
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns()));
        EXPECT_EQ(messages.size(), 0u);
    }
    // Unlike the root rule, this list includes instances in the root. It is grouped by category
    // and sorted within the group: "emif" first, then the three LVDS paths, then "a|b|hbm".
    EXPECT_EQ(KHD_CHECK_DESIGN::get_any_ips_in_partition(ns()),
              (std::vector<std::string>{"emif", "a|lv_y", "c|lv_z", "lv_root", "a|b|hbm"}));
}

TEST_F(KhdIpPlacement, TransceiversInTwoPartitionsListBothInstancesAndBothPartitions) {
    build_tree();
    // One transceiver in c and one in the root are enough to break the rule, although their
    // libraries differ: both fall into the same category.
    ip(m_c->get_hdb().get_root(), "xcvr2", "mervan_xcvr_fpll_a");
    ip(top(), "xcvr1", "mervan_xcvr_native_s10");
    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns()));
    const auto posted = messages.all();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, DIFF_PARTITIONS);
    EXPECT_EQ(posted[0].text, "HSSI Transceiver related IPs are not in the same partition.");
    EXPECT_EQ(texts(posted[0].subs),
              (std::vector<std::string>{"IP hierarchy: \"c|xcvr2\".", "IP hierarchy: \"xcvr1\"."}));
    // The second record names the partitions behind the instances of the first one.
    EXPECT_EQ(posted[1].id, BAD_PARTITIONS);
    EXPECT_EQ(posted[1].text, "The following partitioning on IP hierarchies are affected.");
    ASSERT_EQ(posted[1].subs.size(), 2u);
    EXPECT_EQ(posted[1].subs[0].id, BAD_PARTITION);
    // The root partition is shown as "|" and comes first, although by character order "|" would
    // follow "c".
    EXPECT_EQ(texts(posted[1].subs), (std::vector<std::string>{"Partition: \"|\".", "Partition: \"c\"."}));

    messages.clear();
    EXPECT_FALSE(m_design->get_db_utils().check_ip_things_are_in_same_partition(ns()));
    EXPECT_EQ(messages.size(), 2u);
}

// Both LVDS instances lie in the root partition, so the rule fails here for another reason:
// "lvds|sub", below one of them, is a partition of its own. The second record lists that partition
// and leaves out the root.
TEST_F(KhdIpPlacement, PartitionBelowAnIpIsTheOnlyAffectedOne) {
    build_tree();
    HDB_INSTANCE_NAME* lvds = ip(top(), "lvds", "mervan_lvds_core");
    ip(top(), "lvds2", "mervan_lvds_tx");
    KHD_TEST::create_partition(*m_design, lvds->create_child("sub"), vlnv("u_sub"), *m_root);
    // A PARTITION on the IP instance itself is no sub-partition.
    HDB_INSTANCE_NAME* hbm = ip(top(), "hbm", "mervan_hbm_x");
    KHD_TEST::create_partition(*m_design, hbm, vlnv("u_hbm"), *m_root);
    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns()));
    const auto posted = messages.all();
    // Both records belong to LVDS. A third or fourth would mean that the partition on "hbm" was
    // counted too.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, DIFF_PARTITIONS);
    EXPECT_EQ(posted[0].text, "LVDS related IPs are not in the same partition.");
    EXPECT_EQ(texts(posted[0].subs),
              (std::vector<std::string>{"IP hierarchy: \"lvds\".", "IP hierarchy: \"lvds2\"."}));
    EXPECT_EQ(posted[1].id, BAD_PARTITIONS);
    EXPECT_EQ(texts(posted[1].subs), std::vector<std::string>{"Partition: \"lvds|sub\"."});
}

TEST_F(KhdIpPlacement, AllowingPeripheryPartitionsTurnsErrorsIntoWarningsButStillFails) {
    // The switch is read once per process: the rules run in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child would not reach the parent, so the verdict is folded
    // into the exit code. Three records are due: one from the root rule for "xcvr2" in c, and two
    // from the same-partition rule. Both rules must still return false. The switch is never turned
    // off again, which has no effect outside because the child ends at _exit.
    EXPECT_EXIT(
        {
            build_tree();
            cfg_set_on("khd_allow_periphery_partition");
            ip(m_c->get_hdb().get_root(), "xcvr2", "mervan_xcvr_fpll_a");
            ip(top(), "xcvr1", "mervan_xcvr_native_s10");
            TK_MESSAGES messages;
            const bool root_ok = KHD_CHECK_DESIGN::check_ip_things_are_in_root_partition(ns());
            const bool same_ok = KHD_CHECK_DESIGN::check_ip_things_are_in_same_partition(ns());
            const auto posted = messages.all();
            bool warnings = posted.size() == 3u;
            for (const MSG_RECORD& record : posted)
                warnings = warnings && record.type == MSG_POST_TYPE_WARNING;
            _exit(!root_ok && !same_ok && warnings ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace khd_ip_placement_test
