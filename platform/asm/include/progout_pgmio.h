// Programming-file writers and the SOF reader.
//
// Stand-in model: write_all_files writes the SOF of a scripting slot to its path: the text
// "KORVANE-SOF 1\n", then lines "part <name>", "jtag_user_code 0x<8 hex>", "checksum 0x<8 hex>",
// "design_hash <hex>", "image <n>" followed by the n image bytes and a newline, and "debug_files <n>"
// followed by the n packed debug-file bytes (0 without them) and a newline, then, when there are any,
// "project <n>" followed by the n bytes of the project's answers and a newline. A SOF may also hold the
// lines "option_register 0x<8 hex>", "cff <n>", "unvm <n>" and "option_bits <n>" (each count followed
// by its bytes and a newline) and the marks "sensitivity_map", "pr_mask" and "region_mask". read_pof
// reads every record into a PGMIO_BITFIELD; the image writer writes one back with all its records
// (the checksum made again). It writes no other programming file; the report lines it appends are the ones a
// test set (pgmio_set_written_file_lines), none otherwise. A secondary file of a partially masked SOF is a
// copy of that file's bytes (and, with the text option, a second copy with the extension "ttf"); every
// call is recorded with its arguments for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The programming image of a SOF: the bytes of each bit space (CRAM, CFF, UNVM, option-register bits;
// empty when the SOF has none), the option register and JTAG user code, and what the SOF carries with
// them.
struct PGMIO_BITFIELD {
    std::vector<uint8_t> cram;
    std::vector<uint8_t> cff;
    std::vector<uint8_t> unvm;
    std::vector<uint8_t> option_bits;
    uint32_t option_register = 0;
    uint32_t jtag_user_code = 0xFFFFFFFFu;
    std::string design_hash;  // hexadecimal text
    std::string debug_files;
    std::string project_answers;  // lines "<question> <answer>"
};
// Marks a SOF may carry; read_pof hands them out (the caller frees them).
struct PGMIO_SENSITIVITY_MAP {};
struct PGMIO_PR_MASK {};
struct PGMIO_REGION_MASK {};

class PGMIO_FILE_OPTIONS {
  public:
    void set_create_rbf_file(bool on) { m_rbf = on; }
    void set_create_ttf_file(bool on) { m_ttf = on; }
    // The SOF itself, written by the image writer only when set.
    void set_create_sof_file(bool on) { m_sof = on; }
    bool get_create_rbf_file() const { return m_rbf; }
    bool get_create_ttf_file() const { return m_ttf; }
    bool get_create_sof_file() const { return m_sof; }

  private:
    bool m_rbf = false;
    bool m_ttf = false;
    bool m_sof = false;
};

class PGMIO_ASSEMBLER_SCRIBE {
  public:
    // Writes the SOF of the index (as ASM2_ISCRIPTING0::write_sof to the SOF's path) and appends the
    // report lines; false when the index holds no SOF, it has no path or the file cannot be written.
    static bool write_all_files(int sof_index, std::vector<std::string>& lines);
    // Writes the image as the SOF at the path and appends the file's name; false when it cannot be
    // written.
    static bool write_all_files(const std::string& path, const PGMIO_BITFIELD& image, const std::string& part,
                                const PGMIO_FILE_OPTIONS& options, const PGMIO_SENSITIVITY_MAP* sensitivity,
                                const void* pr_data, const void* preservation_data,
                                std::vector<std::string>& written_files);
    // Reads the SOF: false (and no image) when it cannot be read or is no SOF; the marks it carries
    // come back new whatever the result.
    static bool read_pof(const std::string& path, PGMIO_BITFIELD*& image, PGMIO_SENSITIVITY_MAP*& sensitivity,
                         PGMIO_PR_MASK*& pr_mask, PGMIO_REGION_MASK*& region_mask, std::string& part);
    static bool write_pmsf_secondary_file(const std::string& pmsf_path, const std::string& rbf_path,
                                          const PGMIO_FILE_OPTIONS& options, bool flag, bool compression);
};

void pgmio_set_written_file_lines(std::vector<std::string> lines);

// One call of write_pmsf_secondary_file: its paths, the file options asked and the two flags.
struct PGMIO_PMSF_SECONDARY_CALL {
    std::string pmsf_path;
    std::string rbf_path;
    bool rbf = false;
    bool ttf = false;
    bool flag = false;
    bool compression = false;
    bool operator==(const PGMIO_PMSF_SECONDARY_CALL&) const = default;
};
std::vector<PGMIO_PMSF_SECONDARY_CALL> pgmio_pmsf_secondary_calls();
void pgmio_clear_pmsf_secondary_calls();

// Every byte as two upper-case hexadecimal digits, in order ("" for no bytes): how hashes are shown.
std::string pgmio_to_upper_hex(const std::string& bytes);
