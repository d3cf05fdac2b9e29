// The fitter's resource usage summary (panel 4) over generated netlists of 1,000,000 and 4,000,000 atoms:
// 95 % logic cells with a fan-out of about 3, RAM and DSP blocks, 2,000 pins, black boxes three levels
// deep and one net of 100,000 fan-outs. Prints, per size, the summary's time against one bare hierarchical
// walk over every atom and every fan-out terminal (goal: at most 3), and the time at 4M against the time
// at 1M (goal: at most 4.4).
//
//   rpt_usage_summary_bench [small atoms] [large atoms]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "bench_synth_netlist.h"
#include "bench_usage_project.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "kcu_utility_sys.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"

namespace {

// The design: the top netlist and three nested black boxes, each holding a twentieth of the atoms.
struct DESIGN {
    std::vector<std::unique_ptr<CDB_ATOM_NETLIST>> netlists;  // top first
};

DESIGN make_design(HDB_NAMESPACE* ns, size_t atoms) {
    const size_t child_atoms = atoms / 20;
    BENCH_NETLIST_SHAPE top;
    top.pin_every = (atoms - 3 * child_atoms) / 2000;
    top.ram_every = 200;
    top.dsp_every = 250;
    top.register_every = 3;
    top.max_lut_inputs = 5;
    top.high_fanout = 100000;
    BENCH_NETLIST_SHAPE child = top;
    child.pin_every = child_atoms + 1;  // the first atom only
    child.high_fanout = 0;
    DESIGN design;
    design.netlists.push_back(bench_make_synthesised_netlist(ns, atoms - 3 * child_atoms - 3, top));
    for (int level = 0; level < 3; ++level) {
        auto* box = new CDB_ATOM_BLACKBOX;
        design.netlists.back()->add_node(box);
        design.netlists.push_back(bench_make_synthesised_netlist(ns, child_atoms, child));
        box->set_child_netlist(design.netlists.back().get());
    }
    return design;
}

struct RUN {
    double walk = 0;
    double summary = 0;
};

RUN measure(CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* chip, HDB_NAMESPACE* ns, size_t atoms) {
    DESIGN design = make_design(ns, atoms);
    chip->set_atom_netlist(design.netlists.front().get());
    RPT_DEVICE_INFO info;
    info.set_for_families(facade->get_internal_family(), facade->get_base_family());
    size_t checksum = 0;
    RUN best;
    best.walk = best_of_three([&] { bench_walk_every_fanout(*design.netlists.front(), checksum); });
    best.summary = best_of_three([&] {
        RPT_COLLECTOR collector(facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_OBJECT> table(collector.collect_resource_usage_summary_alm_based(true));
        if (table == nullptr) {
            std::fprintf(stderr, "no summary\n");
            std::exit(1);
        }
    });
    chip->set_atom_netlist(nullptr);
    std::printf("%9zu atoms: bare walk %.3f s, panel 4 %.3f s, panel/walk %.2f (goal <= 3)  [%zu]\n", atoms,
                best.walk, best.summary, best.summary / best.walk, checksum % 10);
    bench_goal_at_most((std::to_string(atoms) + " atoms: panel 4 / walk").c_str(), best.summary / best.walk,
                       3);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4000000;
    const BENCH_USAGE_PROJECT project("rpt_usage_summary_bench");
    project.facade()->set_part(static_cast<DEV_PART_ENUM>(12));

    const RUN one = measure(project.facade(), project.chip(), project.ns(), small);
    const RUN four = measure(project.facade(), project.chip(), project.ns(), large);
    std::printf("panel 4 time %zu / %zu atoms: %.2f (goal <= 4.4)\n", large, small,
                four.summary / one.summary);
    bench_goal_at_most("panel 4 time, 4x the atoms", four.summary / one.summary, 4.4);

    return 0;
}
