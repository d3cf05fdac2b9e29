// Design-database library: partition database archives (".kdb" files).
//
// Stand-in model.
// * Format (all integers little-endian):
//     header   "KVKDBAR1" (8 bytes), u32 entry count
//     entry    u16 name length, name bytes, u8 kind, u64 size, u64 stored size, u32 CRC-32 of the
//              contents, then the stored bytes: the contents as one zlib stream
//     trailer  "KVKDBEND" (8 bytes)
//   A name is the entry's path relative to the packed folder, components joined by "/". Kind 0 is
//   a regular file; kind 1 a symbolic link whose contents are its target (packed so that a restore
//   can refuse it); other kinds are special files and are never restored.
// * Reading refuses (never crashes on) anything else: a bad magic or trailer, a count, size, total or
//   size-to-stored ratio over the limits (KDB_ARCHIVE_LIMITS, the one place they are set), bytes
//   missing or left over, a stream that does not inflate to exactly its size or whose CRC differs.
// * Restoring refuses the whole archive, writing nothing, for an unsafe name (empty, absolute,
//   a "", "." or ".." component, a backslash, a drive form "x:", control characters), a link or
//   special entry, a duplicate name or a name that is also the folder of another entry, and any
//   read refusal, and when the contents it would write exceed the free space of the folder's file
//   system. Entries the filter does not match are left out (their streams are still checked). Each
//   entry streams from the archive file through zlib into its file in fixed chunks, so memory does
//   not grow with entry sizes; files are created new (never through an existing link), and a size,
//   CRC or write failure midway removes what the restore made.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class KDB_SERVICE;

struct KDB_ARCHIVE_LIMITS {
    uint64_t max_entry_size = 0xffffffffu;        // contents of one entry
    uint64_t max_total_size = uint64_t(1) << 36;  // contents of all entries
    uint32_t max_entries = 1u << 22;
    uint64_t max_ratio = 1040;  // contents per stored byte (no zlib stream inflates by more than ~1032)
};

enum class KDB_ARCHIVE_ENTRY_KIND : uint8_t { FILE = 0, LINK = 1, SPECIAL = 2 };

struct KDB_ARCHIVE_ENTRY {
    std::string name;
    KDB_ARCHIVE_ENTRY_KIND kind = KDB_ARCHIVE_ENTRY_KIND::FILE;
    std::string contents;  // filled only when the reader inflates
};

// Builds an archive in memory.
class KDB_ARCHIVE_WRITER {
  public:
    KDB_ARCHIVE_WRITER();
    void add(const std::string& name, const std::string& contents,
             KDB_ARCHIVE_ENTRY_KIND kind = KDB_ARCHIVE_ENTRY_KIND::FILE);
    // The archive bytes; the writer can go on adding.
    std::string bytes() const;
    bool write(const std::string& file) const;

  private:
    std::string m_body;
    uint32_t m_count = 0;
};

// Packs the paths (files, or folders whose files are packed recursively in name order), each given
// by its path below folder, into the archive file. Links are packed as links. False (the archive
// is not left behind) when a path is missing or unreadable.
bool kdb_archive_pack(const std::string& archive, const std::string& folder,
                      const std::vector<std::string>& paths);

// Parses archive bytes; inflate fills the contents (in memory) and checks them. False with a reason
// when refused.
bool kdb_archive_read(const std::string& bytes, std::vector<KDB_ARCHIVE_ENTRY>& entries, bool inflate,
                      std::string* reason = nullptr, const KDB_ARCHIVE_LIMITS& limits = KDB_ARCHIVE_LIMITS());
// The entry names of an archive file in stored order; false when it cannot be read or is refused.
bool kdb_archive_list(const std::string& archive, std::list<std::string>& names);

// Whether the name may be restored below a folder.
bool kdb_archive_name_is_safe(const std::string& name);

// Restores archive bytes below the folder (which must exist); entries whose name does not match
// the filter (an ECMAScript regular expression matched against the whole name; empty: all) are
// left out. False, with nothing written, when refused.
bool kdb_archive_restore_bytes(const std::string& bytes, const std::string& folder, const std::string& filter,
                               std::string* reason = nullptr,
                               const KDB_ARCHIVE_LIMITS& limits = KDB_ARCHIVE_LIMITS());
// The same from an archive file into the service's root directory.
bool kdb_restore_archive(KDB_SERVICE& service, const std::string& archive, const std::string& filter,
                         std::string* reason = nullptr);
