/*
 * Wraps gzip streams, regular expressions, tokenizing, a bit vector and a prime search. The gzip
 * writer compresses through a duplicate of an output file's descriptor and commits the file in
 * close, so callers must call close and check its result. The reader works on a duplicate
 * descriptor too and gives either lines or the whole text. A compiled expression is held by shared
 * pointer, and an empty pointer stands for a pattern that did not compile.
 */
#include "core_ktl.h"

#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "core_msg.h"

#include <zlib.h>

KTL_ZOFSTREAM::~KTL_ZOFSTREAM() {
    // Only close puts the file in place: one destroyed open (an exception on the way) is discarded.
    if (m_file != nullptr)
        gzclose(static_cast<gzFile>(m_file));
    m_file = nullptr;
    m_output.reset();
}

bool KTL_ZOFSTREAM::open(const std::string& path) {
    // Finishes a file still open from an earlier call; the result of that close is dropped.
    close();
    m_failed = false;
    m_output = std::make_unique<FIO_OUTPUT_FILE>(path);
    // gzclose closes the descriptor it was given, so zlib gets its own duplicate and m_output
    // keeps the original for commit.
    const int fd = m_output->open() ? ::fcntl(m_output->descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    m_file = fd < 0 ? nullptr : gzdopen(fd, "wb");
    if (m_file == nullptr) {
        if (fd >= 0)
            ::close(fd);
        m_output.reset();
    }
    return m_file != nullptr;
}

// A write error is only remembered here; close reports it and passes it on to commit.
KTL_ZOFSTREAM& KTL_ZOFSTREAM::operator<<(const std::string& text) {
    if (m_file == nullptr || text.empty())
        return *this;
    if (gzwrite(static_cast<gzFile>(m_file), text.data(), static_cast<unsigned>(text.size())) !=
        static_cast<int>(text.size()))
        m_failed = true;
    return *this;
}

bool KTL_ZOFSTREAM::close() {
    if (m_file == nullptr)
        return !m_failed;
    // gzclose must come before commit, since it writes the remaining compressed data and the
    // trailer.
    if (gzclose(static_cast<gzFile>(m_file)) != Z_OK)
        m_failed = true;
    m_file = nullptr;
    if (!m_output->commit(!m_failed))
        m_failed = true;
    m_output.reset();
    return !m_failed;
}

KTL_ZIFSTREAM::~KTL_ZIFSTREAM() {
    close();
}

bool KTL_ZIFSTREAM::open(const std::string& path) {
    close();
    FIO_INPUT_FILE input(path);
    const int fd = input.open() ? ::fcntl(input.descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    m_file = fd < 0 ? nullptr : gzdopen(fd, "rb");
    if (m_file == nullptr && fd >= 0)
        ::close(fd);
    return m_file != nullptr;
}

bool KTL_ZIFSTREAM::getline(std::string& line) {
    line.clear();
    if (m_file == nullptr)
        return false;
    bool any = false;
    for (int c = gzgetc(static_cast<gzFile>(m_file)); c != -1; c = gzgetc(static_cast<gzFile>(m_file))) {
        any = true;
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    int error = Z_OK;
    gzerror(static_cast<gzFile>(m_file), &error);
    // A last line without a newline still counts. Z_BUF_ERROR, zlib's sign of input that ends
    // early, is accepted too, so the characters read up to that point are returned; other errors
    // fail.
    return any && (error == Z_OK || error == Z_BUF_ERROR);
}

bool KTL_ZIFSTREAM::read_all(std::string& text) {
    text.clear();
    if (m_file == nullptr)
        return false;
    char buffer[4096];
    int n = 0;
    while ((n = gzread(static_cast<gzFile>(m_file), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    // gzread gives 0 at the end and -1 on error, when text keeps what was read before.
    return n == 0;
}

void KTL_ZIFSTREAM::close() {
    if (m_file != nullptr)
        gzclose(static_cast<gzFile>(m_file));
    m_file = nullptr;
}

// The whole text must match. A malformed pattern throws std::regex_error here, while the
// constructor below catches it.
bool KTL_REGEXP::exact_match_exists(const std::string& pattern, const std::string& text) {
    return std::regex_match(text, std::regex(pattern));
}

struct KTL_REGEXP::COMPILED {
    std::regex regex;
};

KTL_REGEXP::KTL_REGEXP(const std::string& pattern, bool case_sensitive) {
    try {
        auto flags = std::regex::ECMAScript;
        if (!case_sensitive)
            flags |= std::regex::icase;
        m_regex = std::make_shared<const COMPILED>(COMPILED{std::regex(pattern, flags)});
    } catch (const std::regex_error&) {
        m_regex.reset();
    }
}

size_t KTL_REGEXP::search(const std::string& text, size_t& length, size_t start) const {
    length = 0;
    std::smatch match;
    if (m_regex == nullptr || start > text.size() ||
        !std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), match,
                           m_regex->regex))
        return not_found;
    length = static_cast<size_t>(match.length(0));
    // The match position counts from start, so start is added back to give an index into the whole
    // text.
    return start + static_cast<size_t>(match.position(0));
}

KTL_TOKENIZER::KTL_TOKENIZER(std::string delimiters, bool keep_empty, std::string quotes, std::string escapes,
                             std::string trim, bool keep_empty_last)
    : m_delimiters(std::move(delimiters)),
      m_keep_empty(keep_empty),
      m_quotes(std::move(quotes)),
      m_escapes(std::move(escapes)),
      m_trim(std::move(trim)),
      m_keep_empty_last(keep_empty_last) {}

// Appends to pieces without clearing it; empty text adds none.
void KTL_TOKENIZER::tokenize(const std::string& text, std::vector<std::string>& pieces) const {
    if (text.empty())
        return;
    auto finish = [&](std::string piece, bool last) {
        const size_t first = piece.find_first_not_of(m_trim);
        // Trimming happens after quotes are removed, so it also strips trim characters that were
        // quoted.
        piece = first == std::string::npos ? std::string()
                                           : piece.substr(first, piece.find_last_not_of(m_trim) - first + 1);
        if (!piece.empty() || (last ? m_keep_empty_last && m_keep_empty : m_keep_empty))
            pieces.push_back(std::move(piece));
    };
    std::string piece;
    char quote = 0;
    bool after_delimiter = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        after_delimiter = false;
        // Escapes are tested first, so they work inside quotes as well; an escape in last place
        // has nothing to protect and falls through to the other tests.
        if (m_escapes.find(c) != std::string::npos && i + 1 < text.size()) {
            piece += text[++i];
        } else if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                piece += c;
        } else if (m_quotes.find(c) != std::string::npos) {
            quote = c;
        } else if (m_delimiters.find(c) != std::string::npos) {
            finish(std::move(piece), false);
            piece.clear();
            after_delimiter = true;
        } else {
            piece += c;
        }
    }
    // Tells "a," from "a" when the comma is a delimiter: the empty piece after it is kept only
    // when m_keep_empty and m_keep_empty_last are both set, whereas the middle piece of "a,,b"
    // needs only the first.
    if (after_delimiter)
        finish(std::string(), true);
    else
        finish(std::move(piece), false);
}

void KTL_BOOL_VECTOR::set_bit(size_t index, bool value) {
    if (index >= m_bits.size())
        MSG_INTERNAL_ERROR::report("Out-of-range in KTL_BOOL_VECTOR", "KTL", __FILE__, __LINE__);
    m_bits[index] = value;
}

bool KTL_BOOL_VECTOR::test(size_t index) const {
    if (index >= m_bits.size())
        MSG_INTERNAL_ERROR::report("Out-of-range in KTL_BOOL_VECTOR", "KTL", __FILE__, __LINE__);
    return m_bits[index];
}

size_t KTL_BOOL_VECTOR::count() const {
    size_t n = 0;
    for (bool bit : m_bits)
        n += bit ? 1 : 0;
    return n;
}

uint64_t KTL_BOOL_VECTOR::get_bits(size_t start_idx, size_t num_bits) const {
    if (!(num_bits <= BIT_STORE_SIZE && start_idx < size()))
        MSG_INTERNAL_ERROR::report("num_bits <= BIT_STORE_SIZE && start_idx < size()", "KTL", __FILE__,
                                   __LINE__);
    uint64_t value = 0;
    // Positions past the end read as zero: with 10 bits stored, start 8 and num_bits 4, only bits
    // 8 and 9 are read, into bits 0 and 1 of the value.
    for (size_t bit = 0; bit < num_bits && start_idx + bit < m_bits.size(); ++bit)
        if (m_bits[start_idx + bit])
            value |= uint64_t{1} << bit;
    return value;
}

// Word 1 covers bits 32 to 63; bits past the end read as zero and no error is reported.
uint32_t KTL_BOOL_VECTOR::get_word(size_t word) const {
    uint32_t value = 0;
    for (size_t bit = 0; bit < 32; ++bit) {
        const size_t index = word * 32 + bit;
        if (index < m_bits.size() && m_bits[index])
            value |= 1u << bit;
    }
    return value;
}

size_t ktl_hash_lite_get_next_prime(size_t n) {
    const auto is_prime = [](size_t v) {
        if (v < 2)
            return false;
        // Dividing instead of squaring d avoids overflow for large v.
        for (size_t d = 2; d <= v / d; ++d)
            if (v % d == 0)
                return false;
        return true;
    };
    // The search starts above n, so a prime is not its own answer: 7 gives 11, and 0 gives 2.
    size_t candidate = n + 1;
    while (!is_prime(candidate))
        ++candidate;
    return candidate;
}
