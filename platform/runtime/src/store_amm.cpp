// Memory-manager library store_amm: loaded by name when a fitter run frees its data; its destroy entry
// counts its calls, which amm_destroy_count gives.
#include <atomic>

namespace {
std::atomic<int> g_destroy_calls{0};
}  // namespace

extern "C" void amm_destroy() {
    ++g_destroy_calls;
}

extern "C" int amm_destroy_count() {
    return g_destroy_calls;
}
