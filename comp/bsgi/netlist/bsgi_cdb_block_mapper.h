// The mapping of the design's atoms to the device's blocks: atoms by id, atoms by block, and the block
// mapper singleton the flows fill and read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "devstore_dygr.h"
#include "netlist/bsgi_icd_block_instance.h"
#include "store_u2b2_cdb.h"

class BSG_NODE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class DEV_DIE_INFO;
class U2B2_PORT_MAP_DB;
namespace KGL {
template <class VALUE, class INDEX>
class FOREST;
}

using BSGI_BLOCK_SET = std::set<BSGI_ICD_BLOCK_INSTANCE>;

// Every atom of the design by id (black boxes' child netlists included); the atoms are not owned.
class BSGI_ATOM_ID_ATOM_NODE_MAP {
  public:
    // The atoms of the compiler proxy's atom netlist.
    BSGI_ATOM_ID_ATOM_NODE_MAP();
    // The atoms of the netlist; internal error "atom_netlist != NULL" for none.
    explicit BSGI_ATOM_ID_ATOM_NODE_MAP(const CDB_ATOM_NETLIST* atom_netlist);
    virtual ~BSGI_ATOM_ID_ATOM_NODE_MAP() = default;
    // A later atom of an id replaces the earlier one.
    void add(int32_t id, CDB_ATOM_NODE* atom) { m_id_node_map[id] = atom; }
    // The atom of the id; internal error when the map has none.
    CDB_ATOM_NODE* get_atom_node(int32_t id) const;
    CDB_ATOM_NODE* get_atom(int32_t id) const { return get_atom_node(id); }
    size_t size() const { return m_id_node_map.size(); }

  private:
    void fill(const CDB_ATOM_NETLIST* atom_netlist);
    std::unordered_map<int32_t, CDB_ATOM_NODE*> m_id_node_map;
};

// Every placed atom of the design that sits in a block: atom id -> block. Boundary ports, virtual pins,
// vepi locations other than LAB ones, router locations and locations without intent instance sit in
// none; any other atom must be placed.
class BSGI_UID_ATOM_MAP {
  public:
    BSGI_UID_ATOM_MAP();
    virtual ~BSGI_UID_ATOM_MAP();
    BSGI_UID_ATOM_MAP(const BSGI_UID_ATOM_MAP&) = delete;
    BSGI_UID_ATOM_MAP& operator=(const BSGI_UID_ATOM_MAP&) = delete;

    // The ids of the block's atoms, ascending (from an index built with the map).
    std::vector<int32_t> get_atom_ids(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // Replaces the set's contents with every block that carries an atom.
    void get_blocks(BSGI_BLOCK_SET& blocks) const;
    // The UID of the atom's block; internal error for an atom without one.
    std::string get_uid(int32_t atom_id) const;
    bool has_uid(int32_t atom_id) const { return m_atom_id_block.count(atom_id) != 0; }
    // One string property "atom_<id>" per atom of the block on the node: type name, blank, atom name
    // and, when the atom has one, a blank and its user location.
    void annotate_block_node(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // The atom of the id; internal error when the design has none.
    CDB_ATOM_NODE* get_atom_node(int32_t id) const { return m_atom_node_map.get_atom_node(id); }
    CDB_ATOM_NODE* get_atom(int32_t id) const { return get_atom_node(id); }
    const BSGI_ATOM_ID_ATOM_NODE_MAP& get_atom_node_map() const { return m_atom_node_map; }

  private:
    void build_atom_id_uid_map();

    BSGI_ATOM_ID_ATOM_NODE_MAP m_atom_node_map;
    // The blocks that carry atoms, each once; atoms name theirs by its place here.
    std::vector<BSGI_ICD_BLOCK_INSTANCE> m_blocks;
    std::unordered_map<int32_t, uint32_t> m_atom_id_block;
    // The atom ids of each block's UID, ascending.
    std::unordered_map<std::string, std::vector<int32_t>> m_block_atom_ids;
};

// The blocks of the current flow; the one registered mapper of the process while it lives.
class BSGI_CDB_BLOCK_MAPPER {
  public:
    // Builds the design's atom map and starts the block set with the tracker's enabled blocks (a flow
    // type the configuration-bit device lacks is an internal error unless INI bsgi_skip_invalid_blocks).
    BSGI_CDB_BLOCK_MAPPER();
    virtual ~BSGI_CDB_BLOCK_MAPPER();
    BSGI_CDB_BLOCK_MAPPER(const BSGI_CDB_BLOCK_MAPPER&) = delete;
    BSGI_CDB_BLOCK_MAPPER& operator=(const BSGI_CDB_BLOCK_MAPPER&) = delete;

    // The registered mapper; internal error without one.
    static BSGI_CDB_BLOCK_MAPPER* get_instance();

    // The normal flow: the listed blocks of the atoms, then the blocks their connected ports reach.
    // Only adds; a rerun may add the blocks reached from the last run's.
    void complete_mapping();
    // The routing flow: the listed blocks of the atoms, the routing blocks of tied input chains and the
    // blocks of the CRF and FCD networks' ports and programmable edges.
    void complete_mapping_routing();
    // Whether the UID is one of the blocks the fan-in services and the routing flow's fixed connections
    // leave out.
    bool in_block_name_index(std::string name) const;
    bool is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    bool contains_all_blocks(const BSGI_BLOCK_SET& blocks) const;
    const BSGI_BLOCK_SET& get_mapped_blocks() const { return m_mapped_blocks; }
    const BSGI_BLOCK_SET& get_blocks() const { return m_mapped_blocks; }
    const BSGI_UID_ATOM_MAP* get_uid_atom_map() const { return &m_uid_atom_map; }

    static BSGI_CDB_BLOCK_MAPPER* s_instance;

  private:
    void initialize_mapped_blocks();
    void add_flow_blocks_of_atoms();
    // A block a port handle reaches, with what the tracker says of it (fixed while the mapper lives)
    // and whether it was seen mapped (the mapped blocks only grow).
    struct REACHED_BLOCK {
        BSGI_ICD_BLOCK_INSTANCE block;
        bool in_flow_list = false;
        bool filler = false;
        bool seen_mapped = false;
    };
    void add_blocks_reached_from_connected_ports();
    void add_blocks_reached_from_atom(const U2B2_PORT_MAP_CONTAINER& port_maps, const CDB_ATOM_NODE* atom);
    void add_blocks_reached_from_logical_port(const U2B2_PORT_MAP_CONTAINER& port_maps,
                                              const U2B2_LOGICAL_PORT& port);
    std::vector<REACHED_BLOCK>& blocks_reached_from_handle(DBCM_PORT_HANDLE handle);
    bool is_mapped(REACHED_BLOCK& reached) const;
    void add_blocks_of_tied_input_chains();
    void add_tied_input_chain_blocks_of_atom(BSGI_BLOCK_SET& found, const U2B2_PORT_MAP_DB* port_maps,
                                             const DEV_DIE_INFO* die_info, const CDB_ATOM_NODE* atom);
    void add_blocks_of_routing_networks();
    void add_flow_blocks_of_network_ports(const KGL::FOREST<int, int>& forest);
    void add_routing_blocks_of_network_edges(const KGL::FOREST<int, int>& forest);

    BSGI_BLOCK_SET m_mapped_blocks;
    BSGI_UID_ATOM_MAP m_uid_atom_map;
    std::unordered_set<std::string> m_block_name_index;
    // The blocks the FCD tracer reaches from each configuration-bit port handle traced so far.
    std::unordered_map<int, std::vector<REACHED_BLOCK>> m_blocks_reached_from_handle;
};

// Walks the chain of single fan-ins upstream from the destination: true when it passes a run of
// elements of kind 266 and then reaches, further up, a described element of another kind; re_gids then
// holds the destination and the chain, ending at that element. A GID met again (a ring) ends the walk
// with false. Internal error for a null vector or die, or an illegal destination.
bool bsgi_cdb_trace_single_fanin_chain(std::vector<int>* re_gids, const DEV_DIE_INFO* die_info,
                                       unsigned dst_re_gid);

// The block-mapping dumps' steps, on standard output: one forest's size line and its top-level BLC
// ports, each root before its descendants and a node's descendants before the node; one node's line.
void bsgi_dump_re_network_block_mappings(DYGR_GRAPH_TYPE type);
void bsgi_dump_re_subtree(int index, DYGR_GRAPH_TYPE type);
void bsgi_dump_re_node(unsigned gid, const std::string& graph_name);
// "BLC", "CRF", "FCD"; internal error "unexpected DYGR_GRAPH_TYPE" for any other type.
std::string bsgi_dygr_graph_type_name(DYGR_GRAPH_TYPE type);
