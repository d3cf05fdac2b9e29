// The die graph's emulation layer: the die data a device holds loaded for the fitter.
//
// Stand-in model: each permission to unload a device's die data is recorded; nothing is unloaded (the
// die data lives with the device).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DEV_DEVICE;

class EMULATOR_DYGR_KDL {
  public:
    static void allow_unload(const DEV_DEVICE* device);
};

std::vector<const DEV_DEVICE*> dygr_kdl_get_unload_permissions();
void dygr_kdl_clear_unload_permissions();

// ---- the die graph's KDL translator and emulator, as the routing-information dump reads them ----
// Stand-in model: no device has an emulator or a translator unless a test installs one (process-wide,
// for every device). An emulator in mode 0 (KDL mode) goes with the installed translator; another mode
// answers edges itself. Both are tables that tests fill: a routing gid's emulator or KDL gid, and per
// edge (from, to) its name or unique id with its ports.
// An emulator gid; -1 is invalid.
struct EM_GID {
    long long value = -1;
    bool valid() const { return value >= 0; }
};

// A node of the emulator's hierarchy; -1 is invalid.
struct EM_HIER_NODE {
    long long value = -1;
    bool valid() const { return value >= 0; }
};

namespace DYGR_KDL {

class EMULATOR;

// An edge of the emulator, selected by update_edge.
class EDGE_API {
  public:
    explicit EDGE_API(const EMULATOR* emulator) : m_emulator(emulator) {}
    // Selects the edge between the two nodes; false when there is none.
    bool update_edge(EM_GID from, EM_GID to);
    std::string get_uid() const;
    EM_HIER_NODE get_mux_input() const;
    EM_HIER_NODE get_mux_output() const;

  private:
    const EMULATOR* m_emulator;
    std::pair<long long, long long> m_edge{-1, -1};
};

class NODE_API {
  public:
    explicit NODE_API(const EMULATOR* emulator) : m_emulator(emulator) {}
    // The node the hierarchical node maps to for the port-map type (the node itself here); invalid for
    // an invalid node.
    EM_HIER_NODE get_mapped_port(EM_HIER_NODE node, int port_map_type) const;
    // The instance and port names of a node; two empty texts for one the emulator does not name.
    std::pair<std::string, std::string> get_inst_port_pair(EM_HIER_NODE node) const;

  private:
    const EMULATOR* m_emulator;
};

class EMULATOR {
  public:
    struct EDGE {
        std::string uid;
        EM_HIER_NODE input;
        EM_HIER_NODE output;
    };
    explicit EMULATOR(int mode) : m_mode(mode) {}
    // The installed emulator (none unless a test installed one); the flag is not read.
    static std::shared_ptr<EMULATOR> obtain(const DEV_DEVICE* device, bool flag);
    // Installs the emulator for every device (null: none).
    static void install_for_test(std::shared_ptr<EMULATOR> emulator);
    int get_mode() const { return m_mode; }
    // The emulator gid of a routing gid; invalid for one the emulator does not have.
    EM_GID get_emulator_gid(unsigned gid, bool flag) const;
    // New edge and node interfaces (the caller deletes them).
    EDGE_API* get_edge_api(EM_GID from, EM_GID to) const;
    NODE_API* get_node_api() const { return new NODE_API(this); }

    // The tables.
    void add_gid(unsigned gid, long long emulator_gid) { m_gids[gid] = emulator_gid; }
    void add_edge(long long from, long long to, EDGE edge) { m_edges[{from, to}] = std::move(edge); }
    void add_node(long long node, const std::string& instance, const std::string& port) {
        m_nodes[node] = {instance, port};
    }
    const EDGE* find_edge(long long from, long long to) const;
    const std::pair<std::string, std::string>* find_node(long long node) const;

  private:
    int m_mode;
    std::map<unsigned, long long> m_gids;
    std::map<std::pair<long long, long long>, EDGE> m_edges;
    std::map<long long, std::pair<std::string, std::string>> m_nodes;
};

}  // namespace DYGR_KDL

// The KDL translator of a device: KDL gids of routing gids and the edges between them.
class DYGR_KDL_TRANSLATOR {
  public:
    struct EDGE {
        std::string name;
        std::vector<std::string> input_ports;
        std::vector<std::string> output_ports;
    };
    // The installed translator (none unless a test installed one).
    static std::shared_ptr<DYGR_KDL_TRANSLATOR> obtain_translator(const DEV_DEVICE* device);
    static void install_for_test(std::shared_ptr<DYGR_KDL_TRANSLATOR> translator);
    // The KDL gid of a routing gid; -1 for one the translator does not have.
    long long convert_dev_global_id_to_kdl_gid(unsigned gid) const;
    // The edge between two KDL gids; null when there is none.
    const EDGE* find_edge(long long from, long long to) const;

    void add_gid(unsigned gid, long long kdl_gid) { m_gids[gid] = kdl_gid; }
    void add_edge(long long from, long long to, EDGE edge) { m_edges[{from, to}] = std::move(edge); }

  private:
    std::map<unsigned, long long> m_gids;
    std::map<std::pair<long long, long long>, EDGE> m_edges;
};
// ---- end of the KDL translator and emulator ----
