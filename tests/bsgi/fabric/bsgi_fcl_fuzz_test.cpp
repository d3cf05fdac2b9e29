// The FCL fuzz target's seeds replayed with seeded random mutations: no crash, hang, leak or sanitizer
// report, no broken model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/bsgi_fcl_fuzz.h"
#include "bsgi_bridge_fixture.h"
#include "fuzz_seed_mutation.h"
#include "testkit.h"

namespace bsgi_fcl_fuzz_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiFclFuzz : public BSGI_BRIDGE_FIXTURE {
  protected:
    static std::vector<std::string> seeds() {
        const std::filesystem::path folder =
            std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "fuzz" /
            "seeds" / "bsgi_fcl";
        return fuzz_read_seeds(folder);
    }
    // The input holds, an internal error or a refusal of the file counting as a refusal.
    static bool holds(const std::string& bytes, int& refusals) {
        try {
            return bsgi_fcl_fuzz::run_one(bytes);
        } catch (const TK_INTERNAL_ERROR&) {
            ++refusals;
            return true;
        } catch (const BSGI_FCL_REFUSAL&) {
            ++refusals;
            return true;
        }
    }
};

}  // namespace bsgi_fcl_fuzz_test

using bsgi_fcl_fuzz_test::BsgiFclFuzz;

TEST_F(BsgiFclFuzz, MutatedSeedsKeepTheReadersPromise) {
    bsgi_fcl_fuzz::install_die(current_die(), *dbcm_chip());
    const std::vector<std::string> all = seeds();
    ASSERT_GE(all.size(), 15u);
    int refusals = 0;
    for (const std::string& seed : all)
        EXPECT_TRUE(holds(seed, refusals)) << seed;
    EXPECT_GE(refusals, 10);  // the failing cases
    EXPECT_LT(refusals, static_cast<int>(all.size()));
    std::mt19937 random(14114);
    const std::string alphabet = std::string("abr_c0123456789[]{}:# \t\r\n-=") + '\0' + "\xff";
    const FUZZ_SEED_MUTATION how{alphabet, 12, 4, false};
    for (size_t round = 0; round < 4000; ++round) {
        const std::string bytes = fuzz_mutate_seed(all, round, random, how);
        ASSERT_TRUE(holds(bytes, refusals)) << "round " << round;
    }
}
