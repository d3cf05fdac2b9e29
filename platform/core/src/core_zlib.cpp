/*
 * Checks the pointers and compresses a block of memory with zlib at its default level, returning
 * zlib's own result codes.
 */
#include "core_zlib.h"

#include <zlib.h>

int zlib_compress(unsigned char* target, uint64_t* target_length, const unsigned char* source,
                  uint64_t source_length) {
    if (target == nullptr || target_length == nullptr || (source == nullptr && source_length != 0))
        return Z_STREAM_ERROR;
    uLongf length = static_cast<uLongf>(*target_length);
    const int rc =
        compress2(target, &length, source, static_cast<uLong>(source_length), Z_DEFAULT_COMPRESSION);
    // In: the target's capacity; out: the compressed size, set only on success.
    if (rc == Z_OK)
        *target_length = length;
    return rc;
}
