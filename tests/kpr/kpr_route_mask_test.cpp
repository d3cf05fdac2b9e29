#include <gtest/gtest.h>

#include "kpr_mask_fixture.h"
#include "store_cdb_mgr.h"

using namespace kpr_mask_test;
using KPR::MASK::ASSIGNMENT_POLICY;
using LREGION::BOX;

namespace kpr_route_mask_test {

// A chip of a family on the current device: root "|" and PR "a" (x 0-3) holding PR "a1" (x 0-1), PR
// "b" (x 4-6) on an 8 x 4 grid.
class KprRouteMask : public KprMaskTest {
  protected:
    void TearDown() override {
        chip.set_atom_netlist(nullptr);
        KprMaskTest::TearDown();
    }
    void regions() {
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        a = region("a", root, true, BOX(0, 0, 3, 3));
        a1 = region("a1", a, true, BOX(0, 0, 1, 3));
        b = region("b", root, true, BOX(4, 0, 6, 3));
    }
    void prepare(DEV_FAMILY_ENUM f) {
        install(f);
        regions();
        chip.set_base_family_enum(f);
        chip.set_atom_netlist(&netlist);
    }
    KPR::MASK::ROUTE_MASK<DYGR_ROUTE_INFO> generate() { return pr.generate_pr_route_masks(&chip, &stitched); }
    // An atom of the netlist with its id.
    int atom(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(type);
        netlist.add_node(node);
        return static_cast<int>(node->get_id());
    }

    KPR::INTERFACE pr;
    CDB_CHIP_DB_ENTRY chip;
    CDB_ATOM_NETLIST netlist;
    KPR::MASK::STITCHED_NETWORK stitched;
    TK_INI_SCOPE ini;
    int root = -1, a = -1, a1 = -1, b = -1;
};

int index_of(unsigned gid) {
    return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid));
}

TEST_F(KprRouteMask, GeneratorByBaseFamily) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        const char* error;  // "" when a mask is made
    } cases[] = {{FAMILY_15, ""},
                 {FAMILY_50, ""},
                 {FAMILY_28, "splitter_data"},
                 {FAMILY_48, "splitter_data"},
                 {static_cast<DEV_FAMILY_ENUM>(23), "analyzer"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.family));
        die(8, 4);
        add(290, 1, 1);
        add(290, 5, 2);
        add(271, 7, 3);
        prepare(c.family == 23 ? FAMILY_50 : c.family);
        chip.set_base_family_enum(c.family);
        if (*c.error) {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(generate()), c.error);
        } else {
            auto mask = generate();
            EXPECT_EQ(mask.get_route_info(), rt());
            EXPECT_EQ(mask.size(), rt()->size());
        }
        chip.set_base_family_enum(DEV_FAMILY_NONE);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(generate()), "analyzer");
        LREGION::MANAGER::get().destroy();
    }
}

TEST_F(KprRouteMask, UnattributedElementsKeepNoRegion) {
    die(8, 4);
    for (int i = 0; i < 5; ++i)
        add(290, 7, i % 4);  // all in column 7, outside every PR region
    prepare(FAMILY_50);
    auto mask = generate();
    ASSERT_EQ(mask.get_region_ids().size(), 5u);
    for (int id : mask.get_region_ids())
        EXPECT_EQ(id, -1);
    // Reading a gid outside the mask is an internal error, not a crash.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(mask.get_region(DYGR_ROUTE_INFO::get_global_id(5))),
              "gid 2147483653 lies outside the route mask of 5 routing elements");
}

TEST_F(KprRouteMask, SkipSwitchSkipsOnlyTheClockAssignment) {
    die(8, 4);
    unsigned s = add(659, 6, 0);   // static root
    unsigned w = add(290, 2, 1);   // a wire in a: attributed by location, and below the static root
    unsigned w1 = add(290, 0, 1);  // a wire in a1 fed by w
    edge(s, w);
    edge(w, w1);
    edge(w1, w);  // a cycle below the static root
    prepare(FAMILY_50);
    stitched.add_root({static_cast<int>(s), -1});
    auto mask = generate();
    EXPECT_EQ(mask.get_region(s), root);
    EXPECT_EQ(mask.get_region(w), a);
    EXPECT_EQ(mask.get_region(w1), a1);

    ini.set_on("kpr_mask_gen_skip_device_clock_assignment");
    auto skipped = generate();
    EXPECT_EQ(skipped.get_region(s), -1);
    EXPECT_EQ(skipped.get_region(w), a);  // the later passes still run
    EXPECT_EQ(skipped.get_region(w1), a1);
}

TEST_F(KprRouteMask, CyclicGraphTerminatesWithSplitterData) {
    die(8, 4, false);
    builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "ROW3", {4, 3}, {6, 3});
    unsigned lab = add(282, 1, 1);  // flooded into a1
    unsigned w = add(290, 1, 1);
    unsigned chain = add(287, 2, 2);  // a single fan-out chain that closes on itself
    unsigned c1 = add(290, 6, 2);
    unsigned partner = add(1929, 7, 0);  // vepi partner of lab, with a cycle below it
    unsigned leaf = add(1929, 7, 1);
    unsigned tap = add(318, 7, 3);  // a clock root whose row clock fans out in a cycle
    unsigned rowclk = add(311, 5, 3);
    unsigned rowclk2 = add(290, 5, 3);
    edge(lab, w);
    edge(w, lab);
    edge(chain, c1);
    edge(c1, chain);
    edge(partner, leaf);
    edge(leaf, partner);
    edge(tap, rowclk);
    edge(rowclk, rowclk2);
    edge(rowclk2, rowclk);
    builder->add_vepi_pair(lab, partner);
    prepare(FAMILY_48);
    chip.get_blc_re_network()->add_root(index_of(tap));
    pr.initialize_splitter_data(FAMILY_48, DMGR_UTILITY::get_current_device(), LREGION::MANAGER::get(), {});
    auto mask = generate();
    EXPECT_EQ(mask.get_region(lab), a1);
    EXPECT_EQ(mask.get_region(w), a1);
    EXPECT_EQ(mask.get_region(c1), a);
    EXPECT_EQ(mask.get_region(partner), a1);
    EXPECT_EQ(mask.get_region(leaf), a1);
    EXPECT_EQ(mask.get_region(tap), root);
    EXPECT_EQ(mask.get_region(rowclk), b);  // its row clock region lies over b (x 4-6 of row 3)
    EXPECT_EQ(mask.get_region(rowclk2), b);
}

TEST_F(KprRouteMask, RowClockTreeWalkIsBounded) {
    die(8, 4);
    unsigned tap = add(318, 7, 3);
    unsigned rowclk = add(311, 5, 3);
    unsigned w = add(290, 5, 3);
    edge(tap, rowclk);
    for (int i = 0; i < 10000; ++i)
        edge(rowclk, w);  // the same fan-out again and again fills the work list
    prepare(FAMILY_48);
    chip.get_blc_re_network()->add_root(index_of(tap));
    pr.initialize_splitter_data(FAMILY_48, DMGR_UTILITY::get_current_device(), LREGION::MANAGER::get(), {});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(generate()), "Encountered unexpected clock routing from " +
                                                    std::to_string(rowclk) + " during PR mask generation");
}

TEST_F(KprRouteMask, VepiPartnersFollowThePolicy) {
    die(8, 4);
    unsigned g = add(290, 1, 1);
    unsigned partner = add(1929, 7, 0);
    unsigned wrong = add(290, 7, 1);
    unsigned h = add(290, 2, 2);
    builder->add_vepi_pair(g, partner);
    builder->add_vepi_pair(h, wrong);
    prepare(FAMILY_48);
    KPR::MASK::DATA& data = make_run().build();
    KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&data, nullptr);
    generator.add_node_gid_to_region(g, a1, ASSIGNMENT_POLICY{2, 0, 2});
    EXPECT_EQ(mask_of(partner), -1);
    generator.add_node_gid_to_region(g, a1, ASSIGNMENT_POLICY{2, 0, 1});
    EXPECT_EQ(mask_of(partner), a1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.add_node_gid_to_region(g, a1, ASSIGNMENT_POLICY{2, 0, 0})),
              "not implemented");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.add_node_gid_to_region(h, a, ASSIGNMENT_POLICY{2, 0, 1})),
              "CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(m_data.m_rt_info, vepi_gid))");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.attribute_routing_gids_for_signals(3)), "Unhandled");

    run->mask.set_region(partner, -1);
    KPR::MASK::GENERATOR_MZ<KPR::MASK::DATA> mz(&data);
    mz.add_node_gid_to_region(g, a1, ASSIGNMENT_POLICY{2, 0, 1});
    EXPECT_EQ(mask_of(partner), -1);
}

TEST_F(KprRouteMask, SignalNetworksOfFamily50ByNetsType) {
    // A static net and a clock-buffer net, each one CRF tree whose stitched twin starts at the source
    // atom's output port and ends at a sink's input port.
    die(8, 4);
    unsigned s0 = add(290, 2, 1), s1 = add(290, 0, 1);  // static net in a, a1
    unsigned c0 = add(290, 5, 1), c1 = add(290, 6, 2);  // clock-buffer net in b
    prepare(FAMILY_50);
    int lut = atom(CDB_ATOM_TYPE_LCELL_COMB), clkbuf = atom(CDB_ATOM_TYPE_CLKBUF),
        sink = atom(CDB_ATOM_TYPE_FF);
    KPR::MASK::RE_NETWORK& crf = *chip.get_crf_re_network();
    auto net = [&](int source, unsigned first, unsigned second) {
        crf.add_child(crf.add_root(index_of(first)), index_of(second));
        int out = stitched.add_root({source, 1000 + 1});
        int n0 = stitched.add_child(out, {static_cast<int>(first), -1});
        int n1 = stitched.add_child(n0, {static_cast<int>(second), -1});
        stitched.add_child(n1, {sink, 3});
    };
    net(lut, s0, s1);
    net(clkbuf, c0, c1);
    ini.set_on("kpr_mask_gen_skip_device_clock_assignment");
    auto mask = generate();
    // Location attribution gives each wire its own region first; pass 1 lifts the static net to the
    // root region of its source atom; pass 2 gives the clock-buffer net the region of its sinks.
    EXPECT_EQ(mask.get_region(s0), root);
    EXPECT_EQ(mask.get_region(s1), root);
    EXPECT_EQ(mask.get_region(c0), root);
    EXPECT_EQ(mask.get_region(c1), root);
}

TEST_F(KprRouteMask, InternalErrorsNameTheMissingNetworkAndTheRegionkitUnit) {
    die(8, 4);
    unsigned g = add(290, 1, 1);
    prepare(FAMILY_48);
    RUN& r = make_run();
    KPR::MASK::DATA no_crf(r.family, r.rt_info, r.basic, r.region_map, r.mask, r.driver_locations,
                           r.clock_regions, nullptr, &r.netlist, &r.stitched, &r.routing, nullptr, &r.blc);
    KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&no_crf, nullptr);
    KPR::MASK::GENERATOR_MZ<KPR::MASK::DATA> mz(&no_crf);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.attribute_routing_gids_for_signals(1)), "m_data.m_crf");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(mz.attribute_routing_gids_for_signals(1)), "m_data.m_crf");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(mz.attribute_routing_gids_for_signals(2)), "m_data.m_crf");

    // A gid outside the mask reports from the route-mask unit, named as regionkit's other units are.
    auto unit_of = [](auto statement) {
        try {
            statement();
        } catch (const TK_INTERNAL_ERROR& e) {
            return e.file();
        }
        return std::string("no internal error");
    };
    EXPECT_EQ(unit_of([&] { r.mask.set_region(g + 1, a); }), "comp/kpr/kpr_route_mask");
    EXPECT_EQ(unit_of([&] { generator.attribute_routing_gids_for_signals(1); }), "comp/kpr/kpr_mask_passes");
}

}  // namespace kpr_route_mask_test
