/*
 * Checks the queries that read two partition settings, PR and REUSE, from a tree of namespaces.
 * HIERARCHY builds the tree, its set helper puts a setting on a namespace's root node, and the
 * queries then look at that partition itself, upwards to the nearest marked ancestor, or downwards
 * at the partitions below. Later queries see a new setting at once, so some tests change it
 * between checks. Either setting makes a partition recompilable, but only PR asks for masks.
 */
#include <gtest/gtest.h>

#include "kpr_assignments_sys.h"
#include "store_hdb.h"
#include "testkit.h"

using namespace KPR::ASSIGNMENTS;

namespace kpr_assignments_test {

constexpr auto PR = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;
constexpr auto REUSE = ACF_VARIABLE_TYPE_RESERVED_CORE;

// top { a { a1 { a1x } }, b }: one namespace per partition.
struct HIERARCHY {
    // The members are initialised in the order they are declared and the later ones use earlier
    // ones, so top must stay first and a parent before its children.
    std::unique_ptr<HDB_NAMESPACE> top = HDB_NAMESPACE::create("rev", "top");
    HDB_NAMESPACE* a = top->create_child_namespace(top->get_root()->create_child("a"));
    HDB_NAMESPACE* a1 = a->create_child_namespace(a->get_root()->create_child("a1"));
    HDB_NAMESPACE* a1x = a1->create_child_namespace(a1->get_root()->create_child("x"));
    HDB_NAMESPACE* b = top->create_child_namespace(top->get_root()->create_child("b"));

    static void set(HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable, const char* value) {
        ns->set_option(*ns->get_root(), variable, value);
    }
};

// A setting of "off" counts the same as an absent one, and PR wins when both are on. With PR "off"
// and REUSE "on", partition a is recompilable, its kind is "Root Partition Reuse", and top needs
// no masks. With neither on, asking for the kind is an internal error.
TEST(KprAssignments, KindFromTheTwoSettings) {
    struct CASE {
        const char* pr;     // value of 1809, nullptr when absent
        const char* reuse;  // value of 1810, nullptr when absent
        bool recompilable;
        const char* kind;  // nullptr: internal error
        bool counts_for_masks;
    };
    const CASE cases[] = {
        {"on", "on", true, "Partial Reconfiguration", true},
        {"off", "on", true, "Root Partition Reuse", false},
        {nullptr, "on", true, "Root Partition Reuse", false},
        {"on", nullptr, true, "Partial Reconfiguration", true},
        {"off", "off", false, nullptr, false},
        {nullptr, nullptr, false, nullptr, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("1809=") + (c.pr ? c.pr : "-") + " 1810=" + (c.reuse ? c.reuse : "-"));
        HIERARCHY h;
        if (c.pr)
            HIERARCHY::set(h.a, PR, c.pr);
        if (c.reuse)
            HIERARCHY::set(h.a, REUSE, c.reuse);

        EXPECT_EQ(is_root_recompilable_partition(*h.a->get_root()), c.recompilable);
        EXPECT_EQ(expects_wireluts_in_child_partition(*h.a), c.recompilable);
        EXPECT_EQ(has_recompilable_sub_partitions(*h.top), c.recompilable);
        EXPECT_EQ(is_mask_generation_required(*h.top), c.counts_for_masks);
        if (c.kind)
            EXPECT_EQ(get_recompilable_partition_type(*h.a), c.kind);
        else
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_recompilable_partition_type(*h.a)),
                      "Expected PR or COTS partition");
    }
}

TEST(KprAssignments, NearestRecompilableAncestor) {
    HIERARCHY h;
    HIERARCHY::set(h.a, PR, "on");

    EXPECT_EQ(get_root_recompilable_partition(*h.a), h.a);    // itself
    EXPECT_EQ(get_root_recompilable_partition(*h.a1x), h.a);  // an ancestor two levels up
    EXPECT_EQ(get_root_recompilable_partition(*h.b), nullptr);
    EXPECT_EQ(get_root_recompilable_partition(*h.top), nullptr);
    EXPECT_TRUE(is_in_recompilable_partition(*h.a1));
    EXPECT_FALSE(is_in_recompilable_partition(*h.b));

    // Both a and a1 are now marked; the climb from a1x meets a1 first and stops there.
    HIERARCHY::set(h.a1, REUSE, "on");
    EXPECT_EQ(get_root_recompilable_partition(*h.a1x), h.a1);  // the nearest one wins
}

TEST(KprAssignments, SubPartitionAndMaskQueriesSkipTheNamespaceItself) {
    HIERARCHY h;
    HIERARCHY::set(h.a, PR, "on");
    EXPECT_FALSE(has_recompilable_sub_partitions(*h.a));
    EXPECT_FALSE(is_mask_generation_required(*h.a));
    EXPECT_TRUE(has_recompilable_sub_partitions(*h.top));
    EXPECT_TRUE(is_mask_generation_required(*h.top));
}

TEST(KprAssignments, PrBelowRootReuseStillRequiresMasks) {
    HIERARCHY h;
    HIERARCHY::set(h.a, REUSE, "on");
    EXPECT_TRUE(has_recompilable_sub_partitions(*h.top));
    EXPECT_FALSE(is_mask_generation_required(*h.top));

    // Finding this needs a search that goes on below a, which is recompilable but does not ask for
    // masks; stopping at the first recompilable partition would miss it.
    HIERARCHY::set(h.a1x, PR, "on");  // two levels below the root-reuse partition
    EXPECT_TRUE(is_mask_generation_required(*h.top));
    EXPECT_TRUE(is_mask_generation_required(*h.a));
}

TEST(KprAssignments, NoPartitionExpectsWireLutsInItsParent) {
    HIERARCHY h;
    HIERARCHY::set(h.a, PR, "on");
    HIERARCHY::set(h.b, REUSE, "on");
    // The answer is false for marked partitions, for those nested in one and for the unmarked top.
    for (const HDB_NAMESPACE* ns : {h.top.get(), h.a, h.a1, h.a1x, h.b})
        EXPECT_FALSE(expects_wireluts_in_parent_partition(*ns));
}

}  // namespace kpr_assignments_test
