// Re-reads the settings file's instance assignments (the fitter's per-stage re-read) for 10,000 and
// 100,000 assignments, one per instance of the top partition's namespace, and prints each time against a
// plain walk of the same names (the assignment list with each target looked up through the namespace's
// hierarchy); goals: at most 3 times the walk, and 100k at most 11 times 10k.
//
//   khd_reread_bench [small] [large]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_goal.h"
#include "khd_bench_project.h"
#include "khd_design_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace {

struct FIGURES {
    double walk = 0;
    double reread = 0;
    size_t resolved = 0;
};

std::string target_of(size_t i) {
    return "u" + std::to_string(i % 10) + "|x" + std::to_string(i);
}

// The same names walked plainly: the assignment list with each target looked up through the
// namespace's hierarchy, as the re-read finds it.
size_t walk_names(HDB_NAMESPACE& names) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ACF_READ_LOCK_SCOPE lock(acf);
    ACF_ASSIGNMENT_LIST all;
    acf->get_assignment_coll(nullptr, &all, true);
    size_t found = 0;
    for (const ACF_ASSIGNMENT* a : all)
        if (a->get_target() != nullptr &&
            names.get_root()->find_in_descendants(a->get_target(), false, HDB_SCOPE_LINKED) != nullptr)
            ++found;
    return found;
}

FIGURES measure(size_t count) {
    std::string settings;
    for (size_t i = 0; i < count; ++i)
        settings += "set_instance_assignment -name INSTANCE_COMMENT {c" + std::to_string(i) + "} -to {" +
                    target_of(i) + "}\n";
    auto project = std::make_unique<KHD_BENCH_PROJECT>("khd_reread_bench", settings);
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    KHD_PARTITION* root = KHD_TEST::create_design_models(
        *design, KDB_VLNV("_compiler", "top", "u_top", "1.0"), KHD_SNAPSHOT::SYNTHESIZED);
    HDB_NAMESPACE& names = root->get_state(KHD_PARTITION::s_unspecified).get_hdb();
    for (size_t i = 0; i < count; ++i)
        names.create_instance_name_from_path(target_of(i));

    FIGURES figures;
    figures.walk = best_of_three([&] { figures.resolved = walk_names(names); });
    bool ok = true;
    figures.reread = best_of_three(
        [&] { ok = khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, names) && ok; });
    if (!ok || figures.resolved != count) {
        std::fprintf(stderr, "the re-read failed or the walk missed targets (%zu of %zu)\n", figures.resolved,
                     count);
        std::exit(1);
    }
    project.reset();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const FIGURES a = measure(small);
    const FIGURES b = measure(large);
    std::printf("%7zu assignments: walk %.3f s, re-read %.3f s, ratio %.2f (goal <= 3)\n", small, a.walk,
                a.reread, a.reread / a.walk);
    std::printf("%7zu assignments: walk %.3f s, re-read %.3f s, ratio %.2f (goal <= 3)\n", large, b.walk,
                b.reread, b.reread / b.walk);
    std::printf("re-read %zu / %zu: %.2f (goal <= %.0f)\n", large, small, b.reread / a.reread,
                1.1 * static_cast<double>(large) / static_cast<double>(small));
    bench_goal_at_most("re-read / walk, small", a.reread / a.walk, 3);
    bench_goal_at_most("re-read / walk, large", b.reread / b.walk, 3);
    bench_goal_at_most("re-read time, large / small", b.reread / a.reread,
                       1.1 * static_cast<double>(large) / static_cast<double>(small));
    return 0;
}
