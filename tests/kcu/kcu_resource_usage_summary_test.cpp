// The resource usage summary: logic-cell classification, ALM estimate and PLL rows, and the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "kcu_facade_impl.h"
#include "kcu_resource_usage_summary.h"
#include "kcu_syn_stats_utility.h"
#include "kcu_synth_netlist.h"
#include "kcu_table_rows.h"
#include "kcu_test_project.h"
#include "store_cut.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_resource_usage_summary_test {

using kcu_synth_netlist::in;
using kcu_synth_netlist::k_lut_in0;
using kcu_synth_netlist::k_lut_out;
using kcu_synth_netlist::out;
using kcu_synth_netlist::SYNTH_NETLIST;
using kcu_table_rows::ROWS;
using kcu_table_rows::rows_of;
using kcu_test_project::KCU_TEST_PROJECT;

// The three parts give the table its different shapes. The first yields logic-element rows with
// input rows from 4 down to 0, the second the ALM estimate, and the third no logic-element or
// register rows, though its pin and LVDS rows remain.
constexpr DEV_PART_ENUM k_lcell_part = static_cast<DEV_PART_ENUM>(11);
constexpr DEV_PART_ENUM k_alm_part = static_cast<DEV_PART_ENUM>(12);
constexpr DEV_PART_ENUM k_io_part = static_cast<DEV_PART_ENUM>(13);
// Bit n of a mask is the output for input pattern n. The set bits here are the odd ones, where
// input 0 is 1, so the complement 0x5555555555555555 is an inverter of input 0.
constexpr uint64_t k_wire = 0xAAAAAAAAAAAAAAAAull;  // passes input 0 through

// The first row with the label wins. A row holding just its label gives an empty string, while a
// missing row gives "<no row>", so a test can tell a row that was left out from one with a blank
// value.
std::string value_of(const ROWS& rows, const std::string& label) {
    for (const auto& row : rows)
        if (!row.empty() && row[0] == label)
            return row.size() > 1 ? row[1] : std::string();
    return "<no row>";
}

// Compares whole lines, not parts of them. The log keeps lines from earlier calls, so a test that
// relies on the answer clears it first.
bool debug_line_written(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

class KcuUsageSummary : public ::testing::Test {
  protected:
    // m_netlist is built from m_project's chip and cap, so m_project has to stay declared before
    // it: members are constructed in declaration order, whatever the order of this list.
    explicit KcuUsageSummary(const std::string& family = "Zedra Korvane")
        : m_project(kcu_test_project::global_line("FAMILY", family)),
          m_netlist(m_project.chip(), m_project.cap()) {}
    // A destructor's body runs before the members are destroyed, so the device is dropped while
    // the table, the netlist and the project still exist.
    ~KcuUsageSummary() override { DMGR_UTILITY::destroy_device(); }

    // Makes the part the current device, then builds the table from the project's facade. Each
    // call replaces m_table and frees the one before, but the returned rows are a copy, so a test
    // can hold rows of several calls side by side.
    ROWS summary(DEV_PART_ENUM part, bool flag = false, const std::string& prefix = "Synthesis",
                 const std::string& partition = "") {
        DMGR_UTILITY::create_device(part);
        m_table.reset(kcu_collect_resource_usage_summary(
            m_project.facade(), DMGR_UTILITY::get_current_device(), flag, prefix, partition));
        return rows_of(m_table.get());
    }
    // A logic cell whose single data input is driven and whose output drives a sink.
    CDB_ATOM_NODE* wire_candidate(uint64_t mask) { return m_netlist.lut(1, mask); }

    KCU_TEST_PROJECT m_project;
    SYNTH_NETLIST m_netlist;
    // Owns the latest table and outlives the call to summary(), so that a test can also check the
    // table's name.
    std::unique_ptr<RDB_OBJECT> m_table;
};

// A facade without a settings section stops in the unit that asked for its chip entry.
TEST_F(KcuUsageSummary, ChipEntryFailureNamesTheCallersUnit) {
    DMGR_UTILITY::create_device(k_lcell_part);
    kcu_test_project::FIT_FRAMEWORK framework;
    framework.set_facade(new KCU_FACADE_IMPL("top", m_project.dir().c_str(), "top", "fit"));
    CMP_FACADE* facade = framework.get_facade();
    // Each case pairs the unit expected in the error with a call into that unit. Both calls must
    // fail on the same condition, so the unit is what tells them apart.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"comp/kcu/kcu_resource_usage_summary",
         [&] {
             kcu_collect_resource_usage_summary(facade, DMGR_UTILITY::get_current_device(), false, "S", "");
         }},
        {"comp/kcu/kcu_syn_stats_utility",
         [&] {
             RDB_FOLDER_OBJECT folder("f");
             kcu_add_cell_statistics_table(&framework, &folder);
         }},
    };
    for (const auto& [unit, call] : cases) {
        // Returning normally is a failure too; without the ADD_FAILURE a call that raised nothing
        // would pass unnoticed.
        try {
            call();
            ADD_FAILURE() << "no internal error in " << unit;
        } catch (const TK_INTERNAL_ERROR& e) {
            EXPECT_EQ(e.condition(), "cap != NULL") << unit;
            EXPECT_EQ(e.file(), unit);
        }
    }
}

// ---- classification ----

TEST_F(KcuUsageSummary, ConstantCellHasNoInputsAndIsNoWire) {
    // With no data input there is nothing to pass through, so the cell is refused as a wire even
    // with inverted wires allowed. The eight-input LUT below checks the other end of the range,
    // the eight port types 12 to 19 that reference_lut_inputs scans.
    CDB_ATOM_NODE* constant = m_netlist.lut(0, 0);
    EXPECT_EQ(kcu_count_lut_inputs(constant), 0);
    EXPECT_FALSE(kcu_is_wire_lut(constant, true));
    EXPECT_EQ(kcu_count_lut_inputs(m_netlist.lut(8, 0x1234)), 8);
}

// The mask ~k_wire can be accepted in three ways: through the call's second argument, through the
// bit set on the atom, or because the input is itself inverted or of negative polarity, which
// turns the expected mask into ~k_wire.
TEST_F(KcuUsageSummary, InvertingLutIsAWireOnlyWithTheSwitchOrBit50) {
    CDB_ATOM_NODE* buffer = wire_candidate(k_wire);
    CDB_ATOM_NODE* inverter = wire_candidate(~k_wire);
    CDB_ATOM_NODE* marked = wire_candidate(~k_wire);
    marked->set_bit(CDB_ATOM_BIT_INVERTED_WIRE);
    // 0x6 sets bits 1 and 2 alone, which matches neither k_wire nor its complement, so no switch
    // can make this cell a wire.
    CDB_ATOM_NODE* logic = wire_candidate(0x6);
    CDB_ATOM_NODE* inverted_input = wire_candidate(~k_wire);
    // The wire mask expected for this cell becomes ~0xAAAA... = 0x5555..., which is the mask it
    // has. It therefore passes as a plain wire with the switch off.
    inverted_input->get_input_term_by_type(k_lut_in0)->set_inverted(true);
    CDB_ATOM_NODE* negative = wire_candidate(~k_wire);
    negative->get_input_term_by_type(k_lut_in0)->set_negative_polarity(true);

    EXPECT_TRUE(kcu_is_wire_lut(buffer, false));
    EXPECT_FALSE(kcu_is_wire_lut(inverter, false));
    EXPECT_TRUE(kcu_is_wire_lut(inverter, true));
    EXPECT_TRUE(kcu_is_wire_lut(marked, false));
    EXPECT_TRUE(kcu_is_wire_lut(inverted_input, false));  // the wire mask follows the input's inversion
    EXPECT_TRUE(kcu_is_wire_lut(negative, false));        // and its polarity

    // The order of the next four checks matters. The note is written when inverted wires are
    // allowed, so its absence has to be checked after the first call and before the second one
    // adds it.
    msg_clear_debug_lines();
    EXPECT_FALSE(kcu_is_wire_lut(logic, false));
    EXPECT_FALSE(debug_line_written("lutmask is neither wire nor ~wire!"));
    EXPECT_FALSE(kcu_is_wire_lut(logic, true));
    EXPECT_TRUE(debug_line_written("lutmask is neither wire nor ~wire!"));
}

// All three cells carry the plain wire mask and are asked with inverted wires allowed, so the mask
// cannot be what rules them out; each breaks one other rule.
TEST_F(KcuUsageSummary, RegisteredOutputPort170AndTwoInputsRuleOutAWire) {
    CDB_ATOM_NODE* registered = wire_candidate(k_wire);
    // The atom's bit and the registered mark on the driving output are both set, because the rule,
    // as reference_wire_lut spells it out, needs the two together.
    registered->set_bit(CDB_ATOM_BIT_REGISTERED);
    registered->get_output_term(0)->set_registered(true);
    CDB_ATOM_NODE* with_170 = wire_candidate(k_wire);
    // Port 170 is driven by a real pin. Tied to ground and inverted it would be a constant and
    // would not rule the wire out.
    cdb_connect(m_netlist.input_pin()->get_output_term(0), with_170->add_iterm(in(170)));
    CDB_ATOM_NODE* two_inputs = m_netlist.lut(2, k_wire);
    for (CDB_ATOM_NODE* atom : {registered, with_170, two_inputs})
        EXPECT_FALSE(kcu_is_wire_lut(atom, true));
}

TEST_F(KcuUsageSummary, CarryChainByCarryInputOrByItsFirstCarryOutput) {
    // A cell with one data input and a carry input, and only the given output (none for -1).
    auto with_carry_in = [&](bool inverted_constant, int output_type) {
        CDB_ATOM_NODE* cell = m_netlist.atom(CDB_ATOM_TYPE_LCELL_COMB);
        cdb_connect(m_netlist.input_pin()->get_output_term(0), cell->add_iterm(k_lut_in0));
        CDB_ATOM_ITERM* cin = cell->add_iterm(in(2));
        // An inverted ground is a constant one. The classification treats such a carry input as no
        // carry in, which lets the cases below test the outputs on their own.
        if (inverted_constant) {
            cin->tie_to_gnd();
            cin->set_inverted(true);
        } else {
            cdb_connect(m_netlist.input_pin()->get_output_term(0), cin);
        }
        if (output_type >= 0)
            m_netlist.drive_sink(cell->add_oterm(out(output_type)));
        return cell;
    };
    msg_clear_debug_lines();
    // The carry input is driven and the cell has no output at all. It still counts as a carry
    // chain cell, and a debug line records the odd shape.
    CDB_ATOM_NODE* lonely = with_carry_in(false, -1);
    EXPECT_TRUE(kcu_is_carry_chain_cell(lonely));  // carry in without any carry output
    bool noted = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        noted = noted || line.text.find("has a CARRY_IN but none of the outputs") != std::string::npos;
    EXPECT_TRUE(noted);
    // With the carry input constant, the output decides: none gives false, output 8 gives true on
    // its own, and output 9 gives false because it needs a real carry in.
    EXPECT_FALSE(kcu_is_carry_chain_cell(with_carry_in(true, -1)));
    EXPECT_TRUE(kcu_is_carry_chain_cell(with_carry_in(true, 8)));
    EXPECT_TRUE(kcu_is_carry_chain_cell(with_carry_in(false, 9)));  // output 9 counts after a carry in
    EXPECT_FALSE(kcu_is_carry_chain_cell(with_carry_in(true, 9)));  // and only then
    EXPECT_FALSE(kcu_is_carry_chain_cell(m_netlist.lut(2, 0x8)));
    // Output 44 puts the cell in a carry chain, and a carry chain cell is not a wire, even with a
    // single data input and inverted wires allowed.
    EXPECT_FALSE(kcu_is_wire_lut(with_carry_in(true, 44), true));
    // Asking about a register breaks the precondition that the atom is a logic cell. The macro
    // returns the text of the failed condition, so rewording that condition breaks this check.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_is_carry_chain_cell(m_netlist.reg())),
              "atom->is_lcell() || atom->is_lcell_comb()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_count_lut_inputs(nullptr)), "atom != 0");
}

TEST_F(KcuUsageSummary, RegistersCountByImplementationAndVirtualPinsCountNothing) {
    CDB_ATOM_NODE* fabric = m_netlist.reg();
    CDB_ATOM_NODE* other = m_netlist.reg();
    // Registers that differ in nothing but their physical implementation count differently: 393
    // gives 0, while 394 gives 1 like the default.
    other->set_physical_implementation(393);
    CDB_ATOM_NODE* alternative = m_netlist.reg();
    alternative->set_physical_implementation(394);
    CDB_ATOM_NODE* virtual_pin = m_netlist.reg();
    virtual_pin->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    CDB_ATOM_NODE* pin = m_netlist.input_pin();
    // The later check is on the pin, not on the register it feeds here: the pin itself is expected
    // to count as one register.
    cdb_connect(pin->get_output_term(0), m_netlist.reg({8})->get_input_term_by_type(in(8)));
    EXPECT_EQ(kcu_count_atom_registers(fabric), 1);
    EXPECT_EQ(kcu_count_atom_registers(other), 0);
    EXPECT_EQ(kcu_count_atom_registers(alternative), 1);
    EXPECT_EQ(kcu_count_atom_registers(virtual_pin), 0);
    EXPECT_EQ(kcu_count_atom_registers(pin), 1);
    EXPECT_EQ(kcu_count_atom_registers(m_netlist.lut(1, k_wire)), 0);
}

// ---- usage texts ----

TEST(KcuUsageFormat, PercentagesInSixtyFourBits) {
    // Percentages are cut, not rounded: 30,000,000 of 2,147,483,647 is about 1.4 and prints 1. A
    // nonzero use that cuts to 0 prints "< 1 %", a use above capacity is not capped, and a
    // capacity of 0 leaves the bare number. In the 30,000,000 cases the product with 100 is
    // 3,000,000,000, more than a 32-bit int can hold.
    const struct {
        int used, available;
        const char* text;
    } cases[] = {
        {3, 1000, "3 / 1,000 ( < 1 % )"},
        {0, 1000, "0 / 1,000 ( 0 % )"},
        {10, 1000, "10 / 1,000 ( 1 % )"},
        {250, 1000, "250 / 1,000 ( 25 % )"},
        {1500, 1000, "1,500 / 1,000 ( 150 % )"},
        {1234, 0, "1,234"},
        {30000000, 100000000, "30,000,000 / 100,000,000 ( 30 % )"},
        {2147483647, 2147483647, "2,147,483,647 / 2,147,483,647 ( 100 % )"},
        {30000000, 2147483647, "30,000,000 / 2,147,483,647 ( 1 % )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kcu_format_usage(c.used, c.available), c.text) << c.used << " of " << c.available;
}

TEST(KcuUsageFormat, UsageRowsDropTheCapacityWithTheFlagAndVanishWhenBothAreZero) {
    // With the flag set the text is "5" rather than "5 / 100 ( 5 % )".
    std::unique_ptr<RDB_TABLE_ROW> row(kcu_create_usage_row("Pins", 5, 100, true));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[1]->get_string(), "5");
    // The elements are deleted here, one by one, before the unique_ptr destroys the row that lists
    // them.
    for (RDB_TABLE_ELEMENT* e : *row)
        delete e;
    // The flag drops the capacity, so 0 of 100 is treated like 0 of 0 and gives no row. Without
    // the flag a zero use of a real capacity keeps its row, as the "0 / 300 ( 0 % )" checks
    // further down show.
    EXPECT_EQ(kcu_create_usage_row("Pins", 0, 100, true), nullptr);
    EXPECT_EQ(kcu_create_usage_row("Pins", 0, 0, false), nullptr);
}

// ---- ALM estimate and PLL rows ----

class KcuAlmEstimate : public KcuUsageSummary {
  protected:
    // Calls the estimate directly with its own device and table, apart from the current device and
    // m_table. The rows are copied out before the local table is destroyed, and the call's return
    // value is kept in m_io_registers.
    ROWS estimate(int base_family) {
        DEV_DEVICE device(k_alm_part);
        RDB_TABLE_OBJECT table("T");
        m_io_registers =
            kcu_add_alm_estimate_rows(m_project.facade(), &table, &device,
                                      static_cast<DEV_FAMILY_ENUM>(base_family), m_netlist.netlist());
        return rows_of(&table);
    }
    // Stays -1 until estimate() has run, a value no count can have.
    int m_io_registers = -1;
};

TEST_F(KcuAlmEstimate, SevenAlesNeedFourAlmsAndSmallLutsShareOneRow) {
    // The input counts cover each row: 0, 1, 2 and 3 share the "<=3" row (4 cells), 4 has one cell
    // and 8 has two, seven in all. The mask 0x6 is not a wire pattern, so the one-input cell
    // cannot pass for a wire.
    for (int inputs : {0, 1, 2, 3, 4, 8, 8})
        m_netlist.lut(inputs, 0x6);
    const ROWS rows = estimate(28);
    // Two ALUTs fit in one ALM and a half-filled ALM counts whole, so 7 ALUTs need 7 / 2 rounded
    // up, or 4.
    EXPECT_EQ(value_of(rows, "Estimate of Logic utilization (ALMs needed)"), "4");
    EXPECT_EQ(value_of(rows, "Combinational ALUT usage for logic"), "7");
    EXPECT_EQ(value_of(rows, "    -- 8 input functions"), "2");
    EXPECT_EQ(value_of(rows, "    -- 4 input functions"), "1");
    EXPECT_EQ(value_of(rows, "    -- <=3 input functions"), "4");
    EXPECT_EQ(value_of(rows, "Memory ALUT usage"), "<no row>");
    // The eighth cell takes the free half of the fourth ALM, so the estimate stays at 4.
    m_netlist.lut(1, 0x6);
    EXPECT_EQ(value_of(estimate(28), "Estimate of Logic utilization (ALMs needed)"), "4");
}

TEST_F(KcuAlmEstimate, Family50HasNoEightInputRowAndFamily61SplitsShallowMemory) {
    // The netlist is still empty here. Family 28 shows the row with a 0, so the missing row for
    // family 50 comes from the family and not from the zero count.
    EXPECT_EQ(value_of(estimate(50), "    -- 8 input functions"), "<no row>");
    EXPECT_EQ(value_of(estimate(28), "    -- 8 input functions"), "0");

    // For family 61 the depths 64, 32, 16 and 2 split into rows of 1, 1 and 2, with 2 falling in
    // the 16-address row. Family 28 has no 16-address row, so 32, 16 and 2 all land in the
    // 32-address row, which makes 3.
    for (uint32_t depth : {64u, 32u, 16u, 2u}) {
        CDB_ATOM_NODE* lutram = m_netlist.atom(CDB_ATOM_TYPE_LCELL_COMB);
        lutram->set_lutram(true);
        cga_current_interface()->set_parameter(lutram, CGA_PARAM_LOGICAL_DEPTH, std::to_string(depth));
    }
    ROWS rows = estimate(61);
    EXPECT_EQ(value_of(rows, "Memory ALUT usage"), "4");
    EXPECT_EQ(value_of(rows, "    -- 64-address deep"), "1");
    EXPECT_EQ(value_of(rows, "    -- 32-address deep"), "1");
    EXPECT_EQ(value_of(rows, "    -- 16-address deep"), "2");
    rows = estimate(28);
    EXPECT_EQ(value_of(rows, "    -- 32-address deep"), "3");
    EXPECT_EQ(value_of(rows, "    -- 16-address deep"), "<no row>");
}

TEST_F(KcuAlmEstimate, DeviceWithoutAlesPerLabAddsNothing) {
    DEV_DEVICE device(k_lcell_part);
    RDB_TABLE_OBJECT table("T");
    // The returned 0 is the number of I/O registers. A null device is accepted and gives the same
    // result as a part without ALEs per LAB, not an internal error.
    EXPECT_EQ(kcu_add_alm_estimate_rows(m_project.facade(), &table, &device, static_cast<DEV_FAMILY_ENUM>(28),
                                        m_netlist.netlist()),
              0);
    EXPECT_EQ(table.get_number_of_rows(), 0u);
    EXPECT_EQ(kcu_add_alm_estimate_rows(m_project.facade(), &table, nullptr, static_cast<DEV_FAMILY_ENUM>(28),
                                        m_netlist.netlist()),
              0);
}

// The summary's one walk feeds the ALM estimate, the element counts and the fan-out figures. On a
// netlist of the kinds the estimate tells apart, with atoms in a black box's child netlist (holding a
// box of its own) and an empty box, every figure equals that of separate walks of the flattened netlist.
TEST_F(KcuAlmEstimate, TheSummarysOneWalkCountsWhatSeparateWalksDo) {
    // Atoms of one kind mix in a netlist: LUTs of 0..8 inputs, LUT RAMs of three depth classes, a
    // register fed by a pin (an I/O register) and one fed by a LUT, and a logic module.
    auto populate = [&](CDB_ATOM_NETLIST& netlist, int lut_inputs_from) {
        auto add = [&](CDB_ATOM_TYPE type) {
            auto* a = new CDB_ATOM_NODE(type);
            netlist.add_node(a);
            return a;
        };
        // This pin feeds every connected LUT input in its netlist and one register. In the top
        // netlist that makes 8 LUTs and 1 register, a fan-out of 9, which must stay below that of
        // the pin named "fed".
        CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_IO_PAD);
        pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        CDB_ATOM_OTERM* pin_out = pin->add_oterm(DB_PORT_COMBOUT);
        CDB_ATOM_OTERM* last = nullptr;
        for (int inputs = lut_inputs_from; inputs <= 8; ++inputs) {
            CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB);
            for (int i = 0; i < inputs; ++i)
                cdb_connect(pin_out, lut->add_iterm(in(k_lut_in0 + i)));
            // The last pass makes the eight-input LUT, so last ends up as that LUT's output. It is
            // never null afterwards as long as lut_inputs_from is at most 8.
            last = lut->add_oterm(k_lut_out);
            last->set_lutmask(0x6996966996696996ull);
        }
        for (const char* depth : {"64", "20", "3"}) {
            CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LCELL_COMB);
            lutram->set_lutram(true);
            cga_current_interface()->set_parameter(lutram, CGA_PARAM_LOGICAL_DEPTH, depth);
        }
        // The register on the pin is an I/O register and the one on the LUT is not. With
        // populate() run on three netlists this gives the 3 expected in m_io_registers.
        for (CDB_ATOM_OTERM* source : {pin_out, last}) {
            CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
            cdb_connect(source, reg->add_iterm(DB_PORT_DATA_IN));
            reg->add_oterm(DB_PORT_REGOUT)->set_registered(true);
        }
        // The location is what sets this cell apart as a logic module; its atom type is the same
        // as that of the LUTs. Such cells also count as combinational ALUTs, hence the 3 added to
        // the 18 LUTs below.
        add(CDB_ATOM_TYPE_LCELL_COMB)->set_location(643, 1);
    };
    CDB_ATOM_NETLIST* top = m_netlist.netlist();
    populate(*top, 0);
    auto new_box = [](CDB_ATOM_NETLIST& netlist) {
        auto* b = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
        netlist.add_node(b);
        return b;
    };
    // The boxes merely point at these local netlists, so they have to be detached before the test
    // returns; see its last two lines.
    CDB_ATOM_NETLIST child, grandchild;
    CDB_ATOM_BLACKBOX* box = new_box(*top);
    new_box(*top);  // no child netlist
    box->set_child_netlist(&child);
    CDB_ATOM_BOUNDARY_PORT* d =
        CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, box->add_port("d", CDB_PORT_INPUT));
    child.add_node(d);
    populate(child, 3);
    CDB_ATOM_BLACKBOX* inner_box = new_box(child);
    inner_box->set_child_netlist(&grandchild);
    populate(grandchild, 6);
    // Meant to be the one atom with the highest fan-out: ten direct sinks plus whatever the box's
    // port "d" reaches in the child.
    CDB_ATOM_NODE* fed = m_netlist.input_pin();
    fed->set_instance_name(m_netlist.name("fed"));
    cdb_connect(fed->get_output_term(0), box->get_iterm_of_port(0));
    // The child's LUTs start at 3 inputs and have input 0 already. The cells without it are the
    // three LUT RAMs and the logic module, so the crossing adds 4 sinks and the fan-out of "fed"
    // is 10 + 4 = 14.
    for (CDB_ATOM_NODE* atom : child.local_nodes())
        if (atom->is_lcell_comb() && atom->get_input_term_by_type(k_lut_in0) == nullptr)
            cdb_connect(d->get_data_oterm(), atom->add_iterm(k_lut_in0));  // the 0-input cells
    for (int i = 0; i < 10; ++i)
        m_netlist.drive_sink(fed->get_output_term(0));
    // The summary takes the family from the facade while estimate() is given 28 directly. The two
    // must agree for their rows to be comparable.
    m_project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(28));

    const ROWS rows = summary(k_alm_part);
    // Separate walks: the estimate's own, a counter's, and each atom's flattened fan-out.
    const ROWS estimate_rows = estimate(28);
    // An empty sequence is found in any other, so the search below would pass without proving
    // anything if the estimate had no rows.
    ASSERT_GE(estimate_rows.size(), 10u);
    // The estimate's rows must appear in the summary as one unbroken run in the same order, not
    // merely somewhere in the table.
    EXPECT_NE(std::search(rows.begin(), rows.end(), estimate_rows.begin(), estimate_rows.end()), rows.end());
    EXPECT_EQ(value_of(rows, "Combinational ALUT usage for logic"), "21");  // 9 + 6 + 3 LUTs, 3 modules
    EXPECT_EQ(value_of(rows, "Logic modules"), "3");
    EXPECT_EQ(value_of(rows, "I/O registers"), std::to_string(m_io_registers));
    EXPECT_EQ(m_io_registers, 3);
    CUT_ATOM_COUNTER counter;
    counter.count_used_resources(top);
    for (const auto& [label, number] : {std::pair{"LVDS transmitters", 66}, std::pair{"LVDS receivers", 65}})
        EXPECT_EQ(value_of(rows, label),
                  kcu_format_usage(
                      counter.get_count_of(static_cast<DEV_ELEMENT_ENUM>(number)),
                      CUT_RPT_UTILITY::get_dev_elements_available(static_cast<DEV_ELEMENT_ENUM>(number))));
    int total = 0, max = 0, atoms = 0;
    const CDB_ATOM_NODE* source = nullptr;
    // The flattened walk also enters the child netlists. The boxes themselves are skipped and left
    // out of the atom count, which is the divisor of the average.
    for (const CDB_ATOM_NODE* atom : top->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_blackbox())
            continue;
        ++atoms;
        const int f = static_cast<int>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN));
        total += f;
        // The strict comparison keeps the earliest atom on a tie, the same choice the summary has
        // to make.
        if (f > max) {
            max = f;
            source = atom;
        }
    }
    EXPECT_EQ(source, fed);  // ten sinks and the child's 0-input cells through the box
    EXPECT_EQ(max, 14);
    EXPECT_EQ(value_of(rows, "Maximum fan-out node"), "fed");
    EXPECT_EQ(value_of(rows, "Maximum fan-out"), std::to_string(max));
    EXPECT_EQ(value_of(rows, "Total fan-out"), std::to_string(total));
    std::vector<std::string> average = {"Average fan-out"};
    // Uses the report's own formatter, which appends the text to the vector, so the comparison
    // does not depend on how the number is rounded.
    kcu_add_elem_to_report_table_data_row(static_cast<double>(total) / atoms, average, 2);
    EXPECT_EQ(value_of(rows, "Average fan-out"), average[1]);
    // Both netlists are locals that end before the fixture's top netlist does. Left attached, the
    // boxes would hold pointers to destroyed netlists.
    inner_box->set_child_netlist(nullptr);
    box->set_child_netlist(nullptr);
}

TEST_F(KcuUsageSummary, PllRowsOnlyForKindsInUseAndNoneWithoutPlls) {
    DMGR_UTILITY::create_device(k_alm_part);
    const DEV_BASIC_INFO* info = DMGR_UTILITY::get_current_device()->get_basic_info();
    RDB_TABLE_OBJECT table("T");
    CUT_ATOM_COUNTER counter;
    // An empty netlist is counted first, so the missing rows come from real zero counts rather
    // than from a counter that never ran.
    counter.count_used_resources(m_netlist.netlist());
    kcu_add_pll_rows(&counter, info, &table);
    EXPECT_EQ(table.get_number_of_rows(), 0u);

    m_netlist.atom(CDB_ATOM_TYPE_IOPLL);
    m_netlist.atom(CDB_ATOM_TYPE_IOPLL);
    m_netlist.atom(CDB_ATOM_TYPE_IOPLL_COMPENSATED);
    counter.count_used_resources(m_netlist.netlist());
    kcu_add_pll_rows(&counter, info, &table);
    // The two kinds add up to the total, 2 + 1 = 3, and no other kind gets a row. A blank row
    // closes the section, and it is left out together with the rest when there are no PLLs.
    EXPECT_EQ(
        rows_of(&table),
        (ROWS{{"Total PLLs", "3"}, {"    -- I/O PLLs", "2"}, {"    -- fractional PLLs", "1"}, {"", ""}}));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_add_pll_rows(&counter, info, nullptr)), "table_object != NULL");
}

// ---- the summary ----

TEST_F(KcuUsageSummary, PerCellDeviceGetsRowsOneToFiveAndInputRowsFourDownToZero) {
    m_netlist.lut(2, 0x8);
    m_netlist.lut(4, 0x8000);
    // The wire explains the two totals: the 3 LUTs and the register make 4 logic elements, but
    // only the two real LUTs are functions. It is missing from the 1-input row as well, which
    // stays at 0.
    wire_candidate(k_wire);
    m_netlist.reg();
    const ROWS rows = summary(k_lcell_part);
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Resource", "Usage"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Total logic elements", "4"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Total combinational functions", "2"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"    -- Total 4-input functions", "1"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"    -- Total 3-input functions", "0"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"    -- Total 2-input functions", "1"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{"    -- Total 1-input functions", "0"}));
    EXPECT_EQ(rows[7], (std::vector<std::string>{"    -- Total 0-input functions", "0"}));
    EXPECT_EQ(rows[8], (std::vector<std::string>{"Total registers", "1"}));
    EXPECT_EQ(value_of(rows, "Estimate of Logic utilization (ALMs needed)"), "<no row>");
    // Each LUT input has a pin of its own: 2 + 4 + 1 = 7.
    EXPECT_EQ(value_of(rows, "I/O pins"), "7");  // the pins feeding the cells
}

TEST_F(KcuUsageSummary, DeviceWithoutLogicElementsStillCountsPins) {
    m_netlist.lut(2, 0x8);
    const ROWS rows = summary(k_io_part);
    EXPECT_EQ(value_of(rows, "Total logic elements"), "<no row>");
    EXPECT_EQ(value_of(rows, "Total registers"), "<no row>");
    EXPECT_EQ(value_of(rows, "I/O pins"), "2");
    EXPECT_EQ(value_of(rows, "LVDS transmitters"), "0 / 50 ( 0 % )");
}

// The LVDS rows count LVDS channels, receivers and transmitters of both kinds (a SERDES channel by its DPA
// mode), never plain pins; the I/O pins row counts the pins.
TEST_F(KcuUsageSummary, LvdsRowsCountChannelsNotPins) {
    m_netlist.lut(2, 0x8);
    m_netlist.atom(CDB_ATOM_TYPE_LVDS_RX);
    m_netlist.atom(CDB_ATOM_TYPE_LVDS_TX);
    m_netlist.atom(CDB_ATOM_TYPE_LVDS_TX_SUCCESSOR);
    // The plain atoms give one receiver and two transmitters. The expected 5 and 3 therefore leave
    // four receivers and one transmitter to come from the six SERDES channels, so one of those six
    // falls in neither row.
    for (const int mode : {0, 1, 3, 4, 7}) {
        CDB_ATOM_NODE* channel = m_netlist.atom(CDB_ATOM_TYPE_IO_SERDES_DPA);
        cga_set_enum_data(channel, CGA_ENUM_IO_SERDES_DPA_MODE, mode);
    }
    cga_set_enum_data(m_netlist.atom(CDB_ATOM_TYPE_IO_SERDES_DPA), CGA_ENUM_IO_SERDES_DPA_TOP_MODE, 4);
    const ROWS rows = summary(k_io_part);
    EXPECT_EQ(value_of(rows, "I/O pins"), "2");
    EXPECT_EQ(value_of(rows, "LVDS transmitters"), "3 / 50 ( 6 % )");
    EXPECT_EQ(value_of(rows, "LVDS receivers"), "5 / 50 ( 10 % )");
    EXPECT_EQ(value_of(rows, "input pins"), "<no row>");
}

TEST_F(KcuUsageSummary, AlmDeviceGetsTheEstimateAndTypicalFlagLeavesBareNumbers) {
    m_netlist.lut(2, 0x8);
    // One ALUT fills half an ALM and is rounded up to 1.
    const ROWS real = summary(k_alm_part);
    EXPECT_EQ(value_of(real, "Estimate of Logic utilization (ALMs needed)"), "1");
    EXPECT_EQ(value_of(real, "LVDS transmitters"), "0 / 300 ( 0 % )");
    EXPECT_EQ(value_of(real, "LVDS receivers"), "0 / 300 ( 0 % )");
    m_netlist.atom(CDB_ATOM_TYPE_LVDS_TX);
    m_netlist.atom(CDB_ATOM_TYPE_LVDS_TX);
    // 2 * 100 / 300 cuts to 0, and since the use is not zero the text is "< 1 %". The rows held in
    // "real" were copied out earlier and do not change with the new atoms.
    EXPECT_EQ(value_of(summary(k_alm_part), "LVDS transmitters"), "2 / 300 ( < 1 % )");
    // With the flag the capacity is dropped, so the receivers, 0 in use, lose the row they had as
    // "0 / 300 ( 0 % )".
    const ROWS typical = summary(k_alm_part, true);
    EXPECT_EQ(value_of(typical, "LVDS transmitters"), "2");
    EXPECT_EQ(value_of(typical, "LVDS receivers"), "<no row>");
    EXPECT_EQ(value_of(typical, "parallel expanders"), "<no row>");
}

// One LUT and one of the two registers are marked as virtual pins. The other register alone makes
// up the single logic element, and the two marked atoms show up in their own row instead.
TEST_F(KcuUsageSummary, VirtualPinsStayOutOfTheLogicCounts) {
    m_netlist.lut(1, 0x6)->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    m_netlist.reg()->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    m_netlist.reg();
    const ROWS rows = summary(k_lcell_part);
    EXPECT_EQ(value_of(rows, "Total logic elements"), "1");
    EXPECT_EQ(value_of(rows, "Total combinational functions"), "0");
    EXPECT_EQ(value_of(rows, "Total registers"), "1");
    EXPECT_EQ(value_of(rows, "Virtual pins"), "2");
}

TEST_F(KcuUsageSummary, TheFirstAtomWithTheHighestFanOutIsTheSource) {
    CDB_ATOM_NODE* first = m_netlist.input_pin();
    first->set_instance_name(m_netlist.name("first"));
    CDB_ATOM_NODE* second = m_netlist.input_pin();
    second->set_instance_name(m_netlist.name("second"));
    // Both pins get three sinks, a deliberate tie that the earlier atom must win. The sinks count
    // as atoms too, so the average is 6 over 2 pins and 6 sinks, or 0.75.
    for (CDB_ATOM_NODE* pin : {first, second})
        for (int i = 0; i < 3; ++i)
            m_netlist.drive_sink(pin->get_output_term(0));
    const ROWS rows = summary(k_lcell_part);
    EXPECT_EQ(value_of(rows, "Maximum fan-out node"), "first");
    EXPECT_EQ(value_of(rows, "Maximum fan-out"), "3");
    EXPECT_EQ(value_of(rows, "Total fan-out"), "6");
    EXPECT_EQ(value_of(rows, "Average fan-out"), "0.75");
    EXPECT_EQ(rows.back()[0], "Average fan-out");
}

// Fan-out across black boxes: the summary's figures are those of each walked atom's own flattened
// fan-out, including sinks where a crossing leads nowhere (a box port whose child port drives nothing,
// a child output port nothing uses) and a box without a child netlist.
TEST_F(KcuUsageSummary, FanOutThroughBlackBoxesIsEachAtomsFlattenedFanOut) {
    CDB_ATOM_NETLIST* top = m_netlist.netlist();
    auto new_box = [&](const std::string& name) {
        auto* b = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
        top->add_node(b);
        b->set_instance_name(m_netlist.name(name));
        return b;
    };
    CDB_ATOM_BLACKBOX* box = new_box("box");
    CDB_ATOM_BLACKBOX* empty_box = new_box("empty");
    CDB_ATOM_NETLIST child;
    box->set_child_netlist(&child);
    // Makes both halves of a box port: the port on the box and the boundary atom in the child,
    // joined by the index add_port returns. The call order below therefore fixes the indexes used
    // later: d is 0, unused_in 1, q 2 and unused_out 3.
    auto port = [&](const std::string& name, CDB_PORT_DIRECTION direction) {
        CDB_ATOM_BOUNDARY_PORT* p =
            CDB_ATOM_FACTORY::create_boundary_port(direction, box->add_port(name, direction));
        child.add_node(p);
        return p;
    };
    CDB_ATOM_BOUNDARY_PORT* d = port("d", CDB_PORT_INPUT);
    port("unused_in", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* q = port("q", CDB_PORT_OUTPUT);
    CDB_ATOM_BOUNDARY_PORT* unused_out = port("unused_out", CDB_PORT_OUTPUT);
    auto child_atom = [&](int inputs) {
        auto* a = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
        child.add_node(a);
        for (int i = 0; i < inputs; ++i)
            a->add_iterm(in(k_lut_in0 + i));
        a->add_oterm(k_lut_out);
        return a;
    };
    CDB_ATOM_NODE* inner = child_atom(2);
    CDB_ATOM_NODE* inner_sink = child_atom(1);
    cdb_connect(d->get_data_oterm(), inner->get_input_term(0));
    cdb_connect(d->get_data_oterm(), inner_sink->get_input_term(0));
    // The same output drives a port that is used outside and one that is not. The first crossing
    // is replaced by the sinks beyond it, while the second leads nowhere and counts as one sink
    // itself.
    cdb_connect(inner->get_output_term(0), q->get_data_iterm());
    cdb_connect(inner->get_output_term(0), unused_out->get_data_iterm());

    CDB_ATOM_NODE* pin = m_netlist.input_pin();
    pin->set_instance_name(m_netlist.name("pin"));
    cdb_connect(pin->get_output_term(0), box->get_iterm_of_port(0));
    cdb_connect(pin->get_output_term(0), box->get_iterm_of_port(1));  // ends at the box
    // Takes two connections from the same pin, because fan-out counts sink atoms and not
    // terminals: it adds 1 to the pin's figure, not 2.
    CDB_ATOM_NODE* twice = m_netlist.atom(CDB_ATOM_TYPE_OCT);
    cdb_connect(pin->get_output_term(0), twice->add_iterm(DB_PORT_DATAA));
    cdb_connect(pin->get_output_term(0), twice->add_iterm(in(k_lut_in0 + 1)));  // one sink atom
    // Index 2 is the port q, so these two sinks belong to the fan-out of "inner" inside the child.
    for (int i = 0; i < 2; ++i)
        m_netlist.drive_sink(box->get_oterm_of_port(2));
    CDB_ATOM_NODE* other = m_netlist.input_pin();
    // A box without a child netlist cannot be crossed, so it stands as a sink in its own right.
    cdb_connect(other->get_output_term(0), empty_box->add_iterm(DB_PORT_DATAA));
    cdb_connect(other->get_output_term(0), twice->add_iterm(in(k_lut_in0 + 2)));

    int total = 0, max = 0;
    const CDB_ATOM_NODE* source = nullptr;
    for (auto it = top->begin_node_list(CDB_TRAVERSE::FLATTEN); it != top->end_node_list(); ++it) {
        if ((*it)->is_blackbox())
            continue;
        const int f = static_cast<int>((*it)->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN));
        total += f;
        if (f > max) {
            max = f;
            source = *it;
        }
    }
    // pin: inner, inner_sink, the box (its unused input), twice; inner: two sinks and unused_out;
    // other: the empty box and twice.
    EXPECT_EQ(max, 4);
    EXPECT_EQ(source, pin);
    EXPECT_EQ(total, 4 + 3 + 2);
    const ROWS rows = summary(k_lcell_part);
    EXPECT_EQ(value_of(rows, "Maximum fan-out node"), "pin");
    EXPECT_EQ(value_of(rows, "Maximum fan-out"), std::to_string(max));
    EXPECT_EQ(value_of(rows, "Total fan-out"), std::to_string(total));
    // An output's flattened fan-out is empty exactly when its local one is, crossings included.
    const CDB_ATOM_NETLIST* netlists[] = {top, &child};
    // Checks the quick yes-or-no answer against the full one for the outputs of both netlists,
    // with the boxes and boundary ports included. A null slot in the list of outputs has to answer
    // false.
    for (const CDB_ATOM_NETLIST* netlist : netlists)
        for (CDB_ATOM_NODE* atom : netlist->local_nodes())
            for (CDB_ATOM_OTERM* term : atom->oterms())
                EXPECT_EQ(kcu_has_flattened_fanout(term),
                          term != nullptr && term->has_fanout(CDB_TRAVERSE::FLATTEN))
                    << atom->get_hpath();
    box->set_child_netlist(nullptr);
}

TEST_F(KcuUsageSummary, TitleNullResultAndInternalErrors) {
    // A partition name adds the "for Partition" part to the title; the empty one further down
    // leaves it out.
    summary(k_lcell_part, false, "Synthesis", "core");
    ASSERT_NE(m_table, nullptr);
    EXPECT_EQ(m_table->get_name(), "Synthesis Resource Usage Summary for Partition \"core\"");
    summary(k_lcell_part, false, "Partition A", "");
    EXPECT_EQ(m_table->get_name(), "Partition A Resource Usage Summary");

    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(kcu_collect_resource_usage_summary(m_project.facade(), nullptr, false, "S", "")),
        "dev_device != NULL");
    // Both pointers are null here, and the facade's condition is the one reported, so the facade
    // is checked before the device.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_collect_resource_usage_summary(nullptr, nullptr, false, "S", "")),
              "facade != NULL");
    // Without an atom netlist there is nothing to count. The result is a null table, not an
    // internal error, so callers have to be ready for null.
    m_project.chip()->set_atom_netlist(nullptr);
    DEV_DEVICE device(k_lcell_part);
    EXPECT_EQ(kcu_collect_resource_usage_summary(m_project.facade(), &device, false, "S", ""), nullptr);
}

TEST_F(KcuUsageSummary, MemoryDspAndTransceiverSectionsOnTheAlmDevice) {
    // One RAM slice of depth 1024 and width 32 gives 1024 * 32 = 32768 block memory bits and
    // leaves the MLAB row at 0.
    CDB_ATOM_NODE* ram = m_netlist.atom(CDB_ATOM_TYPE_RAM_BLOCK, "mem|s0");
    cga_current_interface()->set_parameter(ram, CGA_PARAM_LOGICAL_DEPTH, "1024");
    cga_current_interface()->set_parameter(ram, CGA_PARAM_LOGICAL_WIDTH, "32");
    m_netlist.atom(CDB_ATOM_TYPE_DSP);
    m_netlist.atom(CDB_ATOM_TYPE_HSSI_RX_PMA);
    m_netlist.atom(CDB_ATOM_TYPE_HSSI_RX_PCS_DIRECT);
    const ROWS rows = summary(k_alm_part);
    EXPECT_EQ(value_of(rows, "Total MLAB memory bits"), "0");
    EXPECT_EQ(value_of(rows, "Total block memory bits"), "32768");
    EXPECT_EQ(value_of(rows, "Total DSP Blocks"), "1");
    EXPECT_EQ(value_of(rows, "    -- Fixed Point DSP Blocks"), "1");
    EXPECT_EQ(value_of(rows, "Total DSP Prime Blocks"), "0");
    EXPECT_EQ(value_of(rows, "HSSI RX PCSs"), "1 / 4 ( 25 % )");
    EXPECT_EQ(value_of(rows, "Total HSSI RX channels"), "1");
}

// The whole table on the ALM part for a netlist of every kind the rows count, once per family (the
// memory rows, the DSP and DSP-prime sections and the transceiver rows depend on the family), against
// golden/usage_summary_alm.txt (tests/kcu/regenerate-golden rewrites it on purpose).
TEST_F(KcuUsageSummary, WholeTableOnTheAlmPartByFamilyMatchesItsGoldenFile) {
    for (int inputs = 1; inputs <= 7; ++inputs)
        m_netlist.lut(inputs, 0x6996966996696996ull);
    wire_candidate(k_wire);  // a wire LUT: not a function
    CDB_ATOM_NODE* carry = m_netlist.lut(2, 0x6666666666666666ull);
    // Driving port 2 gives this two-input LUT a real carry in, which makes it a carry chain cell.
    cdb_connect(m_netlist.input_pin()->get_output_term(0), carry->add_iterm(in(2)));
    CDB_ATOM_NODE* fed = m_netlist.lut(3, 0x9696969696969696ull);
    fed->set_instance_name(m_netlist.name("fed"));  // the fan-out maximum; unnamed atoms show their ids
    CDB_ATOM_NODE* reg = m_netlist.reg();
    cdb_connect(fed->get_output_term(0), reg->add_iterm(DB_PORT_DATA_IN));
    CDB_ATOM_NODE* simple = m_netlist.reg();  // fed by a pin: no logic before it
    cdb_connect(m_netlist.input_pin()->get_output_term(0), simple->add_iterm(DB_PORT_DATA_IN));
    CDB_ATOM_NODE* ram = m_netlist.atom(CDB_ATOM_TYPE_RAM_BLOCK, "mem|s0");
    cga_current_interface()->set_parameter(ram, CGA_PARAM_LOGICAL_DEPTH, "256");
    cga_current_interface()->set_parameter(ram, CGA_PARAM_LOGICAL_WIDTH, "16");
    m_netlist.atom(CDB_ATOM_TYPE_DSP);
    m_netlist.atom(CDB_ATOM_TYPE_HSSI_RX_PMA);
    m_netlist.atom(CDB_ATOM_TYPE_HSSI_RX_PCS_DIRECT);

    std::string text;
    // The netlist stays the same throughout; only the facade's family changes before each table is
    // built. The golden file holds the tables in this order, so adding or moving a family means
    // writing it anew.
    for (const int family : {28, 48, 50, 61, 70}) {
        m_project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(family));
        text += "== family " + std::to_string(family) + "\n";
        for (const auto& row : summary(k_alm_part)) {
            std::string line;
            // A separator is written once the line holds some text, so a blank row, whose two
            // cells are empty, becomes an empty line and not a lone " ; ".
            for (const std::string& cell : row)
                line += (line.empty() ? "" : " ; ") + cell;
            text += line + "\n";
        }
    }
    const std::string golden = std::string(KCU_GOLDEN_DIR) + "/usage_summary_alm.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // opened for reading. A regenerating run therefore compares the text with what it has just
    // written.
    if (std::getenv("KCU_REGENERATE_GOLDEN") != nullptr)
        std::ofstream(golden) << text;
    // A file that cannot be opened reads as an empty string. The text always has its family
    // headings, so the comparison then fails instead of passing.
    std::ifstream in(golden);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected) << "golden file " << golden;
}

// ---- generated netlists ----

// The classification rules in their by-type form: each port looked up on its own.
bool reference_carry_chain(CDB_ATOM_NODE* atom) {
    // Connected, without a source and inverted: a ground tie turned into a constant one. A ground
    // tie that is not inverted is not matched, so it still counts as a carry in.
    auto constant_by_inversion = [](const CDB_ATOM_ITERM* t) {
        return t->is_connected() && t->get_source() == nullptr && t->is_inverted();
    };
    auto output_has_fanout = [&](int type) {
        const CDB_ATOM_OTERM* t = atom->get_output_term_by_type(out(type));
        return t != nullptr && t->has_fanout(CDB_TRAVERSE::FLATTEN);
    };
    bool carry_in = false;
    // The first connected port in this order decides and the rest are not looked at. If port 2 is
    // a constant one and port 107 is driven, the result is no carry in.
    for (int type : {2, 107, 108}) {
        const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(in(type));
        if (t == nullptr || !t->is_connected())
            continue;
        carry_in = !constant_by_inversion(t);
        break;
    }
    bool carry_out = false, qualified = false;
    // The first of these outputs with a fan-out decides. Type 45 counts only together with 44, and
    // since 44 is tried earlier, reaching 45 means that 44 has no fan-out. The cell is then
    // qualified without a carry out, which also keeps the loop below from looking further.
    for (int type : {0, 8, 44, 45}) {
        if (!output_has_fanout(type))
            continue;
        qualified = true;
        carry_out = output_has_fanout(type == 45 ? 44 : type);
        break;
    }
    // These outputs count as carry outputs only after a real carry in and when none of the first
    // group had a fan-out.
    for (int type : {9, 10, 16, 17}) {
        if (qualified || !carry_in || !output_has_fanout(type))
            continue;
        carry_out = true;
        break;
    }
    // Either side is enough, so a driven carry input alone, without any carry output, makes the
    // cell part of a chain.
    return carry_in || carry_out;
}

bool reference_wire_lut(CDB_ATOM_NODE* atom, bool inverted_allowed) {
    // Any connection on port 170 rules a wire out, a plain ground tie included; the exception is
    // the constant made by an inverted ground.
    const CDB_ATOM_ITERM* p170 = atom->get_input_term_by_type(in(170));
    if (p170 != nullptr && p170->is_connected() && !(p170->get_source() == nullptr && p170->is_inverted()))
        return false;
    std::vector<const CDB_ATOM_ITERM*> data;
    // Grounded inputs are connected too and are counted here. A cell with one driven and one
    // grounded data input thus has two and is not a wire.
    for (const CDB_ATOM_ITERM* t : atom->iterms())
        if (t != nullptr && t->is_connected() && t->get_port_type() >= 12 && t->get_port_type() <= 19)
            data.push_back(t);
    std::vector<const CDB_ATOM_OTERM*> driving;
    for (const CDB_ATOM_OTERM* t : atom->oterms())
        if (t != nullptr && t->has_fanout(CDB_TRAVERSE::FLATTEN))
            driving.push_back(t);
    // The size test comes first because data[0] is read later in the same condition. A single
    // input that is tied to ground has no source, and a constant is not a wire.
    if (data.size() != 1 || reference_carry_chain(atom) || data[0]->get_source() == nullptr ||
        driving.size() != 1)
        return false;
    if (atom->test_bit(CDB_ATOM_BIT_REGISTERED) && driving[0]->is_registered())
        return false;
    const DB_INPUT_PORT_TYPE type = data[0]->get_port_type();
    // The expected mask passes input type - 12 through, so type 12 gives the mask of input 0.
    // Inversion and negative polarity each flip it, and both together cancel out, which is why the
    // two are compared instead of combined with an "or".
    CDB_LUTMASK wire = CDB_LUTMASK::imask(6, type - 12);
    if (data[0]->is_inverted() != !atom->get_port_polarity(type))
        wire = ~wire;
    const CDB_ATOM_LCELL_VIEW view(atom);
    CDB_LUTMASK mask;
    // The mask comes from the cell's view where that is valid, and otherwise from the one output
    // that drives something.
    mask.set_value(6, view.is_valid() ? CUT_LCELL_UTIL::get_lutmask(view) : driving[0]->get_lutmask());
    return mask == wire ||
           ((inverted_allowed || atom->test_bit(CDB_ATOM_BIT_INVERTED_WIRE)) && mask == ~wire);
}

int reference_lut_inputs(CDB_ATOM_NODE* atom) {
    int n = 0;
    // Adds at most one per port type, so two terminals of the same type, which the generator below
    // can create, do not count twice.
    for (int type = 12; type <= 19; ++type) {
        const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(in(type));
        n += t != nullptr && t->is_connected() ? 1 : 0;
    }
    return n;
}

// A netlist of random logic cells (LUT inputs of any literal, polarities, inversions, constants, carry
// ports, port 170, outputs of the carry kinds, wire masks), registers and pins, with a black box whose
// child netlist holds more of them and a nested box, a box without a child, and one source driving 300
// atoms. With boxes_last the boxes end their netlists and the atoms are renumbered from first_id in walk
// order; otherwise atoms follow the box and the ids fall where the walk leaves the child. Scale
// multiplies the numbers of random atoms.
class GENERATED_NETLIST {
  public:
    // The steps depend on each other: a netlist needs at least one source before any_source() may
    // be called on it, and output ports can be driven from inside only after the inner netlists
    // are filled.
    GENERATED_NETLIST(CDB_ATOM_NETLIST* top, uint64_t seed, bool boxes_last, CDB_ATOM_ID first_id,
                      int scale = 1)
        : m_seed(seed),
          m_child(std::make_unique<CDB_ATOM_NETLIST>()),
          m_grandchild(std::make_unique<CDB_ATOM_NETLIST>()) {
        fill(*top, 150 * scale);
        // 300 separate sink atoms on one output guarantee the fan-out of at least 300 that the
        // test asserts.
        CDB_ATOM_OTERM* wide = any_source(*top);
        for (int i = 0; i < 300; ++i)
            cdb_connect(wide, sink(*top)->add_iterm(DB_PORT_DATAA));
        // These sinks are created before the boxes but connected after them, so an atom early in
        // the walk can be fed by a box output whose driver sits in the child netlist.
        std::vector<CDB_ATOM_NODE*> late_sinks;
        for (int i = 0; i < 4; ++i)
            late_sinks.push_back(sink(*top));
        CDB_ATOM_BLACKBOX* box = add_box(*top, m_child.get());
        add_box(*top, nullptr);
        // Runs before the child is filled, so the inner sides of the input ports become the
        // child's first sources and its atoms can draw on signals from outside.
        connect_ports(*top, box, *m_child, 6);
        for (CDB_ATOM_NODE* late : late_sinks)
            cdb_connect(any_source(*top), late->add_iterm(DB_PORT_DATAA));
        if (!boxes_last)
            fill(*top, 60 * scale);
        fill(*m_child, 80 * scale);
        CDB_ATOM_BLACKBOX* inner = add_box(*m_child, m_grandchild.get());
        connect_ports(*m_child, inner, *m_grandchild, 4);
        fill(*m_grandchild, 50 * scale);
        for (auto& [netlist, term] : m_outputs)  // output ports driven from inside
            cdb_connect(any_source(*netlist), term);
        if (boxes_last) {
            const auto none = [](CDB_ATOM_ID, CDB_ATOM_ID) {};
            // Renumbering is the last step, when all atoms exist. The callback receives pairs of
            // ids and ignores them, since nothing here refers to atoms by id.
            for (CDB_ATOM_NETLIST* netlist : {top, m_child.get(), m_grandchild.get()})
                netlist->reindex_ids(first_id, none);
        }
    }
    // The boxes are detached while the child netlists still exist, because members are destroyed
    // after this body. Boxes in the top netlist are touched as well, so that netlist has to
    // outlive this object.
    ~GENERATED_NETLIST() {
        for (CDB_ATOM_BLACKBOX* b : m_boxes)
            b->set_child_netlist(nullptr);
    }
    GENERATED_NETLIST(const GENERATED_NETLIST&) = delete;
    GENERATED_NETLIST& operator=(const GENERATED_NETLIST&) = delete;

  private:
    // A linear congruential step that wraps modulo 2^64, so a seed fixes the sequence of draws.
    // The result is taken from the upper 31 bits because the low bits of such a generator repeat
    // after short periods. n must not be 0.
    size_t random(size_t n) {
        m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>(m_seed >> 33) % n;
    }
    bool chance(size_t percent) { return random(100) < percent; }
    // One of the last outputs made in the netlist.
    CDB_ATOM_OTERM* any_source(CDB_ATOM_NETLIST& netlist) {
        // Picks among the last 40 sources at most: with 100 of them, an index from 60 to 99. The
        // list must not be empty, which fill() and connect_ports() see to.
        const std::vector<CDB_ATOM_OTERM*>& sources = m_sources[&netlist];
        return sources[sources.size() - 1 - random(std::min<size_t>(sources.size(), 40))];
    }
    CDB_ATOM_NODE* sink(CDB_ATOM_NETLIST& netlist) {
        auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_OCT);
        netlist.add_node(atom);
        return atom;
    }
    CDB_ATOM_BLACKBOX* add_box(CDB_ATOM_NETLIST& netlist, CDB_ATOM_NETLIST* child) {
        auto* b = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
        netlist.add_node(b);
        if (child != nullptr)
            b->set_child_netlist(child);
        // Boxes without a child are remembered as well; detaching them in the destructor changes
        // nothing.
        m_boxes.push_back(b);
        return b;
    }
    // Driven, tied to ground (inverted or not) or left open.
    void drive(CDB_ATOM_NETLIST& netlist, CDB_ATOM_ITERM* term) {
        // About 8 % are grounded, 85 % (0.92 * 0.92) driven and 7 % left open. The inversion is
        // drawn separately for each of them, and on a grounded terminal it makes the constant one
        // that the classification treats specially.
        if (chance(8))
            term->tie_to_gnd();
        else if (chance(92))
            cdb_connect(any_source(netlist), term);
        term->set_inverted(chance(12));
    }
    void fill(CDB_ATOM_NETLIST& netlist, int atoms) {
        // The first three pass inputs 0, 1 and 2 through and the fourth inverts input 0. Random
        // cells can thus turn out as wires, inverted wires or near misses with the mask of a
        // different input.
        static constexpr uint64_t k_masks[] = {0xAAAAAAAAAAAAAAAAull,
                                               0xCCCCCCCCCCCCCCCCull,
                                               0xF0F0F0F0F0F0F0F0ull,
                                               0x5555555555555555ull,
                                               0x6996ull,
                                               0};
        // Types 0, 8, 44 and 45 can settle the carry question on their own, while 9, 10, 16 and 17
        // need a carry in. Type 9 is listed three times, so it is drawn three times in ten.
        static constexpr int k_outputs[] = {9, 9, 9, 0, 8, 44, 45, 10, 16, 17};
        for (int i = 0; i < atoms; ++i) {
            // While the netlist has no source yet the atom is forced to be a pin, which gives
            // any_source() something to choose from.
            const size_t kind = m_sources[&netlist].empty() ? 0 : random(10);
            if (kind == 0) {
                auto* pin = new CDB_ATOM_NODE(CDB_ATOM_TYPE_IO_PAD);
                pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
                netlist.add_node(pin);
                m_sources[&netlist].push_back(pin->add_oterm(DB_PORT_COMBOUT));
                continue;
            }
            if (kind == 1) {
                auto* reg = new CDB_ATOM_NODE(CDB_ATOM_TYPE_FF);
                netlist.add_node(reg);
                // The input is driven before the register's own output joins the sources, so a
                // register cannot feed itself. The logic cells below follow the same order.
                drive(netlist, reg->add_iterm(DB_PORT_DATA_IN));
                CDB_ATOM_OTERM* q = reg->add_oterm(DB_PORT_REGOUT);
                q->set_registered(true);
                m_sources[&netlist].push_back(q);
                continue;
            }
            auto* cell =
                new CDB_ATOM_NODE(chance(50) ? CDB_ATOM_TYPE_LCELL_COMB : CDB_ATOM_TYPE_LCELL_COMB_EXT);
            netlist.add_node(cell);
            if (kind == 2) {  // a wire: one driven input passed through
                // The input port and the mask are made from the same position, so they fit
                // together and the cell is a wire by construction.
                const int position = static_cast<int>(random(8));
                cdb_connect(any_source(netlist), cell->add_iterm(in(12 + position)));
                CDB_ATOM_OTERM* o = cell->add_oterm(k_lut_out);
                o->set_lutmask(CDB_LUTMASK::imask(6, position).get_value());
                m_sources[&netlist].push_back(o);
                continue;
            }
            // Up to four data inputs on random ports. A port can be drawn twice, so the number of
            // terminals may exceed the number of LUT inputs counted by type.
            for (size_t k = random(5); k > 0; --k) {
                CDB_ATOM_ITERM* t = cell->add_iterm(in(12 + static_cast<int>(random(8))), chance(15) ? 1 : 0);
                drive(netlist, t);
                t->set_negative_polarity(chance(10));
            }
            for (int type : {2, 107, 108, 170})
                if (chance(6))
                    drive(netlist, cell->add_iterm(in(type)));
            for (size_t k = chance(20) ? 2 : 1; k > 0; --k) {
                CDB_ATOM_OTERM* o = cell->add_oterm(out(k_outputs[random(10)]), chance(10) ? 1 : 0);
                o->set_lutmask(k_masks[random(6)]);
                o->set_registered(chance(5));
                m_sources[&netlist].push_back(o);
            }
            if (chance(5))
                cell->set_bit(CDB_ATOM_BIT_REGISTERED);
            if (chance(5))
                cell->set_bit(CDB_ATOM_BIT_INVERTED_WIRE);
            // Either value sets one of the two bits in 0x0a. The test below counts a wire that has
            // such a bit as a function after all.
            if (chance(4))
                cell->set_flag(chance(50) ? 0x08 : 0x02);
        }
    }
    // Input and output ports, alternating, between the box and its child netlist; one input port is
    // left undriven outside.
    void connect_ports(CDB_ATOM_NETLIST& parent, CDB_ATOM_BLACKBOX* box, CDB_ATOM_NETLIST& child, int ports) {
        for (int i = 0; i < ports; ++i) {
            const CDB_PORT_DIRECTION direction = i % 2 == 0 ? CDB_PORT_INPUT : CDB_PORT_OUTPUT;
            const int index = box->add_port("p" + std::to_string(i), direction);
            CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(direction, index);
            child.add_node(port);
            if (direction == CDB_PORT_INPUT) {
                // With i equal to 2 the port gets no outside source, yet its inner side is still
                // offered to the child's atoms, which may then hang on a port nothing drives.
                if (i != 2)
                    cdb_connect(any_source(parent), box->get_iterm_of_port(index));
                m_sources[&child].push_back(port->get_data_oterm());
            } else {
                // The inner side is put aside until the constructor has filled the child, whereas
                // the outer side can serve as a source in the parent at once.
                m_outputs.push_back({&child, port->get_data_iterm()});
                m_sources[&parent].push_back(box->get_oterm_of_port(index));
            }
        }
    }

    uint64_t m_seed;
    std::unique_ptr<CDB_ATOM_NETLIST> m_child, m_grandchild;
    std::vector<CDB_ATOM_BLACKBOX*> m_boxes;
    // Outputs in order of creation for each netlist; any_source() relies on the newest being last.
    std::map<const CDB_ATOM_NETLIST*, std::vector<CDB_ATOM_OTERM*>> m_sources;
    std::vector<std::pair<CDB_ATOM_NETLIST*, CDB_ATOM_ITERM*>> m_outputs;
};

// The summary's one walk against each atom's own classification and flattened fan-out, on generated
// netlists: ids rising along the walk (low, and across the end of the byte-per-id range) and falling
// where it leaves a child netlist; one large enough for the walk to be split over tasks.
TEST_F(KcuUsageSummary, GeneratedNetlistsWithBlackBoxesCountAsEachAtomAlone) {
    struct CASE {
        uint64_t seed;
        bool boxes_last;
        CDB_ATOM_ID first_id;
        int scale;
    };
    // The third case starts 200 ids below 2^24, so its ids cross that boundary during the walk.
    // The last one makes 21,000 random atoms at the top, 8,000 in the child and 5,000 in the
    // grandchild.
    const CASE cases[] = {{1, true, 1000, 1},
                          {2, false, 0, 1},
                          {3, true, (1u << 24) - 200, 1},
                          {4, true, 5, 1},
                          {5, false, 0, 100}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        // A fresh netlist on the project's chip is what summary() counts in this case. It is
        // declared before the generated object and so destroyed after it, as that object's
        // destructor still touches boxes in the top netlist.
        SYNTH_NETLIST netlist(m_project.chip(), m_project.cap());
        CDB_ATOM_NETLIST* top = netlist.netlist();
        const GENERATED_NETLIST generated(top, c.seed, c.boxes_last, c.first_id, c.scale);

        int total = 0, max = 0, combinational = 0, wires = 0, carry = 0;
        const CDB_ATOM_NODE* source = nullptr;
        // Indexed by the number of LUT inputs, 0 to 8. The table for this part has rows for 0 to
        // 4, and these are the ones compared below.
        int luts[9] = {};
        for (CDB_ATOM_NODE* atom : top->nodes(CDB_TRAVERSE::FLATTEN)) {
            if (atom->is_blackbox())
                continue;
            const int f = static_cast<int>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN));
            total += f;
            if (f > max) {
                max = f;
                source = atom;
            }
            if (!atom->is_lcell())
                continue;
            ++combinational;
            EXPECT_EQ(kcu_count_lut_inputs(atom), reference_lut_inputs(atom)) << atom->get_id();
            EXPECT_EQ(kcu_is_carry_chain_cell(atom), reference_carry_chain(atom)) << atom->get_id();
            for (bool inverted : {false, true})
                EXPECT_EQ(kcu_is_wire_lut(atom, inverted), reference_wire_lut(atom, inverted))
                    << atom->get_id();
            carry += reference_carry_chain(atom) ? 1 : 0;
            // A logic cell that is just a simple register is left out of the input rows, but it
            // has already been added to the combinational total and, where it applies, to the
            // carry chain count.
            if (atom->has_registered_oterm() && CUT_ATOM_UTIL::is_simple_register(atom, nullptr, nullptr))
                continue;
            if (reference_wire_lut(atom, false) && (atom->get_flag_byte() & 0x0a) == 0)
                ++wires;
            else
                ++luts[reference_lut_inputs(atom)];
        }
        // These guard the comparisons below: a generated netlist without a wide source, wires or
        // carry cells would let zeros match zeros and prove nothing.
        ASSERT_GE(max, 300);
        ASSERT_GT(wires, 0);
        ASSERT_GT(carry, 0);

        const ROWS rows = summary(k_lcell_part);
        EXPECT_EQ(value_of(rows, "Total combinational functions"), std::to_string(combinational - wires));
        for (int n = 0; n <= 4; ++n)
            EXPECT_EQ(value_of(rows, "    -- Total " + std::to_string(n) + "-input functions"),
                      std::to_string(luts[n]));
        EXPECT_EQ(value_of(rows, "Total logic cells in carry chains"), std::to_string(carry));
        EXPECT_EQ(value_of(rows, "Maximum fan-out node"), CUT_RPT_UTILITY::get_atom_name(source));
        EXPECT_EQ(value_of(rows, "Maximum fan-out"), std::to_string(max));
        EXPECT_EQ(value_of(rows, "Total fan-out"), std::to_string(total));
    }
}

// The census walk is split over tasks: on one thread and on all, the same table and the same debug lines
// in the same order, on the per-cell device and on the ALM one (its estimate), inverted wires allowed
// (notes on masks) or not, with ids rising and falling along the walk.
TEST_F(KcuUsageSummary, OneThreadAndAllThreadsGiveTheSameTableAndDebugLines) {
    for (const bool boxes_last : {false, true}) {
        SCOPED_TRACE(boxes_last ? "boxes last" : "boxes first");
        SYNTH_NETLIST netlist(m_project.chip(), m_project.cap());
        // A scale of 120 gives 150 * 120 = 18,000 random atoms in the top netlist before the boxes
        // are added, enough for the size check on the next line.
        const GENERATED_NETLIST generated(netlist.netlist(), 11, boxes_last, 100, 120);
        ASSERT_GT(netlist.netlist()->local_nodes().size(), 15000u);
        for (const DEV_PART_ENUM part : {k_lcell_part, k_alm_part}) {
            for (const char* inverted_wires : {"off", "on"}) {
                SCOPED_TRACE(std::string("part ") + std::to_string(part) + ", inverted wires " +
                             inverted_wires);
                // This setting is global and not part of the fixture, so it is put back to "off"
                // after the loops; otherwise later tests would run with inverted wires allowed.
                cfg_set_value("cut_invertors_are_routing_wires", inverted_wires);
                std::vector<std::string> lines[2];
                ROWS rows[2];
                for (int run = 0; run < 2; ++run) {
                    // The limit lasts as long as this object. It is filled for run 0 alone and
                    // destroyed at the end of that pass, so run 1 has all threads again.
                    std::optional<tbb::global_control> one_thread;
                    if (run == 0)
                        one_thread.emplace(tbb::global_control::max_allowed_parallelism, 1);
                    // Cleared right before the run, so that the lines collected after it come from
                    // this one summary.
                    msg_clear_debug_lines();
                    rows[run] = summary(part);
                    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
                        lines[run].push_back(line.text);
                }
                EXPECT_EQ(rows[1], rows[0]);
                EXPECT_EQ(lines[1], lines[0]);
                EXPECT_NE(value_of(rows[0], "Maximum fan-out"), "<no row>");
                // Makes sure that the runs really wrote debug lines; two empty logs would also be
                // equal and would say nothing about their order.
                const bool notes = std::any_of(lines[0].begin(), lines[0].end(), [](const std::string& line) {
                    return line.find("has a CARRY_IN but none of the outputs") != std::string::npos;
                });
                EXPECT_TRUE(notes);
            }
        }
        cfg_set_value("cut_invertors_are_routing_wires", "off");
    }
}

}  // namespace kcu_resource_usage_summary_test
