#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "kdb_test_model.h"
#include "store_kdb_archive.h"

namespace store_kdb_archive_test {

std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : FIO_FILE_SYSTEM::list(FIO_PATH(folder))) {
        const std::string full = folder + "/" + name;
        struct stat st {};
        lstat(full.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& below : files_below(full))
                out.push_back(name + "/" + below);
        } else {
            out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A TEST_FOLDER that exists.
struct MADE_FOLDER : TEST_FOLDER {
    MADE_FOLDER() { FIO_FILE_SYSTEM::create(FIO_PATH(path())); }
};

// Replaces the u64 size field of the first entry (after magic, count, name length, name and kind).
std::string with_first_size(std::string bytes, size_t name_size, uint64_t size) {
    const size_t at = 8 + 4 + 2 + name_size + 1;
    for (int i = 0; i < 8; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    return bytes;
}

// Writes an archive of one entry holding size zero bytes, deflated piece by piece.
void write_zero_archive(const std::string& file, const std::string& name, uint64_t size) {
    const std::string zeros(size_t(1) << 20, '\0');
    std::string stored;
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
    std::vector<char> out(size_t(1) << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t left = size;;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(piece));
        left -= piece;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(piece);
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            stored.append(out.data(), out.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (left == 0 && rc != Z_STREAM_END));
        if (left == 0)
            break;
    }
    deflateEnd(&zs);
    std::string bytes = "KVKDBAR1";
    auto put = [&](uint64_t value, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(1, 4);
    put(name.size(), 2);
    bytes += name;
    put(0, 1);
    put(size, 8);
    put(stored.size(), 8);
    put(crc, 4);
    bytes += stored + "KVKDBEND";
    write_bytes(file, bytes);
}

// The address space the process maps now, in bytes.
uint64_t mapped_bytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

TEST(KdbArchive, PackedFolderListsAndRestoresByteForByte) {
    MADE_FOLDER src;
    MADE_FOLDER dst;
    FIO_FILE_SYSTEM::create(FIO_PATH(src.path() + "/a/b"));
    write_bytes(src.path() + "/a/b/x.hdb", std::string(10000, 'x') + "tail");
    write_bytes(src.path() + "/a/b/empty", "");
    write_bytes(src.path() + "/top.txt", "top");
    const std::string archive = src.path() + "/../pack_test.kdb";
    ASSERT_TRUE(kdb_archive_pack(archive, src.path(), {"a", "top.txt"}));

    std::list<std::string> names;
    ASSERT_TRUE(kdb_archive_list(archive, names));
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"a/b/empty", "a/b/x.hdb", "top.txt"}));

    std::string bytes = read_bytes(archive);
    std::string reason;
    ASSERT_TRUE(kdb_archive_restore_bytes(bytes, dst.path(), "", &reason)) << reason;
    EXPECT_EQ(files_below(dst.path()), (std::vector<std::string>{"a/b/empty", "a/b/x.hdb", "top.txt"}));
    EXPECT_EQ(read_bytes(dst.path() + "/a/b/x.hdb"), std::string(10000, 'x') + "tail");
    FIO_FILE_SYSTEM::remove(FIO_PATH(archive));
}

TEST(KdbArchive, FilterLeavesOutEntriesItDoesNotMatch) {
    MADE_FOLDER dst;
    KDB_ARCHIVE_WRITER writer;
    writer.add("v/l/n/1.0/final/1/names.hdb", "n");
    writer.add("v/l/n/1.0/final/1/meta.model", "m");
    ASSERT_TRUE(kdb_archive_restore_bytes(writer.bytes(), dst.path(), "(?!([^/]+/){6}(meta.model)).*"));
    EXPECT_EQ(files_below(dst.path()), (std::vector<std::string>{"v/l/n/1.0/final/1/names.hdb"}));
}

// Every unsafe archive is refused as a whole: nothing lands in the folder nor beside it.
TEST(KdbArchive, UnsafeArchivesAreRefusedAndWriteNothing) {
    struct CASE {
        const char* what;
        std::vector<std::pair<std::string, KDB_ARCHIVE_ENTRY_KIND>> entries;
    };
    const KDB_ARCHIVE_ENTRY_KIND file = KDB_ARCHIVE_ENTRY_KIND::FILE;
    const std::vector<CASE> cases = {
        {"parent", {{"ok/a", file}, {"../x", file}}},
        {"inner parent", {{"ok/../../x", file}}},
        {"absolute", {{"/tmp/kdb_archive_abs", file}}},
        {"backslash", {{"a\\..\\b", file}}},
        {"drive", {{"c:/x", file}}},
        {"dot", {{"./x", file}}},
        {"empty component", {{"a//b", file}}},
        {"empty name", {{"", file}}},
        {"link", {{"ok/a", file}, {"l", KDB_ARCHIVE_ENTRY_KIND::LINK}}},
        {"special", {{"fifo", KDB_ARCHIVE_ENTRY_KIND::SPECIAL}}},
        {"duplicate", {{"d/a", file}, {"d/a", file}}},
        {"file and folder", {{"d", file}, {"d/a", file}}},
    };
    for (const CASE& c : cases) {
        MADE_FOLDER outer;
        const std::string dst = outer.path() + "/in";
        FIO_FILE_SYSTEM::create(FIO_PATH(dst));
        KDB_ARCHIVE_WRITER writer;
        for (const auto& [name, kind] : c.entries)
            writer.add(name, "data", kind);
        std::string reason;
        EXPECT_FALSE(kdb_archive_restore_bytes(writer.bytes(), dst, "", &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(files_below(outer.path()), std::vector<std::string>{}) << c.what;
    }
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(FIO_PATH("/tmp/kdb_archive_abs")));
}

TEST(KdbArchive, DamagedBytesAreRefused) {
    KDB_ARCHIVE_WRITER writer;
    writer.add("a/b", std::string(5000, 'q'));
    writer.add("a/c", "second");
    const std::string good = writer.bytes();
    std::string crc_broken = good;
    crc_broken[8 + 4 + 2 + 3 + 1 + 16] ^= 1;  // CRC of the first entry
    std::string stream_broken = good;
    stream_broken[8 + 4 + 2 + 3 + 1 + 20 + 4] ^= 0x55;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", good.substr(0, good.size() - 12)},
        {"no trailer", good.substr(0, good.size() - 8)},
        {"bytes after trailer", good + "x"},
        {"bad magic", "XX" + good.substr(2)},
        {"crc", crc_broken},
        {"stream", stream_broken},
        {"oversized", with_first_size(good, 3, uint64_t(1) << 40)},
        {"size above the stream", with_first_size(good, 3, 5001)},
        {"size below the stream", with_first_size(good, 3, 4999)},
        {"above the ratio", with_first_size(good, 3, 5000 * 1040)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : cases) {
        MADE_FOLDER dst;
        std::vector<KDB_ARCHIVE_ENTRY> entries;
        EXPECT_FALSE(kdb_archive_read(bytes, entries, true)) << what;
        EXPECT_FALSE(kdb_archive_restore_bytes(bytes, dst.path(), "")) << what;
        EXPECT_EQ(files_below(dst.path()), std::vector<std::string>{}) << what;
    }
    std::vector<KDB_ARCHIVE_ENTRY> entries;
    KDB_ARCHIVE_LIMITS small;
    small.max_entry_size = 4096;
    EXPECT_FALSE(kdb_archive_read(good, entries, true, nullptr, small));
    EXPECT_TRUE(kdb_archive_read(good, entries, true));
}

// A link planted in the folder is never written through.
TEST(KdbArchive, RestoreDoesNotFollowALinkInTheFolder) {
    MADE_FOLDER outer;
    const std::string dst = outer.path() + "/in";
    FIO_FILE_SYSTEM::create(FIO_PATH(dst));
    FIO_FILE_SYSTEM::create(FIO_PATH(outer.path() + "/elsewhere"));
    ASSERT_EQ(symlink((outer.path() + "/elsewhere").c_str(), (dst + "/d").c_str()), 0);
    KDB_ARCHIVE_WRITER writer;
    writer.add("a", "1");
    writer.add("d/x", "2");
    EXPECT_FALSE(kdb_archive_restore_bytes(writer.bytes(), dst, ""));
    EXPECT_EQ(files_below(outer.path() + "/elsewhere"), std::vector<std::string>{});
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(FIO_PATH(dst + "/a")));  // what was written is removed again
}

// The fuzz seeds replayed with seeded random mutations: never a crash, never a file outside.
TEST(KdbArchive, MutatedArchivesNeverEscapeTheFolder) {
    KDB_ARCHIVE_WRITER writer;
    writer.add("_null/_null/_kdb_root/1.0/synthesized/1/state.kdbs", "state");
    writer.add("_null/_null/_kdb_root/1.0/synthesized/1/names.hdb", std::string(300, 'n'));
    writer.add("_null/_null/child/1.0/synthesized/1/names.hdb", "child");
    std::vector<std::string> seeds{writer.bytes()};
    // The fuzz target's seeds, archives of a real block export.
    const std::filesystem::path seed_folder =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "seeds" /
        "kdb_archive";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(seed_folder, ec)) {
        seeds.push_back(read_bytes(entry.path().string()));
        MADE_FOLDER replay;
        EXPECT_TRUE(kdb_archive_restore_bytes(seeds.back(), replay.path(), "")) << entry.path();
    }
    EXPECT_GE(seeds.size(), 2u);
    std::mt19937 random(2318);
    MADE_FOLDER outer;
    const std::string dst = outer.path() + "/in";
    for (int round = 0; round < 900; ++round) {
        std::string bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    bytes.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    bytes.insert(at, std::string(1 + random() % 4, static_cast<char>(random())));
                    break;
                default:
                    bytes[at] = "/.\\:"[random() % 4];
                    break;
            }
            if (bytes.empty())
                bytes = "K";
        }
        FIO_FILE_SYSTEM::create(FIO_PATH(dst));
        kdb_archive_restore_bytes(bytes, dst, "");
        const std::vector<std::string> outside = files_below(outer.path());
        for (const std::string& name : outside)
            ASSERT_EQ(name.rfind("in/", 0), 0u) << "round " << round << ": " << name;
        FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(dst));
    }
}

}  // namespace store_kdb_archive_test

namespace store_kdb_archive_test {

// A 1 GiB entry of zeros (a 1 MB archive) restores in a child whose address space may grow by
// 256 MiB only: the restore streams, it never holds the entry.
TEST(KdbArchive, ALargeEntryRestoresWithinBoundedMemory) {
    MADE_FOLDER outer;
    const std::string archive = outer.path() + "/zeros.kdb";
    const uint64_t size = uint64_t(1) << 30;
    write_zero_archive(archive, "_null/big.bin", size);
    ASSERT_LT(std::filesystem::file_size(archive), size / 512);
    const std::string dst = outer.path() + "/in";
    FIO_FILE_SYSTEM::create(FIO_PATH(dst));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t cap = static_cast<rlim_t>(mapped_bytes() + (uint64_t(256) << 20));
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        auto service = kdb_start_service("zeros", dst, false);
        std::string reason;
        _exit(kdb_restore_archive(*service, archive, "", &reason) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(dst + "/_null/big.bin"), size);
}

// What the restore would write is weighed against the folder's free space first; the filter's
// left-out entries still count as damaged when their stream is.
TEST(KdbArchive, RefusalsBeforeAndWhileStreamingWriteNothing) {
    KDB_ARCHIVE_WRITER writer;
    writer.add("a/keep", "kept");
    writer.add("a/next", "n");
    const std::string declared_short = with_first_size(writer.bytes(), 6, 0);  // "a/keep" declares 0 bytes
    KDB_ARCHIVE_LIMITS roomy;
    roomy.max_entry_size = roomy.max_total_size = uint64_t(1) << 60;
    roomy.max_ratio = uint64_t(1) << 60;
    KDB_ARCHIVE_WRITER big;
    big.add("a/keep", "kept");
    const std::string over_free = with_first_size(big.bytes(), 6, uint64_t(1) << 55);

    KDB_ARCHIVE_WRITER left_out;
    left_out.add("a/keep", "kept");
    left_out.add("a/skip", std::string(3000, 's'));
    std::string damaged_left_out = left_out.bytes();
    damaged_left_out[damaged_left_out.size() - 8 - 2] ^= 0x5a;  // the last stream's checksum

    struct CASE {
        const char* what;
        std::string bytes;
        std::string filter;
        const char* reason;
    } cases[] = {
        {"over the free space", over_free, "", "free space"},
        {"size of a written entry", declared_short, "", "corrupt data of a/keep"},
        {"damaged entry left out", damaged_left_out, "a/keep", "a/skip"},
    };
    for (const CASE& c : cases) {
        MADE_FOLDER dst;
        std::string reason;
        EXPECT_FALSE(kdb_archive_restore_bytes(c.bytes, dst.path(), c.filter, &reason, roomy)) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(files_below(dst.path()), std::vector<std::string>{}) << c.what;
    }
    MADE_FOLDER dst;
    EXPECT_TRUE(kdb_archive_restore_bytes(left_out.bytes(), dst.path(), "a/keep"));
    EXPECT_EQ(files_below(dst.path()), std::vector<std::string>{"a/keep"});
}

}  // namespace store_kdb_archive_test
