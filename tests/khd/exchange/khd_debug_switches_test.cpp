/*
 * Checks the two debug switches and the names of debug files. The switch test sets the options,
 * queries both, then reverses the options to show that the first answers stay. The name tests go
 * from the plain builder to the one that takes library and block from a partition's VLNV.
 */
#include <gtest/gtest.h>

#include <string>

#include "khd_debug_sys.h"
#include "khd_utils_design.h"
#include "testkit.h"

namespace khd_debug_switches_test {

using S = KHD_SNAPSHOT;

class KhdDebugNames : public KHD_UTILS_DESIGN {};

}  // namespace khd_debug_switches_test
using namespace khd_debug_switches_test;

// Own process: the first queries fix both switches for the process.
TEST(KhdDebugSwitches, ReadOnceEachAndNotCombined) {
    {
        TK_INI_SCOPE ini{{"khd_debug_high", "on"}};
        EXPECT_TRUE(KHD_DEBUG::full_debug_enabled());
        EXPECT_FALSE(KHD_DEBUG::minimal_debug_enabled());
    }
    // Reading the options again would flip both answers.
    TK_INI_SCOPE later{{"khd_debug", "on"}, {"khd_debug_high", "off"}};
    EXPECT_TRUE(KHD_DEBUG::full_debug_enabled());
    EXPECT_FALSE(KHD_DEBUG::minimal_debug_enabled());
}

TEST(KhdDebugSwitches, FileNames) {
    EXPECT_EQ(khd_debug_file_name("top", "__flat__", S::PLACED, true, "hdb"),
              "khd_debug.top.__flat__.placed-load.hdb");
    EXPECT_EQ(khd_debug_file_name("top", "__flat__", S::PLACED, false, "hdb"),
              "khd_debug.top.__flat__.placed-commit.hdb");
    // The plain builder leaves %s as it is.
    EXPECT_EQ(khd_debug_file_name("a.b", "%s|x", S::ALL, false, "json"),
              "khd_debug.a.b.%s|x._all-commit.json");
}

TEST_F(KhdDebugNames, PartitionFileNamesFromTheVlnv) {
    build_tree();
    const KDB_VLNV& vlnv = m_a->get_vlnv();
    const std::string prefix = "khd_debug." + vlnv.library + ".";
    EXPECT_EQ(khd_partition_debug_file_name(*m_a, S::SYNTHESIZED, true, "hdb", "%s"),
              prefix + vlnv.name + ".synthesized-load.hdb");
    // The partition variant puts the VLNV name in place of %s; a pattern without it, like plain
    // below, is used unchanged.
    EXPECT_EQ(khd_partition_debug_file_name(*m_a, S::FINALIZED, false, "rpt", "error-input-%s"),
              prefix + "error-input-" + vlnv.name + ".final-commit.rpt");
    EXPECT_EQ(khd_partition_debug_file_name(*m_a, S::ROUTED, true, "txt", "plain"),
              prefix + "plain.routed-load.txt");
}
