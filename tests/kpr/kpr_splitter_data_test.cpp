#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "kpr_mask_fixture.h"

using namespace kpr_mask_test;
using LREGION::BOX;
using SPLITTER = KPR::SPLITTER_DATA_IMPL<KPR::MASK::DATA>;

namespace kpr_splitter_data_test {

// Family 48 on an 8 x 4 grid: root "|", PR "a" (x 0-3) holding PR "a1" (x 0-1), PR "b" (x 4-6);
// column 7 lies in no PR region. A shared vepi leaf L (type 1929) sits at column 7 and feeds S1 and
// S2; the vepi pairs (F1, S1) and (F2, S2) make the regions of the clock elements F1 and F2 the owner
// candidates of L.
class KprSplitterData : public KprMaskTest {
  protected:
    // The row clock above L lies in a clock region of row 3 over the given columns.
    void device(int f1_x, int f2_x, int rowclk_from = -1, int rowclk_to = -1) {
        die(8, 4, false);
        if (rowclk_from >= 0)
            builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "ROW3", {rowclk_from, 3},
                                      {rowclk_to, 3});
        L = add(1929, 7, 0, "L");
        s1 = add(290, 7, 1, "S1");
        s2 = add(290, 7, 2, "S2");
        f1 = add(271, f1_x, 0, "F1");
        f2 = add(271, f2_x, 1, "F2");
        edge(L, s1);
        edge(L, s2);
        if (rowclk_from >= 0) {
            rowclk = add(311, rowclk_from, 3, "RCLK");
            edge(rowclk, L);
        }
        builder->add_vepi_pair(f1, s1);
        builder->add_vepi_pair(f2, s2);
        install(FAMILY_48);
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        a = region("a", root, true, BOX(0, 0, 3, 3));
        a1 = region("a1", a, true, BOX(0, 0, 1, 3));
        b = region("b", root, true, BOX(4, 0, 6, 3));
    }
    std::unique_ptr<SPLITTER> build(const std::vector<const CDB_RE_ROUTING*>& routings = {}) {
        make_run().build();
        return std::make_unique<SPLITTER>(*run->data, routings);
    }

    TK_INI_SCOPE ini;
    unsigned L = 0, s1 = 0, s2 = 0, f1 = 0, f2 = 0, rowclk = 0;
    int root = -1, a = -1, a1 = -1, b = -1;
};

TEST_F(KprSplitterData, WithoutOwnedPairsTheMapStaysEmpty) {
    device(7, 7);  // F1 and F2 outside every PR region: both candidates are the root region
    auto splitter = build();
    EXPECT_TRUE(splitter->entries().empty());
    EXPECT_EQ(mask_of(L), root);  // collected, owned by the root region
    for (unsigned gid : {L, s1, f1})
        EXPECT_EQ(splitter->get_shared_clock_region(gid), -1);
    EXPECT_FALSE(splitter->is_pass_through_clock(L));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(SPLITTER(*run->data, {}); run->data->m_family = FAMILY_50;
                                   SPLITTER(*run->data, {})),
              "required_for_family(data.m_family)");
}

TEST_F(KprSplitterData, ParentAndChildRegions) {
    // F1 in a1, F2 in a.
    device(0, 2);
    auto strict = build();
    EXPECT_EQ(mask_of(L), a);  // their common ancestor, conflicted
    EXPECT_EQ(strict->get_shared_clock_region(L), a);

    ini.set_on("kpr_ease_splitting_restrictions");
    auto eased = build();
    EXPECT_EQ(mask_of(L), a1);                         // the deeper region, unconflicted
    EXPECT_EQ(eased->get_shared_clock_region(L), -1);  // and no row clock above it
}

TEST_F(KprSplitterData, EasedElementIsLiftedToItsRowClockOwner) {
    ini.set_on("kpr_ease_splitting_restrictions");
    device(0, 2, 2, 3);  // the row clock's region covers a only
    auto splitter = build();
    EXPECT_EQ(mask_of(L), a1);
    EXPECT_EQ(splitter->get_shared_clock_region(L), a);

    device(0, 2, 0, 1);  // a row clock owned by a1 itself: no entry
    EXPECT_EQ(build()->get_shared_clock_region(L), -1);
}

TEST_F(KprSplitterData, SiblingRegionsGiveTheirCommonAncestor) {
    for (bool ease : {false, true}) {
        SCOPED_TRACE(ease);
        ini.set("kpr_ease_splitting_restrictions", ease ? "on" : "off");
        device(0, 5);  // a1 and b
        auto splitter = build();
        EXPECT_EQ(splitter->get_shared_clock_region(L), root);
    }
}

TEST_F(KprSplitterData, PassThroughClocksAndRoutingEndPoints) {
    device(0, 2);
    auto word = [](unsigned gid) { return cdb_re_word_of_gid(gid); };
    CDB_RE_ROUTING through;
    int top = through.add_root(word(f1));
    through.add_child(through.add_child(top, word(L)), word(s1));
    auto splitter = build({&through});
    EXPECT_TRUE(splitter->is_pass_through_clock(L));
    EXPECT_EQ(splitter->get_shared_clock_region(L), -1);
    EXPECT_EQ(splitter->entries().size(), 1u);

    CDB_RE_ROUTING ends;
    ends.add_child(ends.add_root(word(f2)), word(L));
    ini.set_on("kpr_ease_splitting_restrictions");  // unconflicted, so only the end point makes it count
    splitter = build({&through, &ends});
    EXPECT_FALSE(splitter->is_pass_through_clock(L));
    EXPECT_EQ(splitter->get_shared_clock_region(L), a1);
    splitter = build({&ends, &through});  // an end point stays one
    EXPECT_EQ(splitter->get_shared_clock_region(L), a1);
}

TEST_F(KprSplitterData, RowClockSpanningTwoRowsStops) {
    die(8, 4, false);
    builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "TALL", {0, 0}, {7, 1});
    add(311, 3, 0);
    install(FAMILY_48);
    region("|", -1, false, BOX(0, 0, 7, 3));
    make_run().build();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(SPLITTER(*run->data, {})), "ymin == ymax");
}

TEST_F(KprSplitterData, RowClockSearchThroughACycleEnds) {
    ini.set_on("kpr_ease_splitting_restrictions");
    die(8, 4);
    unsigned leaf = add(1929, 7, 0, "L");
    unsigned s = add(290, 7, 1);
    unsigned f = add(271, 0, 0);
    unsigned spine1 = add(310, 7, 2), spine2 = add(310, 7, 3);
    edge(leaf, s);
    edge(spine1, leaf);
    edge(spine2, spine1);
    edge(spine1, spine2);  // the pass-through fan-ins form a cycle without a row clock
    builder->add_vepi_pair(f, s);
    install(FAMILY_48);
    int r = region("|", -1, false, BOX(0, 0, 7, 3));
    region("a1", r, true, BOX(0, 0, 1, 3));
    make_run().build();
    SPLITTER splitter(*run->data, {});
    EXPECT_EQ(splitter.get_shared_clock_region(leaf), -1);
}

TEST_F(KprSplitterData, DebugDumpListsEveryEntry) {
    namespace fs = std::filesystem;
    device(0, 5);
    ini.set_on("kpr_dump_splitting_gids");
    auto before = fs::directory_iterator(fs::current_path());
    std::set<std::string> old_files;
    for (const auto& e : before)
        old_files.insert(e.path().filename().string());
    auto splitter = build();
    std::string dump;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        std::string name = e.path().filename().string();
        if (!old_files.count(name) && name.rfind("kpr_debug.", 0) == 0)
            dump = name;
    }
    ASSERT_FALSE(dump.empty());
    // No active revision: the name part is empty.
    EXPECT_TRUE(dump.rfind("kpr_debug..splitter.", 0) == 0) << dump;
    EXPECT_EQ(dump.substr(dump.size() - 7), ".txt.gz");
    std::string text;
    FILE* pipe = popen(("gzip -dc " + dump).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, pipe))
        text += buf;
    pclose(pipe);
    EXPECT_EQ(text, std::to_string(L) + " " + std::to_string(root) + "\n");
    fs::remove(dump);
}

TEST_F(KprSplitterData, InterfaceReplacesItsSplitterData) {
    device(0, 2);
    KPR::INTERFACE pr;
    const DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
    pr.initialize_splitter_data(FAMILY_48, dev, LREGION::MANAGER::get(), {});
    const KPR::SPLITTER_DATA* first = pr.get_splitter_data();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_shared_clock_region(L), a);
    pr.initialize_splitter_data(FAMILY_48, dev, LREGION::MANAGER::get(), {});
    EXPECT_NE(pr.get_splitter_data(), nullptr);
    EXPECT_EQ(pr.get_splitter_data()->get_shared_clock_region(L), a);
    // A failed initialisation keeps what was installed.
    const KPR::SPLITTER_DATA* kept = pr.get_splitter_data();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pr.initialize_splitter_data(FAMILY_50, dev, LREGION::MANAGER::get(), {})),
              "required_for_family(data.m_family)");
    EXPECT_EQ(pr.get_splitter_data(), kept);
    dygr()->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pr.initialize_splitter_data(FAMILY_48, dev, LREGION::MANAGER::get(), {})),
              "place_info");
}

}  // namespace kpr_splitter_data_test
