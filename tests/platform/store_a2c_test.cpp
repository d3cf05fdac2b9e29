/*
 * Checks that KSYM names are interned per namespace, and that A2C partition text ends up correctly
 * in the A2C_INTERFACE singleton. The reader fixture builds a netlist of one lookup cell and one
 * flip-flop, writes the text to a temporary file and reads it back with a map from stored ids to
 * atom ids. The tests then ask the singleton for mappings and metadata by atom or by port key. The
 * singleton is shared by the whole process, so the fixture destroys it before and after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core_ksym.h"
#include "core_ktl.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"

namespace store_a2c_test {

TEST(KsymSymbols, InterningIsPerNamespaceAndStableAcrossThreads) {
    const KSYM a = KSYM::use(4, "WIRELUT_LOCATION");
    EXPECT_EQ(KSYM::use(4, "WIRELUT_LOCATION"), a);
    EXPECT_NE(KSYM::use(5, "WIRELUT_LOCATION"), a);
    EXPECT_STREQ(a.cname(), "WIRELUT_LOCATION");
    EXPECT_EQ(a.get_namespace(), 4);
    EXPECT_STREQ(KSYM().cname(), "");

    // This has to be asked before use_namespace, which creates the namespace. The name must be one
    // that nothing else in the process uses.
    EXPECT_FALSE(KSYM::has_namespace("ksym_test_space"));
    const KSYM space = KSYM::use_namespace("ksym_test_space");
    EXPECT_TRUE(KSYM::has_namespace("ksym_test_space"));
    EXPECT_EQ(KSYM::create_namespace("ksym_test_space"), space);
    const KSYM p = KSYM::use(space, "top|p");
    EXPECT_EQ(p.get_namespace(), KSYM::get_namespace_number("ksym_test_space"));
    EXPECT_GE(p.get_namespace(), KSYM::FIRST_NAMED_NAMESPACE);

    // Eight threads intern the same 200 names in the same order, so they compete to create each
    // one. The vector has its full size beforehand and each thread writes only its own element, so
    // the results need no lock.
    std::vector<KSYM> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            for (int n = 0; n < 200; ++n)
                KSYM::use(7, "sym" + std::to_string(n));
            seen[i] = KSYM::use(7, "sym42");
        });
    for (std::thread& t : threads)
        t.join();
    for (KSYM s : seen)
        EXPECT_EQ(s, seen[0]);
}

struct A2cPartitionReader : ::testing::Test {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* lut = nullptr;
    CDB_ATOM_NODE* ff = nullptr;
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("store_a2c_test_" + std::to_string(::getpid()) + ".txt");

    void SetUp() override {
        A2C_INTERFACE::destroy_instance();
        lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        ff = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        netlist.add_node(lut);
        netlist.add_node(ff);
    }
    void TearDown() override {
        A2C_INTERFACE::destroy_instance();
        std::filesystem::remove(file);
    }
    // The temporary output stream closes at the end of its statement, so the text is on disk
    // before it is opened for reading. Each call overwrites the text of the call before.
    bool read(const std::string& text, const KTL_HASH_LITE<int, int>& map) {
        std::ofstream(file) << text;
        KTL_ZIFSTREAM in;
        in.open(file.string());
        return a2c_read_ascii_for_partition(netlist, map, in);
    }
};

TEST_F(A2cPartitionReader, StoredIdsAreTranslatedThroughTheAtomIdMap) {
    KTL_HASH_LITE<int, int> map;
    map.set(70, static_cast<int>(lut->get_id()));
    map.set(71, static_cast<int>(ff->get_id()));
    ASSERT_TRUE(
        read("# written by fit\nA2C 1\n"
             "M 70 1 rowclk3\nM 70 1 lab_x1\nM 70 1 rowclk3\n"
             "MI 71 1 0 1 rowclk7\n"
             "PO 70 0 0 4 WIRELUT_LOCATION LAB_X3_Y4_N0 extra\n",
             map));
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    ASSERT_NE(a2c, nullptr);
    // The input names rowclk3, lab_x1, rowclk3: a repeated mapping is kept once, at its first
    // place.
    const std::vector<KSYM> expected{KSYM::use(1, "rowclk3"), KSYM::use(1, "lab_x1")};
    EXPECT_EQ(a2c->get_atom_mapping(lut), expected);
    // The MI record belongs to a port of the flip-flop, so the atom's own mapping stays empty.
    EXPECT_TRUE(a2c->get_atom_mapping(ff).empty());
    A2C_INTERFACE::PORT_KEY clk = A2C_INTERFACE::key_of(ff);
    clk.port_type = 1;
    EXPECT_EQ(a2c->get_atom_mapping(clk), std::vector<KSYM>{KSYM::use(1, "rowclk7")});
    A2C_INTERFACE::PORT_KEY out = A2C_INTERFACE::key_of(lut);
    out.output = true;
    out.port_type = 0;
    const A2C_METADATA* meta = a2c->get_port_metadata(out, KSYM::use(4, "WIRELUT_LOCATION"));
    ASSERT_NE(meta, nullptr);
    // The text after the key runs to the end of the line, spaces included.
    EXPECT_EQ(meta->get_text(), "LAB_X3_Y4_N0 extra");
    EXPECT_EQ(a2c->get_port_metadata(out, KSYM::use(4, "OTHER")), nullptr);
}

TEST_F(A2cPartitionReader, DamagedTextAddsNothing) {
    KTL_HASH_LITE<int, int> map;
    map.set(70, static_cast<int>(lut->get_id()));
    // A legal record comes before most of the bad ones: had it been stored as it was read, the
    // singleton would exist after the failure.
    const std::string header = "A2C 1\nM 70 1 kept\n";
    for (const std::string& bad :
         {std::string("A2C 2\nM 70 1 x\n"), std::string(""), header + "M 71 1 unknown_old_id\n",
          header + "M seventy 1 x\n", header + "MI 70 1\n", header + "Q 70 1 x\n", header + "M 70 1 a b\n",
          header + "PI 70 -3 0 4 K text\n"}) {
        EXPECT_FALSE(read(bad, map)) << bad;
        EXPECT_EQ(A2C_INTERFACE::get_instance(), nullptr) << bad;
    }
    KTL_HASH_LITE<int, int> none;
    EXPECT_FALSE(read("A2C 1\nM 123456 1 x\n", none));
    KTL_ZIFSTREAM closed;
    EXPECT_FALSE(a2c_read_ascii_for_partition(netlist, map, closed));
}

// An empty map means no translation at all, not that every id is unknown.
TEST_F(A2cPartitionReader, WithoutAMapStoredIdsAreTheAtomIds) {
    const std::string text = "A2C 1\nM " + std::to_string(ff->get_id()) + " 1 lab_y\n";
    ASSERT_TRUE(read(text, {}));
    EXPECT_EQ(A2C_INTERFACE::get_instance()->get_atom_mapping(ff), std::vector<KSYM>{KSYM::use(1, "lab_y")});
}

TEST(A2cKeys, BlackBoxPortsAreKeyedByTheirPortIndex) {
    CDB_ATOM_BLACKBOX box;
    // Both ports have the same direction, so only the index can tell their keys apart.
    const int first = box.add_port("a", CDB_PORT_BIDIR);
    const int second = box.add_port("b", CDB_PORT_BIDIR);
    EXPECT_EQ(A2C_INTERFACE::key_of(box.get_iterm_of_port(first)).literal, first);
    EXPECT_EQ(A2C_INTERFACE::key_of(box.get_iterm_of_port(second)).literal, second);
    EXPECT_EQ(A2C_INTERFACE::key_of(box.get_oterm_of_port(second)).literal, second);
}

}  // namespace store_a2c_test
