// Programming-file writers.
//
// Stand-in model: write_all_files writes the SOF of a scripting slot to its path: the text
// "KORVANE-SOF 1\n", then lines "part <name>", "jtag_user_code 0x<8 hex>", "checksum 0x<8 hex>",
// "design_hash <hex>", "image <n>" followed by the n image bytes and a newline, and "debug_files <n>"
// followed by the n packed debug-file bytes (0 without them) and a newline. It writes no other
// programming file; the report lines it appends are the ones a test set (pgmio_set_written_file_lines),
// none otherwise. A secondary file of a partially masked SOF is a copy of that file's bytes (and, with
// the text option, a second copy with the extension "ttf").
#pragma once

#include <string>
#include <vector>

class PGMIO_FILE_OPTIONS {
  public:
    void set_create_rbf_file(bool on) { m_rbf = on; }
    void set_create_ttf_file(bool on) { m_ttf = on; }
    bool get_create_rbf_file() const { return m_rbf; }
    bool get_create_ttf_file() const { return m_ttf; }

  private:
    bool m_rbf = false;
    bool m_ttf = false;
};

class PGMIO_ASSEMBLER_SCRIBE {
  public:
    // Writes the programming files of the SOF index and appends their report lines; false when the
    // index holds no SOF, it has no path or the file cannot be written.
    static bool write_all_files(int sof_index, std::vector<std::string>& lines);
    static bool write_pmsf_secondary_file(const std::string& pmsf_path, const std::string& rbf_path,
                                          const PGMIO_FILE_OPTIONS& options, bool flag, bool compression);
};

void pgmio_set_written_file_lines(std::vector<std::string> lines);
