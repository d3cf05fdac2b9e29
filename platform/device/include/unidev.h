// Device model of a device: its modules, their traits and the device's routing graph.
//
// Stand-in model:
// - A database owns its modules, traits, unfolded instances, the legacy API and the routing template
//   graph as plain objects; pointers to them stay valid while the database lives.
// - Traits are numbered by slot in the order added: byte-4 traits carry a 32-bit value per module
//   (0 for a module without one), float traits one value for the whole device. Each has a name and a
//   group.
// - Every module is the view-4 module of its own master. A module may be marked a routing root.
// - Unfolded instances have a unique id, a master, a spare-row flag, whether they sit inside an IP,
//   whether they are IP roots, and optionally the device graph's block location they stand for.
// - The routing template graph maps node ids to ports of unfolded instances; a node it does not know
//   has a port without an instance.
// - A routing primitive cache remembers the database and the routing-root modules when it is built.
// - The current device (devstore_dmgr.h) is given the model of "udm_<device name>.json" in the device
//   data folder when it is made (a device without the file has none): "traits" in slot order (name, group; a
//   float trait has its "value"); "modules" (name, "routing_root", "values": byte-4 trait name -> value);
//   "instances" (module, "ip_root" (default true), "spare_row", "inside_ip"; either "sites": an element type,
//   one instance per die site of that type named "<module>_X<x>_Y<y>_N<z>" and standing for the site, or a
//   "uid" with an optional "site" [x, y, z] it stands for; "parameters": the configuration-bit parameters of
//   its chip instance, devstore_dbcm.h); "routing_nodes" (the die's routing element [type, x, y, index] ->
//   "instance" uid and "port"); "chip_blocks" (devstore_dbcm.h: name, "attributes" of name, category
//   "normal", "lent" or "hidden" and "bits", "children").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class UDM_DB;
class UDM_MODULE;
class UDM_BYTE4_TRAIT;
class UDM_FLOAT_TRAIT;

// Views of a master; view 4 is its module.
enum UDM_VIEW_TYPE : int { UDM_VIEW_TYPE_MODULE = 4 };

// Visits the traits of a database in slot order; a kind the visitor does not override is passed over.
class UDM_SPARSE_TRAIT_VISITOR {
  public:
    virtual ~UDM_SPARSE_TRAIT_VISITOR() = default;
    virtual void visit(const UDM_BYTE4_TRAIT& trait);
    virtual void visit(const UDM_FLOAT_TRAIT& trait);
};

class UDM_TRAIT {
  public:
    UDM_TRAIT(std::string name, std::string group, int slot)
        : m_name(std::move(name)), m_group(std::move(group)), m_slot(slot) {}
    virtual ~UDM_TRAIT() = default;
    const std::string& get_name() const { return m_name; }
    const std::string& get_group() const { return m_group; }
    int get_slot() const { return m_slot; }
    virtual void accept(UDM_SPARSE_TRAIT_VISITOR& visitor) const = 0;

  private:
    std::string m_name;
    std::string m_group;
    int m_slot;
};

// A 32-bit value per module.
class UDM_BYTE4_TRAIT : public UDM_TRAIT {
  public:
    using UDM_TRAIT::UDM_TRAIT;
    void accept(UDM_SPARSE_TRAIT_VISITOR& visitor) const override { visitor.visit(*this); }
};

// One float value for the whole device.
class UDM_FLOAT_TRAIT : public UDM_TRAIT {
  public:
    UDM_FLOAT_TRAIT(std::string name, std::string group, int slot, float value)
        : UDM_TRAIT(std::move(name), std::move(group), slot), m_value(value) {}
    void accept(UDM_SPARSE_TRAIT_VISITOR& visitor) const override { visitor.visit(*this); }

  private:
    friend class UDM_DB;
    float m_value;
};

class UDM_MASTER {
  public:
    // The module of the view; null for a view other than 4.
    const UDM_MODULE* get_module(UDM_VIEW_TYPE view) const {
        return view == UDM_VIEW_TYPE_MODULE ? m_module : nullptr;
    }

  private:
    friend class UDM_MODULE;
    const UDM_MODULE* m_module = nullptr;
};

class UDM_MODULE {
  public:
    explicit UDM_MODULE(std::string name, bool routing_root = false)
        : m_name(std::move(name)), m_routing_root(routing_root) {
        m_master.m_module = this;
    }
    UDM_MODULE(const UDM_MODULE&) = delete;
    UDM_MODULE& operator=(const UDM_MODULE&) = delete;

    const std::string& get_name() const { return m_name; }
    bool is_routing_root() const { return m_routing_root; }
    const UDM_MASTER* get_master() const { return &m_master; }
    // The module's value of the trait; 0 when it has none.
    int32_t get_value(const UDM_BYTE4_TRAIT* trait) const {
        auto it = m_values.find(trait);
        return it == m_values.end() ? 0 : it->second;
    }
    void set_value(const UDM_BYTE4_TRAIT* trait, int32_t value) { m_values[trait] = value; }

    // Visits every trait of the database in slot order (dense: the stand-in has sparse traits only).
    static void visit_sparse_traits(const UDM_DB& db, UDM_SPARSE_TRAIT_VISITOR& visitor, bool dense);

  private:
    std::string m_name;
    bool m_routing_root;
    UDM_MASTER m_master;
    std::unordered_map<const UDM_BYTE4_TRAIT*, int32_t> m_values;
};

// What an instance is made from.
struct UDM_INSTANCE_DESC {
    std::string uid;
    const UDM_MODULE* module = nullptr;
    bool ip_root = true;
    bool spare_row = false;
    bool inside_ip = false;
    int block_location = -1;  // the device graph's block location it stands for, -1 for none
};

class UDM_UNFOLDED_INSTANCE {
  public:
    explicit UDM_UNFOLDED_INSTANCE(UDM_INSTANCE_DESC desc) : m_desc(std::move(desc)) {}
    const UDM_MASTER* get_master() const { return m_desc.module->get_master(); }
    bool is_inside_ip() const { return m_desc.inside_ip; }
    const UDM_INSTANCE_DESC& get_desc() const { return m_desc; }

  private:
    UDM_INSTANCE_DESC m_desc;
};

class UDM_UNFOLDED_INSTANCE_ATTRIBUTES {
  public:
    UDM_UNFOLDED_INSTANCE_ATTRIBUTES(const std::string* uid, bool spare_row)
        : m_uid(uid), m_spare(spare_row) {}
    bool is_spare_row() const { return m_spare; }
    const std::string& get_uid() const { return *m_uid; }

  private:
    const std::string* m_uid;
    bool m_spare;
};

class UDM_LEGACY_API {
  public:
    static UDM_UNFOLDED_INSTANCE_ATTRIBUTES get_attributes(const UDM_UNFOLDED_INSTANCE& instance) {
        return {&instance.get_desc().uid, instance.get_desc().spare_row};
    }
};

// A port of an unfolded instance; the instance is null for a node the graph does not know.
class UDM_UNFOLDED_INST_PORT {
  public:
    UDM_UNFOLDED_INST_PORT() = default;
    UDM_UNFOLDED_INST_PORT(const UDM_UNFOLDED_INSTANCE* instance, std::string port)
        : m_instance(instance), m_port(std::move(port)) {}
    const UDM_UNFOLDED_INSTANCE* get_unfolded_instance() const { return m_instance; }
    const std::string& get_port_name() const { return m_port; }

  private:
    const UDM_UNFOLDED_INSTANCE* m_instance = nullptr;
    std::string m_port;
};

namespace UDM_ROUTING {

class GRAPH;

class NODE {
  public:
    NODE(const GRAPH& graph, uint32_t id) : m_graph(&graph), m_id(id) {}
    const GRAPH* get_graph() const { return m_graph; }
    uint32_t get_id() const { return m_id; }

  private:
    const GRAPH* m_graph;
    uint32_t m_id;
};

class GRAPH {
  public:
    UDM_UNFOLDED_INST_PORT get_unfolded_inst_port(const NODE& node) const {
        auto it = m_ports.find(node.get_id());
        return it == m_ports.end() ? UDM_UNFOLDED_INST_PORT() : it->second;
    }
    void set_node_port(uint32_t id, UDM_UNFOLDED_INST_PORT port) { m_ports[id] = std::move(port); }
    size_t num_nodes() const { return m_ports.size(); }

  private:
    std::unordered_map<uint32_t, UDM_UNFOLDED_INST_PORT> m_ports;
};

}  // namespace UDM_ROUTING

class UDM_ROUTING_TEMPLATE_GRAPH : public UDM_ROUTING::GRAPH {};

class UDM_DB {
  public:
    const UDM_LEGACY_API* get_legacy_api() const { return &m_legacy_api; }
    const UDM_ROUTING_TEMPLATE_GRAPH* get_routing_template_graph() const { return &m_routing_graph; }
    UDM_ROUTING_TEMPLATE_GRAPH* get_routing_template_graph() { return &m_routing_graph; }

    // Building.
    UDM_MODULE* add_module(const std::string& name, bool routing_root = false);
    UDM_BYTE4_TRAIT* add_byte4_trait(const std::string& name, const std::string& group);
    UDM_FLOAT_TRAIT* add_float_trait(const std::string& name, const std::string& group, float value);
    const UDM_UNFOLDED_INSTANCE* add_instance(UDM_INSTANCE_DESC desc);

    const std::vector<std::unique_ptr<UDM_MODULE>>& modules() const { return m_modules; }
    // Every trait, by slot.
    const std::vector<std::unique_ptr<UDM_TRAIT>>& traits() const { return m_traits; }
    // The float trait of the name; null when there is none.
    const UDM_FLOAT_TRAIT* find_float_trait(const std::string& name) const;
    float get_value(const UDM_FLOAT_TRAIT* trait) const { return trait->m_value; }
    // The IP-root instances in the order added (spare-row ones too; the flag is accepted for callers
    // that pass one).
    const std::vector<const UDM_UNFOLDED_INSTANCE*>& iter_ip_root_instances(bool flag) const;
    // The instance standing for the block location; null when none does.
    const UDM_UNFOLDED_INSTANCE* find_instance_at_block(unsigned block_location) const;

  private:
    UDM_LEGACY_API m_legacy_api;
    UDM_ROUTING_TEMPLATE_GRAPH m_routing_graph;
    std::vector<std::unique_ptr<UDM_MODULE>> m_modules;
    std::vector<std::unique_ptr<UDM_TRAIT>> m_traits;
    std::unordered_map<std::string, const UDM_FLOAT_TRAIT*> m_float_traits;
    std::vector<std::unique_ptr<UDM_UNFOLDED_INSTANCE>> m_instances;
    std::vector<const UDM_UNFOLDED_INSTANCE*> m_ip_roots;
    std::unordered_map<unsigned, const UDM_UNFOLDED_INSTANCE*> m_by_block;
};

// Which modules are routing roots, cached for one database.
class UDM_DB_ROUTING_PRIMITIVE_CACHE {
  public:
    explicit UDM_DB_ROUTING_PRIMITIVE_CACHE(const UDM_DB& db);
    const UDM_DB* get_db() const { return m_db; }
    bool is_routing_root(const UDM_MODULE* module) const { return m_roots.count(module) != 0; }

  private:
    const UDM_DB* m_db;
    std::unordered_set<const UDM_MODULE*> m_roots;
};
