/*
 * Converts digit strings between radixes and keeps times and frequencies as one 64-bit count of
 * picoseconds. A frequency is stored as its period, so arithmetic works on periods and the text
 * methods turn the period back into hertz. The numeric conversion goes through a 64-bit value,
 * while the one taking enums maps digits directly and so has no length limit. Texts that cannot be
 * read give a failure result or an invalid BIG_TIME, whose text is "--".
 */
#include "core_big.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // 99 is above the highest radix of 36, so parse refuses the character with its ordinary digit
    // check. Lower-case letters end here too.
    return 99;
}

// Accumulates the digits from the left. On failure value may hold a partial number, so callers use
// it only after true.
bool parse(const std::string& text, int radix, uint64_t& value) {
    if (text.empty() || radix < 2 || radix > 36)
        return false;
    value = 0;
    for (char c : text) {
        const int d = digit_value(c);
        if (d >= radix)
            return false;
        // Tests for overflow before multiplying, since an unsigned product would wrap unnoticed.
        // In radix 10, 1844674407370955161 may still take the digit 5, which gives the 64-bit
        // maximum, but not 6.
        if (value >
            (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix))
            return false;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    }
    return true;
}

struct UNIT {
    const char* name;
    double scale;  // picoseconds per unit, or hertz per unit for frequencies
};
const UNIT k_time_units[] = {{"s", 1e12}, {"ms", 1e9}, {"us", 1e6}, {"ns", 1e3}, {"ps", 1}};
const UNIT k_frequency_units[] = {{"GHz", 1e9}, {"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1}};

}  // namespace

bool big_string_is_legal(const std::string& text, int radix) {
    uint64_t value = 0;
    return parse(text, radix, value);
}

// Drops leading zeros and leaves result untouched on failure. "255" from 10 to 16 gives remainder
// 15, then 15 again, so "FF".
bool big_radix_conversion(const std::string& text, int from, int to, std::string& result) {
    uint64_t value = 0;
    if (!parse(text, from, value) || to < 2 || to > 36)
        return false;
    std::string out;
    // The body runs once even for zero, so the result is "0" and not an empty text.
    do {
        const int d = static_cast<int>(value % static_cast<uint64_t>(to));
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        value /= static_cast<uint64_t>(to);
    } while (value != 0);
    result = out;
    return true;
}

// Pads with zeros up to width, counted in bits, but does not shorten a longer text. result is
// written only on success.
BIG_CONVERT_RESULT big_radix_conversion(const std::string& text, BIG_RADIX_VALUE_ENUM from,
                                        BIG_RADIX_VALUE_ENUM to, size_t width, std::string& result) {
    if (text.empty())
        return BIG_CONVERT_ILLEGAL_DIGIT;
    if (from == BIG_RADIX_VALUE_BINARY && to == BIG_RADIX_VALUE_HEX) {
        // Both sizes round up to whole hex digits, and the larger wins so that each input bit has
        // a place. "101101" with width 8 needs 2 digits.
        const size_t digits = std::max((width + 3) / 4, (text.size() + 3) / 4);
        std::string out(digits, '0');
        size_t at = text.size();
        // Groups bits from the right, because a short group belongs at the left end. "101101"
        // gives 1101 = D, then 10 = 2, so "2D"; digits not reached keep their '0'.
        for (size_t d = digits; d-- > 0 && at > 0;) {
            int value = 0;
            for (int shift = 0; shift < 4 && at > 0; ++shift) {
                const char c = text[--at];
                if (c != '0' && c != '1')
                    return BIG_CONVERT_ILLEGAL_DIGIT;
                value |= (c - '0') << shift;
            }
            out[d] = "0123456789ABCDEF"[value];
        }
        result = std::move(out);
        return BIG_CONVERT_OK;
    }
    if (from == BIG_RADIX_VALUE_HEX && to == BIG_RADIX_VALUE_BINARY) {
        std::string out;
        out.reserve(std::max(width, text.size() * 4));
        for (const char c : text) {
            int value = -1;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            if (value < 0)
                return BIG_CONVERT_ILLEGAL_DIGIT;
            for (int shift = 3; shift >= 0; --shift)
                out += ((value >> shift) & 1) != 0 ? '1' : '0';
        }
        // "2D" with width 10 expands to 00101101 and gets two more zeros in front.
        if (out.size() < width)
            out.insert(0, width - out.size(), '0');
        result = std::move(out);
        return BIG_CONVERT_OK;
    }
    return BIG_CONVERT_UNSUPPORTED_RADIX;
}

BIG_TIME::BIG_TIME(const std::string& value, const std::string& unit, bool is_frequency)
    : m_frequency(is_frequency) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The whole text must be a number, so "5ns" in value is refused. Writing !(number > 0) also
    // catches NaN, which a test for number <= 0 would let through.
    if (value.empty() || *end != '\0' || !(number > 0) || !std::isfinite(number))
        return;
    // Stays -1 when no unit name matches. Names are case-sensitive: "kHz" is known here, "KHz" is
    // not.
    double ps = -1;
    if (is_frequency) {
        for (const UNIT& u : k_frequency_units)
            if (unit == u.name)
                ps = 1e12 / (number * u.scale);
    } else {
        for (const UNIT& u : k_time_units)
            if (unit == u.name)
                ps = number * u.scale;
    }
    if (ps < 0 || ps > 1.8e19)
        return;
    m_ps = static_cast<uint64_t>(std::llround(ps));
    m_valid = true;
}

// Takes the count as it is; for a frequency ps is the period, not hertz. A zero period is accepted
// here but prints as "--".
BIG_TIME BIG_TIME::from_raw_ps(uint64_t ps, bool is_frequency) {
    BIG_TIME t;
    t.m_ps = ps;
    t.m_frequency = is_frequency;
    t.m_valid = true;
    return t;
}

// Zero and negative divisors give an invalid result.
BIG_TIME BIG_TIME::operator/(int64_t divisor) const {
    BIG_TIME t = *this;
    if (!m_valid || divisor <= 0) {
        t.m_valid = false;
        return t;
    }
    const auto n = static_cast<uint64_t>(divisor);
    // Dividing a frequency lengthens its period: 200 MHz / 2 turns 5000 ps into 10000 ps, which is
    // 100 MHz. A product beyond 64 bits becomes invalid. Times use integer division, so 5 ps / 2
    // is 2 ps.
    if (m_frequency) {
        if (m_ps > std::numeric_limits<uint64_t>::max() / n)
            t.m_valid = false;
        else
            t.m_ps = m_ps * n;
    } else {
        t.m_ps = m_ps / n;
    }
    return t;
}

std::string BIG_TIME::to_string(int decimals) const {
    if (!m_valid || (m_frequency && m_ps == 0))
        return "--";
    if (decimals < 0)
        decimals = 0;
    const UNIT* units = m_frequency ? k_frequency_units : k_time_units;
    const size_t count = m_frequency ? std::size(k_frequency_units) : std::size(k_time_units);
    const double amount = m_frequency ? 1e12 / static_cast<double>(m_ps) : static_cast<double>(m_ps);
    // The smallest unit is the fallback for amounts below every scale, such as a time of 0. The
    // search takes the first unit that fits, so the tables must stay ordered from largest to
    // smallest: 1500 ps with one decimal gives "1.5 ns".
    const UNIT* chosen = &units[count - 1];
    for (size_t i = 0; i < count; ++i) {
        if (amount >= units[i].scale) {
            chosen = &units[i];
            break;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, amount / chosen->scale, chosen->name);
    return text;
}

// ---- sums, units and unit texts

namespace {

struct UNIT_TEXT {
    BIG_TIME_UNIT_ENUM unit;
    const char* text;
    double scale;  // picoseconds per unit, or hertz per unit
    bool frequency;
};
const UNIT_TEXT k_unit_texts[] = {
    {BIG_TIME_UNIT_FS, "fs", 1e-3, false}, {BIG_TIME_UNIT_PS, "ps", 1, false},
    {BIG_TIME_UNIT_NS, "ns", 1e3, false},  {BIG_TIME_UNIT_US, "us", 1e6, false},
    {BIG_TIME_UNIT_MS, "ms", 1e9, false},  {BIG_TIME_UNIT_S, "s", 1e12, false},
    {BIG_TIME_UNIT_HZ, "Hz", 1, true},     {BIG_TIME_UNIT_KHZ, "KHz", 1e3, true},
    {BIG_TIME_UNIT_MHZ, "MHz", 1e6, true}, {BIG_TIME_UNIT_GHZ, "GHz", 1e9, true},
};

const UNIT_TEXT* unit_text(BIG_TIME_UNIT_ENUM unit) {
    for (const UNIT_TEXT& u : k_unit_texts)
        if (u.unit == unit)
            return &u;
    return nullptr;
}

}  // namespace

// Adds the stored picoseconds, so for frequencies the periods are added, not the hertz. The result
// keeps the left operand's kind and is valid only if both operands are.
BIG_TIME BIG_TIME::operator+(const BIG_TIME& other) const {
    BIG_TIME t = *this;
    t.m_ps = m_ps + other.m_ps;
    t.m_valid = m_valid && other.m_valid;
    return t;
}

BIG_TIME BIG_TIME::operator-(const BIG_TIME& other) const {
    BIG_TIME t = *this;
    // The subtraction is unsigned and wraps modulo 2^64 when other is larger.
    t.m_ps = m_ps - other.m_ps;
    t.m_valid = m_valid && other.m_valid;
    return t;
}

// Picks the largest unit in which the amount is at least 1, trying the coarsest first. A value of
// 5000 gives NS for a time and MHz for a frequency (2e8 Hz). Times below 1 ns, zero and negative
// ones give PS; FS is not chosen.
BIG_TIME_UNIT_ENUM BIG_TIME::get_time_unit() const {
    const int64_t value = get_time_value();
    if (m_frequency) {
        // Keeps a zero period out of the division below.
        if (value <= 0)
            return BIG_TIME_UNIT_HZ;
        const double hz = 1e12 / static_cast<double>(value);
        for (BIG_TIME_UNIT_ENUM unit : {BIG_TIME_UNIT_GHZ, BIG_TIME_UNIT_MHZ, BIG_TIME_UNIT_KHZ})
            if (hz >= unit_text(unit)->scale)
                return unit;
        return BIG_TIME_UNIT_HZ;
    }
    for (BIG_TIME_UNIT_ENUM unit : {BIG_TIME_UNIT_S, BIG_TIME_UNIT_MS, BIG_TIME_UNIT_US, BIG_TIME_UNIT_NS})
        if (static_cast<double>(value) >= unit_text(unit)->scale)
            return unit;
    return BIG_TIME_UNIT_PS;
}

int BIG_TIME::get_max_precision_for(BIG_TIME_UNIT_ENUM) {
    return 3;
}

std::string BIG_TIME::to_string(BIG_TIME_UNIT_ENUM unit, int precision, bool trim) const {
    const UNIT_TEXT* u = unit_text(unit);
    const int64_t value = get_time_value();
    if (!m_valid || u == nullptr || (u->frequency && value == 0))
        return "--";
    if (precision < 0)
        precision = 0;
    // The picoseconds of the time (period), or the hertz of that period for a frequency unit.
    const double amount = u->frequency ? 1e12 / static_cast<double>(value) : static_cast<double>(value);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, amount / u->scale);
    std::string number = text;
    // Trims "2.500" to "2.5" and "2.000" to "2". Without the check for a point, "100" would lose
    // its zeros and become "1".
    if (trim && number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    // A small negative amount can round to "-0", for example -0.4 with precision 0.
    if (number == "-0")
        number = "0";
    return number + " " + u->text;
}

std::string BIG_TIME::to_string_without_unit(BIG_TIME_UNIT_ENUM unit, int precision, bool trim) const {
    const std::string text = to_string(unit, precision, trim);
    const size_t space = text.find(' ');
    // "--" contains no space and is returned whole.
    return space == std::string::npos ? text : text.substr(0, space);
}

// Limits the picoseconds to the range of int instead of letting the cast cut off bits: 3000000000
// gives 2147483647. An invalid time gives 0.
int BIG_TIME::convert_to_tsm_delay() const {
    if (!m_valid)
        return 0;
    const int64_t value = get_time_value();
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
