// The control signals table: which signals give rows, their names, locations, fan-outs and usages,
// the clock buffers' rows, the header by family trait, the sort and the BBIC form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "rpt_manager_sys.h"
#include "rpt_tables_fixture.h"
#include "tables/rpt_memory_tables.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "testkit.h"

namespace rpt_control_signals_test {

using rpt_tables_fixture::rows_of;

// The expected texts join the cells of a row with " | ", in the form that rows_of returns. This
// shorter header, without the global resource column, is expected on part 2.
const std::string k_header4 =
    std::string(RDB_NAME) + " | " + RDB_TBLE_HDR_LOCATION + " | " + RDB_FANOUT + " | " + RDB_USAGE;
// The default header of data_rows. The expected data rows below have four cells even under this
// five-column header, so a row ends with its usage text.
const std::string k_header5 = k_header4 + " | " + RDB_GLOBAL_RESOURCE_USED;
const std::string k_unassigned = RDB_UNASSIGNED;

// Fixture for building small netlists and reading the table back as text. A test adds atoms with
// the helpers and connects them, then calls data_rows, which builds the table from the netlist as
// it stands at that moment.
class RptControlSignals : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    // The part number picks the device and so the family traits. The subclasses below pass 18 and
    // 2 to reach the other branches; the default is 1.
    explicit RptControlSignals(int part = 1) : RPT_TABLES_FIXTURE(part) {}

    // The data rows of the table (the header checked).
    std::vector<std::string> data_rows(const std::string& header = k_header5) {
        std::unique_ptr<RDB_TABLE_OBJECT> table = control_signals();
        std::vector<std::string> rows = rows_of(*table);
        EXPECT_EQ(table->get_name(), RDB_CONTROL_SIGNAL_TABLE_NAME);
        EXPECT_FALSE(rows.empty());
        // EXPECT_FALSE records a failure but lets the function run on, and an ASSERT cannot be
        // used in a function that returns a value. Without this exit front() would be called on an
        // empty vector.
        if (rows.empty())
            return rows;
        EXPECT_EQ(rows.front(), header);
        // With the header gone, an empty result means that the table had a header and no signal
        // rows.
        rows.erase(rows.begin());
        return rows;
    }

    // A register whose input of the port type the source drives.
    CDB_ATOM_NODE* sink(const std::string& name, CDB_ATOM_NODE* source, int port_type) {
        // The register is returned so that a caller can drive further inputs of the same atom,
        // which is how the cases tell fan-out by atoms from fan-out by terminals.
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        cdb_connect(out(source), in(reg, port_type));
        return reg;
    }
    // The buffer comes with its clock input open. A test has to connect or tie that input before
    // it builds the table, unless it wants the internal error for a disconnected inclk.
    CDB_ATOM_NODE* clkbuf(const std::string& name) { return add(CDB_ATOM_TYPE_CLKBUF, name); }

    // A pin as the fitter netlist holds one: its pad drives the input buffer's pad input (10 or 11),
    // and the buffer drives the core from its output 114.
    CDB_ATOM_NODE* pin_buffer(const std::string& name, int pad_input) {
        // Pad and buffer get different second coordinates, 7 and 2, so the expected location shows
        // which of the two was used: ALM_X7 is the pad, ALM_X2 the buffer. The buffer's name
        // carries a suffix for the same reason, since a row named without it must have taken its
        // name from the pad. The buffer is returned, not the pad, because it is the buffer that
        // drives the core.
        CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD, name);
        pad->set_location(644, 7);
        CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, name + "~ibuf");
        ibuf->set_location(644, 2);
        cdb_connect(out(pad), in(ibuf, pad_input));
        return ibuf;
    }
};

// One netlist and the rows it must give. The builder gets the fixture as an argument, so the
// lambdas need no capture and can stand in a plain table.
struct ROW_CASE {
    const char* what;
    std::function<void(RptControlSignals&)> build;
    std::vector<std::string> rows;
};

TEST_F(RptControlSignals, RowsByWhatTheSignalsDrive) {
    const std::vector<ROW_CASE> cases = {
        {"three control inputs of one atom: fan-out 1, usages sorted",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* src = t.add(CDB_ATOM_TYPE_LCELL_COMB, "src");
             // Three terminals are driven but they sit on one register, hence fan-out 1. They are
             // connected in the order sync. clear, enable, async. clear, so the expected text also
             // shows that the usages are ordered by their names and not by connection.
             CDB_ATOM_NODE* r = t.sink("r", src, DB_PORT_SCLR);
             cdb_connect(t.out(src), t.in(r, DB_PORT_ENA));
             cdb_connect(t.out(src), t.in(r, DB_PORT_ACLR));
         },
         {"src | " + k_unassigned + " | 1 | Async. clear, Clock enable, Sync. clear"}},
        {"a usage reached twice is listed once; data inputs count in the fan-out, not in the usage",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* src = t.add(CDB_ATOM_TYPE_LCELL_COMB, "src");
             t.sink("a", src, DB_PORT_ENA);
             t.sink("b", src, DB_PORT_ENA);
             // This register adds to the fan-out, making 3 with a and b, but its data input has no
             // usage text.
             t.sink("c", src, DB_PORT_DATA_IN);
         },
         {"src | " + k_unassigned + " | 3 | Clock enable"}},
        {"a global signal gives no row",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* src = t.add(CDB_ATOM_TYPE_LCELL_COMB, "src");
             // The global flag is set on the register's terminal after the connection is made;
             // sink returns the register, so the same input is looked up again.
             t.in(t.sink("r", src, DB_PORT_ENA), DB_PORT_ENA)->set_global(true);
         },
         {}},
        {"only clock-buffer feeds and unlisted usages give no row",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* src = t.add(CDB_ATOM_TYPE_LCELL_COMB, "src");
             // The buffer itself drives nothing here and gives no row either.
             cdb_connect(t.out(src), t.in(t.clkbuf("buf"), DB_PORT_CLKBUF_IN));
             t.sink("r", src, DB_PORT_DATA_IN);
         },
         {}},
        {"a buffer fed by x: x's name and location, the buffer's fan-out",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* x = t.add(CDB_ATOM_TYPE_LCELL_COMB, "x");
             // The second coordinate shows up in the location text: 3 becomes ALM_X3. The buffer
             // has no location of its own, so this text can come from x alone.
             x->set_location(644, 3);
             CDB_ATOM_NODE* buf = t.clkbuf("buf");
             cdb_connect(t.out(x), t.in(buf, DB_PORT_CLKBUF_IN));
             t.sink("r1", buf, DB_PORT_CLK);
             t.sink("r2", buf, DB_PORT_CLK);
         },
         {"x | ALM_X3 | 2 | Clock"}},
        {"a buffer whose inclk is tied low: GND, unassigned",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* buf = t.clkbuf("buf");
             // A tied input counts as connected, so the table is built without the error for an
             // open inclk, and the constant stands in for the missing driver's name.
             t.in(buf, DB_PORT_CLKBUF_IN)->tie_to_gnd();
             t.sink("r", buf, DB_PORT_ENA);
         },
         {"GND | " + k_unassigned + " | 1 | Clock enable"}},
        {"a buffer whose inclk is tied high: VCC",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* buf = t.clkbuf("buf");
             t.in(buf, DB_PORT_CLKBUF_IN)->tie_to_vcc();
             t.sink("r", buf, DB_PORT_CLK);
         },
         {"VCC | " + k_unassigned + " | 1 | Clock"}},
        {"two buffers of x: two rows named x",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* x = t.add(CDB_ATOM_TYPE_LCELL_COMB, "x");
             // Rows are made per buffer and are not merged by name: x appears twice with fan-out
             // 1, not once with fan-out 2.
             for (const char* name : {"b1", "b2"}) {
                 CDB_ATOM_NODE* buf = t.clkbuf(name);
                 cdb_connect(t.out(x), t.in(buf, DB_PORT_CLKBUF_IN));
                 t.sink(std::string(name) + "_r", buf, DB_PORT_CLK);
             }
         },
         {"x | " + k_unassigned + " | 1 | Clock", "x | " + k_unassigned + " | 1 | Clock"}},
        {"a clock buffer with clock select is an ordinary atom",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* x = t.add(CDB_ATOM_TYPE_LCELL_COMB, "x");
             CDB_ATOM_NODE* select = t.add(CDB_ATOM_TYPE_LCELL_COMB, "sel");
             CDB_ATOM_NODE* buf = t.clkbuf("buf");
             cdb_connect(t.out(x), t.in(buf, DB_PORT_CLKBUF_IN));
             // The connected select input is what changes the treatment. The buffer then appears
             // under its own name, and x gets a row for driving its clock input. The select signal
             // has no row, since a select input gives no listed usage.
             cdb_connect(t.out(select), t.in(buf, CUT_CLKBUF_UTIL::CLKSELECT_PORT));
             t.sink("r", buf, DB_PORT_CLK);
         },
         // x feeds no plain buffer: its own row, with the buffer's clock input as its usage.
         {"buf | " + k_unassigned + " | 1 | Clock", "x | " + k_unassigned + " | 1 | Clock"}},
        {"through a router wire each destination atom counts once and the wire not at all",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* src = t.add(CDB_ATOM_TYPE_LCELL_COMB, "src");
             CDB_ATOM_NODE* wire = t.add(CDB_ATOM_TYPE_LCELL_COMB, "wire");
             // The flag turns an ordinary logic cell into a wire that the walk looks through. Here
             // r is reached three times, by two terminals behind the wire and one directly from
             // src, and still counts as one atom, while the usages of the three terminals are
             // merged into one row of src.
             wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
             cdb_connect(t.out(src), t.in(wire, DB_PORT_DATAA));
             CDB_ATOM_NODE* r = t.sink("r", wire, DB_PORT_ENA);
             cdb_connect(t.out(wire), t.in(r, DB_PORT_WE));
             cdb_connect(t.out(src), t.in(r, DB_PORT_ACLR));
         },
         {"src | " + k_unassigned + " | 1 | Async. clear, Clock enable, Write enable"}},
        {"a pin's input buffer: the pin's name and the pad's location",
         [](RptControlSignals& t) { t.sink("r", t.pin_buffer("scan_en", 10), DB_PORT_ENA); },
         {"scan_en | ALM_X7 | 1 | Clock enable"}},
        {"a pad on the buffer's input 11 names the signal; the location stays the buffer's",
         [](RptControlSignals& t) { t.sink("r", t.pin_buffer("scan_en", 11), DB_PORT_ENA); },
         {"scan_en | ALM_X2 | 1 | Clock enable"}},
        {"a pin-fed clock buffer names the pin; a buffer's other outputs keep their own names",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* ibuf = t.pin_buffer("clk_in", 10);
             CDB_ATOM_NODE* buf = t.clkbuf("buf");
             // The output is picked by its port type here, because the name and location of the
             // pad are expected for this particular output. The chain is pad, input buffer, clock
             // buffer, register, and the row looks back through both buffers: the name is the
             // pin's and ALM_X7 is the pad's location.
             cdb_connect(ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114)),
                         t.in(buf, DB_PORT_CLKBUF_IN));
             t.sink("r", buf, DB_PORT_CLK);
         },
         {"clk_in | ALM_X7 | 1 | Clock"}},
        {"rows sorted by name; equal names keep the walk order",
         [](RptControlSignals& t) {
             CDB_ATOM_NODE* z = t.add(CDB_ATOM_TYPE_LCELL_COMB, "z");
             t.sink("rz", z, DB_PORT_ENA);
             CDB_ATOM_NODE* m2 = t.add(CDB_ATOM_TYPE_LCELL_COMB, "m|second");
             CDB_ATOM_NODE* m1 = t.add(CDB_ATOM_TYPE_LCELL_COMB, "m|first");
             // One name is put on the output terminals of two atoms whose own names differ. Both
             // rows then read m, which shows that the row name comes from the output terminal and
             // not from the atom.
             HDB_INSTANCE_NAME* shared = t.m_ns->create_instance_name_from_path("m");
             t.out(m2)->set_instance_name(shared);
             t.out(m1)->set_instance_name(shared);
             // The first atom created gets the higher location and the later usage text. Had ties
             // been ordered by location or by usage, ALM_X1 with Read enable would come first; the
             // expected order, ALM_X9 first, is that of creation.
             m2->set_location(644, 9);
             m1->set_location(644, 1);
             t.sink("r2", m2, DB_PORT_SLOAD);
             t.sink("r1", m1, DB_PORT_RE);
             CDB_ATOM_NODE* a = t.add(CDB_ATOM_TYPE_LCELL_COMB, "a");
             t.sink("ra", a, DB_PORT_CLK);
         },
         {"a | " + k_unassigned + " | 1 | Clock", "m | ALM_X9 | 1 | Sync. load",
          "m | ALM_X1 | 1 | Read enable", "z | " + k_unassigned + " | 1 | Clock enable"}},
    };
    for (const ROW_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new netlist, as the atoms of the case before would otherwise add
        // their rows to this table.
        new_netlist();
        c.build(*this);
        EXPECT_EQ(data_rows(), c.rows);
    }
}

// Contrast with the tied inputs above: here inclk is neither driven nor tied, so there is no
// source to name the row after, and building the table stops with an internal error.
TEST_F(RptControlSignals, ADisconnectedClockBufferInputIsAnInternalError) {
    CDB_ATOM_NODE* buf = clkbuf("buf");
    sink("r", buf, DB_PORT_CLK);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(control_signals()), "Found CLKBUF atom with disconnected inclk port");
}

TEST_F(RptControlSignals, AnInputBufferWithoutAPadIsAnInternalError) {
    CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, "x~ibuf");
    // A logic cell drives input 10 where a pad is expected. The register makes the buffer's output
    // a control signal, so the table has to work out a name for it and runs into the check on the
    // driver.
    cdb_connect(out(add(CDB_ATOM_TYPE_LCELL_COMB, "x")), in(ibuf, 10));
    sink("r", ibuf, DB_PORT_ENA);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(control_signals()), "node->is_io_pad()");
}

// Bit 16 is cleared even on an atom that drives nothing. The router wire flag is set beside it to
// show that the other flags survive; if it were lost, the atom would stop counting as a wire.
TEST_F(RptControlSignals, TheWalkClearsFlag16) {
    CDB_ATOM_NODE* src = add(CDB_ATOM_TYPE_LCELL_COMB, "src");
    src->set_flag(1u << 16);
    src->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    data_rows();
    EXPECT_FALSE(src->test_flag(1u << 16));
    EXPECT_TRUE(CUT_LCELL_UTIL::atom_is_router_created_wire(src));
}

TEST_F(RptControlSignals, BbicModeGivesAnEmptyTableWithTheFooterWhichTheManagerKeeps) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = control_signals(CUT_RPT_REPORT_MODE::BBIC);
    // Zero rows means that even the header is absent, unlike the normal mode, where a table
    // without signals still has its header row.
    EXPECT_EQ(table->get_number_of_rows(), 0u);
    EXPECT_EQ(table->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    EXPECT_TRUE(table->is_output_ascii_footer());

    // The table has no rows at all, yet the manager files it in this mode. In the default mode it
    // drops a table without signals, as the next test shows.
    RDB_OBJECT* filed =
        file_panel(RPT_PANEL_CONTROL_SIGNALS, RDB_CONTROL_SIGNAL_TABLE_NAME, CUT_RPT_REPORT_MODE::BBIC);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    EXPECT_EQ(filed->get_creator_module(), "FIT");
}

// The same call is made twice on one fixture, first with an empty netlist and then after one
// control signal was added, so the difference in filing comes from that signal alone.
TEST_F(RptControlSignals, TheManagerDropsAHeaderOnlyTableAndFilesOneWithRows) {
    EXPECT_EQ(file_panel(RPT_PANEL_CONTROL_SIGNALS, RDB_CONTROL_SIGNAL_TABLE_NAME), nullptr);
    sink("r", add(CDB_ATOM_TYPE_LCELL_COMB, "src"), DB_PORT_ENA);
    auto* filed =
        dynamic_cast<RDB_TABLE_OBJECT*>(file_panel(RPT_PANEL_CONTROL_SIGNALS, RDB_CONTROL_SIGNAL_TABLE_NAME));
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(rows_of(*filed).back(), "src | " + k_unassigned + " | 1 | Clock enable");
}

// The same netlist on a device with element 559 (the direct fan-out shortcut) and on one without.
void expect_shortcut_table(RptControlSignals& t, const std::string& header) {
    // The netlist has one signal behind a clock buffer and one that drives its register directly,
    // so both ways to a row are covered. The expected rows are fixed here and shared by the two
    // tests, which is what makes their tables comparable.
    CDB_ATOM_NODE* x = t.add(CDB_ATOM_TYPE_LCELL_COMB, "x");
    CDB_ATOM_NODE* buf = t.clkbuf("buf");
    cdb_connect(t.out(x), t.in(buf, DB_PORT_CLKBUF_IN));
    t.sink("r", buf, DB_PORT_ENA);
    CDB_ATOM_NODE* y = t.add(CDB_ATOM_TYPE_LCELL_COMB, "y");
    t.sink("s", y, DB_PORT_ACLR);
    EXPECT_EQ(t.data_rows(header), (std::vector<std::string>{"x | " + k_unassigned + " | 1 | Clock enable",
                                                             "y | " + k_unassigned + " | 1 | Async. clear"}));
}

TEST_F(RptControlSignals, WithTheDirectFanoutElementTheTableIsTheSame) {
    // This guards the premise of the test. If part 1 lacked the element, this test and the one on
    // part 18 would both cover the same case and their agreement would say nothing.
    ASSERT_NE(DMGR_UTILITY::get_current_device()->get_basic_info()->get_element_by_enum(
                  static_cast<DEV_ELEMENT_ENUM>(559)),
              nullptr);
    expect_shortcut_table(*this, k_header5);
}

class RptControlSignalsWithoutShortcut : public RptControlSignals {
  public:
    // Part 18 stands for a device without element 559; the test asserts this before it compares
    // tables.
    RptControlSignalsWithoutShortcut() : RptControlSignals(18) {}
};

TEST_F(RptControlSignalsWithoutShortcut, TheWalkGivesTheSameTable) {
    ASSERT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_element_by_enum(
                  static_cast<DEV_ELEMENT_ENUM>(559)),
              nullptr);
    expect_shortcut_table(*this, k_header5);
}

class RptControlSignalsTrait220 : public RptControlSignals {
  public:
    // Part 2 is taken for its family trait, which leaves out the fifth header column.
    RptControlSignalsTrait220() : RptControlSignals(2) {}
};

TEST_F(RptControlSignalsTrait220, AFamilyWithTrait220HasNoGlobalResourceColumn) {
    CDB_ATOM_NODE* src = add(CDB_ATOM_TYPE_LCELL_COMB, "src");
    sink("r", src, DB_PORT_ENA);
    EXPECT_EQ(data_rows(k_header4),
              (std::vector<std::string>{"src | " + k_unassigned + " | 1 | Clock enable"}));
}

// With one stack frame per wire, a recursive walk over 100000 wires could exhaust the stack. The
// expected fan-out is still 1, since the register at the end counts and the wires do not.
TEST_F(RptControlSignals, LongWireChainsNeedNoDeepRecursion) {
    CDB_ATOM_NODE* src = add(CDB_ATOM_TYPE_LCELL_COMB, "src");
    CDB_ATOM_NODE* previous = src;
    for (int i = 0; i < 100000; ++i) {
        // The wires are added through the support function instead of the fixture's add, so no
        // instance name is passed for any of them.
        CDB_ATOM_NODE* wire = kv_test_support::rpt_add_atom(*m_netlist, CDB_ATOM_TYPE_LCELL_COMB);
        wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        cdb_connect(out(previous), wire->get_input_term(0));
        previous = wire;
    }
    sink("r", previous, DB_PORT_ENA);
    EXPECT_EQ(data_rows(), (std::vector<std::string>{"src | " + k_unassigned + " | 1 | Clock enable"}));
}

// Each of the 40 registers is reached twice, by its data input behind the wire and by its clock
// input directly from src. That gives 40 atoms but 80 terminals. The wire's own two inputs are not
// collected, or the result would be 82. The loop on the wire ends because the visited set stops a
// second entry.
TEST(RptFanoutWalks, VisitedAtomsAreCountedOnceAcrossWireLoopsAndLargeSets) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* src = kv_test_support::rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* wire = kv_test_support::rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    cdb_connect(src->get_output_term(0), wire->get_input_term(0));
    cdb_connect(wire->get_output_term(0), wire->get_input_term(1));  // a wire feeding itself
    for (int i = 0; i < 40; ++i) {
        CDB_ATOM_NODE* r = kv_test_support::rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
        cdb_connect(wire->get_output_term(0), r->get_input_term_by_type(DB_PORT_DATA_IN));
        cdb_connect(src->get_output_term(0), r->get_input_term_by_type(DB_PORT_CLK));
    }
    RPT_VISITED_ATOMS visited;
    EXPECT_EQ(rpt_count_fanout_atoms(src->get_output_term(0), &visited), 40u);
    std::vector<CDB_ATOM_ITERM*> iterms;
    // The set is filled by a walk and belongs to the caller. It has to be emptied between walks,
    // because it still holds the atoms that the counting walk visited.
    visited.clear();
    rpt_collect_fanout_iterms(&iterms, src->get_output_term(0), &visited);
    EXPECT_EQ(iterms.size(), 80u);
    // Both walks need non-null arguments and check them up front; the expected texts are the
    // checked conditions themselves.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_count_fanout_atoms(nullptr, &visited)),
              "oterm != NULL && visited_nodes != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_collect_fanout_iterms(nullptr, src->get_output_term(0), &visited)),
              "iterms != NULL && oterm != NULL && visited_nodes != NULL");
}

}  // namespace rpt_control_signals_test
