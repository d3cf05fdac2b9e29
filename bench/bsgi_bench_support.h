// What the bridge's benches share: a compiler proxy over a generated chip entry of family 28, and a size
// run in a child process of its own (the bridge's device and design views live for a process).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bsgi_compiler_proxy_sys.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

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

// The generated grid's LAB blocks and their ports ("i<k>.0" inputs, "o<k>.0" outputs).
inline std::string lab_name(int x, int y) {
    return "LAB_X" + std::to_string(x) + "_Y" + std::to_string(y) + "_N0";
}
inline std::string lab_port_name(bool output, int k) {
    return std::string(output ? "o" : "i") + std::to_string(k) + ".0";
}

// A chip entry of the benches' family on part, holding an empty atom netlist.
inline std::unique_ptr<CDB_CHIP_DB_ENTRY> new_chip(DEV_PART_ENUM part) {
    auto chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    chip->set_part_enum(part);
    chip->set_base_family_enum(FAMILY);
    chip->set_user_family_enum(FAMILY);
    chip->set_atom_netlist(new CDB_ATOM_NETLIST());
    return chip;
}

// per_block registers at the first site of each place of the width x height grid (x outer, y inner),
// chained: each register's data input fed by the previous register's output. Each register's data input
// and output are mapped (type 1) onto its LAB block's ports lab_port_name(false, port(a)) and
// lab_port_name(true, port(a)); then visit(block, a, in, out), block counting the places from 0.
// Answers the last register's output.
template <typename PORT, typename VISIT>
CDB_ATOM_OTERM* add_register_chain(CDB_ATOM_NETLIST& atoms, U2B2_PORT_MAP_DB& port_maps,
                                   const DYGR_PLACE_INFO& place, int width, int height, int per_block,
                                   PORT port, VISIT visit) {
    CDB_ATOM_OTERM* previous = nullptr;
    size_t block = 0;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y, ++block) {
            const unsigned site = place.get_location_indexes(x, y).front();
            const std::string prefix = lab_name(x, y) + ".";
            for (int a = 0; a < per_block; ++a) {
                CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
                atoms.add_node(atom);
                atom->set_location(0, site);
                CDB_ATOM_ITERM* in = atom->get_input_term_by_type(DB_PORT_DATA_IN);
                CDB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_PORT_REGOUT);
                if (previous != nullptr)
                    cdb_connect(previous, in);
                previous = out;
                port_maps.set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(in),
                              prefix + lab_port_name(false, port(a)));
                port_maps.set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(out),
                              prefix + lab_port_name(true, port(a)));
                visit(block, a, in, out);
            }
        }
    return previous;
}

// The configuration-bit data of a width x height grid of LAB blocks: each block a tree node whose path is
// its name, its intent instance and its ports (ports inputs, then as many outputs) on that node.
inline void write_lab_dbcm_data(const std::string& path, int width, int height, int ports) {
    std::ofstream out(path);
    const auto each_block = [&](const std::function<void(const std::string&, int, int, int)>& write) {
        int node = 1;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y, ++node)
                write(lab_name(x, y), x, y, node);
    };
    out << "{\"tree\":[";
    each_block([&](const std::string& name, int, int, int node) {
        out << (node == 1 ? "" : ",") << "{\"parent\":0,\"type\":\"la_lab\",\"symbol\":\"" << name
            << "\",\"path\":\"" << name << "\"}";
    });
    out << "],\"intent_instances\":[";
    each_block([&](const std::string& name, int x, int y, int node) {
        out << (node == 1 ? "" : ",") << "{\"name\":\"" << name << "\",\"type\":\"la_lab\",\"x\":" << x
            << ",\"y\":" << y << ",\"z\":0,\"node\":" << node << ",\"flagged\":true}";
    });
    out << "],\"sectors\":[],\"ports\":[";
    each_block([&](const std::string& name, int, int, int node) {
        for (const bool output : {false, true})
            for (int k = 0; k < ports; ++k)
                out << (node == 1 && !output && k == 0 ? "" : ",") << "{\"instance\":\"" << name
                    << "\",\"name\":\"" << lab_port_name(output, k) << "\",\"node\":" << node << "}";
    });
    out << "],\"instances\":[]}";
}

// The grid's configuration-bit data read into the chip's device through a temporary file named after the
// bench; a file the device refuses ends the bench with its reason.
inline void load_lab_dbcm_data(DBCM_CHIP* chip, const std::string& bench, int width, int height, int ports) {
    const std::string data =
        (std::filesystem::temp_directory_path() / (bench + "_" + std::to_string(::getpid()) + ".json"))
            .string();
    write_lab_dbcm_data(data, width, height, ports);
    if (!chip->get_device()->read_data_file(data, nullptr)) {
        std::fprintf(stderr, "configuration-bit data: %s\n", chip->get_device()->get_data_error().c_str());
        std::exit(1);
    }
    std::filesystem::remove(data);
}

}  // namespace bsgi_bench
