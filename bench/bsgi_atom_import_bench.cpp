// The atom netlist import of the bitstream-generator bridge on generated netlists of 250,000 and
// 1,000,000 atoms (LUTs, registers and output pads, bench/cdb_bench_netlist.h). Timed, best of three: the
// import into a fresh netlist, and a plain walk of the same netlist that visits every atom and term, the
// source of every input term and the fan-out of every output term, and builds each net's name once.
// One size per child process (the bridge's proxies live for a process).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bsgi_bench_support.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "cdb_bench_netlist.h"
#include "cmp_bsg.h"
#include "devstore_dmgr.h"
#include "khd_bench_project.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"

namespace {

using bsgi_bench::FAMILY;

// Nodes by the atom's path, nets by the driving atom's path and the term's position.
class BENCH_NAMES : public BSGI_ATOM_NAME_PROXY {
  public:
    std::string get_atom_name(const CDB_ATOM_NODE* atom) const override { return atom->get_string_hpath(); }
    std::string get_pin_name(const CDB_ATOM_NODE* atom) const override { return atom->get_string_hpath(); }
    std::string get_oterm_name(const CDB_ATOM_OTERM* oterm) const override {
        std::string name = oterm->get_atom()->get_string_hpath();
        name += "~o";
        name += std::to_string(oterm->get_port_index());
        return name;
    }
};

class BENCH_PROXY : public BSGI_COMPILER_PROXY {
  public:
    explicit BENCH_PROXY(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    DEV_FAMILY_ENUM get_internal_family_enum() override { return FAMILY; }
    DEV_FAMILY_ENUM get_base_family_enum() override { return FAMILY; }
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return &m_names; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return m_chip; }
    std::string get_design_name() override { return "bench_top"; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return m_chip->get_atom_netlist(); }

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    BENCH_NAMES m_names;
};

struct RESULT {
    size_t atoms = 0;
    double import_seconds = 0;
    double walk_seconds = 0;
    size_t nodes = 0;
    size_t nets = 0;
    size_t walked = 0;
};

size_t plain_walk(const CDB_ATOM_NETLIST& netlist, const BSGI_ATOM_NAME_PROXY& names) {
    size_t sum = 0;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        sum += atom->get_id();
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            const CDB_ATOM_OTERM* source = (*it)->get_source(CDB_TRAVERSE::FLATTEN);
            sum += static_cast<size_t>((*it)->get_port_type()) + (source != nullptr ? 1 : 0);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            sum += names.get_oterm_name(*it).size();
            for (const CDB_ATOM_ITERM* fanout = (*it)->get_first_fanout(CDB_TRAVERSE::FLATTEN);
                 fanout != nullptr; fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
                sum += static_cast<size_t>(fanout->get_port_type());
        }
    }
    return sum;
}

RESULT run(size_t atoms) {
    RESULT r;
    r.atoms = atoms;
    auto ns = HDB_NAMESPACE::create("bench", "top");
    auto chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    chip->set_base_family_enum(FAMILY);
    chip->set_user_family_enum(FAMILY);
    chip->set_atom_netlist(cdb_bench_mixed_netlist(*ns, atoms).release());
    BENCH_PROXY proxy(chip.get());
    const BENCH_NAMES names;
    r.walk_seconds = best_of_three([&] { r.walked = plain_walk(*chip->get_atom_netlist(), names); });
    r.import_seconds = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto netlist = std::make_unique<BSG_NETLIST>();
        const auto start = std::chrono::steady_clock::now();
        bsgi_import_atom_netlist(netlist.get());
        r.import_seconds =
            std::min(r.import_seconds,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        r.nodes = netlist->get_nodes().size();
        r.nets = netlist->get_num_nets();
    }
    return r;
}

// The size run in a child process of its own.
bool run_in_child(size_t atoms, RESULT* result) {
    return bsgi_bench::run_in_child([&] { return run(atoms); }, result);
}

}  // namespace

// An optional argument divides the atom counts (a quick run of smaller netlists).
int main(int argc, char** argv) {
    const size_t divisor = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 1;
    RESULT small, large;
    if (!run_in_child(250000 / divisor, &small) || !run_in_child(1000000 / divisor, &large)) {
        std::printf("a size run failed\n");
        return 1;
    }
    for (const RESULT* r : {&small, &large})
        std::printf(
            "%8zu atoms: import %.3f s (%zu nodes, %zu nets), plain walk %.3f s (import / walk %.2f, "
            "goal <= 3)\n",
            r->atoms, r->import_seconds, r->nodes, r->nets, r->walk_seconds,
            r->import_seconds / r->walk_seconds);
    std::printf("time ratio 1M/250K: import %.2f (goal <= 4.4), plain walk %.2f (atom ratio %.1f)\n",
                large.import_seconds / small.import_seconds, large.walk_seconds / small.walk_seconds,
                static_cast<double>(large.atoms) / static_cast<double>(small.atoms));
    return 0;
}
