// Shared by the report-counting library's sources (not installed).
#pragma once

#include <set>

#include "store_cdb_atom.h"
#include "store_cut.h"

// Gives the slice the logical depth, width and initialisation file of the memory atom.
void cut_fill_slice_parameters(const CDB_ATOM_NODE* atom, CDB_RAM_SLICE_INFO& slice);

// The banks (pad integer 2) of the pads bonded to a package pin (pad integer 1) that are no
// special-function pads (pad boolean 159 or 161); none without pads.
std::set<int> cut_bonded_io_banks(const DEV_PAD_INFO* pads);

// A DSP block whose outputs feed other DSP blocks only (and at least one).
bool cut_dsp_feeds_only_dsp_blocks(const CDB_ATOM_NODE* atom);

// Calls f with every atom of the netlist's hierarchical walk; nothing without a netlist.
template <class F>
void cut_for_each_atom(const CDB_ATOM_NETLIST* netlist, F&& f) {
    if (netlist == nullptr)
        return;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it)
        f(*it);
}
