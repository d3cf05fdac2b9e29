// What fitreport sets up at load: its memory tag, its registered messages, the device-property
// symbols, the debug-location switch; and its small shared helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "core_ksym.h"
#include "core_mem.h"
#include "msg_catalogue_check.h"
#include "pins/rpt_io_standard.h"
#include "rpt_common.h"
#include "tables/rpt_memory_tables.h"
#include "testkit.h"

namespace rpt_startup_test {

using kv_test_support::MSG_SUPPRESS_SCOPE;

// The tests call the library's startup state and small helpers directly, with no fixture, design
// or report. Much of what they read is process-wide: the message registry, the memory tags, the
// symbol namespaces and the captured debug lines. A test that counts debug lines therefore clears
// them first, and the tests of load-time values hold only while nothing earlier in the process has
// changed those values.
constexpr const char* k_seu_text =
    "The SEU FIT report was not generated because it is not currently available for this device.";

TEST(RptStartup, RegistersExactlyItsWarningsAndItsMemoryTag) {
    const std::vector<std::pair<unsigned, MSG_POST_TYPE>> catalogue = {{21635, MSG_POST_TYPE_WARNING},
                                                                       {21636, MSG_POST_TYPE_WARNING}};
    bool found = false;
    // Each registration is compared as a whole list, so an added id, a missing one, another order
    // or another level fails the test, while registrations with other contents may stand beside
    // it.
    for (const auto& registration : msg_id_registrations())
        found |= registration == catalogue;
    EXPECT_TRUE(found);
    EXPECT_EQ(msg_registered_ids().at(21635), MSG_POST_TYPE_WARNING);
    EXPECT_EQ(msg_registered_ids().at(21636), MSG_POST_TYPE_WARNING);
    const std::vector<std::string> tags = mem_registered_tags();
    // A count of exactly one catches a tag registered twice as well as a missing one.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "RPT"), 1);
}

TEST(RptStartup, TheSeuWarningCarriesItsIdLevelAndTextUnlessSuppressed) {
    struct ROW {
        MSG_POST* (*build)();
        unsigned id;
        MSG_POST_TYPE type;
        const char* name;
        const char* text;
        int level;
    };
    // The lambda adapts the return type: the factory returns MSG_W*, and a function pointer
    // returning that does not convert to one returning MSG_POST*.
    const ROW row{[]() -> MSG_POST* { return rpt_make_seu_fit_not_available_warning(); },
                  21635,
                  MSG_POST_TYPE_WARNING,
                  "WRPT_RPT_SEU_FIT_REPORT_NOT_AVAILABLE",
                  k_seu_text,
                  1};
    kv_test_support::expect_factory_posts_row(row);

    // Suppression starts only after the row check, which needs the real message. The factory then
    // still returns an object, of the null type, and the caller has to delete it.
    MSG_SUPPRESS_SCOPE suppress;
    suppress.suppress(21635);
    MSG_W* message = rpt_make_seu_fit_not_available_warning();
    EXPECT_TRUE(message->is_null());
    EXPECT_NE(dynamic_cast<MSG_W_NULL*>(message), nullptr);
    delete message;
}

TEST(RptStartup, PropertyNamesAreInternedUnderTheirNamespaces) {
    ASSERT_TRUE(KSYM::has_namespace("Properties"));
    for (const char* property : {"adc_noise_tolerant_non_user", "lvds_ii_and_ti_rise", "lvds_tx_tj_nor"})
        EXPECT_TRUE(KSYM::has_namespace(property)) << property;
    // The number is taken before the namespace is used again, so equality shows that the existing
    // namespace was found and no second one made.
    const int before = KSYM::get_namespace_number("lvds_ii_and_ti_rise");
    const KSYM key = KSYM::use(KSYM::use_namespace("lvds_ii_and_ti_rise"), "slew_rate");
    EXPECT_EQ(key.get_namespace(), before);
}

TEST(RptStartup, ZeroedBlocksReadZero) {
    // 257 is one more than a multiple of 8, so a fill that worked in whole words and missed the
    // last byte could be caught.
    auto* block = static_cast<unsigned char*>(rpt_alloc_zeroed(257));
    for (size_t i = 0; i < 257; ++i)
        ASSERT_EQ(block[i], 0) << i;
    ::operator delete(block);
}

TEST(RptStartup, DebugLinesAreTaggedAtLevelTwo) {
    // The exact count of two below needs an empty list to start from.
    msg_clear_debug_lines();
    rpt_debug_level2("bank %s", "3A");
    rpt_debug_printf(2, "%d banks", 4);
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tag, "RPT");
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "bank 3A");
    EXPECT_EQ(lines[1].text, "4 banks");
}

// Runs alone: the switch was read when the library loaded, before this test set it.
TEST(RptStartup, DebugLocationSwitchIsReadOnceAtLoad) {
    EXPECT_FALSE(rpt_pin_table_display_debug_location());
    TK_INI_SCOPE ini;
    ini.set_on("pin_table_display_debug_location");
    EXPECT_FALSE(rpt_pin_table_display_debug_location());
}

// These containers are reached without any collector, so the test relies on no earlier test in the
// same process having left rows in them.
TEST(RptStartup, IoStandardRowListsAndMemoryTableMapsStartEmpty) {
    EXPECT_TRUE(s_io_standard_row_vec.empty());
    EXPECT_TRUE(s_iovcc_row_vec.empty());
    EXPECT_TRUE(s_iognd_row_vec.empty());
    EXPECT_TRUE(rpt_logical_ram_rows().empty());
    EXPECT_TRUE(rpt_lutram_names_seen().empty());
}

}  // namespace rpt_startup_test
