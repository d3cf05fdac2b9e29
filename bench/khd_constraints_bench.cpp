// Translates the targets of 100,000 constraints (three atom targets each) of a design whose four
// partitions hold 1,000,000 atoms, then regenerates them from the loader's table; prints the time of
// both passes and their ratio against one walk that builds the node table of the same netlists (goal:
// at most 3). Both sides are timed best of three: the walk, and the translation with the regeneration
// that follows it (each round starts from the regenerated targets, which are the original ones).
//
//   khd_constraints_bench [atoms] [constraints]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_goal.h"
#include "core_gen.h"
#include "khd_bench_project.h"
#include "khd_constraints_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"

namespace {

using CLOCK = std::chrono::steady_clock;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

KSYM partition_symbol(const KHD_PARTITION& partition) {
    return KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), partition.get_partition_name());
}

// The walk the translation's table costs: every partition's own atoms into an ordered map.
size_t walk_node_table(const KHD_DESIGN& design) {
    std::map<const CDB_ATOM_NODE*, std::pair<KSYM, uint32_t>> table;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KSYM symbol = partition_symbol(partition);
        for (const CDB_ATOM_NODE* node : partition.get_netlist().nodes(CDB_TRAVERSE::LOCAL))
            table.emplace(node, std::make_pair(symbol, node->get_id()));
    }
    return table.size();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    auto project = std::make_unique<KHD_BENCH_PROJECT>("khd_constraints_bench");
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    KHD_PARTITION* root = KHD_TEST::create_design_models(
        *design, KDB_VLNV("_compiler", "top", "u_top", "1.0"), KHD_SNAPSHOT::SYNTHESIZED);
    std::vector<KHD_PARTITION*> partitions{root};
    for (int i = 1; i < 4; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        partitions.push_back(
            KHD_TEST::create_partition(*design, root->get_hdb().get_root()->create_child(name),
                                       KDB_VLNV("_compiler", "top", "u_" + name, "1.0"), *root));
    }
    std::vector<CDB_ATOM_NODE*> made;
    made.reserve(atoms);
    for (size_t i = 0; i < atoms; ++i) {
        KHD_PARTITION& partition = *partitions[i % partitions.size()];
        auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
        atom->add_iterm(DB_PORT_DATAA);
        atom->add_oterm(DB_PORT_COMBOUT);
        partition.get_netlist().add_node(atom);
        made.push_back(atom);
    }
    CDB_CONSTRAINTS constraints;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (i * 7919) % atoms;
        const int id = constraints.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"));
        constraints.add_target_option(id, "-from", {made[at]->get_output_term(0)});
        constraints.add_target_option(id, "-to",
                                      {made[(at + 1) % atoms], made[(at + 2) % atoms]->get_input_term(0)});
    }

    const CDB_CONSTRAINTS before = constraints;

    size_t walked = 0;
    const double walk = best_of_three([&] { walked = walk_node_table(*design); });

    KHD_ATOM_TARGET_MAP loaded;
    for (const KHD_PARTITION* partition : partitions)
        for (const CDB_ATOM_NODE* node : partition->get_netlist().nodes(CDB_TRAVERSE::LOCAL))
            loaded.emplace(KHD_PARTITION_AND_ID(partition_symbol(*partition), node->get_id()), node);

    double translate = 0;
    double regenerate = 0;
    for (int round = 0; round < 3; ++round) {
        CLOCK::time_point start = CLOCK::now();
        KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(constraints, *design);
        const double translated = seconds_since(start);
        start = CLOCK::now();
        KHD_CONSTRAINTS_TOOLS::regenerate_atom_targets_from_serialization(constraints, loaded);
        const double regenerated = seconds_since(start);
        if (round == 0 || translated + regenerated < translate + regenerate) {
            translate = translated;
            regenerate = regenerated;
        }
        // The regenerated targets are the ones translated.
        for (int id : before.get_ids())
            if (constraints.get(id).target_options != before.get(id).target_options) {
                std::printf("constraint %d regenerated with other targets\n", id);
                return 1;
            }
    }
    std::printf("atoms %zu (walked %zu), constraints %zu\n", atoms, walked, count);
    std::printf("node-table walk   %.3f s\n", walk);
    std::printf("translation       %.3f s\n", translate);
    std::printf("regeneration      %.3f s\n", regenerate);
    std::printf("ratio (translation + regeneration) / walk: %.2f (goal <= 3)\n",
                (translate + regenerate) / walk);
    bench_goal_at_most("(translation + regeneration) / walk", (translate + regenerate) / walk, 3);
    project.reset();
    return 0;
}
