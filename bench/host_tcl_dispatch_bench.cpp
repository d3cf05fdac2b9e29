// The shell's Tcl against tclsh8.6 on the same machine in one run: a procedure called through
// `uplevel #0 [list cb $big]` and `eval [list cb $big]` with a 1,000,000-element list (Tcl evaluates such
// a pure list without its string form unless a trace is on the interpreter), and a loop of ordinary
// procedure calls. Both interpreters run the same script in rounds, alternating; each figure is its best
// over the rounds. Prints the microseconds per call of each and the shell's ratio (goal: at most 1.1).
//
//   host_tcl_dispatch_bench [-rounds N]     (7 rounds by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_goal.h"

namespace host_tcl_dispatch_bench {

namespace fs = std::filesystem;

// Each line the script prints: a figure's name and its microseconds per call.
constexpr const char* k_script = R"(
proc cb {d} {llength $d}
set big [lrepeat 1000000 x]
proc p {x} {return $x}
proc calls {n} {
    for {set i 0} {$i < $n} {incr i} {
        p $i
    }
}
if {[cb $big] != 1000000} {
    error "wrong length"
}
puts "uplevel [lindex [time {uplevel #0 [list cb $big]} 20000] 0]"
puts "eval [lindex [time {eval [list cb $big]} 20000] 0]"
puts "calls [expr {[lindex [time {calls 500000} 1] 0] / 500000.0}]"
exit 0
)";

struct FIGURE {
    const char* name;
    const char* label;
};
constexpr FIGURE k_figures[] = {
    {"uplevel", "uplevel #0 [list cb $big]"},
    {"eval", "eval [list cb $big]"},
    {"calls", "proc call in a loop"},
};

// The script's figures in the interpreter; empty when it did not run.
std::map<std::string, double> run(const std::string& interpreter, const std::string& script) {
    std::map<std::string, double> figures;
    const std::string command = "'" + interpreter + "' '" + script + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return figures;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::istringstream words(line);
        std::string name;
        double value = 0;
        if (words >> name >> value)
            figures[name] = value;
        else
            std::fprintf(stderr, "%s: %s", interpreter.c_str(), line);
    }
    if (pclose(out) != 0)
        figures.clear();
    return figures;
}

int main(int argc, char** argv) {
    int rounds = 7;
    if (argc == 3 && std::strcmp(argv[1], "-rounds") == 0)
        rounds = std::max(1, std::atoi(argv[2]));
    const fs::path script =
        fs::temp_directory_path() / ("host_tcl_dispatch_bench_" + std::to_string(getpid()) + ".tcl");
    std::ofstream(script) << k_script;

    const std::string interpreters[] = {KV_SHELL, KV_TCLSH};
    std::map<std::string, double> best[2];
    for (int round = 0; round < rounds; ++round)
        for (int which = 0; which < 2; ++which) {
            const std::map<std::string, double> figures = run(interpreters[which], script.string());
            if (figures.size() != std::size(k_figures)) {
                std::fprintf(stderr, "%s did not run the script\n", interpreters[which].c_str());
                fs::remove(script);
                return 1;
            }
            for (const auto& [name, value] : figures) {
                auto it = best[which].find(name);
                if (it == best[which].end() || value < it->second)
                    best[which][name] = value;
            }
        }
    fs::remove(script);

    std::printf("%-28s %12s %12s %8s\n", "figure (us per call)", "shell", "tclsh8.6", "ratio");
    for (const FIGURE& figure : k_figures) {
        const double shell = best[0][figure.name];
        const double tclsh = best[1][figure.name];
        const double ratio = tclsh > 0 ? shell / tclsh : std::numeric_limits<double>::infinity();
        std::printf("%-28s %12.3f %12.3f %8.2f\n", figure.label, shell, tclsh, ratio);
        bench_goal_at_most((std::string("shell/tclsh8.6 ") + figure.label).c_str(), ratio, 1.1);
    }
    return 0;
}

}  // namespace host_tcl_dispatch_bench

int main(int argc, char** argv) {
    return host_tcl_dispatch_bench::main(argc, argv);
}
