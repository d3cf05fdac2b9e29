// Borrowed-bit connections: the device's table file, its look-ups and the nets of the routing flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "fabric/bsgi_routing_fcl_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_dev_data.h"
#include "testkit.h"

namespace bsgi_routing_fcl_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using PAIRS = std::vector<BSGI_ROUTING_FCL_PROCESSOR::PORT_PAIR>;

// A net by the indices of its borrower, borrower port, lender and lender port.
struct NET {
    uint64_t borrower, borrower_port, lender, lender_port;
};

BSGI_BORROWED_BIT_NETS* make_table(const std::vector<std::string>& uids,
                                   const std::vector<std::string>& ports, const std::vector<NET>& nets) {
    auto table = std::make_unique<BSGI_BORROWED_BIT_NETS>();
    for (const std::string& uid : uids)
        table->add_uid(KSYM::use(0, uid));
    for (const std::string& port : ports)
        table->add_port(port);
    for (const NET& net : nets)
        table->add_net(net.borrower, net.borrower_port, net.lender, net.lender_port);
    return table.release();
}

PAIRS sorted(PAIRS pairs) {
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool has_debug(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "BSGI" && line.level == 2 && line.text == text)
            return true;
    return false;
}

// The bridge's project over the small design, a folder of its own as the unshipped device data and
// no processor of the process left behind.
class BsgiBorrowedBitConnections : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        m_data = (std::filesystem::current_path() / "unshipped").string() + "/";
        gen_set_unshipped_data_fullpath(m_data);
        BSGI_FLOW_TRACKER::get_instance().reset();
        msg_clear_debug_lines();
    }
    void TearDown() override {
        delete s_bsgi_routing_fcl_processor;
        s_bsgi_routing_fcl_processor = nullptr;
        gen_set_unshipped_data_fullpath("");
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    std::string device_file() const {
        return m_data + "devinfo/10nm/bcm_sim_fcd/vt6/ddb_bsgi_borrowed_bit_nets";
    }
    void write_device_file(BSGI_BORROWED_BIT_NETS* table) const {
        std::unique_ptr<BSGI_BORROWED_BIT_NETS> owned(table);
        std::filesystem::create_directories(std::filesystem::path(device_file()).parent_path());
        owned->write_to_file(device_file());
    }

    // A netlist with nodes of the blocks, each with the ports bb_in[0..1] and bb_out[0..1].
    static void add_block_nodes(BSG_NETLIST& netlist, const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) {
            BSG_NODE* node = netlist.create_node_if_needed(block).node;
            for (const char* name : {"bb_in", "bb_out"})
                for (int index : {0, 1})
                    node->add_port(new BSG_PORT(node, name, BSG_END_POINT::INPUT, {index}));
        }
    }

    // The flow's blocks: those given as single-instance flows.
    static void map_blocks(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks)
            BSGI_FLOW_TRACKER::get_instance().add_flow("instance:" + block);
    }

    // The recipe of the block's borrowed bits, as text.
    static std::string connect(BSG_NETLIST& netlist, const std::string& block) {
        BSG_RECIPE recipe;
        bsgi_routing_connect_block_borrowed_bits(&netlist, &recipe, BSGI_ICD_BLOCK_INSTANCE(block));
        return recipe.to_string();
    }

    std::string m_data;
};

TEST_F(BsgiBorrowedBitConnections, TheFileOfTheDeviceAndItsLoadingLine) {
    EXPECT_EQ(BSGI_ROUTING_FCL_PROCESSOR::get_bb_nets_path(), device_file());
    gen_set_unshipped_data_fullpath(m_data + "a\"b&c");
    EXPECT_EQ(BSGI_ROUTING_FCL_PROCESSOR::get_bb_nets_path(),
              m_data + "a\"b&c/devinfo/10nm/bcm_sim_fcd/vt6/ddb_bsgi_borrowed_bit_nets");
    TK_MESSAGES messages;
    testing::internal::CaptureStdout();
    const BSGI_ROUTING_FCL_PROCESSOR missing;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Loading borrowed bit nets file: \"" + m_data +
                  "a&\"b&&c/devinfo/10nm/bcm_sim_fcd/vt6/ddb_bsgi_borrowed_bit_nets\"\n");
    EXPECT_EQ(messages.size(), 0u) << "a missing file is no error";
    EXPECT_FALSE(missing.has_bb_nets());
    EXPECT_EQ(missing.get_bb_nets(), nullptr);
    EXPECT_TRUE(missing.get_borrowed_port_pairs("A").empty());

    gen_set_unshipped_data_fullpath(m_data);
    write_device_file(make_table({"A", "B"}, {"bb_in[0]", "bb_out[0]"}, {{0, 0, 1, 1}}));
    testing::internal::CaptureStdout();
    const BSGI_ROUTING_FCL_PROCESSOR read;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read.has_bb_nets());
    EXPECT_EQ(read.get_borrowed_port_pairs("A"), (PAIRS{{"A:bb_in[0]", "B:bb_out[0]"}}));
}

// Per block, the first net of each borrowed port, to blocks of any kind; names are those of the table.
TEST_F(BsgiBorrowedBitConnections, PairsOfABlockFromTheTable) {
    const BSGI_ROUTING_FCL_PROCESSOR processor(
        make_table({"A", "B", "C", "D"}, {"bb_in[0]", "bb_in[1]", "bb_out[0]", "bb_out[1]"},
                   {{0, 0, 1, 2}, {0, 1, 2, 2}, {3, 0, 1, 2}, {0, 0, 3, 3}, {3, 1, 3, 3}}),
        "table");
    EXPECT_EQ(sorted(processor.get_borrowed_port_pairs("A")),
              (PAIRS{{"A:bb_in[0]", "B:bb_out[0]"}, {"A:bb_in[1]", "C:bb_out[0]"}}));
    EXPECT_EQ(sorted(processor.get_borrowed_port_pairs("D")),
              (PAIRS{{"D:bb_in[0]", "B:bb_out[0]"}, {"D:bb_in[1]", "D:bb_out[1]"}}));
    EXPECT_TRUE(processor.get_borrowed_port_pairs("B").empty()) << "a lender that borrows nothing";
    EXPECT_TRUE(processor.get_borrowed_port_pairs("E").empty()) << "a block not in the table";
    EXPECT_TRUE(processor.get_borrowed_port_pairs("").empty());

    const BSGI_ROUTING_FCL_PROCESSOR none(nullptr, "none");
    EXPECT_FALSE(none.has_bb_nets());
    EXPECT_TRUE(none.get_borrowed_port_pairs("A").empty());
}

// A name given twice keeps its first index; a net through the later one has no name to give.
TEST_F(BsgiBorrowedBitConnections, ANetThroughARepeatedNamesLaterIndexIsAnInternalError) {
    const struct {
        std::vector<std::string> uids, ports;
        NET net;
        const char* error;
    } cases[] = {
        {{"A", "B", "B"}, {"p[0]", "q[0]"}, {0, 0, 2, 1}, "lend_block_it != m_block_uids.right.end()"},
        {{"A", "B"}, {"p[0]", "q[0]", "p[0]"}, {0, 2, 1, 1}, "borrow_port_it != m_port_names.right.end()"},
        {{"A", "B"}, {"p[0]", "q[0]", "q[0]"}, {0, 0, 1, 2}, "lend_port_it != m_port_names.right.end()"},
    };
    for (const auto& c : cases) {
        const BSGI_ROUTING_FCL_PROCESSOR processor(make_table(c.uids, c.ports, {c.net}), "table");
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(processor.get_borrowed_port_pairs("A")), c.error);
    }
    // The borrower's later index is never asked for: its name leads to the first.
    const BSGI_ROUTING_FCL_PROCESSOR later(make_table({"A", "B", "A"}, {"p[0]"}, {{2, 0, 1, 0}}), "table");
    EXPECT_TRUE(later.get_borrowed_port_pairs("A").empty());
}

// A table whose indices leave their lists is dropped whole, whether read from bytes or handed over.
TEST_F(BsgiBorrowedBitConnections, ATableWithIndicesOutsideItsListsIsDropped) {
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> good(
        make_table({"LAB_X0_Y0_N0", "LAB_X0_Y1_N0"}, {"bb_in[0]", "bb_in[1]", "bb_out[0]"}, {{0, 1, 1, 2}}));
    PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> out;
    *good << out;
    const std::string bytes = out.data();
    const size_t borrowers = 109;  // the count of the first index collection
    std::vector<std::string> damaged;
    // Each of the four indices one past its list, and one beyond 32 bits.
    for (const auto& [offset, value] : {std::pair<size_t, uint64_t>{borrowers + 8, 2},
                                        {borrowers + 28, 3},
                                        {borrowers + 48, 2},
                                        {borrowers + 68, 3},
                                        {borrowers + 8, 0x100000000ull}}) {
        std::string bad = bytes;
        uint64_t stored = 9;
        std::memcpy(&stored, bad.data() + offset, 8);
        ASSERT_LE(stored, 2u);
        std::memcpy(bad.data() + offset, &value, 8);
        damaged.push_back(bad);
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> in(PDB_SEGMENT(damaged[k], "damaged"));
        auto table = std::make_unique<BSGI_BORROWED_BIT_NETS>();
        *table << in;
        msg_clear_debug_lines();
        const BSGI_ROUTING_FCL_PROCESSOR processor(table.release(), "damaged");
        EXPECT_FALSE(processor.has_bb_nets());
        EXPECT_EQ(processor.get_bb_nets(), nullptr);
        EXPECT_TRUE(has_debug("Borrowed bit nets file damaged has indices out of range"));
        EXPECT_TRUE(processor.get_borrowed_port_pairs("LAB_X0_Y0_N0").empty());
    }

    // The same bytes as the device's file: the loader refuses them with the archive's message.
    std::filesystem::create_directories(std::filesystem::path(device_file()).parent_path());
    {
        PDB_ARCHIVE archive(device_file());
        pdb_write_ptr<std::string>(
            archive, "", PDB_DDB_SEG_BASE::extension(),
            [](PDB_SEGMENT& segment, const std::string& raw) { segment.write_bytes(raw.data(), raw.size()); },
            &damaged[0], 0, 7, 0);
        archive.close();
    }
    TK_MESSAGES messages;
    testing::internal::CaptureStdout();
    const BSGI_ROUTING_FCL_PROCESSOR from_file;
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(from_file.has_bb_nets());
    EXPECT_EQ(messages.size(), 1u);
}

// The routing flow's connections: without the file none; with it used lenders only, one net per borrowed
// port; the file read once per processor. (The bridge's project opens once per process.)
TEST_F(BsgiBorrowedBitConnections, NetsOfEachBlockToTheUsedLenders) {
    map_blocks({"A", "B", "D"});
    bsgi_init_project();
    BSGI_CDB_BLOCK_MAPPER mapper;
    BSG_NETLIST netlist;
    add_block_nodes(netlist, {"A", "B", "D"});
    const std::string loading = "Loading borrowed bit nets file: \"" + device_file() + "\"\n";
    {
        TK_MESSAGES messages;
        testing::internal::CaptureStdout();
        EXPECT_EQ(connect(netlist, "A"), "");
        EXPECT_EQ(connect(netlist, "B"), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), loading);
        EXPECT_EQ(messages.size(), 0u);
        ASSERT_NE(s_bsgi_routing_fcl_processor, nullptr);
        EXPECT_FALSE(s_bsgi_routing_fcl_processor->has_bb_nets());
        // Kept for the process: a file written now is not read.
        write_device_file(make_table({"A", "B"}, {"bb_in[0]"}, {{0, 0, 1, 0}}));
        testing::internal::CaptureStdout();
        EXPECT_EQ(connect(netlist, "A"), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }

    delete s_bsgi_routing_fcl_processor;
    s_bsgi_routing_fcl_processor = nullptr;
    write_device_file(make_table({"A", "B", "C", "D"}, {"bb_in[0]", "bb_in[1]", "bb_out[0]", "bb_out[1]"},
                                 {{0, 0, 1, 2}, {0, 1, 2, 2}, {3, 0, 1, 2}, {0, 0, 3, 3}}));
    testing::internal::CaptureStdout();
    // C, the lender of A's second port, is not used: only the first pair of A is made.
    EXPECT_EQ(connect(netlist, "A"), "BSG_CREATE_NET_OP A:bb_in[0] B:bb_out[0]\n");
    EXPECT_EQ(connect(netlist, "B"), "");
    EXPECT_EQ(connect(netlist, "D"), "BSG_CREATE_NET_OP D:bb_in[0] B:bb_out[0]\n");
    EXPECT_EQ(connect(netlist, "E"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), loading);
    EXPECT_EQ(netlist.get_num_nets(), 0u) << "the nets are recipe operations, not applied";
}

TEST_F(BsgiBorrowedBitConnections, APairWithoutItsNetlistPortIsAnInternalError) {
    BSG_NETLIST netlist;
    add_block_nodes(netlist, {"A", "B"});
    const struct {
        const char *borrow, *lend, *error;
    } cases[] = {
        {"A:bb_in[2]", "B:bb_out[0]", "Failed to find FCL port: A:bb_in[2]!"},
        {"A:bb_in[0]", "C:bb_out[0]", "Failed to find FCL port: C:bb_out[0]!"},
        {"X:bb_in[0]", "B:nope[0]", "Failed to find FCL port: X:bb_in[0]!"},
        {"A:bb_in[0]", "B:bb_out[1][0]", "Failed to find FCL port: B:bb_out[1][0]!"},
    };
    BSG_RECIPE recipe;
    for (const auto& c : cases)
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_routing_connect_fcl_ports(&netlist, &recipe, c.borrow, c.lend)),
                  c.error);
    EXPECT_TRUE(recipe.get_operations().empty());
    bsgi_routing_connect_fcl_ports(&netlist, &recipe, "A:bb_in[1]", "B:bb_out");
    EXPECT_EQ(recipe.to_string(), "BSG_CREATE_NET_OP A:bb_in[1] B:bb_out[0]\n");
}

// The table the sample's device ships: a net between two LABs the sample uses, and one whose lender
// it does not use.
TEST_F(BsgiBorrowedBitConnections, TheSampleDevicesShippedTable) {
    gen_set_unshipped_data_fullpath("");
    testing::internal::CaptureStdout();
    const BSGI_ROUTING_FCL_PROCESSOR processor;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(processor.has_bb_nets());
    const BSGI_BORROWED_BIT_NETS& table = *processor.get_bb_nets();
    EXPECT_TRUE(table.is_frozen());
    EXPECT_EQ(table.get_num_nets(), 2u);
    EXPECT_EQ(processor.get_borrowed_port_pairs("ALM_X1_Y1_N1"),
              (PAIRS{{"ALM_X1_Y1_N1:i12.0", "ALM_X1_Y2_N1:i8.0"}}));
    EXPECT_EQ(processor.get_borrowed_port_pairs("ALM_X0_Y4_N1"),
              (PAIRS{{"ALM_X0_Y4_N1:i7.0", "LAB_X0_Y0_N0:o0.0"}}));
    EXPECT_TRUE(processor.get_borrowed_port_pairs("ALM_X1_Y2_N1").empty());
}

}  // namespace bsgi_routing_fcl_importer_test

// The family's folder and the base device, each a device of its own process.
TEST(BsgiBorrowedBitDevices, AFamilyWithoutAFolderStopsBeforeAnyFile) {
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(8)));
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  bsgi_routing_connect_block_borrowed_bits(&netlist, &recipe, BSGI_ICD_BLOCK_INSTANCE("A"))),
              "l_family_to_string_map.find( family ) != l_family_to_string_map.end()");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s_bsgi_routing_fcl_processor, nullptr);
}

TEST(BsgiBorrowedBitDevices, TheBaseDeviceOfAFamily48Device) {
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(2)));
    gen_set_unshipped_data_fullpath("/data/not_shipped");
    EXPECT_EQ(BSGI_ROUTING_FCL_PROCESSOR::get_bb_nets_path(),
              "/data/not_shipped/devinfo/14nm/bcm_sim_fcd/bk1_mini/ddb_bsgi_borrowed_bit_nets");
    gen_set_unshipped_data_fullpath("");
    EXPECT_EQ(l_family_to_string_map.size(), 2u);
}
