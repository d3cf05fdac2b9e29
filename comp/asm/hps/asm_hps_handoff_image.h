// The hand-off image of the hard processor system (HPS): a fixed block of 1572 bytes that tells the boot
// firmware how to set up the pin multiplexer, the control and delay registers of the 48 dedicated I/O pins,
// the peripheral switches to the FPGA fabric and the clock and PLL registers; the interpreter of the
// hand-off string that fills the image and the hand-off message; the files written from the image. Nothing
// here reads the device or the configuration-bit database.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "progout_handoff_hps.h"

// Named PLL and clock settings of one interpretation ("pll" triples).
using ASM_HPS_SETTINGS = std::map<std::string, int32_t>;

// The device generations served: VT (device family 28) and BK (device family 48).
enum class ASM_HPS_GENERATION { VT, BK };

class ASM_HPS_HANDOFF_BUFFER {
  public:
    enum SECTION { HEADER, SELECT, CONTROL, FPGA_USE, DELAY, CLOCKS, MISC, SECTION_COUNT };

    static constexpr uint32_t M_IMAGE_SIZE = 1572;
    static constexpr uint32_t M_PIN_COUNT = 48;
    static constexpr uint32_t M_FPGA_USE_SLOTS = 22;

    // The BK layout, all bytes zero.
    ASM_HPS_HANDOFF_BUFFER();
    // The VT layout: the BK layout with no delay gap and the VT clock-word and FPGA-use tables.
    static ASM_HPS_HANDOFF_BUFFER vt_layout();

    // The magic and length words of the seven sections.
    void write_section_headers();
    // One word, most significant byte first; false (debug line) for an offset past the last word or not
    // a multiple of 4.
    bool set_register(uint32_t offset, uint32_t value);
    // Entry index of a section (address, then value); false when a word was refused or the index lies
    // outside the section.
    bool set_pinmux_register(uint32_t index, uint32_t value);
    bool set_io_control_register(uint32_t index, uint32_t value);
    bool set_io_delay_register(uint32_t index, uint32_t value);
    // The switch of the named peripheral; false (debug line) for a name the layout does not have.
    bool set_fpga_register(const std::string& name, uint32_t value);
    // The named clock word; false (debug line) for a name outside the layout's clock-word table.
    bool set_clock_register(const std::string& name, uint32_t value);

    // The files of the image in the project's output folder ("<base name>.<extension>"); a file that
    // cannot be created or written is left as it was, with a debug line naming it.
    void write_bootloader_binary(const std::string& base_name) const;
    void dump_handoff_array(const std::string& base_name) const;
    void dump_handoff_array_formatted(const std::string& base_name) const;
    // What those files hold.
    std::string bootloader_binary() const;
    std::string handoff_array_text() const;
    std::string handoff_array_formatted_text() const;

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    uint32_t image_size() const { return m_image_size; }
    uint32_t pin_count() const { return m_pin_count; }
    uint32_t delay_gap() const { return m_delay_gap; }
    uint32_t section_offset(SECTION section) const { return m_section_offsets[section]; }
    const std::map<std::string, uint32_t>& clock_words() const { return m_clock_words; }
    const std::map<std::string, uint32_t>& fpga_use_indices() const { return m_fpga_use_indices; }
    // The word at a multiple of 4 inside the image.
    uint32_t word_at(uint32_t offset) const;

    // Register addresses of the entries.
    uint32_t select_address(uint32_t index) const;
    uint32_t control_address(uint32_t index) const;
    uint32_t fpga_use_address(uint32_t index) const;
    uint32_t delay_address(uint32_t index) const;

  private:
    bool set_entry(uint32_t first_entry, uint32_t index, uint32_t address, uint32_t value);
    void section_dump(std::string& out, uint32_t start, uint32_t end) const;

    std::vector<uint8_t> m_bytes;
    uint32_t m_image_size = M_IMAGE_SIZE;
    uint32_t m_pin_count = M_PIN_COUNT;
    uint32_t m_select_base = 0;
    uint32_t m_select_first_entry = 32;
    uint32_t m_control_base = 0;
    uint32_t m_control_first_entry = 432;
    uint32_t m_fpga_use_base = 0;
    uint32_t m_fpga_use_first_entry = 832;
    uint32_t m_delay_base = 0;
    uint32_t m_delay_first_entry = 1024;
    uint32_t m_delay_gap = 96;
    std::map<std::string, uint32_t> m_clock_words;
    std::map<std::string, uint32_t> m_fpga_use_indices;
    std::array<uint32_t, SECTION_COUNT> m_section_offsets = {0, 16, 416, 816, 1008, 1408, 1552};
};

// Writes "<base name>.<extension>" in the project's output folder; a file that cannot be created or
// written is left as it was, with a debug line naming it.
void asm_hps_write_output_file(const std::string& base_name, const char* extension, const std::string& bytes);

// The I/O control value of a pin-mux control record in the generation's packing.
uint32_t asm_hps_control_value(const PB::HANDOFF_HPS_PINMUX_CONTROL& record, ASM_HPS_GENERATION generation);

// The I/O control entries from the pin-mux control records (the first 48; one debug line names a larger
// count) and the I/O delay entries from the I/O delay records.
void asm_hps_set_io_registers(ASM_HPS_HANDOFF_BUFFER& image, const PB::HANDOFF_HPS& message,
                              ASM_HPS_GENERATION generation);
// The I/O delay entries of all 48 pins from the I/O delay records.
void asm_hps_write_io_delays(ASM_HPS_HANDOFF_BUFFER& image, const PB::HANDOFF_HPS& message);
// The clock words of the generation from the named settings (an absent setting reads 0).
void asm_hps_set_clock_registers(ASM_HPS_HANDOFF_BUFFER& image, const ASM_HPS_SETTINGS& settings,
                                 ASM_HPS_GENERATION generation);

// Gives an empty list of I/O delay records 48 zero records and an empty list of pin-mux select records
// 48 records of value 9. The condition text of the first list that then does not hold 48, else null.
const char* asm_hps_complete_records(PB::HANDOFF_HPS& message);

// The message's small setters; a pin outside the records changes nothing (debug line).
void asm_hps_add_peripheral(PB::HANDOFF_HPS& message, const std::string& name, int32_t value);
void asm_hps_add_register(PB::HANDOFF_HPS& message, const std::string& name, int32_t value);
void asm_hps_add_clock(PB::HANDOFF_HPS& message, const std::string& name, int32_t hz);
bool asm_hps_set_pinmux_select(PB::HANDOFF_HPS& message, int32_t pin, int32_t value);
bool asm_hps_set_io_delay_input(PB::HANDOFF_HPS& message, int32_t pin, int32_t value);
bool asm_hps_set_io_delay_output(PB::HANDOFF_HPS& message, int32_t pin, int32_t value);

// What the interpreter fills: the image, the message, the dump switch and the two generation-specific
// fills of the builder.
struct ASM_HPS_HANDOFF_TARGET {
    ASM_HPS_HANDOFF_BUFFER* image;
    PB::HANDOFF_HPS* message;
    bool dump;
    std::function<void()> set_io_registers;
    std::function<void(ASM_HPS_SETTINGS)> set_clock_registers;
};

// A target whose fills are the generation's own.
ASM_HPS_HANDOFF_TARGET asm_hps_generation_target(ASM_HPS_HANDOFF_BUFFER& image, PB::HANDOFF_HPS& message,
                                                 bool dump, ASM_HPS_GENERATION generation);

// Interprets the hand-off string (triples kind, name, value) into the target, writes the image's files
// and sets the message's handoff_binary to the image. A triple of an unknown kind is posted as an illegal
// value and skipped; the answer is how many were (with any, the boot loader file is not written).
int asm_hps_process_handoff_string(const std::string& text, const ASM_HPS_HANDOFF_TARGET& target);
