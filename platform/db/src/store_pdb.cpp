/*
 * Keeps named records in checksummed design database files and moves objects in and out of byte
 * segments. A write loads the records a file already holds, replaces or appends one, and rewrites
 * the file as a single frame of header, CRC-32 and payload. A read maps the file, validates the
 * frame before parsing records, then walks the payload through a bounds-checked PDB_SEGMENT.
 * Object serialization uses the same segment type, whose direction flag lets one routine both save
 * and load. File and format errors leave through pdb_raise as categorised exceptions, and a
 * mutex-guarded fault table can force such errors at chosen points.
 */
#include "store_pdb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core_fio.h"
#include "core_msg.h"
#include "store_kdb_archive.h"

namespace {

// The archive layer's message texts, one per ID.
struct PDB_MESSAGE {
    PDB_MSG_ID id;
    const char* name;
    const char* text;
};
// Placeholders are filled by number, not by their place in the text: the injected-fault text
// mentions %2!s! first, yet the file name is still passed as the first argument. An ID without a
// row here is reported as its bare first argument.
constexpr PDB_MESSAGE k_messages[] = {
    {EPDB_FILE_NOT_FOUND, "EPDB_FILE_NOT_FOUND", "Design database file \"%1!s!\" does not exist"},
    {EPDB_RECORD_NOT_FOUND, "EPDB_RECORD_NOT_FOUND",
     "Design database file \"%1!s!\" holds no record \"%2!s!\""},
    {EPDB_NEWER_FORMAT, "EPDB_NEWER_FORMAT",
     "Design database file \"%1!s!\" was written in format version %2!s!, which is newer than the supported "
     "version %3!s!"},
    {EPDB_FILE_TRUNCATED, "EPDB_FILE_TRUNCATED", "Design database file \"%1!s!\" is truncated"},
    {EPDB_FILE_CORRUPTED, "EPDB_FILE_CORRUPTED", "Design database file \"%1!s!\" is corrupted: %2!s!"},
    {EPDB_CANNOT_READ, "EPDB_CANNOT_READ", "Cannot read design database file \"%1!s!\""},
    {EPDB_CANNOT_WRITE, "EPDB_CANNOT_WRITE", "Cannot write design database file \"%1!s!\""},
    {EPDB_INVALID_NAME, "EPDB_INVALID_NAME", "\"%1!s!\" is not a valid design database file name"},
    {EPDB_INJECTED_FAULT, "EPDB_INJECTED_FAULT", "Injected %2!s! failure on design database file \"%1!s!\""},
};

// All eight bytes are compared on reading, control bytes included, so a file whose line ends were
// converted in transfer no longer matches.
constexpr char k_magic[8] = {'K', 'V', 'P', 'D', 'B', '\n', '\x1a', '\0'};
// Serves both as the version stamped on segment files and as the highest one accepted on reading,
// so code holding a lower number refuses newer files with EPDB_NEWER_FORMAT.
constexpr unsigned k_segment_format_version = 1;
const char* const k_segment_kind = "pdb-segment";
// Closes both collection forms, the one with a 64-bit count and the one with a 32-bit count, so
// changing it makes existing files of both unreadable.
constexpr uint32_t k_collection_end = 0xC011EC7Eu;

// A one-shot trigger. Armed with skip 2, it lets two checks at its point pass, throws on the third
// and is then disarmed.
struct FAULT {
    bool armed = false;
    int skip = 0;
    const PDB_ERRC* category = nullptr;
};
struct FAULTS {
    std::mutex mutex;
    FAULT points[4];
};
FAULTS& faults() {
    // Built on the first call, so a fault can be armed even while other static objects are still
    // being constructed.
    static FAULTS f;
    return f;
}

void check_fault(PDB_FAULT_POINT point, const std::string& name) {
    // Indexed by the same PDB_FAULT_POINT value as the points array, so the words must stay in the
    // order of that enum.
    static const char* const words[] = {"open", "read", "write", "close"};
    const PDB_ERRC* category = nullptr;
    {
        std::lock_guard<std::mutex> lock(faults().mutex);
        FAULT& f = faults().points[point];
        if (!f.armed)
            return;
        if (f.skip > 0) {
            --f.skip;
            return;
        }
        // Disarmed before the throw, so a retry of the failed operation goes through.
        f.armed = false;
        category = f.category;
    }
    // Raised once the lock is released, so message formatting does not run under the mutex. The
    // category was copied out first because another thread may re-arm the slot in the meantime.
    pdb_raise(*category, EPDB_INJECTED_FAULT, name, words[point]);
}

#if defined(__x86_64__)
// One 128-bit lane carried 128 bits on (k: the fold's two constants) and joined with the next bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i k, __m128i next) {
    // Selector 0x11 multiplies the upper halves of lane and k, 0x00 the lower halves. XOR is
    // addition in this arithmetic, so the two products and the next bytes can be joined in one
    // value.
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), next),
                         _mm_clmulepi64_si128(lane, k, 0x00));
}

// zlib's CRC-32 register state (the inverted CRC) carried over len bytes, len a multiple of 16 and at least
// 64: four lanes of 128 bits folded with carry-less multiplies, then reduced to 32 bits.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc_fold(const unsigned char* bytes, size_t len,
                                                           uint32_t state) {
    // The table passed as k sets how far a lane is carried: k_fold4 takes it across the 64 bytes
    // of a four-lane step, k_fold1 across 16. Tables read with _mm_load_si128 need the 16-byte
    // alignment; the input goes through an unaligned load and may start anywhere.
    alignas(16) static const uint64_t k_fold4[2] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static const uint64_t k_fold1[2] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static const uint64_t k_fold64[2] = {0x0163cd6124ull, 0};
    alignas(16) static const uint64_t k_poly[2] = {0x01db710641ull, 0x01f7011641ull};
    const auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    // The incoming state is mixed into the first four bytes only, which is what makes the result
    // continue an earlier CRC instead of starting a new one.
    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_fold4));
    bytes += 64;
    len -= 64;
    for (; len >= 64; bytes += 64, len -= 64) {
        x1 = fold(x1, k, load(bytes));
        x2 = fold(x2, k, load(bytes + 16));
        x3 = fold(x3, k, load(bytes + 32));
        x4 = fold(x4, k, load(bytes + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_fold1));
    // The lanes are merged in file order, x1 holding the earliest bytes. Another order would give
    // the checksum of rearranged data.
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    // At most three 16-byte blocks remain here, and since len is a multiple of 16 no byte is left
    // over.
    for (; len >= 16; bytes += 16, len -= 16)
        x1 = fold(x1, k, load(bytes));
    // 128 bits to 64, then a Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // k still holds k_fold1 here. Selector 0x10 multiplies the low half of x1 by the upper
    // constant, and the product is added to the high half shifted down.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k_fold64));
    // Folds the lowest 32 bits into the rest, leaving a 64-bit value for the final reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k_poly));
    // The low 32 bits times the upper word of k_poly give the quotient. Multiplying that by the
    // lower word and adding it to x1 cancels the low 32 bits, so the remainder sits in the second
    // 32-bit element, which is the one extracted.
    __m128i x2r = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(x2r, k, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}
#endif

uint32_t crc_of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
#if defined(__x86_64__)
    // Tested once per process. Both features are required because crc_fold is compiled for them
    // and would hit an illegal instruction on a processor lacking either.
    static const bool s_folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (s_folds && left >= 64) {
        // Rounds down to a multiple of 16, as crc_fold demands: of 100 bytes, 96 are folded and
        // the last 4 go through zlib below. Inputs under 64 bytes take the zlib path alone.
        const size_t whole = left & ~size_t{15};
        // zlib passes the CRC around inverted while crc_fold works on the raw register, hence the
        // inversion on the way in and on the way out. Without it the zlib loop could not carry on
        // from this value.
        crc = ~crc_fold(p, whole, ~static_cast<uint32_t>(crc)) & 0xffffffffu;
        p += whole;
        left -= whole;
    }
#endif
    while (left > 0) {
        // zlib takes a uInt length, which a size_t may exceed, so long input goes in pieces of at
        // most 1 GiB; 2.5 GiB takes three calls.
        uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// A compressed record's bytes inflated to its declared size. The size is checked before memory is
// taken: no larger than an archive entry may be, nor than its stored bytes can inflate to.
std::string inflate_record(const std::string& filename, std::string_view stored, uint64_t size) {
    const KDB_ARCHIVE_LIMITS limits;
    // Dividing size, instead of multiplying the stored length by the ratio, keeps a huge declared
    // size from overflowing the test.
    if (size > limits.max_entry_size || size / limits.max_ratio > stored.size())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, filename,
                  "a record larger than its compressed bytes can hold");
    std::string plain(static_cast<size_t>(size), '\0');
    // On entry this is the room in the buffer, on return the bytes produced. A record that
    // inflates to more than declared makes uncompress fail, while one that inflates to less still
    // returns Z_OK and is caught by comparing the count.
    uLongf inflated = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &inflated,
                   reinterpret_cast<const Bytef*>(stored.data()),
                   static_cast<uLong>(stored.size())) != Z_OK ||
        inflated != size)
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, filename,
                  "a record that does not decompress");
    return plain;
}

}  // namespace

// ---- categories ----
const PDB_ERRC& PDB_ERRC::get() {
    // One instance per category lives until program exit, so its address can be kept, as the fault
    // table does.
    static const PDB_ERRC c;
    return c;
}
const PDB_INVALID_PATH_ERRC& PDB_INVALID_PATH_ERRC::get() {
    static const PDB_INVALID_PATH_ERRC c;
    return c;
}
const PDB_FORMAT_VERSION_ERRC& PDB_FORMAT_VERSION_ERRC::get() {
    static const PDB_FORMAT_VERSION_ERRC c;
    return c;
}
const PDB_CORRUPT_ERRC& PDB_CORRUPT_ERRC::get() {
    static const PDB_CORRUPT_ERRC c;
    return c;
}
const PDB_IO_ERRC& PDB_IO_ERRC::get() {
    static const PDB_IO_ERRC c;
    return c;
}

void pdb_raise(const PDB_ERRC& category, PDB_MSG_ID id, const std::string& arg1, const std::string& arg2,
               const std::string& arg3) {
    // Control does not come back from this function: read_record ends in a call to it with no
    // return statement after it.
    const PDB_MESSAGE* entry = nullptr;
    for (const auto& m : k_messages)
        if (m.id == id)
            entry = &m;
    MSG_E render;
    render.fill_args(entry ? entry->text : "%1!s!", arg1, arg2, arg3);
    throw KORVANE_EXCEPTION(category, KORVANE_ERROR_MESSAGE(id, MSG_POST_TYPE_ERROR, render.get_text(),
                                                            entry ? entry->name : ""));
}

// ---- frames ----
void pdb_write_frame(const std::string& filename, const std::string& kind, unsigned format_version,
                     const std::string& payload) {
    FIO_OUTPUT_FILE output(filename);
    if (!output.open())
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
    std::ostream& out = output.stream();
    // Copied into fixed-width variables because their memory is written as it stands, in the byte
    // order of the machine. The widths and order must match what the PDB_FRAME constructor reads.
    uint32_t version = format_version;
    uint32_t kind_size = static_cast<uint32_t>(kind.size());
    uint64_t size = payload.size();
    uint32_t crc = crc_of(payload);
    out.write(k_magic, sizeof k_magic);
    out.write(reinterpret_cast<const char*>(&version), sizeof version);
    out.write(reinterpret_cast<const char*>(&kind_size), sizeof kind_size);
    out.write(kind.data(), static_cast<std::streamsize>(kind.size()));
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(&crc), sizeof crc);
    out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    // The stream's state is handed to commit, so a failed write anywhere above ends in the same
    // error as a failed commit.
    if (!output.commit(static_cast<bool>(out)))
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
}

std::string pdb_read_frame(const std::string& filename, const std::string& kind, unsigned max_format_version,
                           unsigned* format_version) {
    const PDB_FRAME frame(filename, kind, max_format_version);
    if (format_version != nullptr)
        *format_version = frame.format_version();
    // The payload is copied because the frame's view dies with the mapping when frame goes out of
    // scope.
    return std::string(frame.payload());
}

PDB_FRAME::MAPPING::~MAPPING() {
    // The pointer stays null for an empty file, which was never mapped.
    if (data != nullptr)
        ::munmap(data, size);
}

PDB_FRAME::PDB_FRAME(const std::string& filename, const std::string& kind, unsigned max_format_version) {
    if (!FIO_FILE_SYSTEM::is_regular_file(filename))
        pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_FILE_NOT_FOUND, filename);
    FIO_INPUT_FILE input(filename);
    if (!input.open())
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_READ, filename);
    const size_t file_size = static_cast<size_t>(input.size());
    // mmap refuses a length of zero, so an empty file is left unmapped and ends in the truncation
    // error below through an empty view.
    void* map = file_size > 0
                    ? ::mmap(nullptr, file_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, input.descriptor(), 0)
                    : nullptr;
    // A mapping outlives the descriptor it was made from, so the file can be closed before its
    // bytes are read.
    input.close();
    if (map == MAP_FAILED)
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_READ, filename);
    // Stored only after the MAP_FAILED test, so the destructor never gets that value to unmap.
    // From here on the member releases the file even when a later check throws out of the
    // constructor.
    m_mapping.data = map;
    m_mapping.size = file_size;

    PDB_SEGMENT in = PDB_SEGMENT::view(std::string_view(static_cast<const char*>(map), file_size), filename);
    char magic[sizeof k_magic];
    if (in.remaining() < sizeof magic)
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, filename);
    in.read_bytes(magic, sizeof magic);
    if (std::memcmp(magic, k_magic, sizeof magic) != 0)
        in.raise_corrupt("not a design database file");
    auto version = in.read<uint32_t>();
    auto kind_size = in.read<uint32_t>();
    // Checked before the string is allocated, so a damaged length cannot ask for up to 4 GiB.
    if (kind_size > in.remaining())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, filename);
    std::string stored_kind(kind_size, '\0');
    in.read_bytes(stored_kind.data(), kind_size);
    if (stored_kind != kind)
        in.raise_corrupt("it holds \"" + stored_kind + "\" where \"" + kind + "\" was expected");
    // Tested before the length and checksum are read, so a newer file is reported as newer even if
    // the rest of it would not parse under this layout.
    if (version > max_format_version)
        pdb_raise(PDB_FORMAT_VERSION_ERRC::get(), EPDB_NEWER_FORMAT, filename, std::to_string(version),
                  std::to_string(max_format_version));
    auto size = in.read<uint64_t>();
    auto crc = in.read<uint32_t>();
    if (size > in.remaining())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, filename);
    // The payload must end exactly where the file does: fewer bytes than declared means truncated,
    // more means corrupted.
    if (size < in.remaining())
        in.raise_corrupt("unexpected bytes after the content");
    // Since nothing follows the payload, its start is counted back from the end. With the
    // 11-character kind "pdb-segment" the header takes 8+4+4+11+8+4 = 39 bytes, so a 139-byte file
    // holds a 100-byte payload at offset 39. The view is valid only while this frame lives.
    m_payload = std::string_view(static_cast<const char*>(map) + (file_size - size), size);
    if (crc_of(m_payload) != crc)
        in.raise_corrupt("checksum mismatch");
    m_format_version = version;
}

// ---- segments ----
PDB_SEGMENT PDB_SEGMENT::view(std::string_view bytes, std::string origin) {
    // Starts from an empty owned buffer and then points at the caller's bytes, which are not
    // copied and must outlive the segment.
    PDB_SEGMENT segment(std::string(), std::move(origin));
    segment.m_view = bytes;
    segment.m_viewing = true;
    return segment;
}

void PDB_SEGMENT::read_bytes(void* bytes, size_t size) {
    if (size > remaining())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, m_origin);
    // An empty read may come with null pointers, which memcpy does not allow even for zero bytes.
    if (size > 0)
        std::memcpy(bytes, read_bytes_at() + m_pos, size);
    m_pos += size;
}

void PDB_SEGMENT::write_string(const std::string& text) {
    // The length takes 64 bits here but 32 in text(), so a string written by one cannot be read
    // back by the other.
    write<uint64_t>(text.size());
    write_bytes(text.data(), text.size());
}

std::string PDB_SEGMENT::read_string() {
    auto size = read<uint64_t>();
    // Compared while still 64 bits wide, before the casts to size_t below.
    if (size > remaining())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, m_origin);
    std::string text(read_bytes_at() + m_pos, static_cast<size_t>(size));
    m_pos += static_cast<size_t>(size);
    return text;
}

std::string_view PDB_SEGMENT::read_view(size_t size) {
    if (size > remaining())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, m_origin);
    // Refers to the segment's own bytes without copying, so the result must not be used after they
    // are gone.
    std::string_view bytes(read_bytes_at() + m_pos, size);
    m_pos += size;
    return bytes;
}

void PDB_SEGMENT::begin_collection(uint64_t count) {
    write<uint64_t>(count);
}

uint64_t PDB_SEGMENT::read_collection_begin(size_t min_element_size) {
    auto count = read<uint64_t>();
    // Rejects an impossible count before the caller loops over it: with 100 bytes left and
    // elements of at least 16, a count above 6 fails. Dividing avoids the overflow a product could
    // have, and a minimum of 0 turns the test off.
    if (min_element_size > 0 && count > remaining() / min_element_size)
        raise_corrupt("a collection larger than the file");
    return count;
}

void PDB_SEGMENT::end_collection() {
    write<uint32_t>(k_collection_end);
}

void PDB_SEGMENT::read_collection_end() {
    if (read<uint32_t>() != k_collection_end)
        raise_corrupt("a collection without its end mark");
}

PDB_SEGMENT& PDB_SEGMENT::operator<<(std::string& text) {
    // The direction flag picks the operation, so a single serialize routine describes both saving
    // and loading and the two cannot drift apart in field order.
    if (m_reading)
        text = read_string();
    else
        write_string(text);
    return *this;
}

void PDB_SEGMENT::raise_corrupt(const std::string& what) const {
    pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, m_origin, what);
}

PDB_OBJECT_BASE::~PDB_OBJECT_BASE() = default;

// ---- virtual objects ----
namespace {
// These marks bracket objects and 32-bit collections, so a reader that has lost step with the
// writer stops at the next boundary instead of taking stray bytes for data.
constexpr uint32_t k_object_begin = 0x0B1EC7B6u;
constexpr uint32_t k_object_end = 0x0B1EC7E0u;
constexpr uint32_t k_collection_begin32 = 0xC011EC7Bu;
}  // namespace

void pdb_internal_error(const char* condition) {
    MSG_INTERNAL_ERROR::report(condition, "PDB", "platform/db/store_pdb", __LINE__);
}

std::string PDB_SEGMENT::announced() const {
    if (m_member == nullptr)
        return {};
    std::string text = m_member;
    // Names the place for error messages, an element taking precedence over its collection. Member
    // "m_pins" with element "pin" and index 3 gives "m_pins pin 2", since the index is one past
    // the element being described.
    if (m_element != nullptr)
        text += std::string(" ") + m_element + " " + std::to_string(m_element_index - 1);
    else if (m_collection != nullptr)
        text += std::string(" ") + m_collection;
    return text;
}

void PDB_SEGMENT::begin_object(uint32_t class_id) {
    if (!m_reading) {
        // The class ID must come first, ahead of the mark, because pdb_virtual_object_reader peeks
        // at it to choose the class to build.
        write<uint32_t>(class_id);
        write<uint32_t>(k_object_begin);
        return;
    }
    const auto stored = read<uint32_t>();
    if (stored != class_id)
        raise_corrupt("an object of class " + std::to_string(stored) + " where class " +
                      std::to_string(class_id) + " was expected");
    if (read<uint32_t>() != k_object_begin)
        raise_corrupt("an object without its begin mark");
}

void PDB_SEGMENT::end_object() {
    if (!m_reading) {
        write<uint32_t>(k_object_end);
        return;
    }
    if (read<uint32_t>() != k_object_end)
        raise_corrupt("an object without its end mark");
    // Forgets the finished object's member, so a later error is not blamed on it.
    m_member = nullptr;
    reset_element_index();
}

uint32_t PDB_SEGMENT::peek_class_id() {
    const size_t at = m_pos;
    const auto id = read<uint32_t>();
    // Moves back over the ID so that begin_object can read and check it again.
    m_pos = at;
    return id;
}

uint32_t PDB_SEGMENT::collection(uint64_t size, size_t min_element_size) {
    if (!m_reading) {
        // The full 64-bit size is tested before the cast; 4294967297 would otherwise become 1 and
        // pass the limit below.
        if (!(size <= UINT_MAX))
            pdb_internal_error("stsize <= UINT_MAX");
        const auto count = static_cast<uint32_t>(size);
        if (!(count < PDB_MAX_COLLECTION_SIZE))
            pdb_internal_error("size < PDB_MAX_COLLECTION_SIZE");
        write<uint32_t>(count);
        write<uint32_t>(k_collection_begin32);
        return count;
    }
    const auto count = read<uint32_t>();
    if (!(count < PDB_MAX_COLLECTION_SIZE))
        raise_corrupt("size < PDB_MAX_COLLECTION_SIZE does not hold in " + announced());
    // The begin mark and end mark take 8 bytes of what is left.
    const size_t left = remaining() < 8 ? 0 : remaining() - 8;
    // With 28 bytes left after the count, 20 remain for elements once both marks are taken off, so
    // elements of at least 4 bytes allow a count of 5 and no more.
    if (min_element_size > 0 && count > left / min_element_size)
        raise_corrupt("a collection of " + std::to_string(count) + " elements larger than the record in " +
                      announced());
    if (read<uint32_t>() != k_collection_begin32)
        raise_corrupt("a collection without its begin mark in " + announced());
    return count;
}

void PDB_SEGMENT::collection_end() {
    if (!m_reading)
        write<uint32_t>(k_collection_end);
    else if (read<uint32_t>() != k_collection_end)
        raise_corrupt("a collection without its end mark in " + announced());
    // Cleared only after the end mark is checked, because the error text above still needs the
    // collection's name from announced().
    reset_element_index();
    m_collection = nullptr;
}

void PDB_SEGMENT::text(std::string& value) {
    if (!m_reading) {
        write<uint32_t>(static_cast<uint32_t>(value.size()));
        write_bytes(value.data(), value.size());
        return;
    }
    const auto size = read<uint32_t>();
    if (size > remaining())
        raise_corrupt("a text longer than the record in " + announced());
    value.assign(read_bytes_at() + m_pos, size);
    m_pos += size;
}

void PDB_SEGMENT::block64(uint64_t* values, size_t count) {
    // No count is stored, so the reader must already know how many values to ask for. They are
    // kept in the machine's byte order.
    if (!m_reading)
        write_bytes(values, count * sizeof(uint64_t));
    else
        read_bytes(values, count * sizeof(uint64_t));
}

PDB_SEGMENT& operator<<(PDB_SEGMENT& segment, KSYM& symbol) {
    if (!segment.is_reading()) {
        const int space = symbol.get_namespace();
        if (!(space < KSYM::FIRST_NAMED_NAMESPACE))
            pdb_internal_error("space < KSYM::FIRST_NAMED_NAMESPACE");
        segment.write<int32_t>(space);
        std::string text = symbol.str();
        segment.text(text);
        return segment;
    }
    const auto space = segment.read<int32_t>();
    std::string text;
    segment.text(text);
    // A null symbol is recognised before the range test, so it is accepted whatever number its
    // namespace has.
    if (space == KSYM::NAMESPACE_OF_NAMESPACES && text.empty()) {
        symbol = KSYM();
        return segment;
    }
    if (space < 0 || space >= KSYM::FIRST_NAMED_NAMESPACE)
        segment.raise_corrupt("a symbol of namespace " + std::to_string(space) + " in " +
                              segment.announced());
    // A symbol's name ends at its first NUL: a text holding one would read back as another name.
    if (text.find('\0') != std::string::npos)
        segment.raise_corrupt("a symbol text holding a NUL in " + segment.announced());
    symbol = KSYM::use(space, text);
    return segment;
}

PDB_CHUNK_ALLOCATOR::~PDB_CHUNK_ALLOCATOR() {
    // Only the memory is released; no destructor runs for objects placed in the chunks.
    for (void* chunk : m_chunks)
        std::free(chunk);
}

void* PDB_CHUNK_ALLOCATOR::allocate(size_t bytes) {
    // Chunks come zero-filled. calloc may return null for zero bytes, which would look like
    // exhausted memory, so at least one byte is requested.
    void* chunk = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (chunk == nullptr)
        throw std::bad_alloc();
    m_chunks.push_back(chunk);
    return chunk;
}

PDB_VIRTUAL_OBJECT::~PDB_VIRTUAL_OBJECT() = default;

namespace {
struct THUNK_REGISTRY {
    std::mutex mutex;
    std::map<uint32_t, const PDB_THUNK_INFO*> thunks;
};
THUNK_REGISTRY& thunk_registry() {
    static THUNK_REGISTRY registry;
    return registry;
}
}  // namespace

void pdb_register_thunk(const PDB_THUNK_INFO* thunk) {
    // Looked up before the lock is taken, because pdb_find_thunk locks the same non-recursive
    // mutex.
    if (!(pdb_find_thunk(thunk->class_id) == nullptr))
        pdb_internal_error("pdb_find_thunk(thunk->class_id) == nullptr");
    std::lock_guard<std::mutex> lock(thunk_registry().mutex);
    // Only the pointer is kept, so the thunk must stay alive until it is unregistered.
    thunk_registry().thunks[thunk->class_id] = thunk;
}

void pdb_unregister_thunk(const PDB_THUNK_INFO* thunk) {
    std::lock_guard<std::mutex> lock(thunk_registry().mutex);
    auto it = thunk_registry().thunks.find(thunk->class_id);
    // Erases the entry only if it is this very thunk; another one registered under the same class
    // ID stays in place.
    if (it != thunk_registry().thunks.end() && it->second == thunk)
        thunk_registry().thunks.erase(it);
}

const PDB_THUNK_INFO* pdb_find_thunk(uint32_t class_id) {
    std::lock_guard<std::mutex> lock(thunk_registry().mutex);
    auto it = thunk_registry().thunks.find(class_id);
    return it == thunk_registry().thunks.end() ? nullptr : it->second;
}

void pdb_virtual_object_writer(PDB_SEGMENT& segment, const PDB_VIRTUAL_OBJECT& object) {
    // Writing leaves the object as it is.
    const_cast<PDB_VIRTUAL_OBJECT&>(object).serialize(segment);
}

PDB_VIRTUAL_OBJECT* pdb_virtual_object_reader(PDB_SEGMENT& segment) {
    const uint32_t class_id = segment.peek_class_id();
    const PDB_THUNK_INFO* thunk = pdb_find_thunk(class_id);
    if (thunk == nullptr)
        segment.raise_corrupt("an object of the unknown class " + std::to_string(class_id));
    // The stored ID alone decides which class is built, then that class reads its own content. If
    // reading throws, the half-filled object is destroyed here; otherwise the caller takes it
    // over.
    PDB_VIRTUAL_OBJECT* object = thunk->construct(thunk->allocate());
    try {
        thunk->serialize(object, segment);
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

// ---- archives ----
struct PDB_ARCHIVE::RECORD {
    std::string name;
    // first and second are written to the file and read back without being interpreted in this
    // layer.
    int32_t first = 0;
    int32_t second = 0;
    int32_t compression = 0;
    std::string bytes;  // as stored (compressed when compression is 1)
    uint64_t size = 0;  // uncompressed size
};

PDB_ARCHIVE::PDB_ARCHIVE(const std::string& name) : m_name(name) {
    // Constructing an archive checks its name but touches no file; segment files are opened as
    // records are read or written. A NUL is refused because the system would end the path there.
    check_fault(PDB_FAULT_OPEN, name);
    if (name.empty() || name.find('\0') != std::string::npos)
        pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_INVALID_NAME, name);
}

PDB_ARCHIVE::~PDB_ARCHIVE() = default;

void PDB_ARCHIVE::close() {
    if (!m_open)
        return;
    // Marked closed before the fault check, so even when that throws, a second close returns at
    // once.
    m_open = false;
    check_fault(PDB_FAULT_CLOSE, m_name);
}

std::vector<PDB_ARCHIVE::RECORD> PDB_ARCHIVE::load_segment(const std::string& filename,
                                                           bool for_writing) const {
    std::vector<RECORD> records;
    FIO_INPUT_FILE existing(filename);
    if (for_writing && (!existing.open() || existing.size() == 0))
        return records;  // new, or touched and still empty
    std::string payload;
    try {
        payload = pdb_read_frame(filename, k_segment_kind, k_segment_format_version);
    } catch (const KORVANE_EXCEPTION&) {
        if (for_writing)
            return records;  // rewritten from scratch
        throw;
    }
    PDB_SEGMENT in(std::move(payload), filename);
    // A record takes at least 36 bytes, two 8-byte string lengths plus 20 bytes of numbers, so the
    // 16 given here is a loose bound that turns away no valid file. Damage found from here on
    // throws in write mode too, since it lies outside the try block.
    uint64_t count = in.read_collection_begin(4 * sizeof(int32_t));
    for (uint64_t i = 0; i < count; ++i) {
        RECORD r;
        r.name = in.read_string();
        r.first = in.read<int32_t>();
        r.second = in.read<int32_t>();
        r.compression = in.read<int32_t>();
        r.size = in.read<uint64_t>();
        r.bytes = in.read_string();
        records.push_back(std::move(r));
    }
    in.read_collection_end();
    if (in.remaining() != 0)
        in.raise_corrupt("unexpected bytes after the records");
    return records;
}

void PDB_ARCHIVE::write_record(const std::string& segment_name, const std::string& extension,
                               const std::string& record, const std::string& bytes, int first, int second,
                               int compression) {
    std::string filename = PDB_BASE_SEGMENT::filename(*this, segment_name, extension);
    check_fault(PDB_FAULT_WRITE, filename);
    // The frame has a single checksum over all records, so changing one means loading them all and
    // writing the whole file again.
    std::vector<RECORD> records = load_segment(filename, true);
    RECORD r;
    r.name = record;
    r.first = first;
    r.second = second;
    r.compression = compression == 1 ? 1 : 0;
    r.size = bytes.size();
    if (r.compression == 1) {
        // compressBound gives the worst case, which can exceed the input. compress2 then sets
        // bound to the length really used, and the buffer is cut down to it.
        uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
        r.bytes.resize(bound);
        if (compress2(reinterpret_cast<Bytef*>(r.bytes.data()), &bound,
                      reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
        r.bytes.resize(bound);
    } else {
        r.bytes = bytes;
    }
    bool replaced = false;
    // A replaced record keeps its position in the file and a new one goes last.
    for (auto& old : records)
        if (old.name == record) {
            old = std::move(r);
            replaced = true;
            break;
        }
    if (!replaced)
        records.push_back(std::move(r));

    PDB_SEGMENT out;
    // The field order here is repeated in load_segment and read_record_with; all three must change
    // together, along with the format version.
    out.begin_collection(records.size());
    for (const auto& rec : records) {
        out.write_string(rec.name);
        out.write<int32_t>(rec.first);
        out.write<int32_t>(rec.second);
        out.write<int32_t>(rec.compression);
        out.write<uint64_t>(rec.size);
        out.write_string(rec.bytes);
    }
    out.end_collection();
    pdb_write_frame(filename, k_segment_kind, k_segment_format_version, out.data());
}

std::string PDB_ARCHIVE::read_record(const std::string& segment_name, const std::string& extension,
                                     const std::string& record) {
    std::string filename = PDB_BASE_SEGMENT::filename(*this, segment_name, extension);
    for (auto& r : load_segment(filename, false)) {
        if (r.name != record)
            continue;
        if (r.compression != 1) {
            if (r.bytes.size() != r.size)
                pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, filename,
                          "a record of the wrong size");
            // The vector is about to be destroyed, so the bytes are moved out; without std::move a
            // member of r would be copied.
            return std::move(r.bytes);
        }
        return inflate_record(filename, r.bytes, r.size);
    }
    pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_RECORD_NOT_FOUND, filename, record);
}

void PDB_ARCHIVE::read_record_with(const std::string& segment_name, const std::string& extension,
                                   const std::string& record,
                                   const std::function<void(std::string_view)>& use) {
    const std::string filename = PDB_BASE_SEGMENT::filename(*this, segment_name, extension);
    // Works directly on the mapped file and copies out only the record names, where read_record
    // first copies the whole payload. The frame must stay in scope until use has returned.
    const PDB_FRAME frame(filename, k_segment_kind, k_segment_format_version);
    PDB_SEGMENT in = PDB_SEGMENT::view(frame.payload(), filename);
    const uint64_t count = in.read_collection_begin(4 * sizeof(int32_t));
    bool found = false;
    int32_t compression = 0;
    uint64_t size = 0;
    std::string_view bytes;
    for (uint64_t i = 0; i < count; ++i) {
        const std::string name = in.read_string();
        in.read<int32_t>();
        in.read<int32_t>();
        const auto record_compression = in.read<int32_t>();
        const auto record_size = in.read<uint64_t>();
        const std::string_view record_bytes = in.read_view(static_cast<size_t>(in.read<uint64_t>()));
        // The first match wins, as in read_record. The walk still goes on to the end, so the end
        // mark and trailing bytes are checked before use sees any data.
        if (!found && name == record) {
            found = true;
            compression = record_compression;
            size = record_size;
            bytes = record_bytes;
        }
    }
    in.read_collection_end();
    if (in.remaining() != 0)
        in.raise_corrupt("unexpected bytes after the records");
    if (!found)
        pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_RECORD_NOT_FOUND, filename, record);
    if (compression != 1) {
        if (bytes.size() != size)
            pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, filename, "a record of the wrong size");
        // The view handed over is valid only during the call: it points into the mapping here, and
        // into a temporary string in the compressed case below.
        use(bytes);
        return;
    }
    use(inflate_record(filename, bytes, size));
}

std::string PDB_BASE_SEGMENT::filename(const PDB_ARCHIVE& archive, const std::string& segment_name,
                                       const std::string& extension) {
    // Joins the parts with dots and drops empty ones: archive "top", segment "rtl" and extension
    // "cdbx" give "top.rtl.cdbx", while without a segment name the result is "top.cdbx".
    std::string name = archive.get_name();
    if (!segment_name.empty())
        name += "." + segment_name;
    if (!extension.empty())
        name += "." + extension;
    return name;
}

const std::string& PDB_CDB_SEG_BASE::extension() {
    static const std::string ext = "cdbx";
    return ext;
}

const std::string& PDB_DDB_SEG_BASE::extension() {
    static const std::string ext = "ddbx";
    return ext;
}

void pdb_check_fault_read(const PDB_ARCHIVE& archive) {
    // read_record and read_record_with do not test the read fault themselves; it takes effect only
    // through this call.
    check_fault(PDB_FAULT_READ, archive.get_name());
}

void pdb_inject_fault(PDB_FAULT_POINT point, const PDB_ERRC& category, int skip) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    // Replaces whatever was armed at this point. The category is kept by address, so it must
    // outlive the fault, as the instances returned by the get() functions do.
    faults().points[point] = FAULT{true, skip, &category};
}

void pdb_clear_faults() {
    std::lock_guard<std::mutex> lock(faults().mutex);
    for (auto& f : faults().points)
        f = FAULT{};
}
