// The package pin trace delays: per pad from the parasitic data or per pin from its datum, the debug
// lines of each way, the package maximum and whether the delays differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "rpt_lvds_fixture.h"
#include "rpt_tables_fixture.h"
#include "store_cdb_atom.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "testkit.h"

namespace rpt_lvds_pin_delays_test {

using rpt_lvds_fixture::debug_texts;

// The part number alone selects the device under test, so the expected delays below hold for this
// part only.
constexpr int k_lvds_part = 51;  // KVS_LVDS1_F64: pins A1..A4 with delays, parasitic "TRACE_D" by pad
constexpr int k_pad_part = 15;   // KVS_PAD1_F64: neither

// The part is a constructor argument so that a derived fixture can run the same helpers on another
// device.
class RptLvdsPinDelays : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    explicit RptLvdsPinDelays(int part = k_lvds_part) : RPT_TABLES_FIXTURE(part) {}
    // Reads whatever device is current at the moment of the call, so the package follows the part
    // the fixture was built with.
    static const DEV_PKG_INFO* package() { return DMGR_UTILITY::get_current_device()->get_pkg_info(); }
    // The delay of the pin with the debug lines it wrote.
    static std::pair<int, std::vector<std::string>> delay_of(int pin, bool new_pin_delays) {
        // Without this, lines of an earlier case would stand in front and the whole-list
        // comparison would fail.
        msg_clear_debug_lines();
        // No package is passed here and the part's own delays are still expected; the maximum and
        // error cases pass package() instead.
        const int delay = rpt_get_pin_trace_delay(pin, nullptr, new_pin_delays);
        return {delay, debug_texts()};
    }
};

// The lines are compared as a whole list and in order, so one extra, missing or reordered debug
// line fails the case.
struct PIN_CASE {
    const char* what;
    int pin;
    bool new_pin_delays;
    int delay;
    std::vector<std::string> lines;
};

TEST_F(RptLvdsPinDelays, DelayOfOnePinByEitherWay) {
    // The message texts hold the marker as a number; building it from the constant keeps them
    // right if its value changes.
    const std::string marker = std::to_string(CDB_ILLEGAL_TSM_DELAY);
    // Pin ids 0 to 3 stand for A1 to A4. Pins 0 and 2 appear under both flag values: pin 0 gives
    // 10 from its pad but 100 from its datum, which shows that the flag picks the source.
    const std::vector<PIN_CASE> cases = {
        {"one named pad: its parasitic value, truncated",
         0,
         true,
         10,
         {"Used Trace delay value of 10ps (for Pad: P0 with id: 0) from new DB."}},
        {"two named pads: the second's, and their count",
         1,
         true,
         35,
         {"Used Trace delay value of 20ps (for Pad: P1A with id: 1) from new DB.",
          "Used Trace delay value of 35ps (for Pad: P1B with id: 1) from new DB.",
          "2 valid pads for pin id: 1"}},
        {"an unnamed pad: the marker, one line showing it",
         2,
         true,
         CDB_ILLEGAL_TSM_DELAY,
         {"Trace delay for pad to the corresponding pin with the id=2 could not be found. Set to default "
          "value of " +
          marker + "ps."}},
        {"a named pad the data lacks: 0",
         3,
         true,
         0,
         {"Trace delay (for Pad: P3 with id: 3) could not be successfuly obtained from new DB. Set to "
          "default "
          "value of 0ps.\n"}},
        {"flag off: the pin's datum", 0, false, 100, {"Using old way of extracting pin delays."}},
        {"flag off, no datum: the marker",
         2,
         false,
         CDB_ILLEGAL_TSM_DELAY,
         {"Using old way of extracting pin delays."}},
    };
    for (const PIN_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [delay, lines] = delay_of(c.pin, c.new_pin_delays);
        EXPECT_EQ(delay, c.delay);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(RptLvdsPinDelays, MaximumAndDistinctDelays) {
    // The pin without a named pad yields the marker when asked alone, yet the expected maximum is
    // 35, so the marker takes no part in it.
    EXPECT_EQ(rpt_get_max_pin_trace_delay(package(), true), 35);    // 10, 35, none, 0
    EXPECT_EQ(rpt_get_max_pin_trace_delay(package(), false), 100);  // 100, 50, none, 70
    EXPECT_TRUE(with_collector([](RPT_COLLECTOR& c) { return c.has_distinct_pin_trace_delays(); }));
}

TEST_F(RptLvdsPinDelays, AZeroDelayLeavesTheMaximumToTheNextPin) {
    // KVS_LVDSN_F64 (part 736): pin delays -3, 0, none and -5.
    const DEV_DEVICE device(static_cast<DEV_PART_ENUM>(736));
    // The expected value is the last delay, not the largest. A held maximum of 0 counts as none
    // yet: -3 is taken, 0 replaces it, the pin without a delay is passed over, and -5 is then
    // taken in place of 0.
    EXPECT_EQ(rpt_get_max_pin_trace_delay(device.get_pkg_info(), false), -5);
}

TEST_F(RptLvdsPinDelays, BrokenArgumentsAreInternalErrors) {
    // The macro gives the text of the failed condition, spacing included, so rewording a condition
    // in the tables' code breaks these comparisons.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pin_trace_delay(DEV_ILLEGAL_PIN_ID, package(), true)),
              "pin_id != DEV_ILLEGAL_PIN_ID");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_get_pad_trace_delay_from_new_db(nullptr, package())), "pad!=NULL");
}

class RptLvdsPinDelaysWithoutData : public RptLvdsPinDelays {
  public:
    RptLvdsPinDelaysWithoutData() : RptLvdsPinDelays(k_pad_part) {}
};

TEST_F(RptLvdsPinDelaysWithoutData, NoDelaysAnywhere) {
    // Both asserts guard the premise: there must be a pin 0 to ask about and no parasitic data, or
    // the expectations below would test another path.
    ASSERT_GT(package()->get_number_of_pins(), 0);
    ASSERT_EQ(package()->get_parasitic(), nullptr);
    // Without parasitic data the old way holds even with the flag on.
    EXPECT_EQ(delay_of(0, true),
              std::make_pair(CDB_ILLEGAL_TSM_DELAY,
                             std::vector<std::string>{"Using old way of extracting pin delays."}));
    // Here 0 means that no pin has a delay; the marker that pin 0 gives by itself is not passed on
    // as a maximum.
    EXPECT_EQ(rpt_get_max_pin_trace_delay(package(), true), 0);
    EXPECT_FALSE(with_collector([](RPT_COLLECTOR& c) { return c.has_distinct_pin_trace_delays(); }));
}

}  // namespace rpt_lvds_pin_delays_test
