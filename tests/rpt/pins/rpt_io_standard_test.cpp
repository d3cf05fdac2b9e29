// The I/O standard table and the per-pin texts and queries of the I/O tables, on the part
// KVS_IOT1_F64: pads 0..5 on sites 95..100 with banks 0, 0, 1, 1, 5 and none (pads 3 and 5 dedicated
// inputs); pad descriptors of standard 3 (3.3V, 8/4 mA) and 2 (1.8V, 12/6 mA, pads 0 and 1; pad 2
// without currents); standards 3, 2, 4, 55 without loads, default standard 3; VCC groups 0 (pads 0, 1; 40
// mA), 1 (pads 2, 3; 100 mA) and 2 (pad 5; 20 mA), GND groups 0 (pads 0, 3, 5; 40 mA) and 1 (pads 1, 2, 4; 80
// mA).
#include <gtest/gtest.h>

#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_io_standard.h"
#include "rpt_pin_fixture.h"

namespace rpt_io_standard_test {

using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::row_of;

// The part number goes to the PIN_FIXTURE constructor. RptTcoLoadDevice, near the end, passes none
// and so runs on that fixture's default part.
constexpr int k_part_iot = 47;

// Gives each test a netlist on the part above, with helpers that place pins and compute pad sites.
// Some tests fill s_io_standard_row_vec directly, without the collector, so the fixture has to
// release the rows they leave there.
class RptIoStandard : public PIN_FIXTURE {
  protected:
    RptIoStandard() : PIN_FIXTURE(k_part_iot) {}
    void TearDown() override {
        // The vector is global and holds raw pointers, so clearing it alone would leak the rows.
        // Leaving it filled would let the next test find rows of this one. The base TearDown runs
        // last.
        for (RPT_IO_STANDARD_ROW* row : s_io_standard_row_vec)
            delete row;
        s_io_standard_row_vec.clear();
        PIN_FIXTURE::TearDown();
    }
    // A placed pin of the direction on the pad with the standard.
    CDB_ATOM_NODE* pin(const std::string& name, int bit, int pad, int standard) {
        // With pad -1 the pin stays unplaced; the tests use this for pins that must not appear in
        // a table. The standard is stored as decimal text, so 2 becomes "2".
        CDB_ATOM_NODE* atom = add_pad(name, bit, pad);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_IO_STANDARD, std::to_string(standard));
        return atom;
    }
    const DEV_DEVICE* device() const { return DMGR_UTILITY::get_current_device(); }
    // Sites are consecutive from the first pad's, so pad 0 is site 95 and pad 2 is site 97.
    static uint32_t site(int pad) { return rpt_pin_fixture::k_first_pad_site + static_cast<uint32_t>(pad); }
};

// Expected names come from the device string lookup, so the tests pin which standard is shown and
// not how its name is spelled.
std::string standard_text(int standard) {
    return dstr_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(standard));
}

TEST_F(RptIoStandard, CurrentAndGroupTexts) {
    struct CURRENT {
        int used, maximum;
        std::string text;
    };
    // The percentage is rounded to the nearest whole number: 2 of 3 is 66.7 and prints 67. A share
    // above zero but below one percent, such as 3 of 400 (0.75), prints "< 1" and has no space
    // before the parenthesis. Exactly zero still prints 0, and 2 of 200 is exactly 1. A maximum of
    // 0 drops the second half, which also avoids dividing by it.
    const CURRENT currents[] = {
        {0, 40, " 0 mA / 40 mA ( 0 % )"},
        {3, 400, " 3 mA / 400 mA( < 1 % )"},
        {5, 0, " 5 mA "},
        {1, 2, " 1 mA / 2 mA ( 50 % )"},
        {2, 200, " 2 mA / 200 mA ( 1 % )"},
        {2, 3, " 2 mA / 3 mA ( 67 % )"},
    };
    for (const CURRENT& c : currents)
        EXPECT_EQ(rpt_format_current(c.used, c.maximum), c.text) << c.used << "/" << c.maximum;
    EXPECT_EQ(rpt_format_pin_current(12), "12 mA");
    // The index is split by 26 into a quotient and a remainder. The remainder gives the last
    // letter, and the quotient gives the first, or a space when it is 0. So 27 is 1 * 26 + 1 and
    // gives "AB", while 675 is 25 * 26 + 25 and gives "YZ".
    const std::pair<int, std::string> letters[] = {
        {0, " A"}, {25, " Z"}, {26, "AA"}, {27, "AB"}, {675, "YZ"}};
    for (const auto& [index, text] : letters)
        EXPECT_EQ(rpt_format_bank_letters(index), text) << index;
    // 676 has the quotient 26, for which there is no first letter, so the check fails instead of a
    // wrong text being returned.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_format_bank_letters(676)), "quotient < 26");
    EXPECT_EQ(rpt_get_vref_name(0), "-");
    EXPECT_EQ(rpt_get_vref_name(1), RDB_VREFA);
    EXPECT_EQ(rpt_get_vref_name(2), RDB_VREFB);
    EXPECT_EQ(rpt_get_vref_name(3), RDB_NO_SLACK_VAL);
}

TEST_F(RptIoStandard, DirectionVoltageAndCurrentsOfAPin) {
    CDB_ATOM_NODE* in = pin("in", CDB_ATOM_BIT_INPUT_PIN, 0, 2);
    CDB_ATOM_NODE* out = pin("out", CDB_ATOM_BIT_OUTPUT_PIN, 1, 2);
    CDB_ATOM_NODE* bidir = pin("bidir", CDB_ATOM_BIT_BIDIR_PIN, 2, 2);
    // This pin gets no direction bit at all, and its direction text is empty instead of an error.
    CDB_ATOM_NODE* none = add(CDB_ATOM_TYPE_PIN, "none");
    EXPECT_EQ(rpt_get_pin_direction_text(in), RDB_INPUT_PIN);
    EXPECT_EQ(rpt_get_pin_direction_text(out), RDB_OUTPUT_PIN);
    EXPECT_EQ(rpt_get_pin_direction_text(bidir), RDB_BIDIR_PIN);
    EXPECT_EQ(rpt_get_pin_direction_text(none), "");
    // With the input and the bidir bit both set, bidir wins. The bit is cleared again below
    // because the table of cases needs this atom as a plain input.
    in->set_bit(CDB_ATOM_BIT_BIDIR_PIN);
    EXPECT_EQ(rpt_get_pin_direction_text(in), RDB_BIDIR_PIN);
    in->set_bit(CDB_ATOM_BIT_BIDIR_PIN, false);
    EXPECT_EQ(rpt_get_io_standard_text(out), standard_text(2));

    const auto s2 = static_cast<DEV_IO_STANDARD_ENUM>(2);
    const auto s4 = static_cast<DEV_IO_STANDARD_ENUM>(4);
    struct CASE {
        const CDB_ATOM_NODE* atom;
        // The location is passed separately from the atom, so one output pin can be checked
        // against its own pad, against a standard its pad lacks and against a site without a pad.
        uint32_t location;
        DEV_IO_STANDARD_ENUM standard;
        // The two voltage texts differ only where the plain one is RDB_NONE: the other variant
        // then shows the voltage of the device's default standard, here standard 3 with 3.3V.
        std::string vccio, vccio_default;
        int vcc, gnd;
    };
    const CASE cases[] = {
        // input pins draw nothing and show no voltage
        {in, site(0), s2, RDB_NONE, "3.3V", 0, 0},
        {out, site(1), s2, "1.8V", "1.8V", 12, 6},
        // the pad's descriptor without currents
        {bidir, site(2), s2, "1.8V", "1.8V", 0, 0},
        // no descriptor of the standard on the pad
        {out, site(1), s4, RDB_NONE, "3.3V", 0, 0},
        // no pad at the location
        {out, 7, s2, RDB_NONE, "3.3V", 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(rpt_get_pin_vccio_text(c.atom, c.location, device(), c.standard), c.vccio);
        EXPECT_EQ(rpt_get_pin_vccio_text_with_default(c.atom, c.location, device(), c.standard),
                  c.vccio_default);
        EXPECT_EQ(rpt_get_pin_vcc_current(c.atom, c.location, device(), c.standard), c.vcc);
        EXPECT_EQ(rpt_get_pin_gnd_current(c.atom, c.location, device(), c.standard), c.gnd);
    }
    EXPECT_EQ(rpt_get_default_vccio_text(device()->get_pad_info()), "3.3V");
    // A null device fails a check in these queries, unlike an unknown location or standard, which
    // gives RDB_NONE or 0.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pin_vccio_text(out, site(1), nullptr, s2)), "dev_device != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pin_vcc_current(out, site(1), nullptr, s2)), "dev_device != NULL");
    // One check covers both arguments. The atom is valid here, so it is the null second argument
    // that trips it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_excluded_pin(out, nullptr)), "atom != NULL && cut_io != NULL");
}

TEST_F(RptIoStandard, RowsShareOnlyOnFamilies44And70) {
    CDB_ATOM_NODE* a = pin("a", CDB_ATOM_BIT_INPUT_PIN, 0, 3);
    CDB_ATOM_NODE* b = pin("b", CDB_ATOM_BIT_OUTPUT_PIN, 1, 3);
    CDB_ATOM_NODE* c = pin("c", CDB_ATOM_BIT_OUTPUT_PIN, 2, 2);
    // Pins a and b have standard 3 and c has standard 2. On families 44 and 70 a and b share a
    // row, giving two rows with a total of 2 in the first. On family 50 each pin opens its own
    // row, giving three rows with a total of 1 in the first.
    for (int family : {44, 70, 50}) {
        SCOPED_TRACE(family);
        const auto f = static_cast<DEV_FAMILY_ENUM>(family);
        for (CDB_ATOM_NODE* atom : {a, b, c})
            rpt_count_pin_in_io_standard_row(atom, rpt_find_or_add_io_standard_row(atom, f, device()),
                                             device(), f);
        const size_t expected_rows = family == 50 ? 3 : 2;
        ASSERT_EQ(s_io_standard_row_vec.size(), expected_rows);
        // Rows are appended as pins arrive, so row 0 belongs to pin a on all three families.
        const RPT_IO_STANDARD_ROW& first = *s_io_standard_row_vec[0];
        EXPECT_EQ(first.io_standard, standard_text(3));
        EXPECT_EQ(first.vref, family == 44 ? "-" : RDB_NO_SLACK_VAL);
        EXPECT_EQ(first.filled, family != 50);
        EXPECT_EQ(first.total_pins, family == 50 ? 1 : 2);
        // Rows must go before the next family starts, or its pins would be counted on top of the
        // previous family's rows.
        for (RPT_IO_STANDARD_ROW* row : s_io_standard_row_vec)
            delete row;
        s_io_standard_row_vec.clear();
    }
}

TEST_F(RptIoStandard, PinsCountByBankOrAsDedicatedInputs) {
    const auto family = static_cast<DEV_FAMILY_ENUM>(70);
    // pads 0 and 1 bank 0, 2 and 3 bank 1 (3 also a dedicated input), 4 bank 5, 5 dedicated only
    for (int pad = 0; pad < 6; ++pad) {
        CDB_ATOM_NODE* atom = pin("p" + std::to_string(pad), CDB_ATOM_BIT_INPUT_PIN, pad, 3);
        rpt_count_pin_in_io_standard_row(atom, rpt_find_or_add_io_standard_row(atom, family, device()),
                                         device(), family);
    }
    // All six pins have the same standard, and family 70 shares rows, so a single row collects
    // every count.
    ASSERT_EQ(s_io_standard_row_vec.size(), 1u);
    const RPT_IO_STANDARD_ROW& row = *s_io_standard_row_vec[0];
    // The bank decides first: pad 3 is a dedicated input but counts under bank 1. Only pad 5,
    // which has no bank, counts as dedicated. Pad 4 is in bank 5, which has no column, and is
    // missing from the total too, so six pins give 2 + 2 + 1 = 5.
    EXPECT_EQ(row.bank1_pins, 2);
    EXPECT_EQ(row.bank2_pins, 2);
    EXPECT_EQ(row.dedicated_input_pins, 1);
    EXPECT_EQ(row.total_pins, 5);
}

TEST_F(RptIoStandard, TableOneRowPerPinSortedByStandard) {
    pin("a", CDB_ATOM_BIT_OUTPUT_PIN, 0, 3);
    pin("b", CDB_ATOM_BIT_INPUT_PIN, 2, 3);
    pin("c", CDB_ATOM_BIT_BIDIR_PIN, 5, 2);
    pin("unplaced", CDB_ATOM_BIT_INPUT_PIN, -1, 3);
    // The virtual pin is built by hand with a real pad location and a standard, so nothing but its
    // virtual bit can keep it out of the table.
    CDB_ATOM_NODE* virtual_pin = add(CDB_ATOM_TYPE_PIN, "virtual");
    virtual_pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    virtual_pin->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    virtual_pin->set_location(rpt_pin_fixture::k_pad_element, site(1));
    cga_current_interface()->set_parameter(virtual_pin, CGA_PARAM_IO_STANDARD, "3");
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_io_standards);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), RDB_IO_STANDARD_TABLE_NAME);
    // The heading and the three placed pins a, b and c; the unplaced and the virtual pin add no
    // row.
    ASSERT_EQ(t->get_number_of_rows(), 4u);
    EXPECT_EQ(row_of(*t, 0), (std::vector<std::string>{RDB_TBLHDR_IO_STANDARD, RDB_TBLHDR_VREF,
                                                       RDB_TBLHDR_DEDICATED_INPUT_PINS, RDB_TBLHDR_BANK1_PINS,
                                                       RDB_TBLHDR_BANK2_PINS, RDB_TBLHDR_TOTAL}));
    const std::string s2 = standard_text(2);
    const std::string s3 = standard_text(3);
    // Pin c was added last but comes first because rows are sorted by standard. It sits on pad 5,
    // which has no bank, so it counts as a dedicated input.
    EXPECT_EQ(row_of(*t, 1), (std::vector<std::string>{s2, RDB_NO_SLACK_VAL, "1", "0", "0", "1"}));
    // Pins a and b tie on the standard, so only the cells they have in common are compared and
    // their relative order is left open.
    EXPECT_EQ(row_of(*t, 2)[0], s3);
    EXPECT_EQ(row_of(*t, 3)[0], s3);
    EXPECT_EQ(row_of(*t, 2)[5], "1");
    EXPECT_EQ(row_of(*t, 3)[5], "1");
    // The collector must leave the shared vector empty, otherwise a second run would start with
    // old rows.
    EXPECT_TRUE(s_io_standard_row_vec.empty());
}

TEST_F(RptIoStandard, NothingCountedGivesNoTable) {
    // a pin on a pad of bank 5 opens a row but counts nowhere
    pin("a", CDB_ATOM_BIT_OUTPUT_PIN, 4, 3);
    // The row's total stays 0, and the collector then returns null instead of a table with an
    // empty row.
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_io_standards), nullptr);
}

TEST_F(RptIoStandard, GroupSummariesCountPinsAndCurrents) {
    // out_a draws 12 mA from VCC and 6 mA to GND (standard 2 on pad 0), and out_b 8 and 4 mA
    // (standard 3 on pad 1). The inputs draw nothing but still count as used pins.
    pin("out_a", CDB_ATOM_BIT_OUTPUT_PIN, 0, 2);
    pin("out_b", CDB_ATOM_BIT_BIDIR_PIN, 1, 3);
    pin("in_c", CDB_ATOM_BIT_INPUT_PIN, 2, 2);
    pin("in_d", CDB_ATOM_BIT_INPUT_PIN, 4, 2);  // no VCC group
    std::unique_ptr<RDB_TABLE_OBJECT> vcc = table(&RPT_COLLECTOR::collect_io_vcc);
    ASSERT_NE(vcc, nullptr);
    EXPECT_EQ(vcc->get_name(), RDB_IOVCC_TABLE_NAME);
    ASSERT_EQ(vcc->get_number_of_rows(), 4u);
    EXPECT_EQ(row_of(*vcc, 0),
              (std::vector<std::string>{RDB_TBLHDR_IOVCC, RDB_TBLHDR_IO_PINS, RDB_TBLHDR_VCCIO_VOLTAGE,
                                        RDB_TBLHDR_VCCIO_CURRENT}));
    // a user family other than 44 reads no bank voltages; a group without bank datum is invalid
    EXPECT_EQ(row_of(*vcc, 1), (std::vector<std::string>{" A", rpt_format_usage_with_percentage(2, 2), "",
                                                         " 20 mA / 40 mA ( 50 % )"}));
    EXPECT_EQ(row_of(*vcc, 2), (std::vector<std::string>{" B", rpt_format_usage_with_percentage(1, 2), "",
                                                         " 0 mA / 100 mA ( 0 % )"}));
    EXPECT_EQ(row_of(*vcc, 3), (std::vector<std::string>{" C", rpt_format_usage_with_percentage(0, 1),
                                                         "Invalid", " 0 mA / 20 mA ( 0 % )"}));
    // The group rows stay in the shared vector after the table is returned, so they can be
    // inspected here. Group 2 holds only pad 5, which has no bank; its bank_id is therefore -1 and
    // its voltage cell reads "Invalid".
    ASSERT_EQ(s_iovcc_row_vec.size(), 3u);
    EXPECT_EQ(s_iovcc_row_vec[0].bank_id, 0);
    EXPECT_EQ(s_iovcc_row_vec[2].bank_id, -1);

    std::unique_ptr<RDB_TABLE_OBJECT> gnd = table(&RPT_COLLECTOR::collect_io_gnd);
    ASSERT_NE(gnd, nullptr);
    ASSERT_EQ(gnd->get_number_of_rows(), 3u);
    EXPECT_EQ(row_of(*gnd, 0),
              (std::vector<std::string>{RDB_TBLHDR_IOGND, RDB_TBLHDR_IO_PINS, RDB_TBLHDR_GNDIO_CURRENT}));
    // The GND groups divide the pads differently. Group 0 has only out_a, 6 of 40 mA or 15 %.
    // Group 1 has out_b with 4 of 80 mA or 5 %, and also both inputs, including in_d, which the
    // VCC table leaves out.
    EXPECT_EQ(row_of(*gnd, 1), (std::vector<std::string>{" A", rpt_format_usage_with_percentage(1, 3),
                                                         " 6 mA / 40 mA ( 15 % )"}));
    EXPECT_EQ(row_of(*gnd, 2), (std::vector<std::string>{" B", rpt_format_usage_with_percentage(3, 3),
                                                         " 4 mA / 80 mA ( 5 % )"}));
}

TEST_F(RptIoStandard, GroupsWithoutPlacedPins) {
    pin("unplaced", CDB_ATOM_BIT_OUTPUT_PIN, -1, 2);
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_io_vcc), nullptr);
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_io_gnd), nullptr);
    // The summary is null without placed pins, yet the group rows have already been set up with
    // their pad counts and current limits from the device.
    ASSERT_EQ(s_iovcc_row_vec.size(), 3u);
    EXPECT_EQ(s_iovcc_row_vec[1].pad_count, 2);
    EXPECT_EQ(s_iovcc_row_vec[1].max_current_ma, 100);
    // Unlike the summary, the listing returns a table with just its heading when no pin is placed.
    std::unique_ptr<RDB_TABLE_OBJECT> listing = table(&RPT_COLLECTOR::collect_io_vcc_group);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->get_number_of_rows(), 1u);
}

TEST_F(RptIoStandard, GroupListingsOnePinPerRow) {
    pin("out_a", CDB_ATOM_BIT_OUTPUT_PIN, 2, 2);
    pin("in_b", CDB_ATOM_BIT_INPUT_PIN, 0, 3);
    pin("in_c", CDB_ATOM_BIT_INPUT_PIN, 4, 2);  // no VCC group
    std::unique_ptr<RDB_TABLE_OBJECT> vcc = table(&RPT_COLLECTOR::collect_io_vcc_group);
    ASSERT_NE(vcc, nullptr);
    EXPECT_EQ(vcc->get_name(), RDB_IOVCC_GROUP_TABLE_NAME);
    // The heading and two pins: in_c has no VCC group and is left out here, but its pad has a GND
    // group, so the GND listing below has four rows.
    ASSERT_EQ(vcc->get_number_of_rows(), 3u);
    EXPECT_EQ(row_of(*vcc, 0),
              (std::vector<std::string>{RDB_TBLHDR_IOVCC, RDB_TBLHDR_PIN_NAME, RDB_TBLHDR_PIN_ID,
                                        RDB_TBLHDR_PIN_TYPE, RDB_TBLHDR_VCCIO, RDB_TBLHDR_IO_STANDARD,
                                        RDB_TBLHDR_VREF, RDB_TBLHDR_CURRENT}));
    // Rows follow the group and not the order in which pins were added, so in_b on pad 0 precedes
    // out_a on pad 2.
    EXPECT_EQ(row_of(*vcc, 1), (std::vector<std::string>{" A", "in_b", "A1", RDB_INPUT_PIN, RDB_NONE,
                                                         standard_text(3), "-", "0 mA"}));
    // Pad 2's descriptor of standard 2 has a voltage but no currents, so this output shows 1.8V
    // together with 0 mA.
    EXPECT_EQ(row_of(*vcc, 2), (std::vector<std::string>{" B", "out_a", "B1", RDB_OUTPUT_PIN, "1.8V",
                                                         standard_text(2), "-", "0 mA"}));
    std::unique_ptr<RDB_TABLE_OBJECT> gnd = table(&RPT_COLLECTOR::collect_io_gnd_group);
    ASSERT_NE(gnd, nullptr);
    EXPECT_EQ(gnd->get_name(), RDB_IOGND_GROUP_TABLE_NAME);
    ASSERT_EQ(gnd->get_number_of_rows(), 4u);
    EXPECT_EQ(row_of(*gnd, 0)[0], RDB_TBLHDR_IOGND);
    EXPECT_EQ(row_of(*gnd, 0)[4], RDB_TBLHDR_VCCIO);
    EXPECT_EQ(row_of(*gnd, 1)[0], " A");
    // Pads 2 and 4 share GND group 1, so its letter is repeated on each pin's row.
    EXPECT_EQ(row_of(*gnd, 2)[0], " B");
    EXPECT_EQ(row_of(*gnd, 3)[0], " B");
}

TEST_F(RptIoStandard, GroupCapacityRejectsAGroupOutsideTheList) {
    const DEV_PAD_INFO* pad_info = DMGR_UTILITY::get_current_device()->get_pad_info();
    // The fill functions expect a list already sized to the device's groups. The device has VCC
    // groups 0 to 2, so two rows leave group 2 outside; GND groups 0 and 1 need two rows, so one
    // row leaves group 1 outside.
    s_iovcc_row_vec.assign(2, RPT_IO_GROUP_ROW());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_fill_iovcc_group_capacity(pad_info)),
              "iovcc_grp_id < s_iovcc_row_vec.size()");
    s_iognd_row_vec.assign(1, RPT_IO_GROUP_ROW());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_fill_iognd_group_capacity(pad_info)),
              "iognd_grp_id< s_iognd_row_vec.size()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_fill_iovcc_group_capacity(nullptr)), "dev_pad_info != NULL");
}

TEST_F(RptIoStandard, DedicatedInputsListPinsOnDedicatedPads) {
    pin("z_in", CDB_ATOM_BIT_INPUT_PIN, 5, 3);    // no bank datum
    pin("b_out", CDB_ATOM_BIT_OUTPUT_PIN, 3, 2);  // bank 1, still listed
    pin("a_other", CDB_ATOM_BIT_INPUT_PIN, 0, 3);
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_dedicated_inputs_io);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), RDB_DEDICATED_INPUTS_TABLE_NAME);
    // The heading and the pins on pads 3 and 5. Pad 0 is not a dedicated input, so a_other is
    // missing. Direction does not matter, since the output pin b_out is listed.
    ASSERT_EQ(t->get_number_of_rows(), 3u);
    EXPECT_EQ(row_of(*t, 0),
              (std::vector<std::string>{RDB_TBLHDR_PIN_NAME, RDB_TBLHDR_PIN_ID, RDB_TBLHDR_PIN_TYPE,
                                        RDB_TBLHDR_VCCIO, RDB_TBLHDR_IO_STANDARD, RDB_TBLHDR_VREF,
                                        RDB_TBLHDR_CURRENT}));
    // b_out comes before z_in although it was added second.
    EXPECT_EQ(row_of(*t, 1)[0], "b_out");
    EXPECT_EQ(row_of(*t, 2), (std::vector<std::string>{"z_in", "C2", RDB_INPUT_PIN, RDB_NONE,
                                                       standard_text(3), "-", "0 mA"}));
}

TEST_F(RptIoStandard, OutputLoadsFromTheBuiltInTables) {
    // No pin is placed: the table describes the device's standards, one row each, and does not
    // depend on the netlist.
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_tco_load);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_name(), RDB_TCO_LOAD_TABLE_NAME);
    EXPECT_EQ(
        t->get_footer(),
        "Note: User assignments will override these defaults. The user specified values are listed in the "
        "Output Pins and Bidir Pins tables.");
    ASSERT_EQ(t->get_number_of_rows(), 5u);
    EXPECT_EQ(row_of(*t, 0), (std::vector<std::string>{RDB_TBLHDR_IO_STANDARD, RDB_TBLE_HDR_LOAD,
                                                       RDB_TBLE_HDR_TERMINATION_RESISTANCE}));
    // device order, unsorted
    EXPECT_EQ(row_of(*t, 1), (std::vector<std::string>{standard_text(3), "0 pF", RDB_TCO_NOT_AVAILABLE}));
    EXPECT_EQ(row_of(*t, 2)[0], standard_text(2));
    EXPECT_EQ(row_of(*t, 3), (std::vector<std::string>{standard_text(4), "10 pF", RDB_TCO_NOT_AVAILABLE}));
    EXPECT_EQ(row_of(*t, 4), (std::vector<std::string>{standard_text(55), "4 pF", "100 Ohm (Differential)"}));

    struct CASE {
        int standard;
        int load;
        std::string termination;
    };
    const std::string comma = RDB_RAM_COMMA_SPACE;
    // Load and termination are looked up independently by standard: 24 has a load without a
    // termination, 58 a termination without a load, and 1 neither. Standards 26 and 27 join a
    // parallel and a serial part with the separator, and 70, 73, 78 and 82 refer to another
    // standard by name instead of giving a resistance.
    const CASE cases[] = {
        {16, 10, "25 Ohm (Parallel)"},
        {19, 8, "25 Ohm (Parallel)"},
        {24, 10, RDB_TCO_NOT_AVAILABLE},
        {26, 30, "50 Ohm (Parallel)" + comma + "25 Ohm (Serial)"},
        {27, 30, "25 Ohm (Parallel)" + comma + "25 Ohm (Serial)"},
        {44, 30, "50 Ohm (Parallel)"},
        {45, 20, "50 Ohm (Parallel)"},
        {58, 0, "100 Ohm (Differential)"},
        {67, 4, "50 Ohm (Parallel)"},
        {70, 0, "(See 1.5-V HSTL Class I)"},
        {73, 0, "(See 1.8-V HSTL Class II)"},
        {78, 30, "(See SSTL-2)"},
        {82, 0, "(See 1.8-V SSTL Class II)"},
        {1, 0, RDB_TCO_NOT_AVAILABLE},
    };
    for (const CASE& c : cases) {
        const auto standard = static_cast<DEV_IO_STANDARD_ENUM>(c.standard);
        EXPECT_EQ(rpt_get_default_tco_load_pf(standard), c.load) << c.standard;
        EXPECT_EQ(rpt_get_tco_termination_text(standard), c.termination) << c.standard;
    }
}

// The part KVS_PIO1_F64, whose standard 3 carries a default load of 10 pF and standard 4 none.
class RptTcoLoadDevice : public PIN_FIXTURE {};

// A load on any one standard switches the whole table to device values. Standard 4 therefore shows
// 0 pF here, while the test above shows the built-in 10 pF for it on a device without loads.
TEST_F(RptTcoLoadDevice, OneDeviceLoadReplacesTheBuiltInTable) {
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_tco_load);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->get_number_of_rows(), 3u);
    EXPECT_EQ(row_of(*t, 1)[1], "10 pF");
    // built in 10 pF, but the device has loads
    EXPECT_EQ(row_of(*t, 2)[1], "0 pF");
}

}  // namespace rpt_io_standard_test
