// bitbridge's listed flows: after the atom import, the blocks the flow tracker lists become block
// nodes and take over their atoms' connections, one recipe per step in the netlist's recipe list.
#pragma once

class BSG_NETLIST;

// Names the netlist after the design and the device; with configuration-bit data, runs the normal
// flow over it.
void bsgi_run_listed_flows(BSG_NETLIST* netlist);
// The same with the routing flow; puts the flow tracker into routing mode first, for the process.
void bsgi_run_listed_flows_routing(BSG_NETLIST* netlist);
