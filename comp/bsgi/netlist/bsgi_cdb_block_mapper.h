// The mapping of the design's atoms to the device's blocks: atoms by id, atoms by block, and the block
// mapper singleton the flows fill and read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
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

// Every placed atom of the design that sits in a block: atom id -> atom and atom id -> block.
class BSGI_UID_ATOM_MAP {
  public:
    BSGI_UID_ATOM_MAP();
    virtual ~BSGI_UID_ATOM_MAP();
    // The ids of the block's atoms, ascending.
    std::vector<int32_t> get_atom_ids(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // Replaces the set's contents with every block of the map.
    void get_blocks(BSGI_BLOCK_SET& blocks) const;
    // One string property "atom_<id>" per atom of the block on the node.
    void annotate_block_node(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block) const;

  private:
    BSGI_ATOM_ID_ATOM_NODE_MAP m_atoms;
    std::map<int32_t, BSGI_ICD_BLOCK_INSTANCE> m_blocks;
};

// The blocks of the current flow; the one registered mapper of the process while it lives.
class BSGI_CDB_BLOCK_MAPPER {
  public:
    BSGI_CDB_BLOCK_MAPPER();
    virtual ~BSGI_CDB_BLOCK_MAPPER();
    BSGI_CDB_BLOCK_MAPPER(const BSGI_CDB_BLOCK_MAPPER&) = delete;
    BSGI_CDB_BLOCK_MAPPER& operator=(const BSGI_CDB_BLOCK_MAPPER&) = delete;

    // The registered mapper; internal error without one.
    static BSGI_CDB_BLOCK_MAPPER* get_instance();

    bool in_block_name_index(std::string name) const;
    bool is_mapped_block(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    void complete_mapping();
    void complete_mapping_routing();
    bool contains_all_blocks(const BSGI_BLOCK_SET& blocks) const;
    const BSGI_BLOCK_SET& get_blocks() const { return m_blocks; }
    // The mapper's atom map; null until the mapping fills it.
    const BSGI_UID_ATOM_MAP* get_uid_atom_map() const { return m_uid_atom_map; }

  private:
    static BSGI_CDB_BLOCK_MAPPER* s_instance;
    BSGI_UID_ATOM_MAP* m_uid_atom_map = nullptr;
    BSGI_BLOCK_SET m_blocks;
    std::unordered_set<std::string> m_block_name_index;
};
