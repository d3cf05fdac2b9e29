// The cells of one pin: electrical properties, fan-out, registers, power-up, output enable, and the
// input termination map with its refinements.
#include <gtest/gtest.h>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_pin_fixture.h"

namespace rpt_pin_texts_test {

using rpt_pin_fixture::PIN_FIXTURE;

// Fixture for the pin cell tests. It adds a pin utility to what PIN_FIXTURE sets up, plus short
// helpers for building atoms and setting attributes by number. Each test wires a small netlist,
// calls one of the text functions and compares the cell.
class RptPinTexts : public PIN_FIXTURE {
  protected:
    // The base is set up first and torn down last, so the utility lives entirely within the
    // lifetime of the base fixture.
    void SetUp() override {
        PIN_FIXTURE::SetUp();
        m_io.reset(CUT_ATOM_IO::create_util(nullptr, static_cast<DEV_FAMILY_ENUM>(50), false));
    }
    void TearDown() override {
        m_io.reset();
        PIN_FIXTURE::TearDown();
    }
    // A fatal assertion leaves only the function it stands in. If an attribute is refused, the
    // failure is recorded, but the calling test carries on with its next line.
    static void set(CDB_ATOM_NODE* atom, int attribute, int value) {
        ASSERT_TRUE(cga_current_interface()->set_atom_attribute(atom, attribute, value));
    }
    // The standard is a parameter and not an attribute, so the number is passed as decimal text.
    // Unlike in set(), the outcome is not checked here.
    static void set_standard(CDB_ATOM_NODE* atom, int standard) {
        cga_current_interface()->set_parameter(atom, CGA_PARAM_IO_STANDARD, std::to_string(standard));
    }
    CDB_ATOM_NODE* lcell(const std::string& name) { return add(CDB_ATOM_TYPE_LCELL_COMB, name); }
    CDB_ATOM_NODE* reg(const std::string& name) { return add(CDB_ATOM_TYPE_FF, name); }
    std::unique_ptr<CUT_ATOM_IO> m_io;
};

// Takes the expected text from the device's own string function. The tests using it therefore pin
// down which termination value is chosen, not how it is worded.
std::string oct(int value) {
    return dstr_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(value));
}

TEST_F(RptPinTexts, CurrentStrengthByStandardAndTermination) {
    // The strength attribute stays at 3 for the whole table, so differences between rows come from
    // the standard and the termination alone.
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "pin");
    set(pin, CUT_ATOM_IO::ATTR_CURRENT_STRENGTH, 3);
    struct CASE {
        int standard;
        int termination;
        std::string text;
    };
    // With termination 1 the standard decides: 16, 17 and 19 to 21 read as PCI compliant, while
    // 15, 18 and 22 show the strength. The other terminations tried give no strength and go before
    // the standard: 16 is compliant with termination 1 but reads none with 2.
    const CASE cases[] = {
        {18, 1, "8mA"},
        {16, 1, RDB_PCI_COMPLIANT},
        {17, 1, RDB_PCI_COMPLIANT},
        {19, 1, RDB_PCI_COMPLIANT},
        {20, 1, RDB_PCI_COMPLIANT},
        {21, 1, RDB_PCI_COMPLIANT},
        {22, 1, "8mA"},
        {15, 1, "8mA"},
        {16, 2, RDB_NONE},
        {18, 5, RDB_NONE},
        {18, 6, RDB_NONE},
        {18, 9, RDB_NONE},
    };
    for (const CASE& c : cases) {
        // One pin serves all rows, so both values are written each time; otherwise a row would
        // inherit the standard or termination of the row before.
        set_standard(pin, c.standard);
        set(pin, CUT_ATOM_IO::ATTR_ON_CHIP_TERMINATION, c.termination);
        EXPECT_EQ(rpt_get_current_strength_text(pin, m_io.get()), c.text)
            << c.standard << "/" << c.termination;
    }
}

TEST_F(RptPinTexts, SlewRateFromTheBuffersTheOutputOneLast) {
    CDB_ATOM_NODE* pad = add_pad("pad", CDB_ATOM_BIT_INPUT_PIN);
    pad->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_ibuf(pad);
    CDB_ATOM_NODE* obuf = add_obuf(pad);
    // Both buffers exist but neither has attribute 284 set yet, so the default text appears.
    EXPECT_EQ(rpt_get_slew_rate_text(pad), RDB_NO);
    set(ibuf, 284, 1);
    EXPECT_EQ(rpt_get_slew_rate_text(pad), "1");
    set(obuf, 284, 2);
    // The input buffer still holds 1 here, so the 2 shows that the output buffer's value replaces
    // it.
    EXPECT_EQ(rpt_get_slew_rate_text(pad), "2");
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "plain");
    EXPECT_EQ(rpt_get_slew_rate_text(pin), RDB_NO);
    // A plain pin has no buffers to ask; bit 13 on the atom itself switches the text between no
    // and yes.
    pin->set_bit(13);
    EXPECT_EQ(rpt_get_slew_rate_text(pin), RDB_YES);
    CDB_ATOM_NODE* no_ibuf = add_pad("no_ibuf", CDB_ATOM_BIT_INPUT_PIN, -1, false);
    // A pad without its buffer (a netlist read from a file can have one) keeps the default.
    EXPECT_EQ(rpt_get_slew_rate_text(no_ibuf), RDB_NO);
}

TEST_F(RptPinTexts, TerminationOfTheBufferItsTransceiverNeighbourOrValueOne) {
    CDB_ATOM_NODE* pad = add_pad("pad", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_ibuf(pad);
    // No output buffer: the text of value 1.
    EXPECT_EQ(rpt_get_termination_text(pad, m_io.get(), false), oct(1));
    // Attribute 19 has not been set on the input buffer yet, so passing true changes nothing. Once
    // it is 6, the same call gives the text of 6.
    EXPECT_EQ(rpt_get_termination_text(pad, m_io.get(), true), oct(1));
    set(ibuf, 19, 6);
    EXPECT_EQ(rpt_get_termination_text(pad, m_io.get(), true), oct(6));
    CDB_ATOM_NODE* pma = add(CDB_ATOM_TYPE_HSSI_RX_PMA, "pma");
    pma->add_iterm(DB_PORT_BOUNDARY_DATA_IN);
    cdb_connect(out(ibuf, 114), in(pma, 20));
    // The receiver atom is the input buffer's only load at this point. Its attribute 462 overrides
    // the 6 that is still set on the buffer.
    cga_current_interface()->set_atom_attribute(pma, 462, true);
    EXPECT_EQ(rpt_get_termination_text(pad, m_io.get(), true), "External Termination");
    // Two fan-outs: the neighbour is not looked at.
    cdb_connect(out(ibuf, 114), in(lcell("load"), 0));
    // Attribute 462 is still set on the neighbour; the second load alone brings the buffer's own
    // value back.
    EXPECT_EQ(rpt_get_termination_text(pad, m_io.get(), true), oct(6));
    // A plain pin carries attribute 19 itself, so no buffer is needed to get its text.
    CDB_ATOM_NODE* plain = add(CDB_ATOM_TYPE_PIN, "plain");
    set(plain, 19, 3);
    EXPECT_EQ(rpt_get_termination_text(plain, m_io.get(), true), oct(3));
}

TEST_F(RptPinTexts, OutputLoadFromTimingElseTheStandardsDefault) {
    CDB_ATOM_NODE* pin = add_pad("pin", CDB_ATOM_BIT_OUTPUT_PIN);
    set_standard(pin, 3);
    // No load has been set through timing yet, so the text comes from the standard: 3 has a
    // default of 10 pF, while 4 below has none and reads "Unspecified".
    EXPECT_EQ(rpt_get_output_load_text(pin), "10 pF");
    set_standard(pin, 4);
    EXPECT_EQ(rpt_get_output_load_text(pin), "Unspecified");
    // Zero counts as a load that was set, not as a missing one. Standard 4 is still in force, yet
    // the text becomes "0 pF" and not "Unspecified".
    SIN_VALUE_UTILS::set_io_output_load(pin, 0);
    EXPECT_EQ(rpt_get_output_load_text(pin), "0 pF");
}

TEST_F(RptPinTexts, BankOfThePadWhenPlacedAndTheOtherFixedCells) {
    const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
    CDB_ATOM_NODE* in_pin = add_pad("in", CDB_ATOM_BIT_INPUT_PIN);
    // The pad has no location yet, so there is no bank to look up.
    EXPECT_EQ(rpt_get_io_bank_text(pads, in_pin), RDB_NONE);
    for (const auto& [pad, text] :
         std::vector<std::pair<unsigned, std::string>>{{0, "1A"}, {3, "2A"}, {4, "3C"}, {5, RDB_NONE}}) {
        // The site is the first pad site plus the pad's index, so index 3 lands on the pad of bank
        // "2A". Index 5 is a placed pad that still reads none, the same text as for an unplaced
        // one.
        in_pin->set_location(rpt_pin_fixture::k_pad_element, rpt_pin_fixture::k_first_pad_site + pad);
        EXPECT_EQ(rpt_get_io_bank_text(pads, in_pin), text) << pad;
    }
    // An input-only pad leaves both duty cycle cells empty. The output pad below has an output
    // buffer, which supplies the delay of 4, and its control cell falls back to "Default".
    EXPECT_EQ(rpt_get_duty_cycle_control_text(in_pin, m_io.get()), "");
    EXPECT_EQ(rpt_get_duty_cycle_delay_text(in_pin, m_io.get()), "");
    CDB_ATOM_NODE* out_pin = add_pad("out", CDB_ATOM_BIT_OUTPUT_PIN);
    set(add_obuf(out_pin), CUT_ATOM_IO::ATTR_DUTY_CYCLE_DELAY, 4);
    EXPECT_EQ(rpt_get_duty_cycle_delay_text(out_pin, m_io.get()), "4");
    EXPECT_EQ(rpt_get_duty_cycle_control_text(out_pin, m_io.get()), "Default");
    EXPECT_EQ(rpt_get_io_bypass_out_text(out_pin), RDB_NO);
    EXPECT_EQ(rpt_get_weak_pull_up_text(out_pin, m_io.get()), "Off");
    // The expected string is the wording of the checked condition, so changing that condition or
    // its parameter names also changes this expectation.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_bus_hold_text(out_pin, nullptr)),
              "atom != NULL && cut_io != NULL");
}

TEST_F(RptPinTexts, FanOutCountsLoadsBehindAPureClockBufferButNotItsPort378Output) {
    CDB_ATOM_NODE* pad = add_pad("clk", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_ibuf(pad);
    CDB_ATOM_NODE* clkbuf = add(CDB_ATOM_TYPE_CLKBUF, "gclk");
    cdb_connect(out(ibuf, 114), in(clkbuf, DB_PORT_CLKBUF_IN));
    cdb_connect(clkbuf->get_output_term(0), in(reg("r1"), DB_PORT_CLK));
    cdb_connect(clkbuf->get_output_term(0), in(reg("r2"), DB_PORT_CLK));
    CDB_ATOM_OTERM* side = clkbuf->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(378));
    cdb_connect(side, in(lcell("side_load"), 0));
    cdb_connect(out(ibuf, 114), in(add(CDB_ATOM_TYPE_IOPLL, "pll"), DB_PORT_CLK));
    // The two loads are r1 and r2 behind the clock buffer's first output. The buffer itself, the
    // load on its port 378 and the PLL's clock input add nothing.
    EXPECT_EQ(rpt_get_combinational_fanout_text(pad), "2");
    EXPECT_EQ(rpt_get_registered_fanout_text(pad), "0");
    // A pin that is no I/O pad: registered outputs count apart.
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "plain");
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    cdb_connect(pin->get_output_term(0), in(lcell("c1"), 0));
    CDB_ATOM_OTERM* registered = pin->add_oterm(DB_PORT_REGOUT);
    // This mark is what moves the loads of the output into the registered count: c2 and c3 give 2
    // there, and c1 alone is left as combinational. The port type does not do it by itself.
    registered->set_registered(true);
    cdb_connect(registered, in(lcell("c2"), 0));
    cdb_connect(registered, in(lcell("c3"), 0));
    EXPECT_EQ(rpt_get_combinational_fanout_text(pin), "1");
    EXPECT_EQ(rpt_get_registered_fanout_text(pin), "2");
}

TEST_F(RptPinTexts, FanOutWalkEndsOnLoopsThroughDqsEnableAndClockBuffers) {
    // A DQS-enable atom feeding its own second input, and one fed back through a pure clock buffer.
    for (bool through_clkbuf : {false, true}) {
        SCOPED_TRACE(through_clkbuf ? "through a clock buffer" : "feeding itself");
        // Both rounds add to the same fixture, so the names carry a suffix to keep the atoms of
        // the two loops apart.
        const std::string name = through_clkbuf ? "b" : "a";
        CDB_ATOM_NODE* pad = add_pad("pad_" + name, CDB_ATOM_BIT_INPUT_PIN);
        CDB_ATOM_NODE* dqs = add(CDB_ATOM_TYPE_DQS_ENABLE, "dqs_" + name);
        cdb_connect(out(add_ibuf(pad), 114), dqs->get_input_term(0));
        CDB_ATOM_ITERM* back = dqs->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(1));
        CDB_ATOM_OTERM* loop_out = dqs->get_output_term(0);
        // In this variant the loop closes one atom later: the DQS-enable atom drives the clock
        // buffer, whose output returns to the second input. The walk has to recognise an atom it
        // has passed even when other atoms lie between the visits.
        if (through_clkbuf) {
            CDB_ATOM_NODE* clkbuf = add(CDB_ATOM_TYPE_CLKBUF, "gclk_" + name);
            cdb_connect(loop_out, in(clkbuf, DB_PORT_CLKBUF_IN));
            loop_out = clkbuf->get_output_term(0);
        }
        cdb_connect(loop_out, back);
        cdb_connect(loop_out, in(reg("r_" + name), DB_PORT_CLK));
        // Only the register counts. The DQS-enable atom is passed through, and coming back to it
        // adds nothing.
        EXPECT_EQ(rpt_get_combinational_fanout_text(pad), "1");
    }
}

TEST_F(RptPinTexts, APlainPinsFanOutCountsAtomsNotTheirInputs) {
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "plain");
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* c = lcell("c");
    cdb_connect(pin->get_output_term(0), in(c, 0));
    // The second connection goes to another input of the same atom, so the combinational count
    // stays 1. The register below is likewise reached on data and clock and counted once.
    cdb_connect(pin->get_output_term(0), in(c, 1));
    CDB_ATOM_OTERM* registered = pin->add_oterm(DB_PORT_REGOUT);
    registered->set_registered(true);
    CDB_ATOM_NODE* r = reg("r");
    cdb_connect(registered, in(r, DB_PORT_DATA_IN));
    cdb_connect(registered, in(r, DB_PORT_CLK));
    EXPECT_EQ(rpt_get_combinational_fanout_text(pin), "1");
    EXPECT_EQ(rpt_get_registered_fanout_text(pin), "1");
    // A pad's input register alike.
    CDB_ATOM_NODE* pad = add_pad("pad", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* in_reg = reg("in_reg");
    // The register takes the pad's data, so the pad's registered fan-out is counted at the
    // register's output. There d is connected on two inputs and counts as 1.
    cdb_connect(out(add_ibuf(pad), 114), in(in_reg, DB_PORT_DATA_IN));
    CDB_ATOM_NODE* d = lcell("d");
    cdb_connect(in_reg->get_output_term(0), in(d, 0));
    cdb_connect(in_reg->get_output_term(0), in(d, 1));
    EXPECT_EQ(rpt_get_registered_fanout_text(pad), "1");
}

TEST_F(RptPinTexts, APinsFanOutCountsTheAtomsBehindABlackBoxOncePerOutput) {
    // The pin drives a box whose child feeds two inputs of one atom and one of another, and an atom
    // outside on two inputs; a second output drives that outside atom again.
    CDB_ATOM_NETLIST child;
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "plain");
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(add(CDB_ATOM_TYPE_BLACKBOX, "box"));
    // The child netlist is a local of this test, and the box only points to it; it must be
    // detached again before the test ends.
    box->set_child_netlist(&child);
    box->add_port("d", CDB_PORT_INPUT);
    // This boundary port is the inner side of the box's port 0. The walk enters at the box's input
    // and goes on from the boundary port's output to the atoms inside.
    CDB_ATOM_NODE* port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    child.add_node(port);
    CDB_ATOM_NODE* inner_a = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* inner_b = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    child.add_node(inner_a);
    child.add_node(inner_b);
    cdb_connect(port->get_output_term(0), in(inner_a, 0));
    cdb_connect(port->get_output_term(0), in(inner_a, 1));
    cdb_connect(port->get_output_term(0), in(inner_b, 0));
    CDB_ATOM_NODE* outside = lcell("outside");
    cdb_connect(pin->get_output_term(0), box->get_iterm_of_port(0));
    cdb_connect(pin->get_output_term(0), in(outside, 0));
    cdb_connect(pin->get_output_term(0), in(outside, 1));
    // The three are inner_a, inner_b and the outside atom. The box is not counted, and second
    // inputs of an atom already seen add nothing.
    EXPECT_EQ(rpt_get_combinational_fanout_text(pin), "3");
    // Atoms are told apart within one output only, so the outside atom counts again and 3 becomes
    // 4. The new output is not marked as registered, so its load stays in the combinational count
    // despite the port type.
    cdb_connect(pin->add_oterm(DB_PORT_REGOUT), in(outside, 2));
    EXPECT_EQ(rpt_get_combinational_fanout_text(pin), "4");
    EXPECT_EQ(rpt_get_registered_fanout_text(pin), "0");
    // The local child is destroyed at the end of the test, before the fixture is torn down.
    // Without this the box would be left pointing at a dead netlist.
    box->set_child_netlist(nullptr);
}

TEST_F(RptPinTexts, InputRegisterAndPowerUpThroughTheInputPath) {
    CDB_ATOM_NODE* pad = add_pad("pad", CDB_ATOM_BIT_INPUT_PIN);
    pad->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    CDB_ATOM_NODE* in_reg = reg("in_reg");
    cdb_connect(out(add_ibuf(pad), 114), in(in_reg, DB_PORT_DATA_IN));
    // The output side is found in the other direction: the register must drive port 9 of the
    // output buffer.
    cdb_connect(reg("out_reg")->get_output_term(0), in(add_obuf(pad), 9));
    EXPECT_EQ(rpt_get_input_register_text(pad, static_cast<DEV_FAMILY_ENUM>(50), m_io.get()), RDB_YES);
    EXPECT_EQ(rpt_get_output_register_text(pad, m_io.get()), RDB_YES);
    EXPECT_EQ(rpt_get_power_up_text(pad, m_io.get()), RDB_NO);
    // The power-up attribute is set on the input register and not on the pad, so the cell has to
    // follow the input path to find it.
    cga_current_interface()->set_atom_attribute(in_reg, CUT_ATOM_IO::ATTR_POWER_UP_HIGH, true);
    EXPECT_EQ(rpt_get_power_up_text(pad, m_io.get()), RDB_YES);
    // Families 42 and 44 ask the atom's port-3 output, not the utility.
    for (int family : {42, 44})
        EXPECT_EQ(rpt_get_input_register_text(pad, static_cast<DEV_FAMILY_ENUM>(family), m_io.get()), RDB_NO);
    // Despite the variable's name this is a delay chain. Its port-3 output feeds port 150 of the
    // sink, which is enough for a yes under family 44; no pad or buffer is involved.
    CDB_ATOM_NODE* dqs = add(CDB_ATOM_TYPE_DELAY_CHAIN, "chain");
    CDB_ATOM_NODE* sink = lcell("sink");
    sink->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(150));
    cdb_connect(out(dqs, 3), in(sink, 150));
    EXPECT_EQ(rpt_get_input_register_text(dqs, static_cast<DEV_FAMILY_ENUM>(44), m_io.get()), RDB_YES);
}

TEST_F(RptPinTexts, OutputRegisterThroughDelayChainsToAnOutputAlignment) {
    CDB_ATOM_NODE* pad = add_pad("pad", CDB_ATOM_BIT_OUTPUT_PIN);
    CDB_ATOM_NODE* obuf = add_obuf(pad);
    CDB_ATOM_NODE* chain = add(CDB_ATOM_TYPE_DELAY_CHAIN, "chain");
    cdb_connect(out(chain, 3), in(obuf, 9));
    CDB_ATOM_NODE* align = add(CDB_ATOM_TYPE_OUTPUT_ALIGNMENT, "align");
    // The chain already drives the buffer, but nothing feeds the chain, so a delay chain alone is
    // no output register. Connecting the alignment atom to its port 20 turns the answer to yes.
    EXPECT_EQ(rpt_get_output_register_text(pad, m_io.get()), RDB_NO);
    cdb_connect(out(align, 3), in(chain, 20));
    EXPECT_EQ(rpt_get_output_register_text(pad, m_io.get()), RDB_YES);
}

class RptOutputEnable : public RptPinTexts {
  protected:
    // Both texts start as "-" and are passed by reference. A "-" in the result therefore means
    // that the collector left that cell untouched.
    std::pair<std::string, std::string> oe(const CDB_ATOM_NODE* pin) {
        return with_collector([&](RPT_COLLECTOR& c) {
            std::string source = "-";
            std::string group = "-";
            c.get_output_enable_source_and_group(pin, source, group);
            return std::make_pair(source, group);
        });
    }
    using PAIR = std::pair<std::string, std::string>;
};

TEST_F(RptOutputEnable, AGroupAssignmentWinsANegativeOneOnTheOutputNameShowsNothing) {
    CDB_ATOM_NODE* pad = add_pad("out", CDB_ATOM_BIT_OUTPUT_PIN);
    CDB_ATOM_NODE* obuf = add_obuf(pad);
    cdb_connect(lcell("enable")->get_output_term(0), in(obuf, 22));
    // The enable is driven, but for a pin that is only an output the driver is not shown; without
    // a group both cells stay as they were.
    EXPECT_EQ(oe(pad), (PAIR{"-", "-"}));
    HDB_ASSIGNMENT* negative = assign(pad->get_output_term(0)->get_instance_name(), 870, "-1");
    EXPECT_EQ(oe(pad), (PAIR{"-", "-"}));
    // The -1 on the output's name is still there. The assignment on the pad's own name is found
    // all the same and gives the group.
    assign(pad->get_instance_name(), 870, "3");
    EXPECT_EQ(oe(pad), (PAIR{"-", "Group 3"}));
    ns()->destroy_assignment(negative);
}

TEST_F(RptOutputEnable, AGroupIsReadInDecimal) {
    CDB_ATOM_NODE* pad = add_pad("out", CDB_ATOM_BIT_OUTPUT_PIN);
    cdb_connect(lcell("enable")->get_output_term(0), in(add_obuf(pad), 22));
    // The leading zero tells a reading in octal from one in decimal: octal would give 8, and the
    // cell must show 10.
    assign(pad->get_instance_name(), 870, "010");
    EXPECT_EQ(oe(pad), (PAIR{"-", "Group 10"}));
}

TEST_F(RptOutputEnable, BidirectionalWithoutGroupShowsTheEnableDriver) {
    CDB_ATOM_NODE* pad = add_pad("bidir", CDB_ATOM_BIT_BIDIR_PIN);
    CDB_ATOM_NODE* obuf = add_obuf(pad);
    cdb_connect(lcell("enable")->get_output_term(0), in(obuf, 22));
    // The pad has no port 22 of its own: counted as inverted.
    EXPECT_EQ(oe(pad), (PAIR{"enable~out (inverted)", "-"}));
    // A group that is not negative also counts when assigned to the output's name. It replaces the
    // driver text, so only one of the two cells is filled.
    assign(pad->get_output_term(0)->get_instance_name(), 870, "2");
    EXPECT_EQ(oe(pad), (PAIR{"-", "Group 2"}));
}

TEST_F(RptOutputEnable, OpenDrainWithUnconnectedEnableShowsTheDataDriver) {
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "od");
    pin->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    cga_current_interface()->set_atom_attribute(pin, CUT_ATOM_IO::ATTR_OPEN_DRAIN, true);
    cdb_connect(lcell("data")->get_output_term(0), in(pin, 20));
    // An output pin without a group assignment keeps "-".
    EXPECT_EQ(oe(pin), (PAIR{"-", "-"}));
    CDB_ATOM_NODE* bidir = add(CDB_ATOM_TYPE_PIN, "od_bidir");
    bidir->set_bit(CDB_ATOM_BIT_BIDIR_PIN);
    cga_current_interface()->set_atom_attribute(bidir, CUT_ATOM_IO::ATTR_OPEN_DRAIN, true);
    cdb_connect(lcell("data2")->get_output_term(0), in(bidir, 20));
    EXPECT_EQ(oe(bidir), (PAIR{"data2~out (inverted)", "-"}));
    // An open-drain pin drives when its data is low, so plain data acts as an inverted enable.
    // Inverting the data input cancels this, and the suffix disappears.
    in(bidir, 20)->set_inverted(true);
    EXPECT_EQ(oe(bidir), (PAIR{"data2~out", "-"}));
}

TEST_F(RptOutputEnable, AnOutputPinNeedsANamedOutput) {
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN, "unnamed_out");
    pin->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    // The group lookup for an output pin uses the output's name, so a null name is an internal
    // error. The name is still null further down, but with the output bit cleared it is no longer
    // needed.
    pin->get_output_term(0)->set_instance_name(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(oe(pin)), "iname!=NULL");
    // Neither output nor bidirectional: both cells stay as given.
    pin->set_bit(CDB_ATOM_BIT_OUTPUT_PIN, false);
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    EXPECT_EQ(oe(pin), (PAIR{"-", "-"}));
}

// Fixture for the termination map and the cell that reads it.
class RptTermination : public RptPinTexts {
  protected:
    // A pad feeding a receiver through its input buffer.
    CDB_ATOM_NODE* receiver_pin(const std::string& name, int pad_site, CDB_ATOM_NODE** receiver) {
        // The pad is the return value, and the receiver comes back through the pointer because the
        // tests set their attributes on it.
        CDB_ATOM_NODE* pad = add_pad(name, CDB_ATOM_BIT_INPUT_PIN, pad_site);
        *receiver = add(CDB_ATOM_TYPE_RX_RECEIVER, name + "~rx");
        cdb_connect(out(add_ibuf(pad), 114), in(*receiver, 17037));
        return pad;
    }
    // Reads the netlist and assignments afresh and returns a separate map. A test has to call it
    // again after each change, since a map it already holds does not follow.
    RPT_TERMINATION_MAP build() {
        return with_collector([&](RPT_COLLECTOR& c) { return rpt_build_termination_map(c, m_io.get()); });
    }
};

TEST_F(RptTermination, AssignmentTextOrOffWhenTheReceiverEnablesItsOwn) {
    CDB_ATOM_NODE* rx = nullptr;
    CDB_ATOM_NODE* pin = receiver_pin("rx_pin", -1, &rx);
    assign(pin->get_instance_name(), 2039, "enable_term_100");
    set(rx, 4864, 0);
    // at() throws when the pin has no entry, so a pin missing from the map fails the test and is
    // not taken for an empty text.
    EXPECT_EQ(build().at("rx_pin"), "enable_term_100");
    set(rx, 4864, 1);
    // Drops the lines of the first build, so the message looked for below can only come from the
    // second one, where the assignment is overruled.
    msg_clear_debug_lines();
    EXPECT_EQ(build().at("rx_pin"), "OFF");
    bool found = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        found = found || line.text == "rx_pin's ksf assignment enable_term_100 is ignored";
    EXPECT_TRUE(found);
}

TEST_F(RptTermination, WithoutAssignmentTheDefaultByUserFamilyAndTheCompanionGetsIt) {
    CDB_ATOM_NODE* rx = nullptr;
    CDB_ATOM_NODE* pin = receiver_pin("rx_pin", 1, &rx);
    // Pad sites 1 and 2 make the two pads companions. The partner has no receiver of its own in
    // this test, so its entry must come from rx_pin.
    add_pad("partner", CDB_ATOM_BIT_INPUT_PIN, 2);
    set(rx, 54052, 1);
    RPT_TERMINATION_MAP map = build();
    EXPECT_EQ(map.at("rx_pin"), "r_ext0");
    EXPECT_EQ(map.at("partner"), "r_ext0");
    // The assignment changes the entry of the pin it names only; the companion keeps the default.
    assign(pin->get_instance_name(), 2039, "series");
    map = build();
    EXPECT_EQ(map.at("rx_pin"), "series");
    EXPECT_EQ(map.at("partner"), "r_ext0");
    // The default depends on the family: the partner's entry changes from "r_ext0" to "unused"
    // with nothing else altered.
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(48));
    map = build();
    EXPECT_EQ(map.at("partner"), "unused");
}

TEST_F(RptTermination, AnOffReaderTextIsRefinedByTheReceiverTerminations) {
    CDB_ATOM_NODE* pad = add_pad("plain_in", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* ibuf = add_ibuf(pad);
    set(ibuf, 19, 1);
    // An empty map is passed, so the text has to come from the pin's buffer and the atoms it
    // feeds.
    const auto termination = [&]() {
        return with_collector([&](RPT_COLLECTOR& c) {
            return rpt_get_input_termination_cell(c, pad, RPT_TERMINATION_MAP(), m_io.get());
        });
    };
    EXPECT_EQ(termination(), "Off");
    CDB_ATOM_NODE* first = add(CDB_ATOM_TYPE_DQS_ENABLE, "sel");
    first->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2897));
    first->set_location(3472, 0);
    cdb_connect(out(ibuf, 114), in(first, 2897));
    set(first, 4980, 2);
    // The buffer itself still says off. The text now comes from the neighbour, whose attribute
    // value 2 is shown as the text of termination 33.
    EXPECT_EQ(termination(), oct(33));
    CDB_ATOM_NODE* second = add(CDB_ATOM_TYPE_DQS_ENABLE, "tristate");
    second->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(17037));
    second->set_location(3379, 0);
    cdb_connect(out(ibuf, 114), in(second, 17037));
    set(second, 54052, 1);
    // The first neighbour is still connected and set, so the second one's "Tristate" takes
    // precedence over it.
    EXPECT_EQ(termination(), "Tristate");
    set(ibuf, 19, 6);
    // With 6 the buffer's own text is no longer "Off", so neither neighbour is allowed to change
    // it.
    EXPECT_EQ(termination(), oct(6));
    // A pin in the map takes its entry.
    RPT_TERMINATION_MAP map;
    // The entry replaces even the 6 that the buffer still holds, so the map is consulted before
    // the netlist.
    map["plain_in"] = "mapped";
    EXPECT_EQ(with_collector(
                  [&](RPT_COLLECTOR& c) { return rpt_get_input_termination_cell(c, pad, map, m_io.get()); }),
              "mapped");
}

}  // namespace rpt_pin_texts_test
