// The FCL model's loading and the whole-file check on generated files of 500K and 2M lines (a comment every
// 100 lines) over 50,000 blocks.
//
// Loading: three end points a line, bus indices. Timed, best of three, in one run: process_file_stream with
// its output discarded, and a plain read of the same file line by line with std::getline. The loaded model's
// digest (every block, port and fan list in walk order) is compared with the one of the full-size files.
// Goals: load at most 20x the plain read; 2M/500K load at most 4.4; the rise of the peak memory (high-water
// mark of a child process) over one load at most 6x the file; five loads in that process keep the peak memory
// within 1.1x of one load's.
//
// Hostile files: 40,000 block names that all collide under h * 17 + byte, loaded against as many distinct
// names of the same length (goal: at most 2x); one "{dir=bi}" line with 20,000 copies of the device's own
// destination, checked against the same line without "{dir=bi}" (goal: at most 2x).
//
// Check: bsgi_check_connectivities of the same files against a generated device that matches them, one size
// per child process (the bridge's device views live for a process). One description gives the file and the
// device: a DYGR_DIE_BUILDER die of 250 x 200 LAB sites, each block with output ports dout[0..] (one per
// 50,000 lines) and input ports din[0..7] as BLC ports, intent instances and IHC port lists; file line n
// drives two inputs of other blocks from output dout[n / 50,000] of block n % 50,000, the device the first
// over an FCD edge, the second over a CRF edge. A few deliberate differences (a wrong destination, a device
// edge the file lacks, a destination port and a source port the device lacks, a block it does not model)
// give the check's only findings, each counted. Standard output goes to a file. Timed, best of three: the
// check (its load included) and a plain pass over the loaded model's ports that looks up each port's GID in
// its block's port map and reads its device fan-outs. Goals: check at most 3x the plain pass plus the load;
// 2M/500K check at most 4.4; ten checks in one process within 1.1x the peak memory of one.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_debug_exports_sys.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "fabric/bsgi_fcl_processor.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"

namespace {

double seconds(const std::function<void()>& work, int rounds = 3) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

size_t load(const std::string& file) {
    std::ifstream in(file);
    std::ostream discarded(nullptr);
    BSGI_FCL_PROCESSOR processor(discarded);
    processor.process_file_stream(in);
    return processor.blocks().size();
}

// ---- the loaded model's digest ----

struct DIGEST {
    uint64_t value = 1469598103934665603ull;
    void add(std::string_view text) {
        for (const unsigned char c : text)
            value = (value ^ c) * 1099511628211ull;
        value = (value ^ 0xff) * 1099511628211ull;
    }
    void add(int64_t number) { add(std::to_string(number)); }
    void add(const BSGI_FCL_NODE& node) {
        add(node.get_block_name());
        add(node.get_port_name());
        for (const int32_t index : node.get_bus_indices())
            add(index);
        for (const int64_t field : {int64_t{node.get_tie_off()}, int64_t{node.get_port_type()},
                                    int64_t{node.is_inout()}, int64_t{node.has_bus()}, int64_t{node.line()}})
            add(field);
    }
};

// Every block, port and fan list of the file's model in the maps' walk order, each node with its fields and
// line.
uint64_t model_digest(const std::string& file) {
    std::ifstream in(file);
    std::ostream discarded(nullptr);
    BSGI_FCL_PROCESSOR model(discarded);
    model.process_file_stream(in);
    DIGEST digest;
    for (const auto& [name, block] : model.blocks()) {
        digest.add(name);
        for (const auto& [key, port] : block->ports()) {
            digest.add(key);
            digest.add(model.node_of(port.end_point));
            for (const BSGI_FCL_NODE& node : model.nodes_of(port.fanouts))
                digest.add(node);
            digest.add("|");
            for (const BSGI_FCL_NODE& node : model.nodes_of(port.fanins))
                digest.add(node);
        }
    }
    return digest.value;
}

size_t read_lines(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    size_t bytes = 0;
    while (std::getline(in, line))
        bytes += line.size();
    return bytes;
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- the file and the device of one description ----

constexpr int k_width = 250;
constexpr int k_height = 200;
constexpr size_t k_blocks = static_cast<size_t>(k_width) * k_height;
constexpr int k_inputs = 8;
const DEV_ELEMENT_ENUM k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
const DEV_ELEMENT_ENUM k_blc_port = static_cast<DEV_ELEMENT_ENUM>(282);

// A port of block <block> (x-major over the grid: the die's site index).
struct END_POINT {
    size_t block;
    bool output;
    int index;
    bool operator==(const END_POINT& o) const {
        return block == o.block && output == o.output && index == o.index;
    }
};

std::string block_text(size_t block) {
    return bsgi_bench::lab_name(static_cast<int>(block / k_height), static_cast<int>(block % k_height));
}

std::string port_text(const END_POINT& e) {
    return block_text(e.block) + (e.output ? ":dout[" : ":din[") + std::to_string(e.index) + "]";
}

class FCL_DESCRIPTION {
  public:
    explicit FCL_DESCRIPTION(size_t lines) : m_lines(lines) {}

    size_t lines() const { return m_lines; }
    int outputs() const { return static_cast<int>((m_lines + k_blocks - 1) / k_blocks); }

    // Line n: its source and its two destinations (the device's FCD and CRF fan-outs of the source).
    struct LINE {
        END_POINT source, fcd, crf;
    };
    LINE line(size_t n) const {
        return {{n % k_blocks, true, static_cast<int>(n / k_blocks)},
                {(n * 7 + 1) % k_blocks, false, static_cast<int>(n % 4)},
                {(n * 13 + 5) % k_blocks, false, 4 + static_cast<int>((n / 4) % 4)}};
    }

    // The differences: the device's FCD edge of one line goes to another input; another line's source has a
    // third device fan-out; a third line names a destination port the device lacks; two more lines name a
    // source port and a block the device lacks.
    size_t wrong_destination_line() const { return m_lines / 5 + 11; }
    END_POINT wrong_destination() const {
        END_POINT e = line(wrong_destination_line()).fcd;
        e.index = (e.index + 1) % 4;
        return e;
    }
    size_t extra_edge_line() const { return 2 * m_lines / 5 + 23; }
    END_POINT extra_destination() const {
        return {(line(extra_edge_line()).source.block + 1) % k_blocks, false, 3};
    }
    size_t missing_port_line() const { return 3 * m_lines / 5 + 37; }
    static constexpr size_t k_difference_lines = 9;  // the findings the differences give
    static constexpr size_t k_loading_lines = 5;

    void write_file(const std::string& file) const {
        std::ofstream out(file);
        for (size_t n = 0; n < m_lines; ++n) {
            if (n % 100 == 0)
                out << "# block group " << n / 100 << "\n";
            const LINE l = line(n);
            out << "w" << n << " " << port_text(l.source) << " " << port_text(l.fcd) << " "
                << port_text(l.crf);
            if (n == missing_port_line())
                out << " " << block_text(l.crf.block) << ":din[42]";
            out << "\n";
        }
        const LINE first = line(0), second = line(1);
        out << "w_missing_port " << block_text(first.source.block) << ":dout[99] " << port_text(first.fcd)
            << " " << port_text(first.crf) << "\n";
        out << "w_missing_block zz_unknown_r1_c1:dout[0] " << port_text(second.fcd) << "\n";
    }

    // The die, the configuration-bit data and the port lists of the chip's block instances.
    void build_device(DBCM_CHIP* chip) const {
        std::vector<std::pair<std::string, BLC_PORT_TYPE>> names;
        for (int k = 0; k < outputs(); ++k)
            names.emplace_back("dout[" + std::to_string(k) + "]", BLC_PORT_TYPE_OUTPUT);
        for (int k = 0; k < k_inputs; ++k)
            names.emplace_back("din[" + std::to_string(k) + "]", BLC_PORT_TYPE_INPUT);
        {
            DYGR_DIE_BUILDER b(k_width, k_height);
            for (int x = 0; x < k_width; ++x)
                for (int y = 0; y < k_height; ++y)
                    b.add_site(k_lab, x, y);
            b.add_blc_port_class(k_blc_port, k_lab, names);
            b.reserve_routing(k_blocks * names.size());
            std::vector<std::vector<unsigned>> ports;
            ports.reserve(k_blocks);
            for (size_t site = 0; site < k_blocks; ++site)
                ports.push_back(b.add_blc_ports(k_blc_port, static_cast<unsigned>(site)));
            const auto gid = [&](const END_POINT& e) {
                return ports[e.block][static_cast<size_t>(e.output ? e.index : outputs() + e.index)];
            };
            for (size_t n = 0; n < m_lines; ++n) {
                const LINE l = line(n);
                b.add_fanout(gid(l.source), gid(n == wrong_destination_line() ? wrong_destination() : l.fcd),
                             DYGR_SUBGRAPH_FCD);
                b.add_fanout(gid(l.source), gid(l.crf), DYGR_SUBGRAPH_CRF);
                if (n == extra_edge_line())
                    b.add_fanout(gid(l.source), gid(extra_destination()), DYGR_SUBGRAPH_FCD);
            }
            b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        }
        bsgi_bench::load_lab_dbcm_data(chip, "bsgi_fcl_bench", k_width, k_height, 0);
        for (size_t block = 0; block < k_blocks; ++block) {
            IHC_BLOCK& ihc = chip->get_impl()->add_instance(block_text(block))->get_ihc_block();
            for (const auto& [name, type] : names)
                ihc.add_port(type == BLC_PORT_TYPE_OUTPUT ? 2 : 1, name,
                             type == BLC_PORT_TYPE_OUTPUT ? IHC_PORT::OUTPUT : IHC_PORT::INPUT);
        }
    }

  private:
    size_t m_lines;
};

// Every port of the loaded model: its GID in its block's port map and its device fan-outs.
size_t plain_pass(const BSGI_FCL_PROCESSOR& model) {
    BSGI_RE_PORTMAP_CACHE* cache = BSGI_DEV_PROXY::get_instance().get_re_portmap_cache();
    const DYGR_ROUTE_INFO* route = bsgi_dygr_get_route_info();
    size_t sum = 0;
    for (const auto& [name, block] : model.blocks()) {
        const BSGI_DBCM_RE_GID_PORT_MAP& port_map = cache->get_port_map_by_name(name);
        for (const auto& [key, port] : block->ports()) {
            const BSGI_FCL_END_POINT& e = model.end_point(port.end_point);
            const unsigned gid =
                port_map.lookup_gid(model.port_name(e.port_name) + "[" + std::to_string(e.bus_index) + "]");
            if (gid == DEV_ILLEGAL_GLOBAL_ID)
                continue;
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it)
                sum += *it & 1;
            ++sum;
        }
    }
    return sum;
}

// The whole-file check with standard output in the file.
void check(const std::string& file, const std::string& output) {
    std::ofstream out(output, std::ios::trunc);
    std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
    bsgi_check_connectivities(file.c_str());
    std::cout.flush();
    std::cout.rdbuf(console);
}

// The output's lines; those after the loading lines are printed and digested.
size_t output_lines(const std::string& output, bool print, uint64_t* digest = nullptr) {
    std::ifstream in(output);
    std::string line;
    size_t count = 0;
    BENCH_DIGEST findings;
    while (std::getline(in, line)) {
        if (++count <= FCL_DESCRIPTION::k_loading_lines)
            continue;
        findings.add(line);
        if (print)
            std::printf("    | %s\n", line.c_str());
    }
    if (digest != nullptr)
        *digest = findings.value();
    return count;
}

struct CHECK_RESULT {
    double build = 0, load = 0, plain = 0, check = 0;
    size_t ports = 0, lines = 0;
    uint64_t digest = 0;
    long peak = 0;
};

CHECK_RESULT run_check(const FCL_DESCRIPTION& d, const std::string& file, const std::string& output) {
    CHECK_RESULT r;
    DBCM_CHIP* chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(
        DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum());
    r.build = seconds([&] { d.build_device(chip); }, 1);
    BSGI_FCL_PROCESSOR::is_block_modeled(block_text(0));  // the bridge's device views
    std::ostream discarded(nullptr);
    // The last load's model is the plain pass's.
    std::unique_ptr<BSGI_FCL_PROCESSOR> model;
    r.load = seconds([&] {
        model.reset();
        model = std::make_unique<BSGI_FCL_PROCESSOR>(discarded);
        std::ifstream in(file);
        model->process_file_stream(in);
    });
    r.plain = seconds([&] { r.ports = plain_pass(*model); });
    model.reset();
    r.check = seconds([&] { check(file, output); });
    std::printf("  %zu lines, findings after the %zu loading lines:\n", d.lines(),
                FCL_DESCRIPTION::k_loading_lines);
    r.lines = output_lines(output, true, &r.digest);
    r.peak = peak_kib();
    std::fflush(stdout);
    return r;
}

struct MEMORY_RESULT {
    long peak = 0;
    size_t lines = 0;
};

MEMORY_RESULT run_checks(const FCL_DESCRIPTION& d, const std::string& file, const std::string& output,
                         int checks) {
    DBCM_CHIP* chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(
        DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum());
    d.build_device(chip);
    MEMORY_RESULT r;
    for (int k = 0; k < checks; ++k)
        check(file, output);
    r.lines = output_lines(output, false);
    r.peak = peak_kib();
    return r;
}

}  // namespace

// 40,000 lines "w <name>:p" of 14-byte names: colliding ones made of pairs that add alike under
// h * 17 + byte, or distinct ones.
void write_names_file(const std::string& file, bool colliding) {
    static const char* const pairs[] = {"cu", "dd", "eS", "fB", "g1"};
    std::ofstream out(file);
    for (size_t n = 0; n < 40000; ++n) {
        std::string name;
        if (colliding) {
            for (size_t k = 0, rest = n; k < 7; ++k, rest /= 5)
                name += pairs[rest % 5];
        } else {
            name = std::to_string(n);
            name = "b" + std::string(13 - name.size(), '0') + name;
        }
        out << "w " << name << ":p\n";
    }
}

struct BIDIR_RESULT {
    double with = 0, without = 0;
};

// One line from the first line's source to 20,000 copies of its device FCD destination, with and without
// "{dir=bi}" on the source, each checked over the device of a small description (best of three).
BIDIR_RESULT run_bidir(const std::string& folder) {
    const FCL_DESCRIPTION d(1000);
    DBCM_CHIP* chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(
        DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum());
    d.build_device(chip);
    BSGI_FCL_PROCESSOR::is_block_modeled(block_text(0));
    BIDIR_RESULT r;
    for (const bool bidir : {true, false}) {
        const std::string file = folder + (bidir ? "/bidir.fcl" : "/plain.fcl");
        {
            std::ofstream out(file);
            out << "w1 " << port_text(d.line(0).source) << (bidir ? "{dir=bi}" : "");
            for (int k = 0; k < 20000; ++k)
                out << " " << port_text(d.line(0).fcd);
            out << "\n";
        }
        (bidir ? r.with : r.without) = seconds([&] { check(file, folder + "/bidir_output"); });
    }
    return r;
}

// An optional argument divides the line counts (a quick run of smaller files); a second one, "hostile",
// "load", "check" or "memory", runs that part only.
int main(int argc, char** argv) {
    const size_t divisor = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 1;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* part) { return only.empty() || only == part; };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bsgi_fcl_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const size_t sizes[2] = {500000 / divisor, 2000000 / divisor};
    std::string files[2];
    for (int k = 0; k < 2; ++k) {
        files[k] = (folder / ("fcl_" + std::to_string(sizes[k]))).string();
        FCL_DESCRIPTION(sizes[k]).write_file(files[k]);
    }
    int failures = 0;

    if (runs("hostile")) {
        std::string names[2];
        double load_time[2];
        for (int k = 0; k < 2; ++k) {
            names[k] = (folder / (k == 0 ? "colliding.fcl" : "distinct.fcl")).string();
            write_names_file(names[k], k == 0);
            load_time[k] = seconds([&] { load(names[k]); });
        }
        const double ratio = load_time[0] / load_time[1];
        std::printf("40,000 names: colliding %.3f s, distinct %.3f s, ratio %.2f (goal <= 2)\n", load_time[0],
                    load_time[1], ratio);
        bench_goal_at_most("colliding / distinct names", ratio, 2);
        BIDIR_RESULT bidir;
        if (bsgi_bench::run_in_child([&] { return run_bidir(folder.string()); }, &bidir)) {
            const double bidir_ratio = bidir.with / bidir.without;
            std::printf("20,000 destinations: with {dir=bi} %.3f s, without %.3f s, ratio %.2f (goal <= 2)\n",
                        bidir.with, bidir.without, bidir_ratio);
            bench_goal_at_most("destinations with / without {dir=bi}", bidir_ratio, 2);
        } else {
            std::printf("the {dir=bi} child process failed\n");
            ++failures;
        }
    }
    if (runs("load")) {
        // Peak memory in a child process of its own: the rise of its high-water mark over one load, then
        // over five.
        struct LOAD_MEMORY {
            long before = 0, one = 0, five = 0;
            size_t blocks = 0;
        } memory;
        const bool measured = bsgi_bench::run_in_child(
            [&] {
                LOAD_MEMORY m;
                m.before = peak_kib();
                m.blocks = load(files[0]);
                m.one = peak_kib();
                for (int k = 0; k < 4; ++k)
                    m.blocks = load(files[0]);
                m.five = peak_kib();
                return m;
            },
            &memory);
        if (measured) {
            const double file_kib = static_cast<double>(std::filesystem::file_size(files[0])) / 1024.0;
            const long one = memory.one - memory.before;
            const double file_ratio = static_cast<double>(one) / file_kib;
            std::printf("peak memory of one load: %ld KiB over a %.0f KiB file, ratio %.2f (goal <= 6)\n",
                        one, file_kib, file_ratio);
            bench_goal_at_most("peak memory of one load / file size", file_ratio, 6);
            const double memory_ratio = static_cast<double>(memory.five) / static_cast<double>(memory.one);
            std::printf(
                "peak memory: one load %ld KiB, five loads %ld KiB, ratio %.3f (goal <= 1.1), %zu blocks\n",
                memory.one, memory.five, memory_ratio, memory.blocks);
            bench_goal_at_most("peak memory, five loads / one", memory_ratio, 1.1);
        } else {
            std::printf("the load memory child process failed\n");
            ++failures;
        }

        double load_time[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const double read_time = seconds([&] { read_lines(files[k]); });
            load_time[k] = seconds([&] { load(files[k]); });
            const double ratio = load_time[k] / read_time;
            std::printf("%zu lines: getline read %.3f s, load %.3f s, ratio %.2f (goal <= 20)\n", sizes[k],
                        read_time, load_time[k], ratio);
            bench_goal_at_most((std::to_string(sizes[k]) + " lines: load / getline read").c_str(), ratio, 20);
        }
        // The models of the full-size files, as loaded before the loader was made faster.
        const uint64_t expected[2] = {0x55590e04dc6b4f65ull, 0x9a104e57fcd8c904ull};
        for (int k = 0; k < 2; ++k) {
            const uint64_t digest = model_digest(files[k]);
            std::printf("%zu lines: model digest %016llx\n", sizes[k],
                        static_cast<unsigned long long>(digest));
            if (divisor == 1 && digest != expected[k]) {
                std::printf("%zu lines: the model differs from the one expected (%016llx)\n", sizes[k],
                            static_cast<unsigned long long>(expected[k]));
                ++failures;
            }
        }
        const double scaling = load_time[1] / load_time[0];
        std::printf("2M / 500K load: %.2f (goal <= 4.4)\n", scaling);
        bench_goal_at_most("load time, 4x the lines", scaling, 4.4);
    }
    if (runs("check")) {
        // The whole-file check, one size per child process.
        CHECK_RESULT checked[2];
        for (int k = 0; k < 2; ++k) {
            const FCL_DESCRIPTION d(sizes[k]);
            const std::string output = (folder / ("check_" + std::to_string(sizes[k]))).string();
            if (!bsgi_bench::run_in_child([&] { return run_check(d, files[k], output); }, &checked[k])) {
                std::printf("%zu lines: the check's child process failed\n", sizes[k]);
                ++failures;
                continue;
            }
            const CHECK_RESULT& r = checked[k];
            const size_t expected = FCL_DESCRIPTION::k_loading_lines + FCL_DESCRIPTION::k_difference_lines;
            const double ratio = r.check / (r.plain + r.load);
            std::printf(
                "%zu lines: device %.3f s, load %.3f s, plain pass %.3f s (%zu ports), check %.3f s, "
                "check / (plain + load) %.2f (goal <= 3); output %zu lines (expected %zu); child peak %ld "
                "KiB\n",
                sizes[k], r.build, r.load, r.plain, r.ports, r.check, ratio, r.lines, expected, r.peak);
            bench_goal_at_most((std::to_string(sizes[k]) + " lines: check / (plain + load)").c_str(), ratio,
                               3);
            if (r.lines != expected) {
                std::printf("%zu lines: the check wrote %zu lines, not %zu\n", sizes[k], r.lines, expected);
                ++failures;
            }
            // The findings' digest as the full sizes gave it when first recorded.
            const uint64_t recorded = divisor != 1 ? 0
                                      : k == 0     ? 0x92b9bd60c7fcd7afull
                                                   : 0x11f39f1fc4556619ull;
            if (!bench_digest_matches((std::to_string(sizes[k]) + " lines: the check's findings").c_str(),
                                      r.digest, recorded))
                ++failures;
        }
        if (checked[0].check > 0 && checked[1].check > 0) {
            const double check_scaling = checked[1].check / checked[0].check;
            std::printf("2M / 500K check: %.2f (goal <= 4.4)\n", check_scaling);
            bench_goal_at_most("check time, 4x the lines", check_scaling, 4.4);
        }
    }
    if (runs("memory")) {
        // Ten checks in one process against one, each count in a child process of its own.
        MEMORY_RESULT memory[2];
        const int counts[2] = {1, 10};
        bool memory_ran = true;
        for (int k = 0; k < 2; ++k) {
            const FCL_DESCRIPTION d(sizes[0]);
            const std::string output = (folder / ("memory_" + std::to_string(counts[k]))).string();
            memory_ran =
                memory_ran && bsgi_bench::run_in_child(
                                  [&] { return run_checks(d, files[0], output, counts[k]); }, &memory[k]);
        }
        if (memory_ran) {
            const double ratio = static_cast<double>(memory[1].peak) / static_cast<double>(memory[0].peak);
            std::printf(
                "peak memory of %zu-line checks: one %ld KiB, ten %ld KiB, ratio %.3f (goal <= 1.1)\n",
                sizes[0], memory[0].peak, memory[1].peak, ratio);
            bench_goal_at_most("peak memory, ten checks / one", ratio, 1.1);
        } else {
            std::printf("a memory child process failed\n");
            ++failures;
        }
    }
    std::filesystem::remove_all(folder);
    if (failures != 0)
        std::printf("%d runs failed or gave a wrong result\n", failures);
    return failures == 0 ? 0 : 1;
}
