/*
 * Checks how debug files are packed into packets and handed to an ASM_ISLD as one byte string. The
 * packet tests feed ASM_SLD_FILE_PACKET from in-memory sources, so that failures and huge sizes
 * can be provoked, and decode the result with parse(). The AsmSld tests run the real processor or
 * tag creator on a project directory: the processor writes a debug node file, then the design
 * hash, that file and a JTAG-ID file are packed in this order. The design hash comes from
 * process-wide state in two libraries, which the fixture resets around each test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asm_isld_sys.h"
#include "asm_test_project.h"
#include "cmp_kcu_facade.h"
#include "core_gen.h"
#include "core_msg.h"
#include "core_thr.h"
#include "debug_sci.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "run/asm_sld_utilities.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "testkit.h"

namespace asm_sld_utilities_test {

using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::read_text;

// One decoded packet. name_size includes the terminating zero that name leaves out; payload holds
// the bytes as stored, still compressed when the flag is 1.
struct PACKET {
    uint64_t creation_time = 0;
    int compressed = 0;
    uint32_t name_size = 0;
    uint32_t reserved = 0;
    std::string name;
    std::string payload;
};

// Reads an integer with its lowest byte first: the bytes 90 78 give 0x7890. It does not check
// bounds, so callers do that first, and size must not exceed 8, the width of the result.
uint64_t little(const std::string& bytes, size_t at, size_t size) {
    uint64_t value = 0;
    // The inner cast to uint8_t keeps bytes above 0x7F from being sign-extended into the higher
    // bits.
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// The packets one after the other; a truncated sequence fails the test.
std::vector<PACKET> parse(const std::string& bytes) {
    std::vector<PACKET> packets;
    // The position moves by one whole packet at the bottom of the loop. Bad data ends the loop,
    // because the start of the next packet would be unknown.
    for (size_t at = 0; at < bytes.size();) {
        // The fixed header takes 16 bytes: 5 of creation time, 1 flag, 2 of name size, 4 reserved
        // and 4 of payload size.
        if (at + 16 > bytes.size()) {
            ADD_FAILURE() << "truncated header at " << at;
            break;
        }
        PACKET p;
        // The time is 40 bits wide: 0x34567890 in the first four bytes and 0x12 in the fifth make
        // 0x1234567890.
        p.creation_time = little(bytes, at, 4) | (little(bytes, at + 4, 1) << 32);
        p.compressed = static_cast<int>(little(bytes, at + 5, 1));
        p.name_size = static_cast<uint32_t>(little(bytes, at + 6, 2));
        p.reserved = static_cast<uint32_t>(little(bytes, at + 8, 4));
        const size_t payload_size = little(bytes, at + 12, 4);
        // Both sizes are checked before the name or payload is touched. A name size of zero is
        // refused because subtracting the terminator below would wrap around.
        if (at + 16 + p.name_size + payload_size > bytes.size() || p.name_size == 0) {
            ADD_FAILURE() << "truncated packet at " << at;
            break;
        }
        EXPECT_EQ(bytes[at + 16 + p.name_size - 1], '\0');
        p.name.assign(bytes, at + 16, p.name_size - 1);
        p.payload.assign(bytes, at + 16 + p.name_size, payload_size);
        packets.push_back(p);
        at += 16 + p.name_size + payload_size;
    }
    return packets;
}

// The caller must know the original size, since a packet stores the compressed length alone. zlib
// takes the capacity in length and writes the real count back, so the result is cut to that.
std::string inflate(const std::string& compressed, size_t size) {
    std::string out(size, '\0');
    uLongf length = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

std::vector<std::string> names_of(const std::vector<PACKET>& packets) {
    std::vector<std::string> names;
    for (const PACKET& p : packets)
        names.push_back(p.name);
    return names;
}

// A file in memory; its status can be made to fail from a given call on, its read to fail.
class MEMORY_SOURCE : public ASM_SLD_FILESYS_INTERFACE {
  public:
    MEMORY_SOURCE(std::string bytes, int64_t creation_time)
        : m_bytes(std::move(bytes)), m_time(creation_time) {}
    // Calls are counted from 1 and fail once the count reaches m_status_fails_from: 1 fails at
    // once, 2 lets the first call pass and fails the second. The path is ignored.
    bool status(const char*, FIO_STAT* record) override {
        if (++m_status_calls >= m_status_fails_from)
            return false;
        record->size = static_cast<int64_t>(m_bytes.size());
        record->creation_time = m_time;
        return true;
    }
    bool read(const char*, char* buffer, uint64_t count) override {
        // Insists on the exact size, so a packer asking for more or fewer bytes than status()
        // reported is caught here.
        if (!m_read_ok || count != m_bytes.size())
            return false;
        std::copy(m_bytes.begin(), m_bytes.end(), buffer);
        return true;
    }
    // Far above the number of calls a test makes, so status() succeeds unless a test lowers it.
    int m_status_fails_from = 1000;
    bool m_read_ok = true;

  private:
    std::string m_bytes;
    int64_t m_time;
    int m_status_calls = 0;
};

// Records what the processor hands over.
class RECORDING_SLD : public ASM_ISLD {
  public:
    // Copies the bytes, so the caller's buffer need not outlive the call; assigning with a length
    // keeps zero bytes. A later call replaces the content while m_calls goes on counting.
    void set_debug_data(uint32_t length, const char* bytes) override {
        ++m_calls;
        m_packed.assign(bytes, length);
    }
    uint32_t get_jtag_user_code() override { return 0; }
    void set_pfl_present(uint8_t) override {}
    void set_quad_pfl_present(uint8_t) override {}
    void set_sfl_present(uint8_t) override {}
    void set_sfl_version(int) override {}
    void set_crc_data(uint32_t, const char*) override {}
    int m_calls = 0;
    std::string m_packed;
};

// Compares whole lines logged under the "ASM" tag; a prefix or a line with another tag does not
// count.
bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "ASM" && line.text == text)
            return true;
    return false;
}

TEST(AsmSldFilePacket, StoredUpToTheThresholdAndCompressedAboveIt) {
    struct CASE {
        size_t size;
        int compressed;
    };
    // 1024 and 1025 sit on either side of the threshold: the first is stored as it is, the second
    // compressed. Size 0 shows that an empty file still makes a packet.
    for (const CASE& c : {CASE{0, 0}, CASE{1024, 0}, CASE{1025, 1}, CASE{70000, 1}}) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, 'a');
        // A digit at every seventh byte keeps the data compressible, while bytes that are lost or
        // shifted would still show in the comparison.
        for (size_t i = 0; i < bytes.size(); i += 7)
            bytes[i] = static_cast<char>('0' + i % 10);
        MEMORY_SOURCE source(bytes, 0x1234567890LL);
        ASM_SLD_FILE_PACKET packet(&source, "dir/file.txt");
        std::ostringstream out;
        ASSERT_TRUE(packet.pack(out));
        const auto packets = parse(out.str());
        ASSERT_EQ(packets.size(), 1U);
        const PACKET& p = packets[0];
        EXPECT_EQ(p.creation_time, 0x1234567890ULL);
        EXPECT_EQ(p.compressed, c.compressed);
        EXPECT_EQ(p.name, "dir/file.txt");
        // Twelve characters and the terminating zero.
        EXPECT_EQ(p.name_size, 13U);
        EXPECT_EQ(p.reserved, 0U);
        EXPECT_EQ(c.compressed ? inflate(p.payload, c.size) : p.payload, bytes);
        if (c.compressed) {
            EXPECT_LT(p.payload.size(), c.size);
        }
        // The header's bytes themselves: creation time split 4 + 1, then the flag.
        EXPECT_EQ(out.str().substr(0, 6),
                  std::string("\x90\x78\x56\x34\x12", 5) + static_cast<char>(c.compressed));
    }
}

TEST(AsmSldFilePacket, AFailingStatusOrReadWritesNothingAndTheSecondStatusIsChecked) {
    {
        MEMORY_SOURCE source("abc", 1);
        source.m_status_fails_from = 1;
        ASM_SLD_FILE_PACKET packet(&source, "a");
        std::ostringstream out;
        EXPECT_FALSE(packet.pack(out));
        // Nothing reaches the stream on failure, so a caller can go on appending other packets to
        // the same stream.
        EXPECT_TRUE(out.str().empty());
    }
    {
        MEMORY_SOURCE source("abc", 1);
        source.m_read_ok = false;
        ASM_SLD_FILE_PACKET packet(&source, "a");
        std::ostringstream out;
        EXPECT_FALSE(packet.pack(out));
        EXPECT_TRUE(out.str().empty());
    }
    {
        MEMORY_SOURCE source("abc", 1);
        // pack() asks for the status twice. A first failure is an ordinary false, but once the
        // first call has succeeded a failing second one is an internal error.
        source.m_status_fails_from = 2;
        ASM_SLD_FILE_PACKET packet(&source, "a");
        std::ostringstream out;
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(packet.pack(out)), "rc");
        EXPECT_TRUE(out.str().empty());
    }
}

// A file of the given size whose reads are counted (and fail).
class SIZED_SOURCE : public ASM_SLD_FILESYS_INTERFACE {
  public:
    explicit SIZED_SOURCE(int64_t size) : m_size(size) {}
    bool status(const char*, FIO_STAT* record) override {
        record->size = m_size;
        record->creation_time = 0;
        return true;
    }
    // Fails if it is ever reached; the counter tells a refusal by size from a failed read.
    bool read(const char*, char*, uint64_t) override {
        ++m_reads;
        return false;
    }
    // Reported as it stands with no bytes behind it, so sizes beyond 32 bits cost no memory.
    int64_t m_size;
    int m_reads = 0;
};

TEST(AsmSldFilePacket, APayloadWhoseStoredSizeMightNotFit32BitsIsRefusedUnread) {
    // The first size would fit 32 bits by itself and is refused all the same: compressed data can
    // be larger than its input, so a margin is kept below the limit.
    for (const int64_t size : {int64_t(UINT32_MAX) - 1000, int64_t(UINT32_MAX) + 1}) {
        SCOPED_TRACE(size);
        SIZED_SOURCE source(size);
        ASM_SLD_FILE_PACKET packet(&source, "big.bin");
        std::ostringstream out;
        EXPECT_FALSE(packet.pack(out));
        EXPECT_EQ(source.m_reads, 0);
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(AsmSldFilePacket, NamesAreRelativeInsideTheProjectAndUtf8) {
    // The project directory is process-wide, so the old one is remembered here and put back after
    // the loop.
    const std::string old_project = gen_get_project_dir_path();
    gen_set_project_dir_path("/work/proj");
    struct CASE {
        const char* path;
        std::string name;
    };
    // "/work/proj2" begins with the same characters but lies outside the project, so it stays
    // absolute. Dots are resolved before the path is made relative, and a path that is already
    // relative is kept.
    const CASE cases[] = {
        {"/work/proj/db/x.sld", "db/x.sld"},
        {"/work/proj2/x.sld", "/work/proj2/x.sld"},
        {"/work/proj/./a/../b.sld", "b.sld"},
        {"design_hash.bin", "design_hash.bin"},
        {"/work/proj/caf\xE9.sld", "caf\xC3\xA9.sld"},      // ISO-8859-1 read as such
        {"/work/proj/caf\xC3\xA9.sld", "caf\xC3\xA9.sld"},  // already UTF-8
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        MEMORY_SOURCE source("x", 0);
        ASM_SLD_FILE_PACKET packet(&source, c.path);
        std::ostringstream out;
        ASSERT_TRUE(packet.pack(out));
        const auto packets = parse(out.str());
        ASSERT_EQ(packets.size(), 1U);
        EXPECT_EQ(packets[0].name, c.name);
        // The size counts bytes after conversion: the single byte E9 becomes C3 A9 and makes the
        // name one byte longer.
        EXPECT_EQ(packets[0].name_size, c.name.size() + 1);
    }
    gen_set_project_dir_path(old_project);
}

TEST(AsmSldFileSources, DesignHashFileAndFilesOnDisk) {
    const unsigned char hash[] = {0xAB, 0xCD, 0xEF};
    ASM_SLD_FILESYS_DESIGN_HASH source(hash, 3);
    FIO_STAT record;
    // Preset to a value other than zero, so the check below proves that status() writes the field.
    record.creation_time = 99;
    ASSERT_TRUE(source.status("ignored", &record));
    // Two zero bytes before the hash and four after it: 3 + 6 = 9.
    EXPECT_EQ(record.size, 9);
    EXPECT_EQ(record.creation_time, 0);
    char buffer[9];
    // Filled with another character first, so the zero bytes are known to be written and not left
    // over.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    ASSERT_TRUE(source.read("ignored", buffer, 9));
    EXPECT_EQ(std::string(buffer, 9), std::string("\0\0\xAB\xCD\xEF\0\0\0\0", 9));
    // The count has to be the hash size plus 6 exactly; 8 instead of 9 is an internal error, not a
    // short read.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(source.read("ignored", buffer, 8)),
              "content_size == (this->m_design_hash_size + 6)");

    // The process id keeps test runs that overlap out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("asm_sld_sources_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "f.bin").string();
    // The temporary stream is closed at the end of the statement, so the four bytes are on disk
    // before their status is asked.
    std::ofstream(file, std::ios::binary) << std::string("ab\0c", 4);
    ASM_SLD_FILESYS_FIO_WRAPPER disk;
    ASSERT_TRUE(disk.status(file.c_str(), &record));
    EXPECT_EQ(record.size, 4);
    EXPECT_GT(record.creation_time, 0);
    char bytes[4];
    ASSERT_TRUE(disk.read(file.c_str(), bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), std::string("ab\0c", 4));
    // A file that opens but holds fewer bytes than asked for is an internal error, whereas the
    // missing file below makes read() return false.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(disk.read(file.c_str(), bytes, 5)),
              "Serious I/O error or a possibly recoverable I/O formatting error");
    const std::string missing = (dir / "missing").string();
    EXPECT_FALSE(disk.status(missing.c_str(), &record));
    EXPECT_FALSE(disk.read(missing.c_str(), bytes, 1));
    std::filesystem::remove_all(dir);
}

// Runs the packing against a project with an output directory of its own, and lets a test choose
// where the design hash comes from.
class AsmSld : public ASM_PROJECT_TEST {
  protected:
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        // The builder's state is static: a hash or a call count left by an earlier test would
        // upset the counts checked here.
        SCI_INSTANCE_BUILDER::reset();
        m_old_output = gen_get_project_output_directory();
        m_out = (m_dir / "out").string();
        // The directory has to exist for the ordinary case; the failure tests point to one that
        // does not.
        std::filesystem::create_directories(m_out);
        gen_set_project_output_directory(m_out);
        m_base = FIO_PATH(m_out).joined("rev");
        // The setter is looked up by name in the loaded library, so the signature in the cast has
        // to match the library's function; nothing checks it.
        THR_DRL_LIBRARY* scix = thr_drl_load("debug_scix");
        ASSERT_NE(scix, nullptr);
        m_set_hash =
            reinterpret_cast<void (*)(const char*)>(thr_drl_find_function(scix, "scix_set_design_hash_text"));
        ASSERT_NE(m_set_hash, nullptr);
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // The hash text lives in the library and not in the fixture, so it is taken back before
        // the next test.
        m_set_hash(nullptr);
        SCI_INSTANCE_BUILDER::reset();
        gen_set_project_output_directory(m_old_output);
        ASM_PROJECT_TEST::TearDown();
    }

    // Runs the processor once and decodes what reached m_sld. The path and hash are copied out
    // because the processor is gone when this returns. A test may call it repeatedly; m_packed
    // then holds the latest run.
    std::vector<PACKET> process() {
        ASM_SLD_PROCESSOR processor(&m_sld, m_facade, chip(), "VT6_PART1", &m_base, true);
        processor.process();
        m_sld_path = processor.get_sld_file_path().fullpath();
        m_hash.assign(processor.get_design_hash(),
                      processor.get_design_hash() + processor.get_design_hash_size());
        return parse(m_sld.m_packed);
    }
    std::string sld_name() const { return m_facade->get_hdb_section()->get_name() + ".sld"; }
    // Built from m_out and not from the directory in force, so a test that redirects the output
    // directory spells the path out itself.
    std::string jtag_path() const { return m_out + "/jtag_id.txt"; }

    KHD_DESIGN& design() { return *KHD_ROOT::get().get_design(""); }
    KHD_PARTITION& top() { return design().get_top_partition(); }
    // A child partition whose state lies at the top's snapshot.
    KHD_PARTITION& child(KHD_PARTITION& parent, const std::string& name) {
        const KDB_VLNV vlnv = KHD_ROOT::get().get_kdb_service()->get_vlnv("u_" + name);
        KHD_PARTITION& partition = *KHD_TEST::create_partition(
            design(), parent.get_hdb().get_root()->create_child(name), vlnv, parent);
        // The path consists of the child's VLNV and the top's snapshot; store_debug_files adds the
        // model name to this same path when it saves.
        KDB_PATH path(vlnv);
        path.set_snapshot(
            top().get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path().get_snapshot());
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_path(path);
        return partition;
    }
    // Stores the files as the partition's "sld_sysconfiles" directory model.
    void store_debug_files(KHD_PARTITION& partition, const std::vector<std::string>& files) {
        const std::filesystem::path folder = m_dir / ("debug_" + partition.get_partition_name());
        // The sub-directory is a decoy: only files directly in the folder are packed, so
        // "skipped.txt" must not turn up in the results.
        std::filesystem::create_directories(folder / "sub");
        std::ofstream(folder / "sub" / "skipped.txt") << "in a sub-directory";
        for (const std::string& file : files)
            std::ofstream(folder / file) << "debug " << file;
        KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
        KDB_PATH path = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
        path.set_model("sld_sysconfiles");
        std::unique_ptr<KDB_MODEL> model(
            service->create_model(KDB_DIRECTORY_MODEL::s_model_type_string, path));
        ASSERT_NE(model, nullptr);
        // Saving takes over the folder's content, so the folder can be deleted below and the files
        // are still found when they are packed later. The cast relies on the model having been
        // created with the directory type string.
        static_cast<KDB_DIRECTORY_MODEL&>(*model).set_fio_path(FIO_PATH(folder.string()));
        ASSERT_TRUE(service->save_model(*model));
        std::filesystem::remove_all(folder);
    }

    // Shared by the process() calls of one test, so m_calls adds up over them.
    RECORDING_SLD m_sld;
    FIO_PATH m_base;
    std::string m_old_output;
    std::string m_out;
    std::string m_sld_path;
    std::vector<unsigned char> m_hash;
    void (*m_set_hash)(const char*) = nullptr;
};

TEST_F(AsmSld, ProcessWritesTheDebugNodeFileAndPacksHashNodeFileAndJtagIds) {
    const auto packets = process();
    // The base path supplies just the directory; the file name comes from the HDB section and not
    // from "rev".
    EXPECT_EQ(m_sld_path, m_out + "/" + sld_name());
    const std::string node_file = read_text(m_sld_path);
    EXPECT_NE(node_file.find("sld_debug_nodes"), std::string::npos);
    EXPECT_EQ(m_hash.size(), 16U);
    EXPECT_EQ(read_text(jtag_path()), "0x02B150DD,0x02B050DD");
    ASSERT_EQ(m_sld.m_calls, 1);
    ASSERT_EQ(packets.size(), 3U);
    // The order is fixed: hash, debug node file, JTAG-ID file.
    EXPECT_EQ(names_of(packets), (std::vector<std::string>{"design_hash.bin", m_sld_path, jtag_path()}));
    const PACKET& hash = packets[0];
    EXPECT_EQ(hash.name_size, 16U);
    EXPECT_EQ(hash.creation_time, 0U);
    EXPECT_EQ(hash.compressed, 0);
    EXPECT_EQ(hash.payload,
              std::string(2, '\0') + std::string(m_hash.begin(), m_hash.end()) + std::string(4, '\0'));
    EXPECT_EQ(packets[1].payload, node_file);
    EXPECT_EQ(packets[2].payload, "0x02B150DD,0x02B050DD");
    EXPECT_GT(packets[1].creation_time, 0U);
    // The hash was obtained while the node file was written, so the debug instance library is not
    // asked.
    EXPECT_EQ(SCI_INSTANCE_BUILDER::get_design_hash_calls(), 0);
    // 22 is the 16 hash bytes plus the 2 zero bytes before them and the 4 after.
    EXPECT_TRUE(has_debug_line("Pack debug file: design_hash.bin uncompressed with size 22"));
}

TEST_F(AsmSld, HashTextsAreReadAsHexadecimalPairs) {
    struct CASE {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    const CASE cases[] = {
        {"0a1B2c3", {0x0A, 0x1B, 0x2C}},  // the odd last digit is dropped
        {"zz12", {0x00, 0x12}},           // other characters count 0
        {"FF", {0xFF}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        // The text stays in the library until replaced, so each run sees the text of its own case.
        m_set_hash(c.text);
        const auto packets = process();
        EXPECT_EQ(m_hash, c.bytes);
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets[0].payload,
                  std::string(2, '\0') + std::string(c.bytes.begin(), c.bytes.end()) + std::string(4, '\0'));
    }
    EXPECT_EQ(SCI_INSTANCE_BUILDER::get_design_hash_calls(), 0);
}

TEST_F(AsmSld, AnEmptyHashIsAskedOfTheDebugInstanceLibrary) {
    // An empty text is not the same as none set: the processor ends up with no hash, and packing
    // turns to the debug instance library.
    m_set_hash("");
    SCI_INSTANCE_BUILDER::set_design_hash("\x01\x02");
    auto packets = process();
    EXPECT_TRUE(m_hash.empty());
    EXPECT_EQ(SCI_INSTANCE_BUILDER::get_design_hash_calls(), 1);
    ASSERT_FALSE(packets.empty());
    // Eight bytes: the two from the library inside the usual 2 + 4 zero bytes.
    EXPECT_EQ(packets[0].payload, std::string("\0\0\x01\x02\0\0\0\0", 8));
    // No hash anywhere: six zero bytes.
    SCI_INSTANCE_BUILDER::set_design_hash("");
    packets = process();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].name, "design_hash.bin");
    EXPECT_EQ(packets[0].payload, std::string(6, '\0'));
}

TEST_F(AsmSld, ADebugNodeFileThatCannotBeOpenedLeavesTheHashToTheDebugInstanceLibrary) {
    SCI_INSTANCE_BUILDER::set_design_hash("\x07");
    // The parent directory does not exist, so the node file cannot be created. The JTAG-ID file is
    // unaffected, as it goes to the output directory and not to the base path.
    m_base = FIO_PATH(m_out).joined("missing").joined("rev");
    TK_MESSAGES messages;
    const auto packets = process();
    EXPECT_FALSE(std::filesystem::exists(m_sld_path));
    EXPECT_EQ(SCI_INSTANCE_BUILDER::get_design_hash_calls(), 1);
    // Only the file's own packet is missing, with its warning.
    EXPECT_EQ(names_of(packets), (std::vector<std::string>{"design_hash.bin", jtag_path()}));
    ASSERT_EQ(messages.count(12914), 1U);
    EXPECT_EQ(messages.with_id(12914)[0].text,
              "The file, " + m_sld_path +
                  ", is not embedded into sof file as expected.  Some tools, such "
                  "as Tesmor, may not function fully.");
    EXPECT_EQ(messages.size(), 1U);
}

TEST_F(AsmSld, AJtagIdFileThatCannotBeCreatedIsAnErrorAndItsPackingIsStillTried) {
    // This redirects the JTAG-ID file alone; m_base still names an existing directory, so the node
    // file is written and packed.
    gen_set_project_output_directory(m_out + "/missing");
    TK_MESSAGES messages;
    const auto packets = process();
    ASSERT_EQ(messages.count(22183), 1U);
    EXPECT_EQ(messages.with_id(22183)[0].text,
              "Error: Failed to open file " + m_out + "/missing/jtag_id.txt");
    ASSERT_EQ(messages.count(12914), 1U);
    EXPECT_NE(messages.with_id(12914)[0].text.find(m_out + "/missing/jtag_id.txt"), std::string::npos);
    // What could be packed is still handed over, in a single call.
    EXPECT_EQ(m_sld.m_calls, 1);
    EXPECT_EQ(names_of(packets), (std::vector<std::string>{"design_hash.bin", m_sld_path}));
}

TEST_F(AsmSld, TheOmitSwitchKeepsTheDebugNodeFileAndHandsNothingOver) {
    TK_INI_SCOPE ini{{"sld_sof_omit_debug_files", "on"}};
    process();
    EXPECT_TRUE(std::filesystem::exists(m_sld_path));
    EXPECT_EQ(m_sld.m_calls, 0);
    // The JTAG-ID file is made as part of packing, so the switch leaves it out as well.
    EXPECT_FALSE(std::filesystem::exists(jtag_path()));
}

TEST_F(AsmSld, TheResultOfPackingIsTheDesignHashPacketsAlone) {
    // Every file on disk fails; the hash packet alone decides.
    FIO_PATH missing(m_out + "/none/x.sld");
    gen_set_project_output_directory(m_out + "/none");
    TK_MESSAGES messages;
    // A null hash of length 0 is allowed: its packet then holds the padding alone.
    ASM_SLD_TAG_CREATOR creator(m_facade, &missing, nullptr, 0);
    EXPECT_TRUE(creator.pack_all());
    // One warning for the node file and one for the JTAG-ID file; neither changes the result.
    EXPECT_EQ(messages.count(12914), 2U);
    EXPECT_EQ(names_of(parse(creator.get_packed_content())), std::vector<std::string>{"design_hash.bin"});
}

TEST_F(AsmSld, AFailedDesignHashPacketFailsThePackingThoughTheOtherFilesArePacked) {
    // A hash too large for a packet is refused unread; the JTAG-ID file still packs.
    static const unsigned char hash_start = 0;
    FIO_PATH missing(m_out + "/none.sld");
    // With its 6 padding bytes the hash comes to UINT32_MAX - 1000, a size the packet refuses. One
    // real byte behind the pointer is enough, because the refusal comes before any read.
    ASM_SLD_TAG_CREATOR creator(m_facade, &missing, &hash_start, uint64_t(UINT32_MAX) - 1006);
    EXPECT_FALSE(creator.pack_all());
    EXPECT_EQ(names_of(parse(creator.get_packed_content())), std::vector<std::string>{jtag_path()});
}

TEST_F(AsmSld, PartitionDebugFilesUntilARootRecompilablePartition) {
    // top{a, p (partial reconfiguration), b}: b comes after p and is not visited.
    KHD_PARTITION& a = child(top(), "a");
    KHD_PARTITION& p = child(top(), "p");
    KHD_PARTITION& b = child(top(), "b");
    // The option is set on the instance of "p" in the top's namespace; the assertion below
    // confirms that it makes "p" root recompilable, which the rest of the test depends on.
    top().get_hdb().set_option(*p.get_instance_name(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1809), "on");
    ASSERT_TRUE(p.is_root_recompilable());
    // Stored in reverse, so the expected order shows that the files of a directory are packed
    // sorted by name.
    store_debug_files(top(), {"t2.txt", "t1.txt"});
    store_debug_files(a, {"a1.txt"});
    store_debug_files(p, {"p1.txt"});
    store_debug_files(b, {"b1.txt"});
    ASM_SLD_TAG_CREATOR creator(m_facade, nullptr, nullptr, 0);
    EXPECT_TRUE(creator.pack_partition_debug_files(&top()));
    std::vector<std::string> tails;
    for (const PACKET& packet : parse(creator.get_packed_content())) {
        tails.push_back(FIO_PATH(packet.name).filename());
        EXPECT_EQ(packet.payload, "debug " + tails.back());
        EXPECT_TRUE(FIO_PATH(packet.name).is_absolute());
    }
    // The partition's own files come first, then those of its children in order. The walk ends at
    // "p", so neither "p1.txt" nor "b1.txt" is packed.
    EXPECT_EQ(tails, (std::vector<std::string>{"t1.txt", "t2.txt", "a1.txt"}));
    EXPECT_TRUE(has_debug_line("Creating content for file: " + creator.get_partition_debug_directory(&top()) +
                               "/t1.txt"));
    // A partition without the model contributes nothing and says so.
    msg_clear_debug_lines();
    // No files are stored for this partition, so its directory comes back empty.
    KHD_PARTITION& c = child(a, "c");
    EXPECT_EQ(creator.get_partition_debug_directory(&c), "");
    EXPECT_TRUE(has_debug_line(
        "Something has gone awry, unable to locate debug files.  Tesmor support will be limited."));
}

TEST_F(AsmSld, AFileThatFailsSkipsTheRestOfItsDirectory) {
    store_debug_files(top(), {"a.txt", "b.txt", "c.txt"});
    ASM_SLD_TAG_CREATOR creator(m_facade, nullptr, nullptr, 0);
    const std::string directory = creator.get_partition_debug_directory(&top());
    ASSERT_FALSE(directory.empty());
    // "a.txt" is first in name order, so its failure leaves two files of the directory untried.
    std::filesystem::permissions(directory + "/a.txt", std::filesystem::perms::none);
    // Opening the file tells whether the permission takes effect for this user; if it does not,
    // nothing can fail and the checks are left out.
    const bool enforced = !std::ifstream(directory + "/a.txt").is_open();  // root reads anything
    TK_MESSAGES messages;
    const bool packed = creator.pack_partition_debug_files(&top());
    if (enforced) {
        EXPECT_FALSE(packed);
        EXPECT_EQ(messages.count(12914), 1U);
        EXPECT_TRUE(parse(creator.get_packed_content()).empty());
        // The line for the last file is logged although nothing was packed: the contents of a
        // directory are set up first, and packing then stops at the first failure.
        EXPECT_TRUE(has_debug_line("Creating content for file: " + directory + "/c.txt"));
    }
}

TEST_F(AsmSld, RegionDebugDataIsNotImplemented) {
    ASM_SLD_PROCESSOR processor(&m_sld, m_facade, chip(), "VT6_PART1", &m_base, true);
    // The region step logs this line, which the region tests count to see that it ran once per
    // region.
    processor.process_region_debug_data(&m_sld);
    EXPECT_TRUE(has_debug_line("Not Implemented Yet"));
}

// Runs in its own process: the threshold is read once per process.
TEST(AsmSldThreshold, ANegativeSettingMeansTheDefault) {
    TK_INI_SCOPE ini{{"sld_asm_file_size_req_for_compress", "-5"}};
    // Taken literally, -5 would have both sizes compressed; 1024 staying uncompressed shows that
    // the default threshold applies.
    for (size_t size : {size_t{1024}, size_t{1025}}) {
        MEMORY_SOURCE source(std::string(size, 'z'), 0);
        ASM_SLD_FILE_PACKET packet(&source, "f");
        std::ostringstream out;
        ASSERT_TRUE(packet.pack(out));
        const auto packets = parse(out.str());
        ASSERT_EQ(packets.size(), 1U);
        EXPECT_EQ(packets[0].compressed, size > 1024 ? 1 : 0);
    }
}

}  // namespace asm_sld_utilities_test
