// The configuration-bit database proxy of the bridge and the importer of blocks' configuration data.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_NODE;
class BSG_RECIPE;
class DBCM_CHIP;
class DBCM_DB_MANAGER;
class DBCM_DEVICE;

// The process-wide view of the configuration-bit chip of the current part, made at its first use. The
// design's unload may free the manager it was made from; every use tests the manager first.
class BSGI_DBCM_PROXY {
  public:
    static BSGI_DBCM_PROXY& get_instance();
    // Attaches to the process's manager and the chip of the current part, loads the assembler data and
    // copies chip 0's borrowed bits to its lent bits. Outside get_instance only in tests.
    BSGI_DBCM_PROXY();
    virtual ~BSGI_DBCM_PROXY() = default;
    BSGI_DBCM_PROXY(const BSGI_DBCM_PROXY&) = delete;
    BSGI_DBCM_PROXY& operator=(const BSGI_DBCM_PROXY&) = delete;

    DBCM_CHIP* get_chip() const;
    // The chip's device; null when the chip has none.
    DBCM_DEVICE* get_device() const;
    // Adds the type names of the root's children of the device's configuration-bit tree to the set
    // (nothing removed); with INI skip_io_blocks on (read per child), none that begins with
    // "io48tilelvds_".
    void get_block_types(std::set<std::string>& types) const;

  private:
    // Internal error when the manager the proxy was made from is gone.
    void check_manager() const;
    DBCM_DB_MANAGER* m_dbcm_db_manager = nullptr;
    DBCM_CHIP* m_dbcm_chip = nullptr;
};

// Internal error when the configuration-bit manager is gone (the design's unload released it).
void bsgi_check_dbcm_manager(const DBCM_DB_MANAGER* manager);

// Makes the nodes of blocks with their configuration data and their fixed connections.
class BSGI_DBCM_ICD_BLOCK_IMPORTER {
  public:
    BSGI_DBCM_ICD_BLOCK_IMPORTER();
    virtual ~BSGI_DBCM_ICD_BLOCK_IMPORTER();
    BSG_NODE* create_block_node(const BSGI_ICD_BLOCK_INSTANCE& block, BSG_NETLIST* netlist,
                                BSG_RECIPE* recipe);
    // The node made for the block, or null.
    BSG_NODE* lookup_block_node(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    void import_fcd_connections(BSG_NETLIST* netlist);
    void import_fcd_connections_routing(BSG_NETLIST* netlist);

  private:
    // The node's ports: one per configuration-bit port of the block's intent instance.
    void import_ports(BSG_NODE* node, const BSGI_ICD_BLOCK_INSTANCE& block);

    std::map<BSGI_ICD_BLOCK_INSTANCE, BSG_NODE*> m_uid_bsg_node_map;
    // The device's port handles by intent instance name, indexed at the first block.
    std::unordered_map<std::string, std::vector<int>> m_instance_ports;
    bool m_ports_indexed = false;
};
