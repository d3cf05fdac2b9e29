#include "progout_pgmio.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "cmp_asm2.h"

namespace {

struct PGMIO_STATE {
    std::mutex mutex;
    std::vector<std::string> lines;
};

PGMIO_STATE& pgmio_state() {
    static PGMIO_STATE state;
    return state;
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

}  // namespace

bool PGMIO_ASSEMBLER_SCRIBE::write_all_files(int sof_index, std::vector<std::string>& lines) {
    ASM2_ISCRIPTING0* scripting = asm2_get_iscripting0();
    const ASM2_SOF* sof = scripting->get_sof(sof_index);
    if (sof == nullptr || sof->path.empty())
        return false;
    std::ofstream out(sof->path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::string hash;
    for (unsigned char c : sof->project->get_design_hash()) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", c);
        hash += two;
    }
    const std::string* debug_files = sof->project->get_packed_debug_files();
    out << "KORVANE-SOF 1\n"
        << "part " << sof->project->get_part_name() << "\n"
        << "jtag_user_code " << hex8(sof->project->get_jtag_user_code()) << "\n"
        << "checksum " << hex8(scripting->get_sof_checksum(sof_index)) << "\n"
        << "design_hash " << hash << "\n"
        << "image " << sof->image.size() << "\n";
    out.write(reinterpret_cast<const char*>(sof->image.data()),
              static_cast<std::streamsize>(sof->image.size()));
    out << "\ndebug_files " << (debug_files != nullptr ? debug_files->size() : 0) << "\n";
    if (debug_files != nullptr)
        out.write(debug_files->data(), static_cast<std::streamsize>(debug_files->size()));
    out << "\n";
    if (!out)
        return false;
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    lines.insert(lines.end(), state.lines.begin(), state.lines.end());
    return true;
}

bool PGMIO_ASSEMBLER_SCRIBE::write_pmsf_secondary_file(const std::string& pmsf_path,
                                                       const std::string& rbf_path,
                                                       const PGMIO_FILE_OPTIONS& options, bool, bool) {
    bool ok = true;
    if (options.get_create_rbf_file())
        ok = copy_file(pmsf_path, rbf_path);
    if (options.get_create_ttf_file() && rbf_path.size() > 3)
        ok = copy_file(pmsf_path, rbf_path.substr(0, rbf_path.size() - 3) + "ttf") && ok;
    return ok;
}

void pgmio_set_written_file_lines(std::vector<std::string> lines) {
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.lines = std::move(lines);
}
