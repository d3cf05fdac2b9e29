// The benchmarks' generated netlist: LUTs with three inputs and one output, each fed by earlier atoms
// (a few long connections), named in blocks of a thousand below the namespace root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store_cdb_atom.h"
#include "store_hdb.h"

inline std::unique_ptr<CDB_ATOM_NETLIST> cdb_bench_lut_netlist(HDB_NAMESPACE& ns, size_t atoms) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->set_namespace(&ns);
    std::vector<CDB_ATOM_NODE*> made;
    made.reserve(atoms);
    HDB_INSTANCE_NAME* block = nullptr;
    for (size_t i = 0; i < atoms; ++i) {
        std::string name = "n";  // built in steps: GCC 12 misreports "literal" + std::string at -O3
        name += std::to_string(i);
        if (i % 1000 == 0) {
            std::string block_name = "blk";
            block_name += std::to_string(i / 1000);
            block = ns.get_root()->create_child(block_name);
        }
        auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
        for (int k = 0; k < 3; ++k)
            atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + k));
        atom->add_oterm(DB_PORT_COMBOUT)->set_lutmask(0x6996966996696996ull ^ i);
        atom->set_location(644, static_cast<uint32_t>(i));
        netlist->add_node(atom);
        atom->set_instance_name(block->create_child(name));
        made.push_back(atom);
        const size_t from[3] = {i - 1, i - 7, i - 997};
        for (int k = 0; k < 3; ++k)
            if (i > 997)
                cdb_connect(made[from[k]]->get_output_term(0), atom->get_input_term(k));
    }
    return netlist;
}
