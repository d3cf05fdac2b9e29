// Atom classifications shared by the boundary checks of recompilable partitions.
#pragma once

#include <vector>

#include "store_cdb_atom.h"

namespace KPR::BOUNDARY {

// Registers' relatives that consume a signal (basic types 29, 31, 215, 224) and black boxes.
bool is_sink_atom(const CDB_ATOM_NODE& atom);
// A LUT atom whose 6-input function is constant. trace_every_outcome selects the tracing variant.
bool is_constant_lut(const CDB_ATOM_NODE& atom, bool trace_every_outcome);
// Whether no sink can be reached from the atom through fan-outs.
bool is_start_of_dangling_atom_graph(const CDB_ATOM_NODE& atom);

// The boundary ports of the netlist, in netlist order, that the predicate keeps.
template <class PRED>
std::vector<const CDB_ATOM_BOUNDARY_PORT*> boundary_ports_where(const CDB_ATOM_NETLIST& netlist, PRED keep) {
    std::vector<const CDB_ATOM_BOUNDARY_PORT*> ports;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        if (!atom->is_boundary_port())
            continue;
        const auto* port = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom);
        if (keep(*port))
            ports.push_back(port);
    }
    return ports;
}

}  // namespace KPR::BOUNDARY
