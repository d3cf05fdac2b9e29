// What the bridge's benches share: a compiler proxy over a generated chip entry of family 28, and a size
// run in a child process of its own (the bridge's device and design views live for a process).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bsgi_compiler_proxy_sys.h"
#include "devstore_dmgr.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"

namespace bsgi_bench {

constexpr DEV_FAMILY_ENUM FAMILY = static_cast<DEV_FAMILY_ENUM>(28);

// Atoms named "a<id>", nets by their driver.
class BENCH_NAMES : public BSGI_ATOM_NAME_PROXY {
  public:
    std::string get_atom_name(const CDB_ATOM_NODE* atom) const override {
        return "a" + std::to_string(atom->get_id());
    }
    std::string get_pin_name(const CDB_ATOM_NODE* atom) const override { return get_atom_name(atom); }
    std::string get_oterm_name(const CDB_ATOM_OTERM* oterm) const override {
        return get_atom_name(oterm->get_atom()) + "~q";
    }
};

// The compiler proxy over the generated chip entry.
class BENCH_PROXY : public BSGI_COMPILER_PROXY {
  public:
    explicit BENCH_PROXY(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    DEV_FAMILY_ENUM get_internal_family_enum() override { return FAMILY; }
    DEV_FAMILY_ENUM get_base_family_enum() override { return FAMILY; }
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return &m_names; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return m_chip; }
    std::string get_design_name() override { return "bench_top"; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return m_chip->get_atom_netlist(); }
    const KGL::FOREST<int, int>& get_re_network(DYGR_GRAPH_TYPE type) override {
        return type == DYGR_SUBGRAPH_CRF   ? *m_chip->get_crf_re_network()
               : type == DYGR_SUBGRAPH_FCD ? *m_chip->get_fcd_re_network()
                                           : *m_chip->get_blc_re_network();
    }
    bool bcm_data_available() override { return true; }

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    BENCH_NAMES m_names;
};

// run() on the family's typical device in a child process; its result (plain data) comes back through a
// pipe. False when the child failed.
template <class RESULT, class RUN>
bool run_in_child(RUN run, RESULT* result) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (!DMGR_UTILITY::create_typical_device(FAMILY))
            _exit(2);
        const RESULT r = run();
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r))
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    const bool read_all = read(fds[0], result, sizeof *result) == static_cast<ssize_t>(sizeof *result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bsgi_bench
