// The port maps of the design's atoms onto device block ports: the port-map database, the netlist
// nodes and ports the atom import made for atoms, and the record of which block port each atom port
// was mapped to.
#pragma once

#include <map>
#include <string>
#include <vector>

class BSG_NETLIST;
class BSG_NODE;
class BSG_PORT;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DBCM_DB_MANAGER;
class U2B2_PORT_MAP_DB;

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
    std::map<std::string, BSG_PORT*> m_logical_physical;
    std::map<std::string, const BSG_PORT*> m_physical_logical;
};
