// The resource usage summary over synthesised netlists of 1,000,000 and 5,000,000 atoms (LUTs of one to
// four inputs, wire LUTs, registers, RAM slices and pins, each output driving two to three atoms).
// Prints, per size, the summary's time against one bare walk of the node iterator over the same netlist
// (goal: at most 3; the summary runs on all threads, the walk on one), and the time at 5M against the
// time at 1M (goal: at most 5.5).
//
//   kcu_usage_summary_bench [small atoms] [large atoms]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "bench_goal.h"
#include "bench_synth_netlist.h"
#include "bench_usage_project.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "kcu_resource_usage_summary_sys.h"
#include "kcu_utility_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;

// Each figure is the fastest of this many runs (the summary's threads share the machine).
constexpr int k_rounds = 5;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// Processor time of all the process's threads.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One walk of the node iterator that touches every atom.
double bare_walk_seconds(const CDB_ATOM_NETLIST& netlist, size_t& checksum) {
    auto start = CLOCK::now();
    for (auto it = netlist.begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist.end_node_list(); ++it)
        checksum += (*it)->get_id();
    return seconds_since(start);
}

struct RUN {
    double walk = 0;
    double summary = 0;
    double summary_cpu = 0;  // of the fastest run
};

RUN measure(CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* chip, HDB_NAMESPACE* ns, size_t atoms) {
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = bench_make_synthesised_netlist(ns, atoms);
    chip->set_atom_netlist(netlist.get());
    RUN best{1e9, 1e9};
    size_t checksum = 0;
    // The walks first: task threads that have just finished the summary's parts would share the cores.
    for (int round = 0; round < k_rounds; ++round)
        best.walk = std::min(best.walk, bare_walk_seconds(*netlist, checksum));
    for (int round = 0; round < k_rounds; ++round) {
        auto start = CLOCK::now();
        const double cpu_start = cpu_seconds();
        std::unique_ptr<RDB_OBJECT> table(kcu_collect_resource_usage_summary(
            facade, DMGR_UTILITY::get_current_device(), false, "Synthesis", ""));
        const double seconds = seconds_since(start);
        if (seconds < best.summary) {
            best.summary = seconds;
            best.summary_cpu = cpu_seconds() - cpu_start;
        }
        if (table == nullptr) {
            std::fprintf(stderr, "no summary\n");
            std::exit(1);
        }
    }
    chip->set_atom_netlist(nullptr);
    std::printf(
        "%9zu atoms: bare walk %.3f s, summary %.3f s on %d threads (processor %.3f s), summary/walk %.2f "
        "(goal "
        "<= 3)  [%zu]\n",
        atoms, best.walk, best.summary, tbb::this_task_arena::max_concurrency(), best.summary_cpu,
        best.summary / best.walk, checksum % 10);
    bench_goal_at_most((std::to_string(atoms) + " atoms: summary / walk").c_str(), best.summary / best.walk,
                       3);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000000;
    const BENCH_USAGE_PROJECT project("kcu_usage_summary_bench");

    const RUN one = measure(project.facade(), project.chip(), project.ns(), small);
    const RUN five = measure(project.facade(), project.chip(), project.ns(), large);
    std::printf("summary time %zu / %zu atoms: %.2f (goal <= 5.5)\n", large, small,
                five.summary / one.summary);
    bench_goal_at_most("summary time, 5x the atoms", five.summary / one.summary, 5.5);

    return 0;
}
