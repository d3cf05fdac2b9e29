#include "iofloor_pcc.h"

#include <algorithm>
#include <mutex>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "placer_fdrgn.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"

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

}  // namespace

bool PCC_PERIPH_FLOW::pre_plan_drafton_flow() {
    return begin("pre_plan_drafton_flow", &PCC_RESULTS::pre_plan_drafton_flow).value_or(true);
}

std::pair<bool, bool> PCC_PERIPH_FLOW::plan() {
    if (const auto set = begin("plan", &PCC_RESULTS::plan))
        return *set;
    // The engine's placement run limited to the periphery.
    const bool placed = fdrgn_fit_place_periphery();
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
