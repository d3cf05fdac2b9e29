// The resource usage summary over synthesised netlists of 1,000,000 and 5,000,000 atoms (LUTs of one to
// four inputs, wire LUTs, registers, RAM slices and pins, each output driving two to three atoms).
// Prints, per size, the summary's time against one bare walk of the node iterator over the same netlist
// (goal: at most 3), and the time at 5M against the time at 1M (goal: at most 5.5).
//
//   kcu_usage_summary_bench [small atoms] [large atoms]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "kcu_resource_usage_summary_sys.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

using CLOCK = std::chrono::steady_clock;

double seconds_since(CLOCK::time_point start) {
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

constexpr DB_INPUT_PORT_TYPE lut_input(int i) {
    return static_cast<DB_INPUT_PORT_TYPE>(12 + i);
}
constexpr DB_OUTPUT_PORT_TYPE k_lut_out = static_cast<DB_OUTPUT_PORT_TYPE>(9);
constexpr uint64_t k_wire = 0xAAAAAAAAAAAAAAAAull;

// Every tenth atom a register, every 500th a RAM slice, every 1000th a pin, the rest LUTs (every
// seventh a wire); inputs come from the last few hundred atoms, so outputs fan out to a few atoms.
std::unique_ptr<CDB_ATOM_NETLIST> make_netlist(HDB_NAMESPACE* ns, size_t atoms) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->set_namespace(ns);
    std::vector<CDB_ATOM_OTERM*> outputs;
    outputs.reserve(atoms);
    HDB_INSTANCE_NAME* memory = nullptr;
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
        if (i % 1000 == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_IO_PAD);
            atom->set_bit(CDB_ATOM_BIT_INPUT_PIN);
            netlist->add_node(atom);
            outputs.push_back(atom->add_oterm(DB_PORT_COMBOUT));
            continue;
        }
        if (i % 500 == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_RAM_BLOCK);
            netlist->add_node(atom);
            if (i % 4000 == 0 || memory == nullptr) {
                std::string name = "mem";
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
        if (i % 10 == 0) {
            atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_FF);
            netlist->add_node(atom);
            cdb_connect(source(), atom->add_iterm(DB_PORT_DATA_IN));
            CDB_ATOM_OTERM* q = atom->add_oterm(DB_PORT_REGOUT);
            q->set_registered(true);
            outputs.push_back(q);
            continue;
        }
        atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
        netlist->add_node(atom);
        const bool wire = i % 7 == 0;
        const int inputs = wire ? 1 : 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < inputs; ++k)
            cdb_connect(source(), atom->add_iterm(lut_input(k)));
        CDB_ATOM_OTERM* o = atom->add_oterm(k_lut_out);
        o->set_lutmask(wire ? k_wire : 0x6996966996696996ull ^ i);
        outputs.push_back(o);
    }
    return netlist;
}

// One walk of the node iterator that touches every atom.
double bare_walk_seconds(const CDB_ATOM_NETLIST& netlist, size_t& checksum) {
    auto start = CLOCK::now();
    for (auto it = netlist.begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist.end_node_list(); ++it)
        checksum += (*it)->get_id();
    return seconds_since(start);
}

struct RUN {
    double walk = 0;
    double summary = 0;
};

RUN measure(CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* chip, HDB_NAMESPACE* ns, size_t atoms) {
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = make_netlist(ns, atoms);
    chip->set_atom_netlist(netlist.get());
    RUN best{1e9, 1e9};
    size_t checksum = 0;
    for (int round = 0; round < 3; ++round) {
        best.walk = std::min(best.walk, bare_walk_seconds(*netlist, checksum));
        auto start = CLOCK::now();
        std::unique_ptr<RDB_OBJECT> table(kcu_collect_resource_usage_summary(
            facade, DMGR_UTILITY::get_current_device(), false, "Synthesis", ""));
        best.summary = std::min(best.summary, seconds_since(start));
        if (table == nullptr) {
            std::fprintf(stderr, "no summary\n");
            std::exit(1);
        }
    }
    chip->set_atom_netlist(nullptr);
    std::printf("%9zu atoms: bare walk %.3f s, summary %.3f s, summary/walk %.2f (goal <= 3)  [%zu]\n", atoms,
                best.walk, best.summary, best.summary / best.walk, checksum % 10);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kcu_usage_summary_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "top.kpf") << "PROJECT_REVISION = \"top\"\n";
    std::ofstream(dir / "top.ksf") << "set_global_assignment -name FAMILY \"Zedra Korvane\"\n";
    ACF_MANAGER::get_acf_manager()->open_project(dir.string(), "top", "top");
    std::unique_ptr<HDB_NAMESPACE> ns =
        HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
    auto* chip = new CDB_CHIP_DB_ENTRY;
    auto* entries = new CDB_DB_ENTRIES(ns.get());
    entries->set_chip_db_entry(chip);
    CDB_CMP_ENTRY::set_db_entries(ns.get(), entries);
    const std::string cwd = std::filesystem::current_path().string();
    std::unique_ptr<CMP_FACADE> facade(
        kcu_create_facade((dir / "top.kpf").c_str(), (dir / "db").c_str(), "top"));
    facade->set_hdb_section(ns.get(), 0);
    DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(12));

    const RUN one = measure(facade.get(), chip, ns.get(), small);
    const RUN five = measure(facade.get(), chip, ns.get(), large);
    std::printf("summary time %zu / %zu atoms: %.2f (goal <= 5.5)\n", large, small,
                five.summary / one.summary);

    DMGR_UTILITY::destroy_device();
    facade.reset();
    CDB_CMP_ENTRY::free_all_db_entries();
    ns.reset();
    ACF_MANAGER::get_acf_manager()->close_project();
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
    return 0;
}
