// The routing-element networks of the compiled design (one forest per graph: BLC, CRF, FCD) indexed
// by their sources and sinks, and the tracer that collects what a block port reaches through FCD and,
// past the first hop, BLC networks.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core_kgl.h"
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

// Node indexes (never negative) by key: open addressing with linear probing in a table of a power of
// two slots kept at most half full; entries are never removed.
template <class KEY>
class BSGI_RE_NODE_INDEX {
  public:
    // Room for the entries without growth.
    explicit BSGI_RE_NODE_INDEX(size_t entries) {
        size_t slots = 16;
        while (slots < 2 * entries)
            slots *= 2;
        m_slots.assign(slots, SLOT{KEY(), -1});
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Null when the key has no entry.
    const int32_t* find(KEY key) const {
        const SLOT& slot = m_slots[probe(key)];
        return slot.index >= 0 ? &slot.index : nullptr;
    }
    // Inserts or overwrites.
    void set(KEY key, int32_t index) { put(key, index, true); }
    // Inserts unless the key has an entry.
    void add(KEY key, int32_t index) { put(key, index, false); }

  private:
    struct SLOT {
        KEY key;
        int32_t index;  // -1: empty
    };
    // The key's slot, or the empty slot where it would go.
    size_t probe(KEY key) const {
        const size_t mask = m_slots.size() - 1;
        const uint64_t hash = static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull;
        size_t at = static_cast<size_t>(hash >> 32) & mask;
        while (m_slots[at].index >= 0 && m_slots[at].key != key)
            at = (at + 1) & mask;
        return at;
    }
    void put(KEY key, int32_t index, bool overwrite) {
        size_t at = probe(key);
        if (m_slots[at].index >= 0) {
            if (overwrite)
                m_slots[at].index = index;
            return;
        }
        if (2 * (m_size + 1) > m_slots.size()) {
            std::vector<SLOT> old(2 * m_slots.size(), SLOT{KEY(), -1});
            old.swap(m_slots);
            for (const SLOT& slot : old)
                if (slot.index >= 0)
                    m_slots[probe(slot.key)] = slot;
            at = probe(key);
        }
        m_slots[at] = SLOT{key, index};
        ++m_size;
    }
    std::vector<SLOT> m_slots;
    size_t m_size = 0;
};

class BSGI_RE_NETWORK_PROXY {
  public:
    using NODE_ID_INDEX = BSGI_RE_NODE_INDEX<int>;
    using GID_INDEX = BSGI_RE_NODE_INDEX<unsigned>;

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
