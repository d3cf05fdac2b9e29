/*
 * Tests of the archive storage layer, which write real files in a test folder, read them back,
 * damage their bytes and compare the exact error raised. The fixture's write and read send one
 * payload through an archive as its pointer record, and error_of turns a raised exception into a
 * category and message that can be compared. Lower down, frames and segments are written directly,
 * so that a test can choose the bytes a reader will meet. Injected faults and registered thunks
 * are state outside the test objects, so they are cleared once a test is done with them. The last
 * tests cover the virtual-object encoding, which needs no files, and path handling.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kdb_test_model.h"
#include "store_kdb_archive.h"
#include "store_pdb.h"
#include "testkit.h"

namespace store_pdb_test {

class PdbArchive : public ::testing::Test {
  protected:
    // Faults are armed globally, not per archive. Clearing them here keeps one that was armed but
    // never struck from hitting the next test, and gtest runs TearDown even after a fatal
    // assertion.
    void TearDown() override { pdb_clear_faults(); }
    std::string name(const std::string& base) const { return folder.path() + "/" + base; }
    void SetUp() override { std::filesystem::create_directories(folder.path()); }

    // Writes payload {value, text} as the pointer record of the archive's base CDB segment.
    void write(const std::string& archive_name, int value, int compression = 0) {
        PDB_ARCHIVE archive(archive_name);
        // 200 equal characters give compression something to gain, which the file size comparison
        // between packed and plain relies on.
        TEST_PAYLOAD p{value, std::string(200, 'x')};
        pdb_write_ptr<TEST_PAYLOAD>(archive, "", PDB_CDB_SEG_BASE::extension(), &pdb_ptr_writer<TEST_PAYLOAD>,
                                    &p, 0, -1, compression);
        // Closing explicitly lets an error raised by the close leave this helper as an exception
        // instead of being left to the destructor.
        archive.close();
    }
    // Returns null when the stored pointer was null. A missing file or record raises an error
    // instead, so the two cases stay distinct.
    std::unique_ptr<TEST_PAYLOAD> read(const std::string& archive_name) {
        PDB_ARCHIVE archive(archive_name);
        TEST_PAYLOAD* p = nullptr;
        pdb_read_ptr<TEST_PAYLOAD>(archive, "", PDB_CDB_SEG_BASE::extension(), &pdb_ptr_reader<TEST_PAYLOAD>,
                                   p);
        // The caller owns what pdb_read_ptr hands out. Taking ownership before close() means the
        // payload is still freed if the close raises.
        std::unique_ptr<TEST_PAYLOAD> result(p);
        archive.close();
        return result;
    }

    // gtest builds a new fixture object for each test, so each gets its own TEST_FOLDER.
    TEST_FOLDER folder;
};

// The category and message of the error a statement raises.
std::pair<const KORVANE_ERRC*, std::string> error_of(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const KORVANE_EXCEPTION& e) {
        if (e.get_error() == nullptr)
            return {nullptr, "no error object"};
        return {&e.get_error()->get_category(), e.get_error()->get_message().get_text()};
    }
    return {nullptr, "nothing raised"};
}

// The name is the archive, then the segment name if there is one, then the extension, joined by
// dots: "foo" with "idx" gives foo.idx.ddbx, and with an empty segment name foo.cdbx.
TEST_F(PdbArchive, SegmentFileNamesFollowTheArchiveNameAndTheSegmentKind) {
    PDB_ARCHIVE archive(gen_generate_pdb_filename("foo", ""));
    EXPECT_EQ(PDB_BASE_SEGMENT::filename(archive, "", PDB_CDB_SEG_BASE::extension()), "foo.cdbx");
    EXPECT_EQ(PDB_BASE_SEGMENT::filename(archive, "idx", PDB_DDB_SEG_BASE::extension()), "foo.idx.ddbx");
    EXPECT_EQ(gen_generate_pdb_filename("foo", "bar"), "foo.bar");
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists("foo.cdbx"));  // opening touches nothing
}

TEST_F(PdbArchive, PointerRecordsRoundTripPlainAndCompressedAndNull) {
    write(name("plain"), 7);
    write(name("packed"), 8, 1);
    EXPECT_EQ(read(name("plain"))->value, 7);
    EXPECT_EQ(read(name("packed"))->value, 8);
    EXPECT_EQ(read(name("packed"))->text, std::string(200, 'x'));
    EXPECT_LT(std::filesystem::file_size(name("packed") + ".cdbx"),
              std::filesystem::file_size(name("plain") + ".cdbx"));
    {
        // The block destroys the archive before read() opens the same file again.
        PDB_ARCHIVE archive(name("null"));
        pdb_write_ptr<TEST_PAYLOAD>(archive, "", PDB_CDB_SEG_BASE::extension(), &pdb_ptr_writer<TEST_PAYLOAD>,
                                    nullptr, 0, -1, 0);
    }
    EXPECT_EQ(read(name("null")), nullptr);
    // A second record in the same segment keeps the first.
    {
        PDB_ARCHIVE archive(name("plain"));
        // The name "other" differs from "ptr", the name of the pointer record, so this adds to the
        // segment rather than replacing the payload written earlier.
        archive.write_record("", PDB_CDB_SEG_BASE::extension(), "other", "abc", 0, 7, 0);
        EXPECT_EQ(archive.read_record("", PDB_CDB_SEG_BASE::extension(), "other"), "abc");
    }
    EXPECT_EQ(read(name("plain"))->value, 7);
}

// A compressed record declaring more than its stored bytes can inflate to, or more than an archive entry may
// hold, is corrupted before memory is taken for it, read copied or in place; zlib's best ratio still reads.
TEST_F(PdbArchive, ACompressedRecordsDeclaredSizeIsCheckedBeforeMemoryIsTaken) {
    // One byte and 4 MiB of zeros, 4194305 bytes, come close to deflate's limit of roughly 1032 to
    // 1. This guards against a size check so strict that it refuses a genuine record.
    const std::string plain = std::string(1, '\x01') + std::string(4 << 20, '\0');
    {
        PDB_ARCHIVE archive(name("zeros"));
        archive.write_record("", PDB_CDB_SEG_BASE::extension(), "ptr", plain, 0, 7, 1);
        EXPECT_EQ(archive.read_record("", PDB_CDB_SEG_BASE::extension(), "ptr"), plain);
    }
    // 4194305 / 1000 is 4194, so the whole file, frame included, must stay below that many bytes.
    EXPECT_LT(std::filesystem::file_size(name("zeros") + ".cdbx"), plain.size() / 1000);
    // The buffer is far larger than four bytes of input can need. compress() takes its capacity in
    // stored_size and replaces it with the length used, to which the string is then cut.
    std::string stored(4096, '\0');
    uLongf stored_size = stored.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(stored.data()), &stored_size,
                       reinterpret_cast<const Bytef*>("\x01xyz"), 4),
              Z_OK);
    stored.resize(stored_size);
    const std::string file = name("declared") + ".cdbx";
    const std::string larger = "Design database file \"" + file +
                               "\" is corrupted: a record larger than its compressed bytes can hold";
    const std::string undone =
        "Design database file \"" + file + "\" is corrupted: a record that does not decompress";
    // The stored bytes really inflate to 4. The first four sizes fail the check made before
    // inflating; the fourth is just one ratio step above what the stored length allows. Exactly
    // length times ratio passes that check, so the record fails only when inflated, as do 5 and 3,
    // one byte either side of the truth.
    const struct {
        uint64_t declared;
        std::string text;
    } cases[] = {
        {0xFFFFFFFFFFFFFFF0u, larger},
        {uint64_t(1) << 41, larger},
        {uint64_t(8) << 30, larger},
        {stored.size() * KDB_ARCHIVE_LIMITS().max_ratio + KDB_ARCHIVE_LIMITS().max_ratio, larger},
        {stored.size() * KDB_ARCHIVE_LIMITS().max_ratio, undone},
        {5, undone},
        {3, undone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        // The segment is built field by field because write_record would store the true size. The
        // order is the record name, the three numbers that write_record takes last (0, 7 and
        // compression 1), the declared size and the stored bytes. The frame around it is valid, so
        // the record itself is what gets refused.
        PDB_SEGMENT segment;
        segment.begin_collection(1);
        segment.write_string("ptr");
        segment.write<int32_t>(0);
        segment.write<int32_t>(7);
        segment.write<int32_t>(1);
        segment.write<uint64_t>(c.declared);
        segment.write_string(stored);
        segment.end_collection();
        pdb_write_frame(file, "pdb-segment", 1, segment.data());
        PDB_ARCHIVE archive(name("declared"));
        const auto copied = error_of([&] { archive.read_record("", PDB_CDB_SEG_BASE::extension(), "ptr"); });
        EXPECT_EQ(copied.first, &PDB_CORRUPT_ERRC::get());
        EXPECT_EQ(copied.second, c.text);
        // read() goes through pdb_read_ptr, the other way to the same "ptr" record. Comparing the
        // whole pair checks both category and message against the copied read.
        const auto in_place = error_of([&] { read(name("declared")); });
        EXPECT_EQ(in_place, copied);
    }
}

TEST_F(PdbArchive, ErrorsCarryTheirCategoryAndAMessageNamingTheFile) {
    write(name("a"), 1);
    std::string file = name("a") + ".cdbx";
    // An absent file and an absent record share one category, so only the message tells them
    // apart.
    auto missing = error_of([&] { read(name("absent")); });
    EXPECT_EQ(missing.first, &PDB_INVALID_PATH_ERRC::get());
    EXPECT_EQ(missing.second, "Design database file \"" + name("absent") + ".cdbx\" does not exist");
    auto record = error_of([&] {
        PDB_ARCHIVE archive(name("a"));
        archive.read_record("", PDB_CDB_SEG_BASE::extension(), "nope");
    });
    EXPECT_EQ(record.first, &PDB_INVALID_PATH_ERRC::get());
    EXPECT_EQ(record.second, "Design database file \"" + file + "\" holds no record \"nope\"");

    // Collections check their count against the data and their end mark.
    PDB_SEGMENT out;
    // Only the count is written and no elements follow. At 4 bytes or more per element, 1000 of
    // them would need at least 4000 bytes, so the count is refused before elements are read.
    out.begin_collection(1000);
    PDB_SEGMENT in(out.data(), "c.bin");
    auto huge = error_of([&] { in.read_collection_begin(4); });
    EXPECT_EQ(huge.first, &PDB_CORRUPT_ERRC::get());
    EXPECT_EQ(huge.second, "Design database file \"c.bin\" is corrupted: a collection larger than the file");
    PDB_SEGMENT no_end(std::string(4, '\0'), "d.bin");
    EXPECT_EQ(error_of([&] { no_end.read_collection_end(); }).second,
              "Design database file \"d.bin\" is corrupted: a collection without its end mark");

    // An exception can exist without an error object, which is why error_of checks for null before
    // using it.
    KORVANE_EXCEPTION bare;
    EXPECT_EQ(bare.get_error(), nullptr);
}

// A frame read in place gives the payload and format version of a copied read, and every damaged or
// missing file the same error; a segment over bytes it does not hold reads as one that holds them.
TEST_F(PdbArchive, FramesReadInPlaceAsCopiedReadsDo) {
    std::string payload(100000, '\0');
    // The pattern repeats only after 251 bytes, a prime, so a payload read from a slightly wrong
    // offset does not compare equal.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 % 251);
    const std::string file = name("frame.bin");
    pdb_write_frame(file, "kind", 2, payload);
    {
        // The third argument is the newest version the reader accepts, so a version 2 file opens
        // under 3. The block ends the frame's life before the file is removed and rewritten below.
        const PDB_FRAME frame(file, "kind", 3);
        EXPECT_EQ(frame.payload(), payload);
        EXPECT_EQ(frame.format_version(), 2u);
        unsigned version = 0;
        EXPECT_EQ(pdb_read_frame(file, "kind", 3, &version), payload);
        EXPECT_EQ(version, 2u);
    }
    std::ifstream in(file, std::ios::binary);
    // The intact file image, from which the damaged cases below are cut, extended or flipped.
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string quoted = "Design database file \"" + file + "\" ";
    struct CASE {
        const char* what;
        std::string bytes;  // written over the file; none: the file is removed
        const char* kind;
        unsigned max_version;
        const KORVANE_ERRC* category;
        std::string text;
    } cases[] = {
        {"missing", {}, "kind", 3, &PDB_INVALID_PATH_ERRC::get(), quoted + "does not exist"},
        {"empty", "", "kind", 3, &PDB_CORRUPT_ERRC::get(), quoted + "is truncated"},
        {"short", "hello", "kind", 3, &PDB_CORRUPT_ERRC::get(), quoted + "is truncated"},
        {"another kind", good, "other", 3, &PDB_CORRUPT_ERRC::get(),
         quoted + "is corrupted: it holds \"kind\" where \"other\" was expected"},
        {"newer", good, "kind", 1, &PDB_FORMAT_VERSION_ERRC::get(),
         quoted + "was written in format version 2, which is newer than the supported version 1"},
        {"truncated payload", good.substr(0, good.size() - 1), "kind", 3, &PDB_CORRUPT_ERRC::get(),
         quoted + "is truncated"},
        {"a byte after the payload", good + "x", "kind", 3, &PDB_CORRUPT_ERRC::get(),
         quoted + "is corrupted: unexpected bytes after the content"},
        {"flipped payload byte", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1), "kind",
         3, &PDB_CORRUPT_ERRC::get(), quoted + "is corrupted: checksum mismatch"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        // The "missing" and "empty" cases both hold an empty string in bytes, so the label alone
        // decides whether a file is created. Renaming that label would turn the case into a second
        // empty file.
        if (std::string(c.what) != "missing")
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        // Constructing the frame is enough to raise the error, so damage is reported before the
        // payload is handed out.
        const auto in_place = error_of([&] { const PDB_FRAME frame(file, c.kind, c.max_version); });
        const auto copied = error_of([&] { pdb_read_frame(file, c.kind, c.max_version); });
        EXPECT_EQ(in_place.first, c.category);
        EXPECT_EQ(in_place.second, c.text);
        EXPECT_EQ(copied, in_place);
    }

    PDB_SEGMENT out;
    out.write<uint32_t>(7);
    out.write_string("seven");
    out.write<int16_t>(-7);
    const std::string bytes = out.data();
    // The view does not own its bytes: data() is empty while remaining() counts them all. The
    // string must therefore outlive the view, and fields must be read in the order they were
    // written.
    PDB_SEGMENT view = PDB_SEGMENT::view(bytes, "v.bin");
    EXPECT_TRUE(view.is_reading());
    EXPECT_TRUE(view.data().empty());
    EXPECT_EQ(view.remaining(), bytes.size());
    EXPECT_EQ(view.read<uint32_t>(), 7u);
    EXPECT_EQ(view.read_string(), "seven");
    EXPECT_EQ(view.read<int16_t>(), -7);
    EXPECT_EQ(view.remaining(), 0u);
    EXPECT_EQ(error_of([&] { view.read<uint8_t>(); }).second, "Design database file \"v.bin\" is truncated");
}

// The stored checksum is zlib's CRC-32 of the payload whatever its length (the folded steps and the bytes
// after them), and a byte changed anywhere in it is refused.
TEST_F(PdbArchive, FrameChecksumsAreZlibsCrc32AtEveryLength) {
    const std::string file = name("crc.bin");
    const std::string kind = "kind";
    // The checksum's offset in the frame, 28 for this four-letter kind. The payload starts 4 bytes
    // later, at 32, so an empty payload gives a 32-byte file.
    const size_t crc_at = 8 + 4 + 4 + kind.size() + 8;
    // Lengths sit on and beside multiples of 16 and 64, where a folding loop hands over to its
    // remainder, along with the empty payload and two long ones.
    for (const size_t length : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 4097, 100003}) {
        SCOPED_TRACE(length);
        std::string payload(length, '\0');
        // 131 is odd, so the bytes run through all 256 values before repeating, and adding the
        // length makes payloads start differently. For length 16 they begin 16, 147, 22.
        for (size_t i = 0; i < length; ++i)
            payload[i] = static_cast<char>((i * 131 + length) % 256);
        pdb_write_frame(file, kind, 1, payload);
        std::ifstream in(file, std::ios::binary);
        const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fatal on purpose: the copy below reads at crc_at and must not run on a shorter file.
        ASSERT_EQ(good.size(), crc_at + 4 + length);
        uint32_t stored = 0;
        std::memcpy(&stored, good.data() + crc_at, sizeof stored);
        EXPECT_EQ(stored,
                  crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(length)));
        EXPECT_EQ(pdb_read_frame(file, kind, 1), payload);
        // An empty payload has no byte to change, and length - 1 would wrap around to a huge
        // offset.
        if (length == 0)
            continue;
        for (const size_t at : {size_t{0}, length / 2, length - 1}) {
            std::string bad = good;
            // This flips a single bit, which a CRC-32 always detects, so the mismatch is certain
            // and not merely likely.
            bad[crc_at + 4 + at] ^= 0x10;
            // The temporary stream closes at the end of the statement, so the bytes are on file
            // before the read.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
            EXPECT_NE(error_of([&] { pdb_read_frame(file, kind, 1); }).second.find("checksum mismatch"),
                      std::string::npos)
                << "byte " << at;
        }
    }
}

TEST_F(PdbArchive, InjectedFaultsStrikeTheChosenOperationOnce) {
    struct CASE {
        PDB_FAULT_POINT point;
        const PDB_ERRC* category;
        const char* word;
    } cases[] = {
        {PDB_FAULT_OPEN, &PDB_IO_ERRC::get(), "open"},
        {PDB_FAULT_READ, &PDB_INVALID_PATH_ERRC::get(), "read"},
        {PDB_FAULT_WRITE, &PDB_CORRUPT_ERRC::get(), "write"},
        {PDB_FAULT_CLOSE, &PDB_ERRC::get(), "close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Written before the fault is armed, so this write cannot use it up, and value 1 is there
        // to be found afterwards.
        write(name("f"), 1);
        pdb_inject_fault(c.point, *c.category);
        auto e = error_of([&] {
            // A write fault needs a write to strike. That write carries value 2, so reading 1
            // afterwards shows the failed write left the old record in place.
            if (c.point == PDB_FAULT_WRITE)
                write(name("f"), 2);
            else
                read(name("f"));
        });
        EXPECT_EQ(e.first, c.category);
        EXPECT_NE(e.second.find(std::string("Injected ") + c.word + " failure"), std::string::npos)
            << e.second;
        EXPECT_EQ(read(name("f"))->value, 1);  // struck once; the earlier record is whole
    }
    // A fault at close comes after the record was written completely.
    pdb_inject_fault(PDB_FAULT_CLOSE, PDB_IO_ERRC::get());
    EXPECT_EQ(error_of([&] { write(name("f"), 3); }).first, &PDB_IO_ERRC::get());
    EXPECT_EQ(read(name("f"))->value, 3);
    // skip: the fault waits for later operations.
    pdb_inject_fault(PDB_FAULT_READ, PDB_IO_ERRC::get(), 1);
    EXPECT_EQ(read(name("f"))->value, 3);
    EXPECT_EQ(error_of([&] { read(name("f")); }).first, &PDB_IO_ERRC::get());
}

TEST_F(PdbArchive, ErrorMessagesArePostedAsErrorsWithTheirId) {
    // Created before the error is posted so that it can collect the message. If read() raised
    // nothing, the log would stay empty and the size assertion below would fail.
    TK_MESSAGES log;
    try {
        read(name("absent"));
    } catch (const KORVANE_EXCEPTION& e) {
        ASSERT_NE(e.get_error(), nullptr);
        // Categories form a hierarchy: the error matches its own category and the general
        // PDB_ERRC, but not a sibling.
        EXPECT_TRUE(e.get_error()->is<PDB_ERRC>());
        EXPECT_TRUE(e.get_error()->is<PDB_INVALID_PATH_ERRC>());
        EXPECT_FALSE(e.get_error()->is<PDB_CORRUPT_ERRC>());
        e.get_error()->msg_post(false, nullptr);
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, EPDB_FILE_NOT_FOUND);
    EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(log.all()[0].name, "EPDB_FILE_NOT_FOUND");
}

// The virtual-object encoding: objects, 32-bit collections, texts, 64-bit blocks and symbols, read back
// in one routine with the writer's; what a reader refuses names the announced member and element.
TEST(PdbVirtualObjects, OneRoutineWritesAndReadsObjectsCollectionsTextsBlocksAndSymbols) {
    struct DATA {
        std::vector<KSYM> symbols;
        std::vector<std::string> texts;
        std::vector<uint64_t> values;
        // One routine serves both directions, so the order of members cannot drift between writer
        // and reader. The segment's mode decides whether each call stores the value or fills it
        // in.
        void pass(PDB_SEGMENT& segment) {
            segment.begin_object(42);
            // Announced names serve the error messages: a bad second symbol is reported as "in
            // symbols val 1", with elements counted from 0.
            segment.announce_member("symbols");
            // When writing, collection() returns the size passed in and the resize changes
            // nothing. When reading, it returns the stored count, and the vector grows to receive
            // the elements. The second argument is the least number of bytes an element takes,
            // which lets a count too large for the record be refused before the resize.
            symbols.resize(segment.collection(symbols.size(), 8));
            for (KSYM& symbol : symbols) {
                segment.announce_element("val");
                segment << symbol;
            }
            segment.collection_end();
            segment.announce_member("texts");
            texts.resize(segment.collection(texts.size(), 4));
            for (std::string& text : texts) {
                segment.announce_element("val");
                segment.text(text);
            }
            segment.collection_end();
            segment.announce_member("values");
            values.resize(segment.collection(values.size(), 8));
            segment.block64(values.data(), values.size());
            segment.collection_end();
            segment.end_object();
        }
    };
    // Edge values: a default symbol between two named ones, an empty text, a text with a NUL
    // inside (the explicit length 3 keeps it whole) and the largest 64-bit value.
    DATA written{{KSYM::use(0, "a"), KSYM(), KSYM::use(7, "b")}, {"", std::string("x\0y", 3)}, {1, ~0ull}};
    PDB_SEGMENT out;
    written.pass(out);
    PDB_SEGMENT in(out.data(), "objects");
    // Peeking does not consume the id, since begin_object(42) in pass() reads it again.
    EXPECT_EQ(in.peek_class_id(), 42u);
    DATA read;
    read.pass(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(read.symbols, written.symbols);
    EXPECT_EQ(read.texts, written.texts);
    EXPECT_EQ(read.values, written.values);

    // Gives the message raised while reading the bytes, or an empty string if they are accepted,
    // in which case the find() below fails the test. With a class id other than 42, the first
    // begin_object raises before pass() is reached.
    const auto refusal = [](const std::string& bytes, uint32_t class_id) -> std::string {
        PDB_SEGMENT segment(bytes, "objects");
        try {
            DATA data;
            if (class_id != 42)
                segment.begin_object(class_id);
            data.pass(segment);
        } catch (const KORVANE_EXCEPTION& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_NE(refusal(out.data(), 43).find("an object of class 42 where class 43 was expected"),
              std::string::npos);
    std::string bad = out.data();
    // The symbol count lies at offset 8. One below the limit passes the limit check but cannot fit
    // the record; the limit itself fails the earlier check, so the two messages differ.
    const uint32_t huge = PDB_MAX_COLLECTION_SIZE - 1;
    std::memcpy(bad.data() + 8, &huge, 4);
    EXPECT_NE(refusal(bad, 42).find("larger than the record in symbols"), std::string::npos);
    const uint32_t at_limit = PDB_MAX_COLLECTION_SIZE;
    std::memcpy(bad.data() + 8, &at_limit, 4);
    EXPECT_NE(refusal(bad, 42).find("size < PDB_MAX_COLLECTION_SIZE"), std::string::npos);
    bad = out.data();
    const int32_t named = KSYM::FIRST_NAMED_NAMESPACE;
    // Symbols start at offset 16. The first takes 9 bytes: 4 of namespace, 4 more before its text,
    // and the letter "a" at 24. The second therefore starts at 25 with its namespace.
    std::memcpy(bad.data() + 16 + 9, &named, 4);  // the second symbol's namespace
    EXPECT_NE(refusal(bad, 42).find("a symbol of namespace 1000 in symbols val 1"), std::string::npos);
    // A symbol's name ends at a NUL: a text holding one would read back as another symbol's name.
    bad = out.data();
    bad[24] = '\0';  // the first symbol's text "a"
    EXPECT_NE(refusal(bad, 42).find("a symbol text holding a NUL in symbols val 0"), std::string::npos);

    PDB_SEGMENT segment;
    // The writer also refuses namespaces from FIRST_NAMED_NAMESPACE up, but as an internal error,
    // because the caller is at fault and not the data.
    KSYM foreign = KSYM::use(KSYM::create_namespace("PdbVirtualObjectsNamed"), "c");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(segment << foreign), "space < KSYM::FIRST_NAMED_NAMESPACE");
}

TEST(PdbVirtualObjects, ThunksAreRegisteredOncePerClassId) {
    // The registry keeps the pointer and not a copy, so a thunk must stay alive until it is
    // unregistered. These are locals, hence the unregistering before the test ends.
    PDB_THUNK_INFO thunk;
    thunk.class_id = 4242;
    EXPECT_EQ(pdb_find_thunk(4242), nullptr);
    pdb_register_thunk(&thunk);
    EXPECT_EQ(pdb_find_thunk(4242), &thunk);
    PDB_THUNK_INFO second;
    second.class_id = 4242;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pdb_register_thunk(&second)),
              "pdb_find_thunk(thunk->class_id) == nullptr");
    pdb_unregister_thunk(&second);  // not the registered one: nothing happens
    EXPECT_EQ(pdb_find_thunk(4242), &thunk);
    pdb_unregister_thunk(&thunk);
    EXPECT_EQ(pdb_find_thunk(4242), nullptr);

    // The bytes are 4242 in little-endian order: 0x1092 is 4096 + 146. The explicit length keeps
    // the trailing zeros. No thunk has that id any more, so the reader cannot build the object and
    // raises.
    PDB_SEGMENT segment(std::string("\x92\x10\0\0", 4), "objects");
    EXPECT_THROW(pdb_virtual_object_reader(segment), KORVANE_EXCEPTION);
}

// The extension starts after the last dot, so archive.tar.gz gives "gz" and base "archive.tar",
// while a leading dot as in .hidden starts none. Simplifying drops "." and doubled slashes, lets
// ".." cancel the piece before it, and discards a ".." at the root.
TEST(CoreFio, PathPiecesAndSimplification) {
    FIO_PATH p("dir/sub/archive.tar.gz");
    EXPECT_EQ(p.filename(), "archive.tar.gz");
    EXPECT_EQ(p.extension(), "gz");
    EXPECT_EQ(p.base(), "archive.tar");
    EXPECT_EQ(p.no_extension(), "dir/sub/archive.tar");
    EXPECT_EQ(p.directory(), "dir/sub");
    EXPECT_EQ(FIO_PATH("a/.hidden").extension(), "");
    EXPECT_EQ(FIO_PATH("dir/sub/").tail(), "sub");
    EXPECT_EQ(FIO_PATH("/a/./b/../c//d").become_simplified().fullpath(), "/a/c/d");
    EXPECT_EQ(FIO_PATH("x/y").become_absolute("/base/dir").fullpath(), "/base/dir/x/y");
    EXPECT_EQ(FIO_PATH("/../x").become_simplified().fullpath(), "/x");
}

}  // namespace store_pdb_test
