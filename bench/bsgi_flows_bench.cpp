// The listed flows of the bitstream-generator bridge on generated devices and designs of 20,000 and
// 100,000 blocks: each block a LAB site with an intent instance of 8 ports (i0.0-i3.0, o0.0-o3.0), four
// registers per block chained through the design, each register's data input and output mapped (type 1)
// onto its block's ports; BLC, CRF and FCD trees from each block's outputs to its neighbour's inputs.
// One size per child process (the bridge's device and configuration-bit views live for a process).
// Timed, best of three: the listed flows over all blocks (standard output sent to /dev/null), the
// routing-element network proxy's construction, and a plain walk that turns every node of the three
// forests into its GID and visits every term of every atom. The recipes of the last run are checked
// against the digest of the recipes the flows made when it was recorded.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "bsgi_flows_sys.h"
#include "bsgi_import_sys.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_bench_project.h"
#include "netlist/bsgi_re_network_proxy.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

namespace {

using bsgi_bench::BENCH_PROXY;
constexpr int k_atoms_per_block = 4;
constexpr uint64_t k_recorded_small = 0x8cd4ccb3f413df44ull;
constexpr uint64_t k_recorded_large = 0xc400674e16f6ab1dull;
constexpr int k_ports = 4;  // inputs and outputs each

DEV_ELEMENT_ENUM T(int value) {
    return static_cast<DEV_ELEMENT_ENUM>(value);
}

struct RESULT {
    int blocks = 0;
    double flows_seconds = 0;
    double walk_seconds = 0;
    double network_seconds = 0;
    size_t recipes = 0;
    size_t walked = 0;
    uint64_t digest = 0;
};

// The recipes' texts in order.
uint64_t recipes_digest(const BSG_NETLIST& netlist) {
    BENCH_DIGEST digest;
    for (size_t i = 0; i < netlist.get_recipes().size(); ++i)
        digest.add(netlist.get_recipes()[i].to_string());
    return digest.value();
}

// Standard output to /dev/null while the object lives.
class QUIET_STDOUT {
  public:
    QUIET_STDOUT() {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
    }
    ~QUIET_STDOUT() {
        std::cout.flush();
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }
    QUIET_STDOUT(const QUIET_STDOUT&) = delete;
    QUIET_STDOUT& operator=(const QUIET_STDOUT&) = delete;

  private:
    int m_saved = -1;
};

size_t plain_walk(const CDB_CHIP_DB_ENTRY& chip) {
    size_t sum = 0;
    auto& entry = const_cast<CDB_CHIP_DB_ENTRY&>(chip);
    for (const KGL::FOREST<int, int>* forest :
         {entry.get_blc_re_network(), entry.get_crf_re_network(), entry.get_fcd_re_network()}) {
        std::vector<int> stack;
        for (int root = forest->get_first_root(); forest->is_valid(root);
             root = forest->get_next_sibling(root))
            stack.push_back(root);
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            sum += static_cast<unsigned>(forest->get_value(node));
            for (int child = forest->get_first_child(node); forest->is_valid(child);
                 child = forest->get_next_sibling(child))
                stack.push_back(child);
        }
    }
    for (const CDB_ATOM_NODE* atom : chip.get_atom_netlist()->nodes(CDB_TRAVERSE::FLATTEN)) {
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
            sum += static_cast<size_t>((*it)->get_port_type());
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            sum += static_cast<size_t>((*it)->get_port_type());
    }
    return sum;
}

RESULT run(int width, int height) {
    RESULT r;
    r.blocks = width * height;
    // The die: one LAB site per block and its 8 port elements; the port elements of block b's outputs
    // fan out to block b + 1's inputs.
    std::vector<unsigned> inputs, outputs;
    {
        DYGR_DIE_BUILDER b(width, height);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                b.add_site(T(226), x, y);
        b.reserve_routing(static_cast<size_t>(r.blocks) * 2 * k_ports);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                for (int p = 0; p < k_ports; ++p) {
                    inputs.push_back(b.add_routing_element(T(282), x, y));
                    outputs.push_back(b.add_routing_element(T(283), x, y));
                }
        for (size_t i = 0; i + k_ports < outputs.size(); ++i)
            b.add_fanout(outputs[i], inputs[i + k_ports]);
        b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_PART_ENUM part = device->get_basic_info()->get_part_enum();
    DBCM_CHIP* dbcm_chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(part);
    bsgi_bench::load_lab_dbcm_data(dbcm_chip, "bsgi_flows_bench", width, height, k_ports);

    // The design: four registers per block, chained; each register's data input and output mapped onto
    // its block's ports; the BLC, CRF and FCD trees of each block's first three outputs.
    auto chip = bsgi_bench::new_chip(part);
    CDB_ATOM_NETLIST* atoms = chip->get_atom_netlist();
    U2B2_PORT_MAP_DB port_maps;
    const DYGR_PLACE_INFO* place = device->get_die_info()->get_dygr_die_info()->get_place_info();
    bsgi_bench::add_register_chain(
        *atoms, port_maps, *place, width, height, k_atoms_per_block, [](int a) { return a; },
        [](size_t, int, CDB_ATOM_ITERM*, CDB_ATOM_OTERM*) {});
    KGL::FOREST<int, int>* forests[] = {chip->get_blc_re_network(), chip->get_crf_re_network(),
                                        chip->get_fcd_re_network()};
    for (size_t first = 0; first + 2 * k_ports <= outputs.size(); first += k_ports)
        for (int f = 0; f < 3; ++f) {
            const int root = forests[f]->add_root(static_cast<int>(outputs[first + f]));
            forests[f]->add_child(root, static_cast<int>(inputs[first + k_ports + f]));
        }
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(dbcm_chip, atoms, &port_maps));
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    BENCH_PROXY proxy(chip.get());

    r.walk_seconds = best_of_three([&] { r.walked = plain_walk(*chip); });
    r.network_seconds = best_of_three([] { const BSGI_RE_NETWORK_PROXY networks; });
    r.flows_seconds = 1e30;
    for (int i = 0; i < 3; ++i) {
        BSG_NETLIST netlist;
        bsgi_import_atom_netlist(&netlist);
        const auto start = std::chrono::steady_clock::now();
        {
            QUIET_STDOUT quiet;
            bsgi_run_listed_flows(&netlist);
        }
        r.flows_seconds = std::min(
            r.flows_seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        r.recipes = netlist.get_recipes().size();
        r.digest = recipes_digest(netlist);
    }
    return r;
}

// The size run in a child process of its own.
bool run_in_child(int width, int height, RESULT* result) {
    return bsgi_bench::run_in_child([&] { return run(width, height); }, result);
}

}  // namespace

// An optional argument divides the column counts (a quick run of smaller designs).
int main(int argc, char** argv) {
    const int divisor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    RESULT small, large;
    if (!run_in_child(200 / divisor, 100, &small) || !run_in_child(500 / divisor, 200, &large)) {
        std::printf("a size run failed\n");
        return 1;
    }
    // The recipes' digests at the full sizes, as recorded.
    const uint64_t recorded[2] = {divisor == 1 ? k_recorded_small : 0, divisor == 1 ? k_recorded_large : 0};
    bool same = true;
    for (int k = 0; k < 2; ++k) {
        const RESULT& r = k == 0 ? small : large;
        std::printf("%7d blocks: recipes digest %016llx\n", r.blocks,
                    static_cast<unsigned long long>(r.digest));
        same = bench_digest_matches("listed flows' recipes", r.digest, recorded[k]) && same;
    }
    if (!same)
        return 1;
    for (const RESULT* r : {&small, &large})
        std::printf("%7d blocks: listed flows %.3f s (%zu recipes), plain walk %.3f s (flows / walk %.1f)\n",
                    r->blocks, r->flows_seconds, r->recipes, r->walk_seconds,
                    r->flows_seconds / r->walk_seconds);
    for (const RESULT* r : {&small, &large})
        std::printf("%7d blocks: network proxy %.3f s (network / walk %.2f, goal <= 3)\n", r->blocks,
                    r->network_seconds, r->network_seconds / r->walk_seconds);
    std::printf(
        "time ratio large/small: listed flows %.2f (goal <= 5.5), plain walk %.2f (block ratio %.1f)\n",
        large.flows_seconds / small.flows_seconds, large.walk_seconds / small.walk_seconds,
        static_cast<double>(large.blocks) / small.blocks);
    for (const RESULT* r : {&small, &large})
        bench_goal_at_most((std::to_string(r->blocks) + " blocks: network / walk").c_str(),
                           r->network_seconds / r->walk_seconds, 3);
    bench_goal_at_most("listed flows time, large / small", large.flows_seconds / small.flows_seconds, 5.5);
    return 0;
}
