#include "cmp_rapid.h"

#include <atomic>

namespace {
std::atomic<bool> g_flows[3] = {false, false, false};
std::atomic<int> g_queries[3] = {0, 0, 0};

bool ask(int flow) {
    ++g_queries[flow];
    return g_flows[flow].load();
}
}  // namespace

bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow() {
    return ask(0);
}
bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn() {
    return ask(1);
}
bool RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow() {
    return ask(2);
}

void rapid_set_recompile_flows(bool place_fixup_flow, bool place_fixup_bsyn, bool hold_fixup_flow) {
    g_flows[0] = place_fixup_flow;
    g_flows[1] = place_fixup_bsyn;
    g_flows[2] = hold_fixup_flow;
    for (std::atomic<int>& count : g_queries)
        count = 0;
}

void rapid_get_recompile_flow_queries(int counts[3]) {
    for (int i = 0; i < 3; ++i)
        counts[i] = g_queries[i].load();
}
