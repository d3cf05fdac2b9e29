// Reads an assembler assignments file and applies its bit settings to an image: 10,000 and 100,000
// address entries in one and in 100 cram sections, and a document scope of 100,000 tokens used by
// 1,000 bit_settings elements. Each time is printed against a bare parse of the same file with
// Xerces-C (no schema; for the token scope with the token file's lines split into fields as well);
// goals: at most 3 times the bare parse, and 100k at most 11 times 10k.
//
//   asm_options_bench [small] [large]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "bench_goal.h"
#include "cmp_asmcc.h"
#include "devstore_dmgr.h"
#include "khd_bench_project.h"
#include "options/asm_options.h"
#include "progout_pgmio.h"
#include "store_asmdb.h"

namespace {

// The path is worked out on the first call and kept for the whole run, so the files written and
// the final remove_all in main() mean the same folder. The process ID in its name keeps two runs
// at the same time apart.
const std::filesystem::path& folder() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("asm_options_bench_" + std::to_string(::getpid()));
    return path;
}

// Creating the folder on each call does no harm when it already exists, so the first file written
// needs no separate setup step.
std::string write_file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder());
    const std::string path = (folder() / name).string();
    // The stream is a temporary that closes at the end of this statement, so the text is fully
    // written before the caller gets the path and parses the file.
    std::ofstream(path) << text;
    return path;
}

// The head leaves asm_assignments and asm_options open, and k_tail closes them in reverse order; a
// file is well-formed only as head, complete elements, tail.
const char* const k_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<asm_options>\n"
    "<asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">\n";
const char* const k_tail = "</asm_assignments>\n</asm_options>\n";

// Entries addresses 0 .. count-1 spread over the sections of one override element.
std::string entries_file(size_t count, size_t sections) {
    std::string text = k_head;
    text += "<bit_settings action=\"override\">\n";
    for (size_t s = 0; s < sections; ++s) {
        text += "<cram>\n";
        // Striding by the section count puts each address in exactly one section: 10 entries in 3
        // sections give 0 3 6 9, then 1 4 7, then 2 5 8. The check in measure_entries() relies on
        // there being no duplicates.
        for (size_t i = s; i < count; i += sections)
            text += "<address_1d addr=\"" + std::to_string(i) + "\" value=\"" + (i % 3 == 0 ? "1" : "0") +
                    "\"/>\n";
        text += "</cram>\n";
    }
    text += "</bit_settings>\n";
    return text + k_tail;
}

// A token file of the count's tokens at document level, each of the elements using one of them.
std::string token_scope_file(const std::string& token_file, size_t elements) {
    std::string text = k_head;
    text += "<token_file filename=\"" + token_file + "\"/>\n";
    // Element e uses token T(7e), so 1,000 elements reach T6993 and the token file must define at
    // least 6,994 tokens.
    for (size_t e = 0; e < elements; ++e)
        text += "<bit_settings action=\"override\"><cram><token_1d name=\"T" + std::to_string(e * 7) +
                "\" value=\"1\"/></cram></bit_settings>\n";
    return text + k_tail;
}

// Needs Xerces-C to be initialised by main(). It returns 1 for a document with a root element and
// 0 otherwise, so callers can check the parse or add it to a field count. The document belongs to
// the local parser and goes with it.
size_t bare_parse(const std::string& path) {
    xercesc::XercesDOMParser parser;
    parser.parse(path.c_str());
    return parser.getDocument() != nullptr && parser.getDocument()->getDocumentElement() != nullptr ? 1 : 0;
}

// Counts the fields parted by whitespace; a token line such as "T5 5" adds 2.
size_t plain_token_read(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    size_t fields = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            ++fields;
    }
    return fields;
}

// Loads the options and applies them to a fresh image; the number of settings forced.
size_t load_and_apply(const std::string& path, size_t image_bits) {
    auto* image = new PGMIO_BITFIELD();
    // One bit per address, rounded up to whole bytes: 10,000 bits take 1,250 bytes and 10,001 take
    // 1,251.
    image->cram.assign((image_bits + 7) / 8, 0);
    ASM_BITFIELD bitfield(image);
    ASMDB_DIE die;
    ASM_OPTIONS options;
    options.load(FIO_PATH(path), "top", "VT6_PART1", "");
    // A load that fails ends the run here, since timing it would give a meaningless figure.
    if (!options.m_initialized) {
        std::fprintf(stderr, "the options file %s did not load\n", path.c_str());
        std::exit(1);
    }
    std::vector<DB_BIT_SETTING> settings;
    // An empty string means that the settings were accepted; other text is the reason for refusal
    // and ends the run.
    if (const std::string refusal = options.apply_bit_settings(
            settings, &bitfield, DMGR_UTILITY::get_current_device(), &die, nullptr, nullptr);
        !refusal.empty()) {
        std::fprintf(stderr, "the bit settings of %s were refused: %s\n", path.c_str(), refusal.c_str());
        std::exit(1);
    }
    // The collected settings go into the image in one call, which is part of the measured options
    // time.
    bitfield.silent_set_bits(settings);
    return settings.size();
}

// Best times in seconds for the same input; bare is the divisor of the printed ratio.
struct FIGURES {
    double bare = 0;
    double options = 0;
};

// The file is generated before the timing starts, so neither figure includes it. The image gets
// count bits, just enough for addresses 0 to count - 1.
FIGURES measure_entries(size_t count, size_t sections) {
    const std::string path = write_file("entries.xml", entries_file(count, sections));
    FIGURES figures;
    size_t parsed = 0;
    size_t forced = 0;
    figures.bare = best_of_three([&] { parsed = bare_parse(path); });
    figures.options = best_of_three([&] { forced = load_and_apply(path, count); });
    if (parsed != 1 || forced != count) {
        std::fprintf(stderr, "expected %zu settings, got %zu\n", count, forced);
        std::exit(1);
    }
    return figures;
}

// Token t stands for address t, as in the line "T7 7", so an image of as many bits as there are
// tokens covers them all.
FIGURES measure_token_scope(size_t tokens, size_t elements) {
    std::string token_text;
    for (size_t t = 0; t < tokens; ++t)
        token_text += "T" + std::to_string(t) + " " + std::to_string(t) + "\n";
    const std::string token_file = write_file("scope.tok", token_text);
    const std::string path = write_file("scope.xml", token_scope_file(token_file, elements));
    FIGURES figures;
    size_t fields = 0;
    size_t forced = 0;
    figures.bare = best_of_three([&] { fields = bare_parse(path) + plain_token_read(token_file); });
    figures.options = best_of_three([&] { forced = load_and_apply(path, tokens); });
    // The bare side yields 1 for the parsed document plus 2 fields per token, so 100,000 tokens
    // must give 200,001.
    if (fields != 2 * tokens + 1 || forced != elements) {
        std::fprintf(stderr, "expected %zu settings, got %zu\n", elements, forced);
        std::exit(1);
    }
    return figures;
}

void print(const char* what, size_t count, size_t sections, const FIGURES& f) {
    std::printf("%7zu %s in %3zu sections: bare parse %.3f s, options %.3f s, ratio %.2f (goal <= 3)\n",
                count, what, sections, f.bare, f.options, f.options / f.bare);
    bench_goal_at_most((std::to_string(count) + " " + what + " in " + std::to_string(sections) +
                        " sections: options / bare parse")
                           .c_str(),
                       f.options / f.bare, 3);
}

}  // namespace

// Both sizes must be numbers above 0: strtoul gives 0 for other text, and the growth goal divides
// by the small size.
int main(int argc, char** argv) {
    const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    // Must come before the first parser, and Terminate() after the last one is destroyed;
    // bare_parse() keeps its parser local, so none is left by then.
    xercesc::XMLPlatformUtils::Initialize();
    // load_and_apply() asks for the current device, so it has to exist before the first
    // measurement.
    DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(3));
    for (const size_t sections : {size_t(1), size_t(100)}) {
        const FIGURES a = measure_entries(small, sections);
        const FIGURES b = measure_entries(large, sections);
        print("entries", small, sections, a);
        print("entries", large, sections, b);
        std::printf("options %zu / %zu in %zu sections: %.2f (goal <= %.0f)\n", large, small, sections,
                    b.options / a.options, 1.1 * static_cast<double>(large) / static_cast<double>(small));
        // The goal is linear growth plus a tenth: sizes of 10,000 and 100,000 allow 1.1 * 10 = 11,
        // and other sizes on the command line move it accordingly.
        bench_goal_at_most(("options time, large / small, " + std::to_string(sections) + " sections").c_str(),
                           b.options / a.options,
                           1.1 * static_cast<double>(large) / static_cast<double>(small));
    }
    const FIGURES scope = measure_token_scope(large, 1000);
    std::printf(
        "%7zu document tokens, 1000 bit_settings: bare parse and token read %.3f s, options %.3f s, "
        "ratio %.2f (goal <= 3)\n",
        large, scope.bare, scope.options, scope.options / scope.bare);
    bench_goal_at_most("bit_settings options / bare parse", scope.options / scope.bare, 3);
    DMGR_UTILITY::destroy_device();
    xercesc::XMLPlatformUtils::Terminate();
    std::filesystem::remove_all(folder());
    return 0;
}
