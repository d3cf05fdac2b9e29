// Times the netlist rules a normal load runs (dangling ports, consistency at "routed", wire loopback,
// location conflicts, on-chip termination, unplaced atoms) on a design of 1,000,000 atoms in 8 child
// partitions linked through black boxes, each against a plain walk with the same traversal that reads every
// atom's terms; prints each rule's time and its ratio to that walk (goal: at most 3 each).
//
//   khd_netlist_rules_bench [atoms]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "checks/khd_check_netlist.h"
#include "core_fio.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "khd_bench_project.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;
constexpr int k_partitions = 8;
// Here the count holds per direction: each child gets 64 inputs and 64 outputs.
constexpr int k_ports = 64;  // input and output ports of each child

// Reads every term of every atom of the walk; the sum keeps the reads.
uint64_t plain_walk(const CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traversal) {
    // Pointers are reduced to their low byte before they are added. The total has no meaning of
    // its own; it makes the result depend on each term that was read.
    uint64_t sum = 0;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(traversal)) {
        sum += atom->get_location_index();
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
            sum += reinterpret_cast<uintptr_t>((*it)->get_source()) & 0xff;
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            sum += reinterpret_cast<uintptr_t>((*it)->get_first_fanout()) & 0xff;
    }
    return sum;
}

// Creates the LUT, registers it in the netlist under the given name and returns it without a
// location or connections, which the caller adds.
CDB_ATOM_NODE* add_lut(CDB_ATOM_NETLIST& netlist, HDB_INSTANCE_NAME* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    KHD_TEST::add_new_atom(&netlist, atom, name);
    return atom;
}

// A chain of LUTs in each child, fed by its input ports and feeding its output ports; the root
// drives every child input and reads every child output. Every atom has its own location.
void fill(KHD_PARTITION& root, std::vector<KHD_PARTITION*>& children, size_t atoms) {
    // Each child needs at least k_ports atoms, because the last loop hands one atom to each output
    // port. With 8 children that means at least 512 atoms in all.
    const size_t per_child = atoms / children.size();
    // One counter runs through the root and all children, so no location index is given out twice.
    // The default size uses 1 for the driver, 512 for the root's sinks and 1,000,000 for the
    // chains.
    uint32_t location = 0;
    CDB_ATOM_NETLIST& top = root.get_netlist();
    // This single root LUT drives the inputs of all children, a net with 8 * 64 = 512 sinks at the
    // black boxes.
    CDB_ATOM_NODE* top_driver = add_lut(top, root.get_hdb().get_root()->create_child("drv"));
    top_driver->set_location(1, location++);
    for (KHD_PARTITION* child : children) {
        CDB_ATOM_NETLIST& netlist = child->get_netlist();
        CDB_ATOM_BLACKBOX* box = netlist.get_parent_blackbox();
        HDB_INSTANCE_NAME* croot = child->get_hdb().get_root();
        std::vector<CDB_ATOM_BOUNDARY_PORT*> inputs;
        std::vector<CDB_ATOM_BOUNDARY_PORT*> outputs;
        for (int p = 0; p < k_ports; ++p) {
            // The same index is used twice: to create the boundary port inside the child, and to
            // find the black box's outer term, which the root's driver is connected to.
            const int in = box->add_port("in" + std::to_string(p), CDB_PORT_INPUT);
            auto* bp = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, in);
            KHD_TEST::add_new_atom(&netlist, bp, croot->create_child("in" + std::to_string(p)));
            cdb_connect(top_driver->get_output_term_by_type(DB_PORT_COMBOUT), box->get_iterm_of_port(in));
            inputs.push_back(bp);
            const int out = box->add_port("out" + std::to_string(p), CDB_PORT_OUTPUT);
            auto* obp = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, out);
            KHD_TEST::add_new_atom(&netlist, obp, croot->create_child("out" + std::to_string(p)));
            outputs.push_back(obp);
            // The sink lives in the root, where the sinks of all children share one parent name.
            // The partition name in front keeps them apart.
            CDB_ATOM_NODE* sink = add_lut(top, root.get_hdb().get_root()->create_child(
                                                   child->get_partition_name() + "_use" + std::to_string(p)));
            sink->set_location(1, location++);
            cdb_connect(box->get_oterm_of_port(out), sink->get_input_term_by_type(DB_PORT_DATAA));
        }
        std::vector<CDB_ATOM_NODE*> made;
        made.reserve(per_child);
        HDB_INSTANCE_NAME* block = nullptr;
        for (size_t i = 0; i < per_child; ++i) {
            if (i % 1000 == 0)
                block = croot->create_child("blk" + std::to_string(i / 1000));
            CDB_ATOM_NODE* atom = add_lut(netlist, block->create_child("n" + std::to_string(i)));
            atom->set_location(1, location++);
            CDB_ATOM_ITERM* a = atom->get_input_term_by_type(DB_PORT_DATAA);
            CDB_ATOM_ITERM* b =
                atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 1));
            // The first 64 atoms take their DATAA from the input ports, one each. From atom 64 on
            // it comes from the atom before, so atom 64 reads atom 63.
            if (i < inputs.size())
                cdb_connect(inputs[i]->get_data_oterm(), a);
            else
                cdb_connect(made[i - 1]->get_output_term_by_type(DB_PORT_COMBOUT), a);
            // The second input reaches back seven atoms: atom 8 reads atom 1, atom 100 reads atom
            // 93. Atoms 0 to 7 leave it open. Both inputs read atoms made earlier, so the logic
            // has no loop.
            if (i > 7)
                cdb_connect(made[i - 7]->get_output_term_by_type(DB_PORT_COMBOUT), b);
            // Appended after the connections are made, so made[i - 1] above is the previous atom
            // and position i in the vector matches atom i.
            made.push_back(atom);
        }
        // Output ports are fed from the end of the chain backwards. With 125,000 atoms, port 0
        // reads atom 124,999 and port 63 reads atom 124,936.
        for (size_t p = 0; p < outputs.size(); ++p)
            cdb_connect(made[made.size() - 1 - p]->get_output_term_by_type(DB_PORT_COMBOUT),
                        outputs[p]->get_data_iterm());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    KHD_BENCH_PROJECT project("khd_netlist_rules_bench");
    KHD_DESIGN* design = KHD_ROOT::get().create_design("");
    std::vector<KHD_PARTITION*> children;
    KHD_PARTITION* root =
        KHD_BENCH_PROJECT::create_root_with_children(*design, KHD_SNAPSHOT::ROUTED, k_partitions, &children);
    // Must come before the port maps are filled below, since their keys are the drivers that this
    // call connects to the output ports.
    fill(*root, children, atoms);
    root->get_hdb().set_completion(true);
    DMGR_UTILITY::create_typical_device(static_cast<DEV_FAMILY_ENUM>(48));
    CDB_CHIP_DB_ENTRY chip_entry;
    const CDB_CHIP_DB_ENTRY* chip = &chip_entry;

    // Every partition output has its routing, so the consistency rule looks at every term.
    U2B2_PORT_MAP_DB port_maps;
    // The key is built from the term that drives the output port inside the child, not from the
    // port itself.
    for (KHD_PARTITION* child : children)
        for (const CDB_ATOM_BOUNDARY_PORT* port : child->get_netlist().boundary_ports())
            if (port->is_output())
                port_maps.set(1, U2B2_LOGICAL_PORT_FACTORY::create(port->get_data_iterm()->get_source()),
                              "routed");
    // The bundle is given the address of a local variable, so port_maps has to outlive it. The
    // instance is therefore destroyed at the end of main, while the map still exists.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, &port_maps));

    const CDB_ATOM_NETLIST& top = root->get_netlist();
    uint64_t keep = 0;
    // Three baselines are timed because the traversals visit different sets of atoms. A rule is
    // divided by the walk that uses its own traversal; otherwise the ratio would also measure the
    // difference in visited atoms.
    const double flatten = best_of_three([&] { keep += plain_walk(top, CDB_TRAVERSE::FLATTEN); });
    const double every = best_of_three([&] { keep += plain_walk(top, CDB_TRAVERSE::EVERY_NODE); });
    const double local = best_of_three([&] {
        for (const KHD_PARTITION& partition : design->get_partitions())
            keep += plain_walk(partition.get_netlist(), CDB_TRAVERSE::LOCAL);
    });

    // baseline is the time in seconds of the matching plain walk, and run returns true when the
    // design passes the rule.
    struct RULE {
        const char* name;
        double baseline;
        std::function<bool()> run;
    };
    // The lambdas capture main's locals by reference and run in the loop below. The last entry
    // negates its call, because has_unplaced_atoms returns true when it finds a problem, while run
    // has to return true for a pass.
    const RULE rules[] = {
        {"dangling ports", local,
         [&] {
             return KHD_DATABASE_UTILS::IMPL::check_for_dangling_ports(*design, chip, KHD_SNAPSHOT::ROUTED,
                                                                       false);
         }},
        {"consistency", flatten,
         [&] { return KHD_CHECK_DESIGN::check_database_consistency(*design, KHD_SNAPSHOT::ROUTED); }},
        {"wire loopback", every, [&] { return KHD_CHECK_DESIGN::check_for_wire_loopback(*root, false); }},
        {"location conflicts", flatten, [&] { return check_for_atom_location_conflicts(*design, false); }},
        {"OCT", flatten,
         [&] { return KHD_CHECK_DESIGN::check_oct_things_are_in_same_partition(*design, false); }},
        {"unplaced atoms", flatten, [&] { return !KHD_CHECK_DESIGN::has_unplaced_atoms(*design); }},
    };
    // The atom count is read from the netlist and not from the argument, because fill adds root
    // LUTs and boundary ports and may drop a remainder.
    std::printf("%zu atoms in %d partitions; plain walks: flatten %.3f s, every node %.3f s, local %.3f s\n",
                top.size(CDB_TRAVERSE::FLATTEN), k_partitions, flatten, every, local);
    for (const RULE& rule : rules) {
        bool passed = true;
        // rule.run() stands on the left of &&, so the rule runs in each round even after a
        // failure. The other way round, later rounds would be skipped and their near-zero time
        // would win as the best.
        const double seconds = best_of_three([&] { passed = rule.run() && passed; });
        const double ratio = seconds / rule.baseline;
        // A failed rule is marked in its row and the loop goes on, so the remaining rules are
        // still timed. A rule of 0.5 s against a walk of 0.2 s prints 2.50, within the goal.
        std::printf("%-18s %.3f s  ratio %.2f%s%s\n", rule.name, seconds, ratio,
                    passed ? "" : "  (rule failed)", ratio <= 3.0 ? "" : "  OVER GOAL");
        bench_goal_at_most((std::string(rule.name) + " / plain walk").c_str(), ratio, 3);
    }
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(keep & 0xff));
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    return 0;
}
