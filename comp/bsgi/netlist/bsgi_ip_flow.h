// The flow manager of the listed flows: the block mapper, the block importer and the logical-physical
// map of one run, and the passes that fill the netlist's recipe list.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_RECIPE;
class BSGI_CDB_BLOCK_MAPPER;
class BSGI_DBCM_ICD_BLOCK_IMPORTER;
class BSGI_LOGICAL_PHYSICAL_MAP;
class BSGI_U2B2_PORTMAP_RECIPE_GEN;
class CDB_ATOM_NODE;

// The per-atom step of a block's port-map recipe: the generator's normal or routing step.
using BSGI_ATOM_PORT_MAP_STEP = void (BSGI_U2B2_PORTMAP_RECIPE_GEN::*)(const CDB_ATOM_NODE*);

// At most one lives at a time: its block mapper and logical-physical map are the process's singletons.
class BSGI_IP_FLOW_MANAGER {
  public:
    BSGI_IP_FLOW_MANAGER();
    virtual ~BSGI_IP_FLOW_MANAGER();
    BSGI_IP_FLOW_MANAGER(const BSGI_IP_FLOW_MANAGER&) = delete;
    BSGI_IP_FLOW_MANAGER& operator=(const BSGI_IP_FLOW_MANAGER&) = delete;

    virtual void run_flows(BSG_NETLIST* netlist);
    virtual void run_flows_routing(BSG_NETLIST* netlist);
    // The JSON dumps of the atoms of blocks; false when a file could not be written.
    virtual bool extract_atoms_to_json(const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks, bool extend,
                                       const std::string& file_name);
    virtual bool extract_random_atoms_to_json(unsigned count, bool extend);

    // Writes the block's "BLOCK_RECIPE_GEN: " line, annotates its node with its atoms and appends the
    // port maps of its atoms, made by the step, to the recipe.
    void generate_block_port_map_recipe(BSG_RECIPE* recipe, const BSGI_ICD_BLOCK_INSTANCE& block,
                                        BSG_NETLIST* netlist, BSGI_ATOM_PORT_MAP_STEP step);

    BSGI_CDB_BLOCK_MAPPER* get_block_mapper() const { return m_block_mapper; }
    BSGI_DBCM_ICD_BLOCK_IMPORTER* get_block_importer() const { return m_block_importer; }

  private:
    // The blocks holding atoms of the design, from a fresh atom map.
    static std::set<BSGI_ICD_BLOCK_INSTANCE> design_blocks();
    // The file of the blocks that are design blocks (a debug line for each other one); none written
    // when no block is.
    bool write_atoms_to_json(const std::set<BSGI_ICD_BLOCK_INSTANCE>& design_blocks,
                             const std::set<BSGI_ICD_BLOCK_INSTANCE>& blocks, bool extend,
                             const std::string& file_name);
    void import_block_nodes(BSG_NETLIST* netlist);
    void import_port_maps(BSG_NETLIST* netlist, BSGI_ATOM_PORT_MAP_STEP step);
    void import_routing(BSG_NETLIST* netlist);

    BSGI_CDB_BLOCK_MAPPER* m_block_mapper = nullptr;
    BSGI_DBCM_ICD_BLOCK_IMPORTER* m_block_importer = nullptr;
    BSGI_LOGICAL_PHYSICAL_MAP* m_logical_physical_map = nullptr;
};
