// The content of one partition, or of a design's flat block, in one snapshot state: a typed view of
// the models of one design-database state (settings namespace, netlist, routing, chip database).
#pragma once

#include <string>

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class CDB_ROUTING_MODEL;
class HDB_NAMESPACE;
class KDB_STATE;

class KHD_STATE {
  public:
    KHD_STATE() = default;
    KHD_STATE(const KHD_STATE&) = default;
    KHD_STATE& operator=(const KHD_STATE&) = default;
    virtual ~KHD_STATE();

    // The design-database state this one owns; never null.
    virtual KDB_STATE* get_kdb_state() const = 0;
    virtual const HDB_NAMESPACE& get_hdb() const = 0;
    virtual HDB_NAMESPACE& get_hdb() = 0;
    virtual bool has_hdb() const = 0;
    virtual const CDB_ATOM_NETLIST& get_netlist() const = 0;
    virtual CDB_ATOM_NETLIST& get_netlist() = 0;
    virtual bool has_netlist() const = 0;
    virtual const CDB_ROUTING_MODEL& get_routing() const = 0;
    virtual CDB_ROUTING_MODEL& get_routing() = 0;
    virtual bool has_routing() const = 0;
    virtual const CDB_CHIP_DB_ENTRY& get_chip_db() const = 0;
    virtual CDB_CHIP_DB_ENTRY& get_chip_db() = 0;
    virtual bool has_chip_db() const = 0;

    // The model of type T under the name (khd_default_model_name<T>() when empty); internal error
    // when there is none or it has another type. Defined in khd_state_details_sys.h.
    template <class T>
    T* get_typed_model(const std::string& model_name = std::string()) const;
    // Whether a model of type T exists under the name (the default when empty).
    template <class T>
    bool has_typed_model(const std::string& model_name = std::string()) const;
};
