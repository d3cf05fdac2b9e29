#include "core_ktl.h"

#include <regex>

#include "core_msg.h"

#include <zlib.h>

KTL_ZOFSTREAM::~KTL_ZOFSTREAM() {
    close();
}

bool KTL_ZOFSTREAM::open(const std::string& path) {
    close();
    m_failed = false;
    m_file = gzopen(path.c_str(), "wb");
    return m_file != nullptr;
}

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
    if (gzclose(static_cast<gzFile>(m_file)) != Z_OK)
        m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

KTL_ZIFSTREAM::~KTL_ZIFSTREAM() {
    close();
}

bool KTL_ZIFSTREAM::open(const std::string& path) {
    close();
    m_file = gzopen(path.c_str(), "rb");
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
    return n == 0;
}

void KTL_ZIFSTREAM::close() {
    if (m_file != nullptr)
        gzclose(static_cast<gzFile>(m_file));
    m_file = nullptr;
}

bool KTL_REGEXP::exact_match_exists(const std::string& pattern, const std::string& text) {
    return std::regex_match(text, std::regex(pattern));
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

uint32_t KTL_BOOL_VECTOR::get_word(size_t word) const {
    uint32_t value = 0;
    for (size_t bit = 0; bit < 32; ++bit) {
        const size_t index = word * 32 + bit;
        if (index < m_bits.size() && m_bits[index])
            value |= 1u << bit;
    }
    return value;
}
