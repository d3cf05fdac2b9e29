#include "fabric/bsgi_routing_importer.h"

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_u2b2_cdb.h"

BSGI_ROUTING_IMPORTER::BSGI_ROUTING_IMPORTER(BSG_NETLIST* netlist, BSG_RECIPE* recipe)
    : m_netlist(netlist),
      m_recipe(recipe),
      m_re_gid_port_map(std::make_unique<BSGI_RE_GID_PORT_MAP>()),
      m_timing_util(U2B2_TIMING_UTIL::create_util(BSGI_COMPILER_PROXY::get_instance()->get_chip_db_entry())),
      m_debug(cfg_is_on("bsg_routing_debug", false)) {}

BSGI_ROUTING_IMPORTER::~BSGI_ROUTING_IMPORTER() = default;

void BSGI_ROUTING_IMPORTER::run() {
    // The routed nets of the atoms join the recipe with the routing-element import.
    (void)m_netlist;
    (void)m_recipe;
}

// A port left without a net but still marked connected would claim a connection that does not exist.
void bsgi_routing_cleanup_netlist(BSG_NETLIST* netlist) {
    for (BSG_NODE* node : netlist->get_nodes())
        for (BSG_PORT* port : node->get_ports())
            if (port->get_net() == nullptr && port->get_connection_type() == BSG_PORT::CONNECTED)
                port->set_connection_type(BSG_PORT::UNCONNECTED);
}
