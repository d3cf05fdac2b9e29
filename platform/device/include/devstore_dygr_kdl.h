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
// Stand-in model: a test may install an emulator or a translator (process-wide, for every device).
// Without an installed emulator, a catalogue device whose entry in "devices.json" has "emulator" data
// gets one built from it over the device's loaded routing data: {"mode" (default 1; 0 is KDL mode, a
// test seam), "edges": [{"from", "to" (routing element names), "uid", "inputs", "outputs", "hops"
// ("instance:port" texts)}], "nodes": [{"element", "uid", "port_path"}]}. Each named element's emulator
// gid is its element index; an edge's mux input is the node of its first input, its mux output the node
// of its first output, mapping to all its outputs. A device whose routing data names none of the edges'
// elements (its die was replaced, or is not loaded) has no emulator; malformed data is an internal error. An emulator in mode 0 (KDL mode) goes with the installed translator; another mode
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
    // The hierarchical nodes the edge between two routing gids passes, in order; none for an edge the
    // emulator does not know.
    std::vector<EM_HIER_NODE> trace_edge(unsigned from, unsigned to) const;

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
    // The nodes a hierarchical node maps to for the port-map type, in order (as listed, invalid ones
    // kept); a named node without such a list maps to itself, any other to none.
    std::vector<EM_HIER_NODE> get_mapped_ports(EM_HIER_NODE node, int port_map_type) const;
    // The UID of the node an emulator gid belongs to; "" for one the emulator does not name.
    std::string get_uid(EM_GID gid) const;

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

    // The port path of a routing gid, "<uid>:<port>" as the device data gives it; "" for one without.
    // The flag is not read.
    std::string get_port_path(unsigned gid, bool flag) const;
    // More tables: the mapped-port list of a node, the nodes an edge passes, the UID of an emulator gid's
    // node and the port path of a routing gid.
    void add_mapped_ports(long long node, std::vector<EM_HIER_NODE> ports) { m_mapped[node] = std::move(ports); }
    void add_hops(long long from, long long to, std::vector<EM_HIER_NODE> hops) {
        m_hops[{from, to}] = std::move(hops);
    }
    void set_node_uid(long long emulator_gid, const std::string& uid) { m_uids[emulator_gid] = uid; }
    void set_port_path(unsigned gid, const std::string& path) { m_port_paths[gid] = path; }
    const std::vector<EM_HIER_NODE>* find_mapped_ports(long long node) const;
    const std::vector<EM_HIER_NODE>* find_hops(long long from, long long to) const;
    const std::string* find_node_uid(long long emulator_gid) const;

  private:
    std::map<long long, std::vector<EM_HIER_NODE>> m_mapped;
    std::map<std::pair<long long, long long>, std::vector<EM_HIER_NODE>> m_hops;
    std::map<long long, std::string> m_uids;
    std::map<unsigned, std::string> m_port_paths;
    int m_mode;
    std::map<unsigned, long long> m_gids;
    std::map<std::pair<long long, long long>, EDGE> m_edges;
    std::map<long long, std::pair<std::string, std::string>> m_nodes;
};

}  // namespace DYGR_KDL

// ---- the description layer (mxlkdl) as the routing processor reads it ----
// Stand-in model: a KDL gid is the translator's number of a routing gid; the routing model's edges are
// the translator's edges (the edge's name is its UID symbol); port ids number the translator's port
// names in the order first met, all of id kind 0.
namespace UTIL {
// A 64-bit identifier of the description layer; invalid when all its bits are set.
struct GID64 {
    GID64(long long value = -1) : m_value(static_cast<unsigned long long>(value)) {}
    bool is_valid() const { return m_value != ~0ULL; }
    unsigned long long get_value() const { return m_value; }

  private:
    unsigned long long m_value;
};
}  // namespace UTIL

namespace NS_SYMBOL {
class SYM {
  public:
    explicit SYM(std::string name = "") : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }

  private:
    std::string m_name;
};
}  // namespace NS_SYMBOL

namespace KDL {
// The design model: names of port ids.
class IDESIGN_MODEL {
  public:
    virtual ~IDESIGN_MODEL() = default;
    // The name symbol of the port id within the id kind; an empty name for an unknown id.
    virtual NS_SYMBOL::SYM get_port_name(int id_kind, int port_id) const = 0;
};

// The routing model: programmable edges, one of them current.
class IROUTING_MODEL {
  public:
    virtual ~IROUTING_MODEL() = default;
    // Whether the edge between two KDL gids is a programmable one; it becomes the current edge.
    virtual bool find_edge(UTIL::GID64 from, UTIL::GID64 to, int flag) = 0;
    // The UID symbol of the current edge.
    virtual NS_SYMBOL::SYM get_edge_uid() const = 0;
    // The output and input port ids of the current edge; null when it has none.
    virtual const std::vector<int>* get_edge_output_ports() const = 0;
    virtual const std::vector<int>* get_edge_input_ports() const = 0;
    // The id kind of the port ids the routing model gives.
    virtual int get_port_id_kind() const = 0;
};

class ITRANSLATE {
  public:
    virtual ~ITRANSLATE() = default;
    virtual IDESIGN_MODEL* get_design_model() = 0;
    virtual IROUTING_MODEL* get_routing_model() = 0;
};
}  // namespace KDL
// ---- end of the description layer ----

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

    // The description layer's interface over the translator's tables (owned by the translator).
    KDL::ITRANSLATE* get_kdl_translator();

  private:
    std::map<unsigned, long long> m_gids;
    std::map<std::pair<long long, long long>, EDGE> m_edges;
    std::shared_ptr<KDL::ITRANSLATE> m_kdl;
};
// ---- end of the KDL translator and emulator ----
