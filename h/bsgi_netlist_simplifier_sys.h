// bitbridge's clean-up of an imported bitstream-generator netlist: the simplifier run, the renaming of
// pins to their ICD names and the port-use query.
#pragma once

#include <vector>

class BSG_NETLIST;

// Virtual-pin nodes become pins, unconnected compiler-made ground nodes go, single-input
// single-output I/O buffers and clock-enable blocks are bypassed, compiler-generated pins are removed.
// Reads INI bsgi_report_unconnected_input_ports and bsgi_remove_tied_off_io_buffers at each call.
void bsgi_optimize_bsg_netlist(BSG_NETLIST* netlist);

// Every pin takes its lower-case "icd_name" as name (a pin without one keeps its name), keeps the
// former name as "rtl_name" and becomes bidirectional with bus index 0; an input pin's net becomes its
// bidirectional net of the same name.
void bsgi_rename_pins_to_icd_names(BSG_NETLIST* netlist);

// The list holds the block name and the port text ("name" or "name[i]..."). Writes both to standard
// output; true when the block's port is not unconnected (connection type 2). A list of another size,
// an unknown block or port is an internal error.
bool bsgi_single_port_is_used(const std::vector<const char*>* value_list, BSG_NETLIST* netlist);
