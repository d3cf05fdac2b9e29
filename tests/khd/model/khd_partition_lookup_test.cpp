/*
 * Tests the functions that move between paths, instance names, regions and partitions: finding the
 * partition that holds a path, common ancestors, the black box that stands for a child in its
 * parent's netlist, and aliases across namespaces. Most tests share a small tree in which a holds
 * b, and c is a sibling of a. Validation of black boxes does nothing in unit-test mode, so it has
 * a fixture of its own that builds the design without that mode. Cases that break a precondition
 * are checked by the text of the internal error they raise.
 */
#include <gtest/gtest.h>

#include <string>

#include "khd_design_utils_sys.h"
#include "khd_partition_fixture.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace khd_partition_lookup_test {

class KhdPartitionLookup : public KHD_UTILS_DESIGN {
  protected:
    // a { b }, c: each with one more instance of its own.
    void build_tree() {
        // The base class builds the partitions; the instances added after it are plain ones
        // without a partition, so that lookups must fall back to the partition around them.
        KHD_UTILS_DESIGN::build_tree();
        m_a->get_hdb().get_root()->create_child("x")->create_child("y");
        m_b->get_hdb().get_root()->create_child("q");
    }
    // Turns the optional reference into a pointer, so that a failed lookup can be compared with
    // nullptr.
    KHD_PARTITION* found(const std::string& hpath) {
        boost::optional<KHD_PARTITION&> partition = KHD_UTILS::find_partition(*m_design, hpath);
        return partition ? &*partition : nullptr;
    }
};

// The same design set up by hand, outside unit-test mode (which the design fixture turns on for
// good): the root debug-initialised on the project, the design registered under the empty name.
class KhdBlackboxValidation : public KHD_TEST_PROJECT {
  protected:
    // The order matters: the project must be open before the root is initialised on it, and the
    // root must be initialised before the design is created. The reset clears what an earlier test
    // in the same process may have left in the shared root.
    void SetUp() override {
        KHD_TEST_PROJECT::SetUp();
        write_project();
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        ASSERT_EQ(acf->open_project(m_folder.string(), "proj", "top"), ACF_MANAGER::LEGAL);
        KHD_ROOT::get().reset();
        ASSERT_TRUE(KHD_ROOT::get().debug_initialize("top", project_dir()));
        m_design = KHD_ROOT::get().create_design("");
        m_root = KHD_TEST::create_design_models(*m_design, KDB_VLNV("_compiler", "top", "u_top", "1.0"),
                                                KHD_SNAPSHOT::SYNTHESIZED);
    }
    // Undoes SetUp in reverse: the design goes before the root that holds it, and the project is
    // closed last.
    void TearDown() override {
        KHD_ROOT::get().destroy_design("");
        KHD_ROOT::get().reset();
        ACF_MANAGER::get_acf_manager()->close_project();
        KHD_TEST_PROJECT::TearDown();
    }
    // The instance is created in the parent's namespace, since that is where the child's instance
    // name lives; the partition has a namespace of its own below it.
    KHD_PARTITION& child(KHD_PARTITION& parent, const std::string& name) {
        return *KHD_TEST::create_partition(*m_design, parent.get_hdb().get_root()->create_child(name),
                                           KDB_VLNV("_compiler", "top", "u_" + name, "1.0"), parent);
    }
    // Adds a black box at an instance that has no partition, creating the path inside the
    // partition's own namespace on the way. Validation must object to such an atom.
    static CDB_ATOM_NODE* stray_blackbox(KHD_PARTITION& partition, const std::string& path) {
        CDB_ATOM_NODE* bb = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false);
        KHD_TEST::add_new_atom(
            &partition.get_netlist(), bb,
            partition.get_hdb().get_root()->find_in_descendants(path, true, HDB_SCOPE_LOCAL));
        return bb;
    }

    KHD_DESIGN* m_design = nullptr;
    KHD_PARTITION* m_root = nullptr;
};

// A path belongs to the deepest partition on its way down, but every level must exist: a|x|y gives
// a, while a|x|y|z gives nothing instead of falling back to a. Likewise q exists below b only, so
// a|q is not found.
TEST_F(KhdPartitionLookup, FindsThePartitionHoldingAPath) {
    build_tree();
    EXPECT_EQ(found("a"), m_a);
    EXPECT_EQ(found("a|b"), m_b);
    EXPECT_EQ(found("|"), m_root);
    EXPECT_EQ(found("a|x"), m_a);
    EXPECT_EQ(found("a|x|y"), m_a);
    EXPECT_EQ(found("a|b|q"), m_b);
    EXPECT_EQ(found("a|q"), nullptr);
    EXPECT_EQ(found("nope"), nullptr);
    EXPECT_EQ(found("a|x|y|z"), nullptr);
}

// A partition counts as its own ancestor, so a and b meet in a, and b with itself gives b. b and c
// share only the root. The argument order does not matter, and a null on either side gives null.
TEST_F(KhdPartitionLookup, CommonAncestorAndDepth) {
    build_tree();
    using KHD_UTILS::get_lowest_common_ancestor_partition;
    EXPECT_EQ(get_lowest_common_ancestor_partition(nullptr, m_a), nullptr);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_b, nullptr), nullptr);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_a, m_b), m_a);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_b, m_a), m_a);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_b, m_b), m_b);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_b, m_c), m_root);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_a, m_c), m_root);
    EXPECT_EQ(get_lowest_common_ancestor_partition(m_root, m_b), m_root);
    EXPECT_EQ(KHD_UTILS::get_partition_depth(*m_root), 0);
    EXPECT_EQ(KHD_UTILS::get_partition_depth(*m_a), 1);
    EXPECT_EQ(KHD_UTILS::get_partition_depth(*m_b), 2);
}

// Two partitions without a common root break the precondition, which must raise an error rather
// than return null. The first pair starts at different depths, deep being two levels below one and
// leaf one level below other; the second pair are both tops, with nowhere left to climb.
TEST(KhdPartitionTrees, CommonAncestorAcrossTwoTreesStops) {
    KHD_PARTITION_FIXTURE trees;
    KHD_PARTITION_IMPL* one = trees.add("one");
    KHD_PARTITION_IMPL* deep = trees.add("deep", trees.add("mid", one));
    KHD_PARTITION_IMPL* other = trees.add("other");
    KHD_PARTITION_IMPL* leaf = trees.add("leaf", other);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::get_lowest_common_ancestor_partition(deep, leaf)), "a");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::get_lowest_common_ancestor_partition(one, other)), "a");
}

// The black box is an atom of the parent's netlist that carries the child's instance name, so the
// search needs the parent partition as well as the name.
TEST_F(KhdPartitionLookup, BlackBoxOfAChildInItsParent) {
    build_tree();
    const CDB_ATOM_NODE* bb = KHD_UTILS::find_partition_blackbox_in_parent(m_b->get_instance_name(), m_a);
    ASSERT_NE(bb, nullptr);
    EXPECT_TRUE(bb->is_blackbox());
    EXPECT_EQ(bb->get_instance_name(), m_b->get_instance_name());
    EXPECT_EQ(bb->get_parent_netlist(), &m_a->get_netlist());
    // The child's own namespace root stands for the same instance.
    EXPECT_EQ(KHD_UTILS::find_partition_blackbox_in_parent(m_b->get_hdb().get_root(), m_a), bb);
    EXPECT_EQ(KHD_UTILS::find_partition_blackbox_in_parent(m_a->get_hdb().get_root(), m_root),
              KHD_UTILS::find_partition_blackbox_in_parent(m_a->get_instance_name(), m_root));
}

TEST_F(KhdPartitionLookup, ChildWithoutOrWithSeveralBlackBoxesStops) {
    build_tree();
    // A partition whose parent netlist has no black box for it.
    HDB_INSTANCE_NAME* d = m_a->get_hdb().get_root()->create_child("d");
    // Created directly on the design, without the step that would put a black box for d into a's
    // netlist.
    m_design->create_partition(d, vlnv("u_d"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::find_partition_blackbox_in_parent(d, m_a)),
              "Couldn't find blackbox in parent netlist with name a|d");

    // b already has its black box in a; a second atom under the same name makes the lookup
    // ambiguous, and it must stop rather than pick one.
    KHD_TEST::add_new_atom(&m_a->get_netlist(), CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false),
                           m_b->get_instance_name());
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_UTILS::find_partition_blackbox_in_parent(m_b->get_instance_name(), m_a)),
        "Found multiple blackboxes in parent netlist with name a|b");
}

// A partition boundary has two names for one instance: the root of a's namespace and the name a in
// the root partition. The search translates the first into the second, and returns a name
// unchanged when it is already in the target namespace.
TEST_F(KhdPartitionLookup, AliasesLiveInTheTargetNamespace) {
    build_tree();
    HDB_INSTANCE_NAME* x = m_a->get_hdb().get_root()->find_in_descendants("x", false, HDB_SCOPE_LOCAL);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(KHD_UTILS::find_alias_in_namespace(x, m_a->get_hdb()), x);
    EXPECT_EQ(KHD_UTILS::find_alias_in_namespace(m_a->get_hdb().get_root(), m_root->get_hdb()),
              m_a->get_instance_name());

    // Two ways to fail: q belongs to a namespace unrelated to the design and has no alias to find,
    // while x is a plain instance of a, so no name for it exists inside b.
    auto elsewhere = HDB_NAMESPACE::create("other", "zz");
    HDB_INSTANCE_NAME* stranger = elsewhere->get_root()->create_child("q");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::find_alias_in_namespace(stranger, m_a->get_hdb())),
              "Couldn't find alias for q in the parent partition \"a\"");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::find_alias_in_namespace(x, m_b->get_hdb())),
              "iname->get_namespace() == &target_namespace");
}

TEST_F(KhdBlackboxValidation, BlackBoxesWithoutAPartitionFailValidation) {
    // Once set, unit-test mode stays on for the process, so another test run earlier would make
    // validation pass without looking.
    if (KHD_UNIT_TEST::unit_test())
        GTEST_SKIP() << "needs a process outside unit-test mode (each CTest entry is one)";
    KHD_PARTITION& a = child(*m_root, "a");
    KHD_PARTITION& b = child(a, "b");
    // Black boxes that do have a partition are accepted, whether the walk starts at the root or at
    // a.
    EXPECT_TRUE(KHD_UTILS::validate_blackbox_partitions(*m_design, m_root));
    EXPECT_TRUE(KHD_UTILS::validate_blackbox_partitions(*m_design, &a));

    stray_blackbox(a, "x|y");
    stray_blackbox(b, "q");
    // Cleared just before the call, so that the lines collected below stem from that one
    // validation.
    msg_clear_debug_lines();
    EXPECT_FALSE(KHD_UTILS::validate_blackbox_partitions(*m_design, &a));
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.level == 2)
            lines.push_back(line.text);
    // Every offender is reported, in walk order: b's netlist right after b's black box.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Atom a|b|q is a CDB_ATOM_BLACKBOX but does not have an associated partition; nearest "
                  "partition is [a|b]",
                  "Atom a|x|y is a CDB_ATOM_BLACKBOX but does not have an associated partition; nearest "
                  "partition is [a]"}));
    // Starting at b is enough to fail because of its own stray atom at q; starting at the root
    // fails because the walk goes down into a and b.
    EXPECT_FALSE(KHD_UTILS::validate_blackbox_partitions(*m_design, &b));
    EXPECT_FALSE(KHD_UTILS::validate_blackbox_partitions(*m_design, m_root));
}

TEST_F(KhdPartitionLookup, ValidationIsSkippedInUnitTestMode) {
    build_tree();
    // Set explicitly, so that the test states its own precondition.
    KHD_UNIT_TEST::set_unit_test_mode();
    // The same kind of stray atom that fails validation in the other fixture; here the result must
    // still be true.
    KHD_TEST::add_new_atom(&m_a->get_netlist(), CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false),
                           m_a->get_hdb().get_root()->find_in_descendants("x", false, HDB_SCOPE_LOCAL));
    EXPECT_TRUE(KHD_UTILS::validate_blackbox_partitions(*m_design, m_a));
}

TEST_F(KhdPartitionLookup, PartitionOfAPlacementRegion) {
    build_tree();
    LREGION::MANAGER& regions = LREGION::MANAGER::get();
    // The region manager is shared by the whole process, so it is emptied before and after the
    // test.
    regions.destroy();
    const int whole = regions.create_region("|", LREGION::INVALID_ID, false);
    const int by_name = regions.create_region("a|b", whole, false);
    const int by_member = regions.create_region("region_c", whole, false);
    // No partition is called region_c, so the members decide. Both c and a are partitions; the one
    // listed first, c, is the answer.
    regions.get_region_for_update(by_member).members = {m_c->get_instance_name(), m_a->get_instance_name()};
    const int by_plain_member = regions.create_region("region_x", whole, false);
    // x lies inside a but is not the instance of a partition, so the region gets none: members are
    // not resolved to the partition around them.
    regions.get_region_for_update(by_plain_member).members = {
        m_a->get_hdb().get_root()->find_in_descendants("x", false, HDB_SCOPE_LOCAL)};
    const int empty = regions.create_region("no_partition", whole, false);

    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, whole), m_root);
    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, by_name), m_b);
    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, by_member), m_c);
    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, by_plain_member), nullptr);
    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, empty), nullptr);
    // An id for which no region was created gives null, not an error.
    EXPECT_EQ(KHD_UTILS::get_partition_for_lregion(*m_design, 99), nullptr);
    regions.destroy();
}

TEST_F(KhdPartitionLookup, ReconfigurableKinds) {
    build();
    m_a = &child(*m_root, "a", "u_a");
    m_b = &child(*m_a, "b", "u_b");
    m_c = &child(*m_root, "c", "u_c");
    // The assignments go into the root's namespace because a and c have their instance names
    // there.
    HDB_NAMESPACE& names = m_root->get_hdb();
    names.set_option(*m_a->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    names.set_option(*m_c->get_instance_name(), ACF_VARIABLE_TYPE_RESERVED_CORE, "on");
    names.set_option(*m_c->get_instance_name(), ACF_VARIABLE_TYPE_EMPTY, "on");

    // Containment includes the partition itself and looks upwards: a is PR, and b counts through a
    // without an assignment of its own. c counts because a reserved core is reconfigurable too.
    // Null is accepted and is contained by nothing.
    EXPECT_TRUE(KHD_UTILS::is_contained_by_pr_partition(m_a));
    EXPECT_TRUE(KHD_UTILS::is_contained_by_pr_partition(m_b));
    EXPECT_TRUE(KHD_UTILS::is_contained_by_pr_partition(m_c));
    EXPECT_FALSE(KHD_UTILS::is_contained_by_pr_partition(m_root));
    EXPECT_FALSE(KHD_UTILS::is_contained_by_pr_partition(nullptr));
    // Stricter than containment: the partition must be PR itself and must not be a reserved core,
    // which leaves only a.
    EXPECT_TRUE(KHD_UTILS::is_non_cots_pr_partition(*m_a));
    EXPECT_FALSE(KHD_UTILS::is_non_cots_pr_partition(*m_c));
    EXPECT_FALSE(KHD_UTILS::is_non_cots_pr_partition(*m_b));
    EXPECT_EQ(KHD_UTILS::get_non_cots_pr_partitions(*m_design), std::vector<const KHD_PARTITION*>{m_a});
    EXPECT_TRUE(KHD_UTILS::partition_is_empty(*m_c));
    EXPECT_FALSE(KHD_UTILS::partition_is_empty(*m_a));

    // The answers follow the current options: without the assignment on a, b loses its containment
    // as well.
    names.remove_option(*m_a->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    EXPECT_TRUE(KHD_UTILS::get_non_cots_pr_partitions(*m_design).empty());
    EXPECT_FALSE(KHD_UTILS::is_contained_by_pr_partition(m_b));
}

TEST_F(KhdPartitionLookup, BbicStatesMarkTheDesign) {
    build_tree();
    EXPECT_FALSE(KHD_UTILS::has_bbic_partitions(*m_design));
    // One state on one partition, here two levels down, is enough to mark the whole design.
    m_b->create_state(KHD_PARTITION::BBIC);
    EXPECT_TRUE(KHD_UTILS::has_bbic_partitions(*m_design));
}

}  // namespace khd_partition_lookup_test
