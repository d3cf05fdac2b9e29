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

// The same netlist with registers and pads among the LUTs: every eighth atom a register whose data
// input takes the atom before it, every five-hundredth an output pad fed the same way; the LUTs as
// above. Pads sit at the pad element (1650), the others at the LAB element.
inline std::unique_ptr<CDB_ATOM_NETLIST> cdb_bench_mixed_netlist(HDB_NAMESPACE& ns, size_t atoms) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->set_namespace(&ns);
    std::vector<CDB_ATOM_NODE*> made;
    made.reserve(atoms);
    HDB_INSTANCE_NAME* block = nullptr;
    for (size_t i = 0; i < atoms; ++i) {
        std::string name = "m";
        name += std::to_string(i);
        if (i % 1000 == 0) {
            std::string block_name = "mix";
            block_name += std::to_string(i / 1000);
            block = ns.get_root()->create_child(block_name);
        }
        CDB_ATOM_NODE* atom = nullptr;
        if (i % 500 == 499) {
            atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
            atom->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
            atom->set_location(1650, static_cast<uint32_t>(i));
        } else if (i % 8 == 7) {
            atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
            atom->set_location(644, static_cast<uint32_t>(i));
        } else {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
            for (int k = 0; k < 3; ++k)
                atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + k));
            atom->add_oterm(DB_PORT_COMBOUT)->set_lutmask(0x6996966996696996ull ^ i);
            atom->set_location(644, static_cast<uint32_t>(i));
        }
        netlist->add_node(atom);
        atom->set_instance_name(block->create_child(name));
        made.push_back(atom);
        if (i <= 997)
            continue;
        // Pads drive nothing: an output pin's only net is the one it takes.
        const auto source = [&made](size_t from) {
            while (made[from]->is_io_pad())
                --from;
            return made[from]->get_output_term(0);
        };
        if (atom->is_lcell_comb()) {
            const size_t from[3] = {i - 1, i - 7, i - 997};
            for (int k = 0; k < 3; ++k)
                cdb_connect(source(from[k]), atom->get_input_term(k));
        } else {
            cdb_connect(source(i - 1), atom->get_input_term_by_type(DB_PORT_DATA_IN));
        }
    }
    return netlist;
}
