// Port-map library: the mapping of a partition's atom ports to device ports, kept as a model of
// each state; the process-wide configuration manager and port-map interface.
//
// Stand-in model: a mapping model is an ordered table of port name -> mapped port text, stored as
// one file of the model's kind. A port-map database maps (atom id, port name) to a physical port
// text, separately for map types 0 and 1. The configuration manager and the port-map interface are
// process-wide singletons; each exists from its creation to its destruction.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>

#include "store_kdb.h"

class U2B2_MAPPING_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "u2b2_mapping"
    explicit U2B2_MAPPING_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_mappings() { return m_table; }
    const std::map<std::string, std::string>& get_mappings() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class U2B2_MAPPING_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "u2b2"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class U2B2_PORT_MAP_DB {
  public:
    using KEY = std::pair<int, std::string>;  // atom id, port name

    void set(int type, const KEY& key, const std::string& physical_port) {
        m_maps.at(type)[key] = physical_port;
    }
    // The physical port of the key; "" when unmapped.
    std::string get(int type, const KEY& key) const;
    bool empty() const { return m_maps[0].empty() && m_maps[1].empty(); }

  private:
    std::array<std::map<KEY, std::string>, 2> m_maps;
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
