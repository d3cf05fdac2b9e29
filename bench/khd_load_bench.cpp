// Loads a design of a root partition and 8 equal child partitions stored at "routed" (125,000 logic
// atoms each, with their routing and port maps), each measurement in a fresh process of this program
// started on the written project: the whole normal load_design on all cores against reading the same
// files from the page cache (goal: at most 3 times the read); the load's merge of the split results
// (port maps on a task beside the routing networks and tiles) on one TBB thread and on all cores
// (goal: all cores at least 1.6 times faster); the partition-tree load on one thread and on all cores
// (goal: all cores at least 1.5 times faster); the children's routing and port-map processing one
// after the other and side by side.
//
//   khd_load_bench [atoms per partition] [merge]
//
// With "merge" only the two merge rows are measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tbb/global_control.h>
#include <tbb/task_group.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_goal.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "khd_bench_project.h"
#include "khd_bench_routed_design.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;
constexpr int k_partitions = 8;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// Bytes of every file below the folder, read once; the second of two passes is timed.
double page_cache_read_seconds(const std::filesystem::path& folder, size_t& bytes) {
    double seconds = 0;
    for (int pass = 0; pass < 2; ++pass) {
        bytes = 0;
        const CLOCK::time_point start = CLOCK::now();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
        seconds = seconds_since(start);
    }
    return seconds;
}

enum class RUN { LOAD_DESIGN, MERGE, TREE_LOAD, MODELS_ONE_AFTER_THE_OTHER, MODELS_SIDE_BY_SIDE };

// In this process: a fresh design with its flat block; the seconds of what is measured.
double measure(RUN run, int threads) {
    const tbb::global_control control(tbb::global_control::max_allowed_parallelism,
                                      static_cast<size_t>(threads));
    // The worker threads start before the clock does.
    tbb::task_group warm_up;
    for (int i = 0; i < threads; ++i)
        warm_up.run([] {});
    warm_up.wait();
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    if (run == RUN::LOAD_DESIGN) {
        // The load's consistency check reads the device.
        const KHD_TEST_DEVICE_CREATOR device;
        const CLOCK::time_point start = CLOCK::now();
        return design->get_db_utils().load_design(KHD_SNAPSHOT::ROUTED, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL,
                                                  KHD_DATABASE_UTILS::LOAD_SETTING())
                   ? seconds_since(start)
                   : -1;
    }
    if (!design->load_flat_block(run == RUN::MERGE ? "routed" : "synthesized", false))
        return -1;
    U2B2_CFG_DB_MANAGER::create_instance(true);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(new U2B2_PORT_MAP_DB());
    KHD_DATABASE_UTILS::IMPL impl(*design);
    KHD_PARTITION& top = design->get_top_partition();
    using LT = KHD_DATABASE_UTILS::LOAD_TYPE;

    if (run == RUN::MERGE) {
        // The partitions as a normal load leaves them just before its merge.
        if (!impl.load_partition_tree(top, KHD_SNAPSHOT::ROUTED, LT::NORMAL, false, false))
            return -1;
        const CLOCK::time_point start = CLOCK::now();
        return impl.merge_split_results(KHD_SNAPSHOT::ROUTED) ? seconds_since(start) : -1;
    }
    if (run == RUN::TREE_LOAD) {
        const CLOCK::time_point start = CLOCK::now();
        return impl.load_partition_tree(top, KHD_SNAPSHOT::ROUTED, LT::NORMAL, false, false)
                   ? seconds_since(start)
                   : -1;
    }
    // A light load leaves routing and port maps unread; each child's stored ids run from 0 in node
    // order, which gives its id map.
    if (!impl.load_partition_tree(top, KHD_SNAPSHOT::ROUTED, LT::LIGHT, true, false))
        return -1;
    KHD_STATE& flat = design->get_flat();
    double seconds = 0;
    for (KHD_PARTITION& child : top.children()) {
        KHD_ATOM_ID_MAP map;
        int stored = 0;
        for (const CDB_ATOM_NODE* atom : child.get_netlist().cnodes(CDB_TRAVERSE::LOCAL))
            map.set(stored++, static_cast<int>(atom->get_id()));
        child.get_state(KHD_PARTITION::s_unspecified)
            .get_kdb_state()
            ->get_model(U2B2_MAPPING_MODEL::s_model_type_string);
        child.get_routing();
        const CLOCK::time_point start = CLOCK::now();
        if (run == RUN::MODELS_ONE_AFTER_THE_OTHER) {
            KHD_DATABASE_MODEL_UTILS::process_u2b2_maps(child, map, KHD_SNAPSHOT::ROUTED, true, flat, false);
            KHD_DATABASE_MODEL_UTILS::process_routing_model(child, map, flat, KHD_SNAPSHOT::ROUTED, true);
        } else {
            tbb::task_group group;
            group.run([&] {
                KHD_DATABASE_MODEL_UTILS::process_u2b2_maps(child, map, KHD_SNAPSHOT::ROUTED, true, flat,
                                                            false);
            });
            group.run_and_wait([&] {
                KHD_DATABASE_MODEL_UTILS::process_routing_model(child, map, flat, KHD_SNAPSHOT::ROUTED, true);
            });
        }
        seconds += seconds_since(start);
    }
    return seconds;
}

constexpr const char* k_run_names[] = {"load", "merge", "tree", "serial", "side"};
constexpr const char* k_measure = "measure";
static_assert(std::size(k_run_names) == static_cast<size_t>(RUN::MODELS_SIDE_BY_SIDE) + 1);

// The measurement in a fresh process of this program, started as a stage of the flow is, which opens
// the written project in the folder and writes the seconds to the descriptor it is given. A child
// forked from this process would start with the writer's heap shared copy-on-write, and its threads'
// first writes to it would cost page copies and TLB shootdowns a stage never pays.
double measure_in_own_process(RUN run, int threads, const std::filesystem::path& folder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::fflush(stdout);
    std::string threads_text = std::to_string(threads);
    std::string folder_text = folder.string();
    std::string fd_text = std::to_string(fds[1]);
    std::string program = "/proc/self/exe";
    std::string measure_text = k_measure;
    std::string run_text = k_run_names[static_cast<int>(run)];
    char* const args[] = {program.data(),     measure_text.data(), run_text.data(), threads_text.data(),
                          folder_text.data(), fd_text.data(),      nullptr};
    pid_t pid = -1;
    const bool spawned = fcntl(fds[1], F_SETFD, 0) == 0 &&
                         posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ) == 0;
    close(fds[1]);
    std::string text;
    char buffer[64];
    ssize_t got = 0;
    while (spawned && (got = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        text.empty())
        return -1;
    return std::strtod(text.c_str(), nullptr);
}

// The child's side: khd_load_bench measure <run> <threads> <folder> <descriptor>.
int measure_in_this_process(char** argv) {
    int run = 0;
    while (run < static_cast<int>(std::size(k_run_names)) && std::string(argv[2]) != k_run_names[run])
        ++run;
    const int threads = std::atoi(argv[3]);
    const int fd = std::atoi(argv[5]);
    if (run == static_cast<int>(std::size(k_run_names)) || threads < 1)
        return 1;
    KHD_BENCH_PROJECT project(KHD_BENCH_PROJECT::EXISTING{}, argv[4]);
    cfg_set_off("khd_check_dirty_hdb_option_pointer");
    const double seconds = measure(static_cast<RUN>(run), threads);
    std::fflush(stdout);
    // Ends without unloading the design, which is not measured.
    _exit(dprintf(fd, "%.9f\n", seconds) > 0 && seconds >= 0 ? 0 : 1);
}

void print_merge_rows(double merge_one, double merge_all, int cores) {
    std::printf("merge of the split results, 1 thread: %.3f s; %d threads: %.3f s\n", merge_one, cores,
                merge_all);
    std::printf("merge ratio one thread against all cores: %.2f (goal >= 1.6)\n", merge_one / merge_all);
    bench_goal_at_least("merge, one thread / all cores", merge_one / merge_all, 1.6);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == k_measure)
        return measure_in_this_process(argv);
    const size_t atoms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 125000;
    const bool merge_only = argc > 2 && std::string(argv[2]) == "merge";
    KHD_BENCH_PROJECT project("khd_load_bench");
    const std::filesystem::path& folder = project.folder();
    KDB_SERVICE& service = *KHD_ROOT::get().get_kdb_service();

    const CLOCK::time_point write_start = CLOCK::now();
    if (!store_routed_design(service, project.helper(), k_partitions, atoms)) {
        std::fprintf(stderr, "cannot write the design\n");
        return 1;
    }
    std::printf("wrote %d partitions of %zu atoms at \"routed\" in %.2f s\n", k_partitions, atoms,
                seconds_since(write_start));

    // The written namespaces keep their options outside settings sections.
    cfg_set_off("khd_check_dirty_hdb_option_pointer");
    size_t bytes = 0;
    const double read = page_cache_read_seconds(folder / "kdb", bytes);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const double merge_one = measure_in_own_process(RUN::MERGE, 1, folder);
    const double merge_all = measure_in_own_process(RUN::MERGE, cores, folder);
    if (merge_only) {
        if (merge_one < 0 || merge_all < 0) {
            std::fprintf(stderr, "a load failed\n");
            return 1;
        }
        print_merge_rows(merge_one, merge_all, cores);
        return 0;
    }
    const double design_load = measure_in_own_process(RUN::LOAD_DESIGN, cores, folder);
    const double load_one = measure_in_own_process(RUN::TREE_LOAD, 1, folder);
    const double load_all = measure_in_own_process(RUN::TREE_LOAD, cores, folder);
    const double models_serial = measure_in_own_process(RUN::MODELS_ONE_AFTER_THE_OTHER, cores, folder);
    const double models_overlapped = measure_in_own_process(RUN::MODELS_SIDE_BY_SIDE, cores, folder);
    if (design_load < 0 || merge_one < 0 || merge_all < 0 || load_one < 0 || load_all < 0 ||
        models_serial < 0 || models_overlapped < 0) {
        std::fprintf(stderr, "a load failed\n");
        return 1;
    }
    std::printf("page-cache read of %.1f MB: %.3f s\n", static_cast<double>(bytes) / 1e6, read);
    std::printf("normal load_design at routed, %d threads: %.3f s\n", cores, design_load);
    std::printf("load against page-cache read: %.2f (goal <= 3)\n", design_load / read);
    bench_goal_at_most("load / page-cache read", design_load / read, 3);
    print_merge_rows(merge_one, merge_all, cores);
    std::printf("partition-tree load, normal, 1 thread: %.3f s; %d threads: %.3f s (%.2fx, goal >= 1.5)\n",
                load_one, cores, load_all, load_one / load_all);
    bench_goal_at_least("partition-tree load, one thread / all cores", load_one / load_all, 1.5);
    std::printf(
        "routing and port maps of the children: one after the other %.3f s, side by side %.3f s "
        "(%.2fx)\n",
        models_serial, models_overlapped, models_serial / models_overlapped);
    return 0;
}
