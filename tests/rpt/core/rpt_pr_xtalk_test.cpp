// Crosstalk statistics across partial-reconfiguration boundaries, run while the routing usage summary is
// built: nets of the fixture chip's routing driven from partitions of each test's own, PR regions in the
// region manager and aggressors in a die built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_pr_xtalk.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "legal_lregion.h"
#include "rpt_report_fixture.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace rpt_pr_xtalk_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using BOX = KTL::BBOX<2, int>;

// Builds a tiny die with known aggressor wires, routes nets over them from chosen partitions, and
// checks how many victim nodes and nets the crosstalk collection counts. The fixture makes the
// partitions, regions, atoms and nets, while XTALK_DIE supplies the wire ids those nets are routed
// over, so it is installed first. Results are read back from "RPT" debug lines, matched by full
// text or by prefix, and from the recorded dump calls and the statistics file. The collection runs
// only while the INI switch is on. The last tests call the route-box lookup and the location check
// directly.
int debug_lines_with(const std::string& text) {
    int n = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        n += line.tag == "RPT" && line.text == text;
    return n;
}

// Passing position 0 to rfind restricts the match to the start of the line, so this is a prefix
// test and text found later in a line does not count.
int debug_lines_starting(const std::string& text) {
    int n = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        n += line.tag == "RPT" && line.text.rfind(text, 0) == 0;
    return n;
}

class RptPrXtalk : public RPT_REPORT_FIXTURE {
  protected:
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        m_design = KHD_ROOT::get().get_design("");
        m_top = &m_design->get_top_partition();
        // Regions, dump calls and debug lines are reached through global functions and outlive a
        // single test. Leftovers from an earlier test would change the exact counts expected
        // below.
        LREGION::MANAGER::get().destroy();
        cut_clear_pr_xtalk_dump_calls();
        msg_clear_debug_lines();
    }
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        RPT_REPORT_FIXTURE::TearDown();
    }
    CDB_CHIP_DB_ENTRY& chip() { return *CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section()); }
    CDB_RE_ROUTING& routing() { return *chip().get_routing(); }
    // The name gets the prefix "u_" both as instance and as library name, so child("a", true) is
    // the partition "u_a" on instance "u_a".
    KHD_PARTITION& child(const std::string& name, bool pr) {
        HDB_INSTANCE_NAME* instance = m_top->get_hdb().get_root()->create_child("u_" + name);
        KHD_PARTITION* partition = KHD_TEST::create_partition(
            *m_design, instance, KDB_VLNV("_compiler", "rpt", "u_" + name, "1.0"), *m_top);
        // A PR partition carries the option in two places: on its instance in the top's namespace
        // and on the root of its own namespace.
        if (pr) {
            m_top->get_hdb().set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
            partition->get_hdb().set_option(*partition->get_hdb().get_root(),
                                            ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        }
        return *partition;
    }
    // The region is tied to the partition by its member instance. Calling this again for the same
    // partition adds a further region instead of changing the first, which the route-box test
    // uses.
    void region_of(KHD_PARTITION& partition, const std::vector<BOX>& boxes, bool excluded = false) {
        LREGION::MANAGER& regions = LREGION::MANAGER::get();
        LREGION::REGION& region = regions.get_region_for_update(
            regions.create_region(partition.get_vlnv().name, LREGION::INVALID_ID, true));
        region.members.push_back(partition.get_instance_name());
        region.route_region_boxes = boxes;
        region.is_excluded = excluded;
    }
    // An atom below the instance (the top's root when null).
    CDB_ATOM_NODE* atom_in(KHD_PARTITION* partition, const std::string& name) {
        HDB_INSTANCE_NAME* parent =
            partition != nullptr ? partition->get_instance_name() : m_top->get_hdb().get_root();
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        KHD_TEST::add_new_atom(chip().get_atom_netlist(), atom, parent->create_child(name));
        return atom;
    }
    // A net from the atom's output over the wires (a chain) to a new sink's input.
    void net(CDB_ATOM_NODE* driver, const std::vector<unsigned>& wires) {
        routing().attach_atom_netlist(chip().get_atom_netlist(), CDB_TRAVERSE::LOCAL);
        int element = routing().add_root(routing().port_word(*driver->get_output_term(0)));
        // Each wire becomes the child of the one before it, and the sink's port is added below the
        // last. With an empty list the sink hangs directly from the root, giving a net that uses
        // no wire.
        for (unsigned gid : wires)
            element = routing().add_child(element, cdb_re_word_of_gid(gid));
        CDB_ATOM_NODE* sink = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        KHD_TEST::add_new_atom(chip().get_atom_netlist(), sink,
                               m_top->get_hdb().get_root()->create_child("sink" + std::to_string(m_sinks++)));
        CDB_ATOM_ITERM* input = sink->add_iterm(DB_PORT_DATAA);
        // The sink is connected in the netlist as well as in the routing tree, so both describe
        // the same net.
        cdb_connect(driver->get_output_term(0), input);
        routing().add_child(element, routing().port_word(*input));
    }
    // The crosstalk collection is a side effect of building this table. The table itself is only
    // checked for existence and then freed.
    void collect_summary() {
        RPT_DEVICE_INFO info;
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_routing_usage_summary());
        EXPECT_NE(table, nullptr);
    }
    std::string file_name() const { return "pr_xtalk_stats_" + m_top->get_vlnv().library + ".txt"; }

    KHD_DESIGN* m_design = nullptr;
    KHD_PARTITION* m_top = nullptr;
    // Numbers the sinks so that each net of a test gets a sink instance with a name of its own
    // below the top's root.
    int m_sinks = 0;
};

// Wires of the die: two victims at (0, 0), an aggressor used by a net of PR partition a, one used by
// a net of non-PR partition c lying inside a's rectangle, and two no net uses: one on the edge of a's
// rectangle, one inside b's.
struct XTALK_DIE {
    // Wire w_a at (5, 5) lies outside every rectangle used with this die, so it can count only
    // through the partition whose net uses it. The others can also count by their location.
    unsigned v1, v2, w_a, w_c, w_edge, w_b;
    static XTALK_DIE install(bool crosstalk = true) {
        DYGR_DIE_BUILDER builder(6, 6);
        auto wire = [&](int x, int y) {
            return builder.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(283), x, y);
        };
        // A braced list is evaluated from left to right, so the coordinates belong to the fields
        // in their declared order. Reordering the fields without the list would silently swap the
        // wires.
        XTALK_DIE die{wire(0, 0), wire(0, 0), wire(5, 5), wire(1, 0), wire(2, 2), wire(4, 4)};
        // Without these entries the die has wires but no crosstalk information, which is the state
        // the internal error test needs.
        if (crosstalk) {
            builder.add_aggressor(die.v1, die.w_a);
            builder.add_aggressor(die.v1, die.w_c);
            builder.add_aggressor(die.v1, die.w_edge);
            builder.add_aggressor(die.v2, die.w_edge);
            builder.add_aggressor(die.v2, die.w_b);
        }
        // The die goes into the current device, which is where the collection finds it; nothing is
        // handed to the collector.
        builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        return die;
    }
};

// Net t1 runs over v1, whose aggressors all lead to partition a: w_a by ownership and w_edge at
// (2, 2) by location. Net t2 runs over v2, hit by w_edge for a and by w_b at (4, 4) for b. That
// makes two nodes and two nets, of which only t2 is aggressed from several PR partitions.
TEST_F(RptPrXtalk, AggressedNodesAndNetsPerAvoidancePartitionWithTheStatisticsFile) {
    const XTALK_DIE die = XTALK_DIE::install();
    KHD_PARTITION& a = child("a", true);
    KHD_PARTITION& b = child("b", true);
    KHD_PARTITION& c = child("c", false);
    region_of(a, {BOX(0, 0, 2, 2)});
    region_of(b, {BOX(4, 4, 4, 4)});
    net(atom_in(nullptr, "t1"), {die.v1});
    net(atom_in(nullptr, "t2"), {die.v2});
    net(atom_in(&a, "a1"), {die.w_a});
    net(atom_in(&c, "c1"), {die.w_c});
    // The switch holds for the lifetime of this object, so the collection has to run inside its
    // scope.
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    collect_summary();
    EXPECT_EQ(debug_lines_with("Entering PR xtalk info collection"), 1);
    // The count lines end in a newline and the entry line does not. The comparison is exact, so
    // the newline is part of the expected text.
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nodes: 2\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nets: 2\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nets From Multiple PR Partitions: 1\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of PR Boundary Input Ports: 0\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of PR Boundary Output Ports: 0\n"), 1);
    const std::vector<CUT_PR_XTALK_DUMP_CALL> calls = cut_get_pr_xtalk_dump_calls();
    ASSERT_EQ(calls.size(), 1u);
    // Written to a new file beside it, then renamed over it.
    EXPECT_EQ(calls[0].file_name.rfind("." + file_name() + ".", 0), 0u) << calls[0].file_name;
    EXPECT_FALSE(std::filesystem::exists(calls[0].file_name));
    EXPECT_EQ(calls[0].stats.aggressed_nodes, 2u);
    // Partition b is reconfigurable and has a region, but no net starts in it, so it is not
    // counted.
    EXPECT_EQ(calls[0].num_partitions, 3u);  // the top, a and c drive nets
    EXPECT_TRUE(std::filesystem::exists(file_name()));
    EXPECT_EQ(GEN_PROFILE_BINS::get_closed().back(), "CUT_RPT_PR_XTALK_STATS_collection");
}

// Only v1 is routed and no net uses its aggressors, so they count by location alone. w_c at (1, 0)
// and w_edge at (2, 2) fall in a's rectangle, and w_a at (5, 5) in neither. Two aggressors from
// one partition still make one net and no multiple-partition net.
TEST_F(RptPrXtalk, OnePartitionsAggressorsMakeAnAggressedNetNotOneFromMultiplePartitions) {
    const XTALK_DIE die = XTALK_DIE::install();
    KHD_PARTITION& a = child("a", true);
    KHD_PARTITION& b = child("b", true);
    region_of(a, {BOX(0, 0, 2, 2)});
    region_of(b, {BOX(4, 4, 4, 4)});
    net(atom_in(nullptr, "t1"), {die.v1});
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    collect_summary();
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nodes: 1\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nets: 1\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nets From Multiple PR Partitions: 0\n"), 1);
}

TEST_F(RptPrXtalk, WithoutPrPartitionsOnlyTheEntryLineAndNoFile) {
    XTALK_DIE::install();
    net(atom_in(nullptr, "t1"), {});
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    collect_summary();
    EXPECT_EQ(debug_lines_with("Entering PR xtalk info collection"), 1);
    // The prefix covers all the count lines at once, so this shows that the run stopped before
    // reporting any statistics.
    EXPECT_EQ(debug_lines_starting("Number of"), 0);
    EXPECT_TRUE(cut_get_pr_xtalk_dump_calls().empty());
    EXPECT_FALSE(std::filesystem::exists(file_name()));
}

TEST_F(RptPrXtalk, TheCrosstalkInformationIsRequiredEvenWithoutPrPartitions) {
    XTALK_DIE::install(false);
    net(atom_in(nullptr, "t1"), {});
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    TK_INTERNAL_ERROR_TRAP trap;
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    // The collection is called directly, not through the summary. No PR partition exists here, so
    // the die's crosstalk information must be demanded before the early return for designs without
    // one.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(collector.collect_pr_xtalk_stats()), "dygr_xtalk_info != NULL");
}

TEST_F(RptPrXtalk, WithPrPartitionsTheBundlesPortMapDatabaseIsRequired) {
    XTALK_DIE::install();
    region_of(child("a", true), {BOX(0, 0, 2, 2)});
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    ASSERT_NE(bundle, nullptr);
    // The bundle is a singleton, so the pointer is kept and put back at the end; otherwise later
    // tests would run without a port map database. The check in between is an EXPECT, which lets
    // the restore run even when it fails.
    U2B2_PORT_MAP_DB* port_map_db = bundle->get_base_port_map_db();
    bundle->set_base_port_map_db(nullptr);
    TK_INTERNAL_ERROR_TRAP trap;
    RPT_DEVICE_INFO info;
    RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(collector.collect_pr_xtalk_stats()), "port_map_db != NULL");
    bundle->set_base_port_map_db(port_map_db);
}

// The victim and the region would give an aggressed node if the collection ran, so silence here
// can come only from the switch being off.
TEST_F(RptPrXtalk, WithTheSwitchOffNothingRuns) {
    const XTALK_DIE die = XTALK_DIE::install();
    KHD_PARTITION& a = child("a", true);
    region_of(a, {BOX(0, 0, 2, 2)});
    net(atom_in(nullptr, "t1"), {die.v1});
    collect_summary();
    EXPECT_EQ(debug_lines_with("Entering PR xtalk info collection"), 0);
    EXPECT_TRUE(cut_get_pr_xtalk_dump_calls().empty());
}

// A wire two nets use belongs to the partition of the net that reaches it first: here PR partition a,
// whose wire aggresses the top's victim; the later net of non-PR partition c does not take it over.
TEST_F(RptPrXtalk, AWireOfTwoNetsBelongsToTheFirstNetsPartition) {
    const XTALK_DIE die = XTALK_DIE::install();
    KHD_PARTITION& a = child("a", true);
    KHD_PARTITION& c = child("c", false);
    region_of(a, {BOX(3, 3, 3, 3)});  // w_a lies outside: only its owner can make it count
    // The order of these two calls is the point of the test: a's net enters the routing first and
    // claims the wire. If c, which is not reconfigurable, took it over, the count would be 0.
    net(atom_in(&a, "a1"), {die.w_a});
    net(atom_in(&c, "c1"), {die.w_a});
    net(atom_in(nullptr, "t1"), {die.v1});
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    collect_summary();
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nodes: 1\n"), 1);
    EXPECT_EQ(debug_lines_with("Number of Aggressed Nets: 1\n"), 1);
}

// The net of a PR partition's output wire LUT is its parent's: the top's, which partition b's victim
// need not keep away from. The same LUT without the wire-LUT mark drives a net of PR partition a.
TEST_F(RptPrXtalk, AnOutputWireLutsNetIsChargedToTheParentPartition) {
    const XTALK_DIE die = XTALK_DIE::install();
    KHD_PARTITION& a = child("a", true);
    KHD_PARTITION& b = child("b", true);
    region_of(a, {BOX(3, 3, 3, 3)});
    region_of(b, {BOX(4, 4, 4, 4)});
    CDB_ATOM_NODE* wire_lut = atom_in(&a, "wl_out");
    wire_lut->set_bit_legal(CDB_ATOM_BIT_PR_WIRE_LUT, true);
    wire_lut->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
    // The boundary port on the LUT's output is what makes it an output wire LUT and not merely a
    // marked one.
    CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, 0);
    chip().get_atom_netlist()->add_node(port);
    cdb_connect(wire_lut->get_output_term(0), port->get_data_iterm());
    net(wire_lut, {die.w_a});
    net(atom_in(&b, "b1"), {die.v1});
    TK_INI_SCOPE ini({{"collect_pr_xtalk_stats", "on"}});
    // Both passes use the same netlist and routing, so only the mark differs. With it w_a belongs
    // to the top and nothing is counted; without it w_a belongs to a, which b's victim must avoid,
    // so one node is. The lines are cleared in each pass because exactly one match is expected.
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "output wire LUT" : "plain LUT");
        wire_lut->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT, marked);
        msg_clear_debug_lines();
        collect_summary();
        EXPECT_EQ(debug_lines_with(std::string("Number of Aggressed Nodes: ") + (marked ? "0" : "1") + "\n"),
                  1);
    }
}

// Regions match partitions by the path from the root: a partition of one name below each of two
// parents finds its own region.
TEST_F(RptPrXtalk, RouteBoxesOfPartitionsOfOneNameUnderTwoParents) {
    KHD_PARTITION& a = child("a", true);
    KHD_PARTITION& b = child("b", true);
    auto grandchild = [&](KHD_PARTITION& parent) -> KHD_PARTITION& {
        HDB_INSTANCE_NAME* instance = parent.get_hdb().get_root()->create_child("u_x");
        // The library names are kept apart by the parent's name, giving "u_a_x" and "u_b_x", while
        // both instances are called "u_x".
        return *KHD_TEST::create_partition(
            *m_design, instance, KDB_VLNV("_compiler", "rpt", parent.get_vlnv().name + "_x", "1.0"), parent);
    };
    KHD_PARTITION& x_in_a = grandchild(a);
    KHD_PARTITION& x_in_b = grandchild(b);
    // Guards the setup: with different instance names a lookup by name alone would pass too, and
    // the test would prove nothing.
    ASSERT_EQ(x_in_a.get_instance_name()->get_name(), x_in_b.get_instance_name()->get_name());
    region_of(x_in_a, {BOX(1, 1, 1, 1)});
    region_of(x_in_b, {BOX(2, 2, 2, 2)});
    EXPECT_EQ(rpt_get_pr_partition_route_boxes(x_in_a), std::vector<BOX>{BOX(1, 1, 1, 1)});
    EXPECT_EQ(rpt_get_pr_partition_route_boxes(x_in_b), std::vector<BOX>{BOX(2, 2, 2, 2)});
}

TEST_F(RptPrXtalk, RouteBoxesComeFromTheFirstUnexcludedRegionOfThePartition) {
    KHD_PARTITION& a = child("a", true);
    region_of(a, {BOX(9, 9, 9, 9)}, true);
    region_of(a, {BOX(1, 2, 3, 4)});
    region_of(a, {BOX(5, 5, 5, 5)});
    // The excluded region is passed over, the second one is returned, and the third is neither
    // merged in nor preferred.
    EXPECT_EQ(rpt_get_pr_partition_route_boxes(a), std::vector<BOX>{BOX(1, 2, 3, 4)});
    KHD_PARTITION& b = child("b", true);
    TK_INTERNAL_ERROR_TRAP trap;
    // A PR partition without any region is an internal error, not an empty list of boxes.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pr_partition_route_boxes(b)),
              "reg_iter != lr_manager.end_regions()");
}

TEST(RptPrXtalkLocation, AggressorsInsideOrOnTheEdgeOfARectangleAreChargedToEachPartition) {
    // The two rectangles of partition 7 overlap. The point (2, 2) lies in both of them and on a
    // corner of 8's, yet gives two entries and not three, because a partition is charged once
    // however many of its rectangles match.
    const std::vector<std::pair<int, CUT_RPT_PR_XTALK_BOXES>> avoidance = {
        {7, {BOX(0, 0, 2, 2), BOX(1, 1, 5, 5)}},
        {8, {BOX(2, 2, 3, 3)}},
    };
    struct CASE {
        int x, y;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    } cases[] = {
        {0, 0, {{99, 7}}},           // a corner
        {2, 2, {{99, 7}, {99, 8}}},  // an edge of both: one entry each
        {3, 1, {{99, 7}}},           // inside the second rectangle of 7 only
        {6, 6, {}},                  // outside all
        {-1, 0, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // A fresh node for each point keeps the entries of one case out of the next.
        CUT_RPT_PR_XTALK_NODE node(1);
        rpt_add_location_aggressors(99, node, c.x, c.y, avoidance);
        EXPECT_EQ(node.aggressors(), c.expected);
        EXPECT_EQ(node.is_aggressed(), !c.expected.empty());
    }
}

}  // namespace rpt_pr_xtalk_test
