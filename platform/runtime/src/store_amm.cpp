// Memory-manager library store_amm: loaded by name by the fitter, which makes its atom modification
// manager over the top netlist (amm_create) and frees it when a run frees its data (amm_destroy). The
// destroy entry counts its calls, which amm_destroy_count gives; amm_netlist gives the live manager's
// netlist.
#include <atomic>

namespace {
std::atomic<int> g_destroy_calls{0};
std::atomic<void*> g_netlist{nullptr};
}  // namespace

extern "C" void amm_create(int /*flow*/, void* netlist) {
    g_netlist = netlist;
}

extern "C" void* amm_netlist() {
    return g_netlist;
}

extern "C" void amm_destroy() {
    g_netlist = nullptr;
    ++g_destroy_calls;
}

extern "C" int amm_destroy_count() {
    return g_destroy_calls;
}
