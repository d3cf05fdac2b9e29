// The routing usage summary (panel 60) over a generated routing of 10,000,000 nodes on a device with
// LEB direct links: nets of a horizontal wire, a vertical wire, an LEB and a LAB line over a grid of
// about a million routing elements. Prints the panel's time against one plain pass over the same
// routing nodes reading each identifier (goal: at most 3; element look-up and usage counts go by array
// index), best of three runs each.
//
//   rpt_routing_usage_bench [nodes]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_goal.h"
#include "bench_usage_project.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_bench_project.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

// MORVALEST5: LEB (45) and LAB lines (279) present, so LEB direct links are tracked.
constexpr auto PART = static_cast<DEV_PART_ENUM>(1);
constexpr int KINDS[] = {283, 284, 45, 279};  // one net: each kind driving the next

// A width x height grid with one element of each kind at every location; returns the gids by kind.
std::vector<std::vector<unsigned>> build_device(int width, int height) {
    DYGR_DIE_BUILDER b(width, height);
    const size_t locations = static_cast<size_t>(width) * height;
    b.reserve_routing(locations * std::size(KINDS));
    std::vector<std::vector<unsigned>> gids(std::size(KINDS));
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            for (size_t k = 0; k < std::size(KINDS); ++k)
                gids[k].push_back(b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(KINDS[k]), x, y));
    b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    return gids;
}

// Nets of four nodes at scattered locations (a stride through the grid), nodes / 4 of them.
void build_routing(CDB_RE_ROUTING& routing, const std::vector<std::vector<unsigned>>& gids, size_t nodes) {
    const size_t locations = gids[0].size();
    size_t location = 0;
    for (size_t net = 0; net < nodes / std::size(KINDS); ++net) {
        location = (location + 7919) % locations;
        int element = routing.add_root(cdb_re_word_of_gid(gids[0][location]));
        for (size_t k = 1; k < std::size(KINDS); ++k)
            element = routing.add_child(element, cdb_re_word_of_gid(gids[k][(location + k) % locations]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t nodes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000000;
    const BENCH_USAGE_PROJECT project("rpt_routing_usage_bench");
    project.facade()->set_part(PART);
    DMGR_UTILITY::destroy_device();
    if (!DMGR_UTILITY::create_device(PART)) {
        std::printf("no device of part %d\n", static_cast<int>(PART));
        return 1;
    }
    const std::vector<std::vector<unsigned>> gids = build_device(500, 500);
    CDB_ATOM_NETLIST netlist;
    project.chip()->set_atom_netlist(&netlist);
    CDB_RE_ROUTING& routing = *project.chip()->get_routing();
    build_routing(routing, gids, nodes);
    RPT_DEVICE_INFO info;
    info.set_for_families(project.facade()->get_internal_family(), project.facade()->get_base_family());

    int64_t checksum = 0;
    const double pass = best_of_three([&] {
        for (int node : routing.nodes())
            checksum += routing.get_node_id(node);
    });
    std::string direct_links;
    const double panel = best_of_three([&] {
        RPT_COLLECTOR collector(project.facade(), &info, CUT_RPT_REPORT_MODE::DEFAULT);
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_routing_usage_summary());
        if (table == nullptr) {
            std::fprintf(stderr, "no routing usage summary\n");
            std::exit(1);
        }
        direct_links = table->get_cell_string(1, 1);
    });
    project.chip()->set_atom_netlist(nullptr);
    std::printf(
        "%zu routing nodes: plain pass %.3f s, panel 60 %.3f s, panel/pass %.2f (goal <= 3)  [%lld]\n",
        routing.num_used(), pass, panel, panel / pass, static_cast<long long>(checksum % 10));
    std::printf("direct links: %s\n", direct_links.c_str());
    bench_goal_at_most("panel 60 / plain pass", panel / pass, 3);
    return 0;
}
