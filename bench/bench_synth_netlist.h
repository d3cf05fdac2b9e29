// The benchmarks' synthesised netlist: LUTs of one to four inputs (every seventh a wire LUT), registers,
// RAM slices, DSP blocks and pins, each input fed by one of the last few hundred atoms, so outputs fan out
// to a few atoms. The shape sets how often each kind comes; the resource usage summaries time it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

struct BENCH_NETLIST_SHAPE {
    size_t pin_every = 1000;     // one atom in so many is a pin
    size_t ram_every = 500;      // ... a RAM slice
    size_t dsp_every = 0;        // ... a DSP block (0: none)
    size_t register_every = 10;  // ... a register
    int max_lut_inputs = 4;      // LUTs take 1 .. this many inputs
    size_t high_fanout = 0;      // LUTs that take one more input from the first pin
};

constexpr DB_INPUT_PORT_TYPE bench_lut_input(int i) {
    return static_cast<DB_INPUT_PORT_TYPE>(12 + i);
}
constexpr DB_OUTPUT_PORT_TYPE k_bench_lut_out = static_cast<DB_OUTPUT_PORT_TYPE>(9);
constexpr uint64_t k_bench_wire = 0xAAAAAAAAAAAAAAAAull;

// Atoms of the shape added to the netlist (its namespace names the RAM slices).
inline void bench_add_synthesised_atoms(CDB_ATOM_NETLIST& netlist, HDB_NAMESPACE* ns, size_t atoms,
                                        const BENCH_NETLIST_SHAPE& shape = {}) {
    std::vector<CDB_ATOM_OTERM*> outputs;
    outputs.reserve(atoms);
    HDB_INSTANCE_NAME* memory = nullptr;
    CDB_ATOM_OTERM* first_pin = nullptr;
    size_t high_fanout = shape.high_fanout;
    uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>(seed >> 33);
    };
    auto source = [&]() -> CDB_ATOM_OTERM* {
        if (outputs.empty())
            return nullptr;
        const size_t back = 1 + next() % std::min<size_t>(outputs.size(), 300);
        return outputs[outputs.size() - back];
    };
    CGA_INTERFACE* cga = cga_current_interface();
    for (size_t i = 0; i < atoms; ++i) {
        CDB_ATOM_NODE* atom = nullptr;
        if (i % shape.pin_every == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_IO_PAD);
            atom->set_bit(CDB_ATOM_BIT_INPUT_PIN);
            netlist.add_node(atom);
            outputs.push_back(atom->add_oterm(DB_PORT_COMBOUT));
            if (first_pin == nullptr)
                first_pin = outputs.back();
            continue;
        }
        if (i % shape.ram_every == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_RAM_BLOCK);
            netlist.add_node(atom);
            if (i % (8 * shape.ram_every) == 0 || memory == nullptr) {
                std::string name = "mem";  // built in steps: GCC 12 misreports "literal" + std::string at -O3
                name += std::to_string(i);
                memory = ns->get_root()->create_child(name);
            }
            std::string slice = "s";
            slice += std::to_string(i);
            atom->set_instance_name(memory->create_child(slice));
            cga->set_parameter(atom, CGA_PARAM_LOGICAL_DEPTH, "512");
            cga->set_parameter(atom, CGA_PARAM_LOGICAL_WIDTH, "40");
            cdb_connect(source(), atom->add_iterm(DB_PORT_DATA_IN));
            outputs.push_back(atom->add_oterm(DB_PORT_A_DATA_OUT));
            continue;
        }
        if (shape.dsp_every != 0 && i % shape.dsp_every == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_DSP);
            netlist.add_node(atom);
            cdb_connect(source(), atom->add_iterm(DB_PORT_DATAA));
            outputs.push_back(atom->add_oterm(DB_PORT_COMBOUT));
            continue;
        }
        if (i % shape.register_every == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_FF);
            netlist.add_node(atom);
            cdb_connect(source(), atom->add_iterm(DB_PORT_DATA_IN));
            CDB_ATOM_OTERM* q = atom->add_oterm(DB_PORT_REGOUT);
            q->set_registered(true);
            outputs.push_back(q);
            continue;
        }
        atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
        netlist.add_node(atom);
        const bool wire = i % 7 == 0;
        const int inputs =
            wire ? 1 : 1 + static_cast<int>(next() % static_cast<size_t>(shape.max_lut_inputs));
        for (int k = 0; k < inputs; ++k)
            cdb_connect(source(), atom->add_iterm(bench_lut_input(k)));
        if (!wire && high_fanout > 0 && first_pin != nullptr && inputs < 8) {
            cdb_connect(first_pin, atom->add_iterm(bench_lut_input(inputs)));
            --high_fanout;
        }
        CDB_ATOM_OTERM* o = atom->add_oterm(k_bench_lut_out);
        o->set_lutmask(wire ? k_bench_wire : 0x6996966996696996ull ^ i);
        outputs.push_back(o);
    }
}

inline std::unique_ptr<CDB_ATOM_NETLIST> bench_make_synthesised_netlist(
    HDB_NAMESPACE* ns, size_t atoms, const BENCH_NETLIST_SHAPE& shape = {}) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->set_namespace(ns);
    bench_add_synthesised_atoms(*netlist, ns, atoms, shape);
    return netlist;
}

// One hierarchical walk over every atom and every fan-out terminal of its outputs: the baseline the
// netlist panels are measured against.
inline void bench_walk_every_fanout(const CDB_ATOM_NETLIST& netlist, size_t& checksum) {
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::FLATTEN)) {
        checksum += atom->get_id();
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out)
            for (CDB_ATOM_ITERM* in = (*out)->get_first_fanout(CDB_TRAVERSE::FLATTEN); in != nullptr;
                 in = in->get_next_fanout(CDB_TRAVERSE::FLATTEN))
                ++checksum;
    }
}
