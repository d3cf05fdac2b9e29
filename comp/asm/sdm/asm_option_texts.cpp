/*
 * Turns the texts of settings, hand-off data and placement names into numbers, flags and records.
 * Nothing is kept between calls: what a scanner learns leaves through its return value or its
 * output pointers. Settings go through one reader that collects sign, digits and overflow, and a
 * second step fits the result into 32 bits. Region and sector names use a separate decimal reader
 * that also reports where it stopped, so the next number can be read from there. Word-based texts
 * are first cut into words and then taken in fixed groups, so a word too many or too few shifts
 * the groups after it.
 */
#include "sdm/asm_option_texts.h"

#include <climits>
#include <cstddef>

#include "asm_assert.h"

namespace {

constexpr int32_t INT32_TOP = 2147483647;
// 2147483648 does not fit an int32, so the lowest value is reached by subtracting 1 from
// -2147483647.
constexpr int32_t INT32_BOTTOM = -INT32_TOP - 1;

// Spelled out instead of calling isspace, so the process locale has no influence and a negative
// char is harmless.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

// Starting from the base itself marks "no digit", because the final test wants a value below the
// base. In base 16, 'F' gives 15 and passes, while 'g' gives 16 and becomes -1.
int digit_value(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// A number as the C library's strto* functions read it: blanks, a sign, "0x" in base 16, digits. The
// magnitude saturates; `digits` tells whether any digit was read.
struct C_NUMBER {
    bool negative = false;
    bool digits = false;
    bool overflow = false;
    unsigned long long magnitude = 0;
};

// Applies neither the sign nor a 32-bit limit. The two converters below do that, so signed and
// unsigned settings share this reader.
C_NUMBER read_c_number(std::string_view text, int base) {
    C_NUMBER number;
    size_t at = 0;
    while (at < text.size() && is_c_space(text[at]))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        number.negative = text[at] == '-';
        ++at;
    }
    // The "0x" is skipped just when a hex digit follows. "0x1F" gives 31, but in "0xg" the 0 is
    // the number and reading stops at the x.
    if (base == 16 && at + 2 < text.size() && text[at] == '0' &&
        (text[at + 1] == 'x' || text[at + 1] == 'X') && digit_value(text[at + 2], 16) >= 0)
        at += 2;
    for (; at < text.size(); ++at) {
        const int digit = digit_value(text[at], base);
        if (digit < 0)
            break;
        number.digits = true;
        // After an overflow the remaining digits are passed over and the magnitude is stale, so a
        // converter must test the overflow flag before using it.
        if (number.overflow)
            continue;
        const unsigned long long top = ULLONG_MAX;
        // The limit is tested before multiplying, as the product itself could wrap. In base 10
        // with magnitude 1844674407370955161, digit 5 still fits the 64 bits and digit 6 sets the
        // overflow.
        if (number.magnitude > (top - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            number.overflow = true;
        else
            number.magnitude = number.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return number;
}

// strtoul's value (unsigned long of 64 bits): overflow gives the all-ones value, a sign negates modulo 2^64.
unsigned long long c_unsigned_value(const C_NUMBER& number) {
    // Overflow is tested before the sign, so a negative number that is too long also gives all
    // ones. "-1" gives 2^64 - 1.
    if (number.overflow)
        return ULLONG_MAX;
    return number.negative ? 0ULL - number.magnitude : number.magnitude;
}

// strtol's value (long of 64 bits) clamped to int32.
int32_t c_signed_value_clamped(const C_NUMBER& number) {
    // The negative side reaches one further than the positive: magnitude 2147483648 is still
    // exact. The negation is done in 64 bits because that magnitude has no positive int32.
    if (number.negative)
        return number.overflow || number.magnitude > static_cast<unsigned long long>(INT32_TOP) + 1
                   ? INT32_BOTTOM
                   : static_cast<int32_t>(-static_cast<long long>(number.magnitude));
    return number.overflow || number.magnitude > static_cast<unsigned long long>(INT32_TOP)
               ? INT32_TOP
               : static_cast<int32_t>(number.magnitude);
}

// Words separated by blanks, as an input stream reads them.
std::vector<std::string_view> words_of(std::string_view text) {
    // The words are views into the caller's text, which must outlive them.
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_c_space(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !is_c_space(text[at]))
            ++at;
        // Trailing blanks leave start at the end of the text. Without this test they would add an
        // empty word and upset the pairs and triples counted by the callers.
        if (at > start)
            words.push_back(text.substr(start, at - start));
    }
    return words;
}

// substr cuts the length to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool begins_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

ASM_SDM_PIN_TEXT asm_scan_sdm_pin_text(std::string_view text) {
    ASM_SDM_PIN_TEXT pin;
    // "SDM_IO12" goes through 1 to 12, and "IO7A" ends at 0 because the A resets it. The limit is
    // tested before multiplying, since signed overflow is undefined: 214748364 followed by 7 still
    // fits, followed by 8 it saturates, and further digits keep it there.
    for (const char c : text) {
        pin.ends_in_digit = is_decimal_digit(c);
        if (!pin.ends_in_digit)
            pin.number = 0;
        else if (pin.number > (INT32_TOP - (c - '0')) / 10)
            pin.number = INT32_TOP;
        else
            pin.number = pin.number * 10 + (c - '0');
    }
    pin.names_sdm_io = begins_with(text, "SDM_IO");
    return pin;
}

// "-5 V" gives -5, "abc" gives 0 and "99999999999" gives 2147483647.
int32_t asm_to_int(std::string_view text) {
    const C_NUMBER number = read_c_number(text, 10);
    return number.digits ? c_signed_value_clamped(number) : 0;
}

// A value too wide is clamped, not cut to its low 32 bits: "1FFFFFFFF" gives 4294967295. So does
// "-1", whose 64-bit wrap-around lies beyond 32 bits.
uint32_t asm_jtag_user_code_of_text(std::string_view text) {
    const unsigned long long value = c_unsigned_value(read_c_number(text, 16));
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The signed clamp comes before the cast, so "80000000" becomes 7FFFFFFF hexadecimal, while "-1"
// keeps the pattern FFFFFFFF.
uint32_t asm_slave_address_of_text(std::string_view text) {
    return static_cast<uint32_t>(c_signed_value_clamped(read_c_number(text, 16)));
}

// Digits of separate runs join into one number: "A2_B3" gives slot 23. A name without digits gives
// slot 0.
uint32_t asm_slave_address_slot_of_name(std::string_view name) {
    uint32_t slot = 0;
    for (const char c : name) {
        if (!is_decimal_digit(c))
            continue;
        const uint32_t digit = static_cast<uint32_t>(c - '0');
        slot = slot > (INT32_TOP - digit) / 10 ? INT32_TOP : slot * 10 + digit;
    }
    return slot;
}

ASM_EMIF_MODE asm_scan_emif_text(std::string_view text) {
    ASM_EMIF_MODE mode;
    bool ecc = false;
    int width = 0;  // 0 none, 1 x16, 2 x32, 3 x64
    const std::vector<std::string_view> words = words_of(text);
    // The step is two words whether or not the key is known, so an unknown key takes its value
    // along. In "ECC MODE x16" the word MODE is taken as the ECC value, x16 is left without a
    // partner, and the mode stays 0.
    for (size_t at = 0; at + 1 < words.size(); at += 2) {
        const std::string_view key = words[at];
        const std::string_view value = words[at + 1];
        if (key == "ECC") {
            if (value == "on" || value == "off")
                ecc = value == "on";
            else
                mode.debug_lines.push_back("HPS_OPTION: Warning - Unexpected ECC mode found from EMIF: " +
                                           std::string(value));
        } else if (key == "MODE") {
            if (value == "x16" || value == "x32" || value == "x64")
                width = value == "x16" ? 1 : value == "x32" ? 2 : 3;
            else
                mode.debug_lines.push_back("HPS_OPTION: Warning - Unexpected DDR width found from EMIF: " +
                                           std::string(value));
        } else if (key == "RATE") {
            if (value == "0" || value == "1")
                mode.data_rate = value == "1" ? 1 : 0;
            else
                mode.debug_lines.push_back(
                    "HPS_OPTION: Warning - Unexpected DDR operating data rate found from EMIF: " +
                    std::string(value));
        } else {
            mode.debug_lines.push_back("HPS_OPTION: Warning - Unexpected flag found from EMIF: " +
                                       std::string(key));
        }
    }
    // Rows are the width, columns ECC off and on: x32 with ECC reads row 2, column 1 and gives 8.
    // Looking it up after the loop makes the order of ECC and MODE in the text irrelevant. ECC
    // without a width stays 0.
    static constexpr int32_t ddr_modes[4][2] = {{0, 0}, {1, 2}, {4, 8}, {16, 32}};
    mode.ddr_mode = ddr_modes[width][ecc ? 1 : 0];
    return mode;
}

ASM_HPS_TEXT asm_scan_hps_text(std::string_view text) {
    ASM_HPS_TEXT hps;
    const std::vector<std::string_view> words = words_of(text);
    // Triples are counted from the first word, not from each "SDM". "X SDM DDR 1" forms the triple
    // X, SDM, DDR and thus asks for nothing.
    for (size_t at = 0; at + 2 < words.size(); at += 3) {
        if (words[at] != "SDM")
            continue;
        const std::string_view option = words[at + 1];
        const std::string_view value = words[at + 2];
        if (option == "DDR") {
            // The two flags differ when the text changes its mind: "SDM DDR 1 SDM DDR 0" leaves
            // present false and requested true.
            hps.ddr_present = asm_to_int(value) == 1;
            hps.ddr_requested = hps.ddr_requested || hps.ddr_present;
        } else if (option == "WACH") {
            if (value == "WARM" || value == "COLD" || value == "C_RSU") {
                hps.watchdog = value == "WARM" ? 0 : value == "COLD" ? 1 : 2;
            } else if (!hps.watchdog_illegal) {
                // An illegal word leaves the watchdog value as it was. A legal word later still
                // sets that value but does not clear this flag.
                hps.watchdog_illegal = true;
                hps.illegal_watchdog_word = value;
            }
        }
    }
    return hps;
}

bool asm_check_hps_base_device(int32_t base_family, std::string_view base_device) {
    const std::string lower = lower_case(base_device.substr(0, 3));
    const auto is_one_of = [&lower](std::initializer_list<std::string_view> prefixes) {
        for (const std::string_view prefix : prefixes)
            if (lower == prefix)
                return true;
        return false;
    };
    if (base_family == 28) {
        ASM_ASSERT_TEXT(
            is_one_of({"vt6", "vt8", "vt5"}),
            "(base_device.compare(0,3, \"vt6\") == 0) || (base_device.compare(0,3, \"vt8\") == 0) || "
            "(base_device.compare(0,3, \"vt5\") == 0)");
        return true;
    }
    if (base_family == 48) {
        ASM_ASSERT_TEXT(
            is_one_of({"bk0", "bk1", "bk2", "bk4", "bk5", "bk7"}),
            "(base_device.compare(0,3, \"bk0\") == 0) || (base_device.compare(0,3, \"bk1\") == 0) || "
            "(base_device.compare(0,3, \"bk2\") == 0) || (base_device.compare(0,3, \"bk4\") == 0) || "
            "(base_device.compare(0,3, \"bk5\") == 0) || (base_device.compare(0,3, \"bk7\") == 0)");
        return true;
    }
    // For other families the device text is not looked at, so it may be empty or of any form.
    return false;
}

std::vector<ASM_HPS_DDR_RECORD> asm_hps_sdm_ddr_records(int32_t base_family, std::string_view base_device,
                                                        int32_t ddr_mode) {
    std::vector<ASM_HPS_DDR_RECORD> records;
    // The check comes first because the choices below treat an unknown prefix like "vt6".
    if (!asm_check_hps_base_device(base_family, base_device))
        return records;
    const bool wide = ddr_mode == 16 || ddr_mode == 32;
    if (base_family == 48) {
        const bool narrow = ddr_mode == 1 || ddr_mode == 2 || ddr_mode == 4 || ddr_mode == 8;
        records.push_back({0, narrow ? 2 : wide ? 3 : 0});
        return records;
    }
    const std::string prefix = lower_case(base_device.substr(0, 3));
    // For "vt8" and DDR mode 32 the codes are 65541 and 65540; with mode 4 there is just 65541.
    const int32_t first = prefix == "vt8" ? 5 : prefix == "vt5" ? 2 : 3;
    const int32_t second = prefix == "vt8" ? 4 : prefix == "vt5" ? 1 : 2;
    records.push_back({65536 + first, -1});
    if (wide)
        records.push_back({65536 + second, -1});
    return records;
}

ASM_GPIO_FEATURES asm_scan_gpio_usages(const std::vector<std::string>& usages) {
    static constexpr std::string_view mailbox_prefix = "mailbox feature: ";
    ASM_GPIO_FEATURES features;
    for (const std::string& usage : usages) {
        // The size must exceed the prefix, so a usage made of the bare prefix does not replace a
        // feature text found earlier with an empty one.
        if (usage.size() > mailbox_prefix.size() && begins_with(usage, mailbox_prefix))
            features.mailbox_feature = usage.substr(mailbox_prefix.size());
        else if (begins_with(usage, "USER_RESET"))
            features.user_reset = true;
    }
    return features;
}

bool asm_mailbox_feature_has_abort(std::string_view mailbox_feature) {
    // "abort;" has 6 characters, so a shorter text cannot hold it.
    if (mailbox_feature.size() <= 5)
        return false;
    const size_t at = mailbox_feature.find("abort;");
    // Position 0 is tested first, which keeps at - 1 from running below the start. In "x;abort;"
    // the match is at 2 and the character before it is the ";" that makes it count.
    return at == 0 || (at != std::string_view::npos && mailbox_feature[at - 1] == ';');
}

// ---- placement regions and sector names ----

namespace {

// A decimal integer from `at` as the C library reads one: blanks, a sign, digits; clamped to int32 (overflow
// tells). The position after it goes to `end`; false (end unchanged) without digits.
bool read_decimal(std::string_view text, size_t at, int* value, size_t* end, bool* overflow = nullptr) {
    while (at < text.size() && is_c_space(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const size_t first_digit = at;
    long long magnitude = 0;
    // The magnitude stops growing once it is above int32, which keeps it far inside 64 bits. The
    // position still moves over the whole digit run, so the caller continues after the number and
    // not inside it.
    for (; at < text.size() && is_decimal_digit(text[at]); ++at)
        if (magnitude <= INT32_TOP)
            magnitude = magnitude * 10 + (text[at] - '0');
    // A sign without digits also ends here, before any output is written.
    if (at == first_digit)
        return false;
    // The range is judged after the sign is applied, so "-2147483648" counts as in range and
    // "2147483648" as overflow.
    const long long signed_value = negative ? -magnitude : magnitude;
    if (overflow != nullptr)
        *overflow = signed_value > INT32_TOP || signed_value < INT32_BOTTOM;
    *value = static_cast<int>(signed_value > INT32_TOP      ? INT32_TOP
                              : signed_value < INT32_BOTTOM ? INT32_BOTTOM
                                                            : signed_value);
    *end = at;
    return true;
}

// atoi: the leading number, 0 without one.
int atoi_value(std::string_view text) {
    int value = 0;
    size_t end = 0;
    // The overflow flag is not asked for, so a number that is too large comes back clamped and not
    // as 0.
    return read_decimal(text, 0, &value, &end) ? value : 0;
}

// std::stoi: the leading number; false without one or beyond int32.
bool stoi_value(std::string_view text, int* value) {
    size_t end = 0;
    bool overflow = false;
    int read = 0;
    // An overflow counts as a failure here, and the caller's value is then left untouched.
    if (!read_decimal(text, 0, &read, &end, &overflow) || overflow)
        return false;
    *value = read;
    return true;
}

}  // namespace

int asm_decode_region_coordinate(std::string_view text, char letter, int start, int* out) {
    // The added blank closes a number that ends the text. It also makes the text's own length a
    // valid start position.
    std::string copy(text);
    copy += ' ';
    if (start < 0 || static_cast<size_t>(start) >= copy.size())
        return -1;
    const size_t at = copy.find(letter, static_cast<size_t>(start));
    if (at == std::string::npos)
        return -1;
    // A letter directly followed by a blank encloses an empty text, which reads as 0 and is not a
    // failure.
    const size_t blank = copy.find(' ', at);
    if (blank == std::string::npos || blank > static_cast<size_t>(INT32_TOP))
        return -1;
    *out = atoi_value(std::string_view(copy).substr(at + 1, blank - at - 1));
    return static_cast<int>(blank);
}

bool asm_decode_region(std::string_view text, ASM_REGION_CORNERS* corners) {
    ASM_REGION_CORNERS read;
    // Each search starts at the blank that ended the one before, which is how the second X is told
    // from the first. For "X10 Y20 X30 Y40" the positions are 3, 7, 11 and 15, the last being the
    // added blank. One -1 skips the remaining searches, and the caller's corners stay unchanged.
    int at = asm_decode_region_coordinate(text, 'X', 0, &read.x1);
    if (at >= 0)
        at = asm_decode_region_coordinate(text, 'Y', at, &read.y1);
    if (at >= 0)
        at = asm_decode_region_coordinate(text, 'X', at, &read.x2);
    if (at >= 0)
        at = asm_decode_region_coordinate(text, 'Y', at, &read.y2);
    if (at < 0)
        return false;
    *corners = read;
    return true;
}

bool asm_parse_sector_name(std::string_view name, std::string* prefix, int* x0, int* x1) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < name.size()) {
        const size_t next = name.find('_', at);
        const size_t end = next == std::string_view::npos ? name.size() : next;
        if (end > at) {
            // A fourth non-empty part fails at once; empty parts between, before or after "_"
            // never get here.
            if (parts.size() == 3)
                return false;
            parts.push_back(name.substr(at, end - at));
        }
        at = end + 1;
    }
    int first = 0;
    int second = 0;
    // Both numbers are read into locals first, so a failure leaves all three outputs unchanged.
    // "core_3x_4" passes with 3 and 4, as text after a number is ignored.
    if (parts.size() != 3 || !stoi_value(parts[1], &first) || !stoi_value(parts[2], &second))
        return false;
    *prefix = std::string(parts[0]);
    *x0 = first;
    *x1 = second;
    return true;
}

bool asm_scan_core_sector_name(std::string_view name, ASM_CORE_SECTOR_NAME* sector) {
    constexpr size_t limit = 100;
    const size_t first = name.find('_');
    if (first == std::string_view::npos || first >= limit)
        return false;
    const size_t second = name.find('_', first + 1);
    if (second == std::string_view::npos || second >= limit)
        return false;
    // From here on nothing fails: "core__5" gives a 0 and b 5, and "core_1_2_3" gives b 2 because
    // reading stops at the third "_".
    sector->prefix = std::string(name.substr(0, first));
    sector->a = atoi_value(name.substr(first + 1, second - first - 1));
    sector->b = atoi_value(name.substr(second + 1));
    return true;
}

bool asm_scan_sector_words(std::string_view name, ASM_SECTOR_WORDS* words) {
    std::string text(name);
    for (char& c : text)
        if (c == '_')
            c = ' ';
    size_t at = 0;
    while (at < text.size() && is_c_space(text[at]))
        ++at;
    size_t word_end = at;
    while (word_end < text.size() && !is_c_space(text[word_end]))
        ++word_end;
    if (word_end == at)
        return false;
    ASM_SECTOR_WORDS read;
    read.word = text.substr(at, word_end - at);
    size_t end = 0;
    // The second number is read from where the first one stopped. "core_12" has nothing left there
    // and fails, without touching the caller's words.
    if (!read_decimal(text, word_end, &read.x0, &end) || !read_decimal(text, end, &read.x1, &end))
        return false;
    *words = std::move(read);
    return true;
}

std::vector<std::pair<int, int>> asm_scan_unpowered_hssi_list(std::string_view text) {
    std::vector<std::pair<int, int>> positions;
    const auto separator = [](char c) { return c == ' ' || c == ',' || c == '"'; };
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !separator(text[end]))
            ++end;
        // An empty token arises when just separators were left, and it ends the scan.
        if (end == at)
            break;
        std::string token(text.substr(at, end - at));
        // Moves on before the numbers are read, so that the continue below cannot meet the same
        // token again.
        at = end;
        for (char& c : token)
            if (c == '_')
                c = ' ';
        int x0 = 0;
        int x1 = 0;
        size_t after = 0;
        if (!read_decimal(token, 0, &x0, &after) || !read_decimal(token, after, &x1, &after))
            continue;
        // As unsigned, a negative number becomes huge, so one comparison checks both ends of the
        // range. The text "0_1, 2_0, 3_1" gives (0,1) and (2,0). Duplicates are kept.
        if (static_cast<unsigned>(x0) <= 2 && static_cast<unsigned>(x1) <= 1)
            positions.emplace_back(x0, x1);
    }
    return positions;
}
