// The routing importer: the routed connections of every atom, appended to a recipe.
#pragma once

#include <memory>

class BSG_NETLIST;
class BSG_RECIPE;
class BSGI_RE_GID_PORT_MAP;
class U2B2_TIMING_UTIL;

class BSGI_ROUTING_IMPORTER {
  public:
    // Registers the process's routing-element port map of the design's terms while it lives.
    BSGI_ROUTING_IMPORTER(BSG_NETLIST* netlist, BSG_RECIPE* recipe);
    virtual ~BSGI_ROUTING_IMPORTER();
    BSGI_ROUTING_IMPORTER(const BSGI_ROUTING_IMPORTER&) = delete;
    BSGI_ROUTING_IMPORTER& operator=(const BSGI_ROUTING_IMPORTER&) = delete;
    void run();
    bool is_debug() const { return m_debug; }

  private:
    BSG_NETLIST* m_netlist;
    BSG_RECIPE* m_recipe;
    std::unique_ptr<BSGI_RE_GID_PORT_MAP> m_re_gid_port_map;
    std::unique_ptr<U2B2_TIMING_UTIL> m_timing_util;
    bool m_debug = false;
};
