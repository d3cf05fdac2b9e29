// The atom modification manager of library store_amm, which the fitter loads by name: one per fitter run,
// made over the top atom netlist and freed by the library's C entry amm_destroy.
//
// Stand-in model: the library keeps the netlist and counts creations and destructions.
#pragma once

class CDB_ATOM_NETLIST;

class AMM_ATOM_MOD_MANAGER {
  public:
    // False when the library or its entry cannot be found.
    static bool create(int flow, CDB_ATOM_NETLIST* netlist);
    // The netlist of the live manager; null when there is none.
    static CDB_ATOM_NETLIST* get_netlist();
};
