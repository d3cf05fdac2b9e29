/*
 * Tests two design checks: one compares the type recorded in a partition's own namespace with the
 * project's assignments, the other warns when there are too many PR partitions while
 * authentication is on. A test builds a small partition tree through the inherited fixture, writes
 * options straight into a namespace, and runs the check while a TK_MESSAGES object collects the
 * posts. Return value and posts are judged separately, because a check can post warnings and still
 * succeed. Some tests change a setting and run the check again on the same tree, so the order of
 * their steps matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/khd_check_post_synthesis.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_partition_type_rules_test {

constexpr unsigned TYPE_CONFLICT = 20524;
constexpr unsigned TYPE_MISSING = 20580;
constexpr unsigned FW_COUNT_EXCEEDED = 20904;

class KhdPartitionTypeRules : public KHD_UTILS_DESIGN {
  protected:
    // The type the partition's own (imported) namespace records.
    static void record(KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM type) {
        HDB_NAMESPACE& ns = partition.get_hdb();
        ns.set_option(*ns.get_root(), type, "on");
    }
};

// The settings say RESERVED_CORE and the record says PARTIAL_RECONFIGURATION, the pair that counts
// as a conflict in the next test. With no KDB_FILE_PARTITION assignment the check still returns
// true, even with the flag false.
TEST_F(KhdPartitionTypeRules, WithoutAPartitionDatabaseFileNothingIsLookedAt) {
    build_tree("set_instance_assignment -name RESERVED_CORE on -to a\n");
    record(*m_a, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_partition_type_against_imported_kdb(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdPartitionTypeRules, RecordedTypesAgainstTheSettings) {
    // The KDB_FILE_PARTITION on a is enough for b to be reported too, so the assignment switches
    // the comparison on beyond its own target.
    build_tree(
        "set_instance_assignment -name KDB_FILE_PARTITION a.kdb -to a\n"
        "set_instance_assignment -name RESERVED_CORE on -to a\n"
        "set_instance_assignment -name PARTIAL_RECONFIGURATION on -to c\n");
    record(*m_a, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);  // conflict
    record(*m_b, ACF_VARIABLE_TYPE_RESERVED_CORE);            // missing
    record(*m_c, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);  // as assigned
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_partition_type_against_imported_kdb(*m_design, true));
    const std::vector<MSG_RECORD> posted = log.all();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, TYPE_CONFLICT);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(posted[0].text,
              "Imported Partition 'u_a' has type 'PARTIAL_RECONFIGURATION_PARTITION' but it is specified as "
              "'RESERVED_CORE' in the current project.");
    EXPECT_EQ(posted[1].id, TYPE_MISSING);
    EXPECT_EQ(posted[1].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(
        posted[1].text,
        "Imported Partition 'u_b' has type 'RESERVED_CORE' but it is not specified in the current project.");

    log.clear();
    // With false the same two mismatches make the check fail; with true above they were posted as
    // warnings and let through.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_partition_type_against_imported_kdb(*m_design, false));
    EXPECT_EQ(log.size(), 2u);

    // Internal states are never reported.
    for (KHD_PARTITION* partition : {m_a, m_b})
        partition->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_internal(true);
    log.clear();
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_partition_type_against_imported_kdb(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdPartitionTypeRules, BothTypesRecordedIsAnInternalError) {
    build_tree("set_instance_assignment -name KDB_FILE_PARTITION a.kdb -to a\n");
    record(*m_a, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    record(*m_a, ACF_VARIABLE_TYPE_RESERVED_CORE);
    // The flag true softens a mismatch but not this: one partition recorded as both types breaks
    // an asserted condition, whose text the macro returns.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_partition_type_against_imported_kdb(*m_design, true)),
        "!(is_pr && is_cots)");
}

TEST_F(KhdPartitionTypeRules, MoreThanThirtyTwoPrPartitionsWithAuthentication) {
    build();
    HDB_NAMESPACE& names = m_root->get_hdb();
    for (int i = 0; i < 32; ++i) {
        KHD_PARTITION& partition = child(*m_root, "pr" + std::to_string(i), "u_pr" + std::to_string(i));
        // The option goes on the partition's instance in the root's namespace, unlike record(),
        // which writes to the root of the partition's own namespace.
        names.set_option(*partition.get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    }
    HDB_NAMESPACE& flat = m_design->get_flat().get_hdb();
    HDB_CREATE_ASGN_INFO info;
    info.variable = ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID;
    info.value = "on";
    flat.create_assignment(info)->create_option(&flat);
    const DEV_FAMILY_ENUM family_48 = static_cast<DEV_FAMILY_ENUM>(48);

    TK_MESSAGES log;
    KHD_CHECK_DESIGN::warn_if_pr_partition_firmware_count_exceeded(*m_design, family_48);
    EXPECT_EQ(log.size(), 0u);  // 32 is allowed

    KHD_PARTITION& extra = child(*m_root, "pr32", "u_pr32");
    names.set_option(*extra.get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    // With 33 partitions, family 50 stays silent and family 48 posts. Running the silent one first
    // keeps the log empty, so the count of 1 and all()[0] below belong to the second call.
    KHD_CHECK_DESIGN::warn_if_pr_partition_firmware_count_exceeded(*m_design,
                                                                   static_cast<DEV_FAMILY_ENUM>(50));
    EXPECT_EQ(log.size(), 0u);
    KHD_CHECK_DESIGN::warn_if_pr_partition_firmware_count_exceeded(*m_design, family_48);
    ASSERT_EQ(log.count(FW_COUNT_EXCEEDED), 1u);
    EXPECT_EQ(
        log.all()[0].text,
        "The design has 33 Partial Reconfiguration partitions. The maximum number of Partial Reconfiguration "
        "regions supported for PR authentication is 32.");

    // With the authentication setting off, 33 pass without a word.
    log.clear();
    flat.find_assignment(ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID, "")->set_value("off");
    KHD_CHECK_DESIGN::warn_if_pr_partition_firmware_count_exceeded(*m_design, family_48);
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace khd_partition_type_rules_test
