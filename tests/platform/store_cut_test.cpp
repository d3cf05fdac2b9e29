/*
 * Checks atom classification, logic counting and pin naming against small netlists and single
 * atoms built by hand. The counting test builds one netlist, counts it once through the counters'
 * own walks and once by feeding the same atoms from a walk in the test, and then compares the two
 * results. The other tests make atoms directly from the factory and ask the static helpers about
 * them, with null atoms among the inputs. Attributes and parameters go through the current CGA
 * interface, while locations, flags and bits are set on the atoms themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atom_cga.h"

#include "store_cut.h"
#include "store_hdb.h"

namespace store_cut_test {

// Each row pairs an atom type with both expected answers. The last two types are the hierarchical
// ones and are not allowed in the core, while the I/O pad, the IOPLL and the clock buffer are
// neither. A null atom has to give false for both questions.
TEST(StoreCutAtomUtil, FabricAtomsCanBeInTheCoreAndBlackBoxesAndPortsAreHierarchical) {
    struct CASE {
        CDB_ATOM_TYPE type;
        bool core;
        bool hierarchical;
    };
    const CASE cases[] = {
        {CDB_ATOM_TYPE_LCELL_COMB, true, false}, {CDB_ATOM_TYPE_LCELL_COMB_EXT, true, false},
        {CDB_ATOM_TYPE_FF, true, false},         {CDB_ATOM_TYPE_RAM_BLOCK, true, false},
        {CDB_ATOM_TYPE_DSP, true, false},        {CDB_ATOM_TYPE_IO_PAD, false, false},
        {CDB_ATOM_TYPE_IOPLL, false, false},     {CDB_ATOM_TYPE_CLKBUF, false, false},
        {CDB_ATOM_TYPE_BLACKBOX, false, true},   {CDB_ATOM_TYPE_BOUNDARY_PORT, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(c.type));
        EXPECT_EQ(CUT_ATOM_UTIL::can_be_in_core(atom.get()), c.core);
        EXPECT_EQ(CUT_ATOM_UTIL::is_hierarchical(atom.get()), c.hierarchical);
    }
    EXPECT_FALSE(CUT_ATOM_UTIL::can_be_in_core(nullptr));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_hierarchical(nullptr));
}

// The ALE count and the atom statistics fed by a caller's walk equal those of their own walks, and a
// count begun again starts from nothing.
TEST(StoreCutLogicCounts, FedCountsEqualTheirOwnWalks) {
    CDB_ATOM_NETLIST netlist;
    // The netlist receives a raw pointer, and the test does not delete the atom itself.
    auto add = [&](CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist.add_node(atom);
        return atom;
    };
    // Reuses a data input the register already has and adds one only when the lookup gives null,
    // so a register does not end up with two.
    auto data_in = [](CDB_ATOM_NODE* reg) {
        CDB_ATOM_ITERM* term = reg->get_input_term_by_type(DB_PORT_DATA_IN);
        return term != nullptr ? term : reg->add_iterm(DB_PORT_DATA_IN);
    };
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_IO_PAD);
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_OTERM* pin_out = pin->add_oterm(DB_PORT_COMBOUT);
    // Builds four LUT and register pairs, with 0 to 3 LUT inputs all driven by the one input pin.
    // The casts give each input its own port type: for inputs == 3 the ports are 12, 13 and 14.
    for (int inputs = 0; inputs < 4; ++inputs) {
        CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB);
        lut->set_location(7, 5);
        for (int i = 0; i < inputs; ++i)
            cdb_connect(pin_out, lut->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(12 + i)));
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
        reg->set_location(7, inputs == 2 ? 5 : 6);  // one co-placed with its LUT
        cdb_connect(lut->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9)), data_in(reg));
        // Bit 55 goes on the register of the one-input LUT and bit 23 on that of the three-input
        // LUT. Each bit is made legal before it is set.
        for (int bit : {55, 23})
            if (inputs == (bit == 55 ? 1 : 3)) {
                reg->set_bit_legal(bit, true);
                reg->set_bit(bit);
            }
    }
    // This register takes its data straight from the input pin, with no LUT between, and the I/O
    // register count below is expected to be 1.
    CDB_ATOM_NODE* io_reg = add(CDB_ATOM_TYPE_FF);
    cdb_connect(pin_out, data_in(io_reg));
    add(CDB_ATOM_TYPE_FF)->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
    for (const char* depth : {"64", "9"}) {
        CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LCELL_COMB);
        lutram->set_lutram(true);
        cga_current_interface()->set_parameter(lutram, CGA_PARAM_LOGICAL_DEPTH, depth);
    }
    add(CDB_ATOM_TYPE_LCELL_COMB)->set_location(643, 0);

    const auto family = static_cast<DEV_FAMILY_ENUM>(28);
    const CUT_RPT_ATOM_STATS walked(&netlist, family);
    CUT_RPT_ATOM_STATS fed(family);
    const CUT_RPT_ATOM_LOCATIONS locations(&netlist);
    CUT_RPT_ALE_COUNT walked_ales;
    walked_ales.update_ale_counts_from_placement(&netlist, locations, family, nullptr);
    CUT_RPT_ALE_COUNT fed_ales;
    // The statistics object has no begin call here, so it takes atoms in the first round only. The
    // ALE count is begun and finished twice, and leftovers from the first round would make it
    // differ from walked_ales.
    for (int round = 0; round < 2; ++round) {
        fed_ales.begin_count(&netlist, locations, family, nullptr);
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::FLATTEN)) {
            if (round == 0)
                fed.add_atom(atom);
            fed_ales.add_atom(atom);
        }
        fed_ales.finish_count();
    }
    // Flattens the getters into one vector in a fixed order, so that a single comparison covers
    // the LUT sizes 0 to 8 and the depth classes 1 to 6 too.
    auto stats_of = [](const CUT_RPT_ATOM_STATS& s) {
        std::vector<int> v = {s.get_lut_count(),      s.get_dff_count(),
                              s.get_io_dff_count(),   s.get_lutram_count(),
                              s.get_wire_lut_count(), s.get_router_duplicated_lab_ff_count()};
        for (int n = 0; n <= 8; ++n)
            v.push_back(s.get_nlut_count(n));
        for (int d = 1; d <= 6; ++d)
            v.push_back(s.get_lutram_depth_count(d));
        return v;
    };
    auto ales_of = [](const CUT_RPT_ALE_COUNT& a) {
        return std::vector<int>{a.get_ale_count(),
                                a.get_logic_module_count(),
                                a.get_logic_lab_count(),
                                a.get_memory_lab_count(),
                                a.get_memory_ale_count(),
                                a.get_primary_register_count(),
                                a.get_secondary_register_count(),
                                a.get_control_circuitry_register_count(),
                                a.get_latch_count()};
    };
    EXPECT_EQ(stats_of(fed), stats_of(walked));
    EXPECT_EQ(ales_of(fed_ales), ales_of(walked_ales));
    // Fixed numbers are needed as well, because two equal but wrong counts would pass the
    // comparisons above. The order is that of ales_of: 5 ALEs first, 2 memory ALEs in fifth place,
    // 5 secondary registers in seventh.
    EXPECT_EQ(ales_of(walked_ales), (std::vector<int>{5, 1, 1, 1, 2, 1, 5, 1, 1}));
    EXPECT_EQ(walked.get_io_dff_count(), 1);
    EXPECT_EQ(walked.get_router_duplicated_lab_ff_count(), 1);
}

// The user's pin name is the short path of the pin's user instance name; programming I/O and UIB pads are
// I/O pads with their attribute on.
TEST(StoreCutAtomIo, UserPinNamesAndPadKinds) {
    // Declared before the atoms, so the names it owns outlive the pad that refers to them.
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "top");
    std::unique_ptr<CDB_ATOM_NODE> pad(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD));
    std::unique_ptr<CDB_ATOM_NODE> reg(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF));
    EXPECT_EQ(CUT_ATOM_IO::get_user_pin_name(pad.get()), "");
    EXPECT_EQ(CUT_ATOM_IO::get_user_pin_name(nullptr), "");
    pad->set_instance_name(ns->create_instance_name_from_path("u_io|dout~pad"));
    // Without a user pin name the pad's instance name is used; the name set below takes precedence
    // over it.
    EXPECT_EQ(CUT_ATOM_IO::get_user_pin_name(pad.get()), "u_io|dout~pad");
    CUT_ATOM_IO::set_user_pin_iname(pad.get(), ns->create_instance_name_from_path("dout[1]"));
    EXPECT_EQ(CUT_ATOM_IO::get_user_pin_name(pad.get()), "dout[1]");
    CUT_ATOM_IO::set_user_pin_iname(pad.get(), nullptr);

    const struct {
        int attribute;
        bool (*test)(const CDB_ATOM_NODE*);
    } kinds[] = {{CUT_ATOM_IO::ATTR_PROGRAMMING_IO, CUT_ATOM_IO::is_programming_io_atom},
                 {CUT_ATOM_IO::ATTR_UIB_PAD, CUT_ATOM_IO::is_uib_pad}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.attribute);
        EXPECT_FALSE(k.test(pad.get()));
        EXPECT_FALSE(k.test(nullptr));
        cga_current_interface()->set_atom_attribute(pad.get(), k.attribute, true);
        // The register gets the same attribute, which shows that the attribute alone is not
        // enough: the atom must also be an I/O pad.
        cga_current_interface()->set_atom_attribute(reg.get(), k.attribute, true);
        EXPECT_TRUE(k.test(pad.get()));
        EXPECT_FALSE(k.test(reg.get()));  // not an I/O pad
        cga_current_interface()->set_atom_attribute(pad.get(), k.attribute, false);
        EXPECT_FALSE(k.test(pad.get()));
    }
}

}  // namespace store_cut_test
