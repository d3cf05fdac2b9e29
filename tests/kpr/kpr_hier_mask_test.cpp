// Route masks of a chip netlist whose reconfigurable partitions are child netlists under black boxes.
#include <gtest/gtest.h>

#include "devstore_dsym.h"
#include "kcl_clk.h"
#include "kpr_mask_fixture.h"
#include "kpr_pr_netlists.h"
#include "store_cdb_mgr.h"

namespace kpr_hier_mask_test {

using namespace kpr_mask_test;
using KPR::MASK::ASSIGNMENT_POLICY;
using LREGION::BOX;

int crf_index(unsigned gid) {
    return static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid));
}

// The chip netlist: a LUT and a register in the top partition; below black boxes the PR partitions
// u_pr (region "pr", x 0-3) and u_prb (region "prb", x 4-5), and u_prx, a PR partition without a
// region. u_pr holds an input wire LUT fed by its boundary port, a LUT, a register, an output wire LUT
// driving its output port and a clock buffer.
class KprHierMask : public KprMaskTest {
  protected:
    KprHierMask() {
        t_lut = nets.add_lut(nets.top_partition, "t");
        t_reg = nets.add(nets.top_partition, CDB_ATOM_TYPE_FF, "t_reg");
        CDB_ATOM_BOUNDARY_PORT* a = nets.add_port(u_pr, "a", CDB_PORT_INPUT);
        CDB_ATOM_BOUNDARY_PORT* y = nets.add_port(u_pr, "y", CDB_PORT_OUTPUT);
        wl_in = nets.add_wirelut(u_pr, "a~wirelut");
        KPR_PR_NETLISTS::connect(a->get_data_oterm(), KPR_PR_NETLISTS::in(wl_in));
        lut = nets.add_lut(u_pr, "f");
        KPR_PR_NETLISTS::connect(wl_in, lut);
        reg = nets.add(u_pr, CDB_ATOM_TYPE_FF, "q");
        KPR_PR_NETLISTS::connect(lut, reg);
        wl_out = nets.add_wirelut(u_pr, "y~wirelut");
        KPR_PR_NETLISTS::connect(reg, wl_out);
        KPR_PR_NETLISTS::connect(KPR_PR_NETLISTS::out(wl_out), y->get_data_iterm());
        clkbuf = nets.add(u_pr, CDB_ATOM_TYPE_CLKBUF, "cb");
        KPR_PR_NETLISTS::connect(KPR_PR_NETLISTS::out(t_lut), u_pr.box->get_iterm_of_port(0));
        b_lut = nets.add_lut(u_prb, "g");
        b_reg = nets.add(u_prb, CDB_ATOM_TYPE_FF, "qb");
        CDB_ATOM_BOUNDARY_PORT* xa = nets.add_port(u_prx, "a", CDB_PORT_INPUT);
        x_wl = nets.add_wirelut(u_prx, "a~wirelut");
        KPR_PR_NETLISTS::connect(xa->get_data_oterm(), KPR_PR_NETLISTS::in(x_wl));
    }
    void TearDown() override {
        chip.set_atom_netlist(nullptr);
        data.reset();
        KprMaskTest::TearDown();
    }

    // The regions, after the device is installed.
    void floorplan() {
        root = region("|", -1, false, BOX(0, 0, 7, 3));
        pr = region("pr", root, true, BOX(0, 0, 3, 3));
        prb = region("prb", root, true, BOX(4, 0, 5, 3));
        LREGION::MANAGER& m = LREGION::MANAGER::get();
        m.get_region_for_update(root).members.push_back(nets.top_partition.ns->get_root());
        m.get_region_for_update(pr).members.push_back(u_pr.ns->get_root());
        m.get_region_for_update(prb).members.push_back(u_prb.ns->get_root());
    }
    void prepare(DEV_FAMILY_ENUM f) {
        install(f);
        floorplan();
        make_run();
    }
    // The data record over the chip netlist and the run's networks.
    KPR::MASK::DATA& build(std::shared_ptr<CLK::BLOCK_DB> block_db = nullptr) {
        RUN& r = *run;
        data = std::make_unique<KPR::MASK::DATA>(r.family, r.rt_info, r.basic, r.region_map, r.mask,
                                                 r.driver_locations, r.clock_regions, block_db, &nets.top,
                                                 &r.stitched, &r.routing, &r.crf, &r.blc);
        return *data;
    }

    static CDB_RE_STITCHED_NETWORK_NODE output_port(const CDB_ATOM_NODE* atom) {
        return {static_cast<int>(atom->get_id()), dsym_get_max_enum() + 1};
    }
    static CDB_RE_STITCHED_NETWORK_NODE input_port(const CDB_ATOM_NODE* atom) {
        return {static_cast<int>(atom->get_id()), 3};
    }
    // A net as a CRF chain over the gids with its stitched twin, from the source's output port to the
    // sinks' input ports below the last gid. The CRF root's index.
    static int net(KPR::MASK::RE_NETWORK& crf, KPR::MASK::STITCHED_NETWORK& stitched,
                   const CDB_ATOM_NODE* source, const std::vector<unsigned>& chain,
                   const std::vector<const CDB_ATOM_NODE*>& sinks) {
        int crf_root = -1, crf_node = -1;
        int s = stitched.add_root(output_port(source));
        for (unsigned gid : chain) {
            crf_node = crf_node < 0 ? crf.add_root(crf_index(gid)) : crf.add_child(crf_node, crf_index(gid));
            crf_root = crf_root < 0 ? crf_node : crf_root;
            s = stitched.add_child(s, {static_cast<int>(gid), -1});
        }
        for (const CDB_ATOM_NODE* sink : sinks)
            stitched.add_child(s, input_port(sink));
        return crf_root;
    }
    int net(const CDB_ATOM_NODE* source, const std::vector<unsigned>& chain,
            const std::vector<const CDB_ATOM_NODE*>& sinks) {
        return net(run->crf, run->stitched, source, chain, sinks);
    }
    // The routing word of an atom's input port.
    CDB_RE_NODE_WORD port(const CDB_ATOM_NODE* atom) {
        return run->routing.port_word(CDB_RE_PORT{atom->get_id(), false, 3, 0});
    }
    static CDB_RE_NODE_WORD word(unsigned gid) { return cdb_re_word_of_gid(gid); }

    KPR_PR_NETLISTS nets;
    KPR_TEST_PARTITION u_pr = nets.add_partition(nets.top_partition, "u_pr");
    KPR_TEST_PARTITION u_prb = nets.add_partition(nets.top_partition, "u_prb");
    KPR_TEST_PARTITION u_prx = nets.add_partition(nets.top_partition, "u_prx");
    CDB_ATOM_NODE *t_lut, *t_reg, *wl_in, *lut, *reg, *wl_out, *clkbuf, *b_lut, *b_reg, *x_wl;
    KPR::INTERFACE pr_interface;
    CDB_CHIP_DB_ENTRY chip;
    std::unique_ptr<KPR::MASK::DATA> data;
    TK_INI_SCOPE ini;
    int root = -1, pr = -1, prb = -1;
};

// Both generators over the chip: a PR net of u_pr and a static net from the top into u_pr, routed over
// wires outside every region, so that only the nets' source atoms can give them a region.
TEST_F(KprHierMask, AtomsOfChildNetlistsGiveTheirRegionInBothGenerators) {
    for (DEV_FAMILY_ENUM f : {FAMILY_50, FAMILY_48}) {
        SCOPED_TRACE(static_cast<int>(f));
        die(8, 4);
        unsigned p0 = add(290, 6, 1), p1 = add(290, 7, 1);  // the PR net
        unsigned s0 = add(290, 6, 2), s1 = add(290, 7, 2);  // the static net
        unsigned b0 = add(290, 6, 3);                       // a PR net of u_prb
        install(f);
        floorplan();
        chip.set_base_family_enum(f);
        chip.set_atom_netlist(&nets.top);
        KPR::MASK::STITCHED_NETWORK stitched;
        KPR::MASK::RE_NETWORK& crf = *chip.get_crf_re_network();
        crf = {};
        net(crf, stitched, lut, {p0, p1}, {reg});
        net(crf, stitched, t_lut, {s0, s1}, {wl_in});
        net(crf, stitched, b_lut, {b0}, {b_reg});
        if (KPR::SPLITTER_DATA::required_for_family(f))
            pr_interface.initialize_splitter_data(f, DMGR_UTILITY::get_current_device(),
                                                  LREGION::MANAGER::get(), {});
        auto mask = pr_interface.generate_pr_route_masks(&chip, &stitched);
        EXPECT_EQ(mask.get_region(p0), pr);
        EXPECT_EQ(mask.get_region(p1), pr);
        EXPECT_EQ(mask.get_region(s0), root);
        EXPECT_EQ(mask.get_region(s1), root);
        EXPECT_EQ(mask.get_region(b0), prb);
        chip.set_atom_netlist(nullptr);
        LREGION::MANAGER::get().destroy();
    }
}

TEST_F(KprHierMask, RegionAndNetsTypeOfSourceAtomsInsidePartitions) {
    die(8, 4);
    add(290, 6, 1);
    prepare(FAMILY_48);
    KPR::MASK::DATA& d = build();
    struct CASE {
        const CDB_ATOM_NODE* atom;
        KPR::MASK::NETS_TYPE type;
        int region;
    } cases[] = {
        {lut, KPR::MASK::PR_NETS, pr},           // a PR partition without PR sub-partitions
        {reg, KPR::MASK::PR_NETS, pr},           //
        {wl_in, KPR::MASK::PR_NETS, pr},         // input wire LUT: its own region
        {wl_out, KPR::MASK::STATIC_NETS, root},  // output wire LUT: the region of the box's netlist
        {clkbuf, KPR::MASK::CLKBUF_NETS, -1},    // a clock buffer inside a PR partition
        {b_lut, KPR::MASK::PR_NETS, prb},        //
        {t_lut, KPR::MASK::STATIC_NETS, root},   // the top partition
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.atom->get_hpath());
        int region = -2;
        EXPECT_EQ(KPR::MASK::get_region_and_nets_type_of_source_atom(d, c.atom, &region), c.type);
        EXPECT_EQ(region, c.region);
    }
    msg_clear_debug_lines();
    int region = -2;
    KPR::MASK::get_region_and_nets_type_of_source_atom(d, wl_in, &region);
    const std::string expected = "Input wirelut u_pr|a~wirelut is in lregion " + std::to_string(pr);
    bool found = false;
    for (const auto& line : msg_debug_lines())
        found = found || line.text == expected;
    EXPECT_TRUE(found) << expected;
    // An input wire LUT of a PR partition that no region holds lies in the root region.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::get_region_and_nets_type_of_source_atom(d, x_wl, &region)),
              "*pr_region != root_lregion_id");

    // Ports of a routing and stitched input ports inside the partitions.
    int q = port(reg), qb = port(b_reg), top = port(t_reg);
    EXPECT_EQ(KPR::MASK::get_region_of_routing_input_port(d, run->routing, q), pr);
    EXPECT_EQ(KPR::MASK::get_region_of_routing_input_port(d, run->routing, top), root);
    EXPECT_EQ(KPR::MASK::get_region_of_routing_input_port(d, run->routing, qb), prb);
    EXPECT_EQ(KPR::MASK::get_combined_region_of_nodes(d, {input_port(reg), input_port(t_reg)}, false), root);
    EXPECT_EQ(KPR::MASK::get_combined_region_of_nodes(d, {input_port(reg), input_port(t_reg)}, true), pr);
    EXPECT_EQ(KPR::MASK::get_atom_by_id(d.m_atom_map, static_cast<int>(reg->get_id())), reg);
    EXPECT_EQ(KPR::MASK::get_atom_by_id(d.m_atom_map, static_cast<int>(x_wl->get_id())), x_wl);

    EXPECT_EQ(KPR::MASK::get_pr_region_of_netlist(*u_pr.netlist), pr);
    EXPECT_EQ(KPR::MASK::get_pr_region_of_netlist(nets.top), root);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::get_pr_region_of_netlist(*u_prx.netlist)),
              "lreg_itr != lreg_man.end_regions()");
    LREGION::MANAGER::get().get_region_for_update(prb).is_pr = false;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KPR::MASK::get_pr_region_of_netlist(*u_prb.netlist)), "lreg_itr->is_pr");
}

TEST_F(KprHierMask, Pass1LeavesTreesFeedingAnInterBlockWire) {
    die(8, 4);
    unsigned r0 = add(290, 6, 1), ib = add(1931, 7, 1);  // feeds an inter-block wire
    unsigned r1 = add(290, 6, 2), w1 = add(290, 7, 2);
    prepare(FAMILY_48);
    int first = net(lut, {r0}, {});
    run->crf.add_child(first, crf_index(ib));
    run->stitched.add_child(run->stitched.get_first_child(run->stitched.get_first_root()),
                            {static_cast<int>(ib), -1});
    net(lut, {r1, w1}, {reg});
    KPR::MASK::DATA& d = build();
    KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&d, nullptr);
    generator.attribute_routing_gids_for_signals(1);
    EXPECT_EQ(mask_of(r0), -1);
    EXPECT_EQ(mask_of(ib), -1);
    EXPECT_EQ(mask_of(r1), pr);
    EXPECT_EQ(mask_of(w1), pr);
}

// Pass 2 over a clock routing tree of family 48:
//   tap (318) - rc (311) - e (290, vepi partner ep) - vl (vepi leaf 1929), then the sink ports.
struct CLOCK_TREE_CASE {
    const char* what;
    int vepi_leaf_region;  // 0: none, 1: pr held in the mask before
    bool sink_in_prb;      // a second sink, in a region unrelated to pr
    int bound;             // can't-be-lower-than entry of rc: 0 none, 1 root, 2 prb
    bool wrong_partner;    // e's partner is no vepi element
    bool bare_leaf;        // a leaf gid below e that is no vepi leaf
    const char* error;     // "" when the pass completes
};

class KprHierClockTree : public KprHierMask {
  protected:
    void run_case(const CLOCK_TREE_CASE& c) {
        die(8, 4);
        tap = add(318, 7, 3);
        rc = add(311, 6, 0);
        e = add(290, 1, 1);
        ep = add(c.wrong_partner ? 290 : 1929, 7, 0);
        vl = add(1929, 2, 2);
        unsigned bare = add(290, 3, 3);
        builder->add_vepi_pair(e, ep);
        prepare(FAMILY_48);
        CDB_RE_ROUTING& routing = run->routing;
        int n_tap = routing.add_root(word(tap));
        int n_rc = routing.add_child(n_tap, word(rc));
        int n_e = routing.add_child(n_rc, word(e));
        routing.add_child(n_e, word(vl));
        routing.add_child(n_e, port(reg));
        routing.add_child(n_e, port(t_reg));
        if (c.sink_in_prb)
            routing.add_child(n_e, port(b_reg));
        if (c.bare_leaf)
            routing.add_child(n_e, word(bare));
        KPR::MASK::DATA& d = build();
        if (c.vepi_leaf_region == 1)
            KPR::add_node_gid_to_region(d, vl, pr, ASSIGNMENT_POLICY{0, 0, 2});
        if (c.bound != 0)
            d.m_cant_be_lower_than[rc] = c.bound == 1 ? root : prb;
        KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&d, nullptr);
        if (*c.error)
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.attribute_routing_gids_for_signals(2)), c.error);
        else
            generator.attribute_routing_gids_for_signals(2);
    }
    unsigned tap = 0, rc = 0, e = 0, ep = 0, vl = 0;
};

TEST_F(KprHierClockTree, Pass2CombinesSinksAndVepiLeavesAndKeepsItsRules) {
    const CLOCK_TREE_CASE cases[] = {
        {"regions", 1, false, 0, false, false, ""},
        {"lifted", 1, false, 1, false, false, ""},
        {"vepi leaf without region", 0, false, 0, false, false, "lregion_id != LREGION::INVALID_ID"},
        {"unrelated sinks", 1, true, 0, false, false,
         "lca_lregion == iport_region || lca_lregion == lregion_id"},
        {"unrelated bound", 1, false, 2, false, false, "is_ancestor || is_descendant"},
        {"wrong partner", 1, false, 0, true, false,
         "CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(m_data.m_rt_info, vepi_gid))"},
        {"bare leaf", 1, false, 0, false, true, "is_vepi_re_leaf"},
    };
    for (const CLOCK_TREE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        run_case(c);
        if (std::string(c.what) == "regions") {
            // e combines its vepi leaf (pr), a sink in pr and one in the root: the lower region wins.
            EXPECT_EQ(mask_of(e), pr);
            EXPECT_EQ(mask_of(ep), pr);  // sub-pass 0 gives the vepi partner the same region
            EXPECT_EQ(mask_of(rc), pr);
            EXPECT_EQ(mask_of(tap), -1);  // the clock root itself is not a start
        } else if (std::string(c.what) == "lifted") {
            EXPECT_EQ(mask_of(e), pr);
            EXPECT_EQ(mask_of(rc), root);  // can't be lower than the root region
        }
        data.reset();
        run.reset();
        LREGION::MANAGER::get().destroy();
    }
}

// Family 28 with row-clock multiplexers (the row-clock type is then not 311): the starts are the
// routing children below the multiplexer; a row-clock delay element (type 3247) or a block-database
// ROWCLK_DELAY_MUX gives its fan-outs its region.
TEST_F(KprHierMask, Pass2OfFamily28StartsBelowTheRowClockMultiplexerAndFansOutDelays) {
    die(8, 4);
    unsigned tap = add(318, 7, 3);
    unsigned mux = add(3301, 6, 0);
    unsigned delay = add(3247, 1, 1), delay_fo = add(290, 6, 1);
    unsigned dmux = add(290, 2, 1), dmux_fo = add(290, 6, 2);
    unsigned plain = add(290, 3, 1), plain_fo = add(290, 7, 2);
    edge(delay, delay_fo);
    edge(dmux, dmux_fo);
    edge(plain, plain_fo);
    prepare(FAMILY_28);
    CDB_RE_ROUTING& routing = run->routing;
    int n_mux = routing.add_child(routing.add_root(word(tap)), word(mux));
    for (unsigned g : {delay, dmux, plain})
        routing.add_child(routing.add_child(n_mux, word(g)), port(reg));
    auto block_db = std::make_shared<CLK::BLOCK_DB>();
    block_db->set_node_type(dmux, CLK::ROWCLK_DELAY_MUX);
    KPR::MASK::DATA& d = build(block_db);
    KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&d, nullptr);
    generator.attribute_routing_gids_for_signals(2);
    EXPECT_EQ(mask_of(mux), -1);
    for (unsigned g : {delay, delay_fo, dmux, dmux_fo, plain})
        EXPECT_EQ(mask_of(g), pr) << g;
    EXPECT_EQ(mask_of(plain_fo), -1);
}

// Family 28 row clocks: the clock root's multiplexer goes to the root region and the multiplexers it
// feeds start row-clock trees; stitched trees of other clock roots become global nodes.
TEST_F(KprHierMask, RowClockUsagesOfFamily28WithRowClockMultiplexers) {
    for (bool wrong_feed : {false, true}) {
        SCOPED_TRACE(wrong_feed);
        die(8, 4, false);
        builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "ROW1", {0, 1}, {3, 1});
        builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "ROW2", {4, 2}, {5, 2});
        unsigned tap = add(318, 7, 3);
        unsigned mux = add(3301, 7, 0), other = add(290, 7, 1);
        unsigned u1 = add(3301, 1, 1), leaf1 = add(266, 2, 1);
        unsigned u2 = add(wrong_feed ? 290 : 3301, 4, 2);
        unsigned tap2 = add(318, 6, 3), w2 = add(290, 6, 3), w9 = add(290, 5, 3);
        edge(tap, mux);
        edge(tap, other);
        edge(mux, u1);
        edge(mux, u2);
        edge(u1, leaf1);
        prepare(FAMILY_28);
        run->blc.add_root(crf_index(tap));
        KPR::MASK::STITCHED_NETWORK& s = run->stitched;
        s.add_child(s.add_root({static_cast<int>(tap2), -1}), {static_cast<int>(w2), -1});
        s.add_child(s.add_root({static_cast<int>(tap), -1}), {static_cast<int>(w9), -1});
        KPR::MASK::DATA& d = build();
        KPR::MASK::GENERATOR<KPR::MASK::DATA, const KPR::SPLITTER_DATA> generator(&d, nullptr);
        if (wrong_feed) {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(generator.create_signal_rowclk_usages_from_global_routing()),
                      "get_re_type(m_data.m_rt_info, vt6_revb_rowclk_gid) == rowclk_type");
        } else {
            generator.create_signal_rowclk_usages_from_global_routing();
            EXPECT_EQ(mask_of(tap), root);
            EXPECT_EQ(mask_of(mux), root);
            EXPECT_EQ(mask_of(other), -1);
            EXPECT_EQ(mask_of(u1), pr);
            EXPECT_EQ(mask_of(leaf1), pr);
            EXPECT_EQ(mask_of(u2), prb);
            for (unsigned g : {tap, mux, u1, leaf1, u2, tap2, w2})
                EXPECT_TRUE(d.m_global_nodes.contains(g)) << g;
            EXPECT_FALSE(d.m_global_nodes.contains(other));
            EXPECT_FALSE(d.m_global_nodes.contains(w9));  // below a clock root already taken
        }
        data.reset();
        run.reset();
        LREGION::MANAGER::get().destroy();
    }
}

// Family 50, pass 2: a clock buffer inside u_pr drives its register through a deepest sector clock
// (659).
TEST_F(KprHierMask, ClockBufferTreeOfAPartitionTakesItsSinksRegionBelowAStaticRoot) {
    die(8, 4);
    unsigned z = add(659, 6, 1), w = add(290, 7, 1);
    prepare(FAMILY_50);
    net(clkbuf, {z, w}, {reg});
    KPR::MASK::DATA& d = build();
    KPR::MASK::GENERATOR_MZ<KPR::MASK::DATA> generator(&d);
    generator.attribute_routing_gids_for_signals(1);  // clock-buffer trees wait for pass 2
    EXPECT_EQ(mask_of(w), -1);
    generator.attribute_routing_gids_for_signals(2);
    EXPECT_EQ(mask_of(w), pr);
    EXPECT_EQ(mask_of(z), root);  // a deepest sector clock takes the root region whatever lies below
    EXPECT_TRUE(d.m_global_nodes.contains(w));
}

}  // namespace kpr_hier_mask_test
