// The block importer of the bitstream-generator bridge on generated devices of 5,000 and 20,000 LAB
// blocks (a DYGR_DIE_BUILDER die, one LAB site per block). Every block lists 40 IHC ports, each on a BLC
// port element: 24 inputs (labclka, s_frzlogic, s_nfrzdrv, regscan, upndn_b[0..11], upndn_t[4..7],
// i0.0..i3.0: every port the device's rule files name) and 16 outputs (o0.0..o15.0). Fixed connections run to
// the right-hand neighbour (o0.0 -> i0.0, o1.0 -> i1.0); inside a block i2.0 and i3.0 drive o0.0 and o1.0,
// and a CRF wire drives i2.0 and i3.0, so every fixed net meets the fabric one block upstream. Each block's
// configuration instance has two custom and one direct intent attribute and two RPI settings; every other
// block holds a register. "bcm" flow with the dynamic flattener, tie-offs from the device's rule files. One
// size per child process (the bridge's device and configuration-bit views live for a process). Timed, best of
// three: the block-node pass (create_block_node of every block), the fixed-connection import of those nodes,
// and a plain pass that makes the same nodes and ports without parameters, inversions or tie-offs. The
// nodes and recipes of the block-node pass, and the recipes the fixed connections add, are checked against
// their recorded digests.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "khd_bench_project.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_port_text.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

namespace block_import_bench {

using bsgi_bench::BENCH_PROXY;
using bsgi_bench::FAMILY;

constexpr DEV_ELEMENT_ENUM k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr DEV_ELEMENT_ENUM k_blc_port = static_cast<DEV_ELEMENT_ENUM>(282);
constexpr DEV_ELEMENT_ENUM k_wire = static_cast<DEV_ELEMENT_ENUM>(1931);
constexpr int k_outputs = 16;

std::string block_name(int x, int y) {
    return "LAB_X" + std::to_string(x) + "_Y" + std::to_string(y) + "_N0";
}

// The 40 ports in BLC-port order: the inputs, then the outputs.
std::vector<std::pair<std::string, BLC_PORT_TYPE>> block_ports() {
    std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports;
    for (const char* name : {"labclka", "s_frzlogic", "s_nfrzdrv", "regscan"})
        ports.emplace_back(name, BLC_PORT_TYPE_INPUT);
    for (int i = 0; i < 12; ++i)
        ports.emplace_back("upndn_b[" + std::to_string(i) + "]", BLC_PORT_TYPE_INPUT);
    for (int i = 4; i < 8; ++i)
        ports.emplace_back("upndn_t[" + std::to_string(i) + "]", BLC_PORT_TYPE_INPUT);
    for (int i = 0; i < 4; ++i)
        ports.emplace_back("i" + std::to_string(i) + ".0", BLC_PORT_TYPE_INPUT);
    for (int i = 0; i < k_outputs; ++i)
        ports.emplace_back("o" + std::to_string(i) + ".0", BLC_PORT_TYPE_OUTPUT);
    return ports;
}

// Formats what it is given and drops it: the fixed-connection import's lines cost what they cost.
class DROP_BUFFER : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct IMPORT_RESULT {
    int blocks = 0;
    double node_seconds = 0;
    double fcd_seconds = 0;
    double plain_seconds = 0;
    size_t node_operations = 0;
    size_t fcd_operations = 0;
    size_t params = 0;
    size_t ports = 0;
    int flattenings = 0;
    uint64_t node_digest = 0;
    uint64_t fcd_digest = 0;
};

// The texts of the recipes from the first given on.
void digest_recipes(const BSG_NETLIST& netlist, size_t first, BENCH_DIGEST& digest) {
    for (size_t i = first; i < netlist.get_recipes().size(); ++i)
        digest.add(netlist.get_recipes()[i].to_string());
}

size_t operations_of(const BSG_NETLIST& netlist) {
    size_t count = 0;
    for (size_t i = 0; i < netlist.get_recipes().size(); ++i)
        count += netlist.get_recipes()[i].get_operations().size();
    return count;
}

// The device's blocks, their configuration instances and the design's registers.
void build_device(int width, int height, CDB_ATOM_NETLIST* atoms) {
    const auto ports = block_ports();
    const size_t first_output = ports.size() - k_outputs;
    const auto at = [&](const std::vector<unsigned>& gids, const std::string& name) {
        for (size_t k = 0; k < ports.size(); ++k)
            if (ports[k].first == name)
                return gids[k];
        std::fprintf(stderr, "no port %s\n", name.c_str());
        std::exit(1);
    };
    {
        DYGR_DIE_BUILDER b(width, height);
        b.reserve_routing(static_cast<size_t>(width) * static_cast<size_t>(height) * (ports.size() + 1));
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                b.add_site(k_lab, x, y);
        b.add_blc_port_class(k_blc_port, k_lab, ports);
        std::vector<std::vector<unsigned>> gids;
        for (unsigned site = 0; site < static_cast<unsigned>(width * height); ++site)
            gids.push_back(b.add_blc_ports(k_blc_port, site));
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) {
                const std::vector<unsigned>& own = gids[static_cast<size_t>(x * height + y)];
                const unsigned wire = b.add_routing_element(k_wire, x, y);
                b.add_fanout(wire, at(own, "i2.0"), DYGR_SUBGRAPH_CRF);
                b.add_fanout(wire, at(own, "i3.0"), DYGR_SUBGRAPH_CRF);
                b.add_fanout(at(own, "i2.0"), at(own, "o0.0"), DYGR_SUBGRAPH_BLC);
                b.add_fanout(at(own, "i3.0"), at(own, "o1.0"), DYGR_SUBGRAPH_BLC);
                if (x + 1 == width)
                    continue;
                const std::vector<unsigned>& right = gids[static_cast<size_t>((x + 1) * height + y)];
                b.add_fanout(at(own, "o0.0"), at(right, "i0.0"), DYGR_SUBGRAPH_FCD);
                b.add_fanout(at(own, "o1.0"), at(right, "i1.0"), DYGR_SUBGRAPH_FCD);
            }
        b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }

    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DBCM_CHIP* chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(
        device->get_basic_info()->get_part_enum());
    DBCM_DEVICE* dbcm_device = chip->get_device();
    // The generated blocks replace the intent instances of the device's data file.
    const std::string data = (std::filesystem::temp_directory_path() /
                              ("bsgi_block_import_bench_" + std::to_string(::getpid()) + ".json"))
                                 .string();
    std::ofstream(data) << "{}";
    if (!dbcm_device->read_data_file(data, nullptr)) {
        std::fprintf(stderr, "configuration-bit data: %s\n", dbcm_device->get_data_error().c_str());
        std::exit(1);
    }
    std::filesystem::remove(data);
    const DYGR_PLACE_INFO* place = device->get_die_info()->get_dygr_die_info()->get_place_info();
    // RPI locations of their own, past those of the device's data file.
    int location = 1 << 20;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y, ++location) {
            const std::string name = block_name(x, y);
            dbcm_device->add_intent_instance(name, "la_lab", x, y, 0, true);
            DBCM_INSTANCE* instance = chip->get_impl()->add_instance(name);
            instance->set_type(dbcm_symbol("la_lab"));
            instance->set_location(location);
            DBCM_INTENT* intent = instance->edit_intent();
            intent->set_intent_name("la_lab");
            intent->add_attribute("lab_clk_sel", "clk_sel_type", true, false);
            intent->add_attribute("powerdown_mode", "powerdown_type", true, false);
            intent->add_attribute("lab_delay", "delay_type", false, true);
            instance->set_symbol(dbcm_symbol("lab_clk_sel"), dbcm_symbol(x % 2 == 0 ? "clk0" : "clk1"));
            instance->set_symbol(dbcm_symbol("powerdown_mode"), dbcm_symbol("off"));
            KTL_BOOL_VECTOR delay(3);
            delay.set_bit(static_cast<size_t>(y % 3));
            instance->set_bitvec(dbcm_symbol("lab_delay"), delay);
            IHC_BLOCK& ihc = instance->get_ihc_block();
            for (size_t k = 0; k < ports.size(); ++k)
                ihc.add_port(k < first_output ? 1 : 2, ports[k].first,
                             k < first_output ? IHC_PORT::INPUT : IHC_PORT::OUTPUT);
            DBCM_RPI& rpi = chip->edit_rpi(location);
            rpi.add_setting(dbcm_device->get_rpi_key(location, dbcm_symbol("i3.0")), true);
            rpi.add_setting(dbcm_device->get_rpi_key(location, dbcm_symbol("i2.0")), true);
            if ((x + y) % 2 == 0) {
                CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
                atoms->add_node(reg);
                reg->set_location(0, place->get_location_indexes(x, y).front());
            }
        }
}

IMPORT_RESULT run_import(int width, int height) {
    IMPORT_RESULT r;
    r.blocks = width * height;
    cfg_set_on("bsgi_use_dynamic_dbcm_flattener");
    auto chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    chip->set_part_enum(part);
    chip->set_base_family_enum(FAMILY);
    chip->set_user_family_enum(FAMILY);
    auto* atoms = new CDB_ATOM_NETLIST();
    chip->set_atom_netlist(atoms);
    build_device(width, height, atoms);
    U2B2_PORT_MAP_DB port_maps;
    DBCM_CHIP* dbcm_chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(part);
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(dbcm_chip, atoms, &port_maps));
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    BENCH_PROXY proxy(chip.get());
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping();
    const BSGI_LOGICAL_PHYSICAL_MAP logical_map;

    std::vector<BSGI_ICD_BLOCK_INSTANCE> blocks;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            blocks.emplace_back(block_name(x, y));

    // The block-node pass of a new netlist; the importer is kept for the fixed-connection import.
    std::unique_ptr<BSGI_DBCM_ICD_BLOCK_IMPORTER> importer;
    std::unique_ptr<BSG_NETLIST> netlist;
    const auto node_pass = [&] {
        netlist = std::make_unique<BSG_NETLIST>();
        importer = std::make_unique<BSGI_DBCM_ICD_BLOCK_IMPORTER>();
        for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks) {
            auto recipe = std::make_unique<BSG_RECIPE>();
            importer->create_block_node(block, netlist.get(), recipe.get());
            netlist->get_recipes().add_recipe(recipe.release());
        }
    };
    r.node_seconds = best_of_three(node_pass);
    r.node_operations = operations_of(*netlist);
    r.flattenings = importer->get_flatten_count();
    BENCH_DIGEST node_digest;
    for (BSG_NODE* node : netlist->get_nodes()) {
        r.params += node->get_params().size();
        r.ports += node->get_ports().size();
        node_digest.add(node->report_str());
    }
    digest_recipes(*netlist, 0, node_digest);
    r.node_digest = node_digest.value();

    DROP_BUFFER drop;
    std::streambuf* const kept = std::cout.rdbuf(&drop);
    double fcd_best = 0;
    for (int run = 0; run < 3; ++run) {
        node_pass();
        const size_t before = operations_of(*netlist);
        const size_t recipes_before = netlist->get_recipes().size();
        const auto start = std::chrono::steady_clock::now();
        importer->import_fcd_connections(netlist.get());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fcd_best = run == 0 ? seconds : std::min(fcd_best, seconds);
        r.fcd_operations = operations_of(*netlist) - before;
        if (run == 0) {
            BENCH_DIGEST fcd_digest;
            digest_recipes(*netlist, recipes_before, fcd_digest);
            r.fcd_digest = fcd_digest.value();
        }
    }
    std::cout.rdbuf(kept);
    r.fcd_seconds = fcd_best;
    importer.reset();

    // The same nodes and ports from the same configuration instances, and the type change.
    r.plain_seconds = best_of_three([&] {
        netlist = std::make_unique<BSG_NETLIST>();
        for (const BSGI_ICD_BLOCK_INSTANCE& block : blocks) {
            const DBCM_INSTANCE* instance = dbcm_chip->get_instance(dbcm_symbol(block.get_uid()));
            BSG_NODE* node = netlist->create_node_if_needed(block.get_uid()).node;
            node->set_node_type(instance->get_type().str());
            const IHC_BLOCK* ihc = instance->get_intent()->get_ihc_ports();
            for (int port_class = 1; port_class <= 3; ++port_class)
                for (int id = ihc->begin_port_id(port_class); id != ihc->end_port_id(port_class); ++id) {
                    const IHC_PORT* ihc_port = ihc->get_port_from_id(id);
                    std::string name;
                    std::vector<int> indices;
                    bsgi_parse_port_text(ihc_port->get_name(), name, indices);
                    auto* port = new BSG_PORT(
                        node, name, ihc_port->is_output() ? BSG_END_POINT::OUTPUT : BSG_END_POINT::INPUT,
                        indices, BSG_PORT::CONNECTED);
                    port->set_connection_type(BSG_PORT::UNCONNECTED);
                    node->add_port(port);
                }
            auto recipe = std::make_unique<BSG_RECIPE>();
            recipe->add_operation(BSG_CHANGE_NODE_TYPE_OP(node, node->get_node_type() + "_sw_wrapper"));
            netlist->get_recipes().add_recipe(recipe.release());
        }
    });
    netlist.reset();
    DBCM_BUNDLE_SINGLETON::destroy_instance();
    return r;
}

}  // namespace block_import_bench

// The block-node pass and the fixed-connection import of 5K and 20K blocks against a plain pass; false
// when a size run failed or an output differs from the recorded one. The divisor makes the devices
// smaller (a quick run).
bool bench_block_import(int divisor) {
    using namespace block_import_bench;
    IMPORT_RESULT small, large;
    if (!bsgi_bench::run_in_child([&] { return run_import(100 / divisor, 50); }, &small) ||
        !bsgi_bench::run_in_child([&] { return run_import(200 / divisor, 100); }, &large)) {
        std::printf("a block-import size run failed\n");
        return false;
    }
    for (const IMPORT_RESULT* r : {&small, &large})
        std::printf(
            "%6d blocks (%zu ports, %zu parameters): block nodes %.3f s (%zu recipe operations, %d "
            "flattening), fixed connections %.3f s (%zu operations), plain pass %.3f s (block nodes / "
            "plain %.2f, goal <= 3)\n",
            r->blocks, r->ports, r->params, r->node_seconds, r->node_operations, r->flattenings,
            r->fcd_seconds, r->fcd_operations, r->plain_seconds, r->node_seconds / r->plain_seconds);
    std::printf(
        "time ratio 20K/5K: block nodes %.2f, fixed connections %.2f, plain pass %.2f (goal <= 4.4; block "
        "ratio %.1f)\n",
        large.node_seconds / small.node_seconds, large.fcd_seconds / small.fcd_seconds,
        large.plain_seconds / small.plain_seconds, static_cast<double>(large.blocks) / small.blocks);
    for (const IMPORT_RESULT* r : {&small, &large})
        bench_goal_at_most((std::to_string(r->blocks) + " blocks: block nodes / plain").c_str(),
                           r->node_seconds / r->plain_seconds, 3);
    bench_goal_at_most("block nodes time, 4x the blocks", large.node_seconds / small.node_seconds, 4.4);
    bench_goal_at_most("fixed connections time, 4x the blocks", large.fcd_seconds / small.fcd_seconds, 4.4);
    // The digests of block nodes and fixed connections at 5K and 20K blocks.
    const uint64_t recorded[2][2] = {{0x318547e656583e90ull, 0x57c279766d2fb50dull},
                                     {0x2fc921174493ad19ull, 0x3406bd74cb78a78dull}};
    bool same = true;
    for (int s = 0; s < 2; ++s) {
        const IMPORT_RESULT& r = s == 0 ? small : large;
        std::printf("%6d blocks: block nodes digest %016llx, fixed connections digest %016llx\n", r.blocks,
                    static_cast<unsigned long long>(r.node_digest),
                    static_cast<unsigned long long>(r.fcd_digest));
        const std::string size = std::to_string(r.blocks) + " blocks: ";
        same = bench_digest_matches((size + "block nodes").c_str(), r.node_digest,
                                    divisor == 1 ? recorded[s][0] : 0) &&
               same;
        same = bench_digest_matches((size + "fixed connections").c_str(), r.fcd_digest,
                                    divisor == 1 ? recorded[s][1] : 0) &&
               same;
    }
    return same;
}

// An optional argument divides the column counts (a quick run of smaller devices).
int main(int argc, char** argv) {
    const int divisor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    return bench_block_import(divisor) ? 0 : 1;
}
