/*
 * Checks the walks over a partition tree, the limits and equality of their iterators, and the
 * accessors to neighbouring partitions. Tests share one five-node tree, built anew for each of
 * them, and expected walks are written as lists of partition names. A tree walk starts with the
 * partition itself, a sub-tree walk leaves it out, and a child walk stays one level below.
 * Stepping or reading past the end, like asking for a neighbour that does not exist, is an
 * internal error with a fixed text.
 */
#include <gtest/gtest.h>

#include <utility>

#include "khd_partition_fixture.h"
#include "testkit.h"

namespace khd_partition_tree_test {

using NAMES = std::vector<std::string>;

// R{A{A1,A2},B}
class KhdPartitionTree : public ::testing::Test {
  protected:
    // Declaration order is construction order: a parent must be declared before its children, and
    // siblings appear in walks in the order they are added.
    KHD_PARTITION_FIXTURE m_tree;
    KHD_PARTITION_IMPL* r = m_tree.add("R");
    KHD_PARTITION_IMPL* a = m_tree.add("A", r);
    KHD_PARTITION_IMPL* a1 = m_tree.add("A1", a);
    KHD_PARTITION_IMPL* a2 = m_tree.add("A2", a);
    KHD_PARTITION_IMPL* b = m_tree.add("B", r);
};

TEST_F(KhdPartitionTree, WalksVisitPartitionsInPreOrder) {
    struct CASE {
        KHD_PARTITION* start;
        NAMES tree, sub_tree, children;
    };
    // From A, the tree walk gives A, A1, A2 and the sub-tree walk A1, A2; B is never reached,
    // because a walk stays below its start. For R the children are A and B only, without the
    // grandchildren.
    const CASE cases[] = {
        {r, {"R", "A", "A1", "A2", "B"}, {"A", "A1", "A2", "B"}, {"A", "B"}},
        {a, {"A", "A1", "A2"}, {"A1", "A2"}, {"A1", "A2"}},
        {a1, {"A1"}, {}, {}},
        {b, {"B"}, {}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.start->get_partition_name());
        const KHD_PARTITION& constant = *c.start;
        // Every walk is taken through both the mutable and the const interface, since each has its
        // own iterators.
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(c.start->tree()), c.tree);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(constant.tree()), c.tree);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(c.start->sub_tree()), c.sub_tree);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(constant.sub_tree()), c.sub_tree);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(c.start->children()), c.children);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(
                      boost::make_iterator_range(constant.cbegin_child(), constant.cend_child())),
                  c.children);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(
                      boost::make_iterator_range(constant.cbegin_tree(), constant.cend_tree())),
                  c.tree);
        EXPECT_EQ(KHD_PARTITION_FIXTURE::names(
                      boost::make_iterator_range(constant.cbegin_sub_tree(), constant.cend_sub_tree())),
                  c.sub_tree);
        // Without children the sub-tree walk is empty from the start: its begin already equals its
        // end.
        EXPECT_EQ(c.start->begin_sub_tree() == c.start->end_sub_tree(), c.children.empty());
    }
}

TEST_F(KhdPartitionTree, WalkedPartitionsAreTheTreeNodesThemselves) {
    std::vector<KHD_PARTITION*> visited;
    for (KHD_PARTITION& partition : r->tree())
        visited.push_back(&partition);
    // Comparing pointers instead of names proves that the iterator yields the nodes and not copies
    // of them.
    EXPECT_EQ(visited, (std::vector<KHD_PARTITION*>{r, a, a1, a2, b}));
}

TEST_F(KhdPartitionTree, PastTheEndIsAnInternalError) {
    auto it = r->begin_tree();
    // The tree has five partitions, so five steps from R land exactly on the end and the next one
    // is an error.
    for (int step = 0; step < 5; ++step)
        ++it;
    EXPECT_TRUE(it == r->end_tree());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(++it), "Increment operator called on past-the-end iterator!");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(*it), "!m_level_iters.empty()");
    // A1 is a leaf, so this iterator is at its end from the beginning and even the first step
    // fails.
    auto sub = a1->begin_sub_tree();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(++sub), "Increment operator called on past-the-end iterator!");

    // Child iterators keep a single sibling pointer instead of levels, so reading and stepping
    // fail on the same condition.
    auto child = r->end_child();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(*child), "m_current_sibling != nullptr");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(++child), "m_current_sibling != nullptr");
}

TEST_F(KhdPartitionTree, TreeIteratorsCompareByPendingStartAndLevels) {
    auto first = r->begin_tree();
    auto second = r->begin_tree();
    EXPECT_TRUE(first == second);
    ++first;
    EXPECT_FALSE(first == second);
    ++second;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(&*first, a);
    // Same partition reached from a tree walk and a sub-tree walk: same levels, equal.
    EXPECT_TRUE(first == r->begin_sub_tree());
    // Both iterators stand on A, yet they differ: the tree walk from A has not left its start,
    // while the other reached A as a child of R. Equality therefore compares the position within a
    // walk, not the partition.
    EXPECT_FALSE(a->begin_tree() == r->begin_sub_tree());
}

TEST_F(KhdPartitionTree, NavigationQueriesAndCheckedReferences) {
    const KHD_PARTITION& const_a2 = *a2;
    EXPECT_EQ(&a2->get_prev_sibling_ref(), a1);
    EXPECT_EQ(&const_a2.get_prev_sibling_ref(), a1);
    EXPECT_EQ(&a1->get_next_sibling_ref(), a2);
    EXPECT_EQ(&a->get_parent_ref(), r);
    EXPECT_EQ(&std::as_const(*a).get_parent_ref(), r);
    EXPECT_EQ(&r->get_first_child_ref(), a);
    EXPECT_EQ(&r->get_last_child_ref(), b);
    EXPECT_EQ(&std::as_const(*a).get_last_child_ref(), a2);

    // The checked references fail instead of returning null. A caller must first ask the query
    // named in the condition.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(a1->get_prev_sibling_ref()), "has_prev_sibling()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(std::as_const(*a1).get_prev_sibling_ref()), "has_prev_sibling()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(b->get_next_sibling_ref()), "has_next_sibling()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(r->get_parent_ref()), "has_parent()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(a1->get_first_child_ref()), "has_children()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(std::as_const(*b).get_last_child_ref()), "has_children()");

    // A second tree supplies the case missing in the first: Y is a child and a leaf but has no
    // siblings.
    KHD_PARTITION_FIXTURE other;
    KHD_PARTITION_IMPL* x = other.add("X");
    KHD_PARTITION_IMPL* only = other.add("Y", x);
    struct CASE {
        const KHD_PARTITION* partition;
        bool top, leaf, siblings;
    };
    const CASE cases[] = {{r, true, false, false}, {a, false, false, true}, {a1, false, true, true},
                          {b, false, true, true},  {x, true, false, false}, {only, false, true, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.partition->get_partition_name());
        EXPECT_EQ(c.partition->is_top(), c.top);
        EXPECT_EQ(c.partition->has_parent(), !c.top);
        EXPECT_EQ(c.partition->is_leaf(), c.leaf);
        EXPECT_EQ(c.partition->has_children(), !c.leaf);
        EXPECT_EQ(c.partition->has_siblings(), c.siblings);
    }
}

}  // namespace khd_partition_tree_test
