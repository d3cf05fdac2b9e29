/*
 * Writes and reads the SOF file, a magic line followed by text lines, some of which announce a
 * count of raw bytes that comes right after them. Writing builds the whole content in memory
 * before replacing the target; reading checks each count against the file size and hands out the
 * image only once the file has been parsed to its end. Secondary files are made by copying a
 * finished file. A mutex-guarded state holds the lines handed to callers after a write and a
 * record of the secondary-file calls.
 */
#include "progout_pgmio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "cmp_asm2.h"
#include "core_fio.h"

namespace {

// lines is set from outside and handed out by the index form of write_all_files. pmsf_calls grows
// with each secondary-file call until it is cleared.
struct PGMIO_STATE {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<PGMIO_PMSF_SECONDARY_CALL> pmsf_calls;
};

PGMIO_STATE& pgmio_state() {
    static PGMIO_STATE state;
    return state;
}

// Gives a fixed width of eight digits, so 255 becomes 0x000000FF. That is 10 characters and a
// terminator, within the buffer. read_pof parses it back in base 16, which accepts the 0x prefix.
std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The byte records of an image by their SOF key; null for other keys.
std::vector<uint8_t>* byte_record(PGMIO_BITFIELD& image, const std::string& key) {
    if (key == "image")
        return &image.cram;
    if (key == "cff")
        return &image.cff;
    if (key == "unvm")
        return &image.unvm;
    if (key == "option_bits")
        return &image.option_bits;
    return nullptr;
}

// Reads the count's bytes; false when the count is no number or more than the file has left, so no
// declared size takes memory the file does not back.
bool read_bytes(std::istream& in, const std::string& count_text, uint64_t file_size,
                std::vector<uint8_t>& bytes) {
    char* end = nullptr;
    // end stops at the first character that is no digit, so "12x" is refused below. The minus sign
    // needs its own test because strtoull accepts it and wraps the value. A count too large for
    // the type becomes the maximum and fails the size test.
    const unsigned long long count = std::strtoull(count_text.c_str(), &end, 10);
    // tellg gives -1 on a failed stream, so the sign is tested before the subtraction. At position
    // 40 of a 100-byte file, a count of up to 60 passes.
    const std::streamoff at = in.tellg();
    if (count_text.empty() || count_text[0] == '-' || *end != '\0' || at < 0 ||
        count > file_size - static_cast<uint64_t>(at))
        return false;
    bytes.resize(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // The file may have become shorter since its size was taken, so the number of bytes actually
    // read decides.
    return static_cast<size_t>(in.gcount()) == count;
}

// The bytes may contain newlines, so a reader has to go by the count and not by line ends. The
// newline after them shows up as an empty line, which read_pof skips.
void write_record(std::ostream& out, const char* key, const std::vector<uint8_t>& bytes) {
    out << key << " " << bytes.size() << "\n";
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out << "\n";
}

// A header line of at most k_max_line characters; false at the end of the file and on a longer line,
// which also clears ok.
constexpr size_t k_max_line = 4096;
bool read_line(std::istream& in, std::string& line, bool& ok) {
    line.clear();
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n')
            return true;
        // Tested before the character is added, so a line of exactly 4096 characters passes and
        // the 4097th fails it.
        if (line.size() == k_max_line)
            return ok = false;
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts. An empty line in the middle of the file has
    // already returned true above, which keeps it apart from the end of the file.
    return !line.empty();
}

// Written beside the target and renamed into place.
bool write_sof(const std::string& path, const PGMIO_BITFIELD& image, const std::string& part) {
    std::ostringstream out;
    const uint32_t checksum = asm2_image_checksum(image.cram);
    out << "KORVANE-SOF 1\n"
        << "part " << part << "\n"
        << "jtag_user_code " << hex8(image.jtag_user_code) << "\n"
        << "checksum " << hex8(checksum) << "\n"
        << "design_hash " << image.design_hash << "\n";
    // The optional parts are left out when zero or empty, while the image and debug_files records
    // are written even with a count of 0.
    if (image.option_register != 0)
        out << "option_register " << hex8(image.option_register) << "\n";
    write_record(out, "image", image.cram);
    const std::pair<const char*, const std::vector<uint8_t>*> spaces[] = {
        {"cff", &image.cff}, {"unvm", &image.unvm}, {"option_bits", &image.option_bits}};
    for (const auto& [key, bytes] : spaces)
        if (!bytes->empty())
            write_record(out, key, *bytes);
    write_record(out, "debug_files",
                 std::vector<uint8_t>(image.debug_files.begin(), image.debug_files.end()));
    if (!image.project_answers.empty())
        write_record(out, "project",
                     std::vector<uint8_t>(image.project_answers.begin(), image.project_answers.end()));
    return FIO_FILE_SYSTEM::write_replacing(path, out.str());
}

}  // namespace

bool PGMIO_ASSEMBLER_SCRIBE::write_all_files(int sof_index, std::vector<std::string>& lines) {
    ASM2_ISCRIPTING0* scripting = asm2_get_iscripting0();
    const ASM2_SOF* sof = scripting->get_sof(sof_index);
    // The lines are added to the caller's list only after the SOF has been written. The mutex is
    // taken after that too, so it is not held during file output.
    if (sof == nullptr || sof->path.empty() || !scripting->write_sof(sof_index, sof->path))
        return false;
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    lines.insert(lines.end(), state.lines.begin(), state.lines.end());
    return true;
}

bool PGMIO_ASSEMBLER_SCRIBE::write_all_files(const std::string& path, const PGMIO_BITFIELD& image,
                                             const std::string& part, const PGMIO_FILE_OPTIONS& options,
                                             const PGMIO_SENSITIVITY_MAP*, const void*, const void*,
                                             std::vector<std::string>& written_files) {
    // Returns true with nothing written when no SOF file is wanted. Whether a file was made shows
    // in written_files, not in the result.
    if (!options.get_create_sof_file())
        return true;
    if (!write_sof(path, image, part))
        return false;
    written_files.push_back(path);
    return true;
}

// On success the caller owns the image and whichever of the other objects the file named. On
// failure image stays null and part is unchanged, but a map or mask met before the failing line
// has already been handed out and is the caller's to delete.
bool PGMIO_ASSEMBLER_SCRIBE::read_pof(const std::string& path, PGMIO_BITFIELD*& image,
                                      PGMIO_SENSITIVITY_MAP*& sensitivity, PGMIO_PR_MASK*& pr_mask,
                                      PGMIO_REGION_MASK*& region_mask, std::string& part) {
    // Clearing these first is needed, because the loop deletes the old object when a key repeats
    // and would otherwise delete whatever pointer the caller passed in.
    image = nullptr;
    sensitivity = nullptr;
    pr_mask = nullptr;
    region_mask = nullptr;
    // Only a regular file is read, its records no larger than the file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const uint64_t file_size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    FIO_INPUT_FILE input(path);
    std::istream& in = input.stream();
    // Exactly the 14 characters of the magic line, newline included. There is no terminator, so
    // the length is given to std::string explicitly.
    char magic[14];
    if (!input.open() || !in.read(magic, sizeof magic) ||
        std::string(magic, sizeof magic) != "KORVANE-SOF 1\n")
        return false;
    std::string line;
    auto result = std::make_unique<PGMIO_BITFIELD>();
    std::string part_name;
    bool ok = true;
    // read_line returns false both at the end of the file and on an overlong line; ok tells the
    // two apart after the loop. A failed record clears ok as well and ends the loop here.
    while (ok && read_line(in, line, ok)) {
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        // A line without a blank is all key with an empty value, which read_bytes refuses as a
        // count.
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "sensitivity_map") {
            // The key alone creates the object and its value is not read. If the key repeats, the
            // earlier object is deleted so that it does not leak.
            delete sensitivity;
            sensitivity = new PGMIO_SENSITIVITY_MAP();
        } else if (key == "pr_mask") {
            delete pr_mask;
            pr_mask = new PGMIO_PR_MASK();
        } else if (key == "region_mask") {
            delete region_mask;
            region_mask = new PGMIO_REGION_MASK();
        } else if (key == "part") {
            part_name = value;
        } else if (key == "jtag_user_code" || key == "option_register") {
            (key == "jtag_user_code" ? result->jtag_user_code : result->option_register) =
                static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (key == "design_hash") {
            result->design_hash = value;
        } else if (std::vector<uint8_t>* bytes = byte_record(*result, key)) {
            // read_line has consumed the newline, so the stream stands on the first raw byte of
            // the record. A key that matches no branch, such as checksum, is passed over as a
            // single line.
            ok = read_bytes(in, value, file_size, *bytes);
        } else if (key == "debug_files" || key == "project") {
            std::vector<uint8_t> data;
            ok = read_bytes(in, value, file_size, data);
            (key == "project" ? result->project_answers : result->debug_files)
                .assign(data.begin(), data.end());
        }
    }
    if (!ok)
        return false;
    // The results are handed over only here, after the whole file has been accepted.
    part = part_name;
    image = result.release();
    return true;
}

bool PGMIO_ASSEMBLER_SCRIBE::write_pmsf_secondary_file(const std::string& pmsf_path,
                                                       const std::string& rbf_path,
                                                       const PGMIO_FILE_OPTIONS& options, bool flag,
                                                       bool compression) {
    {
        // The call is recorded before any copying, so it appears even if the copies fail. The
        // inner scope ends the lock before the file work starts.
        PGMIO_STATE& state = pgmio_state();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.pmsf_calls.push_back({pmsf_path, rbf_path, options.get_create_rbf_file(),
                                    options.get_create_ttf_file(), flag, compression});
    }
    bool ok = true;
    if (options.get_create_rbf_file())
        ok = FIO_FILE_SYSTEM::copy(pmsf_path, rbf_path);
    // The last three characters are replaced, so "out.rbf" gives "out.ttf"; the length test keeps
    // the subtraction from wrapping. ok comes last in the expression so that this copy is still
    // tried after the first one failed.
    if (options.get_create_ttf_file() && rbf_path.size() > 3)
        ok = FIO_FILE_SYSTEM::copy(pmsf_path, rbf_path.substr(0, rbf_path.size() - 3) + "ttf") && ok;
    return ok;
}

void pgmio_set_written_file_lines(std::vector<std::string> lines) {
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.lines = std::move(lines);
}

std::vector<PGMIO_PMSF_SECONDARY_CALL> pgmio_pmsf_secondary_calls() {
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.pmsf_calls;
}

void pgmio_clear_pmsf_secondary_calls() {
    PGMIO_STATE& state = pgmio_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pmsf_calls.clear();
}

std::string pgmio_to_upper_hex(const std::string& bytes) {
    static const char k_digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    // The loop variable is unsigned because a plain char may be negative from 0x80 up and would
    // index before the table. Byte 0x4B gives 4 and 11, hence "4B".
    for (const unsigned char byte : bytes) {
        text += k_digits[byte >> 4];
        text += k_digits[byte & 0xF];
    }
    return text;
}
