// The debug location column of the pin tables, switched by an INI value read when the library loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "own_process.h"
#include "rpt_common.h"
#include "rpt_pin_fixture.h"

namespace rpt_pin_location_debug_test {

using rpt_pin_fixture::cell;
using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::row_of;

// Covers a column that depends on a switch the library reads once, at load, so setting it inside a
// running test comes too late. Two tests therefore skip themselves in an ordinary run, and the
// last test starts a process of its own with the switch in its INI text and runs just those two
// there. The remaining test shows that a later setting has no effect.
class RptPinLocationDebug : public PIN_FIXTURE {};

// The two tests below need the switch on at load; TheSwitchReadAtLoadShowsTheColumn runs them so.
constexpr const char* k_needs_switch = "runs in a process that read pin_table_display_debug_location at load";

TEST_F(RptPinLocationDebug, ADebugColumnSpellsTheLocationOut) {
    if (!rpt_pin_table_display_debug_location())
        GTEST_SKIP() << k_needs_switch;
    // Pad 3 lies on site 95 + 3 = 98, the number in GID(98) below; the rows sort by name, placed
    // before unplaced.
    add_pad("placed", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    add_pad("unplaced", CDB_ATOM_BIT_OUTPUT_PIN);
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_output_pins);
    const std::vector<std::string> titles = row_of(*t, 0);
    ASSERT_GE(titles.size(), 7u);
    EXPECT_EQ(titles[6], RDB_DEBUG_PIN_LOCATION);
    EXPECT_EQ(cell(*t, 1, RDB_DEBUG_PIN_LOCATION), "GID(98) = X7_Y1_N3");
    EXPECT_EQ(cell(*t, 2, RDB_DEBUG_PIN_LOCATION), RDB_NONE);
    // A pin on the wider element: the coordinate without value gives its debug string alone.
    m_netlist.local_nodes().front()->set_location(162, rpt_pin_fixture::k_first_pad_site + 1);
    // The first node is the pad named placed, now on site 95 + 1 = 96, so the table has to be
    // collected again.
    t = table(&RPT_COLLECTOR::collect_output_pins);
    EXPECT_EQ(cell(*t, 1, "DEV_LOCATION_ENUM(16)"), RDB_NONE);
    EXPECT_EQ(cell(*t, 1, RDB_DEBUG_PIN_LOCATION), "GID(96) = X7_Y0_N3_SUB");
}

TEST_F(RptPinLocationDebug, OnlyUnplacedPinsGiveNoDebugColumn) {
    if (!rpt_pin_table_display_debug_location())
        GTEST_SKIP() << k_needs_switch;
    add_pad("unplaced", CDB_ATOM_BIT_OUTPUT_PIN);
    const std::vector<std::string> titles = row_of(*table(&RPT_COLLECTOR::collect_output_pins), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), RDB_DEBUG_PIN_LOCATION), 0);
}

TEST_F(RptPinLocationDebug, TheSwitchSetAfterLoadShowsNoColumn) {
    TK_INI_SCOPE ini({{"pin_table_display_debug_location", "on"}});
    // A placed pin, since a table of unplaced pins lacks the column in any case.
    add_pad("placed", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    const std::vector<std::string> titles = row_of(*table(&RPT_COLLECTOR::collect_output_pins), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), RDB_DEBUG_PIN_LOCATION), 0);
}

TEST(RptPinLocationDebugAtLoad, TheSwitchReadAtLoadShowsTheColumn) {
    const kv_test_support::OWN_PROCESS_RUN r =
        kv_test_support::run_with_ini("rpt_debug_location", "pin_table_display_debug_location=on\n",
                                      "RptPinLocationDebug.ADebugColumnSpellsTheLocationOut:"
                                      "RptPinLocationDebug.OnlyUnplacedPinsGiveNoDebugColumn");
    EXPECT_EQ(r.status, 0) << r.out;
    // Skipped tests leave the exit status at 0, so the count of passed tests and the absence of
    // SKIPPED prove that both really ran.
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace rpt_pin_location_debug_test
