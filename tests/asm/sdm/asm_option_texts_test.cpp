/*
 * Pins down the scanners that turn setting texts into numbers, flags and records for the SDM
 * options. Nearly every test walks a table of inputs and expected results, and the three plain
 * number readers are also compared with std::stoi, strtoul and strtol. Malformed text mostly gives
 * a default, a saturated value or a false return, while an unexpected base device raises an
 * internal error. The last test replays the fuzz target's seed files and then mutated copies of
 * them, so it needs the seed folder in the source tree.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../fuzz/asm_option_text_fuzz.h"
#include "fuzz_seed_mutation.h"
#include "sdm/asm_option_texts.h"
#include "testkit.h"

namespace asm_option_texts_test {

// Too large for a signed 64-bit integer but still within an unsigned one. Written twice in a row,
// or read as hexadecimal, it exceeds 64 bits altogether.
const std::string k_twenty_digits = "12345678901234567890";

struct PIN_CASE {
    std::string text;
    int32_t number;
    bool ends_in_digit;
    bool names_sdm_io;
};

TEST(AsmOptionTexts, PinTextKeepsTheLastDigitRunAndSaturates) {
    // The digit run has to end the text: "SDM_IO1X" gives 0 despite its 1, and "12X34" gives 34
    // because the later run replaces the earlier. The name flag is independent of the number and
    // sensitive to case, so "sdm_io5" yields 5 without naming a pin.
    const std::vector<PIN_CASE> cases = {
        {"SDM_IO5", 5, true, true},
        {"SDM_IO16", 16, true, true},
        {"SDM_IO17", 17, true, true},
        {"SDM_IO1X", 0, false, true},
        {"", 0, false, false},
        {"SDM_IO", 0, false, true},
        {"12X34", 34, true, false},
        {"SDM_IO007", 7, true, true},
        {"SDM_IO2147483647", 2147483647, true, true},
        // Runs beyond int32 stay at its top instead of wrapping to a small or negative pin.
        {"SDM_IO2147483648", 2147483647, true, true},
        {"SDM_IO4294967301", 2147483647, true, true},
        {"SDM_IO" + k_twenty_digits, 2147483647, true, true},
        {k_twenty_digits + "x5", 5, true, false},
        {"sdm_io5", 5, true, false},
    };
    // 4294967301 is 2^32 + 5, so a 32-bit wrap would pass it off as pin 5. The row with "x5" after
    // twenty digits shows that saturation in one run does not carry over into the next.
    for (const PIN_CASE& c : cases) {
        const ASM_SDM_PIN_TEXT pin = asm_scan_sdm_pin_text(c.text);
        EXPECT_EQ(pin.number, c.number) << c.text;
        EXPECT_EQ(pin.ends_in_digit, c.ends_in_digit) << c.text;
        EXPECT_EQ(pin.names_sdm_io, c.names_sdm_io) << c.text;
    }
}

// std::stoi's value, with 0 for a text it refuses and the int32 limit it exceeds.
int32_t stoi_reference(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        // The exception does not say which limit was passed, so the sign is taken from the text: a
        // minus before the first digit means the lower limit. "-99999999999" has it at position 0,
        // ahead of the digit at 1, and gives INT32_MIN.
        return text.find('-') != std::string::npos && text.find('-') < text.find_first_of("0123456789")
                   ? INT32_MIN
                   : INT32_MAX;
    }
}

TEST(AsmOptionTexts, ToIntReadsLikeStoiWithoutThrowing) {
    // Leading whitespace and one sign are accepted, but the sign must touch the digits, so "- 5"
    // gives 0. Reading is decimal only: "0x10" stops at the x and gives 0.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"", 0},
        {"12", 12},
        {"  -7x", -7},
        {"+5", 5},
        {" \t\n42", 42},
        {"abc", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", INT32_MIN},
        {k_twenty_digits + k_twenty_digits, 2147483647},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(asm_to_int(text), value) << text;
        // The same input is held against the library as well, so a wrong expectation in the table
        // shows up as a disagreement between the two checks.
        EXPECT_EQ(asm_to_int(text), stoi_reference(text)) << text;
    }
}

TEST(AsmOptionTexts, JtagUserCodeReadsLikeStrtoulBase16) {
    // A minus is applied in unsigned long before the clamp. With 64 bits, "-1" becomes 2^64 - 1
    // and is cut to 4294967295, while "-FFFFFFFFFFFFFFFF" becomes 1 and passes unchanged. That
    // last row needs a 64-bit unsigned long.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"0x1f", 31},
        {"1F", 31},
        {"", 0},
        {"123456789", 4294967295U},
        {"  0X10", 16},
        {"ffffffff", 4294967295U},
        {"100000000", 4294967295U},
        {"-1", 4294967295U},
        {"-FFFFFFFFFFFFFFFF", 1},
        {k_twenty_digits, 4294967295U},
        {"zz", 0},
        {"0x", 0},
        {"0xg", 0},
        {"1fz3", 31},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(asm_jtag_user_code_of_text(text), value) << text;
        const unsigned long reference = std::strtoul(text.c_str(), nullptr, 16);
        EXPECT_EQ(asm_jtag_user_code_of_text(text), reference > UINT32_MAX ? UINT32_MAX : reference) << text;
    }
}

TEST(AsmOptionTexts, SlaveAddressReadsLikeStrtolBase16Clamped) {
    // Here the clamp is to the signed range, unlike the user code above. "80000000" is 2^31, one
    // too many, and becomes 0x7FFFFFFF, while "-80000000" just fits and appears as 0x80000000.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"3F", 0x3F},
        {"0x3f", 0x3F},
        {"", 0},
        {"-1", 0xFFFFFFFFU},
        {"7fffffff", 0x7FFFFFFFU},
        {"80000000", 0x7FFFFFFFU},
        {"-80000000", 0x80000000U},
        {"-80000001", 0x80000000U},
        {k_twenty_digits, 0x7FFFFFFFU},
        {"zz", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(asm_slave_address_of_text(text), value) << text;
        const long reference = std::strtol(text.c_str(), nullptr, 16);
        const long clamped = reference > INT32_MAX   ? INT32_MAX
                             : reference < INT32_MIN ? INT32_MIN
                                                     : reference;
        // Converting a negative value to uint32_t works modulo 2^32, which is how -1 becomes
        // 0xFFFFFFFF.
        EXPECT_EQ(asm_slave_address_of_text(text), static_cast<uint32_t>(clamped)) << text;
    }
}

TEST(AsmOptionTexts, SlaveAddressSlotIsTheDigitsOfTheName) {
    // All digits of the name are joined, not just the last run: "A1B2" gives 12, where the pin
    // scanner would take 2. A name without digits gives 0, the same as device 0, so slot 0 does
    // not prove that the name held a number.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"PWRMGT_SLAVE_DEVICE0_ADDRESS", 0},
        {"PWRMGT_SLAVE_DEVICE7_ADDRESS", 7},
        {"A1B2", 12},
        {"", 0},
        {"NO_DIGITS", 0},
        {"X" + k_twenty_digits, 2147483647},
    };
    for (const auto& [name, slot] : cases)
        EXPECT_EQ(asm_slave_address_slot_of_name(name), slot) << name;
}

struct EMIF_CASE {
    std::string text;
    int32_t ddr_mode;
    int32_t data_rate;
    // The scanner returns its warnings as text. The whole list is compared, so a missing, extra or
    // reordered line fails.
    std::vector<std::string> debug_lines;
};

TEST(AsmOptionTexts, EmifPairsGiveDdrModeAndRate) {
    const std::string width = "HPS_OPTION: Warning - Unexpected DDR width found from EMIF: ";
    // Width and ECC together pick the mode: x16 gives 1, x32 gives 4, x64 gives 16, and ECC
    // doubles each. They are combined after all pairs are read, so "ECC on MODE x64" still gives
    // 32. Later pairs override earlier ones, except that an unknown width only warns: "MODE x32
    // MODE x128" stays at 4. ECC without a width gives 0.
    const std::vector<EMIF_CASE> cases = {
        {"", 0, 0, {}},
        {"MODE x32 ECC on RATE 1", 8, 1, {}},
        {"ECC on", 0, 0, {}},
        {"MODE x128", 0, 0, {width + "x128"}},
        {"MODE x16", 1, 0, {}},
        {"MODE x16 ECC on", 2, 0, {}},
        {"MODE x32", 4, 0, {}},
        {"\tMODE  x64\n", 16, 0, {}},
        {"ECC on MODE x64", 32, 0, {}},
        {"MODE x16 ECC on ECC off", 1, 0, {}},
        {"MODE x32 MODE x128", 4, 0, {width + "x128"}},
        {"RATE 1 RATE 0", 0, 0, {}},
        {"MODE x16 RATE", 1, 0, {}},
        {"ECC ON mode x16 RATE 2",
         0,
         0,
         {"HPS_OPTION: Warning - Unexpected ECC mode found from EMIF: ON",
          "HPS_OPTION: Warning - Unexpected flag found from EMIF: mode",
          "HPS_OPTION: Warning - Unexpected DDR operating data rate found from EMIF: 2"}},
    };
    for (const EMIF_CASE& c : cases) {
        // Words are consumed in pairs even when the key is unknown. In "ECC ON mode x16 RATE 2"
        // the lower-case key uses up x16, so RATE is still seen as a key. A key left without a
        // value at the end, as in "MODE x16 RATE", is dropped without a warning.
        const ASM_EMIF_MODE mode = asm_scan_emif_text(c.text);
        EXPECT_EQ(mode.ddr_mode, c.ddr_mode) << c.text;
        EXPECT_EQ(mode.data_rate, c.data_rate) << c.text;
        EXPECT_EQ(mode.debug_lines, c.debug_lines) << c.text;
    }
}

struct HPS_CASE {
    std::string text;
    // Present follows the last DDR entry, while requested stays true once any entry asked for it:
    // "SDM DDR 1 SDM DDR 0" gives false and true.
    bool ddr_present;
    bool ddr_requested;
    // WARM gives 0, COLD gives 1 and C_RSU gives 2. With no entry or an unknown word the value is
    // 1, so it cannot be told from COLD by the number alone.
    int32_t watchdog;
    std::string illegal_word;  // "" when every watchdog word is known
};

TEST(AsmOptionTexts, HpsTriplesGiveDdrAndWatchdog) {
    // Words are taken strictly in threes. The extra X in "X SDM WACH C_RSU" shifts the grouping,
    // so C_RSU is left over and ignored. A triple that does not begin with SDM is skipped, even
    // with a bad watchdog word, and of several bad words the first is kept.
    const std::vector<HPS_CASE> cases = {
        {"", false, false, 1, ""},
        {"SDM WACH C_RSU", false, false, 2, ""},
        {"SDM WACH WARM", false, false, 0, ""},
        {"SDM WACH WARM SDM WACH COLD", false, false, 1, ""},
        {"SDM WACH HOT", false, false, 1, "HOT"},
        {"SDM WACH HOT SDM WACH cold", false, false, 1, "HOT"},
        {"SDM DDR 1", true, true, 1, ""},
        {"SDM DDR 1 SDM DDR 0", false, true, 1, ""},
        {"SDM DDR 1abc", true, true, 1, ""},
        {"SDM DDR +1 HPS WACH HOT", true, true, 1, ""},
        {"SDM DDR 2", false, false, 1, ""},
        {"X SDM WACH C_RSU", false, false, 1, ""},
        {"SDM WACH", false, false, 1, ""},
        {"SDM\nDDR\t1 SDM WACH C_RSU", true, true, 2, ""},
    };
    for (const HPS_CASE& c : cases) {
        const ASM_HPS_TEXT hps = asm_scan_hps_text(c.text);
        EXPECT_EQ(hps.ddr_present, c.ddr_present) << c.text;
        EXPECT_EQ(hps.ddr_requested, c.ddr_requested) << c.text;
        EXPECT_EQ(hps.watchdog, c.watchdog) << c.text;
        EXPECT_EQ(hps.watchdog_illegal, !c.illegal_word.empty()) << c.text;
        EXPECT_EQ(hps.illegal_watchdog_word, c.illegal_word) << c.text;
    }
}

struct DDR_CASE {
    int32_t family;
    std::string device;
    int32_t ddr_mode;
    std::vector<ASM_HPS_DDR_RECORD> records;
};

TEST(AsmOptionTexts, HpsDdrRecordsFollowFamilyDeviceAndMode) {
    // For family 28 the device prefix picks the first number, and modes 16 and 32, the ones the
    // EMIF table gives for x64, add a second record one lower: 65541, then 65540. Family 48 has
    // one record whatever the mode, with the prefix deciding its second number. Another family
    // gives an empty list.
    const std::vector<DDR_CASE> cases = {
        {28, "vt8dx1", 16, {{65541, -1}, {65540, -1}}},
        {28, "VT8DX1", 32, {{65541, -1}, {65540, -1}}},
        {28, "vt8dx1", 8, {{65541, -1}}},
        {28, "vt5sx2", 1, {{65538, -1}}},
        {28, "vt5sx2", 16, {{65538, -1}, {65537, -1}}},
        {28, "vt6gx", 32, {{65539, -1}, {65538, -1}}},
        {48, "bk1ax", 8, {{0, 2}}},
        {48, "bk1ax", 1, {{0, 2}}},
        {48, "bk7", 32, {{0, 3}}},
        {48, "bk0", 0, {{0, 0}}},
        {12, "anything", 16, {}},
    };
    for (const DDR_CASE& c : cases)
        EXPECT_EQ(asm_hps_sdm_ddr_records(c.family, c.device, c.ddr_mode), c.records) << c.family << c.device;
    // The three prefix letters are enough for a match. For family 12 the answer is false without
    // an internal error, so the prefix rule applies only to families that have one.
    EXPECT_TRUE(asm_check_hps_base_device(28, "vt6"));
    EXPECT_FALSE(asm_check_hps_base_device(12, ""));
}

TEST(AsmOptionTexts, HpsBaseDeviceOutsideTheFamilyPrefixesIsAnInternalError) {
    // The expected text is the failing condition character for character, including its uneven
    // spacing. Reformatting that condition in the scanner breaks this test.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_hps_sdm_ddr_records(48, "bk3mx", 8)),
              "(base_device.compare(0,3, \"bk0\") == 0) || (base_device.compare(0,3, \"bk1\") == 0) || "
              "(base_device.compare(0,3, \"bk2\") == 0) || (base_device.compare(0,3, \"bk4\") == 0) || "
              "(base_device.compare(0,3, \"bk5\") == 0) || (base_device.compare(0,3, \"bk7\") == 0)");
    // "vt" is shorter than the prefix. compare(0,3, ...) then looks at the two letters there are
    // and finds them unequal, so the result is the internal error and not an out_of_range
    // exception.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_check_hps_base_device(28, "vt")),
              "(base_device.compare(0,3, \"vt6\") == 0) || (base_device.compare(0,3, \"vt8\") == 0) || "
              "(base_device.compare(0,3, \"vt5\") == 0)");
}

struct GPIO_CASE {
    std::vector<std::string> usages;
    std::string mailbox_feature;
    bool user_reset;
    bool mailbox_abort;
};

TEST(AsmOptionTexts, GpioUsagesGiveMailboxFeatureAndUserReset) {
    // A later mailbox usage replaces an earlier one, so abort is gone once "reset;" follows. Abort
    // needs its semicolon and must not be the tail of a longer word; "xabort;abort;" gives false
    // even though a separate entry follows. USER_RESET counts as a prefix, and both texts are
    // case-sensitive.
    const std::vector<GPIO_CASE> cases = {
        {{}, "", false, false},
        {{"mailbox feature: reset;abort;"}, "reset;abort;", false, true},
        {{"mailbox feature: xabort;"}, "xabort;", false, false},
        {{"mailbox feature: xabort;abort;"}, "xabort;abort;", false, false},
        {{"mailbox feature: abort;"}, "abort;", false, true},
        {{"mailbox feature: abort"}, "abort", false, false},
        {{"mailbox feature: "}, "", false, false},
        // A bare prefix after a usage leaves the earlier text.
        {{"mailbox feature: abort;", "mailbox feature: "}, "abort;", false, true},
        {{"USER_RESET_RELEASE"}, "", true, false},
        {{"mailbox feature: abort;", "USER_RESET", "mailbox feature: reset;"}, "reset;", true, false},
        {{"user_reset", "Mailbox feature: abort;"}, "", false, false},
    };
    for (const GPIO_CASE& c : cases) {
        const ASM_GPIO_FEATURES features = asm_scan_gpio_usages(c.usages);
        EXPECT_EQ(features.mailbox_feature, c.mailbox_feature) << c.mailbox_feature;
        EXPECT_EQ(features.user_reset, c.user_reset) << c.mailbox_feature;
        // Abort is looked up in the scanner's own output, so this also checks that the two
        // functions fit together.
        EXPECT_EQ(asm_mailbox_feature_has_abort(features.mailbox_feature), c.mailbox_abort)
            << c.mailbox_feature;
    }
}

// ---- placement regions and sector names ----

TEST(AsmOptionTexts, RegionsAreReadCornerByCorner) {
    struct CASE {
        const char* text;
        bool decoded;
        ASM_REGION_CORNERS corners;
    };
    // Four blank-separated words must start with X, Y, X and Y in upper case. The number behind
    // each letter is read leniently: "Xa" gives 0 and X99999999999 saturates. Text after the
    // fourth word is ignored.
    const CASE cases[] = {
        {"X1 Y1 X3 Y2", true, {1, 1, 3, 2}},
        {"X10 Y20 X30 Y40 trailing", true, {10, 20, 30, 40}},
        {"  X1  Y1  X3  Y2", true, {1, 1, 3, 2}},
        {"Xa Y-1 X99999999999 Y4", true, {0, -1, 2147483647, 4}},
        {"X1 Y1 X3", false, {}},
        {"x1 y1 x3 y2", false, {}},
        {"X1Y1X3Y2", false, {}},
        {"", false, {}},
    };
    for (const CASE& c : cases) {
        // The corners start at -1 so that a write on refusal is noticed. "X1 Y1 X3" is the telling
        // row: its first words are fine, yet x1 must stay -1, so results may be stored only after
        // all four are read.
        ASM_REGION_CORNERS corners{-1, -1, -1, -1};
        EXPECT_EQ(asm_decode_region(c.text, &corners), c.decoded) << c.text;
        if (c.decoded) {
            EXPECT_EQ(corners.x1, c.corners.x1) << c.text;
            EXPECT_EQ(corners.y1, c.corners.y1) << c.text;
            EXPECT_EQ(corners.x2, c.corners.x2) << c.text;
            EXPECT_EQ(corners.y2, c.corners.y2) << c.text;
        } else {
            EXPECT_EQ(corners.x1, -1) << c.text;
        }
    }
}

TEST(AsmOptionTexts, SectorNamesAreSplitAtRunsOfSeparators) {
    struct CASE {
        const char* name;
        bool parsed;
        const char* prefix;
        int x0;
        int x1;
    };
    // Runs of underscores count as one separator and those at the ends are dropped, after which
    // exactly three parts must remain. A number may have a tail, as in "3abc", but one beyond int
    // is refused here, not saturated. The minimum is written as -2147483647 - 1 because 2147483648
    // does not fit an int literal.
    const CASE cases[] = {
        {"core_3_4", true, "core", 3, 4},
        {"_CORE__3___4_", true, "CORE", 3, 4},
        {"CORE_ 3_-4", true, "CORE", 3, -4},
        {"CORE_3abc_4", true, "CORE", 3, 4},
        {"CORE_3", false, "", 0, 0},
        {"CORE_3_4_5", false, "", 0, 0},
        {"CORE_x_4", false, "", 0, 0},
        {"CORE_3_2147483648", false, "", 0, 0},
        {"CORE_3_-2147483648", true, "CORE", 3, -2147483647 - 1},
    };
    for (const CASE& c : cases) {
        std::string prefix;
        int x0 = 0;
        int x1 = 0;
        EXPECT_EQ(asm_parse_sector_name(c.name, &prefix, &x0, &x1), c.parsed) << c.name;
        if (c.parsed) {
            EXPECT_EQ(prefix, c.prefix) << c.name;
            EXPECT_EQ(x0, c.x0) << c.name;
            EXPECT_EQ(x1, c.x1) << c.name;
        }
    }
}

TEST(AsmOptionTexts, DeviceSectorNamesAreAWordAndTwoNumbersOfAnyLength) {
    struct CASE {
        std::string name;
        bool read;
        std::string word;
        int x0;
        int x1;
    };
    // Looser than asm_parse_sector_name about what follows the second number ("_z1234x" is
    // ignored) but stricter about the numbers themselves: "1x" is refused. The 3000-letter word
    // would overrun or be cut by a small fixed buffer.
    const CASE cases[] = {
        {"HSSI_1_0_z1234x", true, "HSSI", 1, 0},
        {"HSSI_2_1", true, "HSSI", 2, 1},
        {"core_3_4", true, "core", 3, 4},
        {std::string(3000, 'H') + "_7_8", true, std::string(3000, 'H'), 7, 8},
        {"HSSI_X_0", false, "", 0, 0},
        {"HSSI_1x_0", false, "", 0, 0},
        {"HSSI_1", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const CASE& c : cases) {
        ASM_SECTOR_WORDS words;
        // The name is shortened to 40 characters so that a failure on the long row stays readable.
        EXPECT_EQ(asm_scan_sector_words(c.name, &words), c.read) << c.name.substr(0, 40);
        if (c.read) {
            EXPECT_EQ(words.word, c.word);
            EXPECT_EQ(words.x0, c.x0);
            EXPECT_EQ(words.x1, c.x1);
        }
    }
}

TEST(AsmOptionTexts, TheUnpoweredTileListKeepsWellFormedPositionsOnly) {
    using LIST = std::vector<std::pair<int, int>>;
    // Entries may be quoted and separated by commas or blanks. Being two numbers is not enough:
    // 3_1 and -1_0 are dropped here and 2_2 below, while 2_1 is kept.
    EXPECT_EQ(asm_scan_unpowered_hssi_list("\"0_0\",3_1,-1_0"), (LIST{{0, 0}}));
    EXPECT_EQ(asm_scan_unpowered_hssi_list("1_0,2_1"), (LIST{{1, 0}, {2, 1}}));
    EXPECT_EQ(asm_scan_unpowered_hssi_list(" ,\"2_2 0_ 1x_1 1_1x\" "), (LIST{{1, 1}}));
    EXPECT_EQ(asm_scan_unpowered_hssi_list(""), LIST{});
    // 4294967296 and 4294967297 are 2^32 and 2^32 + 1. Wrapped to 32 bits they would turn into the
    // ordinary positions 0_0 and 0_1, so they must be dropped.
    EXPECT_EQ(asm_scan_unpowered_hssi_list("4294967296_0,0_4294967297"), LIST{});
}

// Runs one input of the fuzz target; an internal error is a refusal, as there.
bool fuzz_input_holds(const std::string& bytes) {
    try {
        return asm_option_text_fuzz::run_one(bytes);
    } catch (const TK_INTERNAL_ERROR&) {
        return true;
    }
}

// The fuzz target's seeds replayed with seeded random mutations: no crash, no sanitizer report, no broken
// result.
TEST(AsmOptionTextFuzz, MutatedSeedsKeepEveryScannersPromise) {
    // Four steps up from this source file lead to the root of the tree. Moving the file to another
    // depth, or compiling it with a path that does not resolve at run time, leaves the folder
    // unfound.
    const std::filesystem::path seed_folder =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "fuzz" /
        "seeds" / "asm_option_text";
    std::vector<std::string> seeds;
    // With the error code a missing folder gives an empty loop, not an exception, and the size
    // check below then reports the path.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(seed_folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EXPECT_TRUE(fuzz_input_holds(seeds.back())) << entry.path();
    }
    // Without this floor an empty or half-filled folder would pass almost unnoticed. The mutations
    // below also need seeds to start from.
    ASSERT_GE(seeds.size(), 20u) << seed_folder;
    // The fixed seed repeats the same random sequence on every run. Directory order is
    // unspecified, though, so a given round may start from a different file on another machine.
    std::mt19937 random(7731);
    // Digits, hex letters, signs, blanks and the letters of words such as SDM and WACH are
    // characters the scanners react to, so changed bytes often still form tokens.
    const std::string alphabet = "0123456789aAfFxX;: -+\t\nSDMWACHRTEOD_";
    const FUZZ_SEED_MUTATION how{alphabet, 24, 6, false};
    for (size_t round = 0; round < 20000; ++round) {
        const std::string bytes = fuzz_mutate_seed(seeds, round, random, how);
        // The generator runs on from round to round, so a round number alone does not reproduce an
        // input. The message therefore carries the bytes, and the test stops at the first failure.
        ASSERT_TRUE(fuzz_input_holds(bytes)) << "round " << round << ": " << bytes;
    }
}

}  // namespace asm_option_texts_test
