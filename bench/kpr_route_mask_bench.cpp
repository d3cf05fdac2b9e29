// Route-mask generation over generated devices of 1 and 5 million routing elements with nested PR
// regions: splitter data and the mask of a chip of a family whose masks use it. Generation walks the
// whole routing graph, so its time must grow linearly (the 5M / 1M ratio stays close to 5) and stay
// within a small factor of a plain breadth-first walk over the same graph, measured in the same run.
// Each figure is the median of three runs of the thread's CPU time (other processes on a busy machine
// would otherwise decide the figures); mask and walk runs alternate so that both see the same caches.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kpr_interface_sys.h"
#include "legal_lregion.h"
#include "store_cdb_mgr.h"

namespace {

constexpr auto FAMILY = static_cast<DEV_FAMILY_ENUM>(48);

DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A grid of width x height locations; at each: a LAB input wire, a horizontal and a vertical wire and
// a local wire; every 8th column a vepi clock leaf fed by its row's row clock, paired with the LAB
// wire. About 4.1 elements per location.
size_t build_device(int width, int height) {
    DYGR_DIE_BUILDER b(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            b.add_site(T(226), x, y);
    for (int y = 0; y < height; ++y)
        b.add_clock_region(3, "ROW", {0, y}, {width - 1, y});
    const size_t per_location = 4;
    b.reserve_routing(static_cast<size_t>(width) * height * per_location + height * (1 + width / 8));
    std::vector<unsigned> lab(static_cast<size_t>(width) * height), h(lab.size()), v(lab.size()),
        l(lab.size());
    auto at = [&](int x, int y) { return static_cast<size_t>(x) * height + y; };
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            lab[at(x, y)] = b.add_routing_element(T(282), x, y);
            h[at(x, y)] = b.add_routing_element(T(283), x, y, "", 4, DEV_DIRECTION_RIGHT);
            v[at(x, y)] = b.add_routing_element(T(284), x, y);
            l[at(x, y)] = b.add_routing_element(T(290), x, y);
        }
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            size_t i = at(x, y);
            b.add_fanout(h[i], lab[i]);
            if (x + 1 < width)
                b.add_fanout(h[i], h[at(x + 1, y)]);
            b.add_fanout(v[i], lab[i]);
            if (y + 1 < height)
                b.add_fanout(v[i], v[at(x, y + 1)]);
            b.add_fanout(l[i], lab[i]);
        }
    for (int y = 0; y < height; ++y) {
        unsigned rowclk = b.add_routing_element(T(311), 0, y);
        for (int x = 0; x < width; x += 8) {
            unsigned leaf = b.add_routing_element(T(1929), x, y);
            b.add_fanout(rowclk, leaf);
            b.add_fanout(leaf, l[at(x, y)]);
            b.add_vepi_pair(lab[at(x, y)], leaf);
        }
    }
    size_t n = b.num_routing_elements();
    b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    return n;
}

// Root, then "a" over the left half holding "a1" holding "a11", and "b" over the right half.
void build_floorplan(int width, int height) {
    LREGION::MANAGER& m = LREGION::MANAGER::get();
    m.destroy();
    auto region = [&](const char* name, int parent, bool pr, LREGION::BOX box) {
        int id = m.create_region(name, parent, pr);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT].push_back(box);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_ROUTE].push_back(box);
        return id;
    };
    int root = region("|", -1, false, LREGION::BOX(0, 0, width - 1, height - 1));
    int a = region("a", root, true, LREGION::BOX(0, 0, width / 2 - 1, height - 1));
    int a1 = region("a1", a, true,
                    LREGION::BOX(width / 8, height / 8, width / 2 - width / 8, height - height / 8));
    region("a11", a1, true, LREGION::BOX(width / 4, height / 4, width / 3, height / 2));
    region("b", root, true, LREGION::BOX(width / 2, 0, width - 1, height - 1));
}

constexpr int RUNS = 3;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every element and fan-out edge once: breadth first from each element not yet reached, with a
// visited bit per element. Returns the number of edges seen (kept so the walk is not optimised away).
size_t plain_walk(const DYGR_ROUTE_INFO& rt_info) {
    const size_t n = rt_info.size();
    std::vector<uint64_t> visited((n + 63) / 64, 0);
    std::vector<unsigned> queue;
    queue.reserve(n);
    size_t edges = 0;
    auto visit = [&](unsigned index) {
        uint64_t bit = uint64_t{1} << (index % 64);
        if (visited[index / 64] & bit)
            return;
        visited[index / 64] |= bit;
        queue.push_back(index);
    };
    for (unsigned root = 0; root < n; ++root) {
        size_t head = queue.size();
        visit(root);
        for (; head < queue.size(); ++head) {
            unsigned gid = DYGR_ROUTE_INFO::get_global_id(queue[head]);
            for (auto it = rt_info.begin_fanout_gids(gid); it != rt_info.end_fanout_gids(gid); ++it) {
                ++edges;
                visit(DYGR_ROUTE_INFO::get_node_id(*it));
            }
        }
    }
    return edges;
}

struct RESULT {
    size_t elements;
    size_t edges;
    double splitter_seconds;
    double mask_seconds;
    double walk_seconds;
    size_t attributed;
};

RESULT run(int width, int height) {
    RESULT r{};
    r.elements = build_device(width, height);
    build_floorplan(width, height);
    const DYGR_ROUTE_INFO& rt_info =
        *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    KPR::INTERFACE pr;
    CDB_CHIP_DB_ENTRY chip;
    chip.set_base_family_enum(FAMILY);
    KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE> stitched;
    std::vector<double> splitter, mask, walk;
    for (int i = 0; i < RUNS; ++i) {
        double t0 = cpu_seconds();
        pr.initialize_splitter_data(FAMILY, DMGR_UTILITY::get_current_device(), LREGION::MANAGER::get(), {});
        splitter.push_back(cpu_seconds() - t0);

        t0 = cpu_seconds();
        KPR::MASK::ROUTE_MASK<DYGR_ROUTE_INFO> m = pr.generate_pr_route_masks(&chip, &stitched);
        mask.push_back(cpu_seconds() - t0);
        if (i == 0) {
            for (int id : m.get_region_ids())
                r.attributed += id != -1;
            if (m.size() != r.elements)
                std::printf("mask holds %zu entries for %zu elements\n", m.size(), r.elements);
        }

        t0 = cpu_seconds();
        r.edges = plain_walk(rt_info);
        walk.push_back(cpu_seconds() - t0);
    }
    r.splitter_seconds = median(splitter);
    r.mask_seconds = median(mask);
    r.walk_seconds = median(walk);
    return r;
}

}  // namespace

int main() {
    if (!DMGR_UTILITY::create_typical_device(FAMILY)) {
        std::printf("no device of family %d\n", static_cast<int>(FAMILY));
        return 1;
    }
    // About 4.1 elements per location: 1M and 5M elements.
    const RESULT small = run(500, 488);
    const RESULT large = run(1118, 1092);
    std::printf("CPU time, median of %d runs\n", RUNS);
    for (const RESULT* r : {&small, &large}) {
        std::printf(
            "%9zu elements, %zu edges: splitter data %.3f s, route mask %.3f s (%.0f elements/s), "
            "plain walk %.3f s, %zu attributed\n",
            r->elements, r->edges, r->splitter_seconds, r->mask_seconds, r->elements / r->mask_seconds,
            r->walk_seconds, r->attributed);
        std::printf("%9zu elements: route mask / plain walk %.2f (goal <= 3)\n", r->elements,
                    r->mask_seconds / r->walk_seconds);
        bench_goal_at_most((std::to_string(r->elements) + " elements: route mask / plain walk").c_str(),
                           r->mask_seconds / r->walk_seconds, 3);
    }
    std::printf("peak memory: %ld MB\n", peak_rss_mb());
    double element_ratio = static_cast<double>(large.elements) / small.elements;
    const double walk_ratio = large.walk_seconds / small.walk_seconds;
    std::printf(
        "time ratio 5M/1M: route mask %.2f (goal <= 1.10 x the plain walk's = %.2f), plain walk %.2f, "
        "splitter data %.2f (element ratio %.2f)\n",
        large.mask_seconds / small.mask_seconds, 1.10 * walk_ratio, walk_ratio,
        large.splitter_seconds / small.splitter_seconds, element_ratio);
    bench_goal_at_most("route mask time, 5x the elements", large.mask_seconds / small.mask_seconds,
                       1.10 * walk_ratio);
    LREGION::MANAGER::get().destroy();
    DMGR_UTILITY::destroy_device();
    return 0;
}
