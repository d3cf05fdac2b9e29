/*
 * Tests how a design keeps its partition tree: lookup by path, ID, instance or block name,
 * creation, removal, discovery from assignments and the relinking of instance names. Most tests
 * start the fixture's design, load a flat block, which brings the root partition with ID 0, and
 * then add partitions below it. The tree must stay in step with the instance paths, so creating or
 * removing a partition in the middle moves others to a new parent. Misuse is expected to stop with
 * an internal error, whose text the tests compare.
 */
#include <gtest/gtest.h>

#include "core_msg.h"
#include "khd_database_utils_sys.h"
#include "khd_design_fixture.h"
#include "testkit.h"

// Gives the tests a way to switch off the contract check of a checker that looks at a design left
// broken on purpose.
class KHD_DESIGN_TEST_ACCESS {
  public:
    static void disable(KHD_PARTITION_CREATOR_POST_COND_CHECKER& checker) {
        checker.disable_contract_check_for_testing_purposes();
    }
};

namespace khd_design_test {

class KhdDesign : public KHD_DESIGN_FIXTURE {};

// Looks for a collected debug line whose whole text is equal; a line that merely contains the text
// does not count.
bool debug_line_written(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

TEST_F(KhdDesign, TheRootPartitionAnswersToBarAndEmptyPath) {
    start();
    // No root exists until the flat block is loaded, and the error names the missing partition by
    // the root's path, the bar.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->get_top_partition()), "Couldn't find partition: |");
    ASSERT_TRUE(m_design->load_flat_block("synthesized", false));
    KHD_PARTITION& root = m_design->get_top_partition();
    EXPECT_EQ(root.get_id(), 0);
    EXPECT_EQ(root.get_partition_name(), "root_partition");
    EXPECT_EQ(root.get_vlnv().library, "top");
    EXPECT_TRUE(m_design->is_partition("|"));
    EXPECT_TRUE(m_design->is_partition(""));
    // The explicit std::string picks the lookup by path; the other overloads take an ID or an
    // instance name.
    EXPECT_EQ(&m_design->get_partition(std::string("")), &root);
    EXPECT_EQ(m_design->get_num_partitions(), 1u);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->get_partition(std::string("nope"))),
              "Couldn't find partition: nope");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->get_partition(7)), "Couldn't find partition with ID: 7");
    // A second load would create the root again at a path already taken, so it stops on the same
    // condition as creating any duplicate partition.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->load_flat_block("synthesized", false)), "!is_partition(iname)");
}

TEST_F(KhdDesign, AnInstanceFindsTheNearestEnclosingPartition) {
    start_loaded();
    KHD_PARTITION* b = add("a|b", "u_b");
    // Neither a|b|c|d nor a|b|c is a partition, so the search up the hierarchy ends at a|b.
    EXPECT_EQ(&m_design->get_partition(iname("a|b|c|d")), b);
    EXPECT_EQ(&m_design->get_partition(iname("a|b")), b);
    // The text a|bc begins with a|b but names a sibling, so the search has to go by hierarchy
    // level and not by string prefix. With no partition at a, the root answers.
    EXPECT_EQ(&m_design->get_partition(iname("a|bc")), &m_design->get_top_partition());
    EXPECT_EQ(&m_design->get_partition(iname("x")), &m_design->get_top_partition());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->create_partition(iname("a|b"), vlnv("again"))),
              "!is_partition(iname)");
}

TEST_F(KhdDesign, CreatingAnEnclosingPartitionAdoptsThePartitionsInsideIt) {
    start_loaded();
    add("x", "u_x");
    KHD_PARTITION* b = add("a|b", "u_b");
    add("y", "u_y");
    KHD_PARTITION* a = add("a", "u_a");
    // The root held u_x, u_b and u_y before. Creating a takes u_b out of that list and appends
    // u_a, while the other children keep their order.
    EXPECT_EQ(children_of(m_design->get_top_partition()), "u_x u_y u_a");
    EXPECT_EQ(children_of(*a), "u_b");
    EXPECT_EQ(b->get_parent(), a);
    // Ids follow creation, whatever the tree says.
    EXPECT_EQ(a->get_id(), 4);
    // With the root at 0, the partitions x, a|b, y and a take 1, 2, 3 and 4; being adopted does
    // not renumber a|b.
    EXPECT_EQ(m_design->get_partition(std::string("a|b")).get_id(), 2);
}

TEST_F(KhdDesign, RemovingAPartitionHandsItsChildrenToItsParent) {
    start_loaded();
    KHD_PARTITION* a = add("a", "u_a");
    add("a|b", "u_b");
    add("a|c", "u_c");
    add("z", "u_z");
    // The ID is read before the removal because later checks need it when the partition is gone.
    const int a_id = a->get_id();
    m_design->remove_partition(a_id);
    // Orphans are appended behind the children already there: u_a, u_z becomes u_z, u_b, u_c.
    EXPECT_EQ(children_of(m_design->get_top_partition()), "u_z u_b u_c");
    EXPECT_FALSE(m_design->has_partition(a_id));
    EXPECT_FALSE(m_design->is_partition("a"));
    // Only the parent of a|b changed; its path did not, so instances below it still resolve to it.
    EXPECT_EQ(&m_design->get_partition(iname("a|b|q")), &m_design->get_partition(std::string("a|b")));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->remove_partition(a_id)),
              "Couldn't find partition with ID: " + std::to_string(a_id));
    // The root has no parent that could take over its children, so it cannot be removed.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->remove_partition(0)),
              "Partition with ID 0 has no parent. Is it the root partition?");
}

TEST_F(KhdDesign, CreationWithoutAdoptionFailsTheCheckerWhenAnEnclosingPartitionComesLater) {
    start_loaded();
    // With only a|b present, the root is its right parent and the explicit check passes. Creating
    // a through the checker does not move a|b below it, so the contract breaks after the second
    // creation. The child list tested next shows that both partitions were made before the error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF({
                  KHD_PARTITION_CREATOR_POST_COND_CHECKER checker(*m_design);
                  checker.create_partition(iname("a|b"), vlnv("u_b"));
                  checker.check_contract();
                  checker.create_partition(iname("a"), vlnv("u_a"));
              }),
              "check_contract_no_throw()");
    EXPECT_EQ(children_of(m_design->get_top_partition()), "u_b u_a");
    EXPECT_TRUE(debug_line_written("partition u_b actual parent is different from the parent of record!"));

    // A fresh checker that created nothing fails as well, because the contract is about the state
    // of the whole design.
    KHD_PARTITION_CREATOR_POST_COND_CHECKER checker(*m_design);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(checker.check_contract()), "check_contract_no_throw()");
    // The design still breaks the contract here, so the check is switched off before the checker
    // goes out of scope.
    KHD_DESIGN_TEST_ACCESS::disable(checker);
}

TEST_F(KhdDesign, DiscoveryCreatesPartitionsInPathOrderWithTheirAssignedVlnv) {
    // The assignments are listed as z, a|b, a, so the IDs expected below (a 1, a|b 2, z 3) can
    // only come from sorting by path.
    start_loaded(
        "set_instance_assignment -name PARTITION \"vend/lib/u_z/2.0/placed\" -to z\n"
        "set_instance_assignment -name PARTITION u_b -to \"a|b\"\n"
        "set_instance_assignment -name PARTITION u_a -to a\n");
    EXPECT_TRUE(m_design->discover_partitions(flat()));
    ASSERT_EQ(m_design->get_num_partitions(), 4u);
    std::string order;
    for (const KHD_PARTITION& partition : std::as_const(*m_design).get_partitions())
        order += std::to_string(partition.get_id()) + ":" + partition.get_partition_name() + " ";
    EXPECT_EQ(order, "0:root_partition 1:u_a 2:u_b 3:u_z ");
    const KHD_PARTITION& z = m_design->get_partition(std::string("z"));
    // The first four fields of the assignment value form the VLNV; the fifth, "placed", is the
    // first snapshot checked further down.
    EXPECT_EQ(z.get_vlnv(), KDB_VLNV("vend", "lib", "u_z", "2.0"));
    EXPECT_EQ(m_design->get_partition(std::string("a")).get_vlnv(), vlnv("u_a"));
    EXPECT_EQ(children_of(m_design->get_partition(std::string("a"))), "u_b");
    EXPECT_EQ(m_design->get_first_snapshot(z), KHD_SNAPSHOT(KHD_SNAPSHOT::PLACED));
    // An assignment that gives just a block name records no first snapshot, so NONE comes back.
    EXPECT_EQ(m_design->get_first_snapshot(m_design->get_partition(std::string("a"))),
              KHD_SNAPSHOT(KHD_SNAPSHOT::NONE));

    // A second discovery creates nothing new.
    EXPECT_TRUE(m_design->discover_partitions(flat()));
    EXPECT_EQ(m_design->get_num_partitions(), 4u);
}

// The first snapshot of a discovered partition is read back where it was recorded, also when the
// instance's path differs between the path formats.
TEST_F(KhdDesign, DiscoveredFirstSnapshotReadsBackWhenPathFormatsDiffer) {
    start_loaded("set_instance_assignment -name PARTITION \"_compiler/top/u_z/1.0/final\" -to z\n");
    // The assignment targets z, but format 1 now calls the same instance z_one, and the partition
    // is found under that path. A read that used the wrong format would miss the recorded
    // snapshot.
    iname("z")->set_hpath_name(HDB_HPATH_FORMAT_1, "z_one");
    EXPECT_TRUE(m_design->discover_partitions(flat()));
    const KHD_PARTITION& z = m_design->get_partition(std::string("z_one"));
    EXPECT_EQ(m_design->get_first_snapshot(z), KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED));
}

TEST_F(KhdDesign, AUserPartitionWithAnIllegalNameIsNotCreated) {
    start_loaded("set_instance_assignment -name PARTITION 9lives -to w\n");
    TK_MESSAGES messages;
    // The name starts with a digit. The user gets message 18820 first, and then discovery stops
    // because the child partition was not created.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->discover_partitions(flat())),
              "Child partition (w) fails to be created?!");
    ASSERT_EQ(messages.count(18820), 1u);
    EXPECT_EQ(messages.with_id(18820).front().text, "Illegal partition name \"9lives\".");
}

TEST(KhdPartitionName, LengthAndCharacterRulesBothReport) {
    struct CASE {
        std::string name;
        bool valid;
        // One message is expected for each broken rule: a 9 followed by 128 letters has a bad
        // first character and is 129 characters long, so it gives two.
        size_t messages;
    } cases[] = {{"u_core1", true, 0},
                 {"U", true, 0},
                 {"_u", false, 1},
                 {"u-1", false, 1},
                 {"", false, 1},
                 {std::string(128, 'a'), true, 0},
                 {std::string(129, 'a'), false, 1},
                 {"9" + std::string(128, 'a'), false, 2}};
    for (const CASE& c : cases) {
        // A new collector for each row keeps the count from including messages of earlier rows.
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_DATABASE_UTILS::valid_partition_name(c.name, false), c.valid) << c.name;
        EXPECT_EQ(messages.size(), c.messages) << c.name;
    }
    TK_MESSAGES messages;
    // Passing true changes the message to a warning, but the name is still reported as invalid.
    EXPECT_FALSE(KHD_DATABASE_UTILS::valid_partition_name(std::string(129, 'b'), true));
    ASSERT_EQ(messages.count(18977), 1u);
    EXPECT_EQ(messages.all().front().type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(messages.all().front().text, "The length of the partition name \"" + std::string(129, 'b') +
                                               "\" exceeds maximum allowed length 128 characters.");
    // With the length check switched off, the same name of 129 characters is accepted.
    TK_INI_SCOPE ini({{"khd_enable_partition_name_length_check", "off"}});
    EXPECT_TRUE(KHD_DATABASE_UTILS::valid_partition_name(std::string(129, 'b'), false));
}

TEST_F(KhdDesign, PartitionsAreFoundByBlockName) {
    start_loaded();
    KHD_PARTITION* a = add("a", "u_a");
    add("b", "u_a");
    ASSERT_TRUE(m_design->get_partition_by_block_name("u_a"));
    // Partitions a and b share the block name u_a; the one created first is returned.
    EXPECT_EQ(&*m_design->get_partition_by_block_name("u_a"), a);
    EXPECT_FALSE(m_design->get_partition_by_block_name("u_none"));
    EXPECT_TRUE(debug_line_written("Couldn't find partition with block name \"u_none\"."));
}

// An unloaded design has no model linker left: relinking a partition name that the flat block lacks
// stops on it rather than using the released one.
TEST_F(KhdDesign, RelinkingToTheFlatBlockAfterAnUnloadStopsOnTheMissingLinker) {
    start();
    KHD_PARTITION* root = KHD_TEST::create_design_models(
        *m_design, KDB_VLNV("_compiler", "top", "top", "1.0"), KHD_SNAPSHOT::SYNTHESIZED);
    HDB_INSTANCE_NAME* name = KHD_TEST::create_name(&root->get_hdb(), "u1", "", "", nullptr);
    ASSERT_NE(KHD_TEST::create_partition(*m_design, name, vlnv("u_1"), *root), nullptr);
    // The flat block's names outlive the unload, as when the snapshot owns them.
    KDB_STATE& flat_state = *m_design->get_flat().get_kdb_state();
    KDB_MODEL* names = flat_state.get_model("names");
    // The names model leaves the state before the unload and goes back after it, so relinking
    // still has flat names to search and gets as far as needing the linker.
    ASSERT_TRUE(flat_state.clear_models_by_filter("names"));
    m_design->get_db_utils().unload_design();
    flat_state.put_model(names);
    ASSERT_EQ(m_design->get_db_utils().get_model_linker(), nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_design->relink_partition_names_to_flat()), "model_linker");
}

// Partition names move into the flat namespace and back into their parents' namespaces.
TEST_F(KhdDesign, PartitionNamesAreRelinkedToTheFlatBlockAndBack) {
    start();
    KHD_PARTITION* root = KHD_TEST::create_design_models(
        *m_design, KDB_VLNV("_compiler", "top", "top", "1.0"), KHD_SNAPSHOT::SYNTHESIZED);
    HDB_INSTANCE_NAME* name = KHD_TEST::create_name(&root->get_hdb(), "u1", "", "", nullptr);
    KHD_PARTITION* child = KHD_TEST::create_partition(*m_design, name, vlnv("u_1"), *root);
    ASSERT_EQ(child->get_instance_name()->get_namespace(), &root->get_hdb());

    m_design->relink_partition_names_to_flat();
    // The child now points at a name in the flat block's namespace that has the same short path,
    // u1.
    EXPECT_EQ(child->get_instance_name()->get_namespace(), &flat());
    EXPECT_EQ(child->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), "u1");
    // The root has no u1-like path to look up; it is tied to the root name of the flat block.
    EXPECT_EQ(root->get_instance_name(), flat().get_root());

    m_design->relink_partition_names_to_parent();
    // Compares pointers: the way back must restore the original name object, not an equal one.
    EXPECT_EQ(child->get_instance_name(), name);
}

}  // namespace khd_design_test
