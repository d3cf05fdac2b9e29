// The report's feature bytes by user and base family.
#include <gtest/gtest.h>

#include <string>

#include "core/rpt_device_info.h"
#include "testkit.h"

namespace rpt_device_info_test {

// Expected bytes 0..35 (the integer of 24..27 checked apart), written from the family table: U the
// user family, B in set when the base family is 15, 28, 48 or 50. M is the memory INI, S the skew INI.
struct CASE {
    // Family number, cast to DEV_FAMILY_ENUM when the case runs.
    int user;
    // Only membership matters to the table, so the test stands in 48 for true and 70 for false.
    bool base_in_set;
    const char* bytes;  // 36 characters: '0', '1', 'M', 'S', or '.' for the integer's bytes
};

// The two rows of a user family differ only in bytes 4, 19 and 35, which are therefore the ones
// that follow the base family. M and S occur only for users 15, 48 and 50; for 28 and 70 bytes 0
// and 2 stay 0 whatever the settings say.
const CASE k_cases[] = {
    // byte:        0         1         2         3
    //              012345678901234567890123456789012345
    {15, true, "M1S011111111111111111000....11011111"}, {15, false, "M1S001111111111111101000....11011110"},
    {50, true, "M1S011111111111111111000....11011111"}, {50, false, "M1S001111111111111101000....11011110"},
    {48, true, "M1S011111111111111111000....10011111"}, {48, false, "M1S001111111111111101000....10011110"},
    {28, true, "010111111111111111110000....10101101"}, {28, false, "010101111111111111100000....10101100"},
    {70, true, "000110111111111111110000....10100001"}, {70, false, "000100111111111111100000....10100000"},
};

// Adds each byte to '0', so a value other than 0 or 1 shows as another character and fails the
// comparison instead of passing as "set". The loop runs to SIZE, so a record that is not 36 bytes
// long fails too.
std::string render(const RPT_DEVICE_INFO& info) {
    std::string text;
    for (int i = 0; i < RPT_DEVICE_INFO::SIZE; ++i)
        text += i >= 24 && i < 28 ? '.' : static_cast<char>('0' + info.get_byte(i));
    return text;
}

TEST(RptDeviceInfo, BytesFollowTheFamilyTableForEveryUserAndBaseFamily) {
    // Two settings with two states each over ten rows give 40 comparisons.
    for (bool memory : {false, true}) {
        for (bool skew : {true, false}) {
            TK_INI_SCOPE ini;
            ini.set("enable_display_memory_content_report_for_MZ_BK", memory ? "on" : "off");
            ini.set("enable_display_package_skew_compensation_reporting", skew ? "on" : "off");
            for (const CASE& c : k_cases) {
                SCOPED_TRACE(testing::Message() << "U " << c.user << " B in set " << c.base_in_set
                                                << " memory " << memory << " skew " << skew);
                // With memory off and skew on, for example, a row starting "M1S0" becomes "0110".
                std::string expected = c.bytes;
                for (char& ch : expected) {
                    if (ch == 'M')
                        ch = memory ? '1' : '0';
                    else if (ch == 'S')
                        ch = skew ? '1' : '0';
                }
                // A new record for each row, so no byte set for an earlier family can carry over.
                RPT_DEVICE_INFO info;
                info.set_for_families(static_cast<DEV_FAMILY_ENUM>(c.user),
                                      static_cast<DEV_FAMILY_ENUM>(c.base_in_set ? 48 : 70));
                EXPECT_EQ(render(info), expected);
                EXPECT_EQ(info.get_int(), 3);
            }
        }
    }
}

TEST(RptDeviceInfo, ANewRecordHoldsTheIntegerThreeAndFlagThirty) {
    RPT_DEVICE_INFO info;
    // The first character after the dots is byte 28, so the lone 1 is byte 30. The table above has
    // 0 there for users 15, 48 and 50, so set_for_families must also clear bytes and not only set
    // them.
    EXPECT_EQ(render(info), "000000000000000000000000....00100000");
    EXPECT_EQ(info.get_int(), 3);
}

TEST(RptDeviceInfo, TheNamedFlagsFollowTheUserAndBaseFamilies) {
    struct FLAG_CASE {
        int user, base;
        bool transceiver, pll, dpa, lvds, hram;
    };
    // The mixed pairs separate the two sources: user 15 with base 70 has the transceiver, PLL and
    // DPA flags but not LVDS or HRAM, while user 70 with base 50 has just the reverse. User 28
    // shows that DPA is decided apart from the PLL flag.
    const FLAG_CASE cases[] = {
        {15, 70, true, true, true, false, false},    {28, 28, true, true, false, true, true},
        {48, 48, true, true, true, true, true},      {70, 50, false, false, false, true, true},
        {70, 70, false, false, false, false, false},
    };
    for (const FLAG_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << c.user << " base " << c.base);
        RPT_DEVICE_INFO info;
        info.set_for_families(static_cast<DEV_FAMILY_ENUM>(c.user), static_cast<DEV_FAMILY_ENUM>(c.base));
        EXPECT_EQ(info.is_set(RPT_DEVICE_INFO::TRANSCEIVER_TABLES), c.transceiver);
        EXPECT_EQ(info.is_set(RPT_DEVICE_INFO::PLL_REPORT), c.pll);
        EXPECT_EQ(info.is_set(RPT_DEVICE_INFO::DPA), c.dpa);
        EXPECT_EQ(info.is_set(RPT_DEVICE_INFO::LVDS), c.lvds);
        EXPECT_EQ(info.is_set(RPT_DEVICE_INFO::HRAM), c.hram);
    }
}

}  // namespace rpt_device_info_test
