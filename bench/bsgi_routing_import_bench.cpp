// The routing import on generated routed designs: forests of 200,000 and 800,000 routed edges (one size
// per child process: the bridge's device and configuration-bit views live for a process). A DYGR_DIE_BUILDER
// die of LAB sites with eight BLC ports each and a pool of routing wires; four registers per block chained
// through the design, each register's data input and output mapped (type 1) onto its block's ports; every
// output's port roots a tree of ten wires, the trees dealt round the CRF, BLC and FCD forests. Standard
// output goes to a file. Timed once each, in one run: the routing import (construction and run, its recipe
// and trace account) and a plain pre-order walk of the same three forests that writes the same number of
// bytes with the same number of flushes to the same file, every flush carrying bytes as the account's
// flushed lines do. Goals: import at most 3x the walk, 800K at most
// 4.4x 200K.
//
// The routing flow's borrowed-bit connections: a table of 100,000 nets over 25,000 block uids and 8 ports,
// the borrowers 20,000 blocks of a netlist whose nodes carry the 8 ports (each block borrows 5 ports). The
// table is indexed once; then timed, best of three, in one run: every block's pairs looked up and each
// pair's two netlist ports found and joined in a create-net operation of the block's fresh recipe (every
// lender counted as used: the flow's used-block test, one ordered-set look-up per pair, is left out), and
// one plain pass over the table's nets that builds the same two "<block>:<port>" texts per net.
// Goal: connections at most 3x the plain pass. The recipes' texts, block by block, are checked against
// their recorded digest.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_borrowed_bit_nets_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "devstore_dygr_kdl.h"
#include "fabric/bsgi_routing_fcl_importer.h"
#include "fabric/bsgi_routing_importer.h"
#include "khd_bench_project.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

namespace routing_import_bench {

using bsgi_bench::BENCH_PROXY;
constexpr int k_atoms_per_block = 4;  // one per output port
constexpr int k_edges_per_tree = 10;
constexpr int k_wires = 1000;
const DEV_ELEMENT_ENUM k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
const DEV_ELEMENT_ENUM k_blc_port = static_cast<DEV_ELEMENT_ENUM>(282);
const DEV_ELEMENT_ENUM k_wire = static_cast<DEV_ELEMENT_ENUM>(1931);

using bsgi_bench::lab_name;
const auto port_name = bsgi_bench::lab_port_name;

// Standard output's buffer while timed: the file's, counting bytes and flushes.
class COUNTING_BUF : public std::streambuf {
  public:
    explicit COUNTING_BUF(std::streambuf* file) : m_file(file) {}
    size_t bytes = 0, flushes = 0;

  protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return 0;
        ++bytes;
        return m_file->sputc(static_cast<char>(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        bytes += static_cast<size_t>(n);
        return m_file->sputn(s, n);
    }
    int sync() override {
        ++flushes;
        return m_file->pubsync();
    }

  private:
    std::streambuf* m_file;
};

struct IMPORT_RESULT {
    int atoms = 0;
    size_t edges = 0;
    double import_seconds = 0;
    double walk_seconds = 0;
    size_t bytes = 0, flushes = 0, walk_bytes = 0, walk_flushes = 0, operations = 0;
};

// Pre-order over every tree of the forest; the callback gets each node's value.
template <class VISIT>
void walk_forest(const KGL::FOREST<int, int>& forest, VISIT visit) {
    for (int id = forest.get_first_root(); id != KGL::NONE; id = forest.next_pre_order(id))
        visit(forest.get_value(id));
}

IMPORT_RESULT run_import(int width, int height, const std::string& output_file) {
    IMPORT_RESULT r;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    std::vector<std::vector<unsigned>> ports;
    std::vector<unsigned> wires;
    {
        DYGR_DIE_BUILDER b(width, height);
        std::vector<std::pair<std::string, BLC_PORT_TYPE>> names;
        for (const bool output : {false, true})
            for (int k = 0; k < k_atoms_per_block; ++k)
                names.emplace_back(port_name(output, k), output ? BLC_PORT_TYPE_OUTPUT : BLC_PORT_TYPE_INPUT);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                b.add_site(k_lab, x, y);
        b.add_blc_port_class(k_blc_port, k_lab, names);
        for (unsigned site = 0; site < static_cast<unsigned>(width * height); ++site)
            ports.push_back(b.add_blc_ports(k_blc_port, site));
        for (int w = 0; w < k_wires; ++w)
            wires.push_back(b.add_routing_element(k_wire, w % width, 0, "w" + std::to_string(w)));
        b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
    const DEV_PART_ENUM part = device->get_basic_info()->get_part_enum();
    DBCM_CHIP* dbcm_chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(part);
    bsgi_bench::load_lab_dbcm_data(dbcm_chip, "bsgi_routing_import_bench", width, height, k_atoms_per_block);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            IHC_BLOCK& ihc = dbcm_chip->get_impl()->add_instance(lab_name(x, y))->get_ihc_block();
            for (int k = 0; k < k_atoms_per_block; ++k)
                ihc.add_port(1, port_name(false, k), IHC_PORT::INPUT);
            for (int k = 0; k < k_atoms_per_block; ++k)
                ihc.add_port(2, port_name(true, k), IHC_PORT::OUTPUT);
        }

    auto chip = bsgi_bench::new_chip(part);
    CDB_ATOM_NETLIST* atoms = chip->get_atom_netlist();
    U2B2_PORT_MAP_DB port_maps;
    const DYGR_PLACE_INFO* place = device->get_die_info()->get_dygr_die_info()->get_place_info();
    KGL::FOREST<int, int>* forests[] = {chip->get_crf_re_network(), chip->get_blc_re_network(),
                                        chip->get_fcd_re_network()};
    CDB_ATOM_OTERM* previous = bsgi_bench::add_register_chain(
        *atoms, port_maps, *place, width, height, k_atoms_per_block, [](int a) { return a; },
        [&](size_t block, int a, CDB_ATOM_ITERM*, CDB_ATOM_OTERM*) {
            const unsigned root_gid = ports[block][static_cast<size_t>(k_atoms_per_block + a)];
            KGL::FOREST<int, int>& forest = *forests[r.atoms % 3];
            const int root = forest.add_root(static_cast<int>(DYGR_ROUTE_INFO::get_node_id(root_gid)));
            for (int e = 0; e < k_edges_per_tree; ++e) {
                const unsigned wire =
                    wires[static_cast<size_t>(r.atoms * k_edges_per_tree + e) % wires.size()];
                forest.add_child(root, static_cast<int>(DYGR_ROUTE_INFO::get_node_id(wire)));
                ++r.edges;
            }
            ++r.atoms;
        });
    // The last register drives the first, so that every output fans out.
    cdb_connect(previous, (*atoms->nodes().begin())->get_input_term_by_type(DB_PORT_DATA_IN));
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(dbcm_chip, atoms, &port_maps));
    DYGR_KDL::EMULATOR::install_for_test(std::make_shared<DYGR_KDL::EMULATOR>(1));
    BENCH_PROXY proxy(chip.get());
    BSGI_CDB_BLOCK_MAPPER mapper;

    std::ofstream file(output_file, std::ios::trunc);
    COUNTING_BUF counting(file.rdbuf());
    std::streambuf* const console = std::cout.rdbuf(&counting);
    {
        BSG_NETLIST netlist;
        BSG_RECIPE recipe;
        const auto start = std::chrono::steady_clock::now();
        {
            BSGI_ROUTING_IMPORTER importer(&netlist, &recipe);
            importer.run();
        }
        std::cout << recipe.to_string() << std::flush;
        r.import_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.operations = recipe.get_operations().size();
    }
    r.bytes = counting.bytes;
    r.flushes = counting.flushes;

    // The plain walk: every node of the three forests in pre-order, the same bytes in the same flushes.
    file.close();
    file.open(output_file, std::ios::trunc);
    COUNTING_BUF plain(file.rdbuf());
    std::cout.rdbuf(&plain);
    const size_t nodes = r.edges + static_cast<size_t>(r.atoms);
    const auto start = std::chrono::steady_clock::now();
    size_t visited = 0, written = 0, flushed = 0;
    std::string line;
    for (const KGL::FOREST<int, int>* forest : forests)
        walk_forest(*forest, [&](int value) {
            ++visited;
            // This node's share of the bytes and flushes, spread evenly over the nodes.
            const size_t bytes_due = r.bytes * visited / nodes, flushes_due = r.flushes * visited / nodes;
            line =
                "node " + std::to_string(DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(value))) + "\n";
            line.resize(bytes_due - written, '.');
            // Each flush takes its piece of the node's bytes along, as each flushed line of the account
            // does; the rest follows unflushed.
            const size_t pieces = flushes_due - flushed;
            size_t from = 0;
            for (size_t k = 1; k <= pieces; ++k) {
                const size_t to = line.size() * k / pieces;
                std::cout.write(line.data() + from, static_cast<std::streamsize>(to - from));
                std::cout.flush();
                from = to;
            }
            std::cout.write(line.data() + from, static_cast<std::streamsize>(line.size() - from));
            written = bytes_due;
            flushed = flushes_due;
        });
    r.walk_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.walk_bytes = plain.bytes;
    r.walk_flushes = plain.flushes;
    std::cout.rdbuf(console);
    file.close();
    std::filesystem::remove(output_file);
    return r;
}

}  // namespace routing_import_bench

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

// The routing import of 200K and 800K routed edges against a plain walk of each; false when a size run
// failed.
bool bench_import() {
    using namespace routing_import_bench;
    IMPORT_RESULT small, large;
    const std::string file =
        (std::filesystem::temp_directory_path() / ("bsgi_routing_import_" + std::to_string(::getpid())))
            .string();
    if (!bsgi_bench::run_in_child([&] { return run_import(100, 50, file + "_s"); }, &small) ||
        !bsgi_bench::run_in_child([&] { return run_import(200, 100, file + "_l"); }, &large)) {
        std::printf("a routing import size run failed\n");
        return false;
    }
    for (const IMPORT_RESULT* r : {&small, &large})
        std::printf(
            "%7zu routed edges from %6d outputs: import %.3f s (%zu operations, %zu bytes, %zu flushes), "
            "plain walk "
            "%.3f s (%zu bytes, %zu flushes), import / walk %.2f (goal <= 3)\n",
            r->edges, r->atoms, r->import_seconds, r->operations, r->bytes, r->flushes, r->walk_seconds,
            r->walk_bytes, r->walk_flushes, r->import_seconds / r->walk_seconds);
    std::printf("time ratio 800K/200K: import %.2f (goal <= 4.4), plain walk %.2f (edge ratio %.1f)\n",
                large.import_seconds / small.import_seconds, large.walk_seconds / small.walk_seconds,
                static_cast<double>(large.edges) / small.edges);
    return true;
}

// "connections" as the only argument runs the borrowed-bit row alone.
int main(int argc, char** argv) {
    const bool import_ran = argc == 2 && std::string(argv[1]) == "connections" ? true : bench_import();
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
    BENCH_DIGEST digest;
    const auto connect_all = [&](bool digested) {
        operations = 0;
        for (const std::string& block : blocks) {
            auto recipe = std::make_unique<BSG_RECIPE>();
            for (const auto& [borrow, lend] : processor.get_borrowed_port_pairs(block))
                bsgi_routing_connect_fcl_ports(&netlist, recipe.get(), borrow, lend);
            operations += recipe->get_operations().size();
            if (digested)
                digest.add(recipe->to_string());
        }
    };
    connect_all(true);
    const double connect = best_of_three([&] { connect_all(false); });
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
    bench_goal_at_most("borrowed-bit connections / plain pass", ratio, 3);
    std::printf("borrowed-bit connections digest %016llx\n", static_cast<unsigned long long>(digest.value()));
    if (!bench_digest_matches("borrowed-bit connections", digest.value(), 0x302f60c946eb94f7ull))
        return 1;
    if (operations != k_nets) {
        std::printf("%zu create-nets for %llu nets\n", operations, static_cast<unsigned long long>(k_nets));
        return 1;
    }
    return import_ran ? 0 : 1;
}
