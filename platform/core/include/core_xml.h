// XML text library: the conversion of the platform's narrow texts to UTF-8.
//
// Stand-in model: a narrow text that is valid UTF-8 is copied unchanged; any other text is read as
// ISO-8859-1, each byte one character, so that a converted text is at most twice as long.
#pragma once

#include <cstddef>

// Converts the zero-terminated text into the buffer of the capacity, zero-terminated; returns the
// converted length in bytes (without the terminator), or -1 when the buffer is too small or an
// argument is null.
long xml_encode_to_utf8(const char* text, char* buffer, size_t capacity);
