// Tie-offs of the bridge's block nodes.
// Tie-offs: generated netlists of 5,000 and 20,000 block nodes (LABs, MLABs, DSPs and routing LABs in
// turn, named by their site so that the last digits run through 0-9, each with the ports its tables and
// rules name and a 12-bit up/down bus), tied off in both modes: the compiled-in tables and rule files
// (one rule per type, read from text). Every type gets its tables or rule without the CRF fan-in default,
// which the device's routing graph decides. Timed, best of three, on a fresh netlist each time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "bsgi_compiler_proxy_sys.h"
#include "cmp_bsg.h"
#include "fabric/bsgi_tie_off.h"

namespace {

double best_of_three(const std::function<void()>& prepare, const std::function<void()>& timed) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        timed();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// ---- tie-offs ----

// The compiler proxy answers the base family alone: the tie-offs read nothing else of the design.
class TIE_OFF_BENCH_PROXY : public BSGI_COMPILER_PROXY {
  public:
    DEV_FAMILY_ENUM get_internal_family_enum() override { return static_cast<DEV_FAMILY_ENUM>(28); }
    DEV_FAMILY_ENUM get_base_family_enum() override { return static_cast<DEV_FAMILY_ENUM>(28); }
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return nullptr; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return nullptr; }
    std::string get_design_name() override { return "bench_top"; }
};

// A manager of the mode that reads its rules from text instead of the device's folder.
class TIE_OFF_BENCH_MANAGER : public BSGI_TIE_OFF_MANAGER {
  public:
    TIE_OFF_BENCH_MANAGER(bool use_mz_tables, const std::string& rules)
        : BSGI_TIE_OFF_MANAGER(use_mz_tables) {
        std::istringstream is(rules);
        parse_rule_file(is, "bench.pb.txt");
    }
};

const char* const k_tie_off_rules =
    "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'leima' value: VCC } "
    "  tie_off_port { port_name: 's_frzlogic' value: GND separate_net: true } "
    "  tie_off_port { port_name: 'regscan' value: GND } "
    "  tie_off_vector { port_name: 'upndn_b' location: 3 initial_bit: 0 last_bit: 11 value: 7 } "
    "  tie_off_vector { port_name: 'upndn_b' location: 6 initial_bit: 0 last_bit: 11 value: 63 override: "
    "true } }"
    "tie_off_rule { block_type: 'la_mlab' tie_off_port { port_name: 'lsim' value: VCC } "
    "  tie_off_port { port_name: 's_nfrzdrv' value: VCC separate_net: true } }"
    "tie_off_rule { block_type: 'ds_dsp' tie_off_port { port_name: 'cascade_in' value: UNKNOWN_X } }"
    "tie_off_rule { block_type: 'rt_lab_base' tie_off_port { port_name: 'nfrzdrv' value: VCC separate_net: "
    "true } "
    "  tie_off_port { port_name: 'frzlogic' value: GND separate_net: true } }";

const char* const k_node_types[] = {"la_lab", "la_mlab", "ds_dsp", "rt_lab_base"};

// The block nodes: 24 named ports of the tables and the rules, and upndn_b[0..11].
void make_block_nodes(BSG_NETLIST& netlist, int blocks, std::vector<BSG_NODE*>& nodes) {
    static const char* const port_names[] = {
        "leima",     "leimb",      "lsim",     "lsima",     "clkmx",       "labnccin",
        "labatscin", "s_frzlogic", "s_frzreg", "s_nfrzdrv", "clk0regscan", "regscan",
        "t_regscan", "vcchg_la",   "leimc0",   "leime",     "cascade_in",  "chainin",
        "leim",      "nfrzdrv",    "frzlogic", "shfrw",     "rowclk_buf0", "csren"};
    nodes.clear();
    nodes.reserve(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        BSG_NODE* node =
            netlist.create_node_if_needed("LAB_X" + std::to_string(b / 10) + "_Y0_N" + std::to_string(b % 10))
                .node;
        node->set_node_type(k_node_types[b % 4]);
        for (const char* name : port_names)
            node->add_port(new BSG_PORT(node, name, BSG_END_POINT::INPUT, {0}));
        for (int i = 0; i < 12; ++i)
            node->add_port(new BSG_PORT(node, "upndn_b", BSG_END_POINT::INPUT, {i}));
        nodes.push_back(node);
    }
}

struct TIE_OFF_RESULT {
    int blocks = 0;
    double tables_seconds = 0;
    double rules_seconds = 0;
    size_t operations = 0;
};

TIE_OFF_RESULT time_tie_offs(int blocks) {
    TIE_OFF_RESULT r;
    r.blocks = blocks;
    std::unique_ptr<BSG_NETLIST> netlist;
    std::vector<BSG_NODE*> nodes;
    BSG_RECIPE recipe;
    const auto prepare = [&] {
        netlist = std::make_unique<BSG_NETLIST>();
        make_block_nodes(*netlist, blocks, nodes);
        recipe = BSG_RECIPE();
    };
    for (const bool tables : {true, false}) {
        TIE_OFF_BENCH_MANAGER manager(tables, tables ? "" : k_tie_off_rules);
        const double seconds = best_of_three(prepare, [&] {
            for (BSG_NODE* node : nodes)
                manager.apply_tie_offs(node, &recipe);
        });
        (tables ? r.tables_seconds : r.rules_seconds) = seconds;
        if (!tables)
            r.operations = recipe.get_operations().size();
    }
    return r;
}

void bench_tie_offs() {
    TIE_OFF_BENCH_PROXY proxy;
    const TIE_OFF_RESULT small = time_tie_offs(5000);
    const TIE_OFF_RESULT large = time_tie_offs(20000);
    for (const TIE_OFF_RESULT* r : {&small, &large})
        std::printf(
            "%6d block nodes: tie-offs from the tables %.4f s, from rule files %.4f s (%zu recipe "
            "operations)\n",
            r->blocks, r->tables_seconds, r->rules_seconds, r->operations);
    std::printf("tie-off time ratio 20K/5K: tables %.2f, rule files %.2f (goal <= 4.4; node ratio 4.0)\n",
                large.tables_seconds / small.tables_seconds, large.rules_seconds / small.rules_seconds);
    bench_goal_at_most("tie-offs from the tables, 4x the nodes", large.tables_seconds / small.tables_seconds,
                       4.4);
    bench_goal_at_most("tie-offs from rule files, 4x the nodes", large.rules_seconds / small.rules_seconds,
                       4.4);
}

}  // namespace

int main() {
    bench_tie_offs();
    return 0;
}
