/*
 * Exercises the HPS hand-off image, a 1572-byte buffer of big-endian words, and the interpreter
 * that fills it from a text of three-token steps. The fixture gives each test its own output
 * folder, a message with completed pin records and an image in the BK layout, which use_vt() swaps
 * for the VT one. Tests of the image call its setters directly; those of the interpreter go
 * through process(), which updates the image and the message and may write files. Results are then
 * read back as words at fixed offsets, message records, debug lines and file contents. Image,
 * message and debug lines carry over between process() calls within a test, so the order of the
 * calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core_gen.h"
#include "core_msg.h"
#include "hps/asm_hps_handoff_image.h"
#include "testkit.h"

namespace asm_hps_handoff_image_test {

namespace fs = std::filesystem;

// Compares whole lines, so an expected text must include trailing blanks such as the one after
// "usefpga->nosuch ". Lines pile up until msg_clear_debug_lines(), and a match may stem from an
// earlier step of the same test.
bool has_debug(const std::string& text) {
    const auto lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& l) { return l.text == text; });
}

// Binary mode keeps every byte as written, which the size checks and the zero bytes in the dumps
// depend on. A file that can't be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty line, but whatever follows it does count: "a\n" gives one line,
// "a\n " gives two. The dump tests count their closing line by this rule.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The four bytes at the offset in storage order, to compare with a section's magic. The offset is
// not checked, so offset + 4 must not exceed the image size.
std::string chars_at(const ASM_HPS_HANDOFF_BUFFER& image, uint32_t offset) {
    return std::string(image.bytes().begin() + offset, image.bytes().begin() + offset + 4);
}

// An image, a message with its 48 select and 48 delay records and an output folder of the test's own.
class AsmHpsImage : public ::testing::Test {
  protected:
    // The folder carries the test's name to keep tests apart, and is removed first in case an
    // earlier run left files that the existence checks would find. Debug lines are cleared because
    // has_debug() would also match those of the previous test.
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() /
            ("asm_hps_image_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        gen_set_project_output_directory(m_dir.string());
        msg_clear_debug_lines();
        // A null result means success. Tests index records such as pinmux_select(40) and
        // mutable_io_delay(40) directly, which is valid only once all 48 exist.
        ASSERT_EQ(asm_hps_complete_records(m_message), nullptr);
    }
    void TearDown() override {
        // The output directory is global state, so it is reset before the folder it names is
        // deleted.
        gen_set_project_output_directory("");
        fs::remove_all(m_dir);
    }
    // Replaces the whole image, so anything written before is lost. Layout and generation have to
    // change together: the layout decides the tables and offsets, the generation how values are
    // packed.
    void use_vt() {
        m_image = ASM_HPS_HANDOFF_BUFFER::vt_layout();
        m_generation = ASM_HPS_GENERATION::VT;
    }
    // Interprets the text; the settings handed to the clock words are kept.
    int process(const std::string& text, bool dump = false) {
        // The target is built anew on each call from the current image and generation, so a
        // use_vt() between two calls takes effect.
        ASM_HPS_HANDOFF_TARGET target = asm_hps_generation_target(m_image, m_message, dump, m_generation);
        // The replacement handler has to write the clock words itself, or they would stay 0. It
        // keeps a copy of the settings first, so that tests can check the parsed names and values
        // apart from their packing.
        target.set_clock_registers = [this](ASM_HPS_SETTINGS settings) {
            m_settings = settings;
            asm_hps_set_clock_registers(m_image, settings, m_generation);
        };
        // Returns how many steps had an unknown kind; 0 means that the whole text was understood.
        return asm_hps_process_handoff_string(text, target);
    }

    fs::path m_dir;
    // Starts in the BK layout, matching the initial m_generation.
    ASM_HPS_HANDOFF_BUFFER m_image;
    ASM_HPS_GENERATION m_generation = ASM_HPS_GENERATION::BK;
    // Records are appended over successive process() calls, so a test that runs several texts
    // counts the records of all of them.
    PB::HANDOFF_HPS m_message;
    // The settings of the last run that reached the clock words; an empty text does not get there
    // and leaves them unchanged.
    ASM_HPS_SETTINGS m_settings;
};

// ---- the image ----

TEST_F(AsmHpsImage, SectionHeadersOfAFreshImage) {
    m_image.write_section_headers();
    EXPECT_EQ(std::vector<uint8_t>(m_image.bytes().begin(), m_image.bytes().begin() + 8),
              (std::vector<uint8_t>{0x42, 0x4F, 0x4F, 0x54, 0x00, 0x01, 0x00, 0x01}));
    // The sections are contiguous: 16 + 400 = 416, and so on up to 1408 + 144 = 1552. A length
    // includes the section's own 16-byte header, so PMUX is 16 + 48 * 8 = 400, FPGA 16 + 22 * 8 =
    // 192 and CLKS 16 + 32 * 4 = 144.
    const struct {
        uint32_t offset;
        const char* magic;
        uint32_t length;
    } sections[] = {{16, "PMUX", 400},   {416, "IOCT", 400},  {816, "FPGA", 192},
                    {1008, "DLAY", 400}, {1408, "CLKS", 144}, {1552, "MISC", 0x90}};
    for (const auto& s : sections) {
        SCOPED_TRACE(s.magic);
        EXPECT_EQ(chars_at(m_image, s.offset), s.magic);
        EXPECT_EQ(m_image.word_at(s.offset + 4), s.length);
        EXPECT_EQ(m_image.word_at(s.offset + 8), 0U);
        EXPECT_EQ(m_image.word_at(s.offset + 12), 0U);
    }
    EXPECT_EQ(m_image.bytes().size(), 1572U);
}

TEST_F(AsmHpsImage, RegistersOutsideTheImageOrOffTheWordGridAreRefused) {
    // 1568 is the last offset where a whole word fits, 1572 - 4. The bytes 1, 2, 3, 4 show that
    // the most significant byte is stored first.
    EXPECT_TRUE(m_image.set_register(1568, 0x01020304));
    EXPECT_EQ(std::vector<uint8_t>(m_image.bytes().end() - 4, m_image.bytes().end()),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    const std::vector<uint8_t> before = m_image.bytes();
    // Offset 1569 is both too high and off the word grid but gets the buffer-size line, so the
    // range is checked before the alignment. The offset 0xFFFFFFFF must not pass by wrapping round
    // when the word size is added; the line prints it as -1.
    const struct {
        uint32_t offset;
        const char* line;
    } refused[] = {{1569, "ACID_HPS: set_register: buffer_size 1572, offset 1569"},
                   {1572, "ACID_HPS: set_register: buffer_size 1572, offset 1572"},
                   {0xFFFFFFFFu, "ACID_HPS: set_register: buffer_size 1572, offset -1"},
                   {6, "ACID_HPS: set_register 6"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.offset);
        EXPECT_FALSE(m_image.set_register(r.offset, 0xFFFFFFFF));
        EXPECT_TRUE(has_debug(r.line));
    }
    EXPECT_EQ(m_image.bytes(), before);
}

TEST_F(AsmHpsImage, EntryAddressesOfEachSection) {
    use_vt();
    ASM_HPS_HANDOFF_BUFFER bk;
    // Addresses grow by 4 per pin, with 96 added after a gap. Selects jump at pin 40 (4 * 40 + 96
    // = 256) and controls at pin 28 (4 * 28 + 96 = 208). Delays jump at pin 40 in BK only; in VT
    // pin 40 stays at 160. The switches have smaller gaps: entry 9 is at 4 * 9 + 4 = 40 and entry
    // 19 at 4 * 19 + 8 = 84.
    const struct {
        const char* what;
        uint32_t got, expected;
    } cases[] = {
        {"select 39", m_image.select_address(39), 156},   {"select 40", m_image.select_address(40), 256},
        {"control 27", m_image.control_address(27), 108}, {"control 28", m_image.control_address(28), 208},
        {"delay 40 BK", bk.delay_address(40), 256},       {"delay 40 VT", m_image.delay_address(40), 160},
        {"delay 39 BK", bk.delay_address(39), 156},       {"fpga 8", bk.fpga_use_address(8), 32},
        {"fpga 9", bk.fpga_use_address(9), 40},           {"fpga 19", bk.fpga_use_address(19), 84}};
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // Each entry is its address, then its value, at first entry + 8 * index.
    EXPECT_TRUE(bk.set_pinmux_register(40, 5));
    // The bases 32, 432 and 1024 are the section offsets 16, 416 and 1008 plus the 16-byte section
    // header.
    EXPECT_EQ(bk.word_at(32 + 8 * 40), 256U);
    EXPECT_EQ(bk.word_at(32 + 8 * 40 + 4), 5U);
    EXPECT_TRUE(bk.set_io_control_register(28, 7));
    EXPECT_EQ(bk.word_at(432 + 8 * 28), 208U);
    EXPECT_TRUE(bk.set_io_delay_register(47, 3));
    EXPECT_EQ(bk.word_at(1024 + 8 * 47), 4 * 47 + 96U);
    // An index beyond the 48 pins writes nothing.
    const std::vector<uint8_t> before = bk.bytes();
    EXPECT_FALSE(bk.set_pinmux_register(48, 1));
    EXPECT_FALSE(bk.set_io_control_register(48, 1));
    EXPECT_FALSE(bk.set_io_delay_register(1000, 1));
    EXPECT_EQ(bk.bytes(), before);
}

TEST_F(AsmHpsImage, PeripheralSwitchesOfBothLayouts) {
    // Entry is the position in the section, which has no holes, while address is the value stored
    // there, which has. For sdmmc, entry 19 lies at 832 + 8 * 19 = 984 and holds address 84.
    const struct {
        const char* name;
        uint32_t entry, address;
    } switches[] = {{"rgmii0", 0, 0}, {"nand", 8, 32}, {"spim0", 9, 40}, {"jtag", 18, 80}, {"sdmmc", 19, 84}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(m_image.set_fpga_register(s.name, 1));
        EXPECT_EQ(m_image.word_at(832 + 8 * s.entry), s.address);
        EXPECT_EQ(m_image.word_at(832 + 8 * s.entry + 4), 1U);
    }
    EXPECT_TRUE(m_image.set_fpga_register("hps_osc_clk", 7));
    EXPECT_EQ(m_image.word_at(832 + 8 * 20), 88U);
    EXPECT_EQ(m_image.fpga_use_indices().size(), 21U);

    // The image is new from here on, so the final check for all zero bytes covers just the two
    // refused names: a refusal must not even leave the entry's address behind.
    use_vt();
    EXPECT_EQ(m_image.fpga_use_indices().size(), 20U);
    EXPECT_FALSE(m_image.set_fpga_register("hps_osc_clk", 7));
    EXPECT_TRUE(has_debug("ACID_HPS: set_fpga_register not found: usefpga->hps_osc_clk "));
    EXPECT_FALSE(m_image.set_fpga_register("", 7));
    EXPECT_EQ(m_image.bytes(), std::vector<uint8_t>(1572, 0));
}

TEST_F(AsmHpsImage, TheVtLayoutReplacesTheTablesAndTheDelayGap) {
    // The BK table has 32 words from 1424, the last at 1424 + 4 * 31 = 1548. VT has 29, so its
    // last is at 1424 + 4 * 28 = 1536. The same offset can carry different names: 1452 is m_cntr7
    // in BK and m_pllc2 in VT.
    EXPECT_EQ(m_image.clock_words().size(), 32U);
    EXPECT_EQ(m_image.clock_words().at("m_cntr7"), 1452U);
    EXPECT_EQ(m_image.clock_words().at("fpga_clk_hz"), 1548U);
    EXPECT_EQ(m_image.delay_gap(), 96U);
    // A marker in the old image only: it has to be gone after the assignment, while the 0x1234
    // written to the VT image has to arrive.
    m_image.set_register(0, 0xABCD);
    // Copy assignment takes the bytes, the scalars and both tables.
    ASM_HPS_HANDOFF_BUFFER vt = ASM_HPS_HANDOFF_BUFFER::vt_layout();
    vt.set_register(4, 0x1234);
    m_image = vt;
    EXPECT_EQ(m_image.word_at(0), 0U);
    EXPECT_EQ(m_image.word_at(4), 0x1234U);
    EXPECT_EQ(m_image.delay_gap(), 0U);
    EXPECT_EQ(m_image.clock_words().size(), 29U);
    EXPECT_EQ(m_image.clock_words().at("m_pllc2"), 1452U);
    EXPECT_EQ(m_image.clock_words().at("fpga_clk_hz"), 1536U);
    EXPECT_EQ(m_image.clock_words().count("hps_osc_clk"), 0U);
    EXPECT_EQ(m_image.fpga_use_indices().count("hps_osc_clk"), 0U);
    // A name outside the generation's table writes nothing.
    const std::vector<uint8_t> before = m_image.bytes();
    for (const char* name : {"unused1", "m_cntr2", "", "M_MPU"}) {
        EXPECT_FALSE(m_image.set_clock_register(name, 0xFFFFFFFF)) << name;
        EXPECT_TRUE(has_debug(std::string("ACID_HPS: set_clock_register not found: ") + name)) << name;
    }
    EXPECT_EQ(m_image.bytes(), before);
}

// One record feeds both generations, each taking its own subset of the fields. In BK, 0x3F0201 has
// the pull-down strength 1 in the lowest byte and the pull-up strength 2 in the next one.
TEST_F(AsmHpsImage, ControlValuesOfBothGenerationsFromOneRecord) {
    PB::HANDOFF_HPS_PINMUX_CONTROL record;
    record.set_drive_strength_pull_down(1);  // setting 1
    record.set_drive_strength_pull_up(2);    // setting 2
    record.set_weak_pull_up_enable(true);    // flags 1 to 4
    record.set_weak_pull_down_enable(true);
    record.set_input_buffer_enable(true);
    record.set_bus_hold_enable(true);
    record.set_slew_rate(3);        // setting 3
    record.set_pull_up_select(1);   // setting 4
    record.set_drive_strength(1);   // setting 5
    record.set_schmitt_trigger(1);  // setting 6
    record.set_slew_control(2);     // setting 7
    EXPECT_EQ(asm_hps_control_value(record, ASM_HPS_GENERATION::VT), 0x5DU);
    EXPECT_EQ(asm_hps_control_value(record, ASM_HPS_GENERATION::BK), 0x3F0201U);
    // A single flag isolates its position: the weak pull-up enable is bit 16 in BK and has no
    // effect on the VT value.
    PB::HANDOFF_HPS_PINMUX_CONTROL flags_only;
    flags_only.set_weak_pull_up_enable(true);
    EXPECT_EQ(asm_hps_control_value(flags_only, ASM_HPS_GENERATION::VT), 0U);
    EXPECT_EQ(asm_hps_control_value(flags_only, ASM_HPS_GENERATION::BK), 0x10000U);
}

TEST_F(AsmHpsImage, ControlRecordsBeyondTheDedicatedPinsAreNotWritten) {
    m_image.write_section_headers();
    // Record i holds i + 1, so the value in an entry tells which record was written: entry 47 must
    // hold 48.
    for (int i = 0; i < 50; ++i)
        m_message.add_pinmux_control()->set_drive_strength_pull_down(i + 1);
    m_message.mutable_io_delay(40)->set_input_val(2);
    m_message.mutable_io_delay(40)->set_output_val(1);
    asm_hps_set_io_registers(m_image, m_message, ASM_HPS_GENERATION::BK);
    // Pin 47 is past the control gap: 208 + 4 * (47 - 28) = 284.
    EXPECT_EQ(m_image.word_at(432 + 8 * 47), 208U + 4 * 19);
    EXPECT_EQ(m_image.word_at(432 + 8 * 47 + 4), 48U);
    // Control entry 48 would lie at 432 + 8 * 48 = 816, exactly on the FPGA header, so a missing
    // limit would overwrite the magic and the length checked here.
    EXPECT_EQ(chars_at(m_image, 816), "FPGA");
    EXPECT_EQ(m_image.word_at(820), 192U);
    EXPECT_TRUE(has_debug("ACID_HPS: 50 pin-mux control records, those beyond 48 not written"));
    EXPECT_EQ(m_image.word_at(1024 + 8 * 40), 256U);
    // The input delay sits above the output delay: 2 << 8 | 1 = 0x201.
    EXPECT_EQ(m_image.word_at(1024 + 8 * 40 + 4), 0x201U);
}

// ---- the clock words ----

TEST_F(AsmHpsImage, ClockWordsOfBothGenerations) {
    // The first two cases show the words that are set without any known setting; an unknown
    // setting name changes nothing. The others put fields on top of these. In VT, m_pllglob is 4
    // << 24 | 3 << 16 | 2 << 12 | 1 << 8 with the default 1, giving 0x04032101. In BK it is the
    // default 0x10000000 with 2 << 16 and 1 << 8, giving 0x10020100.
    const struct {
        ASM_HPS_GENERATION generation;
        ASM_HPS_SETTINGS settings;
        std::map<std::string, uint32_t> words;  // every other word of the table is 0
    } cases[] = {
        {ASM_HPS_GENERATION::VT,
         {},
         {{"m_pllglob", 1},
          {"p_pllglob", 1},
          {"m_pllc0", 0x08000000},
          {"m_pllc1", 0x08000000},
          {"m_pllc2", 0x08000000},
          {"m_pllc3", 0x08000000},
          {"p_pllc0", 0x08000000},
          {"p_pllc1", 0x08000000},
          {"p_pllc2", 0x08000000},
          {"p_pllc3", 0x08000000}}},
        {ASM_HPS_GENERATION::BK,
         {{"no.such.setting", 5}},
         {{"m_pllglob", 0x10000000},
          {"p_pllglob", 0x10000000},
          {"m_pllc0", 0x08000000},
          {"p_pllc0", 0x08000000},
          {"m_pllc1", 0x01000000},
          {"p_pllc1", 0x01000000}}},
        {ASM_HPS_GENERATION::VT,
         {{"m.pllglob.arefclkdiv", 1},
          {"m.pllglob.drefclkdiv", 2},
          {"m.pllglob.psrc", 3},
          {"m.pllglob.modclkdiv", 4},
          {"a.sdmmcctr.cnt", 6},
          {"a.sdmmcctr.src", 1},
          {"p.emacctl.emac1sel", 1},
          {"hps_osc_hz", 25000000}},
         {{"m_pllglob", 0x04032101},
          {"p_pllglob", 1},
          {"sdmmcctr", 0x00010006},
          {"p_emacctl", 0x08000000},
          {"hps_osc_hz", 25000000},
          {"m_pllc0", 0x08000000},
          {"m_pllc1", 0x08000000},
          {"m_pllc2", 0x08000000},
          {"m_pllc3", 0x08000000},
          {"p_pllc0", 0x08000000},
          {"p_pllc1", 0x08000000},
          {"p_pllc2", 0x08000000},
          {"p_pllc3", 0x08000000}}},
        {ASM_HPS_GENERATION::BK,
         {{"m.vco1.denom", 1}, {"m.vco0.psrc", 2}, {"m.vco1.numer", 5}, {"clk7.src", 3}, {"p.c7clk.cnt", 9}},
         {{"m_pllglob", 0x10020100},
          {"m_fdbck", 0x05000000},
          {"m_cntr7", 0x00030000},
          {"p_cntr7", 0x00000009},
          {"p_pllglob", 0x10000000},
          {"m_pllc0", 0x08000000},
          {"p_pllc0", 0x08000000},
          {"m_pllc1", 0x01000000},
          {"p_pllc1", 0x01000000}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        ASM_HPS_HANDOFF_BUFFER image = c.generation == ASM_HPS_GENERATION::VT
                                           ? ASM_HPS_HANDOFF_BUFFER::vt_layout()
                                           : ASM_HPS_HANDOFF_BUFFER();
        // unused1 is in the BK table but must not be written by the clock step. A non-zero marker
        // shows this, where a 0 could not be told from a word that was cleared.
        if (c.generation == ASM_HPS_GENERATION::BK)
            image.set_clock_register("unused1", 0xDEADBEEF);
        asm_hps_set_clock_registers(image, c.settings, c.generation);
        // Goes through the whole table of the layout instead of the expected words alone, so a
        // stray write to another clock word also fails.
        for (const auto& [word, offset] : image.clock_words()) {
            const auto it = c.words.find(word);
            const uint32_t expected = word == "unused1" ? 0xDEADBEEF : it == c.words.end() ? 0 : it->second;
            EXPECT_EQ(image.word_at(offset), expected) << word;
        }
        // Nothing outside the clock section.
        for (uint32_t offset = 0; offset < 1424; offset += 4)
            ASSERT_EQ(image.word_at(offset), 0U) << offset;
    }
}

// ---- the interpreter ----

TEST_F(AsmHpsImage, ClockAndPeripheralTriplesLeaveTheImageAlone) {
    // The first run already writes the headers, pin entries and clock words. Taking the baseline
    // after it leaves only the effect of the clk, aix and per steps to compare.
    process("SDM DDR 1");
    const std::vector<uint8_t> baseline = m_image.bytes();
    process("clk hps_osc 25000000 aix emac0 1 per uart0 0");
    EXPECT_EQ(m_image.bytes(), baseline);
    ASSERT_EQ(m_message.clocks_size(), 1);
    EXPECT_EQ(m_message.clocks(0).clcok_name(), "hps_osc");
    EXPECT_EQ(m_message.clocks(0).clock_hz(), 25000000U);
    ASSERT_EQ(m_message.peripherals_size(), 2);
    EXPECT_EQ(m_message.peripherals(0).peri_name(), "emac0");
    EXPECT_TRUE(m_message.peripherals(0).used());
    EXPECT_FALSE(m_message.peripherals(1).used());
}

TEST_F(AsmHpsImage, UseTriplesSwitchThePeripheralAndAlwaysClearJtag) {
    process("use rgmii0 1");
    EXPECT_EQ(m_image.word_at(832), 0U);
    EXPECT_EQ(m_image.word_at(836), 1U);
    // A cleared switch is still a written entry. Its address 80 tells it from an untouched one,
    // which would hold 0 in both words.
    EXPECT_EQ(m_image.word_at(832 + 8 * 18), 80U);
    EXPECT_EQ(m_image.word_at(836 + 8 * 18), 0U);

    // A fresh image is needed because the rgmii0 switch set above would otherwise stay at 1 and
    // spoil the next check.
    m_image = ASM_HPS_HANDOFF_BUFFER();
    process("use pll_clock_out 1");
    EXPECT_EQ(m_image.word_at(836), 0U);
    EXPECT_EQ(m_image.word_at(832 + 8 * 18), 80U);
    // A name outside the table only clears jtag.
    m_image = ASM_HPS_HANDOFF_BUFFER();
    process("use nosuch 1");
    EXPECT_TRUE(has_debug("ACID_HPS: set_fpga_register not found: usefpga->nosuch "));
    EXPECT_EQ(m_image.word_at(832 + 8 * 18), 80U);
}

TEST_F(AsmHpsImage, SelectAndDelayTriplesSetTheRecordAndTheEntry) {
    // Pin 40 goes to entry 32 + 8 * 40 = 352 with the address after the gap, 256. The din and dou
    // steps share the entry of pin 3: each updates its own half of the record, and the value ends
    // as 2 << 8 | 1 = 0x201.
    process("sel 40 5 din 3 2 dou 3 1");
    EXPECT_EQ(m_message.pinmux_select(40).value(), 5U);
    EXPECT_EQ(m_image.word_at(352), 256U);
    EXPECT_EQ(m_image.word_at(356), 5U);
    EXPECT_EQ(m_message.io_delay(3).input_val(), 2U);
    EXPECT_EQ(m_message.io_delay(3).output_val(), 1U);
    EXPECT_EQ(m_image.word_at(1024 + 24 + 4), 0x201U);
}

TEST_F(AsmHpsImage, PinsOutsideTheDedicatedOnesChangeNothing) {
    // A run without pin steps brings message and image to a settled state, so that the exact
    // comparisons below see only what the refused pins might add.
    process("SDM DDR 1");
    const PB::HANDOFF_HPS message = m_message;
    const std::vector<uint8_t> image = m_image.bytes();
    for (const char* text : {"sel 48 1", "sel -1 1", "din 48 1", "dou 99999999999 1", "sel 2147483648 3"}) {
        SCOPED_TRACE(text);
        msg_clear_debug_lines();
        process(text);
        EXPECT_EQ(m_message.SerializeAsString(), message.SerializeAsString());
        EXPECT_EQ(m_image.bytes(), image);
    }
    // The debug lines are those of the last text alone, since the loop clears them each time. Its
    // pin 2147483648 is reported as 2147483647, so a number too large for an int is clamped rather
    // than wrapped to a negative or valid pin.
    EXPECT_TRUE(has_debug("ACID_HPS: pin 2147483647 out of range"));
    msg_clear_debug_lines();
    process("sel 48 1");
    EXPECT_TRUE(has_debug("ACID_HPS: pin 48 out of range"));
    // A pin name without a number is pin 0.
    process("sel x 3");
    EXPECT_EQ(m_message.pinmux_select(0).value(), 3U);
}

TEST_F(AsmHpsImage, RawTriplesOnlyForTheOscillatorSwitch) {
    process("raw hps_osc_clk 7 raw other 5");
    // The step "raw other 5" leaves no record at all; only the oscillator name is accepted.
    ASSERT_EQ(m_message.reg_size(), 1);
    EXPECT_EQ(m_message.reg(0).reg_name(), "hps_osc_clk");
    EXPECT_EQ(m_message.reg(0).reg_value(), 7);
    EXPECT_EQ(m_image.word_at(832 + 8 * 20), 88U);
    EXPECT_EQ(m_image.word_at(836 + 8 * 20), 7U);

    // In VT the record is still added to the message, although the image has no such switch: entry
    // 20 stays 0 in both its address and its value.
    use_vt();
    m_message.clear_reg();
    msg_clear_debug_lines();
    process("raw hps_osc_clk 7");
    EXPECT_EQ(m_message.reg_size(), 1);
    EXPECT_EQ(m_image.word_at(832 + 8 * 20), 0U);
    EXPECT_EQ(m_image.word_at(836 + 8 * 20), 0U);
    EXPECT_TRUE(has_debug("ACID_HPS: set_fpga_register not found: usefpga->hps_osc_clk "));
}

TEST_F(AsmHpsImage, PllTriplesKeepEveryRecordAndTheLaterValue) {
    process("pll m.vco1.numer 5 pll m.vco1.numer 6 SDM DDR 1 pwr x 2");
    // The message keeps both steps in order, while the settings map holds one value per name, here
    // the later 6. That value ends in the top byte of m_fdbck as 6 << 24 = 0x06000000.
    ASSERT_EQ(m_message.reg_size(), 2);
    EXPECT_EQ(m_message.reg(1).reg_value(), 6);
    EXPECT_EQ(m_settings, (ASM_HPS_SETTINGS{{"m.vco1.numer", 6}}));
    EXPECT_EQ(m_image.word_at(m_image.clock_words().at("m_fdbck")), 0x06000000U);
}

// An unknown kind is the user's: posted with the triple, skipped and counted; the rest is read and no boot
// loader file is written.
TEST_F(AsmHpsImage, AnUnknownKindIsPostedWithItsTripleAndSkipped) {
    TK_MESSAGES messages;
    EXPECT_EQ(process("clk a 1 xyz b 2 clk c 3"), 1);
    ASSERT_EQ(messages.count(20922), 1U);
    EXPECT_EQ(messages.with_id(20922)[0].text, "The value xyz b 2 of the HPS hand-off data is not valid.");
    EXPECT_TRUE(has_debug("Unexpected or corrupted data in the HPS hand off"));
    // Both clk steps are stored, so reading resumes at the next triple after the bad one.
    EXPECT_EQ(m_message.clocks_size(), 2);
    // This must come before the clean run below, which does write the file.
    EXPECT_FALSE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));
    EXPECT_EQ(process("clk a 1"), 0);
    EXPECT_TRUE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));

    // A huge token is shown cut short, never half a UTF-8 character.
    const std::string huge = std::string(249, 'v') + "\xc3\xa9" + std::string(100000, 'w');
    EXPECT_EQ(process("xyz b " + huge), 1);
    ASSERT_EQ(messages.count(20922), 2U);
    EXPECT_EQ(messages.with_id(20922)[1].text, "The value xyz b " + std::string(249, 'v') +
                                                   "\xe2\x80\xa6 of the HPS hand-off data is not valid.");
}

TEST_F(AsmHpsImage, TheLastStepOfTheTextIsAppliedWhateverItHolds) {
    // White space after a complete triple: the empty last step is ignored.
    process("clk a 1 \n\t ");
    EXPECT_EQ(m_message.clocks_size(), 1);
    // An incomplete last triple is applied with its missing tokens empty.
    process("clk a 1 clk b");
    // One clock from the first text plus two from this one, as the message is not cleared between
    // runs.
    ASSERT_EQ(m_message.clocks_size(), 3);
    EXPECT_EQ(m_message.clocks(2).clcok_name(), "b");
    EXPECT_EQ(m_message.clocks(2).clock_hz(), 0U);
    process("aix");
    ASSERT_EQ(m_message.peripherals_size(), 1);
    EXPECT_EQ(m_message.peripherals(0).peri_name(), "");
    // A lone unknown kind at the end is counted like a complete triple.
    EXPECT_EQ(process("clk a 1 x"), 1);
}

TEST_F(AsmHpsImage, AnEmptyTextStillStoresTheHeadersAndTheIoEntries) {
    // SetUp() adds select and delay records but no control record, so this one becomes pin 0 and
    // its value 3 lands at 432 + 4 = 436.
    m_message.add_pinmux_control()->set_drive_strength_pull_down(3);
    process("");
    EXPECT_TRUE(has_debug("ACID_HPS: Warning Handoff String is Empty!!!!"));
    EXPECT_FALSE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));
    const std::string& binary = m_message.device().handoff_binary();
    ASSERT_EQ(binary.size(), 1572U);
    EXPECT_EQ(binary.substr(0, 4), "BOOT");
    EXPECT_EQ(m_image.word_at(436), 3U);
    // Delay entry 1 holds its address 4 * 1, which shows that the pin entries are written even
    // without a text.
    EXPECT_EQ(m_image.word_at(1024 + 8), 4U);
    // No clock words without a text.
    EXPECT_EQ(m_image.word_at(m_image.clock_words().at("m_pllglob")), 0U);
    EXPECT_EQ(binary, std::string(m_image.bytes().begin(), m_image.bytes().end()));
}

// ---- the files ----

TEST_F(AsmHpsImage, TheBootLoaderBinaryAndBothDumps) {
    process("use rgmii0 1 pll hps_osc_hz 25000000", true);
    const std::string binary = read_file(m_dir / "hps_bootloader_handoff.bin");
    // The 1572 image bytes and one closing newline; the copy stored in the message has no newline.
    ASSERT_EQ(binary.size(), 1573U);
    EXPECT_EQ(binary.substr(0, 4), "BOOT");
    EXPECT_EQ(binary.substr(0, 1572), m_message.device().handoff_binary());
    EXPECT_EQ(binary.back(), '\n');

    const std::vector<std::string> formatted = lines_of(read_file(m_dir / "hps_handoff_array_formated.txt"));
    ASSERT_GT(formatted.size(), 10U);
    EXPECT_EQ(
        std::vector<std::string>(formatted.begin(), formatted.begin() + 6),
        (std::vector<std::string>{"HPS handoff binary structure", "--- Header ----", "0\t= 0x424f_4f54 ",
                                  "0x4\t= 0x0001_0001 ", "0x8\t= 0x0000_0000 ", "0xc\t= 0x0000_0000 "}));
    // Gives the index of a line, or formatted.size() if it is absent, which is why the select
    // heading is compared with the size before it is used as an index.
    const auto at = [&](const std::string& line) {
        return std::find(formatted.begin(), formatted.end(), line) - formatted.begin();
    };
    const long select = at("--- Pinmux configuration - select  ----");
    ASSERT_LT(select, static_cast<long>(formatted.size()));
    EXPECT_EQ(formatted[select + 1], "Header\t= 0x504d_5558 (PMUX)");
    EXPECT_EQ(formatted[select + 2], "Length\t= 0x0000_0190 ");
    EXPECT_EQ(formatted[select + 3], "Unused\t= 0x0000_0000 ");
    // A section's heading is followed by four header lines, so entry n stands at heading + 5 + n.
    // With 48 entries the next heading comes at + 5 + 48.
    EXPECT_EQ(formatted[select + 5], "0\t= 0x0000_0000 \t0x0000_0000 ");
    EXPECT_EQ(formatted[select + 5 + 47].substr(0, 3), "47\t");
    EXPECT_EQ(formatted[select + 5 + 48], "--- Pinmux configuration  io control ----");
    const long fpga = at("--- Pinmux configuration  use fpga switch  ----");
    EXPECT_EQ(formatted[fpga + 5], "0\t= 0x0000_0000 \t0x0000_0001 ");
    // The dump shows all 22 slots of the section, (192 - 16) / 8, although the BK table names only
    // 21 switches.
    EXPECT_EQ(formatted[fpga + 5 + 21].substr(0, 3), "21\t");
    EXPECT_EQ(formatted[fpga + 5 + 22], "--- Pinmux configuration  IO delay switch  ----");
    const long clocks = at("--- Clocks configuration ----");
    // The clock section is listed word by word: 4 header words and 32 clock words make 36 lines,
    // and the Misc heading follows. Its words run from 0x610 to 0x620, five lines, before the
    // closing empty one.
    EXPECT_EQ(formatted[clocks + 1], "0x580\t= 0x434c_4b53 ");
    EXPECT_EQ(formatted[clocks + 1 + 36], "--- Misc configuration ----");
    EXPECT_EQ(formatted[clocks + 1 + 37], "0x610\t= 0x4d49_5343 ");
    EXPECT_EQ(formatted[clocks + 1 + 38], "0x614\t= 0x0000_0090 ");
    EXPECT_EQ(formatted[clocks + 1 + 41], "0x620\t= 0x0000_0000 ");
    EXPECT_EQ(formatted.size(), static_cast<size_t>(clocks + 1 + 43));
    EXPECT_EQ(formatted.back(), "");

    const std::string plain = read_file(m_dir / "handoff_array.txt");
    EXPECT_EQ(plain.rfind("file debug\n", 0), 0U);
    const size_t first = plain.find("0\t= 0x424f_4f54 (BOOT)\n");
    ASSERT_NE(first, std::string::npos);
    const std::vector<std::string> words = lines_of(plain.substr(first));
    // 1572 / 4 = 393. Each word after the first is preceded by a blank, and the last blank has no
    // word after it, hence one more line.
    ASSERT_EQ(words.size(), 394U);  // the 393 words and the closing blank
    for (size_t i = 1; i < 393; ++i)
        ASSERT_EQ(words[i][0], ' ') << i;
    EXPECT_EQ(words[4], " 0x10\t= 0x504d_5558 (PMUX)");
    // Zero bytes are written as they are.
    EXPECT_EQ(words[392], std::string(" 0x620\t= 0x0000_0000 (") + std::string(4, '\0') + ")");
    EXPECT_EQ(words[393], " ");
}

TEST_F(AsmHpsImage, FilesThatCannotBeCreatedAreNamedAndTheImageIsStillStored) {
    const fs::path missing = m_dir / "missing";
    gen_set_project_output_directory(missing.string());
    // With the dump on, three files are attempted. Each failure has to be logged without stopping
    // the others, the folder must not be created, and the message still receives the image.
    process("clk a 1", true);
    for (const char* file :
         {"hps_bootloader_handoff.bin", "handoff_array.txt", "hps_handoff_array_formated.txt"})
        EXPECT_TRUE(has_debug("ACID_HPS: cannot create file " + (missing / file).string())) << file;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(m_message.device().handoff_binary().size(), 1572U);
    // A file in place is replaced whole.
    gen_set_project_output_directory(m_dir.string());
    // The old content is longer than the new file, so a partial overwrite would show as a size of
    // 5000 instead of 1573. The temporary stream closes at the end of this statement, before
    // process() runs.
    std::ofstream(m_dir / "hps_bootloader_handoff.bin") << std::string(5000, 'x');
    process("clk a 1");
    EXPECT_EQ(fs::file_size(m_dir / "hps_bootloader_handoff.bin"), 1573U);
    // Leftover files with a .tmp extension would mean that the write was not finished properly.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(AsmHpsImage, RecordsAreCompletedOnlyWhenEmpty) {
    EXPECT_EQ(m_message.io_delay_size(), 48);
    // Looks at the defaults put in by SetUp(): pin 47 is given select value 9, and the delays are
    // explicitly set to 0, so has_input_val() is true.
    EXPECT_EQ(m_message.pinmux_select(47).value(), 9U);
    EXPECT_EQ(m_message.io_delay(0).input_val(), 0U);
    EXPECT_TRUE(m_message.io_delay(0).has_input_val());
    // A list that is neither empty nor 48 long is not topped up; the result is the text of the
    // condition that failed.
    PB::HANDOFF_HPS twenty;
    for (int i = 0; i < 20; ++i)
        twenty.add_io_delay();
    EXPECT_STREQ(asm_hps_complete_records(twenty), "delay_size == M_HPS_DEDICATED_IO");
    PB::HANDOFF_HPS selects;
    selects.add_pinmux_select();
    EXPECT_STREQ(asm_hps_complete_records(selects), "pinmux_select_size == M_HPS_DEDICATED_IO");
    // The delay records are filled in before the select count is refused, so a failed call can
    // still have changed the message.
    EXPECT_EQ(selects.io_delay_size(), 48);
}

}  // namespace asm_hps_handoff_image_test
