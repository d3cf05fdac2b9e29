// The routing flow's borrowed-bit connections: a table of 100,000 nets over 25,000 block uids and 8 ports,
// the borrowers 20,000 blocks of a netlist whose nodes carry the 8 ports (each block borrows 5 ports). The
// table is indexed once; then timed, best of three, in one run: every block's pairs looked up and each
// pair's two netlist ports found and joined in a create-net operation of the block's fresh recipe (every
// lender counted as used: the flow's used-block test, one ordered-set look-up per pair, is left out), and
// one plain pass over the table's nets that builds the same two "<block>:<port>" texts per net.
// Goal: connections at most 3x the plain pass.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bsgi_borrowed_bit_nets_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_routing_fcl_importer.h"
#include "khd_bench_project.h"

namespace {

constexpr uint64_t k_blocks = 20000;
constexpr uint64_t k_uids = 25000;
constexpr uint64_t k_nets = 100000;
const char* const k_ports[] = {"i0.0", "i1.0", "i2.0", "i3.0", "o0.0", "o1.0", "o2.0", "o3.0"};

std::string block_name(uint64_t i) {
    return "LAB_X" + std::to_string(i % 200) + "_Y" + std::to_string(i / 200) + "_N0";
}

BSGI_BORROWED_BIT_NETS* make_table() {
    auto table = std::make_unique<BSGI_BORROWED_BIT_NETS>();
    for (uint64_t i = 0; i < k_uids; ++i)
        table->add_uid(KSYM::use(0, block_name(i)));
    for (const char* port : k_ports)
        table->add_port(port);
    for (uint64_t n = 0; n < k_nets; ++n)
        table->add_net(n % k_blocks, n / k_blocks, (n * 7 + 1) % k_uids, 4 + n % 4);
    return table.release();
}

}  // namespace

int main() {
    BSG_NETLIST netlist;
    for (uint64_t i = 0; i < k_uids; ++i) {
        BSG_NODE* node = netlist.create_node_if_needed(block_name(i)).node;
        for (const char* port : k_ports)
            node->add_port(new BSG_PORT(node, port, BSG_END_POINT::INPUT, {0}));
    }
    const BSGI_ROUTING_FCL_PROCESSOR processor(make_table(), "bench");
    const BSGI_BORROWED_BIT_NETS& table = *processor.get_bb_nets();
    std::vector<std::string> blocks;
    for (uint64_t i = 0; i < k_blocks; ++i)
        blocks.push_back(block_name(i));

    size_t operations = 0;
    const double connect = best_of_three([&] {
        operations = 0;
        for (const std::string& block : blocks) {
            auto recipe = std::make_unique<BSG_RECIPE>();
            for (const auto& [borrow, lend] : processor.get_borrowed_port_pairs(block))
                bsgi_routing_connect_fcl_ports(&netlist, recipe.get(), borrow, lend);
            operations += recipe->get_operations().size();
        }
    });
    size_t characters = 0;
    const double plain = best_of_three([&] {
        characters = 0;
        for (uint64_t n = 0; n < table.get_num_nets(); ++n) {
            const std::string borrow = std::string(table.get_uid(table.get_borrower(n)).cname()) + ":" +
                                       table.get_port(table.get_borrower_port(n));
            const std::string lend = std::string(table.get_uid(table.get_lender(n)).cname()) + ":" +
                                     table.get_port(table.get_lender_port(n));
            characters += borrow.size() + lend.size();
        }
    });
    const double ratio = connect / plain;
    std::printf(
        "borrowed-bit connections of %llu blocks over %llu nets: %zu create-nets, connections %.4f s, plain "
        "pass "
        "over the nets %.4f s (%zu characters), ratio %.2f (goal <= 3)\n",
        static_cast<unsigned long long>(k_blocks), static_cast<unsigned long long>(k_nets), operations,
        connect, plain, characters, ratio);
    return operations == k_nets && ratio <= 3.0 ? 0 : 1;
}
