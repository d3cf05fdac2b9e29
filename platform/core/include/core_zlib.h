// Compression library: one-call zlib compression of a byte buffer.
//
// Stand-in model over the real zlib (the default compression level): the output is a zlib stream
// that zlib's uncompress reads back.
#pragma once

#include <cstdint>

// Compresses source_length bytes into the buffer; on entry *target_length is the buffer's capacity,
// on success the compressed length. Returns 0 on success, otherwise zlib's error code (a buffer too
// small, no memory, a null argument).
int zlib_compress(unsigned char* target, uint64_t* target_length, const unsigned char* source,
                  uint64_t source_length);
