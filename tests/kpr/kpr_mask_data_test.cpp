/*
 * Tests what happens to a gid in the route mask when it is added to a region while another may
 * already be held, and how the data record pairs CRF nodes with stitched nodes. SetUp gives each
 * test a fresh device with four routing elements in one row, a small region tree and a record
 * built over empty networks. Tests then change the mask, the lower bounds or the networks, and
 * build again where the record has to take in new trees. Expected internal errors are compared by
 * their text.
 */
#include <gtest/gtest.h>

#include "kpr_mask_fixture.h"

using namespace kpr_mask_test;
using KPR::MASK::ASSIGNMENT_POLICY;
using LREGION::BOX;

namespace kpr_mask_data_test {

// Regions: root "|" over the whole 8 x 4 grid; PR "a" (x 0-3) holding PR "a1" (x 0-1) holding PR
// "a11" (x 0); PR "b" (x 4-7).
class KprMaskData : public KprMaskTest {
  protected:
    // The order matters: die() makes the builder that add() uses, install() makes the built die
    // current, and make_run() reads that current device. The regions are created before
    // make_run(), whose region map is constructed from the region manager.
    void SetUp() override {
        KprMaskTest::SetUp();
        die(8, 4);
        for (int i = 0; i < 4; ++i)
            gids.push_back(add(283, i, 0));
        install(FAMILY_48);
        // Box corners are inclusive: (0, 0) to (7, 3) covers all 8 x 4 locations. The parent of -1
        // makes this the root, and it is the one region here that is not PR.
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        a = region("a", root, true, BOX(0, 0, 3, 3));
        a1 = region("a1", a, true, BOX(0, 0, 1, 3));
        a11 = region("a11", a1, true, BOX(0, 0, 0, 3));
        b = region("b", root, true, BOX(4, 0, 7, 3));
        make_run().build();
    }
    // Fetched anew on each call, because run->build() replaces the record and would leave a kept
    // reference dangling.
    KPR::MASK::DATA& data() { return *run->data; }

    std::vector<unsigned> gids;
    int root = -1, a = -1, a1 = -1, a11 = -1, b = -1;
};

// n is the region being added and e the one already held; swapping them would still compile, as
// both pairs have the same types.
std::string conflict_text(unsigned gid, const std::string& element, int n, const std::string& n_name, int e,
                          const std::string& e_name) {
    return "KPR::add_node_gid_to_region failed to add gid (" + std::to_string(gid) + " " + element +
           ") to region (" + std::to_string(n) + " " + n_name +
           ") because it's already added to another incompatible region (" + std::to_string(e) + " " +
           e_name + ")";
}

TEST_F(KprMaskData, RegionPolicyTable) {
    struct CASE {
        const char* held;  // region names, "" for none
        const char* added;
        ASSIGNMENT_POLICY policy;
        const char* result;  // region name, or "conflict", or an internal error text
    };
    // The first policy number rules nested regions, the second unrelated ones. With a1 and a, in
    // either order, 2 ends at the ancestor a and 3 at the descendant a1, while 0 conflicts. With
    // 1, adding a1 conflicts if a is held but leaves the gid alone if the root is held. For the
    // unrelated a1 and b, a second number of 1 gives their common ancestor, the root.
    const CASE cases[] = {
        {"", "a", {0, 0, 2}, "a"},
        {"a", "a", {0, 0, 2}, "a"},
        {"a", "a", {3, 1, 1}, "a"},
        // the added region is an ancestor of the one held
        {"a1", "a", {0, 0, 2}, "conflict"},
        {"a1", "a", {1, 0, 2}, "conflict"},
        {"a1", "a", {2, 0, 2}, "a"},
        {"a1", "a", {3, 0, 2}, "a1"},
        {"a1", "a", {4, 0, 2}, "unhandled"},
        // the added region lies below the one held
        {"a", "a1", {0, 0, 2}, "conflict"},
        {"a", "a1", {1, 0, 2}, "conflict"},
        {"|", "a1", {1, 0, 2}, "|"},
        {"a", "a1", {2, 0, 2}, "a"},
        {"a", "a1", {3, 0, 2}, "a1"},
        {"a", "a1", {-1, 0, 2}, "unhandled"},
        // unrelated regions
        {"a1", "b", {2, 0, 2}, "conflict"},
        {"a1", "b", {2, 1, 2}, "|"},
        {"a11", "a1", {0, 2, 2}, "conflict"},  // nested: the unrelated rule does not apply
        {"a1", "b", {2, 2, 2}, "unhandled"},
    };
    // A name that matches none of the five regions gives -1, which the cases use for a gid with no
    // region held.
    auto id_of = [&](const std::string& name) {
        for (int id : {root, a, a1, a11, b})
            if (LREGION::UTIL::get_region_name(id) == name)
                return id;
        return -1;
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " <- " + c.added + " policy " +
                     std::to_string(c.policy.nested_conflict) + "," +
                     std::to_string(c.policy.unrelated_conflict));
        unsigned g = gids[0];
        // All cases share one gid, so the held region is written straight into the mask. The lower
        // bounds are cleared as well, because the unrelated rule records one that would otherwise
        // carry over into later cases.
        run->mask.set_region(g, id_of(c.held));
        data().m_cant_be_lower_than.clear();
        std::string result = c.result;
        if (result == "conflict" || result == "unhandled") {
            std::string expected = result == "unhandled" ? "unhandled"
                                                         : conflict_text(g, "E0", id_of(c.added), c.added,
                                                                         id_of(c.held), c.held);
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::add_node_gid_to_region(data(), g, id_of(c.added), c.policy)),
                      expected);
            continue;
        }
        KPR::add_node_gid_to_region(data(), g, id_of(c.added), c.policy);
        EXPECT_EQ(mask_of(g), id_of(result));
    }
}

TEST_F(KprMaskData, UnrelatedRegionsLeaveTheirCommonAncestorAsLowerBound) {
    unsigned g = gids[1];
    // b lies neither above nor below a1, so the second call lifts the gid to the root, their only
    // common ancestor, and records the root as the level below which the gid may not sink.
    KPR::add_node_gid_to_region(data(), g, a1, {2, 1, 2});
    KPR::add_node_gid_to_region(data(), g, b, {2, 1, 2});
    EXPECT_EQ(mask_of(g), root);
    ASSERT_EQ(data().m_cant_be_lower_than.count(g), 1u);
    EXPECT_EQ(data().m_cant_be_lower_than.at(g), root);
}

TEST_F(KprMaskData, LowerBoundRuleKeepsTheHeldRegion) {
    unsigned g = gids[2];
    run->mask.set_region(g, a);
    // Without a bound, nested rule 3 would move the gid down from a to a11, as the last step of
    // this test shows. With a1 as the bound, the gid stays at a.
    data().m_cant_be_lower_than[g] = a1;
    KPR::add_node_gid_to_region(data(), g, a11, {3, 0, 2});
    EXPECT_EQ(mask_of(g), a);
    // Adding the very region that is the bound is an internal error, unlike adding a11 below it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::add_node_gid_to_region(data(), g, a1, {3, 0, 2})),
              "cant_be_lower_than_id == -1");
    // A bound has to be a descendant of the held region; b is not below a, so the check fails.
    data().m_cant_be_lower_than[g] = b;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::add_node_gid_to_region(data(), g, a11, {3, 0, 2})),
              "cant_be_lower_than_id == -1 || LREGION::UTIL::region_is_descendant_of(cant_be_lower_than_id, "
              "used_region_id)");
    // An entry of -1 counts as no bound, so the move down to a11 goes through.
    data().m_cant_be_lower_than[g] = -1;
    KPR::add_node_gid_to_region(data(), g, a11, {3, 0, 2});
    EXPECT_EQ(mask_of(g), a11);
}

TEST_F(KprMaskData, InvalidRegionAndGidOutsideTheMaskAreInternalErrors) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::add_node_gid_to_region(data(), gids[0], -1, {2, 0, 2})),
              "region_id != LREGION::INVALID_ID");
    // Index 4 + 5 = 9 is well past the four elements that the mask covers.
    unsigned outside = DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(gids.size()) + 5);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::add_node_gid_to_region(data(), outside, a, {2, 0, 2})),
              "gid " + std::to_string(outside) + " lies outside the route mask of 4 routing elements");
}

TEST_F(KprMaskData, EmptyNetworksGiveEmptyMaps) {
    EXPECT_TRUE(data().m_atom_map.m_atoms.empty());
    EXPECT_TRUE(data().m_crf_map.m_crf_to_stitched_node_id.empty());
    EXPECT_EQ(data().m_root_region_id, root);
    // The mask is sized by the die's routing elements, not by the networks, so it has four entries
    // even here.
    EXPECT_EQ(run->mask.size(), 4u);
}

TEST_F(KprMaskData, CrfMapPairsRootsAndLeavesWithStitchedNodes) {
    // CRF tree gids[0] -> gids[1] -> (gids[2], gids[3]); the stitched network holds all four.
    auto index = [](unsigned gid) { return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid)); };
    // CRF nodes carry node ids while stitched nodes carry gids, hence index() on this side only.
    int r = run->crf.add_root(index(gids[0]));
    int mid = run->crf.add_child(r, index(gids[1]));
    int l1 = run->crf.add_child(mid, index(gids[2]));
    int l2 = run->crf.add_child(mid, index(gids[3]));
    int sr = run->stitched.add_root({0, 1000});  // an output port
    int s0 = run->stitched.add_child(sr, {static_cast<int>(gids[0]), -1});
    int s1 = run->stitched.add_child(s0, {static_cast<int>(gids[1]), -1});
    int s2 = run->stitched.add_child(s1, {static_cast<int>(gids[2]), -1});
    int s3 = run->stitched.add_child(s1, {static_cast<int>(gids[3]), -1});
    // The record from SetUp was built over empty networks; its CRF map takes in these trees only
    // through a new build.
    run->build();
    const auto& m = data().m_crf_map.m_crf_to_stitched_node_id;
    EXPECT_EQ(m.size(), 3u);  // the inner node is not entered
    EXPECT_EQ(m.at(r), s0);
    EXPECT_EQ(m.at(l1), s2);
    EXPECT_EQ(m.at(l2), s3);
    EXPECT_EQ(m.count(mid), 0u);

    // The leaf l2 loses its partner, so only two of the three gids can be paired and the size
    // check fails.
    run->stitched.remove(s3);
    // build() replaces the old record only once the new one is constructed, so without this reset
    // the old one would outlive the failing build.
    run->data.reset();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run->build()),
              "crf_gid_to_network_id.size() == m_crf_to_stitched_node_id.size()");
}

TEST_F(KprMaskData, CrfSubtreeStopsAtGlobalNodesOnlyForStaticNets) {
    auto index = [](unsigned gid) { return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid)); };
    int r = run->crf.add_root(index(gids[0]));
    run->crf.add_child(run->crf.add_child(r, index(gids[1])), index(gids[2]));
    // No rebuild is needed here: the record was given the address of run->crf and sees the nodes
    // added since. A rebuild after this line would leave the generator with a dangling pointer.
    RECORDING_GENERATOR generator(&data());
    // gids[0] is the root of the subtree, so with a third policy number of 1 the walk stops there,
    // before anything is assigned.
    data().m_global_nodes.insert(gids[0]);
    KPR::MASK::attribute_crf_subtree(data(), generator, r, KPR::MASK::STATIC_NETS, a, {2, 0, 1});
    EXPECT_TRUE(generator.calls.empty());
    // The stop at global nodes may be asked for with STATIC_NETS only; the same policy with
    // PR_NETS is an internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KPR::MASK::attribute_crf_subtree(data(), generator, r, KPR::MASK::PR_NETS, a, {2, 0, 1})),
              "type == STATIC_NETS");
    // Without the stop, the whole subtree in pre-order.
    KPR::MASK::attribute_crf_subtree(data(), generator, r, KPR::MASK::PR_NETS, a, {2, 0, 2});
    ASSERT_EQ(generator.calls.size(), 3u);
    EXPECT_EQ(generator.calls[0].first, gids[0]);
    EXPECT_EQ(generator.calls[2].first, gids[2]);
    EXPECT_EQ(mask_of(gids[2]), a);
}

}  // namespace kpr_mask_data_test
