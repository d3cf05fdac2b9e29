// The routing usage summary (panel 60) over a die built here and the fixture chip's routing: element
// rows, direct links, the feeder recount, BBIC mode and the filing in the routing folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_interconnect_tables.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_manager_sys.h"
#include "rpt_report_fixture.h"
#include "testkit.h"

namespace rpt_routing_usage_test {

using kv_test_support::RPT_REPORT_FIXTURE;
using ROWS = std::vector<std::vector<std::string>>;

DEV_ELEMENT_ENUM el(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

ROWS rows_of(const RDB_TABLE_OBJECT& table) {
    ROWS rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::vector<std::string> cells;
        for (const RDB_TABLE_ELEMENT* cell : table.get_row(r))
            cells.push_back(cell->get_string());
        rows.push_back(cells);
    }
    return rows;
}

// The routing elements of the test die, one of each kind, by element number.
struct ROUTING_DIE {
    std::map<int, unsigned> gid;
};

class RptRoutingUsage : public RPT_REPORT_FIXTURE {
  protected:
    explicit RptRoutingUsage(int part = 1) : RPT_REPORT_FIXTURE(part) {}
    void SetUp() override {
        RPT_REPORT_FIXTURE::SetUp();
        DYGR_DIE_BUILDER builder(4, 4);
        for (int type : {45, 279, 282, 283, 284, 290, 2001, 2002, 2003, 2004, 1929, 1930, 1931})
            m_die.gid[type] = builder.add_routing_element(el(type), 1, 1);
        // Sites of element 49: three of block type 31, one of its own type.
        for (int i = 0; i < 4; ++i)
            builder.add_site(el(49), i, 0);
        for (unsigned site : {0u, 1u, 2u})
            builder.set_site_block_type(site, 31);
        builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
    CDB_CHIP_DB_ENTRY& chip() { return *CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section()); }
    CDB_RE_ROUTING& routing() { return *chip().get_routing(); }
    CDB_RE_NODE_WORD word(int element) { return cdb_re_word_of_gid(m_die.gid.at(element)); }
    // A chain root -> children, each the child of the one before; returns the elements.
    std::vector<int> chain(std::initializer_list<int> elements) {
        std::vector<int> made;
        for (int element : elements)
            made.push_back(made.empty() ? routing().add_root(word(element))
                                        : routing().add_child(made.back(), word(element)));
        return made;
    }
    std::unique_ptr<RDB_TABLE_OBJECT> collect(CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        RPT_COLLECTOR collector(m_facade, &m_info, mode);
        return std::unique_ptr<RDB_TABLE_OBJECT>(collector.collect_routing_usage_summary());
    }

    ROUTING_DIE m_die;
    RPT_DEVICE_INFO m_info;
};

class RptRoutingUsageBothLinkKinds : public RptRoutingUsage {
  protected:
    RptRoutingUsageBothLinkKinds() : RptRoutingUsage(2) {}
};

class RptRoutingUsageNoLinkKinds : public RptRoutingUsage {
  protected:
    RptRoutingUsageNoLinkKinds() : RptRoutingUsage(4) {}
};

TEST_F(RptRoutingUsage, WithoutRoutingThereIsNoPanel) {
    ASSERT_FALSE(chip().has_routing_information());
    EXPECT_EQ(collect(), nullptr);
}

TEST_F(RptRoutingUsage, WithoutADeviceThereIsNoPanel) {
    chain({290, 2003});
    ASSERT_TRUE(chip().has_routing_information());
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(collect(), nullptr);
    ASSERT_TRUE(DMGR_UTILITY::create_device(part));
}

TEST_F(RptRoutingUsage, RowsByPluralNameSortedWithTheDirectLinksAmongThem) {
    // Two H4 kinds share a name; the direct link LEB -> LAB line counts once directly and once through
    // a stitch; LAB line under H4 is no tracked connection. Names ending in "x" or "s" take "es";
    // elements 1929 to 1931 are used and offered but never listed.
    chain({283, 284, 45, 279});
    const std::vector<int> leb = chain({45});
    const int stitched = routing().add_root(word(279));
    routing().add_stitch(leb[0], stitched);
    chain({2002, 279, 2001, 2001});
    chain({290, 2003, 1931, 282});
    chain({2004, 1929, 1930, 2004});
    const ROWS expected = {
        {"Routing Resource Type", "Usage"},
        {"Direct Links", "2 / 800 ( < 1 % )"},
        {"LAB clock inputs", "3 / 800 ( < 1 % )"},
        {"LAB feeders", "0 / 3 ( 0 % )"},
        {"length-4 horizontal wires", "2 / 2,500 ( < 1 % )"},
        {"routing muxes", "2 / 50 ( 4 % )"},
        {"row buses", "2 / 40 ( 5 % )"},
        {"vertical wires", "1 / 1,500 ( < 1 % )"},
    };
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Routing Usage Summary");
    EXPECT_EQ(rows_of(*table), expected);
}

TEST_F(RptRoutingUsage, CountingSkipsFreeSlotsStitchesPortsAndUnknownIdentifiers) {
    const std::vector<int> removed = chain({283, 283});
    routing().remove(removed[1]);
    const std::vector<int> kept = chain({283});
    routing().add_child(kept[0], cdb_re_word_of_gid(0x7ffffff0u));  // names no element
    const std::vector<int> stitched_from = chain({45});
    routing().add_stitch(stitched_from[0], routing().add_root(word(279)));
    RPT_ELEMENT_USAGE_MAP usage;
    std::vector<uint32_t> counts(1, 0);
    const DYGR_ROUTE_INFO* route_info =
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    rpt_count_routing_usage(usage, counts, {{45, 279}}, routing(), route_info);
    EXPECT_EQ(usage.get(283), 2u);
    EXPECT_EQ(usage.get(45), 1u);
    EXPECT_EQ(usage.get(279), 1u);
    EXPECT_EQ(counts, std::vector<uint32_t>{1});
    TK_INTERNAL_ERROR_TRAP trap;
    std::vector<uint32_t> short_counts;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  rpt_count_routing_usage(usage, short_counts, {{45, 279}}, routing(), route_info)),
              "tracked_conn_counts.size() == tracked_conn_specifications.size()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_count_routing_usage(usage, counts, {{45, 279}}, routing(), nullptr)),
              "dygr_route_info != 0");
}

// A direct link is its node's parent's element, whichever node the table holds just before it: an LAB
// line under an LEB further up counts, one under an H4 right after an LEB does not.
TEST_F(RptRoutingUsage, DirectLinksFollowTheParentNotTheNodeBefore) {
    const int leb = routing().add_root(word(45));
    const int h4 = routing().add_root(word(283));
    routing().add_child(leb, word(279));
    routing().add_root(word(45));
    routing().add_child(h4, word(279));
    RPT_ELEMENT_USAGE_MAP usage;
    std::vector<uint32_t> counts(1, 0);
    rpt_count_routing_usage(
        usage, counts, {{45, 279}}, routing(),
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info());
    EXPECT_EQ(usage.get(45), 2u);
    EXPECT_EQ(usage.get(279), 2u);
    EXPECT_EQ(counts, std::vector<uint32_t>{1});
}

// A routing of several hundred thousand slots is counted in parts: a direct link whose LAB line is the
// first slot of a part, links through stitches and chains that are no links all count as they would in
// one piece.
TEST_F(RptRoutingUsage, ALargeRoutingCountsTheSameWhereverItsPartsSplit) {
    std::map<int, uint32_t> expected;
    uint32_t expected_links = 0;
    auto add = [&](std::initializer_list<int> elements) {
        chain(elements);
        for (int element : elements)
            ++expected[element];
    };
    constexpr size_t k_part = size_t{1} << 16;
    while (routing().size() < 5 * k_part) {
        const size_t at = routing().size();
        if (at % k_part >= k_part - 4 && at % k_part != k_part - 1) {
            add({283});  // one slot at a time up to the part's last slot
        } else if (at % k_part == k_part - 1 || at % 3 == 0) {
            add({45, 279});  // a link; around a part's first slot, across the boundary
            ++expected_links;
        } else if (at % 3 == 1) {
            add({283, 279, 45});
        } else {
            const int leb = routing().add_root(word(45));
            routing().add_stitch(leb, routing().add_root(word(279)));
            expected[45] += 1;
            expected[279] += 1;
            ++expected_links;
        }
    }
    RPT_ELEMENT_USAGE_MAP usage;
    std::vector<uint32_t> counts(1, 0);
    rpt_count_routing_usage(
        usage, counts, {{45, 279}}, routing(),
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info());
    for (const auto& [element, count] : expected)
        EXPECT_EQ(usage.get(static_cast<uint16_t>(element)), count) << element;
    EXPECT_EQ(counts, std::vector<uint32_t>{expected_links});
}

// Sources are the atoms of element 49 feeding the feeder input of atoms of element 65 whose attribute
// 46 is on; each counts once. An atom is of its own element where it has one (a logic cell is element 7
// wherever it sits), else of the element it sits on. The sites offered are the enabled ones of block
// type 31.
TEST_F(RptRoutingUsage, TheFeederRowCountsDistinctSourcesOnEnabledBlockType31Sites) {
    // A fourth site of block type 31 the device leaves disabled.
    DYGR_DIE_BUILDER builder(4, 4);
    for (int type : {283, 347})
        builder.add_routing_element(el(type), 1, 1);
    for (int i = 0; i < 5; ++i)
        builder.add_site(el(49), i % 4, i / 4);
    for (unsigned site : {0u, 1u, 2u, 4u})
        builder.set_site_block_type(site, 31);
    builder.disable_id(4);
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    routing().add_root(cdb_re_word_of_gid(DYGR_ROUTE_INFO::get_global_id(0u)));
    CDB_ATOM_NETLIST& netlist = *chip().get_atom_netlist();
    const CGA_INTERFACE* cga = cga_current_interface();
    auto placed = [&](CDB_ATOM_TYPE type, int element) {
        CDB_ATOM_NODE* atom = kv_test_support::rpt_add_atom(netlist, type);
        atom->set_location(element, 0);
        if (atom->get_output_term(0) == nullptr)
            atom->add_oterm(DB_PORT_COMBOUT);
        return atom;
    };
    auto sink = [&](CDB_ATOM_NODE* from, bool attribute, CDB_ATOM_TYPE type, int element) {
        CDB_ATOM_NODE* atom = placed(type, element);
        cga->set_atom_attribute(atom, 46, attribute);
        cdb_connect(kv_test_support::rpt_first_output(from),
                    atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(35)));
    };
    CDB_ATOM_NODE* first = placed(CDB_ATOM_TYPE_IOPLL, 49);
    CDB_ATOM_NODE* second = placed(CDB_ATOM_TYPE_IOPLL, 49);
    CDB_ATOM_NODE* elsewhere = placed(CDB_ATOM_TYPE_IOPLL, 7);
    CDB_ATOM_NODE* logic_at_49 = placed(CDB_ATOM_TYPE_LCELL_COMB, 49);
    CDB_ATOM_NODE* third = placed(CDB_ATOM_TYPE_IOPLL, 49);
    CDB_ATOM_NODE* fourth = placed(CDB_ATOM_TYPE_IOPLL, 49);
    sink(first, true, CDB_ATOM_TYPE_LVDS_RX, 65);
    sink(first, true, CDB_ATOM_TYPE_LVDS_RX, 65);  // same source: counted once
    sink(second, true, CDB_ATOM_TYPE_LVDS_RX, 65);
    sink(third, false, CDB_ATOM_TYPE_LVDS_RX, 65);       // attribute 46 off
    sink(elsewhere, true, CDB_ATOM_TYPE_LVDS_RX, 65);    // a source of another element
    sink(logic_at_49, true, CDB_ATOM_TYPE_LVDS_RX, 65);  // a logic cell sitting on element 49
    sink(fourth, true, CDB_ATOM_TYPE_LVDS_RX, 66);       // a sink of another element
    sink(fourth, true, CDB_ATOM_TYPE_LCELL_COMB, 65);    // a logic cell sitting on element 65
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    bool found = false;
    for (const std::vector<std::string>& row : rows_of(*table))
        if (row[0] == "LAB feeders") {
            found = true;
            EXPECT_EQ(row[1], "2 / 3 ( 67 % )");
        }
    EXPECT_TRUE(found);
}

TEST_F(RptRoutingUsage, TheFeederRecountNeedsItsRowAndItsArguments) {
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object("T"));
    table->add_row(rpt_new_string_row({"LAB feederes", "9 / 9 ( 100 % )"}));
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    rpt_update_feeder_usage_row(table.get(), device, chip().get_atom_netlist());
    EXPECT_EQ(table->get_cell_string(0, 1), "9 / 9 ( 100 % )");
    TK_INTERNAL_ERROR_TRAP trap;
    for (bool no_table : {true, false})
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(rpt_update_feeder_usage_row(no_table ? nullptr : table.get(), device,
                                                             no_table ? chip().get_atom_netlist() : nullptr)),
            "table != 0 && dev_device != 0 && atom_netlist != 0");
}

TEST_F(RptRoutingUsage, BbicModeLeavesAnAnnotatedEmptyTableThatIsFiled) {
    chain({283});
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(CUT_RPT_REPORT_MODE::BBIC);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 0u);
    EXPECT_EQ(table->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::BBIC);
        manager.collect_report_panel(RPT_PANEL_ROUTING_USAGE_SUMMARY, true, nullptr);
    }
    const RDB_OBJECT* filed =
        m_results->find_object_by_path("Resource Section||Routing Reports||Routing Usage Summary");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->get_creator_module(), "FIT");
}

TEST_F(RptRoutingUsage, TheManagerFilesTheSummaryInTheRoutingFolder) {
    chain({283, 284});
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_ROUTING_USAGE_SUMMARY, true, nullptr);
    }
    const auto* filed = dynamic_cast<const RDB_TABLE_OBJECT*>(
        m_results->find_object_by_path("Resource Section||Routing Reports||Routing Usage Summary"));
    ASSERT_NE(filed, nullptr);
    EXPECT_GE(filed->get_number_of_rows(), 2u);
}

TEST_F(RptRoutingUsageBothLinkKinds, LebAndLabReTogetherAreAnInternalError) {
    chain({283});
    TK_INTERNAL_ERROR_TRAP trap;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(collect()), "Not expecting LEB & LAB_RE to exist simultaneously");
}

TEST_F(RptRoutingUsageNoLinkKinds, NeitherLinkKindGivesNoDirectLinkRow) {
    chain({283, 284, 45, 279});
    const ROWS expected = {
        {"Routing Resource Type", "Usage"},
        {"LAB clock inputs", "1 / 20 ( 5 % )"},
        {"length-4 horizontal wires", "1 / 100 ( 1 % )"},
        {"vertical wires", "1 / 100 ( 1 % )"},
    };
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table), expected);
}

}  // namespace rpt_routing_usage_test
