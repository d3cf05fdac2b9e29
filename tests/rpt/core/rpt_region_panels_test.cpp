// The utilisation, region and partial-reconfiguration panels, and the preserved-assignments panel,
// over the report fixture's design with partitions, regions and assignments of each test's own.
#include <gtest/gtest.h>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "legal_lregion.h"
#include "rpt_manager_access.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "store_ktk.h"
#include "testkit.h"

namespace rpt_region_panels_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using ARGS = CUT_RPT_UTILITY::REGION_UTILIZATION_ARGS;

// Sets up partitions, regions and assignments, runs one collector method and checks the panel it
// returns. For the utilisation and region usage panels the rows are read from the table calls
// recorded by CUT_RPT_UTILITY, while the other tables are read cell by cell. The fixture clears
// regions and recorded calls before each test, since both are global. Two derived fixtures add a
// top partition imported at "final" and read-only partitions with assignments. The closing tests
// go through the report manager to check where panels are filed and who owns a table afterwards.
constexpr auto PR = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;

class RptRegionPanels : public RPT_REPORT_FIXTURE {
  protected:
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        m_design = KHD_ROOT::get().get_design("");
        m_top = &m_design->get_top_partition();
        LREGION::MANAGER::get().destroy();
        // Tests expect exactly one recorded call, so calls left by an earlier test have to go.
        CUT_RPT_UTILITY::clear_region_table_calls();
        m_collector = std::make_unique<RPT_COLLECTOR>(m_facade, &m_info, CUT_RPT_REPORT_MODE::DEFAULT);
    }
    void TearDown() override {
        // The collector was built on the fixture's facade, so it is destroyed before the base
        // class takes its design down.
        m_collector.reset();
        LREGION::MANAGER::get().destroy();
        RPT_REPORT_FIXTURE::TearDown();
    }
    // A child partition; a PR one carries PARTIAL_RECONFIGURATION at its root.
    KHD_PARTITION& child(KHD_PARTITION& parent, const std::string& name, bool pr = false) {
        // A partition made as "pr" shows up under two names below: "u_pr" as the row name and "pr"
        // as the short path of its member.
        return kv_test_support::add_child_partition(*m_design, parent, "rpt", name, pr);
    }
    static std::vector<std::string> names_of(const std::vector<ARGS>& rows) {
        std::vector<std::string> names;
        for (const ARGS& row : rows)
            names.push_back(row.name);
        return names;
    }
    static int debug_lines_with(const std::string& text) {
        int n = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            n += line.tag == "RPT" && line.text == text;
        return n;
    }

    KHD_DESIGN* m_design = nullptr;
    KHD_PARTITION* m_top = nullptr;
    RPT_DEVICE_INFO m_info;
    // Declared after m_info because it is given that object's address. Members are destroyed in
    // reverse order, so the information outlives the collector.
    std::unique_ptr<RPT_COLLECTOR> m_collector;
};

// ---- panel 43 ----

TEST_F(RptRegionPanels, EntityUtilizationIsRenamedForTheFitterAndAbsentUnderRapidRecompile) {
    CDB_ATOM_NETLIST& netlist = m_top->get_netlist();
    KHD_TEST::add_new_atom(&netlist, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB),
                           m_top->get_hdb().get_root()->create_child("cell"));
    std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_entity_utilization_post_fit_alm_based(true));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Fitter Resource Utilization by Entity");
    // This is global state, so it is switched back below. The check between the two calls does not
    // end the test on failure, so the reset still runs.
    KTK_RR_STATE_MANAGER::set_rapid_recompile(true);
    EXPECT_EQ(m_collector->collect_entity_utilization_post_fit_alm_based(true), nullptr);
    KTK_RR_STATE_MANAGER::set_rapid_recompile(false);
}

// ---- panels 7 and 8 ----

TEST_F(RptRegionPanels, PrStatisticsNeedAReconfigurablePartitionBesideTheTop) {
    // An ordinary partition is not enough for the panel. The same collector gives one after the PR
    // partition is added, so the design is examined afresh on each call.
    child(*m_top, "plain");
    EXPECT_EQ(m_collector->collect_partial_reconfiguration_summary_alm_based(true), nullptr);
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_partial_reconfiguration_summary_alm_based(true));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Partial Reconfiguration and Periphery Reuse Statistics");
    const auto calls = CUT_RPT_UTILITY::get_region_table_calls();
    // One call in total also shows that the earlier run, which gave no panel, stopped before
    // building a table.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].pr_table);
    EXPECT_TRUE(calls[0].flag);
    EXPECT_FALSE(calls[0].routing);  // the fixture's chip entry has no routing
    // The top comes first and "plain" is left out: beside the top, only the reconfigurable
    // partition gets a row.
    EXPECT_EQ(names_of(calls[0].rows), (std::vector<std::string>{m_top->get_partition_name(), "u_pr"}));
    EXPECT_EQ(calls[0].rows[1].netlist, &pr.get_netlist());
    EXPECT_EQ(calls[0].rows[1].short_hpaths, std::vector<std::string>{"pr"});
}

// Here the option sits on the top's own root. The top does not count as a reconfigurable partition
// for this panel, so another one is needed beside it.
TEST_F(RptRegionPanels, PrStatisticsWithTheTopAsTheOnlyRecompilablePartitionGiveNoPanel) {
    m_top->get_hdb().set_option(*m_top->get_hdb().get_root(), PR, "on");
    child(*m_top, "plain");
    EXPECT_EQ(m_collector->collect_partial_reconfiguration_summary_alm_based(true), nullptr);
}

TEST_F(RptRegionPanels, PartitionStatisticsNeedTwoPartitionsAndMarkCountedAndExcludedOnes) {
    // With the top as the only partition there is nothing to compare, so no panel is made.
    EXPECT_EQ(m_collector->collect_partition_summary_alm_based(true), nullptr);
    KHD_PARTITION& a = child(*m_top, "a");
    KHD_PARTITION& b = child(a, "b");
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    KHD_PARTITION& inner = child(pr, "inner", true);
    // a and below it b inherit "final" from the top; the load records them parent first.
    KHD_SNAPSHOT out = KHD_SNAPSHOT::NONE;
    // The top's snapshot has to be recorded before its children are loaded, since they take their
    // level from it.
    m_design->record_first_snapshot(*m_top, KHD_SNAPSHOT::FINALIZED);
    KHD_DATABASE_UTILS& utils = m_design->get_db_utils();
    ASSERT_TRUE(utils.get_snapshot_to_load(a, KHD_SNAPSHOT::SYNTHESIZED, out));
    ASSERT_TRUE(utils.get_snapshot_to_load(b, KHD_SNAPSHOT::SYNTHESIZED, out));
    // A precondition for the marks checked later: b must really be at "final", so that its row
    // without a count mark shows the effect of lying below a.
    ASSERT_EQ(utils.get_partition_preservation_level(b), "final");
    msg_clear_debug_lines();

    std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_partition_summary_alm_based(false));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Fitter Partition Statistics");
    const auto calls = CUT_RPT_UTILITY::get_region_table_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].flag);
    EXPECT_FALSE(calls[0].pr_table);
    ASSERT_EQ(calls[0].rows.size(), 5u);
    struct EXPECTED {
        const KHD_PARTITION* partition;
        bool count, exclude;
    };
    // Both a and b are at "final", but only a is marked to be counted, because b lies inside it.
    // In the same way pr is marked as excluded while inner, a PR partition below it, gets no mark
    // of its own.
    const EXPECTED expected[] = {{m_top, false, false},
                                 {&a, true, false},
                                 {&b, false, false},
                                 {&pr, false, true},
                                 {&inner, false, false}};
    for (const EXPECTED& e : expected) {
        // Rows are looked up by path, so the test does not depend on their order in the table.
        const auto row = std::find_if(calls[0].rows.begin(), calls[0].rows.end(),
                                      [&](const ARGS& r) { return r.name == e.partition->get_hpath(); });
        ASSERT_NE(row, calls[0].rows.end()) << e.partition->get_hpath();
        EXPECT_EQ(row->count, e.count) << row->name;
        EXPECT_EQ(row->exclude, e.exclude) << row->name;
    }
    EXPECT_EQ(debug_lines_with("Partition name u_a is marked to be count"), 1);
    EXPECT_EQ(debug_lines_with("Partition name u_pr is marked to be exclude"), 1);
    EXPECT_EQ(debug_lines_with("Partition name u_inner is marked to be exclude"), 0);
}

// The top imported at "final" (a reconfigurable design's static part): a below it and b below a
// inherit "final"; with pr the design has a reconfigurable partition. Which partitions panel 8 counts.
class RptFinalTopPartitionStatistics : public RptRegionPanels {
  protected:
    // Builds the design, stores an imported "final" state for the top, loads the snapshots and
    // returns the names of the rows marked to be counted. It also sets m_a, which is null until
    // this has run.
    std::vector<std::string> counted(bool pr_design) {
        m_a = &child(*m_top, "a");
        child(*m_a, "b");
        if (pr_design)
            child(*m_top, "pr", true);
        KDB_PATH path(m_top->get_vlnv());
        path.set_snapshot("final");
        path.set_model("names");
        KDB_BASIC_STATE state;
        // The state is stored under the top's own library name and the "final" snapshot, which is
        // how the later load finds it.
        state.set_path(path.state_path());
        state.put_model(KHD_TEST::create_names_model(path));
        state.set_imported(true);
        EXPECT_TRUE(state.save(KHD_ROOT::get().get_kdb_service(), path.state_path()));
        KHD_DATABASE_UTILS& utils = m_design->get_db_utils();
        KHD_SNAPSHOT out = KHD_SNAPSHOT::NONE;
        for (const KHD_PARTITION& partition : m_top->tree()) {
            // Reconfigurable partitions are skipped, so pr gets no level from the top.
            if (!partition.is_root_recompilable()) {
                EXPECT_TRUE(utils.get_snapshot_to_load(partition, KHD_SNAPSHOT::SYNTHESIZED, out));
            }
        }
        EXPECT_EQ(utils.get_partition_preservation_level(*m_top), "final");
        std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_partition_summary_alm_based(false));
        // This helper returns a value, and the ASSERT macros work only in functions returning
        // void, so a failure is noted and the run goes on.
        EXPECT_NE(panel, nullptr);
        std::vector<std::string> names;
        const auto calls = CUT_RPT_UTILITY::get_region_table_calls();
        // If there is not exactly one call the list stays empty. The caller's comparison then
        // fails, and an empty vector is never indexed.
        if (calls.size() == 1)
            for (const ARGS& row : calls[0].rows)
                if (row.count)
                    names.push_back(row.name);
        return names;
    }
    KHD_PARTITION* m_a = nullptr;
};

TEST_F(RptFinalTopPartitionStatistics, FinalDirectlyBelowTheTopOfAPrDesignIsCounted) {
    // The names are fetched in a statement of their own because counted() sets m_a. Inside one
    // expression the order of evaluation is not fixed, and m_a could be read while still null.
    const std::vector<std::string> names = counted(true);
    EXPECT_EQ(names, (std::vector<std::string>{m_top->get_hpath(), m_a->get_hpath()}));
}

// The only difference from the test above is the absence of a PR partition. Then a is covered by
// the top's mark and only the top is counted.
TEST_F(RptFinalTopPartitionStatistics, FinalBelowTheTopOfADesignWithoutPrIsNotCounted) {
    EXPECT_EQ(counted(false), std::vector<std::string>{m_top->get_hpath()});
}

// ---- panels 5 and 6 ----

TEST_F(RptRegionPanels, RegionPanelsWithoutRegionsGiveNothing) {
    EXPECT_EQ(m_collector->collect_region_constraints(), nullptr);
    EXPECT_EQ(m_collector->collect_bastide_region_summary_alm_based(true), nullptr);
}

TEST_F(RptRegionPanels, RegionConstraintsAreTheRegionLibrarysPanel) {
    LREGION::MANAGER& regions = LREGION::MANAGER::get();
    const int id = regions.create_region("r1", LREGION::INVALID_ID, false);
    regions.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT].push_back(LREGION::BOX(1, 2, 3, 4));
    std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_region_constraints());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Bastide Region Constraints");
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(panel.get());
    ASSERT_NE(table, nullptr);
    // The header and one row for the region. The cell checked next shows the box as its two
    // corners, so BOX(1, 2, 3, 4) reads "(1, 2) to (3, 4)".
    ASSERT_EQ(table->get_number_of_rows(), 2u);
    EXPECT_EQ(table->get_cell_string(1, 1), "(1, 2) to (3, 4)");
}

TEST_F(RptRegionPanels, RegionUsageListsFixedRegionsAndCompilerPlacedOnesWithMembers) {
    KHD_PARTITION& a = child(*m_top, "a");
    HDB_INSTANCE_NAME* member = a.get_hdb().get_root();
    LREGION::MANAGER& regions = LREGION::MANAGER::get();
    // All five regions get the same placement box (0, 0, 1, 1), so a row with another rectangle
    // must have taken it from the netlist.
    auto region = [&](const std::string& name, bool excluded, bool placed, bool with_member) {
        const int id = regions.create_region(name, LREGION::INVALID_ID, false);
        LREGION::REGION& r = regions.get_region_for_update(id);
        r.is_excluded = excluded;
        r.is_compiler_placed = placed;
        r.boxes[POLYGON_TYPE_PLACEMENT].push_back(LREGION::BOX(0, 0, 1, 1));
        if (with_member)
            r.members.push_back(member);
        return id;
    };
    // An excluded region is normally left out, but one placed by the compiler is listed all the
    // same if it has a member. So "excluded" drops out for lack of the mark and "placed_empty" for
    // lack of a member, which leaves three rows.
    region("fixed", false, false, true);
    region("excluded", true, false, true);
    region("placed", true, true, true);
    region("placed_empty", true, true, false);
    region("placed_unmatched", true, true, true);
    // Only the first entry of a key counts; another partition's entry does not match.
    a.get_netlist().add_compiler_placed_region(0, static_cast<int>(member->get_id()),
                                               LREGION::BOX(5, 5, 6, 7));
    a.get_netlist().add_compiler_placed_region(0, static_cast<int>(member->get_id()),
                                               LREGION::BOX(9, 9, 9, 9));
    std::unique_ptr<RDB_OBJECT> panel(m_collector->collect_bastide_region_summary_alm_based(true));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Bastide Region Usage Summary");
    const auto calls = CUT_RPT_UTILITY::get_region_table_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(names_of(calls[0].rows), (std::vector<std::string>{"fixed", "placed", "placed_unmatched"}));
    // A fixed region shows its own placement box. The compiler-placed one in the next row shows
    // (5, 5, 6, 7), the rectangle recorded in its member's partition, in place of its own box.
    EXPECT_EQ(calls[0].rows[0].rectangles, std::vector<LREGION::BOX>{LREGION::BOX(0, 0, 1, 1)});
    EXPECT_EQ(calls[0].rows[0].short_hpaths, std::vector<std::string>{"a"});
    EXPECT_EQ(calls[0].rows[1].rectangles, std::vector<LREGION::BOX>{LREGION::BOX(5, 5, 6, 7)});
}

// ---- panels 70 and 71 ----

TEST_F(RptRegionPanels, PrPanelsNeedPrPartitionsAndListPortsAndIdentifiers) {
    EXPECT_EQ(m_collector->collect_dangling_pr_boundary_ports(), nullptr);
    EXPECT_EQ(m_collector->collect_pr_pof_id_summary(), nullptr);
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    KHD_PARTITION& second = child(*m_top, "second", true);

    std::unique_ptr<RDB_TABLE_OBJECT> ports(m_collector->collect_dangling_pr_boundary_ports());
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->get_name(), RDB_DANGLING_PR_COTS_PORTS_TABLE);
    // The collector returns a table even when it holds nothing but the header. Dropping such a
    // table is left to the manager, as the dispatch test shows.
    ASSERT_EQ(ports->get_number_of_rows(), 1u);  // the header only: nothing dangles
    EXPECT_EQ(ports->get_cell_string(0, 0), RDB_BOUNDARY_PORT);
    EXPECT_EQ(ports->get_cell_string(0, 1), RDB_PARTITION_NAME);
    EXPECT_EQ(ports->get_cell_string(0, 2), RDB_BOUNDARY_PORT_TYPE);

    // Without a stored identifier the cell is empty.
    std::unique_ptr<RDB_TABLE_OBJECT> ids(m_collector->collect_pr_pof_id_summary());
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->get_name(), RDB_PR_POF_ID_SUMMARY_TABLE);
    // The header, pr and second: the top is not listed, and the PR partitions appear in the order
    // they were made.
    ASSERT_EQ(ids->get_number_of_rows(), 3u);
    EXPECT_EQ(ids->get_cell_string(0, 0), RDB_PARTITION_NAME);
    EXPECT_EQ(ids->get_cell_string(0, 1), RDB_PR_POF_ID);
    EXPECT_EQ(ids->get_cell_string(1, 0), pr.get_partition_name());
    EXPECT_EQ(ids->get_cell_string(2, 0), second.get_partition_name());
    EXPECT_EQ(ids->get_cell_string(1, 1), "");
    // The row still has its second cell, so an empty identifier is stored as an empty text and
    // does not shorten the row.
    EXPECT_EQ(ids->get_row(1).size(), 2u);
}

// Unused ports of each direction on a PR partition: only a pure input is typed as an input.
TEST_F(RptRegionPanels, DanglingPortsAreTypedByDirection) {
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    CDB_ATOM_NETLIST& netlist = pr.get_netlist();
    CDB_ATOM_BLACKBOX* box = netlist.get_parent_blackbox();
    ASSERT_NE(box, nullptr);
    const std::pair<const char*, CDB_PORT_DIRECTION> ports[] = {
        {"d", CDB_PORT_INPUT}, {"q", CDB_PORT_OUTPUT}, {"io", CDB_PORT_BIDIR}};
    for (const auto& [name, direction] : ports) {
        CDB_ATOM_BOUNDARY_PORT* port =
            CDB_ATOM_FACTORY::create_boundary_port(direction, box->add_port(name, direction));
        // The port joins the netlist but is never connected to anything, which is what makes it
        // dangling.
        netlist.add_node(port);
        port->set_instance_name(pr.get_hdb().get_root()->create_child(name));
    }
    std::unique_ptr<RDB_TABLE_OBJECT> table(m_collector->collect_dangling_pr_boundary_ports());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->get_number_of_rows(), 4u);
    // The bidirectional port is reported as an output. The paths start at the partition's
    // instance, so port "d" of pr reads "pr|d".
    const std::pair<const char*, const char*> expected[] = {{"pr|d", RDB_INPUT_BOUNDARY_PORT},
                                                            {"pr|q", RDB_OUTPUT_BOUNDARY_PORT},
                                                            {"pr|io", RDB_OUTPUT_BOUNDARY_PORT}};
    for (size_t row = 1; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->get_cell_string(row, 0), expected[row - 1].first);
        EXPECT_EQ(table->get_cell_string(row, 1), pr.get_partition_name());
        EXPECT_EQ(table->get_cell_string(row, 2), expected[row - 1].second);
    }
}

// The identifier is the one regionkit finds for each partition: the text stored on its PR parent,
// the top partition (not the flat block linked above it) for a partition below the top.
TEST_F(RptRegionPanels, PofIdCellsShowTheStoredIdentifier) {
    constexpr auto POF_ID_VALUE = static_cast<ACF_VARIABLE_TYPE_ENUM>(1174);
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    KHD_PARTITION& inner = child(pr, "inner", true);
    HDB_NAMESPACE& flat = m_design->get_flat().get_hdb();
    // A decoy: this value belongs to the flat block above the top and must not appear in the
    // table.
    flat.set_option(*flat.get_root(), POF_ID_VALUE, "0x00000001");
    HDB_NAMESPACE& top = m_top->get_hdb();
    top.set_option(*top.get_root(), POF_ID_VALUE, "0x0000ABCD");
    // The value stored on pr appears in the row of inner, whose PR parent it is. The row of pr
    // itself shows the value stored on the top, so each identifier is read one level up.
    pr.get_hdb().set_option(*pr.get_hdb().get_root(), POF_ID_VALUE, "DEADBEEF");
    std::unique_ptr<RDB_TABLE_OBJECT> ids(m_collector->collect_pr_pof_id_summary());
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->get_number_of_rows(), 3u);
    EXPECT_EQ(ids->get_cell_string(1, 0), pr.get_partition_name());
    EXPECT_EQ(ids->get_cell_string(1, 1), "0x0000ABCD");
    EXPECT_EQ(ids->get_cell_string(2, 0), inner.get_partition_name());
    EXPECT_EQ(ids->get_cell_string(2, 1), "DEADBEEF");
}

// ---- panel 68 ----

class RptPreservedAssignments : public RptRegionPanels {
  protected:
    // The first call makes the folder inside the results folder and later calls find it again, so
    // tests can call this freely. A test that expects an empty results folder must check that
    // before the first call.
    RDB_FOLDER_OBJECT* folder() { return rdb_get_folder_by_name(m_results.get(), "Preserved", true); }
    // A read-only partition with the assignments given.
    KHD_PARTITION& preserved(const std::string& name, int assignments) {
        KHD_PARTITION& partition = child(*m_top, name);
        HDB_NAMESPACE& ns = partition.get_hdb();
        // All the assignments use one variable and differ only in their value, counting from "0",
        // so the number asked for is the number of rows expected below the header.
        for (int i = 0; i < assignments; ++i) {
            HDB_CREATE_ASGN_INFO info;
            info.variable = ACF_VARIABLE_TYPE_MAX_IGNORED_ASGN_MSG;
            info.value = std::to_string(i);
            ns.create_assignment(info);
        }
        KDB_MODEL* model = ns.get_kdb_model();
        // The helper returns a reference, so it cannot use an ASSERT to stop here. The null model
        // is recorded as a failure and then skipped.
        EXPECT_NE(model, nullptr);
        if (model != nullptr)
            model->set_read_only(true);
        return partition;
    }
};

TEST_F(RptPreservedAssignments, ReadOnlyPartitionsGetATableEachInPartitionOrder) {
    preserved("a", 1);
    child(*m_top, "plain");
    preserved("empty", 0);
    preserved("b", 2);
    m_collector->collect_preserved_assignments(folder(), "FIT");
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : *folder()) {
        names.push_back(object->get_name());
        EXPECT_EQ(object->get_creator_module(), "FIT");
    }
    // "plain" gets no table because it is not read-only, and "empty" none because it has no
    // assignments. The two left keep the order of their partitions.
    EXPECT_EQ(names, (std::vector<std::string>{"Partition \"u_a\"", "Partition \"u_b\""}));
    auto* b = dynamic_cast<RDB_TABLE_OBJECT*>(folder()->find_object("Partition \"u_b\""));
    ASSERT_NE(b, nullptr);
    // The header and the two assignments given to b.
    EXPECT_EQ(b->get_number_of_rows(), 3u);
}

// Assignments on the partition's instances sit in its namespace's component sections: rows as well,
// after the namespace's own.
TEST_F(RptPreservedAssignments, InstanceAssignmentsOfTheNamespaceAreRowsWithTheirTargets) {
    HDB_NAMESPACE& ns = preserved("a", 1).get_hdb();
    const HDB_INSTANCE_NAME* r = ns.get_root()->create_child("r");
    ns.set_option(*r, static_cast<ACF_VARIABLE_TYPE_ENUM>(188), "label");
    m_collector->collect_preserved_assignments(folder(), "FIT");
    auto* a = dynamic_cast<RDB_TABLE_OBJECT*>(folder()->find_object("Partition \"u_a\""));
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> rows = kv_test_support::rows_of(*a);
    ASSERT_EQ(rows.size(), 3u);
    // The text from the first separator on is compared, which leaves out the variable's name. The
    // value is "0" and the last column, the target, is empty, since this assignment belongs to the
    // namespace and not to an instance.
    EXPECT_EQ(rows[1].substr(rows[1].find(" | ")), " | 0 |  | ");
    // An assignment on an instance fills the last column with that instance's short path.
    EXPECT_EQ(rows[2], "INSTANCE_LABEL | label |  | " + r->get_short_hpath());
}

// Collected twice into one folder: the second run's tables are refused by name and must be freed
// (the sanitizer build reports them otherwise).
TEST_F(RptPreservedAssignments, TablesTheFolderRefusesAreFreed) {
    preserved("a", 1);
    m_collector->collect_preserved_assignments(folder(), "FIT");
    m_collector->collect_preserved_assignments(folder(), "FIT");
    // Both runs build a table named after u_a, and the folder keeps one object of a name, so one
    // remains.
    EXPECT_EQ(std::distance(folder()->begin(), folder()->end()), 1);
}

TEST_F(RptPreservedAssignments, TheManagerCollectsOnlyIntoAGivenFolder) {
    preserved("a", 1);
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_PRESERVED_ASSIGNMENTS, true, nullptr);
        // This has to precede the next line: evaluating folder() there adds "Preserved" to the
        // results folder, which would then no longer be empty.
        EXPECT_EQ(std::distance(m_results->begin(), m_results->end()), 0);
        manager.collect_report_panel(RPT_PANEL_PRESERVED_ASSIGNMENTS, true, folder());
    }
    // The manager has been destroyed by now, so the table must belong to the folder and not to the
    // manager.
    EXPECT_NE(folder()->find_object("Partition \"u_a\""), nullptr);
}

// ---- dispatch ----

TEST_F(RptRegionPanels, TheManagerFilesPrPanelsAndRefusesPanel70WithoutAFolder) {
    KHD_PARTITION& pr = child(*m_top, "pr", true);
    (void)pr;
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    // Neither of these two panels is given a folder, so the manager has to find the fitter section
    // by itself.
    manager.collect_report_panel(RPT_PANEL_PR_POF_ID_SUMMARY, true, nullptr);
    manager.collect_report_panel(RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED, true, nullptr);
    RDB_FOLDER_OBJECT* section =
        rdb_get_folder_by_name(m_results.get(), RDB_RESOURCE_USAGE_SECTION_NAME, false);
    // The lookup above is told not to create the section, so a result shows that filing the panels
    // made it.
    ASSERT_NE(section, nullptr);
    EXPECT_NE(section->find_object(RDB_PR_POF_ID_SUMMARY_TABLE), nullptr);
    EXPECT_NE(section->find_object("Partial Reconfiguration and Periphery Reuse Statistics"), nullptr);
    // Header-only panel 70 is dropped before a folder is needed.
    manager.collect_report_panel(RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, true, m_results.get());
    // A folder was offered, so only the lack of data rows can have kept the table out of it.
    EXPECT_EQ(m_results->find_object(RDB_DANGLING_PR_COTS_PORTS_TABLE), nullptr);
}

// Panel 70 has no folder of its own: a table with rows needs the caller's.
TEST_F(RptRegionPanels, DanglingPortsWithRowsAndNoFolderAreAnInternalError) {
    RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_test_table(RDB_DANGLING_PR_COTS_PORTS_TABLE, 2));
    // The table is lent with get() because the refusal must leave it with the test.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_MANAGER_TEST_ACCESS::file(
                  manager, table.get(), RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, nullptr)),
              "folder_object != NULL");
    // With a folder given the filing succeeds, so release() hands the same table over; keeping it
    // in the unique_ptr as well would free it twice.
    RPT_MANAGER_TEST_ACCESS::file(manager, table.release(), RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS,
                                  m_results.get());
    EXPECT_NE(m_results->find_object(RDB_DANGLING_PR_COTS_PORTS_TABLE), nullptr);
}

}  // namespace rpt_region_panels_test
