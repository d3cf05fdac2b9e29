// Seeded mutations of a fuzz target's seeds for the replay tests: a few edits per round (a byte
// changed, bytes erased, a run of alphabet bytes or another seed's body inserted), the first byte (the
// target's mode) kept.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The bodies of the seed files in folder (none when it cannot be read).
inline std::vector<std::string> fuzz_read_seeds(const std::filesystem::path& folder) {
    std::vector<std::string> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        result.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return result;
}

struct FUZZ_SEED_MUTATION {
    std::string alphabet;      // bytes of inserted runs
    size_t max_run = 12;       // longest inserted run
    unsigned max_edits = 4;    // edits per round
    bool large_words = false;  // also overwrite four bytes with a count just below an archive's limit
};

inline std::string fuzz_mutate_seed(const std::vector<std::string>& seeds, size_t round, std::mt19937& random,
                                    const FUZZ_SEED_MUTATION& how) {
    std::string bytes = seeds[round % seeds.size()];
    const unsigned edits = 1 + static_cast<unsigned>(random() % how.max_edits);
    for (unsigned e = 0; e < edits; ++e) {
        const size_t at = 1 + random() % bytes.size();
        unsigned kind = static_cast<unsigned>(random() % (how.large_words ? 5 : 4));
        if (!how.large_words && kind == 3)
            kind = 4;
        switch (kind) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = static_cast<char>(random());
                break;
            case 1:
                if (at < bytes.size())
                    bytes.erase(at, 1 + random() % 4);
                break;
            case 2:
                bytes.insert(at, std::string(1 + random() % how.max_run,
                                             how.alphabet[random() % how.alphabet.size()]));
                break;
            case 3:
                if (at + 4 <= bytes.size()) {
                    const uint32_t large = 1073741822u - static_cast<uint32_t>(random() % 3);
                    std::memcpy(bytes.data() + at, &large, 4);
                }
                break;
            default:
                bytes.insert(at, seeds[random() % seeds.size()].substr(1));
                break;
        }
    }
    return bytes;
}
