// Routing split and split-route validation of a chip routing of 1 and 5 million elements over eight
// partitions on a generated device (the route-mask bench's grid). Both are linear: the 5M / 1M time
// ratio stays close to the element ratio, and the validation stays within a small factor of one plain
// walk over the flat and split routings. Figures are medians of seven runs of the thread's CPU time,
// after one untimed run of each.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_route_check_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

constexpr auto FAMILY = static_cast<DEV_FAMILY_ENUM>(48);
constexpr int RUNS = 7;
constexpr int PARTITIONS = 8;
constexpr int NET_LENGTH = 10;  // routing-graph nodes per net, then the sink's port

DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The route-mask bench's grid: four wires per location (no fan-outs needed here).
size_t build_device(int width, int height) {
    DYGR_DIE_BUILDER b(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            b.add_site(T(226), x, y);
    b.reserve_routing(static_cast<size_t>(width) * height * 4);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            b.add_routing_element(T(282), x, y);
            b.add_routing_element(T(283), x, y, "", 4, DEV_DIRECTION_RIGHT);
            b.add_routing_element(T(284), x, y);
            b.add_routing_element(T(290), x, y);
        }
    const size_t n = b.num_routing_elements();
    b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    return n;
}

// Every element of the flat and the split routings once, counting routing-graph nodes.
size_t plain_walk(const KHD_DESIGN& design) {
    size_t nodes = 0;
    const auto walk = [&](const CDB_RE_ROUTING& routing) {
        for (size_t i = 0; i < routing.size(); ++i) {
            const CDB_RE_ELEMENT& e = routing.element(static_cast<int>(i));
            nodes += e.in_use && cdb_re_is_gid_word(e.node) ? 1 : 0;
        }
    };
    walk(*design.get_flat().get_chip_db().get_routing());
    for (const KHD_PARTITION& p : design.get_partitions())
        walk(*p.get_state(KHD_PARTITION::s_unspecified).get_routing().get_routing());
    return nodes;
}

struct RESULT {
    size_t elements = 0;
    double split_seconds = 0;
    double validate_seconds = 0;
    double walk_seconds = 0;
};

RESULT run(KHD_DESIGN& design, const std::vector<KHD_PARTITION*>& partitions, int width, int height) {
    RESULT r{};
    const size_t device_elements = build_device(width, height);
    CDB_RE_ROUTING& flat = *design.get_flat().get_chip_db().get_routing();
    flat.clear();
    // One sink register per net, the nets dealt round the partitions.
    const size_t nets = device_elements / (NET_LENGTH + 1);
    std::vector<std::vector<CDB_ATOM_NODE*>> sinks(PARTITIONS);
    unsigned next = 0;
    for (size_t n = 0; n < nets; ++n) {
        KHD_PARTITION& p = *partitions[n % PARTITIONS];
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        p.get_netlist().add_node(reg);
        sinks[n % PARTITIONS].push_back(reg);
        int at = flat.add_root(cdb_re_word_of_gid(next++));
        for (int i = 1; i < NET_LENGTH; ++i)
            at = flat.add_child(at, cdb_re_word_of_gid(next++));
        flat.add_child(at, flat.port_word(*reg->get_input_term_by_type(DB_PORT_DATA_IN)));
    }
    r.elements = flat.num_used();

    // One untimed run of each figure first: the first split fills the routings' element tables and
    // the kept working storage from fresh memory, which the medians should not see.
    std::vector<double> split, validate, walk;
    for (int i = -1; i < RUNS; ++i) {
        if (i == 0) {
            split.clear();
            validate.clear();
            walk.clear();
        }
        double t0 = cpu_seconds();
        for (KHD_PARTITION* p : partitions)
            KHD_DATABASE_MODEL_UTILS::split_routing_into_models(
                *p, p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path(),
                KHD_SNAPSHOT::PLANNED, &design.get_flat().get_chip_db(), false);
        split.push_back(cpu_seconds() - t0);

        t0 = cpu_seconds();
        KHD_ROUTE_CHECK::validate_split_route(design, KHD_SNAPSHOT::PLANNED);
        validate.push_back(cpu_seconds() - t0);

        t0 = cpu_seconds();
        if (plain_walk(design) == 0)
            std::printf("no routing-graph node walked\n");
        walk.push_back(cpu_seconds() - t0);
        msg_clear_debug_lines();
    }
    r.split_seconds = median(split);
    r.validate_seconds = median(validate);
    r.walk_seconds = median(walk);
    for (int k = 0; k < PARTITIONS; ++k)
        for (CDB_ATOM_NODE* reg : sinks[k])
            partitions[k]->get_netlist().delete_node(reg);
    return r;
}

}  // namespace

int main() {
    gen_set_utst_mode(true);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "khd_split_route_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FIO_FILE_SYSTEM::change_current_directory(folder.string());
    if (!KHD_TEST::create_project_and_revision_files(
            "proj", {{"top", "set_global_assignment -name FAMILY \"Zedra Korvane E\"\n"}})) {
        std::printf("cannot write the project\n");
        return 1;
    }
    // The design test helper without the unit-test mode of the design model: the split takes the
    // device's route information as a fitter run does.
    KHD_ROOT& root = KHD_ROOT::get();
    root.reset();
    hdb_set_simple_name_mode();
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    if (acf->open_project(folder.string() + "/", "proj", "top", false, true, true, false, false, false) !=
            ACF_MANAGER::LEGAL ||
        !root.debug_initialize("top", folder.string() + "/proj")) {
        std::printf("cannot open the project\n");
        return 1;
    }
    if (!DMGR_UTILITY::create_typical_device(FAMILY)) {
        std::printf("no device of family %d\n", static_cast<int>(FAMILY));
        return 1;
    }
    KHD_DESIGN* design = root.create_design("");
    const KDB_VLNV vlnv("_compiler", "top", "u_top", "1.0");
    std::vector<KHD_PARTITION*> partitions = {
        KHD_TEST::create_design_models(*design, vlnv, KHD_SNAPSHOT::PLANNED)};
    HDB_NAMESPACE& flat_ns = design->get_flat().get_hdb();
    for (int i = 1; i < PARTITIONS; ++i) {
        const std::string name = "p" + std::to_string(i);
        partitions.push_back(KHD_TEST::create_partition(*design, flat_ns.create_instance_name_from_path(name),
                                                        KDB_VLNV("_compiler", "top", "u_" + name, "1.0"),
                                                        *partitions.front()));
    }
    for (KHD_PARTITION* p : partitions) {
        KDB_PATH path(p->get_vlnv());
        path.set_snapshot("planned");
        path.set_iteration(1);
        p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_path(path);
    }

    // About 4 elements per location: 1M and 5M elements.
    const RESULT small = run(*design, partitions, 500, 500);
    const RESULT large = run(*design, partitions, 1118, 1118);
    std::printf("CPU time, median of %d runs, %d partitions\n", RUNS, PARTITIONS);
    for (const RESULT* r : {&small, &large}) {
        std::printf("%9zu elements: split %.3f s, validation %.3f s, plain walk %.3f s\n", r->elements,
                    r->split_seconds, r->validate_seconds, r->walk_seconds);
        std::printf("%9zu elements: validation / plain walk %.2f (goal <= 3)\n", r->elements,
                    r->validate_seconds / r->walk_seconds);
        bench_goal_at_most((std::to_string(r->elements) + " elements: validation / plain walk").c_str(),
                           r->validate_seconds / r->walk_seconds, 3);
    }
    const double element_ratio = static_cast<double>(large.elements) / small.elements;
    const double walk_ratio = large.walk_seconds / small.walk_seconds;
    std::printf(
        "time ratio 5M/1M: split + validation %.2f (goal <= 1.10 x the plain walk's = %.2f), plain walk "
        "%.2f (element ratio %.2f)\n",
        (large.split_seconds + large.validate_seconds) / (small.split_seconds + small.validate_seconds),
        1.10 * walk_ratio, walk_ratio, element_ratio);
    bench_goal_at_most(
        "split + validation time, 5x the elements",
        (large.split_seconds + large.validate_seconds) / (small.split_seconds + small.validate_seconds),
        1.10 * walk_ratio);
    std::printf("peak memory: %ld MB\n", peak_rss_mb());
    root.destroy_design("");
    root.reset();
    acf->close_project(false);
    DMGR_UTILITY::destroy_device();
    FIO_FILE_SYSTEM::change_current_directory(folder.parent_path().string());
    std::filesystem::remove_all(folder);
    return 0;
}
