// The commit gate's cost: the load benchmark's design (a root partition and 8 children of 125,000 logic
// atoms each, stored at "routed") loaded normally, "final" made current (every partition rewritten),
// then committed in turns without the gate (a commit that records a failed stage, written ungated) and
// with it, three of each; the shortest of each against the other (goal: gated at most 1.2 times the
// ungated commit), and the gate's checks alone.
//
//   khd_commit_gate_bench [atoms per partition]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "core_cfg_ini.h"
#include "khd_bench_project.h"
#include "khd_bench_routed_design.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"

namespace {

using CLOCK = std::chrono::steady_clock;
constexpr int k_partitions = 8;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 125000;
    KHD_BENCH_PROJECT project("khd_commit_gate_bench");
    KDB_SERVICE& service = *KHD_ROOT::get().get_kdb_service();
    if (!store_routed_design(service, project.helper(), k_partitions, atoms)) {
        std::fprintf(stderr, "cannot write the design\n");
        return 1;
    }
    // The written namespaces keep their options outside settings sections.
    cfg_set_off("khd_check_dirty_hdb_option_pointer");

    const KHD_TEST_DEVICE_CREATOR device;
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    KHD_DATABASE_UTILS& engine = design->get_db_utils();
    if (!engine.load_design(KHD_SNAPSHOT::ROUTED, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL,
                            KHD_DATABASE_UTILS::LOAD_SETTING())) {
        std::fprintf(stderr, "cannot load the design\n");
        return 1;
    }
    engine.set_current_snapshot(KHD_SNAPSHOT::FINALIZED, false, true);

    double ungated = 1e30;
    double gated = 1e30;
    bool committed = true;
    for (int turn = 0; turn < 3; ++turn) {
        KHD_DATABASE_UTILS::set_flat_successfully_compiled(design->get_flat(), false);
        CLOCK::time_point start = CLOCK::now();
        committed = engine.commit_records_failure() && engine.commit_design(false) && committed;
        ungated = std::min(ungated, seconds_since(start));
        KHD_DATABASE_UTILS::set_flat_successfully_compiled(design->get_flat(), true);
        start = CLOCK::now();
        committed = !engine.commit_records_failure() && engine.commit_design(false) && committed;
        gated = std::min(gated, seconds_since(start));
    }
    const double gate =
        best_of_three([&] { committed = engine.check_commit(KHD_SNAPSHOT::FINALIZED) && committed; });
    if (!committed) {
        std::fprintf(stderr, "a commit or the gate failed\n");
        return 1;
    }
    std::printf(
        "commit of %d partitions of %zu atoms at \"final\": without the gate %.3f s, with it %.3f s "
        "(the checks alone %.3f s)\n",
        k_partitions, atoms, ungated, gated, gate);
    std::printf("commit with the gate against without it: %.2f (goal <= 1.2)\n", gated / ungated);
    bench_goal_at_most("commit with the gate / without it", gated / ungated, 1.2);
    return 0;
}
