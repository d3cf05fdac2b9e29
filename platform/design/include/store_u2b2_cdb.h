// Port-map library: the mapping of a partition's atom ports to device ports, kept as a model of
// each state; the process-wide configuration manager and port-map interface.
//
// Stand-in model: a mapping model is an ordered table of port name -> mapped port text, stored as
// one file of the model's kind. A port-map database maps (atom id, port name) to a physical port
// text, separately for map types 0 and 1; a
// mapping model also holds the partition's port-map database. The configuration manager and the port-map
// interface are process-wide singletons; each exists from its creation to its destruction.
#pragma once

#include <array>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>

#include "store_kdb.h"

class CDB_ATOM_NETLIST;
class DBCM_CHIP;

class U2B2_PORT_MAP_DB {
  public:
    using KEY = std::pair<int, std::string>;  // atom id, port name

    void set(int type, const KEY& key, const std::string& physical_port) {
        m_maps.at(type)[key] = physical_port;
    }
    // The physical port of the key; "" when unmapped.
    std::string get(int type, const KEY& key) const;
    bool empty() const { return m_maps[0].empty() && m_maps[1].empty(); }
    size_t size(int type) const { return m_maps.at(type).size(); }
    // Adds the entries of both types of source; an entry of source replaces one of the same key.
    void merge(const U2B2_PORT_MAP_DB& source);
    // Moves the maps onto the atoms of the netlist (a clone's atoms then use the physical ports of
    // their own region). The stand-in keeps the physical ports and records the netlist.
    void relocate_portmap(const CDB_ATOM_NETLIST* netlist);
    const CDB_ATOM_NETLIST* get_relocated_netlist() const { return m_relocated_onto; }
    size_t get_num_relocations() const { return m_num_relocations; }
    // The entries of the type in key order, after a header line: "u2b2 port map <type> part <part>"
    // (part -1 without a device); one line "<atom id> <port> <physical port>" per entry.
    void debug_dump(std::ostream& out, int type, const DBCM_CHIP* device) const;

  private:
    std::array<std::map<KEY, std::string>, 2> m_maps;
    const CDB_ATOM_NETLIST* m_relocated_onto = nullptr;
    size_t m_num_relocations = 0;
};

class U2B2_MAPPING_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "u2b2_mapping"
    explicit U2B2_MAPPING_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_mappings() { return m_table; }
    const std::map<std::string, std::string>& get_mappings() const { return m_table; }
    // The partition's port-map database (not written with the model's table).
    U2B2_PORT_MAP_DB& get_port_map_db() { return m_port_map_db; }
    const U2B2_PORT_MAP_DB& get_port_map_db() const { return m_port_map_db; }

  private:
    std::map<std::string, std::string> m_table;
    U2B2_PORT_MAP_DB m_port_map_db;
};

class U2B2_MAPPING_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "u2b2"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class U2B2_CFG_DB_MANAGER {
  public:
    // Creates the process's manager (one that exists is kept); the flag is kept with it.
    static U2B2_CFG_DB_MANAGER* create_instance(bool flag);
    // The manager, or null.
    static U2B2_CFG_DB_MANAGER* get_instance();
    static void destroy_instance();

    bool get_create_flag() const { return m_flag; }

  private:
    explicit U2B2_CFG_DB_MANAGER(bool flag) : m_flag(flag) {}
    bool m_flag;
};

class U2B2_PORT_MAP_INTERFACE {
  public:
    // The process's interface, created on first use.
    static U2B2_PORT_MAP_INTERFACE* get_instance();
    static bool exists();
    static void destroy_instance();
};
