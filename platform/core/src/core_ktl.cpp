#include "core_ktl.h"

#include <regex>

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

bool KTL_REGEXP::exact_match_exists(const std::string& pattern, const std::string& text) {
    return std::regex_match(text, std::regex(pattern));
}
