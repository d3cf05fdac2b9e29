/*
 * Checks how blocks and ports written as "block:port[i][j]" are parsed, ordered and looked up. The
 * plain tests cover the text form and the ordering, which decides how ports and blocks sort in a
 * set and which of them count as equal. The netlist test finds a port through the node named after
 * its block. The last test asks the configuration-bit device about block names and turns its port
 * handles back into texts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "cmp_bsg.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "testkit.h"

namespace bsgi_icd_instance_port_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Blocks and ports over the design's configuration-bit device; one test per process.
class BsgiIcdDbcm : public BSGI_BRIDGE_FIXTURE {};

// Passes the ports through a set, so the result shows the order given by their comparison, with
// equal ports merged. The texts are written out anew, so an input without an index comes back with
// [0].
std::vector<std::string> texts_in_order(std::initializer_list<const char*> texts) {
    std::set<BSGI_ICD_INSTANCE_PORT> ports;
    for (const char* text : texts)
        ports.insert(BSGI_ICD_INSTANCE_PORT(text));
    std::vector<std::string> result;
    for (const BSGI_ICD_INSTANCE_PORT& port : ports)
        result.push_back(port.to_string());
    return result;
}

}  // namespace bsgi_icd_instance_port_test

using bsgi_icd_instance_port_test::BsgiIcdDbcm;
using bsgi_icd_instance_port_test::texts_in_order;

// The first colon ends the block name, so later ones stay in the port: "TILE_A:x:y[1]" has port
// "x:y". A port without an index gets the single index 0, parentheses become underscores, and
// indices may be negative. Either side of the colon may be empty. The full text can therefore
// differ from the input, as "TILE_A:clk" becomes "TILE_A:clk[0]".
TEST(BsgiIcdInstancePort, TextsParseIntoBlockPortAndIndices) {
    const struct {
        const char* text;
        const char* block;
        const char* port;
        std::vector<int> indices;
        const char* indexed;
        const char* full;
    } cases[] = {
        {"TILE_A:datain[3]", "TILE_A", "datain", {3}, "datain[3]", "TILE_A:datain[3]"},
        {"TILE_A:data[2][5]", "TILE_A", "data", {2, 5}, "data[2][5]", "TILE_A:data[2][5]"},
        {"TILE_A:clk", "TILE_A", "clk", {0}, "clk[0]", "TILE_A:clk[0]"},
        {"TILE_A:x:y[1]", "TILE_A", "x:y", {1}, "x:y[1]", "TILE_A:x:y[1]"},
        {"TILE_A:d[-4]", "TILE_A", "d", {-4}, "d[-4]", "TILE_A:d[-4]"},
        {"TILE_A:pad(n)", "TILE_A", "pad_n_", {0}, "pad_n_[0]", "TILE_A:pad_n_[0]"},
        {":p[1]", "", "p", {1}, "p[1]", ":p[1]"},
        {"TILE_A:", "TILE_A", "", {0}, "[0]", "TILE_A:[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const BSGI_ICD_INSTANCE_PORT port(c.text);
        EXPECT_EQ(port.get_block_name(), c.block);
        EXPECT_EQ(port.get_port_name(), c.port);
        EXPECT_EQ(port.get_bus_indices(), c.indices);
        EXPECT_EQ(port.get_indexed_name(), c.indexed);
        EXPECT_EQ(port.to_string(), c.full);
        EXPECT_EQ(port.get_block_instance().get_name(), c.block);
    }
    // The colon is required even when the rest looks like a port, as in "data[1]". At most two
    // closing brackets are accepted, which limits a port to two indices.
    for (const char* text : {"TILE_A", "", "data[1]"})
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ICD_INSTANCE_PORT port(text)), "colon_pos != std::string::npos")
            << text;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ICD_INSTANCE_PORT port("T:a[1]]]")), "no_of_closing_brackets <= 2");
}

TEST(BsgiIcdInstancePort, PortsOrderByIndicesThenPortThenBlock) {
    // In the first pair index 0 beats index 1 although port a sorts before z. With equal indices
    // and ports the block decides, and in the third pair port p wins over q although its block B
    // sorts after A.
    EXPECT_EQ(texts_in_order({"B:a[1]", "A:z[0]"}), (std::vector<std::string>{"A:z[0]", "B:a[1]"}));
    EXPECT_EQ(texts_in_order({"B:p[0]", "A:p[0]"}), (std::vector<std::string>{"A:p[0]", "B:p[0]"}));
    EXPECT_EQ(texts_in_order({"A:q[0]", "B:p[0]"}), (std::vector<std::string>{"B:p[0]", "A:q[0]"}));
    // A proper prefix of the indices first, signed indices, names byte by byte.
    EXPECT_EQ(texts_in_order({"A:p[1][0]", "A:p[1]", "A:p[-1]", "A:p[0][7]"}),
              (std::vector<std::string>{"A:p[-1]", "A:p[0][7]", "A:p[1]", "A:p[1][0]"}));
    // Bytes compare as unsigned: B is 0x42, a is 0x61, and 0xc3 comes last. As a signed char, 0xc3
    // would be negative and come first.
    EXPECT_EQ(texts_in_order({"a:p[0]", "B:p[0]", "\xc3:p[0]"}),
              (std::vector<std::string>{"B:p[0]", "a:p[0]", "\xc3:p[0]"}));
    // One entry per equal port.
    EXPECT_EQ(texts_in_order({"A:p", "A:p[0]"}), std::vector<std::string>{"A:p[0]"});
}

// Null is decided by the exact name "(NULL)", which is also the name of a default-constructed
// block. An empty name and the lower-case spelling are not null.
TEST(BsgiIcdBlockInstance, NullBlocksAndByteWiseOrder) {
    const struct {
        BSGI_ICD_BLOCK_INSTANCE block;
        bool null;
    } cases[] = {
        {BSGI_ICD_BLOCK_INSTANCE(), true},
        {BSGI_ICD_BLOCK_INSTANCE("(NULL)"), true},
        {BSGI_ICD_BLOCK_INSTANCE("(null)"), false},
        {BSGI_ICD_BLOCK_INSTANCE(""), false},
        {BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.block.is_null(), c.null) << c.block.get_name();
    EXPECT_EQ(BSGI_ICD_BLOCK_INSTANCE().get_name(), "(NULL)");
    std::vector<std::string> order;
    for (const BSGI_ICD_BLOCK_INSTANCE& block :
         std::set<BSGI_ICD_BLOCK_INSTANCE>{BSGI_ICD_BLOCK_INSTANCE("ab"), BSGI_ICD_BLOCK_INSTANCE("a"),
                                           BSGI_ICD_BLOCK_INSTANCE("\xc3"), BSGI_ICD_BLOCK_INSTANCE("B")})
        order.push_back(block.get_name());
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "\xc3"}));
}

TEST(BsgiIcdInstancePort, NetlistPortOfTheBlocksNode) {
    BSG_NETLIST netlist;
    BSG_NODE* node = netlist.create_node_if_needed("TILE_A").node;
    auto* port = new BSG_PORT(node, "data", BSG_END_POINT::INPUT, {2, 5});
    node->add_port(port);
    EXPECT_EQ(BSGI_ICD_INSTANCE_PORT("TILE_A:data[2][5]").lookup_bsg_port(&netlist), port);
    // All indices have to match, so [2] does not find the port with {2, 5}. A missing port or node
    // gives a null pointer and no error.
    EXPECT_EQ(BSGI_ICD_INSTANCE_PORT("TILE_A:data[2]").lookup_bsg_port(&netlist), nullptr);
    EXPECT_EQ(BSGI_ICD_INSTANCE_PORT("TILE_B:data[2][5]").lookup_bsg_port(&netlist), nullptr);  // no node
}

TEST_F(BsgiIcdDbcm, BlocksAndPortsOfTheConfigurationBitDevice) {
    const struct {
        const char* name;
        const char* type;
        bool exists;
        bool valid;
    } blocks[] = {
        {"LAB_X0_Y0_N0", "la_lab", true, false},
        {"LAB_X0_Y1_N0", "la_lab", true, true},
        {"NO_SUCH_BLOCK", "", false, false},
        {"", "", false, false},
        {"(NULL)", "", false, false},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        const BSGI_ICD_BLOCK_INSTANCE block(b.name);
        EXPECT_EQ(block.get_block_type(), b.type);
        EXPECT_EQ(block.exists_in_dbcm(), b.exists);
        EXPECT_EQ(block.is_valid_dbcm_block(), b.valid);
    }

    const DBCM_DEVICE* device = dbcm_chip()->get_device();
    const DBCM_PORT_HANDLE lab_input = device->find_port(dbcm_symbol("LAB_X0_Y0_N0"), "i0.0");
    // Stops the test here if the port is not found, because its index is used as a handle below.
    ASSERT_TRUE(lab_input.is_valid());
    const struct {
        const char* what;
        uint64_t handle;
        const char* text;
    } ports[] = {
        {"a port of its block's tree node", static_cast<uint64_t>(lab_input.index), "LAB_X0_Y0_N0:i0.0[0]"},
        {"no port: tree index -1", 1000, ":[0]"},
        {"past the device's range", uint64_t{1} << 32, ":[0]"},
    };
    // A handle that leads to no port gives an empty block and port, written ":[0]", and no error.
    // The last handle is 2^32, whose low 32 bits are zero, so narrowing it would turn it into
    // handle 0.
    for (const auto& p : ports) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(BSGI_ICD_INSTANCE_PORT(p.handle).to_string(), p.text);
    }
}
