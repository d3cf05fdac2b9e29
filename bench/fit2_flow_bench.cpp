// The fitter flow on generated designs of 25,000, 100,000 and 400,000 extra LUTs (the sample project
// with its core partition grown) on a die built to fit each: the fitter netlist's creation, the plan,
// place, route and finalize stages as the flow script (host/fitter_flow.tcl) runs them, the fitter's
// final and per-stage reports, and the fitter report's panels on the final design. Each flow runs in a
// fresh process of this program (-one SIZE), as the flow's stages do; the sizes run in rounds (each
// round every size once, so that a change in the machine's load meets every size alike), and each
// step's time is its best over the rounds. Prints each step's time per size and the ratio of each
// size to the one before (goal: every ratio at most 5, four times the atoms).
//
//   fit2_flow_bench [-rounds N] [size...]     (3 rounds by default)
//   fit2_flow_bench -one SIZE                 (one flow; its seconds on the last line)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "cmp_kcu_facade.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "fit2_tcl_sys.h"
#include "kcu_framework_sys.h"
#include "kcu_tcl_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "rpt_manager_sys.h"
#include "sample_design.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* k_part = "VT6_PART1";
constexpr int k_alms_per_tile = 10;
// The report's panels: summary, resource usage, utilisation and the device settings.
constexpr int k_panels[] = {1, 4, 61, 62, 64, 65};

// A square die of LAB tiles with room for the atoms (about a fifth spare): per tile k_alms_per_tile
// ALM sites, a LAB input wire fed by a router wire and by a clock control; a memory and a DSP site in
// every tile of columns 1 and 3 (3 lies in the reconfigurable partition's region); I/O pads, their
// buffers and clock buffers in column 0, and the sample's other periphery in its first tiles.
void build_die(size_t atoms) {
    const int side = static_cast<int>(std::ceil(std::sqrt(atoms * 1.2 / k_alms_per_tile))) + 6;
    DYGR_DIE_BUILDER b(side, side);
    b.reserve_routing(static_cast<size_t>(side) * side * 3);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            for (int z = 0; z < k_alms_per_tile; ++z)
                b.add_site(static_cast<DEV_ELEMENT_ENUM>(644), x, y, z);
            if (x == 1 || x == 3) {
                b.add_site(static_cast<DEV_ELEMENT_ENUM>(262), x, y, k_alms_per_tile);
                b.add_site(static_cast<DEV_ELEMENT_ENUM>(264), x, y, k_alms_per_tile + 1);
            }
            if (x == 0) {
                for (int z = 0; z < 4; ++z)
                    b.add_site(static_cast<DEV_ELEMENT_ENUM>(1650), x, y, k_alms_per_tile + z);
                b.add_site(static_cast<DEV_ELEMENT_ENUM>(1651), x, y, k_alms_per_tile + 4);
                for (int z = 0; z < 2; ++z) {
                    b.add_site(static_cast<DEV_ELEMENT_ENUM>(1652), x, y, k_alms_per_tile + 5 + z);
                    b.add_site(static_cast<DEV_ELEMENT_ENUM>(1653), x, y, k_alms_per_tile + 7 + z);
                }
                // The sample's other periphery: I/O PLLs, clock delay controls and its transceiver blocks.
                if (y < 2) {
                    int z = k_alms_per_tile + 9;
                    for (int type : {49, 1654, 646, 647})
                        b.add_site(static_cast<DEV_ELEMENT_ENUM>(type), x, y, z++);
                }
                if (y == 2 || y == 3)
                    b.add_site(static_cast<DEV_ELEMENT_ENUM>(y == 2 ? 3378 : 1381), x, y,
                               k_alms_per_tile + 9);
            }
            const std::string at = "_X" + std::to_string(x) + "_Y" + std::to_string(y);
            const unsigned lab = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(282), x, y, "LAB" + at);
            const unsigned wire = b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(283), x, y, "H4" + at);
            const unsigned clock =
                b.add_routing_element(static_cast<DEV_ELEMENT_ENUM>(271), x, y, "CLKCTRL" + at);
            b.add_fanout(wire, lab);
            b.add_fanout(clock, lab);
        }
    b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
}

// Stops at once: the design and the project stay as they are.
[[noreturn]] void stop() {
    std::fflush(stdout);
    std::_Exit(1);
}

int eval(const std::string& script, std::string* result) {
    return atcl_tcl_eval(script, result);
}

// The seconds the step took; a failing step stops the bench with its text.
double timed(const std::string& name, const std::function<bool(std::string*)>& step) {
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    if (!step(&text)) {
        std::printf("%s failed: %s\n", name.c_str(), text.c_str());
        stop();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::function<bool(std::string*)> tcl(const std::string& script) {
    return [script](std::string* text) { return eval(script, text) == TCL_OK; };
}

// The report's panels collected into a fresh report folder of the compile facade, on the flat block.
bool collect_report(std::string* text) {
    if (eval("kcu_report_framework -app_name Compile -prepare", text) != TCL_OK)
        return false;
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    CMP_FACADE* facade = framework != nullptr ? framework->get_facade() : nullptr;
    KHD_DESIGN* design = KHD_ROOT::get().has_design("") ? KHD_ROOT::get().get_design("") : nullptr;
    if (facade == nullptr || design == nullptr || facade->get_current_rdb_report() == nullptr ||
        facade->get_current_rdb_report()->get_current_folder() == nullptr) {
        *text = std::string("no ") + (facade == nullptr ? "facade" : design == nullptr ? "design" : "report");
        return false;
    }
    RDB_FOLDER_OBJECT* results = facade->get_current_rdb_report()->get_current_folder();
    HDB_NAMESPACE* section = facade->get_hdb_section();
    facade->set_hdb_section(&design->get_flat().get_hdb(), 0);
    {
        RPT_MANAGER manager(facade, results, CUT_RPT_REPORT_MODE::DEFAULT);
        for (int panel : k_panels)
            manager.collect_report_panel(static_cast<RPT_COLLECTOR_PANEL_ENUM>(panel), true, nullptr);
    }
    facade->set_hdb_section(section, 0);
    return true;
}

// The line on which a flow's child process gives the seconds of its steps.
constexpr const char* k_times_prefix = "fit2_flow_bench seconds:";

const std::vector<std::string> k_steps = {"create",   "plan",   "place",    "route",
                                          "finalize", "fitrpt", "stagerpt", "report"};

// One size's flow in a project folder of its own; the seconds of each step.
std::vector<double> run_flow(size_t atoms) {
    const fs::path dir = fs::temp_directory_path() / ("fit2_flow_bench_" + std::to_string(atoms));
    fs::remove_all(dir);
    SAMPLE_OPTIONS options;
    options.generated_atoms = atoms;
    std::ostringstream err;
    if (!sample_write_project(dir.string(), options, err)) {
        std::printf("cannot write the project: %s\n", err.str().c_str());
        stop();
    }
    fs::current_path(dir);
    DMGR_UTILITY::destroy_device();
    if (!DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string(k_part))) {
        std::printf("no device %s\n", k_part);
        stop();
    }
    build_die(atoms);
    if (PJC_PROJECT::open(dir.string(), "", true, true) != 0) {
        std::printf("cannot open the project\n");
        stop();
    }
    std::vector<double> seconds;
    std::string text;
    if (eval("kcu_report_framework -app_name Compile -prepare", &text) != TCL_OK) {
        std::printf("cannot prepare the report framework: %s\n", text.c_str());
        stop();
    }
    // The netlist's creation alone (the plan creates its own again).
    seconds.push_back(timed("create", tcl("create_fitter_netlist -stage plan")));
    timed("delete", tcl("delete_fitter_netlist"));
    seconds.push_back(timed("plan", tcl("fit_plan")));
    seconds.push_back(timed("place", tcl("fit_place")));
    seconds.push_back(timed("route", tcl("fit_route")));
    seconds.push_back(timed("finalize", tcl("fit_finalize")));
    seconds.push_back(timed("fitrpt", tcl("write_fitter_report")));
    seconds.push_back(timed("stagerpt", tcl("write_per_stage_report -stage place")));
    seconds.push_back(timed("report", collect_report));
    eval("delete_fitter_netlist", &text);
    if (KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance())
        framework->set_facade(nullptr);
    RDB_REPORT::free_all_reports();
    PJC_PROJECT::close();
    KHD_ROOT::get().reset();
    fs::current_path("/");
    fs::remove_all(dir);
    return seconds;
}

// One size's flow in this process (the child's part): the seconds of each step on one line after the
// flow's own output.
int run_one(size_t atoms) {
    atcl_ensure_interpreter();
    kcu_kcu_register_tcl();
    fit2_fitter_register_tcl();
    std::string text;
    eval(
        "package ifneeded iofloor_fitter 1.0 {\n"
        "    proc ::iofloor_placer_loaded {} {return 0}\n"
        "    proc ::unload_iofloor_placer {} {}\n"
        "    package provide iofloor_fitter 1.0\n"
        "}\n"
        "source " KV_FITTER_FLOW_SCRIPT,
        &text);
    const std::vector<double> seconds = run_flow(atoms);
    std::printf("%s", k_times_prefix);
    for (double s : seconds)
        std::printf(" %.6f", s);
    std::printf("\n");
    fit2_fitter_unregister_tcl();
    return 0;
}

// One size's flow in a fresh process, as the flow's stages run; stops the bench when it gives no times.
std::vector<double> run_in_process(size_t atoms) {
    const std::string command =
        "'" + fs::read_symlink("/proc/self/exe").string() + "' -one " + std::to_string(atoms) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::printf("cannot run %s\n", command.c_str());
        stop();
    }
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    const size_t at = output.rfind(k_times_prefix);
    std::vector<double> seconds;
    if (at != std::string::npos) {
        std::istringstream in(output.substr(at + std::strlen(k_times_prefix)));
        for (double s; seconds.size() < k_steps.size() && in >> s;)
            seconds.push_back(s);
    }
    if (seconds.size() != k_steps.size()) {
        std::printf("the flow of %zu atoms gave no times:\n%s\n", atoms, output.c_str());
        stop();
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-one" && i + 1 < argc)
            return run_one(std::strtoul(argv[i + 1], nullptr, 10));
        if (arg == "-rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.size() < 2)
        sizes = {25000, 100000, 400000};
    std::vector<std::vector<double>> seconds(sizes.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::vector<double> run = run_in_process(sizes[i]);
            if (seconds[i].empty())
                seconds[i] = run;
            for (size_t step = 0; step < run.size(); ++step)
                seconds[i][step] = std::min(seconds[i][step], run[step]);
        }
    std::printf("fitter flow, generated atoms per size, best of %d rounds (goal: every ratio <= 5)\n",
                rounds);
    std::printf("  %-9s", "step");
    for (size_t atoms : sizes)
        std::printf(" %9zuk", atoms / 1000);
    for (size_t i = 1; i < sizes.size(); ++i)
        std::printf(" %5zuk/%zuk", sizes[i] / 1000, sizes[i - 1] / 1000);
    std::printf("\n");
    for (size_t step = 0; step < k_steps.size(); ++step) {
        std::printf("  %-9s", k_steps[step].c_str());
        for (const std::vector<double>& run : seconds)
            std::printf(" %9.3fs", run[step]);
        for (size_t i = 1; i < seconds.size(); ++i) {
            const double ratio = seconds[i - 1][step] > 0 ? seconds[i][step] / seconds[i - 1][step] : 0;
            std::printf(" %10.2f", ratio);
        }
        std::printf("\n");
    }
    for (size_t step = 0; step < k_steps.size(); ++step)
        for (size_t i = 1; i < seconds.size(); ++i)
            if (seconds[i - 1][step] > 0)
                bench_goal_at_most((k_steps[step] + " " + std::to_string(sizes[i] / 1000) + "k / " +
                                    std::to_string(sizes[i - 1] / 1000) + "k")
                                       .c_str(),
                                   seconds[i][step] / seconds[i - 1][step], 5);
    return 0;
}
