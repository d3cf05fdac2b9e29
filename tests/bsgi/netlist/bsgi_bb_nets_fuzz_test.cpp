// The borrowed-bit nets fuzz target's seeds replayed with seeded random mutations: no crash, no sanitizer
// report, no allocation beyond what the input can fill, no broken result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/bsgi_bb_nets_fuzz.h"
#include "bsgi_bridge_fixture.h"
#include "fuzz_seed_mutation.h"
#include "testkit.h"

namespace bsgi_bb_nets_fuzz_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiBbNetsFuzz : public BSGI_BRIDGE_FIXTURE {
  protected:
    static std::filesystem::path seed_folder() {
        return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
               "fuzz" / "seeds" / "bsgi_bb_nets";
    }
    static std::vector<std::string> seeds() { return fuzz_read_seeds(seed_folder()); }
    static std::string seed(const char* name) {
        std::ifstream in(seed_folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The input holds, an internal error counting as a refusal.
    static bool holds(const std::string& bytes) {
        try {
            return bsgi_bb_nets_fuzz::run_one(bytes, ".");
        } catch (const TK_INTERNAL_ERROR&) {
            return true;
        }
    }
};

}  // namespace bsgi_bb_nets_fuzz_test

using bsgi_bb_nets_fuzz_test::BsgiBbNetsFuzz;

// The two table seeds are what the table writes.
TEST_F(BsgiBbNetsFuzz, TheTableSeedsAreWrittenByTheTable) {
    BSGI_BORROWED_BIT_NETS empty;
    BSGI_BORROWED_BIT_NETS small;
    small.add_uid(KSYM::use(0, "LAB_X0_Y0_N0"));
    small.add_uid(KSYM::use(0, "LAB_X0_Y1_N0"));
    for (const char* port : {"bb_in[0]", "bb_in[1]", "bb_out[0]"})
        small.add_port(port);
    small.add_net(0, 1, 1, 2);
    std::vector<std::string> written;
    for (BSGI_BORROWED_BIT_NETS* table : {&empty, &small}) {
        table->write_to_file("seed");
        PDB_ARCHIVE archive("seed");
        const std::string record = archive.read_record("", PDB_DDB_SEG_BASE::extension(), "ptr");
        ASSERT_FALSE(record.empty());
        written.push_back("a" + record.substr(1));  // after the pointer's null flag
    }
    const std::vector<std::string> all = seeds();
    for (const std::string& seed : written)
        EXPECT_NE(std::find(all.begin(), all.end(), seed), all.end());
}

TEST_F(BsgiBbNetsFuzz, MutatedSeedsKeepTheLoadersAndParsersPromise) {
    const std::vector<std::string> all = seeds();
    ASSERT_GE(all.size(), 20u);
    for (const std::string& seed : all)
        EXPECT_TRUE(holds(seed)) << seed;
    std::mt19937 random(8105);
    const std::string alphabet = std::string("0123456789[]():_nx-+ ") + '\0' + "\xff";
    const FUZZ_SEED_MUTATION how{alphabet, 12, 4, true};
    for (size_t round = 0; round < 6000; ++round) {
        const std::string bytes = fuzz_mutate_seed(all, round, random, how);
        ASSERT_TRUE(holds(bytes)) << "round " << round;
    }
}

// The borrowed-bit maps' seeds: the small table kept whole, and tables with an index one past its list
// dropped by the processor.
TEST_F(BsgiBbNetsFuzz, TheBorrowMapSeedsKeepTheSmallTableAndDropTheDamagedOnes) {
    const std::string good = seed("borrow_maps_two_uids_three_ports_one_net");
    ASSERT_EQ(good.substr(1), seed("archive_two_uids_three_ports_one_net").substr(1));
    EXPECT_TRUE(holds(good));
    for (const char* name :
         {"borrow_maps_borrower_one_past_its_list", "borrow_maps_lender_port_one_past_its_list"}) {
        SCOPED_TRACE(name);
        const std::string damaged = seed(name);
        ASSERT_EQ(damaged.size(), good.size());
        msg_clear_debug_lines();
        PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> segment(PDB_SEGMENT(damaged.substr(1), "seed"));
        auto table = std::make_unique<BSGI_BORROWED_BIT_NETS>();
        *table << segment;
        EXPECT_FALSE(table->has_consistent_nets());
        const BSGI_ROUTING_FCL_PROCESSOR processor(table.release(), "seed");
        EXPECT_FALSE(processor.has_bb_nets());
        EXPECT_TRUE(holds(damaged));
    }
}

// A compressed table record declaring more than its stored bytes can inflate to (the seed declares 8 GiB for
// 89 bytes) is no table and one message naming the file, with nothing of the declared size taken; the same
// bytes declaring their true size read as the table.
TEST_F(BsgiBbNetsFuzz, ACompressedRecordDeclaringMoreThanItsBytesHoldIsNoTable) {
    const auto declared_by = [](const std::string& bytes) {
        uint64_t declared = 0;
        std::memcpy(&declared, bytes.data() + 1, sizeof declared);
        return declared;
    };
    const std::string huge = seed("compressed_declaring_8_gib");
    const std::string good = seed("compressed_two_uids_three_ports_one_net");
    ASSERT_EQ(huge.substr(0, 1), "z");
    ASSERT_EQ(declared_by(huge), uint64_t(8) << 30);
    ASSERT_EQ(good.substr(0, 1), "z");
    const std::string stored = good.substr(1 + sizeof(uint64_t));
    bsgi_bb_nets_fuzz::write_compressed_record("bb_nets", declared_by(good), stored);
    {
        std::unique_ptr<BSGI_BORROWED_BIT_NETS> table(BSGI_BORROWED_BIT_NETS::load_from_file("bb_nets"));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_num_uids(), 2u);
        EXPECT_EQ(table->get_num_ports(), 3u);
        EXPECT_EQ(table->get_num_nets(), 1u);
    }
    for (const uint64_t declared : {uint64_t(0xFFFFFFFFFFFFFFF0u), uint64_t(1) << 41, declared_by(huge)}) {
        SCOPED_TRACE(declared);
        bsgi_bb_nets_fuzz::write_compressed_record("bb_nets", declared, stored);
        TK_MESSAGES messages;
        EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("bb_nets"), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.all()[0].id, 13505u);
        EXPECT_EQ(
            messages.all()[0].text,
            "Design database file \"bb_nets.ddbx\" is corrupted: a record larger than its compressed bytes "
            "can hold");
    }
    EXPECT_TRUE(holds(huge));
    EXPECT_TRUE(holds(good));
}
