/*
 * Checks number texts in several radices, BIG_TIME values and the case, radix and module path
 * helpers. A BIG_TIME starts from a text with a unit or from raw picoseconds and is read back as
 * picoseconds, text or a delay, so a period and its frequency are two views of one value. The
 * module path is process-wide state that the last test does not put back.
 */
#include <gtest/gtest.h>

#include <string>

#include "core_big.h"
#include "core_gen.h"

namespace core_big_test {

TEST(CoreBig, NumberTextsByRadix) {
    // Digits must be upper case and below the radix, at least one is needed, and the value must
    // fit 64 bits: sixteen F digits are 2^64 - 1 and pass, while 1 with sixteen zeros is 2^64 and
    // fails.
    const struct {
        const char* text;
        int radix;
        bool legal;
    } cases[] = {{"FFFFFFFF", 16, true},
                 {"ffff", 16, false},
                 {"G1", 16, false},
                 {"", 16, false},
                 {"10", 2, true},
                 {"12", 2, false},
                 {"FFFFFFFFFFFFFFFF", 16, true},
                 {"10000000000000000", 16, false}};
    for (const auto& c : cases)
        EXPECT_EQ(big_string_is_legal(c.text, c.radix), c.legal) << c.text;
    std::string out = "kept";
    EXPECT_TRUE(big_radix_conversion("FFFFFFFF", 16, 10, out));
    EXPECT_EQ(out, "4294967295");
    EXPECT_TRUE(big_radix_conversion("5", 10, 2, out));
    EXPECT_EQ(out, "101");
    // A refused text must leave the output alone, so the "101" of the previous conversion is still
    // there.
    EXPECT_FALSE(big_radix_conversion("G", 16, 10, out));
    EXPECT_EQ(out, "101");
}

TEST(CoreBig, TimesAndFrequenciesDivideAndRender) {
    const BIG_TIME clock("100", "MHz", true);
    EXPECT_EQ(clock.get_raw_ps(), 10000U);
    EXPECT_EQ(clock.to_string(2), "100.00 MHz");
    // Dividing a frequency lengthens its period: 10000 ps becomes 40000 ps, which is 25 MHz.
    EXPECT_EQ((clock / 4).to_string(2), "25.00 MHz");
    EXPECT_EQ((BIG_TIME("80", "MHz", true) / 4).to_string(2), "20.00 MHz");
    EXPECT_EQ((clock / 0).to_string(2), "--");
    // The exact result is 1.25 ns, and this tie is rendered as 1.2, not 1.3.
    EXPECT_EQ((BIG_TIME("2.5", "ns", false) / 2).to_string(1), "1.2 ns");
    EXPECT_EQ(BIG_TIME("3", "us", false).to_string(0), "3 us");
    EXPECT_FALSE(BIG_TIME("1", "parsecs", false).has_value());
    EXPECT_EQ(BIG_TIME().to_string(2), "--");
}

TEST(CoreBig, RatesWithoutUnitAndTimingDelays) {
    // A period written in MHz is its frequency; the unit text is left off.
    EXPECT_EQ(BIG_TIME::from_raw_ps(1250).to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true), "800");
    EXPECT_EQ(BIG_TIME::from_raw_ps(3000).to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true), "333.3");
    EXPECT_EQ(BIG_TIME("400", "MHz", true).to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true), "400");
    EXPECT_EQ(BIG_TIME().to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true), "--");
    // A zero period has no finite frequency, so it renders like a value that was never set.
    EXPECT_EQ(BIG_TIME::from_raw_ps(0).to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true), "--");
    EXPECT_EQ(BIG_TIME::from_raw_ps(500).convert_to_tsm_delay(), 500);
    EXPECT_EQ(BIG_TIME("400", "MHz", true).convert_to_tsm_delay(), 2500);
    EXPECT_EQ(BIG_TIME().convert_to_tsm_delay(), 0);
    // 2^40 ps does not fit the 32-bit range, so the delay stops at the largest int instead of
    // wrapping.
    EXPECT_EQ(BIG_TIME::from_raw_ps(uint64_t{1} << 40).convert_to_tsm_delay(), 2147483647);
}

TEST(CoreBig, CaseAndRadixTextsOfTheGeneralLibrary) {
    EXPECT_EQ(gen_toupper("a/b.Xml"), "A/B.XML");
    EXPECT_EQ(gen_tolower("A/B.Xml"), "a/b.xml");
    EXPECT_EQ(gen_itoa(5, 2), "101");
    EXPECT_EQ(gen_itoa(0xFFFFFFFFLL, 2), std::string(32, '1'));
    EXPECT_EQ(gen_itoa(-255, 16), "-ff");
    EXPECT_EQ(gen_itoa(1, 40), "");
    gen_set_module_path("/opt/x");
    EXPECT_EQ(gen_get_module_path(), "/opt/x/");
    gen_set_module_path("");
    EXPECT_EQ(gen_get_module_path().back(), '/');
}

}  // namespace core_big_test
