// The fitter's control signals, logical memory and non-global high fan-out tables (panels 47, 52 and 50)
// over a generated netlist of 1,000,000 atoms: logic cells with a fan-out of about 3, registers with
// clock enables, 1 % RAM blocks and 1 % LUT RAMs, clock buffers fed by pins, chains of router-created
// wires (ten of them 10,000 deep) and one net of 100,000 destinations. Prints each table's time against
// one plain walk over every atom and every fan-out terminal of its outputs, measured in the same run
// (goal: each at most 2). Then the projected SEU FIT table (panel 62, four walks over the atoms) with
// the netlist placed on a generated die (12 ALM sites per LAB, every tenth LAB an MLAB, RAM sites in
// blocks of their own, the pins in one MAIB block), a device model with a module instance per LAB and RAM
// block and one routing node in ten of a 100,000-element routing inside an IP (goal: at most 4 times the
// walk).
// Then the LVDS package-skew compensation tables (panels 23 and 24) of 256 receiver and 256 transmitter
// channels on a generated part with a 3000-pin package and three migration parts, against one scan for
// the largest trace delay of the four packages (goal: each at most 3).
// Then the transceiver parameter tables (panels 38-41) over 100 and 1,000 channels, each channel a
// receiver and a transmitter PMA in a cluster of their own, a CDR PLL of the channel in a bank and 20
// synthesised atoms, against one plain walk (goal: each panel at most 3, and 1,000 channels at most 11
// times 100).
//
//   rpt_collector_tables_bench [atoms]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "atom_cga.h"
#include "bench_synth_netlist.h"
#include "bench_usage_project.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_bench_project.h"
#include "rpt_seu_panel_udm_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"
#include "tables/rpt_signal_lvds_tables.h"
#include "unidev.h"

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

// One net of the fan-out into fresh registers, and chains of router-created wires of the depth, each
// from a logic cell into a register.
void add_fanout_net_and_wire_chains(CDB_ATOM_NETLIST& netlist, HDB_NAMESPACE* ns, size_t fanout,
                                    size_t chains, size_t depth) {
    auto* source = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    netlist.add_node(source);
    source->set_instance_name(ns->get_root()->create_child("high_fanout"));
    source->get_output_term(0)->set_instance_name(source->get_instance_name());
    for (size_t i = 0; i < fanout; ++i) {
        auto* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        netlist.add_node(reg);
        cdb_connect(source->get_output_term(0), reg->get_input_term_by_type(DB_PORT_DATA_IN));
    }
    for (size_t c = 0; c < chains; ++c) {
        auto* start = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        netlist.add_node(start);
        CDB_ATOM_OTERM* previous = start->get_output_term(0);
        for (size_t d = 0; d < depth; ++d) {
            auto* wire = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
            wire->set_flag(CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG);
            netlist.add_node(wire);
            cdb_connect(previous, wire->get_input_term_by_type(DB_PORT_DATAA));
            previous = wire->get_output_term(0);
        }
        auto* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        netlist.add_node(reg);
        cdb_connect(previous, reg->get_input_term_by_type(DB_PORT_DATA_IN));
    }
}

// ---- the package-skew part ----

constexpr int k_skew_pins = 3000;
constexpr int k_skew_parts = 4;  // the part and its three migration parts
constexpr int k_skew_first_part = 4001;
constexpr unsigned k_skew_first_gid = 20000;

std::string skew_part_name(int j) {
    return "KVS_BENCH_LVDS_P" + std::to_string(j);
}

// Inserts the entries before the closing bracket of the catalogue file's list.
void append_entries(const std::filesystem::path& file, const std::string& entries) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    content.insert(content.rfind(']'), "," + entries);
    std::ofstream(file) << content;
}

// A copy of the device catalogue with the part of a 3000-pin package and its three migration parts
// (devices and parts 4001-4004): pad k at global id 20000 + k bonded to pin k, pin delays that differ per
// package, and in each migration package one pin in 97 without a delay.
std::filesystem::path write_skew_catalogue(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dev_data_directory()))
        std::filesystem::copy(
            entry.path(), dir / entry.path().filename(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::string devices, parts;
    for (int j = 0; j < k_skew_parts; ++j) {
        const int id = k_skew_first_part + j;
        std::string pads, pins;
        for (int k = 0; k < k_skew_pins; ++k) {
            pads += (k > 0 ? "," : "") + std::string("{\"gid\": ") + std::to_string(k_skew_first_gid + k) +
                    ", \"ints\": {\"1\": " + std::to_string(k) + "}, \"strings\": {\"0\": \"P" +
                    std::to_string(k) + "\"}}";
            const bool delay = j == 0 || k % 97 != j;
            pins +=
                (k > 0 ? "," : "") + std::string("{\"strings\": {\"0\": \"A") + std::to_string(k) + "\"}" +
                (delay ? ", \"ints\": {\"9\": " + std::to_string(10 + (k * 7 + j * 13) % 500) + "}" : "") +
                "}";
        }
        devices += "\n  {\"id\": " + std::to_string(id) + ", \"name\": \"KVS_BENCH_LVDS" + std::to_string(j) +
                   "\", \"die\": \"kv_small\", \"traits\": [], \"pads\": [" + pads + "], \"pins\": [" + pins +
                   "]}" + (j + 1 < k_skew_parts ? "," : "");
        std::string migration;
        for (int m = 1; j == 0 && m < k_skew_parts; ++m)
            migration += (m > 1 ? ", " : "") + ("\"" + skew_part_name(m) + "\"");
        parts += "\n  {\"id\": " + std::to_string(id) + ", \"name\": \"" + skew_part_name(j) +
                 "\", \"family\": 50, \"device\": " + std::to_string(id) + ", \"traits\": [7]" +
                 (j == 0 ? ", \"migration\": [" + migration + "]" : "") + "}" +
                 (j + 1 < k_skew_parts ? "," : "");
    }
    append_entries(dir / "devices.json", devices + "\n");
    append_entries(dir / "parts.json", parts + "\n");
    return dir;
}

// 256 receivers and 256 transmitters, 16 per I/O PLL and clock tree, each on its own pin.
std::unique_ptr<CDB_ATOM_NETLIST> make_skew_netlist() {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    auto add = [&](CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist->add_node(atom);
        return atom;
    };
    auto out = [](CDB_ATOM_NODE* atom, int type) {
        return atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    };
    auto in = [](CDB_ATOM_NODE* atom, int type) {
        return atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(type));
    };
    unsigned gid = k_skew_first_gid;
    for (int group = 0; group < 32; ++group) {
        const bool receivers = group < 16;
        CDB_ATOM_NODE* pll = add(CDB_ATOM_TYPE_IOPLL_COMPENSATED);
        CDB_ATOM_NODE* tree = add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM);
        cdb_connect(out(pll, 11343), in(tree, 17365));
        CDB_ATOM_OTERM* tree_out = out(tree, 16913);
        for (int c = 0; c < 16; ++c) {
            CDB_ATOM_NODE* channel = add(CDB_ATOM_TYPE_IO_SERDES_DPA);
            cga_set_enum_data(channel, CGA_ENUM_IO_SERDES_DPA_MODE, receivers ? 4 : 0);
            cdb_connect(tree_out, in(channel, 17353));
            CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD);
            pad->set_location(0, gid++);
            if (receivers) {
                CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF);
                cdb_connect(pad->get_output_term(0),
                            ibuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10)));
                cdb_connect(ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114)),
                            in(channel, 3377));
            } else {
                CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF);
                cdb_connect(out(channel, 4631),
                            obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9)));
                cdb_connect(obuf->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT),
                            pad->get_input_term_by_type(DB_PORT_DATA_IN));
            }
        }
    }
    return netlist;
}

void bench_package_skew(const BENCH_USAGE_PROJECT& project) {
    const auto part = static_cast<DEV_PART_ENUM>(k_skew_first_part);
    project.facade()->set_part(part);
    DMGR_UTILITY::destroy_device();
    DMGR_UTILITY::create_device(part);
    const DEV_MIGRATION_INFO* migration = DMGR_UTILITY::get_current_device()->get_migration_info();
    if (migration == nullptr || migration->get_number_of_migratable_parts() != k_skew_parts) {
        std::printf("the package-skew part has no migration chain of %d parts\n", k_skew_parts);
        return;
    }
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = make_skew_netlist();
    project.chip()->set_atom_netlist(netlist.get());
    RPT_DEVICE_INFO info;
    info.set_for_families(project.facade()->get_internal_family(), project.facade()->get_base_family());
    int checksum = 0;
    const double scan = best_of_three([&] {
        msg_clear_debug_lines();
        for (int j = 0; j < k_skew_parts; ++j)
            checksum += rpt_get_max_pin_trace_delay(migration->get_pkg_info_of(j), true);
    });
    size_t rows[2] = {};
    double seconds[2] = {};
    for (int tx = 0; tx < 2; ++tx)
        seconds[tx] = best_of_three([&] {
            msg_clear_debug_lines();
            RPT_COLLECTOR collector(project.facade(), &info, CUT_RPT_REPORT_MODE::DEFAULT);
            std::unique_ptr<RDB_TABLE_OBJECT> table(
                tx == 0 ? collector.collect_lvds_package_skew_compensation_rx()
                        : collector.collect_lvds_package_skew_compensation_tx());
            rows[tx] = table->get_number_of_rows();
        });
    msg_clear_debug_lines();
    project.chip()->set_atom_netlist(nullptr);
    std::printf("package skew: %d pins, %d packages: maximum scan %.4f s  [%d]\n", k_skew_pins, k_skew_parts,
                scan, checksum % 10);
    std::printf("  receivers    (panel 23) %.4f s, %4zu rows, panel/scan %.2f (goal <= 3)\n", seconds[0],
                rows[0], seconds[0] / scan);
    std::printf("  transmitters (panel 24) %.4f s, %4zu rows, panel/scan %.2f (goal <= 3)\n", seconds[1],
                rows[1], seconds[1] / scan);
}

// ---- the transceiver tables ----

struct TRANSCEIVER_TIMES {
    double walk = 0;
    double panels[4] = {};
    size_t rows[4] = {};
};

TRANSCEIVER_TIMES bench_transceiver_panels(const BENCH_USAGE_PROJECT& project, RPT_DEVICE_INFO& info,
                                           size_t channels) {
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = bench_make_synthesised_netlist(project.ns(), channels * 20);
    HDB_INSTANCE_NAME* root = project.ns()->get_root();
    auto add = [&](CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist->add_node(atom);
        atom->set_instance_name(root->create_child(name));
        atom->set_location(3378, static_cast<unsigned>(channels));
        return atom;
    };
    for (size_t c = 0; c < channels; ++c) {
        const std::string channel = "ch" + std::to_string(c);
        add(CDB_ATOM_TYPE_HSSI_RX_PMA, "xcvr_rx" + std::to_string(c))->set_trait("hssi_cluster_7", channel);
        add(CDB_ATOM_TYPE_HSSI_TX_PMA, "xcvr_tx" + std::to_string(c))->set_trait("hssi_cluster_8", channel);
        CDB_ATOM_NODE* cdr = add(CDB_ATOM_TYPE_HSSI_CDR_PLL, "xcvr_cdr" + std::to_string(c));
        cdr->set_trait("hssi_cluster_7", channel);
        cdr->set_trait("hssi_cluster_11", "bank" + std::to_string(c / 4));
        cdr->set_trait("hssi_cluster_3", "cdr" + std::to_string(c));
    }
    project.chip()->set_atom_netlist(netlist.get());
    TRANSCEIVER_TIMES times;
    size_t checksum = 0;
    times.walk = best_of_three([&] { bench_walk_every_fanout(*netlist, checksum); });
    RDB_OBJECT* (RPT_COLLECTOR::*const panels[4])() = {
        &RPT_COLLECTOR::collect_mz_tvl_rx, &RPT_COLLECTOR::collect_mz_tvl_tx,
        &RPT_COLLECTOR::collect_ve3_xcvr, &RPT_COLLECTOR::collect_mz_tx_pll};
    RPT_COLLECTOR collector(project.facade(), &info, CUT_RPT_REPORT_MODE::DEFAULT);
    for (int p = 0; p < 4; ++p)
        times.panels[p] = best_of_three([&] {
            std::unique_ptr<RDB_OBJECT> table((collector.*panels[p])());
            times.rows[p] = dynamic_cast<RDB_TABLE_OBJECT&>(*table).get_number_of_rows();
        });
    project.chip()->set_atom_netlist(nullptr);
    return times;
}

void report_transceiver_panels(const BENCH_USAGE_PROJECT& project, RPT_DEVICE_INFO& info) {
    const char* names[4] = {"receivers    (panel 38)", "transmitters (panel 39)", "transceivers (panel 40)",
                            "transmit PLLs (panel 41)"};
    const TRANSCEIVER_TIMES small = bench_transceiver_panels(project, info, 100);
    const TRANSCEIVER_TIMES large = bench_transceiver_panels(project, info, 1000);
    std::printf("transceiver tables: plain walk %.4f s (100 channels), %.4f s (1,000 channels)\n", small.walk,
                large.walk);
    for (int p = 0; p < 4; ++p)
        std::printf(
            "  %-24s %.4f s / %.4f s, %5zu rows, panel/walk %.2f / %.2f (goal <= 3), 1,000/100 %.1f "
            "(goal <= 11)\n",
            names[p], small.panels[p], large.panels[p], large.rows[p], small.panels[p] / small.walk,
            large.panels[p] / large.walk, large.panels[p] / small.panels[p]);
}

// Places the netlist on a new die of the current device and gives the device a model of it; the
// configuration-bit chip gets the instances (every other one powered) and the LCB blocks.
void place_for_seu(CDB_ATOM_NETLIST& netlist, UDM_DB& db, DBCM_CHIP& chip, CDB_RE_ROUTING& routing) {
    constexpr int k_rows = 300;
    constexpr int k_alms_per_lab = 12;
    const auto site = [](int type) { return static_cast<DEV_ELEMENT_ENUM>(type); };
    DYGR_DIE_BUILDER die(400, k_rows);
    const char* types[] = {"CRAM", "M20K", "LUTRAM", "STD_FF", "VEPI_FF", "SRAM_WITH_ECC"};
    std::vector<const UDM_BYTE4_TRAIT*> traits;
    for (const char* type : types) {
        traits.push_back(db.add_byte4_trait(std::string("SEU_FIT_BIT_COUNT_") + type, "SEU_FIT"));
        db.add_float_trait(std::string("SEU_FIT_RATE_ALPHA_") + type, "SEU_FIT", 120.0f);
        db.add_float_trait(std::string("SEU_FIT_RATE_NEUTRON_") + type, "SEU_FIT", 450.0f);
    }
    UDM_MODULE* lab = db.add_module("cw_la_lab");
    lab->set_value(traits[0], 2600);
    lab->set_value(traits[3], 40);
    UDM_MODULE* mlab = db.add_module("cw_ml_mlab");
    mlab->set_value(traits[0], 2900);
    mlab->set_value(traits[2], 640);
    UDM_MODULE* m20k = db.add_module("cw_mm_m20k");
    m20k->set_value(traits[0], 1800);
    m20k->set_value(traits[1], 22528);
    UDM_MODULE* maib = db.add_module("maib_ss_lib");
    maib->set_value(traits[0], 5000);
    UDM_MODULE* mux = db.add_module("rt_mux", true);
    mux->set_value(traits[0], 24);
    chip.get_impl()->add_block("cw_la_lcb")->add_attribute("lcb", DBCM_ATTRIBUTE::CAT_NORMAL, 600);
    chip.get_impl()->add_block("cw_ml_lcb")->add_attribute("lcb", DBCM_ATTRIBUTE::CAT_NORMAL, 700);
    unsigned sites = 0;
    int instances = 0;
    auto instance = [&](const UDM_MODULE* module, int block) {
        const std::string uid = "i" + std::to_string(++instances);
        if (instances % 2 == 0)
            chip.get_impl()->add_instance(uid)->set_symbol(dbcm_symbol("powerdown_mode"),
                                                           dbcm_symbol("FALSE"));
        db.add_instance({uid, module, true, false, false, block});
    };
    const unsigned maib_block = sites++;
    die.add_site(site(2194), 0, 0, 0);
    instance(maib, static_cast<int>(maib_block));
    size_t alms = 0;
    size_t rams = 0;
    size_t atom_index = 0;
    for (CDB_ATOM_NODE* atom : netlist.local_nodes()) {
        ++atom_index;
        if (atom->is_pin()) {
            die.add_site(site(7), 0, 0, static_cast<int>(sites));
            die.set_enclosing_block(sites, maib_block);
            atom->set_location(7, sites++);
        } else if (atom->is_ram()) {
            const int position = static_cast<int>(rams++);
            const int x = 200 + position / k_rows % 200;
            const int y = position % k_rows;
            const unsigned block = sites++;
            die.add_site(site(262), x, y, 0);
            instance(m20k, static_cast<int>(block));
            die.add_site(site(262), x, y, 1);
            die.set_enclosing_block(sites, block);
            if (rams % 4 == 0) {
                CGA_FLAGS mode;
                mode.set(82);
                cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, mode);
            }
            atom->set_location(262, sites++);
        } else {
            const size_t position = alms / k_alms_per_lab;
            const int z = static_cast<int>(alms++ % k_alms_per_lab);
            const bool is_mlab = position % 10 == 9;
            if (z == 0)
                instance(is_mlab ? mlab : lab, -1);
            die.add_site(site(is_mlab ? 645 : 644), static_cast<int>(position / k_rows),
                         static_cast<int>(position % k_rows), z);
            atom->set_location(is_mlab ? 645 : 644, sites++);
            if (atom->is_register() && atom_index % 50 == 0)
                cga_set_bool_data(atom, CGA_BOOL_VEPI_MARKED_REG, true);
        }
    }
    die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    // The routing: nets of ten nodes; one node in ten is a multiplexer inside an IP.
    UDM_ROUTING_TEMPLATE_GRAPH* graph = db.get_routing_template_graph();
    for (uint32_t node = 0; node < 100000; node += 10) {
        const UDM_UNFOLDED_INSTANCE* inner =
            db.add_instance({"r" + std::to_string(node), mux, false, false, true});
        graph->set_node_port(node, {inner, "o"});
        const int root = routing.add_root(cdb_re_word_of_gid(node));
        for (uint32_t k = 1; k < 10; ++k)
            routing.add_child(root, cdb_re_word_of_gid(node + k));
    }
    for (int i = 0; i < 10000; ++i)
        instance(mux, -1);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t atoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    // The catalogue with the package-skew part. The libraries may read the catalogue before main, so
    // the program runs itself again with the copy named in its environment.
    const char* marker = std::getenv("RPT_COLLECTOR_TABLES_BENCH_DEVICES");
    if (marker == nullptr) {
        const std::filesystem::path copy =
            write_skew_catalogue(std::filesystem::temp_directory_path() /
                                 ("rpt_collector_tables_bench_devices." + std::to_string(getpid())));
        setenv("KORVANE_DEVICE_DATA", copy.c_str(), 1);
        setenv("RPT_COLLECTOR_TABLES_BENCH_DEVICES", copy.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("rpt_collector_tables_bench: execv");
        std::filesystem::remove_all(copy);
        return 1;
    }
    const std::filesystem::path catalogue = marker;
    const BENCH_USAGE_PROJECT project("rpt_collector_tables_bench");
    project.facade()->set_part(static_cast<DEV_PART_ENUM>(12));
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->load_data(
        DEV_DIE_INFO_TYPE_PLACE);
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = make_netlist(project.ns(), atoms);
    add_fanout_net_and_wire_chains(*netlist, project.ns(), 100000, 10, 10000);
    // Every signal the high fan-out table can list carries a name, as in a compiled netlist.
    size_t named = 0;
    for (CDB_ATOM_NODE* atom : netlist->local_nodes())
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out)
            if ((*out)->get_instance_name() == nullptr && (*out)->has_fanout_greater_than(100))
                (*out)->set_instance_name(
                    project.ns()->get_root()->create_child("sig" + std::to_string(named++)));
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
    size_t rows50 = 0;
    const double fanouts = best_of_three([&] {
        std::unique_ptr<RDB_TABLE_OBJECT> table(collector.collect_non_global_high_fan_out_signals());
        rows50 = table->get_number_of_rows();
    });

    // The SEU table: the design asks for it (option 1171), the INI switch is on, the part's die type
    // allows it, the device has a model and a configuration-bit bundle is there.
    HDB_SECTION* section = project.ns()->create_section(static_cast<ACF_SECTION_TYPE_ENUM>(6), "");
    HDB_CREATE_ASGN_INFO asgn;
    asgn.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1171);
    asgn.value = "on";
    section->create_assignment(asgn)->create_option(section);
    cfg_set_on("rpt_enable_udm_seu_fit_report_generation");
    DEV_PART_MANAGER::set_device_die_type_for_test(static_cast<DEV_PART_ENUM>(12), 20);
    auto db = std::make_shared<UDM_DB>();
    DBCM_CHIP seu_chip(static_cast<DEV_PART_ENUM>(12));
    CDB_RE_ROUTING routing;
    place_for_seu(*netlist, *db, seu_chip, routing);
    DMGR_UTILITY::get_current_device()->set_udm_db(db);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(&seu_chip, nullptr, nullptr));
    size_t rows62 = 0;
    std::string total62;
    const double seu = best_of_three([&] {
        std::unique_ptr<RDB_OBJECT> table(
            CUT_RPT_SEU_PANEL_UDM::create_panel(*netlist, routing, *project.ns(), 12, true));
        const auto& rows = dynamic_cast<RDB_TABLE_OBJECT&>(*table);
        rows62 = rows.get_number_of_rows();
        total62 = rows.get_cell_string(rows62 - 1, 2);
    });
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    DMGR_UTILITY::get_current_device()->set_udm_db(nullptr);
    DEV_PART_MANAGER::set_device_die_type_for_test(static_cast<DEV_PART_ENUM>(12), -1);

    project.chip()->set_atom_netlist(nullptr);
    std::printf("%zu atoms: plain walk %.3f s\n", netlist->size(), walk);
    std::printf("  control signals  %.3f s, %6zu rows, table/walk %.2f (goal <= 2)\n", control, rows47,
                control / walk);
    std::printf("  logical memories %.3f s, %6zu rows, table/walk %.2f (goal <= 2)  [%zu]\n", memories,
                rows52, memories / walk, checksum % 10);
    std::printf("  high fan-out     %.3f s, %6zu rows, table/walk %.2f (goal <= 2)\n", fanouts, rows50,
                fanouts / walk);
    std::printf("  projected SEU FIT %.3f s, %6zu rows, table/walk %.2f (goal <= 4), utilized FIT %s\n", seu,
                rows62, seu / walk, total62.c_str());
    report_transceiver_panels(project, info);
    bench_package_skew(project);
    std::filesystem::remove_all(catalogue);
    return 0;
}
