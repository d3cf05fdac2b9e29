/*
 * Packs files below a folder into one archive, and lists, reads or restores such archives. For
 * writing, pack_path walks the disk and hands each entry to KDB_ARCHIVE_WRITER, whose body is
 * framed with a magic, a count and a trailer. Reading takes two passes over a SOURCE: parse uses a
 * READER to collect the headers as STORED_ENTRY records, then inflate_entry returns to each
 * record's offset and feeds the contents to a sink. restore makes its name, kind and space checks
 * between the passes, and removes what it created when a later step fails. Field order and widths
 * in add and parse must stay the same.
 */
#include "store_kdb_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "core_fio.h"
#include "store_kdb.h"

namespace {

const char s_magic[] = "KVKDBAR1";
const char s_trailer[] = "KVKDBEND";
// The arrays above hold 9 bytes with their terminating NUL; only these 8 are written and compared.
constexpr size_t s_magic_size = 8;
// Applies to names checked by kdb_archive_name_is_safe; the two-byte length in the format could
// itself express up to 65535.
constexpr size_t s_max_name = 4096;

// Appends the lowest byte first, whatever the byte order of the host: 300 in 2 bytes becomes 0x2c,
// 0x01. READER::number is its inverse.
void put_le(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Runs zlib's CRC-32 over the uncompressed contents, the value inflate_entry compares at the end.
// Empty data skips the loop and gives 0.
uint32_t crc_of(const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = reinterpret_cast<const Bytef*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        // crc32 takes its length as a uInt, narrower than size_t on 64-bit platforms, so longer
        // data goes through in several calls with the running value passed on.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

bool deflate_all(const std::string& in, std::string& out) {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK)
        return false;
    // deflateBound is the worst case for a single pass, so the one Z_FINISH call below has room to
    // end the stream; the surplus is cut off afterwards by total_out.
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    // Z_FINISH answers Z_STREAM_END only once the whole stream, its trailer included, has been
    // written out.
    return rc == Z_STREAM_END;
}

// Returns false in every case so that a caller can fail and explain in one statement. The reason
// may be null, as kdb_archive_list passes it.
bool refuse(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

bool read_file(const std::string& file, std::string& bytes) {
    return fio_read_file(file, bytes);
}

// Where archive bytes come from: memory, or a file read piece by piece.
class SOURCE {
  public:
    virtual ~SOURCE() = default;
    virtual uint64_t size() const = 0;
    // The n bytes at offset, copied into buffer when they are not in memory; null when missing.
    virtual const char* view(uint64_t offset, size_t n, char* buffer) const = 0;
};

// Hands out pointers straight into the string and ignores the buffer. It keeps only a reference,
// so the string must outlive the source and stay unchanged meanwhile.
class BYTES_SOURCE final : public SOURCE {
  public:
    explicit BYTES_SOURCE(const std::string& bytes) : m_bytes(bytes) {}
    uint64_t size() const override { return m_bytes.size(); }
    const char* view(uint64_t offset, size_t n, char*) const override {
        // Testing the offset first keeps the subtraction from wrapping, and offset + n is never
        // computed, as it could overflow. With 10 bytes, offset 8 and n 3, 2 < 3 gives null.
        if (offset > m_bytes.size() || m_bytes.size() - offset < n)
            return nullptr;
        return m_bytes.data() + offset;
    }

  private:
    const std::string& m_bytes;
};

// Serves an archive without loading it whole. A file that does not open leaves size 0 and
// descriptor -1, so callers ask is_open first to tell that from an empty file.
class FILE_SOURCE final : public SOURCE {
  public:
    explicit FILE_SOURCE(const std::string& file) : m_input(file) {
        m_fd = m_input.open() ? m_input.descriptor() : -1;
        m_size = m_fd >= 0 ? static_cast<uint64_t>(m_input.size()) : 0;
    }
    FILE_SOURCE(const FILE_SOURCE&) = delete;
    FILE_SOURCE& operator=(const FILE_SOURCE&) = delete;
    bool is_open() const { return m_fd >= 0; }
    uint64_t size() const override { return m_size; }
    const char* view(uint64_t offset, size_t n, char* buffer) const override {
        if (offset > m_size || m_size - offset < n)
            return nullptr;
        size_t done = 0;
        while (done < n) {
            // pread takes an absolute offset and leaves the file position alone, so views may be
            // asked for in any order. It may return less than asked, hence the loop.
            const ssize_t got = ::pread(m_fd, buffer + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // 0 means the file ends before the size taken at opening, for example because it was
            // cut meanwhile; the range then counts as missing.
            if (got <= 0)
                return nullptr;
            done += static_cast<size_t>(got);
        }
        return buffer;
    }

  private:
    FIO_INPUT_FILE m_input;
    int m_fd = -1;
    uint64_t m_size = 0;
};

// An entry as the header describes it; its stored stream starts at offset.
struct STORED_ENTRY {
    std::string name;
    KDB_ARCHIVE_ENTRY_KIND kind = KDB_ARCHIVE_ENTRY_KIND::FILE;
    // Length of the contents once inflated; stored is the length of the deflated stream. Both are
    // only claims of the header until inflate_entry has checked them.
    uint64_t size = 0;
    uint64_t stored = 0;
    uint32_t crc = 0;
    uint64_t offset = 0;
};

// A forward cursor over a source. m_pos moves only after a range was found to exist, so it never
// passes the end and left() cannot wrap.
class READER {
  public:
    explicit READER(const SOURCE& source) : m_source(source) {}
    // The pointer may lead into m_buffer, so the next take or number can overwrite it: copy what
    // is needed first.
    const char* take(size_t n) {
        if (n > sizeof m_buffer)
            return nullptr;
        const char* p = m_source.view(m_pos, n, m_buffer);
        if (p != nullptr)
            m_pos += n;
        return p;
    }
    bool number(int bytes, uint64_t* value) {
        const char* p = take(static_cast<size_t>(bytes));
        if (p == nullptr)
            return false;
        *value = 0;
        // Starts at the highest byte: 0x2c, 0x01 gives 1, then 1 * 256 + 0x2c = 300. The cast
        // keeps bytes from 0x80 up from being sign-extended into the upper bits.
        for (int i = bytes - 1; i >= 0; --i)
            *value = (*value << 8) | static_cast<unsigned char>(p[i]);
        return true;
    }
    // Passes over a stream without reading it, which lets parse see all headers cheaply even in a
    // large file.
    bool skip(uint64_t n) {
        if (n > left())
            return false;
        m_pos += n;
        return true;
    }
    uint64_t pos() const { return m_pos; }
    uint64_t left() const { return m_source.size() - m_pos; }

  private:
    const SOURCE& m_source;
    uint64_t m_pos = 0;
    // 65536 bytes, just enough for any name, since a two-byte length is at most 65535.
    char m_buffer[1 << 16];
};

// Reads the headers of every entry, skipping the stored streams; refuses what the limits forbid.
bool parse(const SOURCE& source, std::vector<STORED_ENTRY>& entries, std::string* reason,
           const KDB_ARCHIVE_LIMITS& limits) {
    entries.clear();
    // On the heap, as the reader carries its 64 KiB buffer inside itself.
    auto in = std::make_unique<READER>(source);
    const char* p = in->take(s_magic_size);
    if (p == nullptr || std::memcmp(p, s_magic, s_magic_size) != 0)
        return refuse(reason, "not an archive");
    uint64_t count = 0;
    if (!in->number(4, &count))
        return refuse(reason, "truncated header");
    if (count > limits.max_entries)
        return refuse(reason, "too many entries");
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        STORED_ENTRY entry;
        uint64_t name_size = 0, kind = 0, crc = 0;
        if (!in->number(2, &name_size) || (p = in->take(static_cast<size_t>(name_size))) == nullptr)
            return refuse(reason, "truncated entry");
        entry.name.assign(p, static_cast<size_t>(name_size));
        if (!in->number(1, &kind) || !in->number(8, &entry.size) || !in->number(8, &entry.stored) ||
            !in->number(4, &crc))
            return refuse(reason, "truncated entry " + entry.name);
        // Any value above SPECIAL becomes SPECIAL, so the enum never holds an unknown kind and
        // restore refuses such an entry.
        entry.kind = static_cast<KDB_ARCHIVE_ENTRY_KIND>(
            std::min<uint64_t>(kind, static_cast<uint64_t>(KDB_ARCHIVE_ENTRY_KIND::SPECIAL)));
        entry.crc = static_cast<uint32_t>(crc);
        // total never exceeds max_total_size, so the subtraction cannot wrap, while adding a huge
        // declared size to total first could.
        if (entry.size > limits.max_entry_size || entry.size > limits.max_total_size - total)
            return refuse(reason, "entry " + entry.name + " is too large");
        total += entry.size;
        entry.offset = in->pos();
        if (!in->skip(entry.stored))
            return refuse(reason, "truncated data of " + entry.name);
        // Refuses a declared size the stream could hardly yield, before anything is reserved for
        // it. Dividing avoids an overflowing product. With a max_ratio of 1000 and 9 stored bytes,
        // sizes from 10064 up are refused: (10064 - 64) / 1000 = 10 = 9 + 1. The first 64 bytes
        // are free, so tiny entries pass.
        if (entry.size > 64 && (entry.size - 64) / limits.max_ratio >= entry.stored + 1)
            return refuse(reason, "corrupt sizes of " + entry.name);
        entries.push_back(std::move(entry));
    }
    p = in->take(s_magic_size);
    // The trailer must come right after the last entry and end the source; extra bytes behind it
    // are refused too.
    if (p == nullptr || std::memcmp(p, s_trailer, s_magic_size) != 0 || in->left() != 0)
        return refuse(reason, "bad trailer");
    return true;
}

constexpr size_t s_chunk = size_t(1) << 18;

// Inflates the entry's stored stream in chunks, handing the contents to sink piece by piece; false
// when the stream does not end exactly at its size and stored size, the CRC differs or sink fails.
template <typename SINK>
bool inflate_entry(const SOURCE& source, const STORED_ENTRY& entry, std::vector<char>& in_buffer,
                   std::vector<char>& out_buffer, SINK&& sink) {
    // The buffers belong to the caller and are reused from entry to entry, so only the first call
    // allocates them.
    in_buffer.resize(s_chunk);
    out_buffer.resize(s_chunk);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t fed = 0;
    uint64_t produced = 0;
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc != Z_STREAM_END) {
        // Refills only when zlib has used up the last piece, and never reads beyond the entry's
        // stored bytes into the next header.
        if (zs.avail_in == 0 && fed < entry.stored) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(entry.stored - fed, s_chunk));
            const char* p = source.view(entry.offset + fed, n, in_buffer.data());
            if (p == nullptr) {
                ok = false;
                break;
            }
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(out_buffer.data());
        zs.avail_out = static_cast<uInt>(out_buffer.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = out_buffer.size() - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;
            break;
        }
        // produced never exceeds entry.size, so this cannot wrap. It runs before the sink, which
        // therefore never receives more than the declared size.
        if (got > entry.size - produced) {
            ok = false;  // more contents than declared
            break;
        }
        produced += got;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(out_buffer.data()), static_cast<uInt>(got));
        if (got > 0 && !sink(out_buffer.data(), got)) {
            ok = false;
            break;
        }
        // All input is consumed, nothing came out and the end was not reached, so further calls
        // could bring nothing.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0 && fed == entry.stored) {
            ok = false;  // the stream ends early
            break;
        }
    }
    // avail_in and fed catch bytes left over behind the end of the stream, produced catches
    // contents shorter than declared. The sink has already received the pieces by now, so callers
    // must discard them on false.
    ok = ok && rc == Z_STREAM_END && zs.avail_in == 0 && fed == entry.stored && produced == entry.size &&
         static_cast<uint32_t>(crc) == entry.crc;
    inflateEnd(&zs);
    return ok;
}

// Adds the path below folder: a file, a link, or a folder walked in name order.
bool pack_path(KDB_ARCHIVE_WRITER& writer, const std::string& folder, const std::string& name) {
    const std::string full = folder + "/" + name;
    struct stat st {};
    // lstat, not stat: a link is stored as its target text and never followed, so the walk cannot
    // leave the folder or circle through one.
    if (lstat(full.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        const ssize_t n = readlink(full.c_str(), target.data(), target.size());
        if (n < 0)
            return false;
        target.resize(static_cast<size_t>(n));
        writer.add(name, target, KDB_ARCHIVE_ENTRY_KIND::LINK);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> children;
        if (DIR* dir = opendir(full.c_str())) {
            while (const dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    children.emplace_back(entry->d_name);
            closedir(dir);
        } else {
            return false;
        }
        // readdir gives no fixed order; sorting makes the entry order depend on the names alone. A
        // folder gets no entry of its own, so an empty one leaves no trace.
        std::sort(children.begin(), children.end());
        for (const std::string& child : children)
            if (!pack_path(writer, folder, name + "/" + child))
                return false;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // Sockets, FIFOs and devices are recorded by name without being opened, as reading one
        // could block. restore refuses an archive that holds such an entry or a link.
        writer.add(name, std::string(), KDB_ARCHIVE_ENTRY_KIND::SPECIAL);
        return true;
    }
    std::string contents;
    if (!read_file(full, contents))
        return false;
    writer.add(name, contents);
    return true;
}

// Creates the directories of the name below the folder, none of them through a link; made receives
// every directory created, outermost first.
bool make_parents(const std::string& folder, const std::string& name, std::vector<std::string>& made) {
    std::string dir = folder;
    size_t begin = 0;
    // Stops at the last slash, so the file itself is not created: "a/b/c.txt" makes folder/a, then
    // folder/a/b.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', begin)) {
        dir += "/" + name.substr(begin, slash - begin);
        begin = slash + 1;
        if (mkdir(dir.c_str(), 0777) == 0) {
            made.push_back(dir);
            continue;
        }
        // Something of that name exists already; it is accepted only if lstat shows a real folder,
        // and it stays out of made so that a roll-back leaves it alone.
        if (errno != EEXIST)
            return false;
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// Creates the file new (never through a link) and writes each piece of contents to it.
class NEW_FILE {
  public:
    // O_EXCL makes opening fail when the path exists in any form, so a restore never overwrites a
    // file.
    explicit NEW_FILE(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {}
    ~NEW_FILE() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NEW_FILE(const NEW_FILE&) = delete;
    NEW_FILE& operator=(const NEW_FILE&) = delete;
    bool is_open() const { return m_fd >= 0; }
    bool write(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Some file systems report a failed write only here, so the result counts. m_fd is cleared
    // first so that the destructor does not close the descriptor again. Call it once, on an open
    // file.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

bool restore(const SOURCE& source, const std::string& folder, const std::string& filter, std::string* reason,
             const KDB_ARCHIVE_LIMITS& limits) {
    std::vector<STORED_ENTRY> entries;
    if (!parse(source, entries, reason, limits))
        return false;
    std::set<std::string> names;
    for (const STORED_ENTRY& entry : entries) {
        if (!kdb_archive_name_is_safe(entry.name))
            return refuse(reason, "unsafe name " + entry.name);
        if (entry.kind != KDB_ARCHIVE_ENTRY_KIND::FILE)
            return refuse(reason, "link or special entry " + entry.name);
        if (!names.insert(entry.name).second)
            return refuse(reason, "duplicate entry " + entry.name);
    }
    // A file may not also be the folder of another entry.
    for (const std::string& name : names) {
        // Looks up each leading folder of the name: for "a/b/c" first "a", then "a/b". A file of
        // either name could not coexist with this entry.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (names.count(name.substr(0, slash)) != 0)
                return refuse(reason, "entry " + name.substr(0, slash) + " is a file and a folder");
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse(reason, "no folder " + folder);

    std::regex pattern;
    if (!filter.empty()) {
        try {
            pattern = std::regex(filter, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            return refuse(reason, "bad filter");
        }
    }
    std::vector<bool> wanted;
    uint64_t needed = 0;
    for (const STORED_ENTRY& entry : entries) {
        // The filter must match the whole name: "data" selects an entry "data" but not "data/x".
        // wanted runs parallel to entries.
        wanted.push_back(filter.empty() || std::regex_match(entry.name, pattern));
        if (wanted.back())
            needed += entry.size;
    }
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0)
        return refuse(reason, "no folder " + folder);
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 make 4096000 bytes. Other processes may use them up meanwhile, so writes can still
    // fail.
    const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (needed > free_bytes)
        return refuse(reason, "the contents (" + std::to_string(needed) + " bytes) exceed the free space (" +
                                  std::to_string(free_bytes) + " bytes)");

    std::vector<std::string> made_dirs;
    std::vector<std::string> made_files;
    std::vector<char> in_buffer;
    std::vector<char> out_buffer;
    bool ok = true;
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        const STORED_ENTRY& entry = entries[i];
        if (!wanted[i]) {
            // Left out, yet checked like the rest.
            if (!inflate_entry(source, entry, in_buffer, out_buffer,
                               [](const char*, size_t) { return true; }))
                ok = refuse(reason, "corrupt data of " + entry.name);
            continue;
        }
        if (!make_parents(folder, entry.name, made_dirs)) {
            ok = refuse(reason, "cannot create the folder of " + entry.name);
            break;
        }
        const std::string path = folder + "/" + entry.name;
        NEW_FILE file(path);
        if (!file.is_open()) {
            ok = refuse(reason, "cannot write " + entry.name);
            break;
        }
        // Noted only after the exclusive open succeeded, so the roll-back unlinks no file that was
        // there before.
        made_files.push_back(path);
        bool written = true;
        // A false from the sink also ends inflate_entry with false; written records that the disk,
        // not the archive, was the cause.
        const bool inflated =
            inflate_entry(source, entry, in_buffer, out_buffer, [&](const char* data, size_t n) {
                written = file.write(data, n);
                return written;
            });
        // written is tested first because a failed write makes inflated false as well and would
        // otherwise be reported as corrupt data. If close is not reached, the destructor closes
        // the file.
        if (!written || !file.close())
            ok = refuse(reason, "cannot write " + entry.name);
        else if (!inflated)
            ok = refuse(reason, "corrupt data of " + entry.name);
    }
    if (ok)
        return true;
    // Files go first, then the folders from the innermost out, since rmdir removes only empty
    // ones. A folder into which someone else has put a file meanwhile therefore stays.
    for (const std::string& file : made_files)
        unlink(file.c_str());
    for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it)
        rmdir(it->c_str());
    return false;
}

}  // namespace

KDB_ARCHIVE_WRITER::KDB_ARCHIVE_WRITER() = default;

// Lays an entry out as name length (2 bytes), name, kind (1), size (8), stored size (8), CRC (4)
// and stream, 23 bytes besides name and stream. The stored size has to precede the stream, as
// parse uses it to jump to the next entry.
void KDB_ARCHIVE_WRITER::add(const std::string& name, const std::string& contents,
                             KDB_ARCHIVE_ENTRY_KIND kind) {
    std::string stored;
    deflate_all(contents, stored);
    put_le(m_body, name.size(), 2);
    m_body += name;
    m_body.push_back(static_cast<char>(kind));
    put_le(m_body, contents.size(), 8);
    put_le(m_body, stored.size(), 8);
    put_le(m_body, crc_of(contents), 4);
    m_body += stored;
    ++m_count;
}

// The count stands before the entries but is known only after the last add, so the frame is built
// here around a copy of the body. With no entries the result is 20 bytes: 8 + 4 + 8.
std::string KDB_ARCHIVE_WRITER::bytes() const {
    std::string out(s_magic, s_magic_size);
    put_le(out, m_count, 4);
    out += m_body;
    out.append(s_trailer, s_magic_size);
    return out;
}

bool KDB_ARCHIVE_WRITER::write(const std::string& file) const {
    return FIO_FILE_SYSTEM::write_replacing(file, bytes());
}

bool kdb_archive_pack(const std::string& archive, const std::string& folder,
                      const std::vector<std::string>& paths) {
    KDB_ARCHIVE_WRITER writer;
    for (const std::string& path : paths) {
        if (!pack_path(writer, folder, path))
            return false;
    }
    // Whole or as it was: the writer puts the archive in place through a temporary beside it.
    return writer.write(archive);
}

// A purely textual check that never touches the disk; links already on disk are dealt with by
// make_parents and NEW_FILE.
bool kdb_archive_name_is_safe(const std::string& name) {
    if (name.empty() || name.size() > s_max_name || name.front() == '/')
        return false;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters, refusing UTF-8 names.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    if (name.size() >= 2 && name[1] == ':')
        return false;  // drive form
    size_t begin = 0;
    while (true) {
        const size_t slash = name.find('/', begin);
        const std::string part =
            name.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        // An empty part comes from a doubled or a final slash: in "a/" the part after the slash is
        // empty, so the name is refused.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

// Collects into a local list, so entries stays empty on failure. With inflate false the contents
// stay empty and no CRC is checked. Names are passed on as stored, without
// kdb_archive_name_is_safe, and links and special entries are included.
bool kdb_archive_read(const std::string& bytes, std::vector<KDB_ARCHIVE_ENTRY>& entries, bool inflate,
                      std::string* reason, const KDB_ARCHIVE_LIMITS& limits) {
    entries.clear();
    const BYTES_SOURCE source(bytes);
    std::vector<STORED_ENTRY> stored;
    if (!parse(source, stored, reason, limits))
        return false;
    std::vector<char> in_buffer;
    std::vector<char> out_buffer;
    std::vector<KDB_ARCHIVE_ENTRY> out;
    for (const STORED_ENTRY& header : stored) {
        KDB_ARCHIVE_ENTRY entry;
        entry.name = header.name;
        entry.kind = header.kind;
        if (inflate) {
            // parse has already held this size to max_entry_size and max_ratio, which bounds what
            // a header can make us allocate.
            entry.contents.reserve(static_cast<size_t>(header.size));
            if (!inflate_entry(source, header, in_buffer, out_buffer, [&](const char* data, size_t n) {
                    entry.contents.append(data, n);
                    return true;
                }))
                return refuse(reason, "corrupt data of " + header.name);
        }
        out.push_back(std::move(entry));
    }
    entries = std::move(out);
    return true;
}

// Reads headers only, so an archive with a damaged stream can still be listed. names is replaced
// only on success and keeps its old contents otherwise.
bool kdb_archive_list(const std::string& archive, std::list<std::string>& names) {
    const FILE_SOURCE source(archive);
    std::vector<STORED_ENTRY> entries;
    if (!source.is_open() || !parse(source, entries, nullptr, KDB_ARCHIVE_LIMITS()))
        return false;
    names.clear();
    for (const STORED_ENTRY& entry : entries)
        names.push_back(entry.name);
    return true;
}

bool kdb_archive_restore_bytes(const std::string& bytes, const std::string& folder, const std::string& filter,
                               std::string* reason, const KDB_ARCHIVE_LIMITS& limits) {
    // The temporary source lives until the end of this full expression, which covers the whole
    // restore.
    return restore(BYTES_SOURCE(bytes), folder, filter, reason, limits);
}

// Restores into the service's root directory under the default limits, reading the archive from
// disk piece by piece; an empty filter takes every entry.
bool kdb_restore_archive(KDB_SERVICE& service, const std::string& archive, const std::string& filter,
                         std::string* reason) {
    const FILE_SOURCE source(archive);
    if (!source.is_open())
        return refuse(reason, "cannot read " + archive);
    return restore(source, service.get_root_directory(), filter, reason, KDB_ARCHIVE_LIMITS());
}
