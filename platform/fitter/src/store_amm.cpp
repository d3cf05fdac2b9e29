/*
 * Forwards netlist calls to functions of the store_amm library, found by name at run time.
 */
#include "store_amm.h"

#include "core_thr.h"

namespace {

void* amm_entry(const char* name) {
    THR_DRL_LIBRARY* library = thr_drl_load("store_amm");
    // Null covers both a library that did not load and a missing function; create then returns
    // false and get_netlist null.
    return library != nullptr ? thr_drl_find_function(library, name) : nullptr;
}

}  // namespace

bool AMM_ATOM_MOD_MANAGER::create(int flow, CDB_ATOM_NETLIST* netlist) {
    void* entry = amm_entry("amm_create");
    if (entry == nullptr)
        return false;
    // The cast must match the library function's real signature, since the compiler cannot check
    // it through void*.
    reinterpret_cast<void (*)(int, void*)>(entry)(flow, netlist);
    return true;
}

CDB_ATOM_NETLIST* AMM_ATOM_MOD_MANAGER::get_netlist() {
    void* entry = amm_entry("amm_netlist");
    return entry != nullptr ? static_cast<CDB_ATOM_NETLIST*>(reinterpret_cast<void* (*)()>(entry)())
                            : nullptr;
}
