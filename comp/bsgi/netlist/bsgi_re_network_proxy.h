// The routing-element networks of the compiled design (one forest per graph: BLC, CRF, FCD) indexed
// by their sources and sinks, and the tracer that collects what a block port reaches through FCD and,
// past the first hop, BLC networks.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core_kgl.h"
#include "core_ktl.h"
#include "devstore_dygr.h"
#include "netlist/bsgi_icd_block_instance.h"

// One node of one network; index -1 is no node.
class BSGI_RE_NETWORK_NODE {
  public:
    BSGI_RE_NETWORK_NODE() = default;
    BSGI_RE_NETWORK_NODE(DYGR_GRAPH_TYPE type, int32_t index) : m_type(type), m_index(index) {}
    bool is_valid() const { return m_index != -1; }
    DYGR_GRAPH_TYPE get_type() const { return m_type; }
    int32_t get_index() const { return m_index; }
    // The node's GID; internal error for no node.
    unsigned get_gid() const;
    bool operator==(const BSGI_RE_NETWORK_NODE& other) const = default;

  private:
    DYGR_GRAPH_TYPE m_type = DYGR_SUBGRAPH_BLC;
    int32_t m_index = -1;
};

class BSGI_RE_NETWORK_PROXY {
  public:
    using NODE_ID_INDEX = KTL_HASH_LITE<int, int32_t>;
    using GID_INDEX = KTL_HASH_LITE<unsigned, int32_t>;

    // The process's proxy, built on first use from the compiler proxy's networks then.
    static BSGI_RE_NETWORK_PROXY& get_instance();
    // Indexes the compiler proxy's current networks (the process's proxy is get_instance's).
    BSGI_RE_NETWORK_PROXY();
    virtual ~BSGI_RE_NETWORK_PROXY();
    BSGI_RE_NETWORK_PROXY(const BSGI_RE_NETWORK_PROXY&) = delete;
    BSGI_RE_NETWORK_PROXY& operator=(const BSGI_RE_NETWORK_PROXY&) = delete;

    // The node index of the GID among the graph's sources and sinks; -1 when it is none of them.
    int32_t find_node(DYGR_GRAPH_TYPE type, unsigned gid) const;
    bool is_in_network(DYGR_GRAPH_TYPE type, unsigned gid) const;
    // The GID of the graph's node.
    unsigned get_gid(DYGR_GRAPH_TYPE type, int32_t index) const;
    const GID_INDEX& get_gid_index(DYGR_GRAPH_TYPE type) const;
    // The nodes of the port's GID in the graphs BLC, FCD and CRF, in that order; the output is cleared.
    void get_port_nodes(const BSGI_ICD_INSTANCE_PORT& port, std::vector<BSGI_RE_NETWORK_NODE>& nodes) const;
    // The children of a node; at a sink, the fan-out nodes of the same GID in the other graphs (BLC,
    // FCD, CRF), a graph entered once per GID within one call. The output is cleared.
    void get_fanout_nodes(const BSGI_RE_NETWORK_NODE& src, std::vector<BSGI_RE_NETWORK_NODE>& nodes) const;
    // The graph's forest, held by the compiler proxy.
    const KGL::FOREST<int, int>& get_network(DYGR_GRAPH_TYPE type) const;

  private:
    static int slot(DYGR_GRAPH_TYPE type);
    void build_node_id_index(int graph);
    void build_gid_index(int graph);
    const KGL::FOREST<int, int>* m_networks[3] = {nullptr, nullptr, nullptr};  // BLC, CRF, FCD
    std::unique_ptr<NODE_ID_INDEX> m_node_id_index[3];
    std::unique_ptr<GID_INDEX> m_gid_index[3];
};

// Everything a block port reaches through FCD networks and, from the ports met after the first, BLC
// networks: visited top-level BLC ports, their blocks, the blocks reached through used blocks only and
// the ports that are a source or sink of an FCD or CRF network.
class BSGI_FCD_RE_NETWORK_TRACER {
  public:
    explicit BSGI_FCD_RE_NETWORK_TRACER(const BSGI_ICD_INSTANCE_PORT& port);
    virtual ~BSGI_FCD_RE_NETWORK_TRACER() = default;

    std::set<unsigned> m_visited_port_gids;
    std::set<unsigned> m_crf_node_gids;
    std::set<BSGI_ICD_BLOCK_INSTANCE> m_blocks;
    std::set<BSGI_ICD_BLOCK_INSTANCE> m_mapped_blocks;
    std::set<unsigned> m_fcd_node_gids;

  private:
    // A visit still to make: a GID, whether its BLC network is walked, and whether every block on the
    // way was used by the design.
    struct PENDING_VISIT {
        unsigned gid;
        bool follow_blc;
        bool mapped;
    };
    using VISITS = std::vector<PENDING_VISIT>;
    void visit(unsigned gid, bool follow_blc, bool mapped);
    // The walks append the visits they lead to, in depth-first order.
    void walk_network(unsigned gid, DYGR_GRAPH_TYPE type, bool mapped, VISITS& next) const;
    void walk_to_sinks(int32_t node, DYGR_GRAPH_TYPE type, bool mapped, VISITS& next) const;
    void walk_to_source(int32_t node, DYGR_GRAPH_TYPE type, bool mapped, VISITS& next) const;
};
