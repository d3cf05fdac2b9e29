// The fitter's control signals and logical memory tables (panels 47 and 52) over a generated netlist of
// 1,000,000 atoms: logic cells with a fan-out of about 3, registers with clock enables, 1 % RAM blocks
// and 1 % LUT RAMs, clock buffers fed by pins, and chains of router-created wires. Prints each table's
// time against one plain walk over every atom and every fan-out terminal of its outputs, measured in the
// same run (goal: each at most 2).
//
//   rpt_collector_tables_bench [atoms]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_synth_netlist.h"
#include "bench_usage_project.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"

namespace {

// The shared generator's netlist with 1 % RAM blocks, then: every hundredth logic cell made a LUT RAM
// with a port B data output into the next register, clock enables on every fifth register fed by one
// of 100 clock buffers (each fed by a pin), and every fiftieth wire LUT a router-created wire.
std::unique_ptr<CDB_ATOM_NETLIST> make_netlist(HDB_NAMESPACE* ns, size_t atoms) {
    BENCH_NETLIST_SHAPE shape;
    shape.ram_every = 100;
    shape.register_every = 3;
    shape.pin_every = 5000;
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = bench_make_synthesised_netlist(ns, atoms, shape);
    std::vector<CDB_ATOM_NODE*> pins, registers, cells;
    for (CDB_ATOM_NODE* atom : netlist->local_nodes()) {
        if (atom->is_pin())
            pins.push_back(atom);
        else if (atom->is_register())
            registers.push_back(atom);
        else if (atom->is_lcell_comb())
            cells.push_back(atom);
    }
    // Signals the control signals table names: the pins behind the clock buffers and the LUT RAM outputs.
    for (size_t i = 0; i < pins.size() && i < 100; ++i) {
        std::string name = "pin";
        name += std::to_string(i);
        pins[i]->get_output_term(0)->set_instance_name(ns->get_root()->create_child(name));
    }
    std::vector<CDB_ATOM_OTERM*> clocks;
    for (size_t i = 0; i < 100 && !pins.empty(); ++i) {
        auto* buffer = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF);
        netlist->add_node(buffer);
        cdb_connect(pins[i % pins.size()]->get_output_term(0),
                    buffer->get_input_term_by_type(DB_PORT_CLKBUF_IN));
        clocks.push_back(buffer->get_output_term_by_type(DB_PORT_CLKBUF_OUT));
    }
    for (size_t i = 0; i < registers.size(); i += 5)
        cdb_connect(clocks[i % clocks.size()], registers[i]->add_iterm(DB_PORT_ENA));
    HDB_INSTANCE_NAME* memory = nullptr;
    size_t next_register = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        CDB_ATOM_NODE* cell = cells[i];
        if (i % 100 == 50) {
            if (i % 800 == 50) {
                std::string name = "lutram";
                name += std::to_string(i);
                memory = ns->get_root()->create_child(name);
            }
            std::string slice = "l";
            slice += std::to_string(i);
            cell->set_instance_name(memory->create_child(slice));
            cell->set_lutram(true);
            cga_current_interface()->set_parameter(cell, CGA_PARAM_LOGICAL_DEPTH, "32");
            cga_current_interface()->set_parameter(cell, CGA_PARAM_LOGICAL_WIDTH, "1");
            CDB_ATOM_OTERM* data = cell->add_oterm(DB_PORT_B_DATA_OUT);
            data->set_instance_name(cell->get_instance_name());
            next_register = (next_register + 7) % registers.size();
            cdb_connect(data, registers[next_register]->add_iterm(DB_PORT_SCLR));
        } else if (i % 7 == 0 && i % 50 == 0) {
            cell->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
        }
    }
    return netlist;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const BENCH_USAGE_PROJECT project("rpt_collector_tables_bench");
    project.facade()->set_part(static_cast<DEV_PART_ENUM>(12));
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->load_data(
        DEV_DIE_INFO_TYPE_PLACE);
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = make_netlist(project.ns(), atoms);
    project.chip()->set_atom_netlist(netlist.get());
    RPT_DEVICE_INFO info;
    info.set_for_families(project.facade()->get_internal_family(), project.facade()->get_base_family());

    size_t checksum = 0;
    size_t rows47 = 0;
    size_t rows52 = 0;
    const double walk = best_of_three([&] { bench_walk_every_fanout(*netlist, checksum); });
    RPT_COLLECTOR collector(project.facade(), &info, CUT_RPT_REPORT_MODE::DEFAULT);
    const double control = best_of_three([&] {
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_control_signals());
        rows47 = table->get_number_of_rows();
    });
    const double memories = best_of_three([&] {
        std::unique_ptr<RDB_OBJECT> table(collector.collect_logical_memories());
        rows52 = dynamic_cast<RDB_TABLE_OBJECT&>(*table).get_number_of_rows();
    });
    project.chip()->set_atom_netlist(nullptr);
    std::printf("%zu atoms: plain walk %.3f s\n", atoms, walk);
    std::printf("  control signals  %.3f s, %6zu rows, table/walk %.2f (goal <= 2)\n", control, rows47,
                control / walk);
    std::printf("  logical memories %.3f s, %6zu rows, table/walk %.2f (goal <= 2)  [%zu]\n", memories,
                rows52, memories / walk, checksum % 10);
    return 0;
}
