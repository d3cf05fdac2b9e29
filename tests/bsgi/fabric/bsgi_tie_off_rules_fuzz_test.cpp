// The tie-off rule files fuzz target's seeds replayed with seeded random mutations: no crash, no hang, no
// sanitizer report, no broken result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/bsgi_tie_off_rules_fuzz.h"
#include "bsgi_bridge_fixture.h"
#include "fuzz_seed_mutation.h"
#include "testkit.h"

namespace bsgi_tie_off_rules_fuzz_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Feeds seed files, as they are or mutated, to the fuzz target's run_one() and sorts the outcome
// into kept, refused or broken.
class BsgiTieOffRulesFuzz : public BSGI_BRIDGE_FIXTURE {
  protected:
    static std::filesystem::path seed_folder() {
        // Four steps up from this source file: fabric, bsgi, tests, then the root that holds fuzz.
        // Moving the file to another depth breaks the path.
        return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
               "fuzz" / "seeds" / "tie_off_rules";
    }
    static std::vector<std::string> seeds() {
        return fuzz_read_seeds(seed_folder());
    }
    // Whether the input holds, and whether an internal error refused it.
    static bool holds(const std::string& bytes, bool* refused = nullptr) {
        try {
            return bsgi_tie_off_rules_fuzz::run_one(bytes);
        } catch (const TK_INTERNAL_ERROR&) {
            // A refusal by internal error is a proper answer to bad input and counts as holding;
            // any other exception escapes and fails the test. The flag is only ever set, so
            // callers start it at false.
            if (refused != nullptr)
                *refused = true;
            return true;
        }
    }
};

}  // namespace bsgi_tie_off_rules_fuzz_test

using bsgi_tie_off_rules_fuzz_test::BsgiTieOffRulesFuzz;

// The device data's rule files are seeds; the failing seeds are refused, the others kept.
TEST_F(BsgiTieOffRulesFuzz, TheSeedsAreTheDeviceFilesAndTheFailingCases) {
    const std::string data = dev_data_directory() + "/not_shipped/devinfo/tervalunde/bcm_sim_tie_offs/vt6/";
    for (const char* file : {"lab_core.pb.txt", "lab_scan.pb.txt"}) {
        std::ifstream in(data + file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty text, so this stops the test before a bare
        // "0" is searched for.
        ASSERT_FALSE(text.empty()) << file;
        const std::vector<std::string> all = seeds();
        // A seed holds one leading "0" before the rule text, so the device file must match a seed
        // byte for byte after that character. A changed device file needs its seed renewed.
        EXPECT_NE(std::find(all.begin(), all.end(), "0" + text), all.end()) << file;
    }
    const struct {
        const char* seed;
        bool refused;
    } cases[] = {{"device_lab_core", false},
                 {"device_lab_scan", false},
                 {"example", false},
                 {"empty", false},
                 {"two_rules_one_type", false},
                 {"vector_without_location", true},
                 {"unknown_field", true},
                 {"value_5", true},
                 {"singular_twice", true},
                 {"range_65537", true},
                 {"range_every_index", true},
                 {"range_at_the_end", false},
                 {"separate_net_twice", true},
                 {"wide_vector", false}};
    for (const auto& c : cases) {
        std::ifstream in(seed_folder() / c.seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool refused = false;
        EXPECT_TRUE(holds(bytes, &refused)) << c.seed;
        // holds() returns true for kept and refused input alike, so only the flag tells whether a
        // seed took the expected way.
        EXPECT_EQ(refused, c.refused) << c.seed;
    }
}

TEST_F(BsgiTieOffRulesFuzz, MutatedSeedsKeepTheRuleFilesPromise) {
    const std::vector<std::string> all = seeds();
    // The table in the test above names 14 seeds; fewer here means that the folder was not found
    // or is incomplete.
    ASSERT_GE(all.size(), 14u);
    // The fixed seed makes each run draw the same number sequence.
    std::mt19937 random(1410);
    // Characters the rule format itself uses, so that mutated text has a chance of getting past
    // the first token.
    const std::string alphabet = "0123456789-{}:'\" #\n_abcdefghijklmnopqrstuvwxyz";
    const FUZZ_SEED_MUTATION how{alphabet, 12, 4, false};
    for (size_t round = 0; round < 4000; ++round) {
        const std::string bytes = fuzz_mutate_seed(all, round, random, how);
        // Stops at the first broken input and prints its bytes. The round number alone does not
        // rebuild it, as the generator's state carries over from the rounds before.
        ASSERT_TRUE(holds(bytes)) << "round " << round << ": " << bytes;
    }
}
