// The PLL and counter summary (panel 42) and the PLL delay chain table (panel 45): the blocks of the
// PLL kinds in walk order, their labels, the counters in use, the delay chain rows and the panels'
// gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rpt_manager_sys.h"
#include "rpt_pll_fixture.h"
#include "testkit.h"

namespace rpt_pll_tables_test {

using rpt_pll_fixture::label_values;
using rpt_pll_fixture::labels;
using rpt_pll_fixture::mhz;
using rpt_pll_fixture::named;
using rpt_pll_fixture::ps;
using STRINGS = std::vector<std::string>;

// The eight reference clock source rows that close each expected block. Whole label lists are
// compared for equality, so the order and the leading spaces count as much as the text.
const STRINGS k_sources = {"            -- PLL Reference Clock Input 0 source",
                           "            -- PLL Reference Clock Input 1 source",
                           "            -- CLKIN(0) source",
                           "            -- CLKIN(1) source",
                           "            -- CLKIN(2) source",
                           "            -- CLKIN(3) source",
                           "            -- CORE_REFCLK source",
                           "            -- PLL_CASCADE_IN source"};

// Flattens the parts in argument order, so a block can be assembled from shared row groups and
// single rows. An empty part adds nothing.
STRINGS join(std::initializer_list<STRINGS> parts) {
    STRINGS all;
    for (const STRINGS& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The rows' labels that start a counter group.
STRINGS counter_headings(const STRINGS& rows) {
    // Takes the output of labels(), not of label_values(): the text after the prefix is kept
    // whole, so "    -- PLL Output Counter 3" gives "3", while a "label = value" row would give "3
    // = ". The rfind from position 0 matches only at the start of a row.
    STRINGS headings;
    for (const std::string& r : rows)
        if (r.rfind("    -- PLL Output Counter ", 0) == 0)
            headings.push_back(r.substr(std::string("    -- PLL Output Counter ").size()));
    return headings;
}

// Adds the two collectors and the manager path to the PLL fixture. Nothing is cached: each call
// collects anew from the netlist as it stands, so a test can change an attribute, collect again
// and compare.
class RptPllTables : public rpt_pll_fixture::RPT_PLL_FIXTURE {
  public:
    // The part picks the device the fixture is set up for. The default serves the tests of the
    // supported family, and the class for the other family passes its own.
    explicit RptPllTables(int part = 1) : RPT_PLL_FIXTURE(part) {}

    // Calls the collector directly, past the manager and its gates, so a table comes back even
    // when the panel would not be filed. The caller owns the table.
    std::unique_ptr<RDB_TABLE_OBJECT> summary() {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_pll_and_counter_summary(); })));
    }
    // Works like summary() for the delay chain table, also without the manager's gates.
    std::unique_ptr<RDB_TABLE_OBJECT> delay_chain() {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_pll_delay_chain(); })));
    }
    // The object the manager files for the panel with the flag, or null.
    RDB_OBJECT* filed(RPT_COLLECTOR_PANEL_ENUM panel, bool flag, const char* name) {
        // Declared outside the inner block so that it outlives the manager, which is built and
        // destroyed while the swap is in force.
        NETLIST_SWAP swap(m_facade, m_netlist.get());
        {
            // The inner block ends the manager's life before the results are searched, so the
            // lookup sees what is left in m_results once the manager is gone.
            RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
            manager.collect_report_panel(panel, flag, nullptr);
        }
        // Objects are found by path, here the resource usage section, "||" and the panel's name.
        // The returned pointer is not for the caller to delete. Nothing here empties m_results, so
        // a table filed by an earlier call can still be found by a later one.
        return m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" + name);
    }
};

// An empty table still has its first row, with empty label and value, which label_values() renders
// as " = ". The CDR PLL atom shows that being a PLL of some sort is not enough for a block in the
// summary.
TEST_F(RptPllTables, WithoutPllsOnlyTheFirstRowAndNothingFiled) {
    add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    pll(CDB_ATOM_TYPE_HSSI_CDR_PLL, "cdr");
    EXPECT_EQ(label_values(*summary()), STRINGS{" = "});
    EXPECT_EQ(summary()->get_name(), RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME);
    // Type-248 and type-372 atoms that are no I/O PLLs get no delay chain block.
    for (CDB_ATOM_TYPE type : {CDB_ATOM_TYPE_IOPLL_COMPENSATED, CDB_ATOM_TYPE_GENERAL_PLL})
        pll(type, "not_io")->set_pll_kinds(false, true, true);
    // Two PLL atoms are in the netlist by now, yet no block appears: with the first kind flag
    // false, the atom type alone does not bring one in.
    EXPECT_EQ(label_values(*delay_chain()), STRINGS{" = "});
    EXPECT_EQ(delay_chain()->get_name(), RDB_PLL_DELAY_CHAIN_TABLE_NAME);
    // The flag is true, so it is the lack of blocks, not a gate, that keeps the table from being
    // filed.
    EXPECT_EQ(filed(RPT_PANEL_PLL_DELAY_CHAIN, true, RDB_PLL_DELAY_CHAIN_TABLE_NAME), nullptr);
    // A fresh netlist takes the PLL atoms above out of play, so the summary panel is checked
    // against a design with a lone LCELL.
    new_netlist();
    add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    EXPECT_EQ(filed(RPT_PANEL_PLL_AND_COUNTER_SUMMARY, true, RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME),
              nullptr);
}

// The PLL inside the black box is expected before top_pll because the box was added first: the
// walk goes into the child netlist when it meets the box, not after the top level is done.
TEST_F(RptPllTables, BlocksInWalkOrderWithABlackBoxAtItsPlace) {
    // The box is given only the address of this netlist, so it has to stay alive while the tables
    // are collected.
    CDB_ATOM_NETLIST child;
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(add(CDB_ATOM_TYPE_BLACKBOX, "box"));
    // Built by hand because the node belongs in the child netlist. Its name and PLL attributes
    // therefore have to be set explicitly below.
    CDB_ATOM_NODE* inner = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IOPLL_COMPENSATED);
    child.add_node(inner);
    // The instance name holds the full path through the box, and that whole path is what the
    // block's name row shows.
    inner->set_instance_name(m_ns->create_instance_name_from_path("box|inner_pll"));
    rpt_pll_fixture::give_pll_attributes(inner);
    box->set_child_netlist(&child);
    pll(CDB_ATOM_TYPE_GENERAL_PLL, "top_pll");
    // Both PLL types used here have a block in both tables, so one set of expectations serves the
    // two.
    for (const auto& table : {summary(), delay_chain()}) {
        const STRINGS rows = labels(*table);
        // The names of the blocks: the rows after a separator (the first row is one).
        STRINGS names;
        // Starts at 1 because each row is judged by the one before it. The second condition skips
        // a separator that follows another separator.
        for (size_t r = 1; r < rows.size(); ++r)
            if (rows[r - 1].empty() && !rows[r].empty())
                names.push_back(rows[r]);
        EXPECT_EQ(names, (STRINGS{"box|inner_pll", "top_pll"})) << table->get_name();
        // Three empty labels are the first row plus the one that closes each of the two blocks.
        // "PLL Refclk Select" does not count, since only its value is empty.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), ""), 3) << table->get_name();
        EXPECT_EQ(label_values(*table).back(), " = ");
    }
}

TEST_F(RptPllTables, LabelsOfTheThreeBuilders) {
    // Rows shared by both I/O PLL types. The CDB_ATOM_TYPE_IOPLL case puts "IOPLL Type" right
    // after the location, so it writes the location itself and takes this list from its second
    // element on.
    const STRINGS iopll_head = {"    -- IOPLL Location",
                                "    -- IOPLL Bandwidth",
                                "        -- IOPLL Bandwidth Range",
                                "    -- IOPLL Reference Clock Frequency",
                                "    -- IOPLL VCO Frequency",
                                "    -- IOPLL Operation Mode"};
    const STRINGS counters = {"    -- M Counter", "    -- N Counter", "    -- PLL Refclk Select"};
    struct CASE {
        CDB_ATOM_TYPE type;
        bool cmu_fpll;
        STRINGS block;
    };
    // Each block runs from the PLL's name to the empty row that closes it. No counter outputs are
    // added, so no counter groups come between the last fixed row and that separator.
    const std::vector<CASE> cases = {
        {CDB_ATOM_TYPE_IOPLL, false,
         join({{"p", "    -- IOPLL Location", "    -- IOPLL Type"},
               STRINGS(iopll_head.begin() + 1, iopll_head.end()),
               counters,
               k_sources,
               {""}})},
        {CDB_ATOM_TYPE_IOPLL_COMPENSATED, false,
         join({{"p"},
               iopll_head,
               {"    -- IOPLL Compensated Outclk", "    -- IOPLL Enable"},
               counters,
               k_sources,
               {""}})},
        {CDB_ATOM_TYPE_GENERAL_PLL, false,
         join({{"p", "    -- PLL Location", "    -- PLL Bandwidth", "        -- PLL Bandwidth Range",
                "    -- Reference Clock Frequency", "    -- PLL VCO Frequency", "    -- PLL Operation Mode",
                "    -- PLL Enable", "    -- M Counter", "    -- N Counter", "    -- Delay Chain Setting",
                "    -- PLL Refclk Select"},
               k_sources,
               {""}})},
        {CDB_ATOM_TYPE_FRACTIONAL_PLL, true,
         join({{"p", "    -- PLL Location", "    -- PLL Bandwidth", "        -- PLL Bandwidth Range",
                "    -- Reference Clock Frequency", "    -- PLL VCO Frequency", "    -- PLL Operation Mode",
                "    -- PLL Enable", "    -- M Counter", "    -- N Counter", "    -- Delay Chain Setting",
                "    -- PLL Fractional Division", "    -- L Counter", "    -- PLL Refclk Select"},
               k_sources,
               {""}})},
    };
    for (const CASE& c : cases) {
        // Each case needs its own netlist, otherwise the blocks of earlier cases would precede the
        // one compared.
        new_netlist();
        pll(c.type, "p");
        STRINGS rows = labels(*summary());
        ASSERT_FALSE(rows.empty());
        // Drops the table's first row, which belongs to no block. The assertion before it matters,
        // as erasing from an empty vector is undefined.
        rows.erase(rows.begin());
        EXPECT_EQ(rows, c.block) << "atom type " << c.type;
    }
    // A type-289 atom that is an I/O PLL has no fractional division or L counter rows.
    new_netlist();
    pll(CDB_ATOM_TYPE_FRACTIONAL_PLL, "p")->set_pll_kinds(true, false, false);
    // cases[2] is the CDB_ATOM_TYPE_GENERAL_PLL block, so the order of the case list matters here.
    // The table's first row is put in front instead of being erased.
    EXPECT_EQ(join({{""}, cases[2].block}), labels(*summary()));
}

TEST_F(RptPllTables, ValuesOfACompensatedIoPll) {
    CDB_ATOM_NODE* p = pll(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "p");
    cga_set_int_data(p, CGA_INT_IOPLL_CLOCK_TO_COMPENSATE, 2);
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_IO_PAD, "refclk");
    // Terminal 0 of the port stays unconnected and terminal 1 is driven by the pad, so CLKIN(0)
    // must show N/A and CLKIN(1) the pad's name. CLKIN(2) and CLKIN(3) have no terminal at all and
    // show N/A too.
    p->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3156), 0);
    cdb_connect(out(pin), p->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3156), 1));
    const STRINGS rows = label_values(*summary());
    const STRINGS expected = {" = ",
                              "p = ",
                              "    -- IOPLL Location = " + std::string(RDB_UNASSIGNED),
                              "    -- IOPLL Bandwidth = Low",
                              "        -- IOPLL Bandwidth Range = 10 to 35 MHz",
                              "    -- IOPLL Reference Clock Frequency = 100 MHz",
                              "    -- IOPLL VCO Frequency = 800 MHz",
                              "    -- IOPLL Operation Mode = Direct",
                              "    -- IOPLL Compensated Outclk = 2",
                              "    -- IOPLL Enable = On",
                              "    -- M Counter = 5",
                              "    -- N Counter = 5",
                              "    -- PLL Refclk Select = ",
                              "            -- PLL Reference Clock Input 0 source = ioclkin_0",
                              "            -- PLL Reference Clock Input 1 source = ioclkin_2",
                              "            -- CLKIN(0) source = N/A",
                              "            -- CLKIN(1) source = refclk",
                              "            -- CLKIN(2) source = N/A",
                              "            -- CLKIN(3) source = N/A",
                              "            -- CORE_REFCLK source = N/A",
                              "            -- PLL_CASCADE_IN source = N/A",
                              " = "};
    EXPECT_EQ(rows, expected);
    // The M counter read once serves the range and the M counter row: bypassed, both show 1.
    cga_set_bool_data(p, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, true);
    // Row 0 is the empty first row and row 1 the name, which puts the bandwidth range at 4 and the
    // M counter at 10. Going from M = 5 to 1 lowers the upper bound from 35 to 15 MHz and leaves
    // the lower one at 10.
    const STRINGS bypassed = label_values(*summary());
    EXPECT_EQ(bypassed[4], "        -- IOPLL Bandwidth Range = 10 to 15 MHz");
    EXPECT_EQ(bypassed[10], "    -- M Counter = 1");
}

TEST_F(RptPllTables, CountersOfEachKind) {
    struct CASE {
        CDB_ATOM_TYPE type;
        STRINGS counters;
        STRINGS group;  // the labels of counter 0's group
    };
    const STRINGS common = {"            -- Output Clock Frequency", "            -- Duty Cycle",
                            "            -- Phase Shift"};
    const STRINGS c_counter = {"            -- C Counter", "            -- C Counter PH Mux PRST",
                               "            -- C Counter PRST"};
    // Kept apart from the other C counter rows because the fractional PLL's group goes without it.
    const STRINGS odd = {"            -- C Counter Odd Divider Even Duty Enable"};
    const STRINGS all9 = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
    const std::vector<CASE> cases = {
        {CDB_ATOM_TYPE_IOPLL, all9, join({{"    -- PLL Output Counter 0"}, common, odd, c_counter})},
        {CDB_ATOM_TYPE_IOPLL_COMPENSATED, all9,
         join({{"    -- PLL Output Counter 0"}, common, odd, c_counter})},
        {CDB_ATOM_TYPE_GENERAL_PLL, all9,
         join({{"    -- PLL Output Counter 0"},
               common,
               odd,
               c_counter,
               {"            -- C Counter Delay Chain Setting"}})},
        {CDB_ATOM_TYPE_FRACTIONAL_PLL,
         {"0", "1", "2", "3"},
         join({{"    -- PLL Output Counter 0"}, common, c_counter})},
    };
    for (const CASE& c : cases) {
        new_netlist();
        // Every kind gets nine outputs, so the fractional PLL's four groups show that its outputs
        // 4 to 8 are left out, not that they were missing from the atom.
        add_counter_outputs(pll(c.type, "p"), 9);
        const STRINGS rows = labels(*summary());
        EXPECT_EQ(counter_headings(rows), c.counters) << "atom type " << c.type;
        const auto at = std::find(rows.begin(), rows.end(), "    -- PLL Output Counter 0");
        ASSERT_NE(at, rows.end());
        EXPECT_EQ(STRINGS(at, at + static_cast<long>(c.group.size())), c.group) << "atom type " << c.type;
        // The row right after the group must be the next counter's heading, so an extra row at the
        // group's end fails too. For the fractional PLL that is the eighth row from the heading,
        // after a group of seven.
        EXPECT_EQ(*(at + static_cast<long>(c.group.size())), "    -- PLL Output Counter 1")
            << "atom type " << c.type;
    }
    // A CMU fPLL's counter rows: C counter is the division, no odd-divider row.
    new_netlist();
    CDB_ATOM_NODE* f = pll(CDB_ATOM_TYPE_FRACTIONAL_PLL, "f");
    add_counter_outputs(f, 1);
    // Sets the attribute that the "C Counter" row of counter 0 reads on this kind of PLL, and the
    // row must show the 9 unchanged.
    cga_set_int_data(f, 611, 9);
    const STRINGS values = label_values(*summary());
    EXPECT_NE(std::find(values.begin(), values.end(), "            -- C Counter = 9"), values.end());
    // Without counter outputs no counter rows at all.
    new_netlist();
    pll(CDB_ATOM_TYPE_GENERAL_PLL, "p");
    EXPECT_TRUE(counter_headings(labels(*summary())).empty());
}

TEST_F(RptPllTables, CounterInUse) {
    CDB_ATOM_NODE* p = add(CDB_ATOM_TYPE_GENERAL_PLL, "p");
    // Two terminals that differ in fan-out alone: this one drives nothing, the next one a
    // register's clock.
    CDB_ATOM_OTERM* idle = p->add_oterm(rpt_pll_fixture::k_counter_out, 0);
    CDB_ATOM_OTERM* driving = p->add_oterm(rpt_pll_fixture::k_counter_out, 1);
    cdb_connect(driving, add(CDB_ATOM_TYPE_FF, "r")->get_input_term_by_type(DB_PORT_CLK));
    struct CASE {
        const CDB_ATOM_OTERM* oterm;
        const char* frequency;
        bool in_use;
    };
    // Without a terminal the counter is unused whatever its frequency, and with fan-out it is used
    // even at 0.5 Hz. With a terminal but no fan-out the text decides: "0.5 Hz" and "0 MHz" mean
    // unused, while "N/A", "--" and "-3 ps" leave the counter in use.
    const std::vector<CASE> cases = {
        {nullptr, "100 MHz", false}, {idle, "0.5 Hz", false}, {idle, "0 MHz", false},
        {idle, "100 MHz", true},     {idle, "N/A", true},     {idle, "--", true},
        {driving, "0.5 Hz", true},   {idle, "-3 ps", true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(rpt_pll_counter_in_use(c.oterm, c.frequency), c.in_use)
            << (c.oterm == nullptr ? "no terminal, "
                : c.oterm == idle  ? "no fan-out, "
                                   : "fan-out, ")
            << c.frequency;

    // In the tables: a frequency below 1 Hz ("0.5 Hz") without fan-out leaves the counter out.
    new_netlist();
    CDB_ATOM_NODE* q = pll(CDB_ATOM_TYPE_GENERAL_PLL, "q");
    add_counter_outputs(q, 2);
    cga_set_time_data(q, 74, BIG_TIME("0.5", "Hz", true));
    cdb_connect(q->get_output_term_by_type(rpt_pll_fixture::k_counter_out, 1),
                add(CDB_ATOM_TYPE_FF, "r")->get_input_term_by_type(DB_PORT_CLK));
    // Both counters now have the same 0.5 Hz, so the fan-out connected above is the one thing that
    // keeps counter 1 in the tables while counter 0 drops out.
    cga_set_time_data(q, 75, BIG_TIME("0.5", "Hz", true));
    EXPECT_EQ(counter_headings(labels(*summary())), STRINGS{"1"});
    EXPECT_EQ(counter_headings(labels(*delay_chain())), STRINGS{"1"});
}

TEST_F(RptPllTables, LvdsDelayChainRowsOnlyForEnabledCountersZeroToThree) {
    CDB_ATOM_NODE* p = pll(CDB_ATOM_TYPE_GENERAL_PLL, "p");
    add_counter_outputs(p, 9);
    // Nine counters exist but two are enabled, so a row under any other counter would show up as
    // an extra entry below.
    for (int n : {1, 3})
        cga_set_bool_data(p, named('b', "BOOL_IOPLL_PLL_DLY_" + std::to_string(n) + "_ENABLE").second, true);
    // The 100 ps of counter 3 must come out as setting 2. Counter 1 is enabled without a delay of
    // its own and shows 0.
    cga_set_time_data(p, named('t', "TIME_IOPLL_PLL_COARSE_DLY_3").second, ps(100));
    for (const auto& table : {summary(), delay_chain()}) {
        const STRINGS rows = label_values(*table);
        STRINGS lvds;
        std::string counter;
        for (const std::string& r : rows) {
            // Remembers the latest heading, because an LVDS row does not itself say which counter
            // it belongs to.
            if (r.rfind("    -- PLL Output Counter ", 0) == 0)
                counter = r;
            // The last four characters of a heading such as "    -- PLL Output Counter 1 = " are
            // "1 = ", which with the value 0 gives "1 = : 0". This relies on one-digit counter
            // numbers. An LVDS row ahead of any heading would make substr throw and fail the test.
            if (r.rfind("            -- LVDS Delay Chain Setting", 0) == 0)
                lvds.push_back(counter.substr(counter.size() - 4) + ": " + r.substr(r.find("= ") + 2));
        }
        EXPECT_EQ(lvds, (STRINGS{"1 = : 0", "3 = : 2"})) << table->get_name();
    }
}

TEST_F(RptPllTables, DelayChainTableBlocks) {
    CDB_ATOM_NODE* computed = pll(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "computed");
    // 149 ps must give setting 2, and 250 ps below gives 5, which fits steps of 50 ps rounded
    // down; rounding to the nearest step would give 3 here.
    cga_set_time_data(computed, CGA_TIME_IOPLL_REF_BUF_DLY, ps(149));
    add_counter_outputs(computed, 1);
    CDB_ATOM_NODE* general = pll(CDB_ATOM_TYPE_GENERAL_PLL, "general");
    // The same delay as on the other PLL, yet this table must show N/A for the general PLL.
    cga_set_time_data(general, CGA_TIME_IOPLL_REF_BUF_DLY, ps(149));
    add_counter_outputs(general, 2);
    cga_set_time_data(general, named('t', "TIME_IOPLL_C_CNT_1_COARSE_DLY").second, ps(250));
    cga_set_bool_data(general, named('b', "BOOL_IOPLL_PLL_DLY_1_ENABLE").second, true);
    pll(CDB_ATOM_TYPE_IOPLL, "type95");  // not listed here
    EXPECT_EQ(label_values(*delay_chain()),
              (STRINGS{" = ", "computed = ", "    -- Delay Chain Setting = 2",
                       "    -- PLL Output Counter 0 = ", "            -- C Counter Delay Chain Setting = 0",
                       " = ", "general = ", "    -- Delay Chain Setting = N/A",
                       "    -- PLL Output Counter 0 = ", "            -- C Counter Delay Chain Setting = 0",
                       "    -- PLL Output Counter 1 = ", "            -- C Counter Delay Chain Setting = 5",
                       "            -- LVDS Delay Chain Setting = 0", " = "}));
    // The same type-372 PLL shows its computed setting in the PLL and counter summary.
    const STRINGS summary_rows = label_values(*summary());
    // This row can only come from the general PLL, as the summary's block for the compensated I/O
    // PLL has no "Delay Chain Setting" row.
    EXPECT_NE(std::find(summary_rows.begin(), summary_rows.end(), "    -- Delay Chain Setting = 2"),
              summary_rows.end());
}

TEST_F(RptPllTables, PanelGates) {
    pll(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "p");
    // This check has to come before the one with the flag set: filed() does not clear the results,
    // so a summary filed earlier could be found here.
    EXPECT_EQ(filed(RPT_PANEL_PLL_AND_COUNTER_SUMMARY, false, RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME),
              nullptr);
    // The delay chain table has no gate.
    EXPECT_NE(filed(RPT_PANEL_PLL_DELAY_CHAIN, false, RDB_PLL_DELAY_CHAIN_TABLE_NAME), nullptr);
    RDB_OBJECT* table =
        filed(RPT_PANEL_PLL_AND_COUNTER_SUMMARY, true, RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME);
    ASSERT_NE(table, nullptr);
    // Row 0 is the empty first row, so the first block's name stands in row 1. The assertion above
    // keeps a missing table from being dereferenced.
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(table)->get_cell_string(1, 0), "p");
}

// A family without the PLL report (family 42).
class RptPllTablesOtherFamily : public RptPllTables {
  public:
    // Another part is enough to change the family. The inherited helpers work as before.
    RptPllTablesOtherFamily() : RptPllTables(16) {}
};

TEST_F(RptPllTablesOtherFamily, SummaryNotCollected) {
    // Guards the premise: if part 16 belonged to another family, the checks below would prove
    // nothing about this one.
    ASSERT_EQ(static_cast<int>(m_facade->get_internal_family()), 42);
    pll(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "p");
    // The flag is set and the netlist holds a PLL that the summary would list, so the family is
    // what keeps the table out.
    EXPECT_EQ(filed(RPT_PANEL_PLL_AND_COUNTER_SUMMARY, true, RDB_PLL_AND_COUNTER_SUMMARY_TABLE_NAME),
              nullptr);
    // The delay chain table is filed for this family too, so the family check belongs to the
    // summary panel alone.
    EXPECT_NE(filed(RPT_PANEL_PLL_DELAY_CHAIN, true, RDB_PLL_DELAY_CHAIN_TABLE_NAME), nullptr);
}

}  // namespace rpt_pll_tables_test
