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

#include "netlist/bsgi_icd_block_instance.h"

class BSG_NODE;
class CDB_ATOM_NODE;

using BSGI_BLOCK_SET = std::set<BSGI_ICD_BLOCK_INSTANCE>;

// Atoms by id; the atoms are not owned.
class BSGI_ATOM_ID_ATOM_NODE_MAP {
  public:
    virtual ~BSGI_ATOM_ID_ATOM_NODE_MAP() = default;
    void add(int32_t id, CDB_ATOM_NODE* atom) { m_id_node_map[id] = atom; }
    // The atom of the id; internal error when the map has none.
    CDB_ATOM_NODE* get_atom(int32_t id) const;
    size_t size() const { return m_id_node_map.size(); }

  private:
    std::map<int32_t, CDB_ATOM_NODE*> m_id_node_map;
};

// Every placed atom of the design that sits in a block: atom id -> atom and atom id -> block. Virtual
// pins, boundary ports, vepi registers outside a block site and router locations sit in none.
class BSGI_UID_ATOM_MAP {
  public:
    BSGI_UID_ATOM_MAP();
    virtual ~BSGI_UID_ATOM_MAP();
    BSGI_UID_ATOM_MAP(const BSGI_UID_ATOM_MAP&) = delete;
    BSGI_UID_ATOM_MAP& operator=(const BSGI_UID_ATOM_MAP&) = delete;

    // The ids of the block's atoms, ascending.
    std::vector<int32_t> get_atom_ids(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // Replaces the set's contents with every block of the map.
    void get_blocks(BSGI_BLOCK_SET& blocks) const;
    // One string property "atom_<id>" per atom of the block on the node: type name, blank, atom name
    // and, when the atom has one, a blank and its user location.
    void annotate_block_node(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // The atom of the id; internal error when the design has none.
    CDB_ATOM_NODE* get_atom(int32_t id) const { return m_atoms.get_atom(id); }

  private:
    BSGI_ATOM_ID_ATOM_NODE_MAP m_atoms;
    std::map<int32_t, BSGI_ICD_BLOCK_INSTANCE> m_blocks;
    // The atom ids of each block, ascending.
    std::unordered_map<std::string, std::vector<int32_t>> m_block_atoms;
};

// The blocks of the current flow; the one registered mapper of the process while it lives.
class BSGI_CDB_BLOCK_MAPPER {
  public:
    // Builds the design's atom map and starts the block set with the tracker's enabled blocks.
    BSGI_CDB_BLOCK_MAPPER();
    virtual ~BSGI_CDB_BLOCK_MAPPER();
    BSGI_CDB_BLOCK_MAPPER(const BSGI_CDB_BLOCK_MAPPER&) = delete;
    BSGI_CDB_BLOCK_MAPPER& operator=(const BSGI_CDB_BLOCK_MAPPER&) = delete;

    // The registered mapper; internal error without one.
    static BSGI_CDB_BLOCK_MAPPER* get_instance();

    // Whether the name is one of the blocks the fan-in services leave out: blocks reached only from
    // atoms' routing and enabled blocks that are no valid configuration-bit blocks.
    bool in_block_name_index(std::string name) const;
    bool is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // The normal flow's blocks: the tracker's blocks that hold atoms, their atoms looked up. Only adds.
    void complete_mapping();
    // The routing flow's blocks: as above, plus the listed blocks that the atoms' routing port maps and
    // the CRF and FCD networks reach.
    void complete_mapping_routing();
    bool contains_all_blocks(const BSGI_BLOCK_SET& blocks) const;
    const BSGI_BLOCK_SET& get_blocks() const { return m_blocks; }
    const BSGI_UID_ATOM_MAP* get_uid_atom_map() const { return m_uid_atom_map; }

  private:
    void add_flow_blocks_of_atoms();
    void map_atoms_of_blocks() const;
    void add_flow_blocks_of_port_maps();
    void add_flow_blocks_of_networks();
    // Inserts a listed block; an unmapped one reached only through routing joins the name index.
    void add_routing_block(const BSGI_ICD_BLOCK_INSTANCE& block);

    static BSGI_CDB_BLOCK_MAPPER* s_instance;
    BSGI_UID_ATOM_MAP* m_uid_atom_map = nullptr;
    BSGI_BLOCK_SET m_blocks;
    std::unordered_set<std::string> m_block_name_index;
};
