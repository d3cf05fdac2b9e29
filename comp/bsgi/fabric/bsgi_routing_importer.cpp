#include "fabric/bsgi_routing_importer.h"

#include "bsgi_assert.h"
#include "bsgi_import_sys.h"

void bsgi_routing_cleanup_netlist(BSG_NETLIST*) {
    // Only the atoms the switch converts to virtual pins need a pass of their own.
    if (!bsgi_convert_bp_to_virtual_io())
        return;
    bsgi_debug_printf(2, "Routing clean-up: boundary ports imported as virtual pins");
}
