// The resource usage summary's pin, hard processor, memory, DSP, PLL, clock, transceiver and
// interconnect sections, and the pad counts behind them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "cmp_rutil.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_usage_summary.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_report_fixture.h"
#include "store_idb.h"
#include "store_kdb.h"

namespace rpt_usage_summary_sections_test {

using kv_test_support::rpt_add_atom;
using kv_test_support::rpt_first_output;

// KVS_PAD1 (and KVS_PAD2 with device trait 41) has 12 pads on the die's I/O sites 95..106:
// 0 a clock pad; 1 and 2 a clock pad pair keyed by pad 1; 3 a dedicated input; 4 a clock pad that is
// also a dedicated input; 5 a dedicated input whose package pin is no user pin; 6/7 an LVDS receiver
// pair, 8/9 a transmitter pair; 10 unbonded; 11 no user I/O. Five bonded banks.
enum : int {
    // Numbers of the parts that the tests create. The enum is unscoped with an int base, so that
    // its values can be passed as plain ints to part(), to the fixture's constructor and as
    // template arguments.
    PART_PAD = 15,
    PART_PAD_GALE = 16,
    PART_PAD_HPS = 17,
    PART_PAD_NO_HPS = 18,
    PART_PAD_TRAIT41 = 19,
    PART_ALM = 12,
    PART_MACROCELL = 14,
    PART_TRANSCEIVER = 737
};
// Pad n lies on site 95 + n, so pad 6 is on site 101 and the last one, pad 11, on site 106.
constexpr unsigned k_first_pad_site = 95;

DEV_PART_ENUM part(int number) {
    return static_cast<DEV_PART_ENUM>(number);
}

DEV_ELEMENT_ENUM element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

// The second cell of the row whose first cell is the label; "<none>" without such a row.
std::string value_of(const RDB_TABLE_OBJECT& table, const std::string& label) {
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        if (table.get_cell_string(r, 0) == label)
            return table.get_cell_string(r, 1);
    return "<none>";
}

std::string elements_label(int number) {
    return rpt_get_element_name(element(number)) + "s";
}

// An input pin on the pad.
CDB_ATOM_NODE* add_pin(CDB_ATOM_NETLIST& netlist, int pad) {
    // An atom counts as a pin on a pad through three things: the I/O pad type, a direction bit and
    // a location on one of the pad sites. The atom is returned so that a test can take one of them
    // away again.
    CDB_ATOM_NODE* pin = rpt_add_atom(netlist, CDB_ATOM_TYPE_IO_PAD);
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    pin->set_location(1650, k_first_pad_site + static_cast<unsigned>(pad));
    return pin;
}

TEST(RptSummaryPads, DedicatedPadCountsByKindPairAndDeviceTrait) {
    const DEV_DEVICE pads(part(PART_PAD));
    const DEV_DEVICE trait41(part(PART_PAD_TRAIT41));
    // Clock pads: 0, 1 (the key of its pair), 4; pad 2 only with all.
    EXPECT_EQ(rpt_count_dedicated_pads(&pads, 9, false), 3);
    EXPECT_EQ(rpt_count_dedicated_pads(&pads, 9, true), 4);
    // Dedicated inputs: 3; pad 4 is a clock pad, pad 5's package pin is excluded.
    EXPECT_EQ(rpt_count_dedicated_pads(&pads, 66, false), 1);
    // With trait 41 both kinds count as zero, although the pads are laid out as on the other part.
    // A null device gives zero as well.
    EXPECT_EQ(rpt_count_dedicated_pads(&trait41, 9, true), 0);
    EXPECT_EQ(rpt_count_dedicated_pads(&trait41, 66, false), 0);
    EXPECT_EQ(rpt_count_dedicated_pads(nullptr, 9, true), 0);
}

TEST(RptSummaryPads, AnAtomHasAPadFlagOnlyAsAPlacedPinOnThatPad) {
    const DEV_DEVICE device(part(PART_PAD));
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* pin = add_pin(netlist, 0);
    // Pad 0 is a clock pad and no dedicated input, so it answers to 9 but not to 66.
    EXPECT_TRUE(rpt_atom_pad_has_flag(pin, &device, 9));
    EXPECT_FALSE(rpt_atom_pad_has_flag(pin, &device, 66));
    EXPECT_FALSE(rpt_atom_pad_has_flag(pin, nullptr, 9));
    // Without a direction bit the atom is no pin, even though it still sits on the pad. The
    // bidirectional bit set next makes it one again.
    pin->set_bit(CDB_ATOM_BIT_INPUT_PIN, false);
    EXPECT_FALSE(rpt_atom_pad_has_flag(pin, &device, 9));
    pin->set_bit(CDB_ATOM_BIT_BIDIR_PIN);
    EXPECT_TRUE(rpt_atom_pad_has_flag(pin, &device, 9));
    // The direction bit is still set here, so the missing location alone makes the answer false.
    pin->unplace();
    EXPECT_FALSE(rpt_atom_pad_has_flag(pin, &device, 9));
    CDB_ATOM_NODE* cell = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    // This is the site of pad 0, where the pin above had the flag. A logic cell there must not
    // pass for a pin.
    cell->set_location(1650, k_first_pad_site);
    EXPECT_FALSE(rpt_atom_pad_has_flag(cell, &device, 9));
}

TEST(RptSummaryPads, LvdsPairsCountReceiversAndTransmitters) {
    const DEV_DEVICE device(part(PART_PAD));
    int rx = 0;
    int tx = 0;
    // The results come back through the two pointers, in pairs and not in pads: 6 and 7 make one
    // receiver, 8 and 9 one transmitter.
    rpt_count_lvds_pad_pairs(&device, &rx, &tx);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(tx, 1);
}

TEST(RptSummaryPads, IoRegisterCapacityByUserFamily) {
    // The global current device is used here, unlike the local devices of the tests above, so it
    // has to be destroyed at the end or it would stay current for later tests.
    ASSERT_TRUE(DMGR_UTILITY::create_device(part(PART_PAD)));
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // 11 user pins, 4 clock pads (all), 1 dedicated input pad.
    struct CASE {
        int family;
        int capacity;
    };
    // The device stays the same and only the family argument varies. Family 70 has 6 registers for
    // each of the 11 pins, less 4 for each of the 4 clock pads and 4 for the dedicated input: 66 -
    // 16 - 4 = 46. Family 66 has 3 for each of the remaining 6 pins, which is 18. Family 14 has 5
    // per pin less 3 per clock pad or dedicated input: 55 - 12 - 3 = 40. Families 28 and 50 have
    // no capacity here.
    for (const CASE& c : {CASE{70, 66 - 16 - 4}, CASE{6, 46}, CASE{65, 46}, CASE{66, 3 * (11 - 4 - 1)},
                          CASE{17, 18}, CASE{14, 55 - 12 - 3}, CASE{71, 40}, CASE{28, 0}, CASE{50, 0}})
        EXPECT_EQ(rpt_get_io_register_capacity(device, static_cast<DEV_FAMILY_ENUM>(c.family)), c.capacity)
            << c.family;
    DMGR_UTILITY::destroy_device();
}

TEST(RptSummaryMemory, ImplementationBitsAndUfmCapacityFromTheElements) {
    const DEV_DEVICE device(part(PART_PAD));
    // The device offers only the second block size.
    EXPECT_EQ(rpt_get_block_memory_implementation_bits(1, 2, 3, device.get_basic_info()), 2 * 20480);
    const DEV_DEVICE all_elements(part(1));
    // With the three sizes offered, each count is multiplied by its own size: 640 + 40960 + 442368
    // = 483968 bits.
    EXPECT_EQ(rpt_get_block_memory_implementation_bits(1, 2, 3, all_elements.get_basic_info()),
              640 + 2 * 20480 + 3 * 147456);
    EXPECT_EQ(rpt_get_ufm_capacity(device.get_basic_info()), 2);
    EXPECT_EQ(rpt_get_ufm_capacity(nullptr), 0);
    const DEV_DEVICE alm(part(PART_ALM));
    EXPECT_EQ(rpt_get_ufm_capacity(alm.get_basic_info()), 0);
}

// Base of the section tests. A test fills a netlist, collect() runs the summary on it in place of
// the chip's own, and value_of() reads single rows of the result. The information database is a
// global singleton, so whatever a test puts there is undone in TearDown().
class RptSummarySections : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    // The default argument is needed because TEST_F creates the fixture without arguments. The
    // template below passes another part through it.
    explicit RptSummarySections(int part_number = PART_PAD) : RPT_REPORT_FIXTURE(part_number) {}

    void TearDown() override {
        // The singleton has to let go of the test's service before m_idb_service is destroyed,
        // which happens after TearDown() together with the fixture object. In a test that never
        // opened the database the saved pointers are still null, and null is what gets set.
        IDB_DATABASE::get_instance().clear_global_data();
        IDB_DATABASE::get_instance().set_kdb_service_and_state(m_old_idb_service, m_old_idb_state);
        RPT_REPORT_FIXTURE::TearDown();
    }

    // The information database exists while it has a database service.
    void open_information_database() {
        IDB_DATABASE& idb = IDB_DATABASE::get_instance();
        // Call this at most once in a test. A second call would save the test's own service as the
        // old one, and TearDown() would then put back a pointer to a service that no longer
        // exists.
        m_old_idb_service = idb.get_kdb_service();
        m_old_idb_state = idb.get_kdb_state();
        m_idb_service = std::make_unique<KDB_SERVICE>("idb", m_dir.string());
        idb.set_kdb_service_and_state(m_idb_service.get(), nullptr);
    }

    // The summary of the netlist given (an empty one when none).
    std::unique_ptr<RDB_TABLE_OBJECT> collect(CDB_ATOM_NETLIST* netlist = nullptr) {
        // Stands in when no netlist is given. The chip entry holds its address while the collector
        // runs, so it must live until the entry has its own netlist back.
        CDB_ATOM_NETLIST empty;
        CDB_CHIP_DB_ENTRY* chip = chip_entry();
        // The chip's own netlist is kept aside, so that later calls and the fixture's TearDown()
        // find it in place again.
        CDB_ATOM_NETLIST* sample = chip->get_atom_netlist();
        chip->set_atom_netlist(netlist != nullptr ? netlist : &empty);
        RPT_DEVICE_INFO info;
        info.set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
        RDB_OBJECT* table = nullptr;
        {
            // The inner block ends the collector's life while the netlist and the device
            // information it worked with still exist and the netlist is still installed.
            RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
            table = collector.collect_resource_usage_summary_alm_based(true);
        }
        // Must come before the return: the entry would otherwise keep pointing at the local empty
        // netlist or at one owned by the test.
        chip->set_atom_netlist(sample);
        // The caller owns the table. The cast gives null when the collector returned nothing or
        // another kind of object, which is why the tests check the pointer before reading rows.
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(table));
    }

    CDB_CHIP_DB_ENTRY* chip_entry() const {
        return CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section());
    }

    // Owned by the fixture, whereas the two pointers below are only remembered for TearDown() and
    // never deleted here.
    std::unique_ptr<KDB_SERVICE> m_idb_service;
    KDB_SERVICE* m_old_idb_service = nullptr;
    KDB_STATE* m_old_idb_state = nullptr;
};

// The sections on another part.
template <int PART>
class RptSummaryOnPart : public RptSummarySections {
  protected:
    // The part is a template argument because TEST_F offers no way to pass one to the constructor.
    // The aliases below give each part a suite name of its own.
    RptSummaryOnPart() : RptSummarySections(PART) {}
};

// Pins on pads 0, 1, 2 (one pair), 3 (dedicated input) and 4 (clock and dedicated input).
void add_clock_and_dedicated_pins(CDB_ATOM_NETLIST& netlist) {
    for (int pad : {0, 1, 2, 3, 4})
        add_pin(netlist, pad);
}

// The indentation and dashes belong to the row's label, and value_of() finds no row without them.
const std::string k_clock_pins = std::string("    -- ") + RDB_CLOCK_PINS;
const std::string k_dedicated_pins = std::string("    -- ") + RDB_DEDICATED_INPUT_PINS;

TEST_F(RptSummarySections, ClockPinsCountAPadPairOnceAndDedicatedInputsLeaveClockPadsOut) {
    CDB_ATOM_NETLIST netlist;
    add_clock_and_dedicated_pins(netlist);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_USER_IO_PINS), "0 / 11");
    // Pad 0, the pair 1 and 2, and pad 4 make three on both sides. Pad 4 is also a dedicated
    // input, but it counts here alone, which leaves pad 3 for the row below.
    EXPECT_EQ(value_of(*table, k_clock_pins), "3 / 3");
    EXPECT_EQ(value_of(*table, k_dedicated_pins), "1 / 1");
}

using RptSummaryGaleSections = RptSummaryOnPart<PART_PAD_GALE>;

TEST_F(RptSummaryGaleSections, UserFamiliesFortyOneToFortyFiveCountEveryClockPadAtom) {
    CDB_ATOM_NETLIST netlist;
    add_clock_and_dedicated_pins(netlist);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    // The pins on pads 0, 1, 2 and 4 are counted singly, while the offer still takes the pair as
    // one. The used count can therefore exceed the offer, and it is not capped.
    EXPECT_EQ(value_of(*table, k_clock_pins), "4 / 3");
}

using RptSummaryTrait41Sections = RptSummaryOnPart<PART_PAD_TRAIT41>;

TEST_F(RptSummaryTrait41Sections, DeviceTrait41OffersNoDedicatedPads) {
    CDB_ATOM_NETLIST netlist;
    add_clock_and_dedicated_pins(netlist);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    // Only the used count: the device offers none.
    EXPECT_EQ(value_of(*table, k_clock_pins), "3");
    EXPECT_EQ(value_of(*table, k_dedicated_pins), "<none>");
}

// KVS_PAD2 has device trait 56 as well: flip-flop and latch rows below the register types.
TEST_F(RptSummaryTrait41Sections, LatchRowsOnlyWithDeviceTrait56) {
    CDB_ATOM_NETLIST netlist;
    // One flip-flop is enough to give the row a value. The test on the default part below uses the
    // same netlist, so the device alone decides whether the row is there.
    rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, rpt_summary_label(2, RDB_LU_FF_LOGIC_FLIP_FLOPS)), "1");
}

TEST_F(RptSummarySections, NoLatchRowsWithoutDeviceTrait56) {
    CDB_ATOM_NETLIST netlist;
    rpt_add_atom(netlist, CDB_ATOM_TYPE_FF);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, rpt_summary_label(2, RDB_LU_FF_LOGIC_FLIP_FLOPS)), "<none>");
}

TEST_F(RptSummarySections, IopllRowsOfBaseFamily28OfferThreePllsPerBondedBank) {
    CDB_ATOM_NETLIST netlist;
    rpt_add_atom(netlist, CDB_ATOM_TYPE_IOPLL);
    rpt_add_atom(netlist, CDB_ATOM_TYPE_IOPLL_COMPENSATED);
    rpt_add_atom(netlist, CDB_ATOM_TYPE_IOPLL_COMPENSATED);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, elements_label(49)), "1 / 4");
    // Five bonded banks with three PLLs each make 15. They split into one fabric-feeding PLL per
    // bank, 5 in all, and two I/O bank PLLs per bank, 10 in all. The used side splits likewise:
    // the plain atom counts as fabric-feeding and the two compensated ones as I/O bank PLLs.
    EXPECT_EQ(value_of(*table, elements_label(1381)), "3 / 15");
    EXPECT_EQ(value_of(*table, "    -- Fabric-Feeding IOPLLs"), "1 / 5");
    EXPECT_EQ(value_of(*table, "    -- I/O Bank IOPLLs"), "2 / 10");
}

TEST_F(RptSummarySections, ClockRegionElementsFallBackInTheirOrder) {
    // The netlist is empty, so nothing is used, and a region row can appear only because the
    // device offers its element.
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_GLOBAL_SIGNALS), "0");
    // Neither 339 nor 656: the row of 339, none with nothing used and nothing offered.
    EXPECT_EQ(value_of(*table, rpt_summary_label(1, elements_label(339))), "<none>");
    EXPECT_EQ(value_of(*table, rpt_summary_label(1, elements_label(656))), "<none>");
    // 1541 and 657 both offered: 1541.
    EXPECT_EQ(value_of(*table, rpt_summary_label(1, elements_label(1541))), "0 / 2");
    EXPECT_EQ(value_of(*table, rpt_summary_label(1, elements_label(657))), "<none>");
}

TEST_F(RptSummarySections, SerdesRowsOfferAQuarterOfTheSerdesBanks) {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* fifo = rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    // The atom is an ordinary logic cell. Its location on element 1121 is what makes it count as a
    // transmitter, so the receiver row stays at 0.
    fifo->set_location(1121, 0);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, "SERDES Transmitters"), "1 / 2");
    EXPECT_EQ(value_of(*table, "SERDES Receivers"), "0 / 2");
}

// The LVDS rows count LVDS channels against the pad pairs; a plain pin counts in neither.
TEST_F(RptSummarySections, LvdsRowsOfferThePadPairs) {
    CDB_ATOM_NETLIST netlist;
    // The pin is taken off its pad at once, so it is an I/O atom without a place on the receiver
    // pair.
    add_pin(netlist, 6)->unplace();
    rpt_add_atom(netlist, CDB_ATOM_TYPE_LVDS_RX);
    rpt_add_atom(netlist, CDB_ATOM_TYPE_LVDS_RX);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, elements_label(66)), "0 / 1");
    // Two receiver atoms stand against the single pair of pads 6 and 7. The row shows 2 of 1,
    // since the use is not limited to the offer here.
    EXPECT_EQ(value_of(*table, elements_label(65)), "2 / 1");
}

TEST_F(RptSummarySections, TransceiverRowsCarryTheElementNamesOutsideFamily50) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    // Nothing is used, yet the rows are there, because an offer of 2 is enough to show them. On
    // family 50 the literal labels take the place of these names, as a later test shows.
    EXPECT_EQ(value_of(*table, elements_label(3367)), "0 / 2");
    EXPECT_EQ(value_of(*table, elements_label(872)), "0 / 2");
    EXPECT_EQ(value_of(*table, elements_label(875)), "0 / 2");
    EXPECT_EQ(value_of(*table, "HSSI RX PCSs"), "<none>");
}

// KVS_XCVR_F64 offers elements 737 to 740 and 193. Its die's element-193 sites: two CMU, two ATX (one
// disabled) and one of another kind.
using RptSummaryTransceiverPllSections = RptSummaryOnPart<PART_TRANSCEIVER>;

TEST_F(RptSummaryTransceiverPllSections, PllRowsCountTheEnabledCmuAndAtxSitesOfElement193) {
    enum : int { CMU = 473, ATX = 477 };
    DYGR_DIE_BUILDER builder(4, 4);
    const int kinds[] = {CMU, ATX, CMU, 1, ATX};
    // The sites fill the first row of the 4 by 4 die, and the fifth wraps to column 0 of the
    // second. The kinds come from the array in the same order.
    for (int i = 0; i < 5; ++i)
        builder.add_site(element(193), i % 4, i / 4, kinds[i]);
    // Number 4 is the last site added, the second of the ATX kind. Without it the ATX row would
    // offer 2 instead of 1.
    builder.disable_id(4);
    // The sites go into the die of the current device, which the summary reads, so this has to
    // happen before collect().
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    for (int number : {737, 738, 739, 740})
        EXPECT_NE(value_of(*table, elements_label(number)), "<none>") << number;
    EXPECT_EQ(value_of(*table, "HSSI CMU PLLs"), "0 / 2");
    EXPECT_EQ(value_of(*table, "HSSI ATX PLLs"), "0 / 1");
    // The element-740 branch ends the transceiver rows.
    EXPECT_EQ(value_of(*table, elements_label(189)), "<none>");
}

using RptSummaryFamily50Sections = RptSummaryOnPart<PART_PAD_NO_HPS>;

TEST_F(RptSummaryFamily50Sections, LiteralPcsLabelsAndNoHardProcessorOutsideVariant23) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    // The two literal labels replace the element names, so the rows of elements 3367, 872 and 875
    // must be gone rather than shown a second time.
    EXPECT_EQ(value_of(*table, "HSSI RX PCSs"), "0 / 2");
    EXPECT_EQ(value_of(*table, "HSSI TX PCSs"), "0 / 2");
    EXPECT_EQ(value_of(*table, elements_label(3367)), "<none>");
    EXPECT_EQ(value_of(*table, elements_label(872)), "<none>");
    EXPECT_EQ(value_of(*table, elements_label(875)), "<none>");
    EXPECT_EQ(value_of(*table, RDB_TOTAL_HPS), "<none>");
}

using RptSummaryHpsSections = RptSummaryOnPart<PART_PAD_HPS>;

TEST_F(RptSummaryHpsSections, HardProcessorGroupsAreCappedAtTheirFirstElement) {
    CDB_ATOM_NETLIST netlist;
    // CAN: 3354 offers 2, its port element 1257 (5 offered) adds only its use.
    for (int i = 0; i < 3; ++i)
        rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_location(1257, static_cast<uint32_t>(i));
    rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB)->set_location(3363, 0);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_TOTAL_HPS), "");
    EXPECT_EQ(value_of(*table, std::string("    -- ") + RDB_HPS_BOOT_FROM_FPGA), "0 / 1 ( 0 % )");
    EXPECT_EQ(value_of(*table, std::string("    -- ") + RDB_HPS_PERIPHERAL_CAN), "2 / 2 ( 100 % )");
    EXPECT_EQ(value_of(*table, std::string("    -- ") + RDB_HPS_PERIPHERAL_USB), "1 / 1 ( 100 % )");
    // The JTAG row is left out entirely, unlike the boot row above, which is shown with nothing
    // used.
    EXPECT_EQ(value_of(*table, std::string("    -- ") + RDB_HPS_JTAG), "<none>");
}

TEST_F(RptSummarySections, MemoryBlockCountsFallBackToTheDatabaseThenTheEstimator) {
    const std::string blocks = elements_label(262);
    {
        // Placed blocks count by their location.
        CDB_ATOM_NETLIST netlist;
        rpt_add_atom(netlist, CDB_ATOM_TYPE_RAM_BLOCK)->set_location(262, 0);
        rpt_add_atom(netlist, CDB_ATOM_TYPE_RAM_BLOCK);
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
        ASSERT_NE(table, nullptr);
        // One placed block is enough to keep the fallbacks out, so the unplaced second one is not
        // counted. The bits follow from the blocks: 1 * 20480 used and 10 * 20480 = 204800
        // offered.
        EXPECT_EQ(value_of(*table, blocks), "1 / 10");
        EXPECT_EQ(value_of(*table, RDB_TOTAL_BLOCK_MEMORY_IMPL_BITS), "20,480 / 204,800");
    }
    {
        // None placed: the walk sets the estimator up at the unplaced block.
        CDB_ATOM_NETLIST netlist;
        rpt_add_atom(netlist, CDB_ATOM_TYPE_RAM_BLOCK);
        rpt_add_atom(netlist, CDB_ATOM_TYPE_RAM_BLOCK);
        // Stored counts without an information database are not read.
        IDB_DATABASE::get_instance().set_global_data(6, 4);
        // The next expectation means something only while no information database exists. If one
        // were left open, the stored 4 would be shown instead of the estimated 2.
        ASSERT_FALSE(IDB_DATABASE::instance_exists());
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
        EXPECT_EQ(value_of(*table, blocks), "2 / 10");
        // With one, its stored counts come first; without any stored count the estimator's.
        open_information_database();
        table = collect(&netlist);
        EXPECT_EQ(value_of(*table, blocks), "4 / 10");
        // This removes the stored count but leaves the database open, which shows that the
        // fallback depends on the value and not just on the database being there.
        IDB_DATABASE::get_instance().clear_global_data();
        table = collect(&netlist);
        EXPECT_EQ(value_of(*table, blocks), "2 / 10");
    }
    {
        // No RAM atom: no estimator, the counts stay 0.
        IDB_DATABASE::get_instance().clear_global_data();
        // The single atom is no RAM block, so the walk meets nothing that would set up the
        // estimator.
        CDB_ATOM_NETLIST netlist;
        rpt_add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
        EXPECT_EQ(value_of(*table, blocks), "0 / 10");
    }
}

TEST_F(RptSummarySections, UfmDspAndBlockMemoryRows) {
    CDB_ATOM_NETLIST netlist;
    rpt_add_atom(netlist, CDB_ATOM_TYPE_UNVM);
    CDB_ATOM_NODE* left_out = rpt_add_atom(netlist, CDB_ATOM_TYPE_UNVM);
    // Attribute 638 takes this atom out of the count, which leaves 1 of 2. The ASSERT keeps a
    // failure to set it from showing up as a wrong count later.
    ASSERT_TRUE(cga_current_interface()->set_atom_attribute(left_out, 638, true));
    // A DSP block feeding only another one is recoverable.
    CDB_ATOM_NODE* first = rpt_add_atom(netlist, CDB_ATOM_TYPE_DSP);
    CDB_ATOM_NODE* second = rpt_add_atom(netlist, CDB_ATOM_TYPE_DSP);
    cdb_connect(rpt_first_output(first), second->get_input_term(0));
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect(&netlist);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_UFMS), "1 / 2");
    // Two blocks are used and one of them is recoverable, so the total is 2 - 1 = 1. The two rows
    // below show the parts of this sum.
    EXPECT_EQ(value_of(*table, RDB_TOTAL_DSP_HLES), "1 / 4");
    EXPECT_EQ(value_of(*table, std::string("    ") + RDB_INT_DSP_HLES), "2");
    EXPECT_EQ(value_of(*table, std::string("    ") + RDB_RECOVERABLE_DSP_HLES), "1");
    // No RAM atom is present, so the used bits are 0, but the row still appears because the device
    // offers block memory.
    EXPECT_EQ(value_of(*table, RDB_TOTAL_BLOCK_MEMORY_BITS), "0 / 204,800");
}

using RptSummaryMacrocellSections = RptSummaryOnPart<PART_MACROCELL>;

TEST_F(RptSummaryMacrocellSections, NoRamBitsNoBlockMemoryRows) {
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    // Without RAM bits on the device the rows are left out altogether, not shown as "0 / 0".
    EXPECT_EQ(value_of(*table, RDB_TOTAL_BLOCK_MEMORY_BITS), "<none>");
    EXPECT_EQ(value_of(*table, RDB_TOTAL_BLOCK_MEMORY_IMPL_BITS), "<none>");
}

TEST_F(RptSummarySections, InterconnectRowsNeedAllSixFieldsAndRouting) {
    IDB_DATABASE& idb = IDB_DATABASE::get_instance();
    // The database must be open before the summary is collected, since stored values are not read
    // without one.
    open_information_database();
    // One root is enough for the chip to count as routed, so that the missing field alone keeps
    // the rows away in the first check.
    chip_entry()->get_routing()->add_root(0);
    const float values[6] = {50.0f, 25.0f, 60.0f, 30.0f, 70.0f, 35.0f};  // fields 9..14
    // Stops at field 13 on purpose: five of the six values are there, and not even the rows they
    // could fill may appear.
    for (int field = 9; field <= 13; ++field)
        idb.set_global_data(field, values[field - 9]);
    std::unique_ptr<RDB_TABLE_OBJECT> table = collect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(value_of(*table, RDB_DETAILED_INTERCONNECT_AVERAGE_USAGE), "<none>");
    idb.set_global_data(14, values[5]);
    table = collect();
    // The values lie in pairs, the peak before the average. Fields 10, 12 and 14 give the averages
    // 25, 30 and 35, and fields 9, 11 and 13 the peaks 50, 60 and 70.
    EXPECT_EQ(value_of(*table, RDB_DETAILED_INTERCONNECT_AVERAGE_USAGE), "25.0% / 30.0% / 35.0%");
    EXPECT_EQ(value_of(*table, RDB_DETAILED_INTERCONNECT_PEAK_USAGE), "50.0% / 60.0% / 70.0%");
    // The six fields are still stored at this point, so the rows vanish solely because the routing
    // is now empty.
    chip_entry()->get_routing()->clear();
    table = collect();
    EXPECT_EQ(value_of(*table, RDB_DETAILED_INTERCONNECT_AVERAGE_USAGE), "<none>");
}

}  // namespace rpt_usage_summary_sections_test
