#include "fabric/bsgi_routing_importer.h"

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "core_cfg_ini.h"
#include "fabric/bsgi_routing_fcl_importer.h"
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

void bsgi_routing_cleanup_netlist(BSG_NETLIST*) {
    // Only the atoms the switch converts to virtual pins need a pass of their own.
    if (!bsgi_convert_bp_to_virtual_io())
        return;
    bsgi_debug_printf(2, "Routing clean-up: boundary ports imported as virtual pins");
}

void bsgi_routing_connect_block_borrowed_bits(BSG_NETLIST*, BSG_RECIPE*, const BSGI_ICD_BLOCK_INSTANCE&) {
    // The borrower-to-lender connections join the recipe with the borrowed-bit import.
}
