/*
 * Checks the queries that sort a design's partitions into PR, COTS and hierarchical PR lists, and
 * the has_ functions that go with them. Most tests write assignments as settings text, let the
 * design discover its partitions from it, and compare each list as a string of names. The last
 * test creates partitions by hand instead, because it needs control over the order of creation.
 */
#include <gtest/gtest.h>

#include "khd_design_fixture.h"
#include "khd_partition_kinds_sys.h"

namespace khd_partition_kinds_test {

class KhdPartitionKindQueries : public KHD_DESIGN_FIXTURE {
  protected:
    // Partitions u_<name> discovered from the settings lines.
    void discover(const std::string& settings) {
        // The settings have to be loaded first, since discovery reads the partitions from them.
        start_loaded(settings);
        ASSERT_TRUE(m_design->discover_partitions(flat()));
    }
    // Joins the names in list order, so one string comparison checks both content and order. A
    // template, so that it takes the lists of the const and the non-const queries alike.
    template <class PARTITIONS>
    static std::string names(const PARTITIONS& partitions) {
        std::string text;
        for (const KHD_PARTITION* partition : partitions)
            text += (text.empty() ? "" : " ") + partition->get_partition_name();
        return text;
    }
    // as_const picks the const overload; the tests that pass *m_design directly cover the other
    // one and expect the same names.
    std::string pr() const { return names(KHD_DESIGN_UTILS::get_pr_partitions(std::as_const(*m_design))); }
    std::string cots() const {
        return names(KHD_DESIGN_UTILS::get_cots_partitions(std::as_const(*m_design)));
    }
    std::string hpr() const { return names(KHD_DESIGN_UTILS::get_hpr_partitions(std::as_const(*m_design))); }
};

std::string partition(const std::string& path, const std::string& name) {
    return "set_instance_assignment -name PARTITION " + name + " -to \"" + path + "\"\n";
}
std::string set_on(const std::string& variable, const std::string& path, const std::string& value = "on") {
    return "set_instance_assignment -name " + variable + " " + value + " -to \"" + path + "\"\n";
}

TEST_F(KhdPartitionKindQueries, ADesignWithOnlyItsTopHasNoKinds) {
    discover("");
    EXPECT_EQ(pr(), "");
    EXPECT_EQ(cots(), "");
    EXPECT_EQ(hpr(), "");
    EXPECT_FALSE(KHD_DESIGN_UTILS::has_pr_partition(*m_design));
    EXPECT_FALSE(KHD_DESIGN_UTILS::has_cots_partition(*m_design));
    EXPECT_FALSE(KHD_DESIGN_UTILS::has_hierarchical_pr_partition(*m_design));
}

// q carries the assignment with the value off, so it is a partition but not a PR one. The top is
// listed as hierarchical because of its child u_p.
TEST_F(KhdPartitionKindQueries, OnePrChildMakesTheTopHierarchical) {
    discover(partition("p", "u_p") + set_on("PARTIAL_RECONFIGURATION", "p") + partition("q", "u_q") +
             set_on("PARTIAL_RECONFIGURATION", "q", "off"));
    EXPECT_EQ(pr(), "u_p");
    EXPECT_EQ(cots(), "");
    EXPECT_EQ(hpr(), "root_partition");
    EXPECT_TRUE(KHD_DESIGN_UTILS::has_hierarchical_pr_partition(*m_design));
    EXPECT_EQ(names(KHD_DESIGN_UTILS::get_pr_partitions(*m_design)), pr());
}

TEST_F(KhdPartitionKindQueries, AReservedCoreIsAlsoRecompilable) {
    discover(partition("r", "u_r") + set_on("RESERVED_CORE", "r"));
    EXPECT_EQ(pr(), "u_r");
    EXPECT_EQ(cots(), "u_r");
    EXPECT_TRUE(KHD_DESIGN_UTILS::has_pr_partition(*m_design));
    EXPECT_TRUE(KHD_DESIGN_UTILS::has_cots_partition(*m_design));
}

// u_q puts its ancestors u_p and the root in the hierarchical list, and u_r2 does so for u_r1.
// u_r1 is therefore in both lists, while u_q and u_r2 have nothing below them and are only PR.
TEST_F(KhdPartitionKindQueries, HierarchicalListHoldsEveryPartitionAboveARecompilableOneInIdOrder) {
    discover(partition("p", "u_p") + partition("p|q", "u_q") + set_on("PARTIAL_RECONFIGURATION", "p|q") +
             partition("r1", "u_r1") + set_on("PARTIAL_RECONFIGURATION", "r1") + partition("r1|r2", "u_r2") +
             set_on("PARTIAL_RECONFIGURATION", "r1|r2"));
    EXPECT_EQ(pr(), "u_q u_r1 u_r2");
    EXPECT_EQ(hpr(), "root_partition u_p u_r1");
    EXPECT_EQ(names(KHD_DESIGN_UTILS::get_hpr_partitions(*m_design)), hpr());
    EXPECT_EQ(names(KHD_DESIGN_UTILS::get_cots_partitions(*m_design)), "");
}

// The lists follow ids, not the tree: a partition created later comes later even when it lies higher.
TEST_F(KhdPartitionKindQueries, ListsFollowIdsNotTheTree) {
    start_loaded();
    // Created before its later parent, so it has the lower id and comes first in the PR list.
    KHD_PARTITION* inner = add("a|b", "u_b");
    flat().set_option(*iname("a|b"), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    add("a", "u_a");
    flat().set_option(*iname("a"), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    EXPECT_EQ(pr(), "u_b u_a");
    EXPECT_EQ(hpr(), "root_partition u_a");
    // Creating a afterwards has placed it between the root and u_b, which confirms that the list
    // order above really differs from the tree order.
    EXPECT_EQ(inner->get_parent()->get_partition_name(), "u_a");
}

}  // namespace khd_partition_kinds_test
