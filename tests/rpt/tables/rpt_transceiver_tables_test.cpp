// The transceiver parameter tables: row groups per selected atom and cluster, the parameter decision
// table with its debug switch, parameter values and the transmit-PLL selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"
#include "store_cdb_atom_definition.h"
#include "tables/rpt_periphery_tables.h"
#include "testkit.h"

namespace rpt_transceiver_tables_test {

using rpt_tables_fixture::rows_of;
using LINES = std::vector<std::string>;
using P = CDB_ATOM_DEFINITION_PARAM;

// Parameter categories are looked up by element name and parameter name, so an atom has to sit at
// this element for the "hssi_pma" rows written in SetUp to apply to it.
constexpr int k_pma_element = 3378;  // "hssi_pma" in the category file

// SetUp supplies both inputs of a parameter row: a category file, reached through the ini setting,
// and a definition of the receiver PMA type with six string or bit-vector parameters. Tests then
// place atoms and tie them together with cluster traits, run one collector through table() and
// compare the rows with blocks built by fixed_block and rx_block. p_missing is in the definition
// but has no category row, which covers a parameter the file doesn't know.
class RptTransceiverTables : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  protected:
    explicit RptTransceiverTables(int part = 1) : RPT_TABLES_FIXTURE(part) {}
    void SetUp() override {
        RPT_TABLES_FIXTURE::SetUp();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is put in the ini.
        std::ofstream(m_dir / "cat.csv")
            << line("hssi_pma", "p_basic", "<BASIC_PARAM>") << line("hssi_pma", "p_adv", "<PARAM>")
            << line("hssi_pma", "p_custom", "Custom Label") << line("hssi_pma", "p_none", "<NONE>")
            << line("hssi_pma", "p_empty", "");
        m_ini.set("bcm_attr_table_fpath", (m_dir / "cat.csv").string());
        std::vector<P> params = {{"p_basic", P::STRING}, {"p_adv", P::BIT_VECTOR}, {"p_custom", P::STRING},
                                 {"p_none", P::STRING},  {"p_empty", P::STRING},   {"p_missing", P::STRING}};
        // Definitions live in a process-wide instance, so this one replaces whatever the type had
        // until TearDown resets it. The receiver rows expected by rx_block depend on this
        // parameter list.
        CDB_ATOM_DEFINITIONS::get_instance()->set_definition(
            CDB_ATOM_TYPE_HSSI_RX_PMA, std::make_unique<CDB_ATOM_DEFINITION>(
                                           std::make_unique<CDB_ATOM_DEFINITION_PARAMS>(std::move(params))));
    }
    // The definitions are shared by the whole process; without the reset, the six test parameters
    // would leak into later tests.
    void TearDown() override {
        CDB_ATOM_DEFINITIONS::get_instance()->reset();
        RPT_TABLES_FIXTURE::TearDown();
    }
    // The columns that matter are the third (element), the fourth (parameter) and the twelfth
    // (category); the rest is filler that keeps them in position. An empty category still yields a
    // row, which differs from having no row at all.
    static std::string line(const std::string& element, const std::string& param,
                            const std::string& category) {
        return "a,b," + element + "," + param + ",5,6,7,8,9,10,11," + category + "\n";
    }
    static void set_value(CDB_ATOM_NODE* atom, const std::string& param, const std::string& value) {
        cga_current_interface()->set_param_value(atom, KSYM::use(KSYM::use_namespace("CGA_PARAM"), param),
                                                 value);
    }
    // Cluster membership is stored as one trait per kind: {7, "ch0"} becomes the trait
    // hssi_cluster_7 with the value ch0. Atoms with the same kind and value belong to the same
    // cluster. The atom is placed at the element right away; tests of unplaced atoms have to avoid
    // this helper or unplace the atom afterwards.
    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, const std::string& name, int element,
                        std::vector<std::pair<int, std::string>> clusters) {
        CDB_ATOM_NODE* a = add(type, name);
        a->set_location(element, 0);
        for (const auto& [kind, cluster] : clusters)
            a->set_trait("hssi_cluster_" + std::to_string(kind), cluster);
        return a;
    }
    // Values are the parameter name with a v_ prefix, so a row in the wrong place is easy to spot.
    // p_adv is then overwritten with binary digits because it is a bit vector, and its row is
    // expected to read 10, the decimal value of 1010.
    CDB_ATOM_NODE* rx_pma(const std::string& name, std::vector<std::pair<int, std::string>> clusters) {
        CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_HSSI_RX_PMA, name, k_pma_element, std::move(clusters));
        for (const char* param : {"p_basic", "p_adv", "p_custom", "p_none", "p_empty", "p_missing"})
            set_value(a, param, std::string("v_") + param);
        set_value(a, "p_adv", "1010");
        return a;
    }
    // The caller owns the returned table. The result is null if the collector gives back null or
    // an object that isn't a table.
    std::unique_ptr<RDB_TABLE_OBJECT> table(RDB_OBJECT* (RPT_COLLECTOR::*collector)()) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([collector](RPT_COLLECTOR& c) { return (c.*collector)(); })));
    }
    static std::string loc(const CDB_ATOM_NODE* a) {
        return CUT_RPT_UTILITY::get_atom_location_name(a, false, false);
    }
    // The four fixed rows of an atom's block.
    static LINES fixed_block(const CDB_ATOM_NODE* a) {
        return {"    -- " + rpt_get_element_name(a->get_element()) + " | ", "        -- Basic Parameters | ",
                "            -- Name | " + a->get_hpath(), "            -- Location | " + loc(a)};
    }
    // Of the six parameters three are expected: p_basic under the basic heading, p_adv and then
    // p_custom, under its custom label, below the advanced one. p_none, p_empty and p_missing
    // leave no row while the debug switch is off.
    static LINES rx_block(const CDB_ATOM_NODE* a) {
        LINES rows = fixed_block(a);
        rows.insert(rows.end(), {"            -- p_basic | v_p_basic", "        -- Advanced Parameters | ",
                                 "            -- p_adv | 10", "            -- Custom Label | v_p_custom"});
        return rows;
    }
    static void append(LINES& rows, const LINES& more) { rows.insert(rows.end(), more.begin(), more.end()); }

    TK_INI_SCOPE m_ini;
};

// Part 2 selects a device of family 48, where parameters in the <NONE> category are treated
// differently from the default part.
class RptTransceiverTablesFamily48 : public RptTransceiverTables {
  protected:
    RptTransceiverTablesFamily48() : RptTransceiverTables(2) {}
};

// The flip-flop keeps the netlist from being empty, so the result comes from the lack of
// transceiver atoms. The collectors still return a table with its header row, yet filing the panel
// yields nothing.
TEST_F(RptTransceiverTables, WithoutTransceiverAtomsEachTableHoldsTheHeaderAndIsNotFiled) {
    add(CDB_ATOM_TYPE_FF, "reg");
    const struct {
        RDB_OBJECT* (RPT_COLLECTOR::*collector)();
        RPT_COLLECTOR_PANEL_ENUM panel;
        const char* title;
    } panels[] = {
        {&RPT_COLLECTOR::collect_mz_tvl_rx, RPT_PANEL_MZ_TVL_RX, "Transceiver Receiver Channels"},
        {&RPT_COLLECTOR::collect_mz_tvl_tx, RPT_PANEL_MZ_TVL_TX, "Transceiver Transmitter Channels"},
        {&RPT_COLLECTOR::collect_ve3_xcvr, RPT_PANEL_VE3_XCVR, "Transceiver Blocks"},
        {&RPT_COLLECTOR::collect_mz_tx_pll, RPT_PANEL_MZ_TX_PLL, "Transceiver Transmit PLLs"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.title);
        const auto t = table(p.collector);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->get_name(), p.title);
        EXPECT_EQ(rows_of(*t), LINES{"Block Name | Value"});
        EXPECT_EQ(file_panel(p.panel, std::string(RDB_TVL_REPORT_FOLDER_NAME) + "||" + p.title), nullptr);
    }
}

// The heading and the Channel Location row come from the channel atom, not from the receiver. The
// driver's block is expected twice, ahead of the channel's block and again after the receiver's.
TEST_F(RptTransceiverTables, ReceiverGroupWithChannelAndDriver) {
    CDB_ATOM_NODE* chan = atom(CDB_ATOM_TYPE_HSSI_RX_PCS, "chan", 646, {{7, "ch0"}});
    CDB_ATOM_NODE* rx = rx_pma("rx", {{7, "ch0"}});
    CDB_ATOM_NODE* drv = atom(CDB_ATOM_TYPE_HSSI_REFCLK_DIVIDER, "drv", 3492, {{7, "ch0"}});
    // This connection into the receiver's input is what makes drv its driver; sharing cluster ch0
    // would not be enough, as the channel atom is in it too and has no driver.
    cdb_connect(drv->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(16504)), in(rx, 5));
    LINES expected = {"Block Name | Value", "chan | ", "    -- Channel Location | " + loc(chan)};
    append(expected, fixed_block(drv));
    append(expected, fixed_block(chan));
    append(expected, rx_block(rx));
    append(expected, fixed_block(drv));
    expected.push_back(" | ");
    EXPECT_EQ(rows_of(*table(&RPT_COLLECTOR::collect_mz_tvl_rx)), expected);
    EXPECT_EQ(rpt_find_transceiver_driver_atom(rx), drv);
    EXPECT_EQ(rpt_find_transceiver_driver_atom(chan), nullptr);
    EXPECT_EQ(rpt_find_transceiver_driver_atom(nullptr), nullptr);
}

// With no channel atom in the cluster, the group takes the receiver's own name as heading and has
// no Channel Location row. The receiver without a cluster adds just a separator, hence the two in
// a row at the end.
TEST_F(RptTransceiverTables, GroupWithoutChannelAtomOrCluster) {
    CDB_ATOM_NODE* rx = rx_pma("rx", {{7, "ch0"}});
    rx_pma("lonely", {});
    LINES expected = {"Block Name | Value", "rx | "};
    append(expected, rx_block(rx));
    expected.insert(expected.end(), {" | ", " | "});
    EXPECT_EQ(rows_of(*table(&RPT_COLLECTOR::collect_mz_tvl_rx)), expected);
}

TEST_F(RptTransceiverTables, AtomWithoutDefinitionGetsTheFixedRowsOnly) {
    CDB_ATOM_NODE* blk = atom(cdb_hssi_atom_type_of_node_type(183), "blk", k_pma_element, {{12, "x"}});
    // A null definition removes the type's parameter list, so the block has to stop after the
    // location without failing.
    CDB_ATOM_DEFINITIONS::get_instance()->set_definition(blk->get_atom_type(), nullptr);
    LINES expected = {"Block Name | Value", "blk | "};
    append(expected, fixed_block(blk));
    expected.push_back(" | ");
    EXPECT_EQ(rows_of(*table(&RPT_COLLECTOR::collect_ve3_xcvr)), expected);
}

// Each PLL type is looked up by its own cluster kind: 3 for the CDR PLL, 4 for the ATX PLL, 5 for
// the fPLLs. A CDR PLL is dropped when it has both a kind 7 and a kind 11 cluster, even if its
// kind 3 cluster is present, as with channel_cdr.
TEST_F(RptTransceiverTables, TransmitPllSelection) {
    // A free CDR PLL with its kind-3 cluster is listed; one of a receiver channel within a bank is not;
    // one in a channel cluster without a bank is.
    atom(CDB_ATOM_TYPE_HSSI_CDR_PLL, "free_cdr", k_pma_element, {{3, "c"}});
    atom(CDB_ATOM_TYPE_HSSI_CDR_PLL, "channel_cdr", k_pma_element, {{7, "ch"}, {11, "bank"}, {3, "d"}});
    atom(CDB_ATOM_TYPE_HSSI_CDR_PLL, "unbanked_cdr", k_pma_element, {{7, "ch2"}, {3, "e"}});
    atom(CDB_ATOM_TYPE_HSSI_ATX_PLL, "atx", k_pma_element, {{4, "a"}});
    atom(cdb_hssi_atom_type_of_node_type(106), "fpll", k_pma_element, {{5, "f"}});
    atom(CDB_ATOM_TYPE_HSSI_CMU_FPLL, "cmu", k_pma_element, {{4, "wrong kind"}});
    const auto t = table(&RPT_COLLECTOR::collect_mz_tx_pll);
    LINES headings;
    // The walk skips the header and the last row. Among the others, a heading is a non-empty first
    // cell without "--", since block rows carry the dashes and separators are empty.
    for (size_t r = 1; r + 1 < t->get_number_of_rows(); ++r)
        if (t->get_cell_string(r, 0).find("--") == std::string::npos && !t->get_cell_string(r, 0).empty())
            headings.push_back(t->get_cell_string(r, 0));
    EXPECT_EQ(headings, (LINES{"free_cdr", "unbanked_cdr", "atx", "fpll"}));
    // The CMU fPLL is selected with kind 5 but has no such cluster: the separator alone.
    EXPECT_EQ(rows_of(*t).back(), " | ");
    EXPECT_EQ(CUT_HSSI_NETLIST_UTIL::get_live_count(), 0);
}

// The created count has to rise by one per panel however many atoms it handles, here three
// receivers or two CDR PLLs. A lookup object made per atom would fail this test, and the live
// count of zero shows that none outlives its panel.
TEST_F(RptTransceiverTables, EachPanelWalksTheNetlistForClustersOnce) {
    for (int i = 0; i < 3; ++i)
        rx_pma("rx" + std::to_string(i), {{7, "ch" + std::to_string(i)}});
    atom(CDB_ATOM_TYPE_HSSI_CDR_PLL, "cdr_a", k_pma_element, {{3, "c"}});
    atom(CDB_ATOM_TYPE_HSSI_CDR_PLL, "cdr_b", k_pma_element, {{7, "ch0"}, {11, "bank"}, {3, "d"}});
    for (auto panel : {&RPT_COLLECTOR::collect_mz_tvl_rx, &RPT_COLLECTOR::collect_mz_tx_pll}) {
        const int made = CUT_HSSI_NETLIST_UTIL::get_created_count();
        table(panel);
        EXPECT_EQ(CUT_HSSI_NETLIST_UTIL::get_created_count(), made + 1);
    }
    // A panel that selects nothing makes none.
    const int made = CUT_HSSI_NETLIST_UTIL::get_created_count();
    table(&RPT_COLLECTOR::collect_ve3_xcvr);
    EXPECT_EQ(CUT_HSSI_NETLIST_UTIL::get_created_count(), made);
    EXPECT_EQ(CUT_HSSI_NETLIST_UTIL::get_live_count(), 0);
}

// Element 0 on a placed atom is an error, unlike an atom with no placement, whose block is merely
// cut short.
TEST_F(RptTransceiverTables, InvalidElementIsAnInternalError) {
    rx_pma("rx", {{7, "ch0"}})->set_location(0, 0);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table(&RPT_COLLECTOR::collect_mz_tvl_rx)), "Invalid element 0");
}

// The atom comes from add() rather than rx_pma(), so it never gets a location, and its cluster
// trait is set by hand. p_basic has a value, a definition and a category, so its missing row can
// be put down to the missing placement.
TEST_F(RptTransceiverTables, AnUnplacedAtomEndsItsBlockAfterTheLocation) {
    CDB_ATOM_NODE* rx = add(CDB_ATOM_TYPE_HSSI_RX_PMA, "rx");
    rx->set_trait("hssi_cluster_7", "ch0");
    set_value(rx, "p_basic", "v_p_basic");
    ASSERT_FALSE(rx->is_placed());
    LINES expected = {"Block Name | Value", "rx | "};
    append(expected, fixed_block(rx));
    expected.push_back(" | ");
    EXPECT_EQ(rows_of(*table(&RPT_COLLECTOR::collect_mz_tvl_rx)), expected);
}

// Unplacing leaves the parameter values and the cluster in place, so the group is still listed,
// with its fixed rows alone. The placed receiver next to it must keep its full block.
TEST_F(RptTransceiverTables, AnAtomNotPlacedYetShowsItsBlockWithoutParameters) {
    CDB_ATOM_NODE* placed = rx_pma("placed", {{7, "ch0"}});
    CDB_ATOM_NODE* waiting = rx_pma("waiting", {{7, "ch1"}});
    // This has to come before the expected rows are built, because fixed_block reads the element
    // and the location from the atom's current state.
    waiting->unplace();
    LINES expected{"Block Name | Value", "placed | "};
    append(expected, rx_block(placed));
    append(expected, {" | ", "waiting | "});
    append(expected, fixed_block(waiting));
    append(expected, {" | "});
    EXPECT_EQ(rows_of(*table(&RPT_COLLECTOR::collect_mz_tvl_rx)), expected);
}

// One call of rpt_get_transceiver_param_row and its outcome. A null category means no entry, while
// "" is an entry with an empty name; label omits the indentation, and label and value count for
// shown rows alone.
struct DECISION_CASE {
    const char* category;  // null: not in the table
    bool basic;
    bool debug;
    bool shown;
    const char* label;
    const char* value;
};

// <BASIC_PARAM> shows in the basic pass, everything else that shows does so in the advanced pass.
// Debug adds rows or markers: <NONE> in the advanced pass is hidden without it and reads "v [NOT
// REPORTED]" with it, and "Shown As" becomes "p (Shown As) [CUSTOM NAME]". A parameter with no
// entry stays hidden even then.
const DECISION_CASE k_decisions[] = {
    {nullptr, true, false, false, "", ""},
    {nullptr, false, true, false, "", ""},
    {"<BASIC_PARAM>", true, false, true, "p", "v"},
    {"<BASIC_PARAM>", false, true, false, "", ""},
    {"<PARAM>", true, false, false, "", ""},
    {"<PARAM>", false, false, true, "p", "v"},
    {"<NONE>", false, true, true, "p", "v [NOT REPORTED]"},
    {"<NONE>", false, false, false, "", ""},
    {"<NONE>", true, true, false, "", ""},
    {"Shown As", false, true, true, "p (Shown As) [CUSTOM NAME]", "v"},
    {"Shown As", false, false, true, "Shown As", "v"},
    {"Shown As", true, false, false, "", ""},
    {"", false, true, true, "p () [EMPTY NAME]", "v"},
    {"", false, false, false, "", ""},
};

TEST_F(RptTransceiverTables, ParameterDecisionTable) {
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_HSSI_RX_PMA, "a", k_pma_element, {});
    set_value(a, "p", "v");
    const P param("p", P::STRING);
    for (const DECISION_CASE& c : k_decisions) {
        SCOPED_TRACE(std::string(c.category != nullptr ? c.category : "(missing)") +
                     (c.basic ? " basic" : " advanced") + (c.debug ? " debug" : ""));
        // A scope per case, with the switch set to on or off explicitly, keeps one case from
        // depending on the one before.
        TK_INI_SCOPE ini;
        ini.set("mz_tvl_rpt_debug", c.debug ? "on" : "off");
        RPT_ATTR_CAT_TABLE categories;
        if (c.category != nullptr)
            categories[{"hssi_pma", "p"}] = c.category;
        std::string value;
        std::string label;
        EXPECT_EQ(rpt_get_transceiver_param_row(a, cga_current_interface(), &param, categories, value, label,
                                                c.basic),
                  c.shown);
        if (c.shown) {
            EXPECT_EQ(label, std::string("            -- ") + c.label);
            EXPECT_EQ(value, c.value);
        }
    }
}

// The same input, <NONE> in the advanced pass without debug, is hidden on the default part but
// shown here with its plain name and value. The basic pass still leaves it out.
TEST_F(RptTransceiverTablesFamily48, HiddenParametersAreShownWithoutMarkerOnFamily48) {
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_HSSI_RX_PMA, "a", k_pma_element, {});
    set_value(a, "p", "v");
    const P param("p", P::STRING);
    const RPT_ATTR_CAT_TABLE categories = {{{"hssi_pma", "p"}, "<NONE>"}};
    std::string value;
    std::string label;
    EXPECT_TRUE(
        rpt_get_transceiver_param_row(a, cga_current_interface(), &param, categories, value, label, false));
    EXPECT_EQ(label, "            -- p");
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(
        rpt_get_transceiver_param_row(a, cga_current_interface(), &param, categories, value, label, true));
}

// Bit vectors are read as binary and printed in decimal: 1010 gives 8 + 2 = 10. Sixty-four ones
// give 18446744073709551615, and a longer run stays at that maximum instead of wrapping. A text
// that doesn't start with a binary digit, such as x101, gives 0. Strings are passed through
// unchanged, so 1010 stays 1010.
TEST_F(RptTransceiverTables, ParameterValues) {
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_HSSI_RX_PMA, "a", k_pma_element, {});
    const struct {
        const char* name;
        P param;
        const char* stored;  // null: no value
        bool debug;
        const char* expected;
    } cases[] = {
        {"binary digits", P("b1", P::BIT_VECTOR), "1010", false, "10"},
        {"past 64 bits", P("b2", P::BIT_VECTOR),
         "11111111111111111111111111111111111111111111111111111111111111111", false, "18446744073709551615"},
        {"exactly 64 bits", P("b3", P::BIT_VECTOR),
         "1111111111111111111111111111111111111111111111111111111111111111", false, "18446744073709551615"},
        {"no leading digit", P("b4", P::BIT_VECTOR), "x101", false, "0"},
        {"string kept", P("s1", P::STRING), "1010", false, "1010"},
        {"no value", P("s2", P::STRING), nullptr, false, ""},
        {"no value, debug", P("s3", P::STRING), nullptr, true, " [UNABLE TO GET VALUE FROM CGA_IF]"},
        {"invalid, debug", P("s4", P::STRING, false), "x", true, "x [INVALID VALUE]"},
        {"invalid, no debug", P("s5", P::STRING, false), "x", false, "x"},
    };
    // All cases share one atom, so each uses a parameter name of its own; a reused name would give
    // the "no value" cases a value left by an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TK_INI_SCOPE ini;
        ini.set("mz_tvl_rpt_debug", c.debug ? "on" : "off");
        if (c.stored != nullptr)
            set_value(a, c.param.get_name(), c.stored);
        EXPECT_EQ(rpt_get_transceiver_param_value(a, &c.param, cga_current_interface()), c.expected);
    }
    EXPECT_EQ(rpt_get_transceiver_param_value(nullptr, &cases[0].param, cga_current_interface()), "");
}

TEST_F(RptTransceiverTables, DebugSwitchDumpsTheClustersAndPanelsAreGatedByTheFlag) {
    rx_pma("rx", {{7, "ch0"}});
    {
        TK_INI_SCOPE ini;
        ini.set_on("mz_tvl_rpt_debug");
        // Lines logged earlier are dropped so that the search below can match only output of this
        // collector run.
        msg_clear_debug_lines();
        table(&RPT_COLLECTOR::collect_mz_tvl_rx);
        bool dumped = false;
        // rfind with position 0 tests for a prefix, so the text after the fixed start of the line
        // is left open.
        for (const MSG_DEBUG_LINE& l : msg_debug_lines())
            dumped |= l.tag == "CUT" && l.text.rfind("Transceiver report clusters", 0) == 0;
        EXPECT_TRUE(dumped);
    }
    const std::string path = std::string(RDB_TVL_REPORT_FOLDER_NAME) + "||Transceiver Receiver Channels";
    {
        // The block ends the netlist swap and the manager before the results are searched.
        NETLIST_SWAP swap(m_facade, m_netlist.get());
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_MZ_TVL_RX, false, nullptr);
    }
    EXPECT_EQ(m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" + path),
              nullptr);
    // The same panel is found when it goes through file_panel, so the null result above isn't
    // caused by a wrong path or an empty table.
    EXPECT_NE(file_panel(RPT_PANEL_MZ_TVL_RX, path), nullptr);
}

}  // namespace rpt_transceiver_tables_test
