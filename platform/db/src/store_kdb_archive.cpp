#include "store_kdb_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "store_kdb.h"

namespace {

const char s_magic[] = "KVKDBAR1";
const char s_trailer[] = "KVKDBEND";
constexpr size_t s_magic_size = 8;
constexpr size_t s_max_name = 4096;

void put_le(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint32_t crc_of(const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = reinterpret_cast<const Bytef*>(data.data());
    size_t left = data.size();
    while (left > 0) {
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
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Inflates exactly size bytes from the stored stream, which must end there.
bool inflate_exact(const char* data, size_t stored, uint64_t size, std::string& out) {
    out.assign(size, '\0');
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = static_cast<uInt>(stored);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(size);
    int rc = inflate(&zs, Z_FINISH);
    if (rc == Z_BUF_ERROR && zs.avail_out == 0 && zs.avail_in > 0) {
        // More output than declared.
        inflateEnd(&zs);
        return false;
    }
    const bool ok = rc == Z_STREAM_END && zs.total_out == size && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

class READER {
  public:
    explicit READER(const std::string& bytes) : m_bytes(bytes) {}
    bool take(size_t n, const char** p) {
        if (m_bytes.size() - m_pos < n)
            return false;
        *p = m_bytes.data() + m_pos;
        m_pos += n;
        return true;
    }
    bool number(int bytes, uint64_t* value) {
        const char* p = nullptr;
        if (!take(static_cast<size_t>(bytes), &p))
            return false;
        *value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            *value = (*value << 8) | static_cast<unsigned char>(p[i]);
        return true;
    }
    size_t left() const { return m_bytes.size() - m_pos; }

  private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

bool refuse(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

bool read_file(const std::string& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return false;
    bytes = buffer.str();
    return true;
}

// Adds the path below folder: a file, a link, or a folder walked in name order.
bool pack_path(KDB_ARCHIVE_WRITER& writer, const std::string& folder, const std::string& name) {
    const std::string full = folder + "/" + name;
    struct stat st {};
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
        std::sort(children.begin(), children.end());
        for (const std::string& child : children)
            if (!pack_path(writer, folder, name + "/" + child))
                return false;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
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
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', begin)) {
        dir += "/" + name.substr(begin, slash - begin);
        begin = slash + 1;
        if (mkdir(dir.c_str(), 0777) == 0) {
            made.push_back(dir);
            continue;
        }
        if (errno != EEXIST)
            return false;
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

bool write_new_file(const std::string& path, const std::string& contents) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

}  // namespace

KDB_ARCHIVE_WRITER::KDB_ARCHIVE_WRITER() = default;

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

std::string KDB_ARCHIVE_WRITER::bytes() const {
    std::string out(s_magic, s_magic_size);
    put_le(out, m_count, 4);
    out += m_body;
    out.append(s_trailer, s_magic_size);
    return out;
}

bool KDB_ARCHIVE_WRITER::write(const std::string& file) const {
    const std::string data = bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    return !out.fail();
}

bool kdb_archive_pack(const std::string& archive, const std::string& folder,
                      const std::vector<std::string>& paths) {
    KDB_ARCHIVE_WRITER writer;
    for (const std::string& path : paths) {
        if (!pack_path(writer, folder, path))
            return false;
    }
    if (writer.write(archive))
        return true;
    unlink(archive.c_str());
    return false;
}

bool kdb_archive_name_is_safe(const std::string& name) {
    if (name.empty() || name.size() > s_max_name || name.front() == '/')
        return false;
    for (const char c : name) {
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
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

bool kdb_archive_read(const std::string& bytes, std::vector<KDB_ARCHIVE_ENTRY>& entries, bool inflate,
                      std::string* reason, const KDB_ARCHIVE_LIMITS& limits) {
    entries.clear();
    READER in(bytes);
    const char* p = nullptr;
    if (!in.take(s_magic_size, &p) || std::memcmp(p, s_magic, s_magic_size) != 0)
        return refuse(reason, "not an archive");
    uint64_t count = 0;
    if (!in.number(4, &count))
        return refuse(reason, "truncated header");
    if (count > limits.max_entries)
        return refuse(reason, "too many entries");
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        KDB_ARCHIVE_ENTRY entry;
        uint64_t name_size = 0, size = 0, stored = 0, crc = 0, kind = 0;
        if (!in.number(2, &name_size) || !in.take(static_cast<size_t>(name_size), &p))
            return refuse(reason, "truncated entry");
        entry.name.assign(p, static_cast<size_t>(name_size));
        if (!in.number(1, &kind) || !in.number(8, &size) || !in.number(8, &stored) || !in.number(4, &crc))
            return refuse(reason, "truncated entry " + entry.name);
        if (kind > static_cast<uint64_t>(KDB_ARCHIVE_ENTRY_KIND::SPECIAL))
            kind = static_cast<uint64_t>(KDB_ARCHIVE_ENTRY_KIND::SPECIAL);
        entry.kind = static_cast<KDB_ARCHIVE_ENTRY_KIND>(kind);
        if (size > limits.max_entry_size || size > limits.max_total_size - total)
            return refuse(reason, "entry " + entry.name + " is too large");
        total += size;
        if (stored > in.left() || !in.take(static_cast<size_t>(stored), &p))
            return refuse(reason, "truncated data of " + entry.name);
        if (stored > UINT_MAX || size > UINT_MAX)
            return refuse(reason, "entry " + entry.name + " is too large");
        // No zlib stream inflates by more than about 1032 to 1.
        if (size > stored * 1040 + 64)
            return refuse(reason, "corrupt sizes of " + entry.name);
        if (inflate && (!inflate_exact(p, static_cast<size_t>(stored), size, entry.contents) ||
                        crc_of(entry.contents) != crc))
            return refuse(reason, "corrupt data of " + entry.name);
        entries.push_back(std::move(entry));
    }
    if (!in.take(s_magic_size, &p) || std::memcmp(p, s_trailer, s_magic_size) != 0 || in.left() != 0)
        return refuse(reason, "bad trailer");
    return true;
}

bool kdb_archive_list(const std::string& archive, std::list<std::string>& names) {
    std::string bytes;
    std::vector<KDB_ARCHIVE_ENTRY> entries;
    if (!read_file(archive, bytes) || !kdb_archive_read(bytes, entries, false))
        return false;
    names.clear();
    for (const KDB_ARCHIVE_ENTRY& entry : entries)
        names.push_back(entry.name);
    return true;
}

bool kdb_archive_restore_bytes(const std::string& bytes, const std::string& folder, const std::string& filter,
                               std::string* reason, const KDB_ARCHIVE_LIMITS& limits) {
    std::vector<KDB_ARCHIVE_ENTRY> entries;
    if (!kdb_archive_read(bytes, entries, true, reason, limits))
        return false;
    std::set<std::string> names;
    for (const KDB_ARCHIVE_ENTRY& entry : entries) {
        if (!kdb_archive_name_is_safe(entry.name))
            return refuse(reason, "unsafe name " + entry.name);
        if (entry.kind != KDB_ARCHIVE_ENTRY_KIND::FILE)
            return refuse(reason, "link or special entry " + entry.name);
        if (!names.insert(entry.name).second)
            return refuse(reason, "duplicate entry " + entry.name);
    }
    // A file may not also be the folder of another entry.
    for (const std::string& name : names) {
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
    std::vector<std::string> made_dirs;
    std::vector<std::string> made_files;
    bool ok = true;
    for (const KDB_ARCHIVE_ENTRY& entry : entries) {
        if (!filter.empty() && !std::regex_match(entry.name, pattern))
            continue;
        if (!make_parents(folder, entry.name, made_dirs)) {
            ok = refuse(reason, "cannot create the folder of " + entry.name);
            break;
        }
        const std::string path = folder + "/" + entry.name;
        if (!write_new_file(path, entry.contents)) {
            ok = refuse(reason, "cannot write " + entry.name);
            break;
        }
        made_files.push_back(path);
    }
    if (ok)
        return true;
    for (const std::string& file : made_files)
        unlink(file.c_str());
    for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it)
        rmdir(it->c_str());
    return false;
}

bool kdb_restore_archive(KDB_SERVICE& service, const std::string& archive, const std::string& filter,
                         std::string* reason) {
    std::string bytes;
    if (!read_file(archive, bytes))
        return refuse(reason, "cannot read " + archive);
    return kdb_archive_restore_bytes(bytes, service.get_root_directory(), filter, reason);
}
