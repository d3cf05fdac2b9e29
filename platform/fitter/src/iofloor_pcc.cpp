/*
 * Runs the periphery planning steps: each logs its name and returns the answer set beforehand when
 * there is one. Otherwise the two preparation steps succeed, the plan step places the periphery
 * through the engine and then copies its log records, and the last check looks for periphery atoms
 * still unplaced. Planning and that check use the chip of the started engine; without one,
 * planning fails while the check reports everything placed.
 */
#include "iofloor_pcc.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "placer_fdrgn.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_logdb.h"

namespace {

struct PCC_STATE {
    std::mutex mutex;
    PCC_RESULTS results;
    std::vector<std::string> calls;
};

PCC_STATE& state() {
    static PCC_STATE s;
    return s;
}

// The member pointer picks the answer to read. An empty optional tells the caller to do the work
// itself or take its default; the call is logged in both cases.
template <class T>
std::optional<T> begin(const char* call, std::optional<T> PCC_RESULTS::*answer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().calls.emplace_back(call);
    return state().results.*answer;
}

const DYGR_PLACE_INFO* die_places() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DYGR_DIE_INFO* die = device != nullptr && device->get_die_info() != nullptr
                             ? device->get_die_info()->get_dygr_die_info()
                             : nullptr;
    return die != nullptr && die->load_data(DEV_DIE_INFO_TYPE_PLACE) ? die->get_place_info() : nullptr;
}

// The periphery's records in the compile's log database: the I/O rule check (5-7), the memory
// interface's DLL, DQS and DQ settings (16-18) and the transceiver reconfiguration cells (20).
const std::set<int> k_periphery_log_kinds = {5, 6, 7, 16, 17, 18, 20};

// The periphery's records, as synthesis logged them for the design, replace those of the loaded
// compile log, which is saved for the stages of later processes.
void log_periphery_records() {
    LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
    std::vector<LOGDB_RECORD> records;
    // Only a log of type CMP is changed, and only after the MAP records of the same revision were
    // read: a failed read keeps the old records instead of emptying those kinds.
    if (log == nullptr || log->get_type() != LOGDB_DB_TYPE_CMP ||
        !LOGDB_DATABASE::read_records(log->get_revision(), LOGDB_DB_TYPE_MAP, &records))
        return;
    log->replace_records(k_periphery_log_kinds, records);
    log->save();
}

}  // namespace

bool PCC_PERIPH_FLOW::pre_plan_drafton_flow() {
    return begin("pre_plan_drafton_flow", &PCC_RESULTS::pre_plan_drafton_flow).value_or(true);
}

std::pair<bool, bool> PCC_PERIPH_FLOW::plan() {
    if (const auto set = begin("plan", &PCC_RESULTS::plan))
        return *set;
    // The engine's placement run limited to the periphery.
    const bool placed = fdrgn_fit_place_periphery();
    if (placed)
        log_periphery_records();
    return {placed, placed};
}

bool PCC_PERIPH_FLOW::drafton_init() {
    return begin("drafton_init", &PCC_RESULTS::drafton_init).value_or(true);
}

bool PCC_PERIPH_FLOW::all_periphery_atoms_are_placed() {
    if (const auto set =
            begin("all_periphery_atoms_are_placed", &PCC_RESULTS::all_periphery_atoms_are_placed))
        return *set;
    const CDB_CHIP_DB_ENTRY* chip = fdrgn_get_chip_entry();
    const DYGR_PLACE_INFO* places = die_places();
    if (chip == nullptr || chip->get_atom_netlist() == nullptr || places == nullptr)
        return true;
    for (const CDB_ATOM_NODE* atom : chip->get_atom_netlist()->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_hierarchical() || !fdrgn_fit_is_periphery(*atom) || atom->is_placed())
            continue;
        // An atom whose types have no site on this die is let off, just as the periphery placement
        // passes over it; counting it would keep the answer false however often planning runs.
        const std::vector<DEV_ELEMENT_ENUM> types = fdrgn_fit_site_types(*atom);
        if (std::any_of(types.begin(), types.end(),
                        [&](DEV_ELEMENT_ENUM type) { return !places->gids(type).empty(); }))
            return false;
    }
    return true;
}

void pcc_set_results(const PCC_RESULTS& results) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().results = results;
    state().calls.clear();
}

std::vector<std::string> pcc_get_calls() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().calls;
}
