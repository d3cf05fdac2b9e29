// The I/O standard table and the I/O VCC and GND group tables and listings (panels 26 and 29 to 32)
// over netlists of 20,000 and 40,000 placed pins on the pads of KVS_IOT1_F64 (family 50, where every
// pin is a row of its own in the I/O standard table). Prints each size's time and the ratio of the
// larger to the smaller (goal: at most 2.2, linear).
//
//   rpt_io_tables_bench [pins]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "atom_cga.h"
#include "bench_goal.h"
#include "bench_usage_project.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "devstore_dmgr.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"

namespace {

constexpr int k_part_iot = 47;
constexpr int k_pad_element = 1650;
constexpr unsigned k_first_pad_site = 95;
constexpr unsigned k_pads = 6;

std::unique_ptr<CDB_ATOM_NETLIST> make_netlist(size_t pins) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    static const int k_bits[] = {CDB_ATOM_BIT_INPUT_PIN, CDB_ATOM_BIT_OUTPUT_PIN, CDB_ATOM_BIT_BIDIR_PIN};
    for (size_t i = 0; i < pins; ++i) {
        CDB_ATOM_NODE* pin = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD);
        netlist->add_node(pin);
        pin->set_bit(k_bits[i % 3]);
        pin->set_location(k_pad_element, k_first_pad_site + static_cast<unsigned>(i % k_pads));
        cga_current_interface()->set_parameter(pin, CGA_PARAM_IO_STANDARD, i % 2 == 0 ? "3" : "2");
    }
    return netlist;
}

// Panels 26 and 29 to 32 once each; the rows they made.
size_t collect_all(RPT_COLLECTOR& collector) {
    size_t rows = 0;
    for (auto collect : {&RPT_COLLECTOR::collect_io_standards, &RPT_COLLECTOR::collect_io_vcc,
                         &RPT_COLLECTOR::collect_io_gnd, &RPT_COLLECTOR::collect_io_vcc_group,
                         &RPT_COLLECTOR::collect_io_gnd_group}) {
        std::unique_ptr<RDB_TABLE_OBJECT> table((collector.*collect)());
        rows += table != nullptr ? table->get_number_of_rows() : 0;
    }
    return rows;
}

double time_panels(const BENCH_USAGE_PROJECT& project, size_t pins, size_t& rows) {
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = make_netlist(pins);
    project.chip()->set_atom_netlist(netlist.get());
    RPT_DEVICE_INFO info;
    info.set_for_families(project.facade()->get_internal_family(), project.facade()->get_base_family());
    RPT_COLLECTOR collector(project.facade(), &info, CUT_RPT_REPORT_MODE::DEFAULT);
    const double seconds = best_of_three([&] { rows = collect_all(collector); });
    project.chip()->set_atom_netlist(nullptr);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t pins = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const BENCH_USAGE_PROJECT project("rpt_io_tables_bench");
    project.facade()->set_part(static_cast<DEV_PART_ENUM>(k_part_iot));
    DMGR_UTILITY::destroy_device();  // the project's device has no pads
    DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(k_part_iot));
    size_t rows_small = 0;
    size_t rows_large = 0;
    const double small = time_panels(project, pins, rows_small);
    const double large = time_panels(project, 2 * pins, rows_large);
    std::printf("panels 26, 29-32: %zu pins %.3f s (%zu rows), %zu pins %.3f s (%zu rows)\n", pins, small,
                rows_small, 2 * pins, large, rows_large);
    std::printf("  ratio %.2f (goal <= 2.2)\n", large / small);
    bench_goal_at_most("I/O panels time, 2x the pins", large / small, 2.2);
    return 0;
}
