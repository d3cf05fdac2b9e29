// Shared by the report-counting library's sources (not installed).
#pragma once

#include "store_cut.h"

// Gives the slice the logical depth, width and initialisation file of the memory atom.
void cut_fill_slice_parameters(const CDB_ATOM_NODE* atom, CDB_RAM_SLICE_INFO& slice);

// A DSP block whose outputs feed other DSP blocks only (and at least one).
bool cut_dsp_feeds_only_dsp_blocks(const CDB_ATOM_NODE* atom);
