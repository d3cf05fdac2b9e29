// Device model of a device: its modules, their traits and the device's routing graph.
//
// Stand-in model: a database holds the legacy API and the routing template graph as plain objects
// owned by it; a routing primitive cache is built on one database and only remembers it.
#pragma once

class UDM_LEGACY_API {};

class UDM_ROUTING_TEMPLATE_GRAPH {};

class UDM_DB {
  public:
    const UDM_LEGACY_API* get_legacy_api() const { return &m_legacy_api; }
    const UDM_ROUTING_TEMPLATE_GRAPH* get_routing_template_graph() const { return &m_routing_graph; }

  private:
    UDM_LEGACY_API m_legacy_api;
    UDM_ROUTING_TEMPLATE_GRAPH m_routing_graph;
};

// Which modules are routing roots, cached for one database.
class UDM_DB_ROUTING_PRIMITIVE_CACHE {
  public:
    explicit UDM_DB_ROUTING_PRIMITIVE_CACHE(const UDM_DB& db) : m_db(&db) {}
    const UDM_DB* get_db() const { return m_db; }

  private:
    const UDM_DB* m_db;
};
