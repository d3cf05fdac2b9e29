// The configuration-bit database proxy of the bridge and the importer of blocks' configuration data.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "devstore_dbcm.h"
#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_NODE;
class BSG_PORT;
class BSG_RECIPE;
class BSGI_TIE_OFF_MANAGER;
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
    // Reads INI bsgi_use_dynamic_dbcm_flattener.
    BSGI_DBCM_ICD_BLOCK_IMPORTER();
    virtual ~BSGI_DBCM_ICD_BLOCK_IMPORTER();
    BSGI_DBCM_ICD_BLOCK_IMPORTER(const BSGI_DBCM_ICD_BLOCK_IMPORTER&) = delete;
    BSGI_DBCM_ICD_BLOCK_IMPORTER& operator=(const BSGI_DBCM_ICD_BLOCK_IMPORTER&) = delete;

    // The block's node with its ports, parameters and the recipe's inversions, type change and tie-offs.
    BSG_NODE* create_block_node(const BSGI_ICD_BLOCK_INSTANCE& block, BSG_NETLIST* netlist,
                                BSG_RECIPE* recipe);
    // The node made for the block, or null.
    BSG_NODE* lookup_block_node(const BSGI_ICD_BLOCK_INSTANCE& block) const;
    // The "bits" flow's parameters: the assembler bits of the instance as segment and word parameters.
    void import_block_bits(BSG_NODE* node, const DBCM_INSTANCE& instance, DBCM_CHIP* chip);
    // One recipe of fixed-connection nets per block, in UID order.
    void import_fcd_connections(BSG_NETLIST* netlist);
    void import_fcd_connections_routing(BSG_NETLIST* netlist);
    const std::map<BSGI_ICD_BLOCK_INSTANCE, BSG_NODE*>& get_block_nodes() const { return m_uid_bsg_node_map; }
    bool uses_dynamic_flattener() const { return m_use_dynamic_flattener; }
    // The number of intents the dynamic flattener flattened.
    int get_flatten_count() const { return m_flattener.get_flatten_count(); }

    // "P_" and the name in upper case.
    static std::string make_param_name(const std::string& name);
    // The bit literal of the vector: its size, "'b", then its bits, bit 0 last.
    static std::string bit_vector_text(const KTL_BOOL_VECTOR& bits);

  private:
    void import_ports(BSG_NODE* node, const DBCM_INTENT& intent);
    void add_ihc_port(BSG_NODE* node, const IHC_PORT& ihc_port);
    void import_rpi_inversions(BSG_NODE* node, BSG_RECIPE* recipe, const DBCM_INSTANCE& instance);
    bool needs_rpi_inversion(const BSG_PORT* port, BSG_RECIPE* recipe, const std::set<unsigned>& crf_gids);
    // The flat intent of the instance's type, flattened on its first ask.
    const DBCM_FLAT_INTENT& get_flat_intent(const DBCM_INSTANCE& instance);
    void import_flattened_intent_params(BSG_NODE* node, const DBCM_FLATTENED_INSTANCE* instance);
    void import_flat_intent_params(BSG_NODE* node, const DBCM_FLAT_INSTANCE& instance);
    // Walks the instance and its children with a stack of its own, in table order.
    void import_hierarchical_intent_params(BSG_NODE* node, const DBCM_INSTANCE* instance);
    void import_fw_bits(BSG_NODE* node, const DBCM_INSTANCE& instance, DBCM_CHIP* chip);

    std::map<BSGI_ICD_BLOCK_INSTANCE, BSG_NODE*> m_uid_bsg_node_map;
    BSGI_TIE_OFF_MANAGER* m_tie_off_manager = nullptr;
    std::unordered_map<std::string, DBCM_FLAT_INTENT> m_flat_intent_cache;
    DBCM_FLATTENER m_flattener{DBCM_FLATTENER::MODE_DYNAMIC};
    bool m_use_dynamic_flattener = false;
};
