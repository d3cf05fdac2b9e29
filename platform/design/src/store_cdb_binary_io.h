// Helpers shared by the binary model files of the netlist, chip and routing libraries: a fast
// running checksum, buffered record output and block-wise record input. Errors are the archive
// layer's exceptions naming the file.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core_fio.h"
#include "store_pdb.h"

static_assert(std::endian::native == std::endian::little, "model files are written little-endian");

namespace CDB_BINARY_IO {

// A streaming 64-bit checksum over four independent lanes (fast enough to run at memory speed).
class CHECKSUM {
  public:
    void update(const void* data, size_t size) {
        if (size == 0)
            return;
        auto* p = static_cast<const unsigned char*>(data);
        m_total += size;
        if (m_buffered > 0) {
            size_t take = std::min(size, sizeof m_buffer - m_buffered);
            std::memcpy(m_buffer + m_buffered, p, take);
            m_buffered += take;
            p += take;
            size -= take;
            if (m_buffered < sizeof m_buffer)
                return;
            block(m_buffer);
            m_buffered = 0;
        }
        if (size >= 32) {
            // The lanes stay in registers for the whole run of blocks.
            uint64_t a = m_lane[0], b = m_lane[1], c = m_lane[2], d = m_lane[3];
            for (; size >= 32; p += 32, size -= 32) {
                uint64_t w[4];
                std::memcpy(w, p, 32);
                a = round(a, w[0]);
                b = round(b, w[1]);
                c = round(c, w[2]);
                d = round(d, w[3]);
            }
            m_lane[0] = a;
            m_lane[1] = b;
            m_lane[2] = c;
            m_lane[3] = d;
        }
        std::memcpy(m_buffer, p, size);
        m_buffered = size;
    }
    uint64_t digest() const {
        uint64_t h = mix_lanes(m_lane, m_total);
        for (size_t i = 0; i < m_buffered; ++i)
            h = std::rotl(h ^ (m_buffer[i] * P3), 11) * P1;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        return h;
    }

    // The digest of total bytes that were whole blocks, from the lanes they left.
    static uint64_t digest_of_blocks(const uint64_t lane[4], uint64_t total) {
        uint64_t h = mix_lanes(lane, total);
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        return h;
    }
    static constexpr uint64_t k_initial_lanes[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full,
                                                    0xC2B2AE3D27D4EB4Full, 0, 0 - 0x9E3779B185EBCA87ull};

  private:
    static uint64_t mix_lanes(const uint64_t lane[4], uint64_t total) {
        return (std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) +
                std::rotl(lane[3], 18)) ^
               (total * P1);
    }
    static constexpr uint64_t P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full,
                              P3 = 0x165667B19E3779F9ull;
    static uint64_t round(uint64_t acc, uint64_t input) { return std::rotl(acc + input * P2, 31) * P1; }
    void block(const unsigned char* p) {
        uint64_t w[4];
        std::memcpy(w, p, 32);
        for (int i = 0; i < 4; ++i)
            m_lane[i] = round(m_lane[i], w[i]);
    }
    uint64_t m_lane[4] = {k_initial_lanes[0], k_initial_lanes[1], k_initial_lanes[2], k_initial_lanes[3]};
    unsigned char m_buffer[32] = {};
    size_t m_buffered = 0;
    uint64_t m_total = 0;
};

inline uint64_t hash_of(const void* data, size_t size) {
    CHECKSUM c;
    c.update(data, size);
    return c.digest();
}

// The bytes of a file body: held in memory, or read from the file piece by piece with pread(2) into
// buffers the reader reuses, so a load touches little fresh memory for them.
class BODY_SOURCE {
  public:
    BODY_SOURCE(const char* memory, const std::string& origin) : m_memory(memory), m_origin(origin) {}
    // The body starts at byte at of the open file fd.
    BODY_SOURCE(int fd, uint64_t at, const std::string& origin) : m_fd(fd), m_at(at), m_origin(origin) {}
    bool in_memory() const { return m_memory != nullptr; }
    // Bytes [offset, offset + size) of the body: in place when held in memory, else read into buffer.
    const char* fetch(uint64_t offset, size_t size, char* buffer) const {
        if (m_memory != nullptr)
            return m_memory + offset;
        read(offset, size, buffer);
        return buffer;
    }
    // Copies bytes [offset, offset + size) of the body to out; a file that ends early is truncated.
    void read(uint64_t offset, size_t size, void* out) const;

  private:
    const char* m_memory = nullptr;
    int m_fd = -1;
    uint64_t m_at = 0;
    const std::string& m_origin;
};

// The checksum of a file body: the checksum of the checksums of its 1 MiB chunks, so that a reader
// can sum its chunks in parallel.
class CHUNKED_CHECKSUM {
  public:
    static constexpr size_t k_chunk = size_t{1} << 20;
    void update(const void* data, size_t size) {
        auto* p = static_cast<const char*>(data);
        while (size > 0) {
            size_t take = std::min(size, k_chunk - m_in_chunk);
            m_chunk.update(p, take);
            m_in_chunk += take;
            p += take;
            size -= take;
            if (m_in_chunk == k_chunk) {
                m_digests.push_back(m_chunk.digest());
                m_chunk = CHECKSUM();
                m_in_chunk = 0;
            }
        }
    }
    uint64_t digest() const {
        std::vector<uint64_t> all = m_digests;
        if (m_in_chunk > 0)
            all.push_back(m_chunk.digest());
        return hash_of(all.data(), all.size() * sizeof(uint64_t));
    }
    // The chunks of a body summed two at a time (in vector lanes where the CPU has them), read from
    // its source in pieces; a pair of chunks is a unit of work, units are summed on any threads.
    class PIECES {
      public:
        static constexpr size_t k_piece = size_t{128} << 10;
        // Bytes of buffer a unit needs (two pieces).
        static constexpr size_t k_buffer = 2 * k_piece;
        // Sees each piece of the body once: its offset in the body, its bytes.
        using VISIT = std::function<void(uint64_t offset, const char* data, size_t size)>;
        PIECES(const BODY_SOURCE& source, uint64_t size);
        size_t units() const { return (m_digests.size() + 1) / 2; }
        // Sums unit u, reading through buffer (k_buffer bytes); visit (when set) sees its pieces.
        void sum(size_t unit, char* buffer, const VISIT& visit);
        // The digest once every unit is summed.
        uint64_t digest() const;

      private:
        const BODY_SOURCE& m_source;
        uint64_t m_size;
        std::vector<uint64_t> m_digests;
    };

  private:
    CHECKSUM m_chunk;
    size_t m_in_chunk = 0;
    std::vector<uint64_t> m_digests;
};

// Runs work(begin, end) over [0, count) split into ranges, on up to threads threads (the calling
// thread takes one range). The first exception raised by any range is rethrown after all joined.
void parallel_ranges(size_t count, unsigned threads, const std::function<void(size_t, size_t)>& work);
// The same, and work(begin, end, worker) learns which of the threads (0 to threads - 1) runs the range,
// e.g. to use a buffer of its own.
void parallel_worker_ranges(size_t count, unsigned threads,
                            const std::function<void(size_t, size_t, unsigned)>& work);
// Runs work(item, worker) for every item of [0, count), handed out one at a time to up to threads
// threads: for few items of uneven cost.
void parallel_items(size_t count, unsigned threads, const std::function<void(size_t, unsigned)>& work);
// Threads worth using for count elements (1 for small counts), at most the CPUs the process may use.
unsigned threads_for(size_t count);
unsigned usable_cpus();

[[noreturn]] inline void corrupt(const std::string& origin, const std::string& what) {
    pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, origin, what);
}
[[noreturn]] inline void truncated(const std::string& origin) {
    pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_TRUNCATED, origin);
}

// Buffered output with the running checksum of the body.
class WRITER {
  public:
    WRITER(std::ostream& out, const std::string& origin) : m_out(out), m_origin(origin) {
        m_buffer.reserve(k_capacity);
    }
    template <class T>
    void put(const T& record) {
        put_bytes(&record, sizeof record);
    }
    void put_bytes(const void* data, size_t size) {
        if (size == 0)
            return;
        m_hash.update(data, size);
        auto* p = static_cast<const char*>(data);
        if (m_buffer.size() + size > k_capacity)
            flush();
        if (size >= k_capacity) {
            write_out(p, size);
            return;
        }
        m_buffer.insert(m_buffer.end(), p, p + size);
    }
    void flush() {
        if (!m_buffer.empty())
            write_out(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    template <class T>
    void put_vector(const std::vector<T>& values) {
        put<uint64_t>(values.size());
        put_bytes(values.data(), values.size() * sizeof(T));
    }
    void put_string(const std::string& text) {
        put<uint64_t>(text.size());
        put_bytes(text.data(), text.size());
    }
    uint64_t body_hash() const { return m_hash.digest(); }
    void write_raw(const void* data, size_t size) {
        flush();
        write_out(static_cast<const char*>(data), size);
    }

  private:
    static constexpr size_t k_capacity = size_t{1} << 20;
    void write_out(const char* p, size_t size) {
        m_out.write(p, static_cast<std::streamsize>(size));
        if (!m_out)
            pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, m_origin);
    }
    std::ostream& m_out;
    const std::string& m_origin;
    std::vector<char> m_buffer;
    CHUNKED_CHECKSUM m_hash;
};

// Reads whole records in blocks, with the running checksum of the body.
class READER {
  public:
    READER(std::istream& in, const std::string& origin) : m_in(in), m_origin(origin) {
        std::streampos at = in.tellg();
        if (at != std::streampos(-1) && in.seekg(0, std::ios::end)) {
            std::streampos end = in.tellg();
            in.seekg(at);
            if (end != std::streampos(-1) && end >= at)
                m_remaining = static_cast<uint64_t>(end - at);
        }
        in.clear();
    }
    void get_bytes(void* data, size_t size) {
        if (size == 0)
            return;
        require(size);
        m_in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
        if (static_cast<size_t>(m_in.gcount()) != size)
            truncated(m_origin);
        m_hash.update(data, size);
        m_remaining -= std::min<uint64_t>(m_remaining, size);
    }
    // A section of count elements of size bytes must fit in what is left of the file (known for
    // seekable streams), so a damaged count can never make the reader allocate without bound.
    void require(uint64_t bytes) const {
        if (m_remaining != k_unknown && bytes > m_remaining)
            truncated(m_origin);
    }
    void require(uint64_t count, uint64_t size) const {
        if (size != 0 && count > (uint64_t{1} << 62) / size)
            corrupt(m_origin, "impossible element count");
        require(count * size);
    }
    template <class T>
    T get() {
        T value;
        get_bytes(&value, sizeof value);
        return value;
    }
    template <class T>
    std::vector<T> get_vector() {
        uint64_t count = get<uint64_t>();
        require(count, sizeof(T));
        std::vector<T> out(count);
        get_bytes(out.data(), out.size() * sizeof(T));
        return out;
    }
    std::string get_string() {
        uint64_t count = get<uint64_t>();
        require(count, 1);
        std::string out(count, '\0');
        get_bytes(out.data(), out.size());
        return out;
    }
    const std::string& origin() const { return m_origin; }
    // Calls each(record) for count records of type T, reading them in blocks.
    template <class T, class F>
    void for_each(uint64_t count, F&& each) {
        constexpr size_t k_block = 4096;
        require(count, sizeof(T));
        T block[k_block];
        while (count > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(count, k_block));
            get_bytes(block, n * sizeof(T));
            for (size_t i = 0; i < n; ++i)
                each(block[i]);
            count -= n;
        }
    }
    uint64_t body_hash() const { return m_hash.digest(); }
    std::istream& stream() { return m_in; }

  private:
    static constexpr uint64_t k_unknown = ~uint64_t{0};
    std::istream& m_in;
    const std::string& m_origin;
    CHUNKED_CHECKSUM m_hash;
    uint64_t m_remaining = k_unknown;
};

#pragma pack(push, 1)
struct FILE_HEADER {
    char magic[8];
    uint32_t version;
    uint32_t reserved;
};
struct FILE_TRAILER {
    uint64_t body_hash;
    char end_mark[8];
};
#pragma pack(pop)
inline constexpr char k_file_end_mark[8] = {'K', 'V', 'C', 'D', 'B', 'E', 'N', 'D'};

// A whole model file: the header (magic, format version), the body written by body(writer), and the
// trailer holding the checksum of the body.
template <class BODY>
void write_model_file(const std::string& filename, const char (&magic)[8], uint32_t version, BODY&& body) {
    FIO_OUTPUT_FILE output(filename);
    if (!output.open())
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
    std::ostream& out = output.stream();
    FILE_HEADER header{};
    std::memcpy(header.magic, magic, sizeof header.magic);
    header.version = version;
    WRITER w(out, filename);
    w.write_raw(&header, sizeof header);
    body(w);
    FILE_TRAILER trailer{};
    trailer.body_hash = w.body_hash();
    std::memcpy(trailer.end_mark, k_file_end_mark, sizeof trailer.end_mark);
    w.write_raw(&trailer, sizeof trailer);
    if (!output.commit(static_cast<bool>(out)))
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
}

// Reads a file written by write_model_file: body(reader, version) reads the body. A file of another
// kind, a newer version, a short file or a checksum mismatch raises the archive layer's errors.
template <class BODY>
void read_model_file(const std::string& filename, const char (&magic)[8], uint32_t max_version, BODY&& body) {
    FIO_INPUT_FILE input(filename);
    if (!input.open())
        pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_FILE_NOT_FOUND, filename);
    std::istream& in = input.stream();
    FILE_HEADER header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    if (in.gcount() >= 8 && std::memcmp(header.magic, magic, sizeof header.magic) != 0)
        corrupt(filename, "not a file of this model type");
    if (static_cast<size_t>(in.gcount()) != sizeof header)
        truncated(filename);
    if (header.version > max_version)
        pdb_raise(PDB_FORMAT_VERSION_ERRC::get(), EPDB_NEWER_FORMAT, filename, std::to_string(header.version),
                  std::to_string(max_version));
    READER r(in, filename);
    r.require(sizeof(FILE_TRAILER));
    body(r, header.version);
    uint64_t expected = r.body_hash();
    FILE_TRAILER trailer{};
    in.read(reinterpret_cast<char*>(&trailer), sizeof trailer);
    if (static_cast<size_t>(in.gcount()) != sizeof trailer)
        truncated(filename);
    if (std::memcmp(trailer.end_mark, k_file_end_mark, sizeof k_file_end_mark) != 0 ||
        trailer.body_hash != expected)
        corrupt(filename, "checksum mismatch");
    if (in.peek() != std::char_traits<char>::eof())
        corrupt(filename, "bytes after the end mark");
}

}  // namespace CDB_BINARY_IO
