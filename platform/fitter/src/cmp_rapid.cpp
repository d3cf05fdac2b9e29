/*
 * Answers the fitter's rapid-recompile questions from values set beforehand and records what was
 * asked. Three fix-up questions run on atomic arrays indexed by flow, without a lock; the rest
 * lives in one state behind a mutex, reached through a helper that locks, runs a lambda and
 * returns its result. Setting the recompile queries also starts a new recording, with hints and
 * logs emptied and both outcome flags back to true, so hints and failing outcomes must be set
 * after it.
 */
#include "cmp_rapid.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {
// Index 0 is the place fix-up flow, 1 its bsyn form and 2 the hold fix-up flow; g_queries uses the
// same order, and the queries and the setter must keep to it.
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
    // Counts restart with each setting, so a later read covers only the queries made since.
    for (std::atomic<int>& count : g_queries)
        count = 0;
}

void rapid_get_recompile_flow_queries(int counts[3]) {
    for (int i = 0; i < 3; ++i)
        counts[i] = g_queries[i].load();
}

namespace {

struct RAPID_STATE {
    std::mutex mutex;
    RAPID_RECOMPILE_QUERIES queries;
    std::map<const CDB_ATOM_NODE*, RAPID_RECOMPILE_PLACER_HINT> hints;
    std::vector<std::string> lookups;
    std::vector<int> recompiles;
    std::vector<std::string> arguments;
    std::vector<int> skip_queries;
    bool assignment_check = true;
    bool recompile_result = true;
};

RAPID_STATE& rapid_state() {
    static RAPID_STATE state;
    return state;
}

// The plain auto result drops references, so a lambda that returns a member hands out a copy made
// under the lock. A lambda must not call a function built on this helper, as the mutex is not
// recursive.
template <class F>
auto with_state(F f) {
    std::lock_guard<std::mutex> lock(rapid_state().mutex);
    return f(rapid_state());
}

}  // namespace

bool RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition() {
    return with_state([](RAPID_STATE& s) { return s.queries.requested_for_any_partition; });
}
bool RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() {
    return with_state([](RAPID_STATE& s) { return s.queries.user_rapid_recompile_flow; });
}
bool RAPID_RECOMPILE_OP::is_recompile_eco_flow() {
    return with_state([](RAPID_STATE& s) { return s.queries.eco_flow; });
}
bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn_use_tdb_netlist() {
    return with_state([](RAPID_STATE& s) { return s.queries.place_fixup_bsyn_use_tdb_netlist; });
}
bool RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions() {
    return with_state([](RAPID_STATE& s) { return s.queries.can_skip_current_stage; });
}
bool RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(int snapshot_index) {
    return with_state([snapshot_index](RAPID_STATE& s) {
        // Logged before the search, so refusals are recorded too: with skippable snapshots 2 and
        // 5, asking for 5 gives true and 3 gives false, and both are logged.
        s.skip_queries.push_back(snapshot_index);
        const std::vector<int>& skippable = s.queries.skippable_snapshots;
        return std::find(skippable.begin(), skippable.end(), snapshot_index) != skippable.end();
    });
}
void RAPID_RECOMPILE_OP::build_placer_hint_id_lookup(const CDB_ATOM_NETLIST*, const std::string& path) {
    with_state([&path](RAPID_STATE& s) {
        s.lookups.push_back(path);
        return 0;
    });
}
// The pointer leads into the map and outlives the lock. Adding hints for other atoms does not move
// it, but it dangles once this atom's hint is set again or the queries are reset.
const RAPID_RECOMPILE_PLACER_HINT* RAPID_RECOMPILE_OP::get_placer_hint(const CDB_ATOM_NODE* atom) {
    return with_state([atom](RAPID_STATE& s) -> const RAPID_RECOMPILE_PLACER_HINT* {
        auto it = s.hints.find(atom);
        return it == s.hints.end() ? nullptr : &it->second;
    });
}
bool RAPID_RECOMPILE_OP::run_rapid_recompile(int snapshot_index) {
    return with_state([snapshot_index](RAPID_STATE& s) {
        s.recompiles.push_back(snapshot_index);
        return s.recompile_result;
    });
}

void rapid_set_recompile_queries(const RAPID_RECOMPILE_QUERIES& queries) {
    with_state([&queries](RAPID_STATE& s) {
        s.queries = queries;
        s.hints.clear();
        s.lookups.clear();
        s.recompiles.clear();
        s.arguments.clear();
        s.skip_queries.clear();
        s.assignment_check = true;
        s.recompile_result = true;
        return 0;
    });
}
void rapid_set_placer_hint(const CDB_ATOM_NODE* atom, const RAPID_RECOMPILE_PLACER_HINT& hint) {
    with_state([atom, &hint](RAPID_STATE& s) {
        // The hint's assignment belongs to the library that exports it: copy-construct instead.
        s.hints.erase(atom);
        // emplace leaves an existing entry as it is, so the erase is also what lets a second hint
        // for the same atom take effect.
        s.hints.emplace(atom, hint);
        return 0;
    });
}
std::vector<std::string> rapid_get_placer_hint_lookups() {
    return with_state([](RAPID_STATE& s) { return s.lookups; });
}
std::vector<int> rapid_get_recompiles_run() {
    return with_state([](RAPID_STATE& s) { return s.recompiles; });
}
std::vector<int> rapid_get_skip_queries() {
    return with_state([](RAPID_STATE& s) { return s.skip_queries; });
}

// The text is kept as given and not examined, so even an empty one is accepted.
bool RAPID_RECOMPILE_OP::parse_recompile_argument(const std::string& text) {
    return with_state([&text](RAPID_STATE& s) {
        s.arguments.push_back(text);
        return true;
    });
}
std::vector<std::string> rapid_get_recompile_arguments() {
    return with_state([](RAPID_STATE& s) { return s.arguments; });
}
bool RAPID_RECOMPILE_ASSIGNMENT_MANAGER::check_assignments_for_rapid_recompile(CMP_FACADE*) {
    return with_state([](RAPID_STATE& s) { return s.assignment_check; });
}
void rapid_set_assignment_check_result(bool ok) {
    with_state([ok](RAPID_STATE& s) {
        s.assignment_check = ok;
        return 0;
    });
}
void rapid_set_recompile_result(bool ok) {
    with_state([ok](RAPID_STATE& s) {
        s.recompile_result = ok;
        return 0;
    });
}
