/*
 * Builds the hand-off image, a buffer of 32-bit words stored most significant byte first, and
 * updates the protobuf message that goes with it. Name tables and address rules turn a pin,
 * peripheral or clock name into a place in the buffer, and set_register does the checked write for
 * all the setters. The interpreter writes headers and I/O registers from the loaded message,
 * applies the string triple by triple, then writes delays and clocks, which need the whole string.
 * Its last step copies the image into the message, so later changes to the image do not reach the
 * message.
 */
#include "hps/asm_hps_handoff_image.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "asm_assert.h"
#include "asm_util.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_osi.h"

namespace {

// The first two words of a section. In the pin and FPGA-use sections two more words follow before
// the entries, which is why entries are dumped from byte 16 on.
struct SECTION_HEADER {
    uint32_t magic;
    uint32_t length;
};
// Indexed by section number, in step with m_section_offsets. The length 400 matches 16 header
// bytes plus 48 pins of 8 bytes each, and 144 matches 16 bytes plus the 32 BK clock words of 4
// bytes.
const SECTION_HEADER k_section_headers[ASM_HPS_HANDOFF_BUFFER::SECTION_COUNT] = {
    {0x424F4F54, 0x00010001},  // "BOOT"
    {0x504D5558, 400},         // "PMUX"
    {0x494F4354, 400},         // "IOCT"
    {0x46504741, 192},         // "FPGA"
    {0x444C4159, 400},         // "DLAY"
    {0x434C4B53, 144},         // "CLKS"
    {0x4D495343, 144},         // "MISC": the clocks' length, not the bytes the section holds
};

// The position of a name is its index in the image and in the address rule: "rgmii0" is 0, "jtag"
// is 18, "sdmmc" is 19. Inserting a name in the middle would move all later entries.
const char* const k_fpga_use_names[] = {
    "rgmii0", "rgmii1", "rgmii2", "i2c0",  "i2c1",  "i2cemac0", "i2cemac1", "i2cemac2", "nand", "spim0",
    "spim1",  "spis0",  "spis1",  "uart0", "uart1", "mdio0",    "mdio1",    "mdio2",    "jtag", "sdmmc"};
// Gets index 20, directly after the shared names, so the other indices are the same in both
// generations.
const char* const k_bk_only_fpga_use_name = "hps_osc_clk";

// The order gives the byte offsets of the words. "hps_osc_hz" is at index 27 here, so at 1424 + 4
// * 27 = 1532, while in the BK table it is at index 30 and offset 1544.
const char* const k_vt_clock_words[] = {
    "m_mpu",       "m_noc",       "m_nocdiv",  "m_pllglob",  "m_fdbck",    "m_pllc0",
    "m_pllc1",     "m_pllc2",     "m_pllc3",   "m_pllm",     "p_emacctl",  "p_gpiodiv",
    "p_pllglob",   "p_fdbck",     "p_pllc0",   "p_pllc1",    "p_pllc2",    "p_pllc3",
    "p_pllm",      "emacactr",    "emacbctr",  "emacptpctr", "gpiodbctr",  "sdmmcctr",
    "s2fuser0ctr", "s2fuser1ctr", "psirefctr", "hps_osc_hz", "fpga_clk_hz"};
// "unused1" keeps a place at index 15, so that "p_cntr2" lands on index 16. bk_clock_table has no
// row for it.
const char* const k_bk_clock_words[] = {
    "m_mpu",     "m_noc",     "m_cntr2",   "m_cntr3",   "m_cntr4", "m_cntr5", "m_cntr6",    "m_cntr7",
    "m_cntr8",   "m_cntr9",   "m_nocdiv",  "m_pllglob", "m_fdbck", "m_pllc0", "m_pllc1",    "unused1",
    "p_cntr2",   "p_cntr3",   "p_cntr4",   "p_cntr5",   "p_cntr6", "p_cntr7", "p_cntr8",    "p_cntr9",
    "p_emacctl", "p_gpiodiv", "p_pllglob", "p_fdbck",   "p_pllc0", "p_pllc1", "hps_osc_hz", "fpga_clk_hz"};
constexpr uint32_t k_first_clock_word = 1424;

// The array length is deduced from the argument, so a name added to a list gets its offset without
// a count to update.
template <size_t N>
std::map<std::string, uint32_t> clock_word_table(const char* const (&names)[N]) {
    std::map<std::string, uint32_t> table;
    for (size_t i = 0; i < N; ++i)
        table[names[i]] = k_first_clock_word + 4 * static_cast<uint32_t>(i);
    return table;
}

std::map<std::string, uint32_t> fpga_use_table(bool with_bk_name) {
    std::map<std::string, uint32_t> table;
    uint32_t index = 0;
    for (const char* name : k_fpga_use_names)
        table[name] = index++;
    // After the loop index equals the number of shared names, which makes it the next free one.
    if (with_bk_name)
        table[k_bk_only_fpga_use_name] = index;
    return table;
}

// A clock word: a constant OR'ed with settings shifted left.
struct CLOCK_TERM {
    // Key looked up in the settings; a key that is missing there adds nothing to the word.
    std::string setting;
    // Position of the value's lowest bit. The value is not masked, so it has to fit below the next
    // term: with terms at 24 and 26, the first one may be at most 3.
    uint32_t shift;
};
struct CLOCK_WORD {
    // Must be a name of the same generation's clock word list, or set_clock_register refuses the
    // write.
    const char* word;
    // Bits that are set whatever the settings say; they remain when no setting is given.
    uint32_t constant;
    std::vector<CLOCK_TERM> terms;
};

// One row for each name in k_vt_clock_words. As an example, "m.nocdiv.l4mpclk" 1 and
// "m.nocdiv.l4spclk" 2 with the rest zero give 1 << 8 | 2 << 16 = 0x00020100 for "m_nocdiv".
std::vector<CLOCK_WORD> vt_clock_table() {
    std::vector<CLOCK_WORD> table = {
        {"m_mpu", 0, {{"m.mpuclk.src", 16}}},
        {"m_noc", 0, {{"m.nocclk.src", 16}}},
        {"m_nocdiv",
         0,
         {{"m.nocdiv.l4mainclk", 0},
          {"m.nocdiv.l4mpclk", 8},
          {"m.nocdiv.l4spclk", 16},
          {"m.nocdiv.csclk", 24},
          {"m.nocdiv.cstraceclk", 26},
          {"m.nocdiv.cspdbgclk", 28}}},
        {"m_pllglob",
         1,
         {{"m.pllglob.arefclkdiv", 8},
          {"m.pllglob.drefclkdiv", 12},
          {"m.pllglob.psrc", 16},
          {"m.pllglob.modclkdiv", 24}}},
        {"m_fdbck", 0, {{"m.fdbck.fdiv", 0}}},
        {"m_pllm", 0, {{"m.pllm.mdiv", 0}}},
        {"m_pllc0", 1u << 27, {{"m.pllc0.div", 0}}},
        {"m_pllc1", 1u << 27, {{"m.pllc1.div", 0}}},
        {"m_pllc2", 1u << 27, {{"m.pllc2.div", 0}}},
        {"m_pllc3", 1u << 27, {{"m.pllc3.div", 0}}},
    };
    // These eight words share one form, a count at bit 0 and a source at bit 16, under keys made
    // from the word's own name. "a.emacactr.cnt" 3 and "a.emacactr.src" 1 give 0x00010003.
    for (const char* counter : {"emacactr", "emacbctr", "emacptpctr", "gpiodbctr", "sdmmcctr", "s2fuser0ctr",
                                "s2fuser1ctr", "psirefctr"})
        table.push_back(
            {counter,
             0,
             {{std::string("a.") + counter + ".cnt", 0}, {std::string("a.") + counter + ".src", 16}}});
    const std::vector<CLOCK_WORD> rest = {
        {"p_emacctl",
         0,
         {{"p.emacctl.emac0sel", 26}, {"p.emacctl.emac1sel", 27}, {"p.emacctl.emac2sel", 28}}},
        {"p_gpiodiv", 0, {{"p.gpiodiv.gpiodbclk", 0}}},
        {"p_pllglob",
         1,
         {{"p.pllglob.arefclkdiv", 8},
          {"p.pllglob.drefclkdiv", 12},
          {"p.pllglob.psrc", 16},
          {"p.pllglob.modclkdiv", 24}}},
        {"p_fdbck", 0, {{"p.fdbck.fdiv", 0}}},
        {"p_pllc0", 1u << 27, {{"p.pllc0.div", 0}}},
        {"p_pllc1", 1u << 27, {{"p.pllc1.div", 0}}},
        {"p_pllc2", 1u << 27, {{"p.pllc2.div", 0}}},
        {"p_pllc3", 1u << 27, {{"p.pllc3.div", 0}}},
        {"p_pllm", 0, {{"p.pllm.mdiv", 0}}},
        {"hps_osc_hz", 0, {{"hps_osc_hz", 0}}},
        {"fpga_clk_hz", 0, {{"fpga_clk_hz", 0}}},
    };
    // Row order has no effect on the image, because each word is placed by its name.
    table.insert(table.end(), rest.begin(), rest.end());
    return table;
}

// The setting keys differ from the VT ones, and a word may mix prefixed and plain keys, as
// "m_cntr7" does. With "m.vco1.denom" 1 and "m.vco0.psrc" 0, "m_pllglob" becomes 1 << 28 | 1 << 8
// = 0x10000100.
std::vector<CLOCK_WORD> bk_clock_table() {
    return {
        {"m_mpu", 0, {{"m.mpuclk.cnt", 0}, {"m.mpuclk.src", 16}}},
        {"m_noc", 0, {{"m.nocclk.src", 16}}},
        {"m_cntr2", 0, {{"m.c2clk.cnt", 0}}},
        {"m_cntr3", 0, {{"m.c3clk.cnt", 0}}},
        {"m_cntr4", 0, {{"m.c4clk.cnt", 0}}},
        {"m_cntr5", 0, {{"m.c5clk.cnt", 0}}},
        {"m_cntr6", 0, {{"m.c6clk.cnt", 0}}},
        {"m_cntr7", 0, {{"m.c7clk.cnt", 0}, {"clk7.src", 16}}},
        {"m_cntr8", 0, {{"m.c8clk.cnt", 0}}},
        {"m_cntr9", 0, {{"m.c9clk.cnt", 0}}},
        {"m_nocdiv",
         0,
         {{"m.l4mainclk", 0},
          {"m.l4mpclk", 8},
          {"m.l4spclk", 16},
          {"m.csatclk", 24},
          {"m.cstraceclk", 26},
          {"m.cspdbgclk", 28}}},
        {"m_pllglob", 1u << 28, {{"m.vco1.denom", 8}, {"m.vco0.psrc", 16}}},
        {"m_fdbck", 0, {{"m.vco1.numer", 24}}},
        {"m_pllc0", 1u << 27, {{"mpuclk.maincnt", 0}}},
        {"m_pllc1", 1u << 24, {{"nocclk.maincnt", 0}}},
        {"p_cntr2", 0, {{"p.c2clk.cnt", 0}, {"clk2.src", 16}}},
        {"p_cntr3", 0, {{"p.c3clk.cnt", 0}, {"clk3.src", 16}}},
        {"p_cntr4", 0, {{"p.c4clk.cnt", 0}, {"clk4.src", 16}}},
        {"p_cntr5", 0, {{"p.c5clk.cnt", 0}, {"clk5.src", 16}}},
        {"p_cntr6", 0, {{"p.c6clk.cnt", 0}, {"clk6.src", 16}}},
        {"p_cntr7", 0, {{"p.c7clk.cnt", 0}}},
        {"p_cntr8", 0, {{"p.c8clk.cnt", 0}, {"clk8.src", 16}}},
        {"p_cntr9", 0, {{"p.c9clk.cnt", 0}, {"clk9.src", 16}}},
        {"p_emacctl", 0, {{"emac0sel", 26}, {"emac1sel", 27}, {"emac2sel", 28}}},
        {"p_gpiodiv", 0, {{"p.gpiodbclk", 0}}},
        {"p_pllglob", 1u << 28, {{"p.vco1.denom", 8}, {"p.vco0.psrc", 16}}},
        {"p_fdbck", 0, {{"p.vco1.numer", 24}}},
        {"p_pllc0", 1u << 27, {{"mpuclk.pericnt", 0}}},
        {"p_pllc1", 1u << 24, {{"nocclk.pericnt", 0}}},
        {"hps_osc_hz", 0, {{"hps_osc_hz", 0}}},
        {"fpga_clk_hz", 0, {{"fpga_clk_hz", 0}}},
    };
}

// Gives 0 for a missing name, so a setting that is absent and one that is zero produce the same
// clock word.
int32_t setting_of(const ASM_HPS_SETTINGS& settings, const std::string& name) {
    const auto it = settings.find(name);
    return it == settings.end() ? 0 : it->second;
}

// "0x%.2x%.2x_%.2x%.2x " of the word at the offset.
std::string hex_word(const std::vector<uint8_t>& bytes, uint32_t offset) {
    char text[32];
    // The four reads are unchecked, so the caller must keep offset + 3 inside the buffer. The
    // bytes 50 4D 55 58 become "0x504d_5558 " with the space at the end.
    std::snprintf(text, sizeof text, "0x%.2x%.2x_%.2x%.2x ", bytes[offset], bytes[offset + 1],
                  bytes[offset + 2], bytes[offset + 3]);
    return text;
}

std::string hex_offset(uint32_t offset) {
    char text[16];
    // The # flag adds "0x" to nonzero values only: 16 prints as "0x10", but 0 as plain "0".
    std::snprintf(text, sizeof text, "%#x", offset);
    return text;
}

// "(%c%c%c%c)": the word's bytes as they are, zero bytes included.
std::string word_characters(const std::vector<uint8_t>& bytes, uint32_t offset) {
    std::string text = "(";
    // The explicit length of 4 is what keeps zero bytes; an append that stops at a terminator
    // would cut the word short.
    text.append(reinterpret_cast<const char*>(&bytes[offset]), 4);
    return text + ")";
}

}  // namespace

void asm_hps_write_output_file(const std::string& base_name, const char* extension,
                               const std::string& bytes) {
    const FIO_PATH path = FIO_PATH(gen_get_project_output_directory()).joined(base_name + "." + extension);
    FILE* file = osi_fopen(path.fullpath().c_str(), "w");
    // A failure here or below goes to the debug output and is not returned, so callers carry on as
    // if the file existed.
    if (file == nullptr) {
        asm_debug_print(2, "ACID_HPS: cannot create file %s", path.fullpath().c_str());
        return;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first in the condition so that it also runs after a short write. Its result
    // counts too, because buffered bytes may reach the disk only then.
    if (osi_fclose(file) != 0 || !written)
        asm_debug_print(2, "ACID_HPS: cannot write file %s", path.fullpath().c_str());
}

namespace {

// The pin has to fit both the message's record list and the image. The sign is tested before the
// cast, which would turn -1 into a huge number.
bool pin_in_range(int32_t pin, int size) {
    if (pin >= 0 && pin < size && static_cast<uint32_t>(pin) < ASM_HPS_HANDOFF_BUFFER::M_PIN_COUNT)
        return true;
    asm_debug_print(2, "ACID_HPS: pin %d out of range", pin);
    return false;
}

// Input delay above bit 8, output delay below it: input 2 and output 5 give 0x0205. An output
// value over 255 would run into the input part.
uint32_t delay_value(const PB::HANDOFF_HPS_IO_DELAY& record) {
    return record.input_val() << 8 | record.output_val();
}

}  // namespace

// ---- the image ----

ASM_HPS_HANDOFF_BUFFER::ASM_HPS_HANDOFF_BUFFER()
    : m_bytes(M_IMAGE_SIZE, 0),
      m_clock_words(clock_word_table(k_bk_clock_words)),
      m_fpga_use_indices(fpga_use_table(true)) {}

// Starts from the default BK image and replaces what differs: no gap in the delay addresses, the
// VT clock offsets, and no "hps_osc_clk" among the FPGA-use names.
ASM_HPS_HANDOFF_BUFFER ASM_HPS_HANDOFF_BUFFER::vt_layout() {
    ASM_HPS_HANDOFF_BUFFER image;
    image.m_delay_gap = 0;
    image.m_clock_words = clock_word_table(k_vt_clock_words);
    image.m_fpga_use_indices = fpga_use_table(false);
    return image;
}

void ASM_HPS_HANDOFF_BUFFER::write_section_headers() {
    for (int section = 0; section < SECTION_COUNT; ++section) {
        set_register(m_section_offsets[section], k_section_headers[section].magic);
        set_register(m_section_offsets[section] + 4, k_section_headers[section].length);
    }
}

bool ASM_HPS_HANDOFF_BUFFER::set_register(uint32_t offset, uint32_t value) {
    // Compares with the size minus 4 because offset + 4 could wrap round to a small number for an
    // offset near the 32-bit limit.
    if (offset > m_image_size - 4) {
        asm_debug_print(2, "ACID_HPS: set_register: buffer_size %d, offset %d",
                        static_cast<int>(m_image_size), static_cast<int>(offset));
        return false;
    }
    if (offset % 4 != 0) {
        asm_debug_print(2, "ACID_HPS: set_register %d", static_cast<int>(offset));
        return false;
    }
    // Shifts fix the byte order whatever the host's own order is: 0x12345678 is stored as 12 34 56
    // 78.
    m_bytes[offset] = static_cast<uint8_t>(value >> 24);
    m_bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    m_bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    m_bytes[offset + 3] = static_cast<uint8_t>(value);
    return true;
}

// Reverses the byte order of set_register. An offset past the end throws std::out_of_range instead
// of returning a value, and alignment is not checked.
uint32_t ASM_HPS_HANDOFF_BUFFER::word_at(uint32_t offset) const {
    return static_cast<uint32_t>(m_bytes.at(offset)) << 24 |
           static_cast<uint32_t>(m_bytes.at(offset + 1)) << 16 |
           static_cast<uint32_t>(m_bytes.at(offset + 2)) << 8 | m_bytes.at(offset + 3);
}

// The registers lie in two blocks. Index 39 is at base + 156, and index 40 at base + 160 + 96 =
// base + 256.
uint32_t ASM_HPS_HANDOFF_BUFFER::select_address(uint32_t index) const {
    return m_select_base + 4 * index + (index >= 40 ? 96 : 0);
}

// Same scheme with the break at another pin: index 27 is at base + 108, index 28 at base + 112 +
// 96 = base + 208.
uint32_t ASM_HPS_HANDOFF_BUFFER::control_address(uint32_t index) const {
    return m_control_base + 4 * index + (index >= 28 ? 96 : 0);
}

// One word is skipped before index 9 and another before index 18. Index 8 is at base + 32, 9 at
// base + 40, 17 at base + 72 and 18 at base + 80.
uint32_t ASM_HPS_HANDOFF_BUFFER::fpga_use_address(uint32_t index) const {
    return m_fpga_use_base + 4 * index + (index >= 9 ? 4 : 0) + (index >= 18 ? 4 : 0);
}

// The jump at index 40 depends on the layout. With the VT gap of 0 the addresses run on, from base
// + 156 for index 39 to base + 160 for index 40.
uint32_t ASM_HPS_HANDOFF_BUFFER::delay_address(uint32_t index) const {
    return m_delay_base + 4 * index + (index >= 40 ? m_delay_gap : 0);
}

// An entry is a register address followed by the value for it, 8 bytes in all, so index 3 fills
// bytes 24 to 31 after the first entry. Both writes are tried before the results are combined; a
// single && expression would skip the second after a failure.
bool ASM_HPS_HANDOFF_BUFFER::set_entry(uint32_t first_entry, uint32_t index, uint32_t address,
                                       uint32_t value) {
    const bool address_written = set_register(first_entry + 8 * index, address);
    const bool value_written = set_register(first_entry + 8 * index + 4, value);
    return address_written && value_written;
}

// An index past the last pin is refused without a debug line. The check comes first because a
// larger index would still give an aligned offset, possibly inside the next section.
bool ASM_HPS_HANDOFF_BUFFER::set_pinmux_register(uint32_t index, uint32_t value) {
    if (index >= m_pin_count)
        return false;
    return set_entry(m_select_first_entry, index, select_address(index), value);
}

bool ASM_HPS_HANDOFF_BUFFER::set_io_control_register(uint32_t index, uint32_t value) {
    if (index >= m_pin_count)
        return false;
    return set_entry(m_control_first_entry, index, control_address(index), value);
}

bool ASM_HPS_HANDOFF_BUFFER::set_io_delay_register(uint32_t index, uint32_t value) {
    if (index >= m_pin_count)
        return false;
    return set_entry(m_delay_first_entry, index, delay_address(index), value);
}

bool ASM_HPS_HANDOFF_BUFFER::set_fpga_register(const std::string& name, uint32_t value) {
    const auto it = m_fpga_use_indices.find(name);
    // The slot limit is tested as well as the name, since an index beyond the slots would write
    // outside the section's entries.
    if (it == m_fpga_use_indices.end() || it->second >= M_FPGA_USE_SLOTS) {
        asm_debug_print(2, "ACID_HPS: set_fpga_register not found: usefpga->%s ", name.c_str());
        return false;
    }
    return set_entry(m_fpga_use_first_entry, it->second, fpga_use_address(it->second), value);
}

// Clock words hold the bare value without an address word, so the name alone decides the place,
// and the same name may lie elsewhere in the other generation.
bool ASM_HPS_HANDOFF_BUFFER::set_clock_register(const std::string& name, uint32_t value) {
    const auto it = m_clock_words.find(name);
    if (it == m_clock_words.end()) {
        asm_debug_print(2, "ACID_HPS: set_clock_register not found: %s", name.c_str());
        return false;
    }
    return set_register(it->second, value);
}

// ---- the files ----

std::string ASM_HPS_HANDOFF_BUFFER::bootloader_binary() const {
    // The file is one byte longer than the image because of the closing newline. The copy kept in
    // the message does not have it.
    return std::string(m_bytes.begin(), m_bytes.end()) + "\n";
}

std::string ASM_HPS_HANDOFF_BUFFER::handoff_array_text() const {
    std::string out =
        "file debug\n" + gen_get_legal_text("// ") +
        "\n"
        "The words below are the HPS hand-off image as the boot loader reads it, most significant\n"
        "byte first. The register maps of the HPS of both device generations give the meaning\n"
        "of each pin-mux, I/O, FPGA-use and clock register named by an entry's address.\n"
        "\n"
        "The boot loader's functional description tells how the sections are applied before the\n"
        "user's software starts.\n"
        "\n\n";
    // Each word gives its offset, hex form and raw characters, such as "= 0x504d_5558 (PMUX)". The
    // raw bytes can be zero or unprintable, so the output is not pure text.
    for (uint32_t offset = 0; offset + 4 <= m_image_size; offset += 4)
        out += hex_offset(offset) + "\t= " + hex_word(m_bytes, offset) + word_characters(m_bytes, offset) +
               "\n ";
    return out + "\n";
}

// The end comes from the caller, not from the length word in the section. The space after the 16
// header bytes has to be a multiple of 8, because the loop tests just the start of an entry; 400
// bytes give entries 0 to 47.
void ASM_HPS_HANDOFF_BUFFER::section_dump(std::string& out, uint32_t start, uint32_t end) const {
    out += "Header\t= " + hex_word(m_bytes, start) + word_characters(m_bytes, start) + "\n";
    out += "Length\t= " + hex_word(m_bytes, start + 4) + "\n";
    out += "Unused\t= " + hex_word(m_bytes, start + 8) + "\n";
    out += "Unused\t= " + hex_word(m_bytes, start + 12) + "\n";
    for (uint32_t k = 0; start + 16 + 8 * k < end; ++k) {
        const uint32_t entry = start + 16 + 8 * k;
        out += std::to_string(k) + "\t= " + hex_word(m_bytes, entry) + "\t" + hex_word(m_bytes, entry + 4) +
               "\n";
    }
}

std::string ASM_HPS_HANDOFF_BUFFER::handoff_array_formatted_text() const {
    // For sections without address and value pairs: it prints one word per line and stops at the
    // end of the section or the image, whichever comes first.
    const auto words = [this](std::string& out, uint32_t from, uint32_t to) {
        for (uint32_t offset = from; offset < to && offset + 4 <= m_image_size; offset += 4)
            out += hex_offset(offset) + "\t= " + hex_word(m_bytes, offset) + "\n";
    };
    std::string out = "HPS handoff binary structure\n--- Header ----\n";
    // Each section ends where the next begins, so the offsets must rise in this order. The last
    // one has no successor and runs to the end of the image.
    words(out, m_section_offsets[HEADER], m_section_offsets[SELECT]);
    out += "--- Pinmux configuration - select  ----\n";
    section_dump(out, m_section_offsets[SELECT], m_section_offsets[CONTROL]);
    out += "--- Pinmux configuration  io control ----\n";
    section_dump(out, m_section_offsets[CONTROL], m_section_offsets[FPGA_USE]);
    out += "--- Pinmux configuration  use fpga switch  ----\n";
    section_dump(out, m_section_offsets[FPGA_USE], m_section_offsets[DELAY]);
    out += "--- Pinmux configuration  IO delay switch  ----\n";
    section_dump(out, m_section_offsets[DELAY], m_section_offsets[CLOCKS]);
    out += "--- Clocks configuration ----\n";
    words(out, m_section_offsets[CLOCKS], m_section_offsets[MISC]);
    out += "--- Misc configuration ----\n";
    words(out, m_section_offsets[MISC], m_image_size);
    return out + "\n";
}

void ASM_HPS_HANDOFF_BUFFER::write_bootloader_binary(const std::string& base_name) const {
    asm_hps_write_output_file(base_name, "bin", bootloader_binary());
}

void ASM_HPS_HANDOFF_BUFFER::dump_handoff_array(const std::string& base_name) const {
    asm_hps_write_output_file(base_name, "txt", handoff_array_text());
}

void ASM_HPS_HANDOFF_BUFFER::dump_handoff_array_formatted(const std::string& base_name) const {
    asm_hps_write_output_file(base_name, "txt", handoff_array_formatted_text());
}

// ---- filling the image from the message ----

uint32_t asm_hps_control_value(const PB::HANDOFF_HPS_PINMUX_CONTROL& r, ASM_HPS_GENERATION generation) {
    // Slew 1, Schmitt trigger 1, drive strength 2 and the input buffer on give 0x20 | 0x10 | 2 | 8
    // = 0x3A. The drive strength has to stay below 4, where the bus-hold bit begins.
    if (generation == ASM_HPS_GENERATION::VT)
        return r.slew_control() << 5 | r.schmitt_trigger() << 4 | r.drive_strength() |
               (r.bus_hold_enable() ? 1u << 2 : 0) | (r.input_buffer_enable() ? 1u << 3 : 0);
    // The fields lie elsewhere than in VT. Pull-up select 1, both drive strengths 8 and the weak
    // pull-up on give 0x200000 | 0x800 | 8 | 0x10000 = 0x210808.
    return r.pull_up_select() << 21 | r.slew_rate() << 19 | r.drive_strength_pull_up() << 8 |
           r.drive_strength_pull_down() | (r.weak_pull_up_enable() ? 1u << 16 : 0) |
           (r.weak_pull_down_enable() ? 1u << 17 : 0) | (r.input_buffer_enable() ? 1u << 18 : 0);
}

// The position of a record in the message is its pin number. Pins without a record keep what the
// image already holds, and control records beyond the last pin are logged and left out.
void asm_hps_set_io_registers(ASM_HPS_HANDOFF_BUFFER& image, const PB::HANDOFF_HPS& message,
                              ASM_HPS_GENERATION generation) {
    const int controls = message.pinmux_control_size();
    if (controls > static_cast<int>(image.pin_count()))
        asm_debug_print(2, "ACID_HPS: %d pin-mux control records, those beyond %d not written", controls,
                        static_cast<int>(image.pin_count()));
    for (int i = 0; i < controls && i < static_cast<int>(image.pin_count()); ++i)
        image.set_io_control_register(i, asm_hps_control_value(message.pinmux_control(i), generation));
    // These are the delays as loaded. The interpreter writes them again after the string, which
    // may have changed them.
    for (int i = 0; i < message.io_delay_size() && i < static_cast<int>(image.pin_count()); ++i)
        image.set_io_delay_register(i, delay_value(message.io_delay(i)));
}

// The "din" and "dou" triples change just the message, so without this pass after them the image
// would keep the earlier delays.
void asm_hps_write_io_delays(ASM_HPS_HANDOFF_BUFFER& image, const PB::HANDOFF_HPS& message) {
    for (int i = 0; i < static_cast<int>(image.pin_count()) && i < message.io_delay_size(); ++i)
        image.set_io_delay_register(i, delay_value(message.io_delay(i)));
}

void asm_hps_set_clock_registers(ASM_HPS_HANDOFF_BUFFER& image, const ASM_HPS_SETTINGS& settings,
                                 ASM_HPS_GENERATION generation) {
    // Both tables are built at the first call and kept, since they do not depend on the arguments.
    static const std::vector<CLOCK_WORD> k_vt = vt_clock_table();
    static const std::vector<CLOCK_WORD> k_bk = bk_clock_table();
    // Each word in the table is written even if the settings are empty; "m_pllc0" then holds its
    // constant 1 << 27 = 0x08000000.
    for (const CLOCK_WORD& word : generation == ASM_HPS_GENERATION::VT ? k_vt : k_bk) {
        uint32_t value = word.constant;
        // The cast to unsigned comes before the shift, so a negative setting moves as a plain bit
        // pattern and bits pushed past 31 drop out.
        for (const CLOCK_TERM& term : word.terms)
            value |= static_cast<uint32_t>(setting_of(settings, term.setting)) << term.shift;
        image.set_clock_register(word.word, value);
    }
}

// ---- the message ----

const char* asm_hps_complete_records(PB::HANDOFF_HPS& message) {
    const int count = static_cast<int>(ASM_HPS_HANDOFF_BUFFER::M_PIN_COUNT);
    // Defaults are added to an empty list only. A partly filled one is left as it is and reported
    // by the check below, because it is unknown which pins its records were meant for.
    if (message.io_delay_size() == 0)
        for (int i = 0; i < count; ++i) {
            PB::HANDOFF_HPS_IO_DELAY* delay = message.add_io_delay();
            delay->set_output_val(0);
            delay->set_input_val(0);
        }
    // The result is the text of the condition that failed, for the caller's error, or null if both
    // lists are complete. On this return the select records have not been looked at yet.
    if (message.io_delay_size() != count)
        return "delay_size == M_HPS_DEDICATED_IO";
    // The default 9 goes into the message alone; select entries of the image are written by "sel"
    // triples.
    if (message.pinmux_select_size() == 0)
        for (int i = 0; i < count; ++i)
            message.add_pinmux_select()->set_value(9);
    if (message.pinmux_select_size() != count)
        return "pinmux_select_size == M_HPS_DEDICATED_IO";
    return nullptr;
}

// Appends without searching for the name, so a peripheral given twice has two records. Just the
// value 1 means used; 0, 2 or -1 are stored as not used.
void asm_hps_add_peripheral(PB::HANDOFF_HPS& message, const std::string& name, int32_t value) {
    PB::HANDOFF_HPS_PERIPHERAL* peripheral = message.add_peripherals();
    peripheral->set_peri_name(name);
    peripheral->set_used(value == 1);
}

// Also appends without a search. The message can therefore list one register several times,
// whereas the settings used for the clocks keep its last value.
void asm_hps_add_register(PB::HANDOFF_HPS& message, const std::string& name, int32_t value) {
    PB::HANDOFF_HPS_REGISTER* record = message.add_reg();
    record->set_reg_name(name);
    record->set_reg_value(value);
}

void asm_hps_add_clock(PB::HANDOFF_HPS& message, const std::string& name, int32_t hz) {
    PB::HANDOFF_HPS_CLOCK* clock = message.add_clocks();
    clock->set_clcok_name(name);
    clock->set_clock_hz(static_cast<uint32_t>(hz));
}

// The result tells the caller whether to write the image too, which keeps a refused pin out of
// both. With 48 records, pins 0 to 47 pass and 48 is refused.
bool asm_hps_set_pinmux_select(PB::HANDOFF_HPS& message, int32_t pin, int32_t value) {
    if (!pin_in_range(pin, message.pinmux_select_size()))
        return false;
    message.mutable_pinmux_select(pin)->set_value(static_cast<uint32_t>(value));
    return true;
}

// Changes the input half of the record and leaves the output half alone, so "din" and "dou" for a
// pin may come in either order.
bool asm_hps_set_io_delay_input(PB::HANDOFF_HPS& message, int32_t pin, int32_t value) {
    if (!pin_in_range(pin, message.io_delay_size()))
        return false;
    message.mutable_io_delay(pin)->set_input_val(static_cast<uint32_t>(value));
    return true;
}

bool asm_hps_set_io_delay_output(PB::HANDOFF_HPS& message, int32_t pin, int32_t value) {
    if (!pin_in_range(pin, message.io_delay_size()))
        return false;
    message.mutable_io_delay(pin)->set_output_val(static_cast<uint32_t>(value));
    return true;
}

// ---- the interpreter ----

ASM_HPS_HANDOFF_TARGET asm_hps_generation_target(ASM_HPS_HANDOFF_BUFFER& image, PB::HANDOFF_HPS& message,
                                                 bool dump, ASM_HPS_GENERATION generation) {
    // The callbacks hold references to the image and the message, so both must outlive the
    // returned target.
    return {&image, &message, dump,
            [&image, &message, generation] { asm_hps_set_io_registers(image, message, generation); },
            [&image, generation](ASM_HPS_SETTINGS settings) {
                asm_hps_set_clock_registers(image, settings, generation);
            }};
}

// Returns the number of triples of unknown kind. A pin out of range or an unknown register name is
// logged by the called function and not counted.
int asm_hps_process_handoff_string(const std::string& text, const ASM_HPS_HANDOFF_TARGET& target) {
    int refused = 0;
    ASM_HPS_HANDOFF_BUFFER& image = *target.image;
    PB::HANDOFF_HPS& message = *target.message;
    image.write_section_headers();
    // Runs before the string is read. None of the triples changes a control record, so the control
    // entries written here are final.
    target.set_io_registers();
    // An empty string leaves the clock words unwritten and makes no boot loader file, but the
    // image with its headers and I/O registers is still stored in the message below.
    if (text.empty()) {
        asm_debug_print(2, "ACID_HPS: Warning Handoff String is Empty!!!!");
    } else {
        ASM_HPS_SETTINGS settings;
        std::istringstream in(text);
        // The loop takes one step more than there are triples: "sel 3 4" gives a full step and
        // then one whose read fails.
        for (bool more = true; more;) {
            // Declared inside the loop so that they are empty in that last step; values left from
            // the triple before would be applied twice.
            std::string kind, name, value;
            more = static_cast<bool>(in >> kind >> name >> value);
            if (target.dump)
                asm_debug_print(2, "ACID_HPS: HPS_ISW_DATA : %s %s %s", kind.c_str(), name.c_str(),
                                value.c_str());
            const int32_t number = gen_atoi(value.c_str());
            if (kind == "clk") {
                asm_hps_add_clock(message, name, number);
            } else if (kind == "aix" || kind == "per") {
                asm_hps_add_peripheral(message, name, number);
            } else if (kind == "use") {
                // "pll_clock_out" is passed over here, since it has no FPGA-use entry and would
                // just log a name not found.
                if (name != "pll_clock_out")
                    image.set_fpga_register(name, static_cast<uint32_t>(number));
                // Comes after the named write, so even "use jtag 1" leaves the jtag entry at 0.
                image.set_fpga_register("jtag", 0);
            } else if (kind == "pll") {
                asm_hps_add_register(message, name, number);
                // Collected here and used after the loop, because one clock word can need several
                // settings. For a name that appears twice the later value counts.
                settings[name] = number;
            } else if (kind == "raw") {
                // Other "raw" names are passed over without being refused. With the VT layout
                // "hps_osc_clk" reaches the message but not the image, whose table lacks the name.
                if (name == "hps_osc_clk") {
                    asm_hps_add_register(message, name, number);
                    image.set_fpga_register(name, static_cast<uint32_t>(number));
                }
            } else if (kind == "sel") {
                const int32_t pin = gen_atoi(name.c_str());
                // The message checks the pin first, so the cast for the image sees no negative
                // number.
                if (asm_hps_set_pinmux_select(message, pin, number))
                    image.set_pinmux_register(static_cast<uint32_t>(pin), static_cast<uint32_t>(number));
            } else if (kind == "din") {
                asm_hps_set_io_delay_input(message, gen_atoi(name.c_str()), number);
            } else if (kind == "dou") {
                asm_hps_set_io_delay_output(message, gen_atoi(name.c_str()), number);
            } else if (kind == "SDM" || kind == "pwr" || (kind.empty() && name.empty())) {
                // The SDM option data read the "SDM" triples; an empty last step ends the text.
            } else {
                asm_debug_print(2, "Unexpected or corrupted data in the HPS hand off");
                asm_post_message(
                    asm_msg_asm_illegal_user_value("the HPS hand-off data",
                                                   asm_shown_value(kind + " " + name + " " + value)),
                    nullptr);
                // Reading goes on after a refusal, so one run reports each bad triple and still
                // applies the good ones.
                ++refused;
            }
        }
        // Delays and clocks wait until here because any triple up to the last may change them, and
        // both must be in the image before the boot loader file is written.
        asm_hps_write_io_delays(image, message);
        target.set_clock_registers(settings);
        // A text with refused triples fails the run: no boot loader file is left for it.
        if (refused == 0)
            image.write_bootloader_binary("hps_bootloader_handoff");
    }
    // Done for an empty string and after refusals as well, so the dumps show the image that is
    // about to be stored.
    if (target.dump) {
        image.dump_handoff_array("handoff_array");
        image.dump_handoff_array_formatted("hps_handoff_array_formated");
    }
    // Must stay last, as the message receives a copy of the bytes. The iterator range keeps zero
    // bytes, which a conversion from a C string would cut at.
    message.mutable_device()->set_handoff_binary(std::string(image.bytes().begin(), image.bytes().end()));
    return refused;
}
