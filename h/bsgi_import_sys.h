// bitbridge's import of the compiled atom netlist into the bitstream generator's netlist, and the routing
// flow's clean-up.
#pragma once

class BSG_NETLIST;

// One node per atom of the design (pins for I/O pads), with ports, nets and properties.
void bsgi_import_atom_netlist(BSG_NETLIST* netlist);
// The routing flow's import: only what lies next to the device's pads.
void bsgi_import_atom_netlist_routing(BSG_NETLIST* netlist);
// The routing flow's clean-up of the netlist.
void bsgi_routing_cleanup_netlist(BSG_NETLIST* netlist);
