// The modes of the option-text fuzz target, shared with its replay test: the first byte picks a scanner of
// bitforge's asm_option_texts, the rest is its text. Each result is checked against what the scanner promises
// and, where the scanner reads like the C library, against the C library itself. An internal error of a
// scanner reaches the caller as whatever its internal-error handler raises.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core_gen.h"
#include "hps/asm_hps_handoff_image.h"
#include "kpr_utils_sys.h"
#include "run/asm_assemble.h"
#include "run/asm_pr_regions.h"
#include "sdm/asm_option_texts.h"

namespace asm_option_text_fuzz {

// The text as a C string sees it: up to its first NUL.
inline std::string c_string_of(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

inline int32_t clamped_strtol(std::string_view text, int base) {
    const std::string c_text = c_string_of(text);
    const long value = std::strtol(c_text.c_str(), nullptr, base);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a run of decimal digits, saturated at the int32 top.
inline int64_t saturated_value_of(std::string digits) {
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    if (digits.size() > 10)
        return INT32_MAX;
    const long long value = std::stoll(digits);
    return value > INT32_MAX ? INT32_MAX : value;
}

inline bool pin_text_holds(std::string_view text) {
    const ASM_SDM_PIN_TEXT pin = asm_scan_sdm_pin_text(text);
    if (pin.number < 0 || pin.names_sdm_io != (text.substr(0, 6) == "SDM_IO"))
        return false;
    if (pin.ends_in_digit != (!text.empty() && is_digit(text.back())))
        return false;
    if (!pin.ends_in_digit)
        return pin.number == 0;
    size_t start = text.size();
    while (start > 0 && is_digit(text[start - 1]))
        --start;
    return pin.number == saturated_value_of(std::string(text.substr(start)));
}

inline bool slot_of_name_holds(std::string_view name) {
    std::string digits;
    for (const char c : name)
        if (is_digit(c))
            digits += c;
    return asm_slave_address_slot_of_name(name) == saturated_value_of(digits);
}

inline bool jtag_user_code_holds(std::string_view text) {
    const std::string c_text = c_string_of(text);
    const unsigned long value = std::strtoul(c_text.c_str(), nullptr, 16);
    return asm_jtag_user_code_of_text(text) == (value > UINT32_MAX ? UINT32_MAX : value);
}

inline bool emif_text_holds(std::string_view text) {
    const ASM_EMIF_MODE mode = asm_scan_emif_text(text);
    for (const int32_t known : {0, 1, 2, 4, 8, 16, 32})
        if (mode.ddr_mode == known)
            return (mode.data_rate == 0 || mode.data_rate == 1) &&
                   mode.debug_lines.size() <= (text.size() + 1) / 4;
    return false;
}

inline bool hps_text_holds(std::string_view text) {
    const ASM_HPS_TEXT hps = asm_scan_hps_text(text);
    return hps.watchdog >= 0 && hps.watchdog <= 2 && (!hps.ddr_present || hps.ddr_requested) &&
           hps.watchdog_illegal != hps.illegal_watchdog_word.empty();
}

inline bool gpio_usages_hold(std::string_view text) {
    std::vector<std::string> usages;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        usages.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const ASM_GPIO_FEATURES features = asm_scan_gpio_usages(usages);
    const bool abort = asm_mailbox_feature_has_abort(features.mailbox_feature);
    if (features.mailbox_feature.empty())
        return !abort;
    bool from_a_usage = false;
    for (const std::string& usage : usages)
        from_a_usage = from_a_usage || usage == "mailbox feature: " + features.mailbox_feature;
    const size_t at = features.mailbox_feature.find("abort;");
    return from_a_usage &&
           abort == (at == 0 || (at != std::string::npos && features.mailbox_feature[at - 1] == ';'));
}

// Two bytes pick the family and the DDR mode; the rest is the base device.
inline bool ddr_records_hold(std::string_view text) {
    if (text.size() < 2)
        return true;
    const int32_t families[] = {28, 48, 12};
    const int32_t family = families[static_cast<unsigned char>(text[0]) % 3];
    const int32_t ddr_mode = static_cast<int8_t>(text[1]);
    const std::vector<ASM_HPS_DDR_RECORD> records = asm_hps_sdm_ddr_records(family, text.substr(2), ddr_mode);
    return family == 12   ? records.empty()
           : family == 48 ? records.size() == 1
                          : !records.empty() && records.size() <= 2;
}

// The PMSF path of a file line: everything two characters past the last ';', when that is more than ".pmsf"
// and ends in it; never a text past the line's end.
inline bool pmsf_path_holds(std::string_view line) {
    const size_t semicolon = line.rfind(';');
    std::string_view expected;
    if (semicolon != std::string_view::npos && semicolon + 2 < line.size())
        expected = line.substr(semicolon + 2);
    if (expected.size() <= 5 || expected.substr(expected.size() - 5) != ".pmsf")
        expected = {};
    return asm_pmsf_path_of_file_line(line) == expected;
}

// A PR POF id comes back only for eight hex digits after an optional "0x" or "0X", as their value; any
// other text has none.
inline bool pr_pof_id_holds(std::string_view text) {
    const std::optional<uint32_t> id = KPR::UTILS::pr_pof_id_of_text(text);
    std::string_view digits = text;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return !id;
    return id == std::strtoul(std::string(digits).c_str(), nullptr, 16);
}

// The project's output folder for the files a run writes, put back afterwards.
class OUTPUT_FOLDER_SCOPE {
  public:
    OUTPUT_FOLDER_SCOPE() : m_previous(gen_get_project_output_directory()) {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "asm_option_text_fuzz";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        gen_set_project_output_directory(folder.string());
    }
    ~OUTPUT_FOLDER_SCOPE() { gen_set_project_output_directory(m_previous); }
    OUTPUT_FOLDER_SCOPE(const OUTPUT_FOLDER_SCOPE&) = delete;
    OUTPUT_FOLDER_SCOPE& operator=(const OUTPUT_FOLDER_SCOPE&) = delete;

  private:
    std::string m_previous;
};

// One byte picks the generation (odd: VT) and whether the dumps are written; the rest is the hand-off
// string, interpreted on a fresh image, message and settings table. The image keeps its size and the
// message its 48 select and 48 delay records, and the message holds the image.
inline bool handoff_string_holds(std::string_view text) {
    if (text.empty())
        return true;
    const auto mode = static_cast<unsigned char>(text[0]);
    const ASM_HPS_GENERATION generation = mode % 2 != 0 ? ASM_HPS_GENERATION::VT : ASM_HPS_GENERATION::BK;
    ASM_HPS_HANDOFF_BUFFER image =
        generation == ASM_HPS_GENERATION::VT ? ASM_HPS_HANDOFF_BUFFER::vt_layout() : ASM_HPS_HANDOFF_BUFFER();
    PB::HANDOFF_HPS message;
    if (asm_hps_complete_records(message) != nullptr)
        return false;
    const OUTPUT_FOLDER_SCOPE folder;
    asm_hps_process_handoff_string(std::string(text.substr(1)),
                                   asm_hps_generation_target(image, message, mode % 4 >= 2, generation));
    const size_t triples = text.size() / 2 + 1;
    return image.bytes().size() == ASM_HPS_HANDOFF_BUFFER::M_IMAGE_SIZE &&
           message.pinmux_select_size() == 48 && message.io_delay_size() == 48 &&
           message.device().handoff_binary() == std::string(image.bytes().begin(), image.bytes().end()) &&
           static_cast<size_t>(message.clocks_size() + message.peripherals_size() + message.reg_size()) <=
               triples &&
           image.clock_words().size() == (generation == ASM_HPS_GENERATION::VT ? 29U : 32U);
}

// A placement region: the four corners are read X, Y, X, Y from the previous blank on, each number as
// strtol reads the text between its letter and the next blank (clamped to int32); the position returned
// is that blank's in the text with one blank appended.
inline bool region_text_holds(std::string_view text) {
    const std::string copy = std::string(text) + " ";
    int at = 0;
    bool complete = true;
    int values[4] = {0, 0, 0, 0};
    const char letters[4] = {'X', 'Y', 'X', 'Y'};
    for (int i = 0; i < 4; ++i) {
        int out = -99;
        const int got = asm_decode_region_coordinate(text, letters[i], at, &out);
        const size_t letter = copy.find(letters[i], static_cast<size_t>(at));
        const size_t blank = letter == std::string::npos ? std::string::npos : copy.find(' ', letter);
        if (blank == std::string::npos) {
            if (got != -1 || out != -99)
                return false;
            complete = false;
            break;
        }
        if (got != static_cast<int>(blank) ||
            out != clamped_strtol(copy.substr(letter + 1, blank - letter - 1), 10))
            return false;
        values[i] = out;
        at = got;
    }
    ASM_REGION_CORNERS corners;
    const bool decoded = asm_decode_region(text, &corners);
    return decoded == complete && (!decoded || (corners.x1 == values[0] && corners.y1 == values[1] &&
                                                corners.x2 == values[2] && corners.y2 == values[3]));
}

// std::stoi of a part; false when it throws.
inline bool stoi_of(const std::string& part, int* value) {
    try {
        *value = std::stoi(part);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A sector name three ways: split at runs of "_" and read with std::stoi; up to its second "_" for a
// region's sector; as sscanf "%s %d %d" reads it with "_" as a blank (compared where no number is long
// enough to overflow).
inline bool sector_name_holds(std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : std::string(text) + "_") {
        if (c != '_') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    std::string prefix;
    int x0 = 0;
    int x1 = 0;
    int a = 0;
    int b = 0;
    const bool parsed = asm_parse_sector_name(text, &prefix, &x0, &x1);
    const bool expected = parts.size() == 3 && stoi_of(parts[1], &a) && stoi_of(parts[2], &b);
    if (parsed != expected || (parsed && (prefix != parts[0] || x0 != a || x1 != b)))
        return false;
    ASM_CORE_SECTOR_NAME core;
    const size_t first = text.find('_');
    const size_t second = first == std::string_view::npos ? first : text.find('_', first + 1);
    const bool core_ok = asm_scan_core_sector_name(text, &core);
    if (core_ok != (second != std::string_view::npos && second < 100))
        return false;
    if (core_ok && (core.prefix != text.substr(0, first) ||
                    core.a != clamped_strtol(text.substr(first + 1, second - first - 1), 10) ||
                    core.b != clamped_strtol(text.substr(second + 1), 10)))
        return false;
    std::string blanks = c_string_of(text);
    std::replace(blanks.begin(), blanks.end(), '_', ' ');
    size_t run = 0;
    for (const char c : blanks) {
        run = is_digit(c) ? run + 1 : 0;
        if (run > 9)
            return true;
    }
    ASM_SECTOR_WORDS words;
    const bool scanned = asm_scan_sector_words(text.substr(0, text.find('\0')), &words);
    std::vector<char> word(blanks.size() + 1);
    int w0 = 0;
    int w1 = 0;
    const bool c_scanned = std::sscanf(blanks.c_str(), "%s %d %d", word.data(), &w0, &w1) == 3;
    return scanned == c_scanned &&
           (!scanned || (words.word == word.data() && words.x0 == w0 && words.x1 == w1));
}

// The unpowered tile list: every position read is one of the six, from a token of its own.
inline bool unpowered_list_holds(std::string_view text) {
    const std::vector<std::pair<int, int>> positions = asm_scan_unpowered_hssi_list(text);
    size_t tokens = 0;
    bool in_token = false;
    for (const char c : text) {
        const bool separator = c == ' ' || c == ',' || c == '"';
        tokens += !separator && !in_token ? 1 : 0;
        in_token = !separator;
    }
    if (positions.size() > tokens)
        return false;
    for (const auto& [x0, x1] : positions)
        if (x0 < 0 || x0 > 2 || x1 < 0 || x1 > 1)
            return false;
    return true;
}

// Runs the mode the first byte picks; false when a result breaks its scanner's promise.
inline bool run_one(std::string_view bytes) {
    if (bytes.empty())
        return true;
    const std::string_view text = bytes.substr(1);
    switch (bytes[0]) {
        case 'p':
            return pin_text_holds(text);
        case 't':
            return asm_to_int(text) == clamped_strtol(text, 10);
        case 's':
            return asm_slave_address_of_text(text) == static_cast<uint32_t>(clamped_strtol(text, 16));
        case 'n':
            return slot_of_name_holds(text);
        case 'j':
            return jtag_user_code_holds(text);
        case 'e':
            return emif_text_holds(text);
        case 'h':
            return hps_text_holds(text);
        case 'g':
            return gpio_usages_hold(text);
        case 'd':
            return ddr_records_hold(text);
        case 'r':
            return pmsf_path_holds(text);
        case 'i':
            return pr_pof_id_holds(text);
        case 'H':
            return handoff_string_holds(text);
        case 'x':
            return region_text_holds(text);
        case 'c':
            return sector_name_holds(text);
        case 'u':
            return unpowered_list_holds(text);
        default:
            return true;
    }
}

}  // namespace asm_option_text_fuzz
