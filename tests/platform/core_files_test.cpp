/*
 * Checks the file search, path building, project-relative paths, UTF-8 conversion and compression
 * helpers. The search test builds a small directory tree and walks it with findfirst, findnext and
 * findclose, while the others work on texts and buffers in memory. The project directory is
 * process-wide, so its test saves the old value and restores it.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "core_xml.h"
#include "core_zlib.h"

namespace core_files_test {

TEST(CoreFioFind, PatternsSkipDotsAndMarkDirectoriesInNameOrder) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("core_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub");
    // Each file holds its own name as content, which makes a.txt five bytes long for the size
    // check further down.
    for (const char* name : {"b.txt", "a.txt", "c.log", ".hidden"})
        std::ofstream(dir / name) << name;
    struct CASE {
        const char* pattern;
        std::vector<std::string> names;
    };
    const CASE cases[] = {
        {"*", {"a.txt", "b.txt", "c.log", "sub"}},
        {"*.txt", {"a.txt", "b.txt"}},
        {"?.log", {"c.log"}},
        {"none*", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pattern);
        FIO_FIND_DATA entry;
        std::vector<std::string> names;
        const intptr_t handle = FIO_FILE_SYSTEM::findfirst(dir.string() + "/" + c.pattern, &entry);
        // findfirst already fills the entry, so the body runs before the first findnext. A handle
        // of -1 starts rc at -1 and skips the loop, leaving names empty as the "none*" case
        // expects.
        for (int rc = handle == -1 ? -1 : 0; rc == 0; rc = FIO_FILE_SYSTEM::findnext(handle, &entry)) {
            names.push_back(entry.name);
            EXPECT_EQ((entry.attrib & FIO_FIND_SUBDIR) != 0, entry.name == "sub");
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(FIO_FILE_SYSTEM::findclose(handle), handle == -1 ? -1 : 0);
    }
    FIO_FIND_DATA entry;
    EXPECT_EQ(FIO_FILE_SYSTEM::findfirst((dir / "missing" / "*").string(), &entry), -1);

    FIO_STAT record;
    ASSERT_TRUE(FIO_FILE_SYSTEM::status((dir / "a.txt").c_str(), &record));
    EXPECT_EQ(record.size, 5);
    EXPECT_FALSE(FIO_FILE_SYSTEM::status((dir / "missing").c_str(), &record));
    std::filesystem::remove_all(dir);
}

TEST(CoreFioPath, FileNameAndExtensionTypes) {
    FIO_PATH path("out/rev");
    // The file name replaces the last part of the path, so "out/rev" becomes "out/top" before the
    // extension is added. The second round shows that the earlier name and extension are both
    // dropped.
    path.filename("top").extension(FIO_EXTENSION_TYPE_DEBUG_NODES, -1);
    EXPECT_EQ(path.fullpath(), "out/top.sld");
    path.filename("jtag_id").extension(FIO_EXTENSION_TYPE_TEXT, -1);
    EXPECT_EQ(path.fullpath(), "out/jtag_id.txt");
}

TEST(CoreGenProjectRelative, OnlyPathsBelowTheProjectDirectory) {
    const std::string old = gen_get_project_dir_path();
    gen_set_project_dir_path("/p/proj/");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/p/proj/db/a.txt"), "db/a.txt");
    // This path shares the letters "/p/proj" but not the slash after them, so a plain prefix match
    // without the separator would wrongly cut it.
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/p/project/a.txt"), "/p/project/a.txt");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/p/proj"), "/p/proj");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("rel/a.txt"), "rel/a.txt");
    gen_set_project_dir_path("");
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/p/proj/a.txt"), "/p/proj/a.txt");
    gen_set_project_dir_path(old);
}

TEST(CoreXml, Utf8StaysLatin1IsConvertedAndTheBufferIsChecked) {
    char buffer[16];
    EXPECT_EQ(xml_encode_to_utf8("abc", buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    // Each Latin-1 byte above 0x7F grows to two bytes, E9 to C3 A9 and FF to C3 BF, and the
    // returned length leaves out the terminator.
    EXPECT_EQ(xml_encode_to_utf8("\xE9\xFF", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "\xC3\xA9\xC3\xBF");
    // Input that is already valid UTF-8 passes unchanged; encoding it a second time would give
    // four bytes.
    EXPECT_EQ(xml_encode_to_utf8("\xC3\xA9", buffer, sizeof buffer), 2);
    EXPECT_EQ(xml_encode_to_utf8("\xE9", buffer, 2), -1);  // two bytes and the terminator
    EXPECT_EQ(xml_encode_to_utf8(nullptr, buffer, sizeof buffer), -1);
}

TEST(CoreZlib, CompressesToAZlibStreamAndRefusesASmallBuffer) {
    const std::string text(4000, 'q');
    std::vector<unsigned char> out(100);
    // The length goes in as the capacity of the buffer and comes back as the compressed size,
    // which uncompress then needs.
    uint64_t length = out.size();
    ASSERT_EQ(
        zlib_compress(out.data(), &length, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
        0);
    std::string back(text.size(), '\0');
    uLongf back_length = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &back_length, out.data(), length), Z_OK);
    EXPECT_EQ(back, text);
    // The earlier call overwrote the length, so it is set again, now to a capacity too small for
    // any zlib stream.
    length = 2;
    EXPECT_NE(
        zlib_compress(out.data(), &length, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
        0);
}

}  // namespace core_files_test
