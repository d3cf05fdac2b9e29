// Template library: small value types shared by the platform.
//
// Stand-in model: KTL::BBOX is an axis-aligned box of DIM dimensions with a low and a high corner,
// both inclusive; a box whose low coordinate is above its high one in some dimension is empty.
// KTL_HASH_LITE is a hash map whose iteration order depends only on the sequence of insertions.
// KTL_ZOFSTREAM writes a gzip-compressed file, KTL_ZIFSTREAM reads one (zlib; plain files are read as
// they are).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core_fio.h"

namespace KTL {

struct DEFAULT_COORDINATE_SPACE {};

template <int DIM, class T, class SPACE = DEFAULT_COORDINATE_SPACE>
class BBOX {
  public:
    using POINT = std::array<T, DIM>;

    BBOX() = default;
    BBOX(const POINT& low, const POINT& high) : m_low(low), m_high(high) {}
    // Two-dimensional boxes: low x, low y, high x, high y.
    BBOX(T low_x, T low_y, T high_x, T high_y)
    requires(DIM == 2) : m_low{low_x, low_y}, m_high{high_x, high_y} {}

    const POINT& low() const { return m_low; }
    const POINT& high() const { return m_high; }
    T low(int d) const { return m_low[d]; }
    T high(int d) const { return m_high[d]; }
    void set_low(int d, T v) { m_low[d] = v; }
    void set_high(int d, T v) { m_high[d] = v; }

    bool is_empty() const {
        for (int d = 0; d < DIM; ++d)
            if (m_low[d] > m_high[d])
                return true;
        return false;
    }
    bool contains(const POINT& p) const {
        for (int d = 0; d < DIM; ++d)
            if (p[d] < m_low[d] || p[d] > m_high[d])
                return false;
        return true;
    }
    bool operator==(const BBOX&) const = default;

  private:
    POINT m_low{};
    POINT m_high{};
};

}  // namespace KTL

// The hashing and equality of keys; the default hashes and compares keys as std::hash and == do.
struct KTL_OPS {};

template <class K, class V, class OPS = KTL_OPS>
class KTL_HASH_LITE {
  public:
    using MAP = std::unordered_map<K, V>;
    using const_iterator = typename MAP::const_iterator;

    KTL_HASH_LITE() = default;
    // Starts with the bucket count (callers pass a prime of ktl_hash_lite_get_next_prime).
    explicit KTL_HASH_LITE(size_t buckets) : m_map(buckets) {}

    size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    void clear() { m_map.clear(); }
    // Room for n entries before the table grows.
    void reserve(size_t n) { m_map.reserve(n); }
    // Inserts or overwrites.
    void set(const K& key, const V& value) { m_map[key] = value; }
    // Null when the key has no entry.
    const V* find(const K& key) const {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }

  private:
    MAP m_map;
};

// The smallest prime above n: the bucket counts the light hash maps are made with.
size_t ktl_hash_lite_get_next_prime(size_t n);

// A hash set of small values.
template <class T>
using KTL_HASH_SET_LITE = std::unordered_set<T>;

// Regular expressions (ECMAScript syntax).
class KTL_REGEXP {
  public:
    // Whether the whole text matches the pattern.
    static bool exact_match_exists(const std::string& pattern, const std::string& text);

    static constexpr size_t not_found = static_cast<size_t>(-1);
    // A compiled pattern; the flag makes the match case-sensitive (false ignores case). A pattern that
    // does not compile matches nothing.
    KTL_REGEXP(const std::string& pattern, bool case_sensitive);
    // The position of the first match in the text from the start position, its length in length;
    // not_found (length 0) without one.
    size_t search(const std::string& text, size_t& length, size_t start = 0) const;

  private:
    struct COMPILED;
    std::shared_ptr<const COMPILED> m_regex;
};

// Splits texts into pieces at any of the delimiter characters. The constructor takes, in order: the
// delimiters; whether empty pieces are kept; the quote characters (a quoted stretch is not split, the
// quotes are dropped); the escape characters (the next character is taken as it is); the characters
// trimmed from both ends of each piece; whether an empty last piece after a final delimiter is kept.
class KTL_TOKENIZER {
  public:
    KTL_TOKENIZER(std::string delimiters, bool keep_empty, std::string quotes, std::string escapes,
                  std::string trim, bool keep_empty_last);
    // Appends the pieces of the text, in order; an empty text gives none.
    void tokenize(const std::string& text, std::vector<std::string>& pieces) const;

  private:
    std::string m_delimiters;
    bool m_keep_empty;
    std::string m_quotes;
    std::string m_escapes;
    std::string m_trim;
    bool m_keep_empty_last;
};

class KTL_ZOFSTREAM {
  public:
    KTL_ZOFSTREAM() = default;
    ~KTL_ZOFSTREAM();
    KTL_ZOFSTREAM(const KTL_ZOFSTREAM&) = delete;
    KTL_ZOFSTREAM& operator=(const KTL_ZOFSTREAM&) = delete;

    // False when the file cannot be created (an FIO_OUTPUT_FILE, in place at close; destroyed open, it is
    // discarded).
    bool open(const std::string& path);
    bool is_open() const { return m_file != nullptr; }
    KTL_ZOFSTREAM& operator<<(const std::string& text);
    // False when a write, the close or putting the file in place failed.
    bool close();

  private:
    void* m_file = nullptr;  // gzFile
    std::unique_ptr<FIO_OUTPUT_FILE> m_output;
    bool m_failed = false;
};

class KTL_ZIFSTREAM {
  public:
    KTL_ZIFSTREAM() = default;
    ~KTL_ZIFSTREAM();
    KTL_ZIFSTREAM(const KTL_ZIFSTREAM&) = delete;
    KTL_ZIFSTREAM& operator=(const KTL_ZIFSTREAM&) = delete;

    // False when the file cannot be opened.
    bool open(const std::string& path);
    bool is_open() const { return m_file != nullptr; }
    // The next line without its end; false at the end of the file or on a read error.
    bool getline(std::string& line);
    // The rest of the file; false on a read error.
    bool read_all(std::string& text);
    void close();

  private:
    void* m_file = nullptr;  // gzFile
};

// ---- enumerated values ----
// The holder of one value of an enumeration (an enumerated attribute read fills it); 0 until set.
template <class E>
class KTL_ENUM_TYPE {
  public:
    KTL_ENUM_TYPE() = default;
    explicit KTL_ENUM_TYPE(E value) : m_value(value) {}
    E get_value() const { return m_value; }
    int get_int_value() const { return static_cast<int>(m_value); }
    void set_value(E value) { m_value = value; }

  private:
    E m_value{};
};

// Names of the values of an enumeration: ktl_get_translator<E> gives the translator of E, defined by
// the library that owns E. get_name gives the empty name for a value without one, get_string its
// decimal number.
class KTL_ENUM_TRANSLATOR {
  public:
    explicit KTL_ENUM_TRANSLATOR(std::unordered_map<int, std::string> names) : m_names(std::move(names)) {}
    std::string get_name(int value) const {
        auto it = m_names.find(value);
        return it == m_names.end() ? std::string() : it->second;
    }
    std::string get_string(int value) const {
        auto it = m_names.find(value);
        return it == m_names.end() ? std::to_string(value) : it->second;
    }

  private:
    std::unordered_map<int, std::string> m_names;
};

template <class E>
const KTL_ENUM_TRANSLATOR* ktl_get_translator();

// A vector of bits of a set length, all clear when made or lengthened. Setting or testing a bit at or
// beyond the length is the vector's out-of-range error, the internal error "Out-of-range in
// KTL_BOOL_VECTOR".
class KTL_BOOL_VECTOR {
  public:
    KTL_BOOL_VECTOR() = default;
    explicit KTL_BOOL_VECTOR(size_t size) : m_bits(size, false) {}
    size_t size() const { return m_bits.size(); }
    // New bits are clear; a shorter length drops the bits beyond it.
    void resize(size_t size) { m_bits.resize(size, false); }
    void set_bit(size_t index, bool value = true);
    bool test(size_t index) const;
    // The number of set bits.
    size_t count() const;
    // Bits 32 * word .. 32 * word + 31 as a number (bit 0 lowest); bits past the end read as clear.
    uint32_t get_word(size_t word) const;
    // Bits start_idx .. start_idx + num_bits - 1 as a number (start_idx lowest; bits past the end read
    // as clear). More than 64 bits, or a start at or beyond the length, is the internal error
    // "num_bits <= BIT_STORE_SIZE && start_idx < size()".
    static constexpr size_t BIT_STORE_SIZE = 64;
    uint64_t get_bits(size_t start_idx, size_t num_bits) const;
    bool operator==(const KTL_BOOL_VECTOR&) const = default;

  private:
    std::vector<bool> m_bits;
};
