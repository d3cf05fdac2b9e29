// The routing-information dump over generated designs whose three networks hold 1M and 5M nodes in
// total: trees of 2 to 40 nodes, every other tree stitched at a leaf into a tree of the next network,
// each unstitched tree driven by a placed atom whose output port is the tree's root. Each dump (format
// 0, no bits) is timed against a plain walk in the same run: every node of the three forests in
// pre-order written as its decimal GID to the same kind of file, flushed at every tree and every branch
// as the dump flushes at every record and every branch. Goals: the dump within 3x the walk, and 5M / 1M
// within 5.5.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "dump/asm_asmre_dumper.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr auto FAMILY = static_cast<DEV_FAMILY_ENUM>(48);
constexpr auto LAB = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr auto WIRE = static_cast<DEV_ELEMENT_ENUM>(283);

struct DESIGN {
    std::unique_ptr<CDB_CHIP_DB_ENTRY> chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "bench");
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = std::make_unique<CDB_ATOM_NETLIST>();
    size_t nodes = 0;
    size_t records = 0;
};

// Builds the die (one routing element per network node) and the design on the current device.
std::unique_ptr<DESIGN> build(size_t total_nodes) {
    auto design = std::make_unique<DESIGN>();
    std::mt19937 random(7);
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<double>(total_nodes / 10)));
    DYGR_DIE_BUILDER builder(side, side);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            builder.add_site(LAB, x, y);
    builder.reserve_routing(total_nodes);
    KGL::FOREST<int, int>* networks[] = {design->chip->get_crf_re_network(),
                                         design->chip->get_blc_re_network(),
                                         design->chip->get_fcd_re_network()};
    // Trees per network in turn; a stitched tree's leaf takes the root element of the next network's
    // next tree, which then has no atom of its own.
    struct TREE {
        int network;
        std::vector<unsigned> gids;  // pre-order
        std::vector<int> parents;    // index in gids, -1 for the root
    };
    std::vector<TREE> trees;
    size_t made = 0;
    int element = 0;
    while (made < total_nodes) {
        TREE tree;
        tree.network = static_cast<int>(trees.size() % 3);
        const int size = 2 + static_cast<int>(random() % 39);
        for (int i = 0; i < size; ++i) {
            const int x = element % side;
            const int y = (element / side) % side;
            ++element;
            tree.gids.push_back(builder.add_routing_element(WIRE, x, y));
            tree.parents.push_back(i == 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(i)));
        }
        made += tree.gids.size();
        trees.push_back(std::move(tree));
    }
    std::vector<bool> stitched_into(trees.size(), false);
    unsigned site = 0;
    for (size_t t = 0; t < trees.size(); ++t) {
        TREE& tree = trees[t];
        // Every other tree continues at its last node into the next tree (of the next network).
        if (t % 2 == 0 && t + 1 < trees.size()) {
            tree.gids.back() = trees[t + 1].gids.front();
            stitched_into[t + 1] = true;
        }
        KGL::FOREST<int, int>& network = *networks[tree.network];
        std::vector<int> index(tree.gids.size());
        for (size_t i = 0; i < tree.gids.size(); ++i) {
            const int value = static_cast<int>(DYGR_ROUTE_INFO::get_node_id(tree.gids[i]));
            index[i] = tree.parents[i] < 0 ? network.add_root(value)
                                           : network.add_child(index[tree.parents[i]], value);
        }
        if (stitched_into[t])
            continue;
        const unsigned block = site++ % static_cast<unsigned>(side * side);
        builder.add_atom_port(block, DB_PORT_COMBOUT, 0, tree.gids.front());
        CDB_ATOM_NODE* source = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_NODE* sink = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        for (CDB_ATOM_NODE* atom : {source, sink}) {
            atom->set_instance_name(
                design->ns->create_instance_name_from_path((atom == source ? "s" : "d") + std::to_string(t)));
            atom->get_output_term(0)->set_instance_name(atom->get_instance_name());
            atom->set_location(LAB, block);
            design->netlist->add_node(atom);
        }
        cdb_connect(source->get_output_term(0), sink->get_input_term(0));
        ++design->records;
    }
    design->nodes = made;
    builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    return design;
}

// Every node of the three forests in pre-order as its decimal GID, flushed at every tree and branch.
void plain_walk(const DESIGN& design, const std::string& path) {
    std::ofstream out(path, std::ios::trunc);
    for (const KGL::FOREST<int, int>* network :
         {design.chip->get_crf_re_network(), design.chip->get_blc_re_network(),
          design.chip->get_fcd_re_network()})
        for (int node = network->get_first_root(); node != KGL::NONE; node = network->next_pre_order(node)) {
            out << DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(network->get_value(node)));
            // The dump flushes at every record and at every branch: a node that is not its parent's
            // first child.
            const int parent = network->get_parent(node);
            if (parent == KGL::NONE || network->get_first_child(parent) != node)
                out << "\n" << std::flush;
            else
                out << " ";
        }
}

}  // namespace

int main() {
    if (!DMGR_UTILITY::create_typical_device(FAMILY)) {
        std::printf("no device of family %d\n", static_cast<int>(FAMILY));
        return 1;
    }
    U2B2_PORT_MAP_DB port_maps;
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_or_create_instance();
    if (manager == nullptr || manager->get_chip(0) == nullptr) {
        std::printf("no configuration-bit chip for the device\n");
        return 1;
    }
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(manager->get_chip(0), nullptr, &port_maps));
    const std::string folder = std::filesystem::current_path().string();
    double dump_seconds[2] = {0, 0};
    int run = 0;
    for (size_t total : {size_t{1000000}, size_t{5000000}}) {
        std::unique_ptr<DESIGN> design = build(total);
        const std::string walk_path = folder + "/asmre_bench_walk.txt";
        const double walk = best_of_three([&] { plain_walk(*design, walk_path); });
        const double dump = best_of_three([&] {
            const std::string base = folder + "/asmre_bench";
            std::filesystem::remove(base + ".asmre");
            ASM_ASMRE_DUMPER dumper(design->chip.get(), 0);
            dumper.set_output_location(FIO_PATH(base), FIO_PATH(""));
            dumper.set_mode(0, 0);
            dumper.dump(design->netlist.get());
        });
        dump_seconds[run++] = dump;
        std::printf("%zu nodes, %zu records: dump %.3f s, plain walk %.3f s, dump / walk %.2f (goal <= 3)\n",
                    design->nodes, design->records, dump, walk, dump / walk);
        bench_goal_at_most((std::to_string(design->nodes) + " nodes: dump / walk").c_str(), dump / walk, 3);
        std::filesystem::remove(walk_path);
        std::filesystem::remove(folder + "/asmre_bench.asmre");
    }
    std::printf("dump 5M / 1M: %.2f (goal <= 5.5)\n", dump_seconds[1] / dump_seconds[0]);
    bench_goal_at_most("dump time, 5x the nodes", dump_seconds[1] / dump_seconds[0], 5.5);
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    DMGR_UTILITY::destroy_device();
    return 0;
}
