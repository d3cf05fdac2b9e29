// Big-number library: number texts in any radix and time values.
//
// Stand-in model: numbers are unsigned texts of up to 64 bits (digits 0-9 and A-Z, upper case, for
// radixes 2 to 36; no sign, no prefix). A time is a count of picoseconds (64-bit); a frequency is
// kept as its period. Dividing a time by n shortens it; dividing a frequency by n divides the
// frequency (the period grows). A time divided by 0 has no value and renders "--".
// Sums and differences work on the raw picosecond count (64-bit two's complement, so a difference may
// be negative: get_time_value reads it signed). A time's own unit is the largest that keeps its value
// at 1 or more (ps for 0 and negative times); a frequency's likewise among Hz to GHz. The unit texts
// are "fs", "ps", "ns", "us", "ms", "s", "Hz", "KHz", "MHz", "GHz"; a value written in a unit of the
// other kind (a time in MHz) is converted (period <-> frequency). The largest precision is 3 decimals
// for every unit; with the trim flag, trailing zeros and a trailing point are dropped, so a text
// always begins with the value's number ("-2.5 ns", "100 MHz").
#pragma once

#include <cstdint>
#include <string>

// Time and frequency units (9 is MHz).
enum BIG_TIME_UNIT_ENUM : int {
    BIG_TIME_UNIT_FS = 1,
    BIG_TIME_UNIT_PS = 2,
    BIG_TIME_UNIT_NS = 3,
    BIG_TIME_UNIT_US = 4,
    BIG_TIME_UNIT_MS = 5,
    BIG_TIME_UNIT_S = 6,
    BIG_TIME_UNIT_HZ = 7,
    BIG_TIME_UNIT_KHZ = 8,
    BIG_TIME_UNIT_MHZ = 9,
    BIG_TIME_UNIT_GHZ = 10,
};

enum BIG_RADIX_ENUM : int { BIG_RADIX_BINARY = 2, BIG_RADIX_DECIMAL = 10, BIG_RADIX_HEXADECIMAL = 16 };

// Whether the text is a non-empty number of the radix that fits 64 bits.
bool big_string_is_legal(const std::string& text, int radix);
// The number of the text in radix from, written in radix to (upper case); false (result untouched)
// when the text is not legal in radix from or a radix is outside 2 to 36.
bool big_radix_conversion(const std::string& text, int from, int to, std::string& result);

// The conversion of number texts of any length between radix values (0 binary, 2 hexadecimal; 1
// decimal is not converted here). A binary text becomes hexadecimal digit group by group from the
// right: upper-case digits, zero-padded on the left to width rounded up to a multiple of 4, counted in
// bits (a longer text keeps all its digits). A hexadecimal text becomes binary, four digits per
// hexadecimal digit, zero-padded to width. result is replaced only on BIG_CONVERT_OK.
enum BIG_RADIX_VALUE_ENUM : int {
    BIG_RADIX_VALUE_BINARY = 0,
    BIG_RADIX_VALUE_DECIMAL = 1,
    BIG_RADIX_VALUE_HEX = 2
};
enum BIG_CONVERT_RESULT : int {
    BIG_CONVERT_OK = 0,
    BIG_CONVERT_ILLEGAL_DIGIT = 1,  // a character that is no digit of the from radix, or an empty text
    BIG_CONVERT_UNSUPPORTED_RADIX = 2,
};
BIG_CONVERT_RESULT big_radix_conversion(const std::string& text, BIG_RADIX_VALUE_ENUM from,
                                        BIG_RADIX_VALUE_ENUM to, size_t width, std::string& result);

class BIG_TIME {
  public:
    BIG_TIME() = default;
    // A value text ("100", "2.5") with its unit ("ps", "ns", "us", "ms", "s"; with the frequency flag
    // "Hz", "kHz", "MHz", "GHz"). An unknown unit or value gives a time without value.
    BIG_TIME(const std::string& value, const std::string& unit, bool is_frequency);
    static BIG_TIME from_raw_ps(uint64_t ps, bool is_frequency = false);

    bool has_value() const { return m_valid; }
    bool is_frequency() const { return m_frequency; }
    uint64_t get_raw_ps() const { return m_ps; }

    BIG_TIME operator/(int64_t divisor) const;
    // Raw sums and differences; without a value on either side the result has none.
    BIG_TIME operator+(const BIG_TIME& other) const;
    BIG_TIME operator-(const BIG_TIME& other) const;
    // The raw value (picoseconds; a frequency's period), signed.
    int64_t get_time_value() const { return static_cast<int64_t>(m_ps); }
    BIG_TIME_UNIT_ENUM get_time_unit() const;
    static int get_max_precision_for(BIG_TIME_UNIT_ENUM unit);
    // The value in the unit with up to precision decimals, followed by " " and the unit text; trim
    // drops trailing zeros. "--" without a value or for a zero frequency.
    std::string to_string(BIG_TIME_UNIT_ENUM unit, int precision, bool trim) const;
    // to_string without the unit text ("100" for "100 MHz"); "--" stays.
    std::string to_string_without_unit(BIG_TIME_UNIT_ENUM unit, int precision, bool trim) const;
    // The raw value as a timing delay in ps (a frequency's period), clamped to 32 bits; 0 without a
    // value.
    int convert_to_tsm_delay() const;
    // The value with the given number of decimals in the largest unit that keeps it at 1 or more
    // ("25.00 MHz", "2.50 ns"); "--" without a value.
    std::string to_string(int decimals) const;

  private:
    uint64_t m_ps = 0;
    bool m_frequency = false;
    bool m_valid = false;
};
