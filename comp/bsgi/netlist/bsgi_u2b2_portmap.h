// The port maps of the design's atoms onto device block ports: the port-map database, the netlist
// nodes and ports the atom import made for atoms, the record of which block port each atom port was
// mapped to, the atom terms mapped onto each routing element, and the recipes that map a block's atoms
// onto the block's node.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_NODE;
class BSG_PORT;
class BSG_RECIPE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DBCM_DB_MANAGER;
class U2B2_PORT_MAP_DB;
class U2B2_TIMING_UTIL;
using U2B2_LOGICAL_PORT = std::pair<int, std::string>;

// The process's port-map database: the configuration-bit bundle's, else the project database's.
class BSGI_U2B_PORTMAP_SINGLETON {
  public:
    static BSGI_U2B_PORTMAP_SINGLETON& get_instance();
    virtual ~BSGI_U2B_PORTMAP_SINGLETON() = default;
    BSGI_U2B_PORTMAP_SINGLETON(const BSGI_U2B_PORTMAP_SINGLETON&) = delete;
    BSGI_U2B_PORTMAP_SINGLETON& operator=(const BSGI_U2B_PORTMAP_SINGLETON&) = delete;
    // Internal error when the database was the bundle's and the design's unload released its manager.
    U2B2_PORT_MAP_DB* get_port_map_db() const;

  private:
    BSGI_U2B_PORTMAP_SINGLETON();
    U2B2_PORT_MAP_DB* m_port_map_db = nullptr;
    // The manager current when the bundle's database was taken; null for the project database's.
    const DBCM_DB_MANAGER* m_bundle_manager = nullptr;
};

// The nodes and ports the atom import made for atoms, found by the atoms' names.
class BSGI_ATOM_NETLIST_ADAPTER {
  public:
    explicit BSGI_ATOM_NETLIST_ADAPTER(BSG_NETLIST* netlist) : m_netlist(netlist) {}
    virtual ~BSGI_ATOM_NETLIST_ADAPTER() = default;

    // Internal error when the netlist has no node of the atom.
    BSG_NODE* get_atom_node(const CDB_ATOM_NODE* atom) const;
    bool has_atom_node(const CDB_ATOM_NODE* atom) const;
    // The node's port of the term; internal error when there is none.
    BSG_PORT* get_iterm_port(const CDB_ATOM_ITERM* iterm) const;
    BSG_PORT* get_oterm_port(const CDB_ATOM_OTERM* oterm) const;
    // The first of the ports whose integer property key holds the port type and whose first bus index
    // is the first wanted one; internal error when none has.
    static BSG_PORT* find_port(const std::vector<BSG_PORT*>& ports, int port_type,
                               const std::vector<int>& bus_indices, const std::string& key);

  private:
    BSG_NETLIST* m_netlist;
};

// Which block port each atom port was mapped to, and back, by the ports' debug texts; the first entry
// of a text stays. The one registered map of the process while it lives.
class BSGI_LOGICAL_PHYSICAL_MAP {
  public:
    BSGI_LOGICAL_PHYSICAL_MAP();
    virtual ~BSGI_LOGICAL_PHYSICAL_MAP();
    BSGI_LOGICAL_PHYSICAL_MAP(const BSGI_LOGICAL_PHYSICAL_MAP&) = delete;
    BSGI_LOGICAL_PHYSICAL_MAP& operator=(const BSGI_LOGICAL_PHYSICAL_MAP&) = delete;

    // The registered map; internal error without one.
    static BSGI_LOGICAL_PHYSICAL_MAP* get_instance();

    void add(const BSG_PORT* atom_port, BSG_PORT* block_port);
    // The block port of the atom port's text, or null.
    BSG_PORT* lookup_bsg_port(const std::string& atom_port_text) const;
    // The atom port of the block port's text, or null.
    const BSG_PORT* lookup_physical_entry(const std::string& block_port_text) const;

  private:
    static BSGI_LOGICAL_PHYSICAL_MAP* s_instance;
    std::unordered_map<std::string, BSG_PORT*> m_logical_physical;
    std::unordered_map<std::string, const BSG_PORT*> m_physical_logical;
};

// Routing-element GID -> the atom terms mapped onto it, recorded from the whole atom netlist (I/O pads
// left out) at construction. The one registered map of the process while it lives.
class BSGI_RE_GID_PORT_MAP {
  public:
    BSGI_RE_GID_PORT_MAP();
    virtual ~BSGI_RE_GID_PORT_MAP();
    BSGI_RE_GID_PORT_MAP(const BSGI_RE_GID_PORT_MAP&) = delete;
    BSGI_RE_GID_PORT_MAP& operator=(const BSGI_RE_GID_PORT_MAP&) = delete;

    // The registered map; internal error without one.
    static BSGI_RE_GID_PORT_MAP* get_instance();

    // The GIDs of the logical port's routing values from the port-map database, in its order (an
    // unknown block port gives DEV_ILLEGAL_GLOBAL_ID); [DEV_ILLEGAL_GLOBAL_ID] without values.
    static std::vector<uint32_t> get_re_gids(const U2B2_LOGICAL_PORT& port);
    static std::vector<uint32_t> get_iterm_re_gids(const CDB_ATOM_ITERM* iterm);
    static std::vector<uint32_t> get_oterm_re_gids(const CDB_ATOM_OTERM* oterm);

    // The input terms recorded on the GID in recording order; none for a GID not recorded.
    std::list<const CDB_ATOM_ITERM*> get_iterms(uint32_t gid) const;
    // The last output term recorded on the GID, or null.
    const CDB_ATOM_OTERM* get_oterm(uint32_t gid) const;

  private:
    static BSGI_RE_GID_PORT_MAP* s_instance;
    std::map<uint32_t, std::list<const CDB_ATOM_ITERM*>> m_iterm_map;
    std::map<uint32_t, const CDB_ATOM_OTERM*> m_oterm_map;
};

// The port-map recipe of one block: each atom the block implements becomes operations that map its
// terms onto the block node's ports (or pins, or disconnect them) and, in the normal flow, delete the
// atom's node.
class BSGI_U2B2_PORTMAP_RECIPE_GEN {
  public:
    // Operations go to the recipe (not owned); the timing utility is owned.
    BSGI_U2B2_PORTMAP_RECIPE_GEN(BSG_NODE* block_node, BSG_RECIPE* recipe, U2B2_TIMING_UTIL* timing_util);
    virtual ~BSGI_U2B2_PORTMAP_RECIPE_GEN();
    BSGI_U2B2_PORTMAP_RECIPE_GEN(const BSGI_U2B2_PORTMAP_RECIPE_GEN&) = delete;
    BSGI_U2B2_PORTMAP_RECIPE_GEN& operator=(const BSGI_U2B2_PORTMAP_RECIPE_GEN&) = delete;

    // Normal flow: every connected input and fanning-out output, then the atom node's deletion.
    void generate_atom(const CDB_ATOM_NODE* atom);
    // Routing flow: pin maps and disconnections of terms without block-level ports; the node is deleted
    // only when a term was mapped onto a pin.
    void generate_atom_routing(const CDB_ATOM_NODE* atom);
    void generate_iterm(const CDB_ATOM_ITERM* iterm);
    void generate_oterm(const CDB_ATOM_OTERM* oterm);
    // Fills the top-level port set with the block-level ports of the logical port and returns how many
    // were counted (equal ports collapse in the set, so the count can be larger).
    int find_top_level_ports(const U2B2_LOGICAL_PORT& port);
    const std::set<BSGI_ICD_INSTANCE_PORT>& get_top_level_ports() const { return m_top_level_ports; }

  private:
    // Pin map of the term's port onto the block node through its pad (pin_mapped then set, when
    // given), or the port's disconnection.
    template <class TERM>
    void map_pad_or_disconnect(const TERM* term, BSG_PORT* port, bool* pin_mapped);
    BSG_NETLIST* netlist() const;

    std::set<BSGI_ICD_INSTANCE_PORT> m_top_level_ports;
    BSG_NODE* m_block_node;
    BSG_RECIPE* m_recipe;
    U2B2_TIMING_UTIL* m_timing_util;
};

// The edge port maps of one output term that reaches two or more block-level ports: each block output
// port drives the fan-outs whose block ports it reaches through the routing-element networks.
class BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN {
  public:
    BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN(const CDB_ATOM_OTERM* oterm, BSG_NODE* block_node);
    virtual ~BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN() = default;

    void add_top_level_port(BSGI_ICD_INSTANCE_PORT port);
    // One BSG_EDGE_PORT_MAP_OP per block output port and fan-out, then the output's disconnection.
    void generate(BSG_RECIPE* recipe) const;

  private:
    // Block output ports in the order of their texts, so that the recipe is the same in every run.
    struct PORT_TEXT_ORDER {
        bool operator()(const BSG_PORT* a, const BSG_PORT* b) const;
    };
    std::map<const BSG_PORT*, std::vector<const BSG_PORT*>, PORT_TEXT_ORDER> m_output_port_map;
    std::map<BSGI_ICD_INSTANCE_PORT, std::vector<const BSG_PORT*>> m_fanout_map;
    const BSG_PORT* m_oterm_port = nullptr;
    BSG_NODE* m_block_node;
};