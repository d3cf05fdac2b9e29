/*
 * Tests the assembler's entry points outside a full run: the slot holding the accessor, applying
 * an XML script to an existing SOF, reading block versions and dumping the routing network. Most
 * tests build a small SOF or script in the project folder, call the entry point and compare the
 * file, the returned text or the captured output. For SOF processing three outcomes are kept
 * apart: an empty string, a string that gives the reason, and an internal error. Several tests
 * change process-wide state, such as the current device, a file-size limit or the facade registry,
 * and the order of their set-up and restoring steps matters.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "asm_entries_sys.h"
#include "asm_test_project.h"
#include "cmp_kcu_facade.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "dump/asm_asmre_dumper.h"
#include "progout_pgmio.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_entries_test {

using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::read_text;

// Counts its deletions.
class COUNTED_ACCESSOR : public KASM_ACCESSOR_PROXY {
  public:
    // Keeps a reference to the caller's counter, so the counter must outlive the object, even when
    // something else does the deleting.
    explicit COUNTED_ACCESSOR(int& deleted) : m_deleted(deleted) {}
    ~COUNTED_ACCESSOR() override { ++m_deleted; }
    void select_device(DEV_DEVICE_ENUM, DEV_PART_ENUM) override {}

  private:
    int& m_deleted;
};

// The flag decides between storing (true) and just reading (false), which is why null with false
// is a query and null with true clears the slot. The slot owns its object, and the counter goes 0,
// 1, 2 as the first is replaced and the second cleared.
TEST(AsmAccessorSlot, SetReplaceClearAndSetTheSameObject) {
    EXPECT_EQ(set_and_get_asm_kasm_accessor(nullptr, false), nullptr);
    int deleted = 0;
    auto* first = new COUNTED_ACCESSOR(deleted);
    EXPECT_EQ(set_and_get_asm_kasm_accessor(first, true), first);
    EXPECT_EQ(set_and_get_asm_kasm_accessor(nullptr, false), first);
    // Deleting the old object on every store would destroy the one being stored here and leave the
    // slot with a dangling pointer.
    EXPECT_EQ(set_and_get_asm_kasm_accessor(first, true), first);  // the same object is kept
    EXPECT_EQ(deleted, 0);
    auto* second = new COUNTED_ACCESSOR(deleted);
    EXPECT_EQ(set_and_get_asm_kasm_accessor(second, true), second);
    EXPECT_EQ(deleted, 1);
    // Clearing also matters for the end of the test: an accessor left in the slot would refer to a
    // local counter that no longer exists.
    EXPECT_EQ(set_and_get_asm_kasm_accessor(nullptr, true), nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(set_and_get_asm_kasm_accessor(nullptr, false), nullptr);
}

// Looks at the folder itself and not at its subfolders. The write tests use it to see that a
// failed write left no half-made file behind.
bool has_temporary(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

// Adds helpers that make a SOF through the real writer and read it back through the real reader,
// so the tests need no binary fixtures.
class AsmEntries : public ASM_PROJECT_TEST {
  protected:
    // A SOF of the part with a 100-byte CRAM image of zeros.
    std::string write_sof(const std::string& name, const std::string& part = "VT6_PART1",
                          const std::string& marks = "") {
        PGMIO_BITFIELD image;
        image.cram.assign(100, 0);
        // A recognisable value, so a test can tell whether debug data survives when the SOF is
        // written again.
        image.debug_files = "packed";
        PGMIO_FILE_OPTIONS options;
        options.set_create_sof_file(true);
        std::vector<std::string> written;
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, part, options, nullptr, nullptr,
                                                            nullptr, written));
        EXPECT_EQ(written, std::vector<std::string>{path});
        // The marks are put after the finished SOF by writing the file again with the extra text.
        // This is how the tests get a SOF with a mask or sensitivity map without building one.
        if (!marks.empty())
            write(name, read_text(path) + marks);
        return path;
    }
    // Address range 7:0 covers the first byte of the image, so applying this script turns cram[0]
    // into 0xA5 and leaves cram[1] alone. It also sets the user code to 0xBEEF.
    std::string override_xml() {
        return write("sof.xml",
                     options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                  "<bit_settings action=\"override\"><cram><address_1d addr=\"7:0\" "
                                  "value=\"A5\"/></cram><jtag_user_code value=\"BEEF\"/></bit_settings>"
                                  "</asm_assignments>\n"));
    }
    // The file must be readable: the image is dereferenced even after a failed expectation, since
    // EXPECT does not stop the function. The copy lets callers forget about ownership.
    static PGMIO_BITFIELD read_image(const std::string& path) {
        PGMIO_BITFIELD* image = nullptr;
        PGMIO_SENSITIVITY_MAP* s = nullptr;
        PGMIO_PR_MASK* p = nullptr;
        PGMIO_REGION_MASK* r = nullptr;
        std::string part;
        EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::read_pof(path, image, s, p, r, part));
        PGMIO_BITFIELD copy = *image;
        delete image;
        return copy;
    }
};

TEST_F(AsmEntries, ProcessingASofWritesOnlyOnRequest) {
    const std::string sof = write_sof("a.sof");
    const std::string before = read_text(sof);
    // The script is fully valid, so the unchanged bytes come from the false flag and not from a
    // refusal. The same call with true then changes the file.
    asm_process_sof(FIO_PATH(sof), FIO_PATH(override_xml()), false);
    EXPECT_EQ(read_text(sof), before);
    asm_process_sof(FIO_PATH(sof), FIO_PATH(override_xml()), true);
    const PGMIO_BITFIELD image = read_image(sof);
    EXPECT_EQ(image.cram[0], 0xA5);
    EXPECT_EQ(image.cram[1], 0x00);
    EXPECT_EQ(image.jtag_user_code, 0xBEEFu);
    EXPECT_EQ(image.debug_files, "packed");  // what the SOF carried stays
    // Processing selects the device named in the SOF as the current one: VT6_PART1 is part 3.
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum(), DEV_PART_ENUM(3));
}

TEST_F(AsmEntries, ProcessingASofReturnsSilentlyOrFails) {
    // A missing SOF gives the same empty string as a success, and it must not be created even
    // though writing was asked for.
    EXPECT_EQ(asm_process_sof(FIO_PATH((m_dir / "none.sof").string()), FIO_PATH(override_xml()), true), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.sof"));
    const std::string sof = write_sof("b.sof");
    const std::string before = read_text(sof);
    // Options that cannot be used, or bit settings that cannot be applied, leave the SOF as it was and say
    // why.
    const std::string no_options = " gives no assembler options to apply (see the messages above)";
    // Each entry pairs a script with the reason expected after its path in the result. Two of them
    // start with a valid CRAM override followed by a setting that cannot be applied, so they show
    // that a partly applied script is not saved.
    const struct {
        std::string xml;
        std::string refusal;
    } refused[] = {
        {write("bad.xml", "<asm_options><nothing/></asm_options>"), no_options},
        {(m_dir / "none.xml").string(), no_options},
        {write("garbage.xml", "not XML"), no_options},
        {write("index.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                         "<bit_settings action=\"override\"><cram><address_1d addr=\"7:0\" "
                                         "value=\"A5\"/></cram><option_register index=\"-1\" value=\"1\"/>"
                                         "</bit_settings></asm_assignments>\n")),
         ": Value \"-1\" is not a valid option register index in the Assembler assignments file"},
        // A debug file named after the project: a SOF on its own has no project chip.
        {write("project.xml",
               options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                            "<bit_settings action=\"override\"><cram><address_1d addr=\"7:0\" "
                            "value=\"A5\"/></cram><debug_mode value=\"true\" "
                            "filename=\"[project].dbg\"/></bit_settings></asm_assignments>\n")),
         ": hdb_chip != NULL"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.xml);
        // Writing is requested each time, so the unchanged file below is due to the refusal.
        EXPECT_EQ(asm_process_sof(FIO_PATH(sof), FIO_PATH(c.xml), true), c.xml + c.refusal);
        EXPECT_EQ(read_text(sof), before);
    }
    struct CASE {
        const char* marks;
        const char* part;
        const char* error;
    };
    // These stop with an internal error instead of a returned reason. The cause lies in the SOF
    // itself: data appended to it in the first three, its part name in the last two.
    const CASE cases[] = {
        {"sensitivity_map\n", "VT6_PART1",
         "Assembler XML script is not supported for a SOF with sensitivty data"},
        {"pr_mask\n", "VT6_PART1", "pr_mask == NULL"},
        {"region_mask\n", "VT6_PART1", "sp_mask == NULL"},
        {"", "BRAE4_F256C8", "Missing Assembler data"},
        {"", "NO_SUCH_PART", "created_device"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.error);
        // The same file is written anew for each case, so marks from an earlier one do not carry
        // over.
        const std::string marked = write_sof("c.sof", c.part, c.marks);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_process_sof(FIO_PATH(marked), FIO_PATH(override_xml()), false)),
                  c.error);
    }
}

// Only a regular file is read as a SOF, no record larger than the file and no header line longer
// than a few kilobytes.
TEST_F(AsmEntries, ASofIsReadWithinItsOwnSize) {
    std::filesystem::create_directories(m_dir / "folder");
    const std::string header = "KORVANE-SOF 1\npart vt6_part1\n";
    // The sizes claim more than is there: 1073741824 bytes of image against two, or 5 bytes of
    // debug data against the 4 of "abc" and its line break. /dev/zero has no end, so reading it
    // until the end would not finish.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a folder", (m_dir / "folder").string()},
        {"a device", "/dev/zero"},
        {"an image larger than the file", write("big.sof", header + "image 1073741824\nxx")},
        {"debug files larger than the file", write("dbg.sof", header + "image 2\nxx\ndebug_files 5\nabc\n")},
        {"a negative size", write("neg.sof", header + "image -1\nxx")},
        {"a long header line", write("long.sof", header + "part " + std::string(100000, 'p') + "\n")},
        {"no magic", write("magic.sof", "KORVANE-SOF 2\n")},
        {"a short file", write("short.sof", "KORV")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PGMIO_BITFIELD* image = nullptr;
        PGMIO_SENSITIVITY_MAP* s = nullptr;
        PGMIO_PR_MASK* p = nullptr;
        PGMIO_REGION_MASK* r = nullptr;
        std::string part;
        EXPECT_FALSE(PGMIO_ASSEMBLER_SCRIBE::read_pof(c.path, image, s, p, r, part));
        // A failed read must hand out no image, so there is nothing for the caller to delete.
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(asm_process_sof(FIO_PATH(c.path), FIO_PATH(override_xml()), true), "");
    }
    // The counterpart with sizes that match exactly, which shows that the limits above do not
    // refuse a well-formed file.
    const std::string fits = write("fits.sof", header + "image 2\nxx\ndebug_files 3\nabc\n");
    EXPECT_EQ(read_image(fits).debug_files, "abc");
}

// A SOF is an output file: a link at its path is refused, neither followed nor replaced.
TEST_F(AsmEntries, WritingASofRefusesALinkAtItsPath) {
    // Three things must hold after the refusal: the target keeps its text, the link is still a
    // link, and no temporary file remains.
    const std::string victim = write("victim.txt", "IMPORTANT DATA");
    std::filesystem::create_symlink(victim, m_dir / "linked.sof");
    PGMIO_BITFIELD image;
    image.cram.assign(4, 0);
    PGMIO_FILE_OPTIONS options;
    options.set_create_sof_file(true);
    std::vector<std::string> written;
    const std::string path = (m_dir / "linked.sof").string();
    EXPECT_FALSE(PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, "VT6_PART1", options, nullptr, nullptr,
                                                         nullptr, written));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(read_text(victim), "IMPORTANT DATA");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(has_temporary(m_dir));
}

// A SOF that cannot be written again is an error naming it, and the command's result says so.
TEST_F(AsmEntries, ASofThatCannotBeWrittenIsAnError) {
    const std::string sof = write_sof("w.sof");
    const std::string before = read_text(sof);
    // Written before the limit is lowered, since the limit applies to every file the process
    // writes and would cut this one short too.
    const std::string xml = override_xml();
    TK_MESSAGES messages;
    // A file-size limit below the SOF's size makes every write of it fail.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // By default SIGXFSZ ends the process. Once it is ignored, the write itself fails and the code
    // under test gets to report it.
    const sighandler_t old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    // Only the soft limit is lowered, which a process may raise again without privileges. 16 bytes
    // is too little for any SOF here: the magic line alone takes 14, and the part line follows.
    limit.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string refusal = asm_process_sof(FIO_PATH(sof), FIO_PATH(xml), true);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Limit and handler are put back before the first check, so a failing expectation can still
    // write its report to a file.
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(refusal, "cannot write " + sof);
    ASSERT_EQ(messages.count(22183), 1U);
    EXPECT_EQ(messages.with_id(22183)[0].text, "Error: Failed to open file " + sof);
    EXPECT_EQ(read_text(sof), before);
    EXPECT_FALSE(has_temporary(m_dir));
}

TEST_F(AsmEntries, BlockVersionsAreAppended) {
    DMGR_UTILITY::create_device(DEV_PART_ENUM(3));
    // The existing entry shows that block lines are added behind what the caller already has,
    // while the two version strings are filled in separately.
    std::vector<std::string> lines = {"kept"};
    std::string unused = "x";
    std::string rba;
    std::string bvp;
    asm_retrieve_rba_tag_data(lines, unused, rba, bvp);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "LAB 3 lab_icd", "NONE iopll_icd"}));
    EXPECT_EQ(rba, "RBA 7.2");
    EXPECT_EQ(bvp, "BVP 1.4");
    // The two failures are distinct: a current device without assembler data, and no current
    // device at all. Destroying the device comes last because the first needs one.
    DMGR_UTILITY::create_device(DEV_PART_ENUM(8));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_retrieve_rba_tag_data(lines, unused, rba, bvp)),
              "Missing Assembler data");
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_retrieve_rba_tag_data(lines, unused, rba, bvp)), "device != NULL");
}

// The compile's context bound (name manager, facade registry, project output folder) for the dump.
TEST_F(AsmEntries, TheRoutingDumpDecodesItsWordsAndKeepsItsFirstDumper) {
    // The dump relies on these globals, so they are set here by hand and taken down at the end of
    // the test.
    HDB_NAME_MGR::init(m_facade->get_hdb_section());
    KCU_FACADE_UTIL::get_instance()->set_facade(m_facade);
    const std::string output = gen_get_project_output_directory();
    gen_set_project_output_directory(m_dir.string());
    struct CASE {
        std::vector<const char*> words;
        const char* handle_line;
        int bit_mode;
    };
    // The handle comes from the third word: -1 when it is absent, 3 for "3", and 0 for "x", which
    // is no number. Of these first words, pre_asm_with_bits alone turns the bit mode on.
    const CASE cases[] = {
        {{"pre_asm", "mcfs"}, "outside dump bits and device_handle from tcl is -1\n", 0},
        {{"pre_asm_with_bits", "x", "3"}, "outside dump bits and device_handle from tcl is 3\n", 1},
        {{"nothing", "mcfs", "x", "more"}, "outside dump bits and device_handle from tcl is 0\n", 0},
    };
    ASM_IASMRE_DUMPER* first = nullptr;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.handle_line);
        testing::internal::CaptureStdout();
        asm_dump_re_network(&c.words);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, out.find("asmre dump")),
                  std::string("_____DBG_____ Calling asm_dump_re_network()\n") + c.handle_line);
        // With a null chip and an arbitrary handle the call can only return a dumper that already
        // exists, which is the one the dump just used.
        int handle = 99;
        ASM_IASMRE_DUMPER& dumper = get_dumper_instance(nullptr, handle);
        first = first != nullptr ? first : &dumper;
        // The address must stay the same over all cases, while the bit mode checked below follows
        // the latest call: 0, then 1, then 0 again.
        EXPECT_EQ(&dumper, first);
        auto& concrete = dynamic_cast<ASM_ASMRE_DUMPER&>(dumper);
        EXPECT_EQ(concrete.get_bits_mode(), c.bit_mode);
        EXPECT_EQ(concrete.get_format(), 0);
        // The handle decoded from the words is printed but does not reach the dumper, which
        // reports -1 even in the case that prints 3.
        EXPECT_EQ(concrete.get_device_handle(), -1);
        EXPECT_EQ(concrete.get_dump_path().fullpath(),
                  (m_dir / (chip()->get_chip()->get_name() + ".asmre")).string());
        EXPECT_TRUE(std::filesystem::exists(concrete.get_dump_path().fullpath()));
    }
    const std::vector<const char*> one = {"pre_asm"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_dump_re_network(&one)), "str_list->size() >=2");
    // The opening line is printed before the word count is checked, so it appears even though the
    // call stops there.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "_____DBG_____ Calling asm_dump_re_network()\n");
    // Restored while m_facade still exists, so the registry and the name manager do not keep
    // pointers into a project that is then torn down.
    gen_set_project_output_directory(output);
    KCU_FACADE_UTIL::get_instance()->set_facade(nullptr);
    HDB_NAME_MGR::uninit();
}

TEST_F(AsmEntries, FrameCoordinateKindsNeedTheMcfsToMcfdDatum) {
    // Formats 1 and 2 need the device's MCFS-to-MCFD datum (basic string 8); without it, and for other
    // formats, the format stays.
    struct CASE {
        bool datum;
        int format;
        const char* extension;
    };
    // Format 1 gives .mcfd.asmre and format 2 gives .sch.asmre, but only with the datum present.
    // Format 3 stays at .asmre even with it.
    const CASE cases[] = {{true, 0, ".asmre"},  {true, 1, ".mcfd.asmre"}, {true, 2, ".sch.asmre"},
                          {false, 1, ".asmre"}, {false, 2, ".asmre"},     {true, 3, ".asmre"}};
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.datum) + " format " + std::to_string(c.format));
        DEV_BASIC_INFO::set_string_data_for_test(part, 8, c.datum ? "map.mcfs" : "");
        // A new dumper for each case, made after the datum is set, so no format is carried over
        // from the case before.
        ASM_ASMRE_DUMPER dumper(chip(), 0);
        testing::internal::CaptureStdout();
        // The location comes first and set_mode then settles the extension, so the path is checked
        // only after both calls.
        dumper.set_output_location(FIO_PATH((m_dir / "design").string()), FIO_PATH(""));
        dumper.set_mode(0, c.format);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "asmre dump directory is \n" + (m_dir / "design").string() + "\n");
        EXPECT_EQ(dumper.get_dump_path().fullpath(), (m_dir / "design").string() + c.extension);
    }
    // The datum belongs to the part and not to the dumper, so it would otherwise stay in place for
    // tests that run later in the process.
    DEV_BASIC_INFO::set_string_data_for_test(part, 8, "");
}

}  // namespace asm_entries_test
