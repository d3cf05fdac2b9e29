/*
 * Copies a text into the caller's buffer as UTF-8. Text that is valid UTF-8 as a whole is kept
 * byte for byte; a single invalid sequence makes every byte count as one Latin-1 character.
 */
#include "core_xml.h"

#include <cstring>
#include <string>

namespace {

// Length of the UTF-8 sequence starting at the byte, 0 when it starts none (overlong forms and
// surrogates count as invalid).
size_t utf8_sequence_length(const unsigned char* s, size_t left) {
    const unsigned char c = s[0];
    size_t length = 0;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out, as they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4;
    else
        return 0;
    // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    if ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] >= 0xA0) || (c == 0xF0 && s[1] < 0x90) ||
        (c == 0xF4 && s[1] >= 0x90))
        return 0;
    return length;
}

bool is_utf8(const unsigned char* s, size_t size) {
    for (size_t at = 0; at < size;) {
        const size_t length = utf8_sequence_length(s + at, size - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace

long xml_encode_to_utf8(const char* text, char* buffer, size_t capacity) {
    if (text == nullptr || buffer == nullptr)
        return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t size = std::strlen(text);
    std::string out;
    if (is_utf8(bytes, size)) {
        out.assign(text, size);
    } else {
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] < 0x80) {
                out += static_cast<char>(bytes[i]);
            } else {
                // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 (top two bits) and 0xA9 (low
                // six).
                out += static_cast<char>(0xC0 | (bytes[i] >> 6));
                out += static_cast<char>(0x80 | (bytes[i] & 0x3F));
            }
        }
    }
    // The terminator needs room too: 4 bytes take a capacity of 5. Nothing is written when it is
    // short.
    if (out.size() + 1 > capacity)
        return -1;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<long>(out.size());
}
