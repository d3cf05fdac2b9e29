// The connections of a block's borrowed configuration bits to the blocks that lend them.
#pragma once

#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_RECIPE;

// Appends to the recipe the connections from the block's borrower ports to their lender ports whose
// lender block the design uses.
void bsgi_routing_connect_block_borrowed_bits(BSG_NETLIST* netlist, BSG_RECIPE* recipe,
                                              const BSGI_ICD_BLOCK_INSTANCE& block);
