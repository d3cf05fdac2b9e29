// Times the partition statistics the fitter prints at every load (dump_design_partition_stat) on a
// design of 1,000,000 atoms in 8 child partitions (a mix of kinds, 64 boundary ports each), against a
// plain local walk of every partition's atoms that reads each atom's kind; level-2 debug output off.
// Goal: at most 2 times the walk. Then prints the time of dump_design_stat over as many names.
//
//   khd_design_stat_bench [atoms]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "khd_bench_project.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;
// The requested atom total is divided over these child partitions, so the default 1,000,000 gives
// 125,000 atoms in each.
constexpr int k_partitions = 8;
// Input and output ports together: fill alternates the direction, which makes 32 of each per
// child.
constexpr int k_ports = 64;

// Atom i takes entry i % 7, so listing LUTs and flip-flops twice gives each of them two sevenths
// of the atoms and the other three kinds one seventh each.
const CDB_ATOM_TYPE k_kinds[] = {CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_FF,
                                 CDB_ATOM_TYPE_FF,         CDB_ATOM_TYPE_RAM_BLOCK,  CDB_ATOM_TYPE_DSP,
                                 CDB_ATOM_TYPE_IO_PAD};

// Populates the children in place. The vector must not be empty because its size is the divisor,
// and the division drops a remainder: 1,000,003 atoms over 8 children still gives 125,000 each.
// The boundary ports come on top of that number.
void fill(std::vector<KHD_PARTITION*>& children, size_t atoms) {
    const size_t per_child = atoms / children.size();
    for (KHD_PARTITION* child : children) {
        CDB_ATOM_NETLIST& netlist = child->get_netlist();
        CDB_ATOM_BLACKBOX* box = netlist.get_parent_blackbox();
        HDB_INSTANCE_NAME* croot = child->get_hdb().get_root();
        std::vector<CDB_ATOM_BOUNDARY_PORT*> inputs;
        for (int p = 0; p < k_ports; ++p) {
            const CDB_PORT_DIRECTION direction = p % 2 == 0 ? CDB_PORT_INPUT : CDB_PORT_OUTPUT;
            // The index returned by the black box ties the boundary port inside the child to the
            // matching port on its outside.
            const int index = box->add_port("p" + std::to_string(p), direction);
            auto* port = CDB_ATOM_FACTORY::create_boundary_port(direction, index);
            KHD_TEST::add_new_atom(&netlist, port, croot->create_child("p" + std::to_string(p)));
            if (direction == CDB_PORT_INPUT)
                inputs.push_back(port);
        }
        HDB_INSTANCE_NAME* block = nullptr;
        for (size_t i = 0; i < per_child; ++i) {
            // Starts a new name block at i = 0, 1000, 2000 and so on, so block is set before its
            // first use and no block gets more than 1000 atom names. 125,000 atoms make blk0 to
            // blk124.
            if (i % 1000 == 0)
                block = croot->create_child("blk" + std::to_string(i / 1000));
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(k_kinds[i % std::size(k_kinds)]);
            KHD_TEST::add_new_atom(&netlist, atom, block->create_child("n" + std::to_string(i)));
            // Reaches at most the first 32 atoms, one per input port. An atom without a DATAA term
            // is passed over, and its port gets no connection here.
            if (i < inputs.size() && atom->get_input_term_by_type(DB_PORT_DATAA) != nullptr)
                cdb_connect(inputs[i]->get_data_oterm(), atom->get_input_term_by_type(DB_PORT_DATAA));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    KHD_BENCH_PROJECT project("khd_design_stat_bench");
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    std::vector<KHD_PARTITION*> children;
    KHD_BENCH_PROJECT::create_root_with_children(*design, KHD_SNAPSHOT::SYNTHESIZED, k_partitions, &children);
    fill(children, atoms);

    // Collects the kinds read by the walk and is printed at the end, so the compiler cannot drop
    // the loop as unused work.
    uint64_t keep = 0;
    const double walk = best_of_three([&] {
        for (const KHD_PARTITION& partition : design->get_partitions())
            for (const CDB_ATOM_NODE* atom : partition.get_netlist().cnodes(CDB_TRAVERSE::LOCAL))
                keep += atom->get_node_type();
    });
    const double stat = best_of_three([&] { KHD_DEBUG::dump_design_partition_stat(*design); });
    const double ratio = stat / walk;
    std::printf("%zu atoms in %d partitions; plain local walk %.3f s\n", atoms, k_partitions, walk);
    std::printf("dump_design_partition_stat %.3f s  ratio %.2f%s\n", stat, ratio,
                ratio <= 2.0 ? "" : "  OVER GOAL");

    size_t names = 0;
    for (const KHD_PARTITION& partition : design->get_partitions())
        names += partition.get_hdb().names_size();
    std::ostringstream document;
    // The stream is emptied at the start of each round, so the byte count printed below is that of
    // one document and not of all rounds together.
    const double design_stat = best_of_three([&] {
        document.str("");
        KHD_DEBUG::dump_design_stat(document, *design, "bench");
    });
    std::printf("dump_design_stat over %zu names %.3f s (%zu bytes of JSON)\n", names, design_stat,
                document.str().size());
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(keep & 0xff));
    bench_goal_at_most("dump_design_partition_stat / plain local walk", ratio, 2);
    return 0;
}
