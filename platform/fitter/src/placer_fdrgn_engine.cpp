// The engine's stage operations on the design of the facade it was started on.
#include <array>
#include <mutex>

#include "cmp_kcu_facade.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "placer_fdrgn.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"
#include "timing_tdb.h"

namespace {

// The operation's enumerator is the index, so the names must stand in the order of FDRGN_OPERATION
// or calls are logged under the wrong name.
constexpr const char* k_operation_names[FDRGN_OP_COUNT] = {
    "process_design_without_device",
    "post_plan_ops",
    "write_intermediate_snapshot",
    "write_out_tdb_netlist",
    "place",
    "post_place_operation",
    "global_route",
    "route",
    "retime",
    "fastforward",
    "finalize",
    "bsyn",
    "bsyn_post_route_fixup_iter",
};

struct ENGINE_STATE {
    std::mutex mutex;
    std::vector<std::string> operations;
    std::vector<std::string> tdb_writes;
    // By operation; empty means that the operation does its own work, while a held false makes it
    // fail without doing any.
    std::array<std::optional<bool>, FDRGN_OP_COUNT> results;
    // A queue of commit and more flags, used up from the front by the post-route fix-up.
    std::vector<std::pair<bool, bool>> fixup_iterations;
};

ENGINE_STATE& state() {
    static ENGINE_STATE s;
    return s;
}

// Records the operation; the answer a test set, if any.
std::optional<bool> begin(FDRGN_OPERATION op) {
    // Held for this lookup only and released before the work runs, as some of the work locks the
    // same mutex again.
    std::lock_guard<std::mutex> lock(state().mutex);
    state().operations.emplace_back(k_operation_names[op]);
    return state().results[op];
}

// The result is false in every case, so a caller can post the error and leave in one statement.
bool fail(const std::string& text) {
    MSG_E error;
    error.fill_args("The fitter engine " + text);
    error.post();
    return false;
}

// The chip's netlist and every non-empty black-box child netlist below it, each with the placement
// region assigned to its black box.
void collect_partitions(CDB_ATOM_NETLIST* netlist, std::optional<FDRGN_FIT_BOX> region,
                        std::vector<FDRGN_FIT_PARTITION>& out) {
    // A netlist goes in before its children, and the placer follows this order, so the chip's own
    // atoms get the first pick of the sites.
    out.push_back({netlist, region});
    for (CDB_ATOM_NODE* atom : netlist->local_nodes()) {
        if (!atom->is_blackbox())
            continue;
        CDB_ATOM_NETLIST* child = static_cast<CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
        if (child == nullptr || child->local_nodes().empty())
            continue;
        // Starts empty for each child, as the enclosing region is not handed down. A child without
        // a region may use any site outside the other partitions' regions. The value "5 1 2 8"
        // gives the box from (2, 1) to (5, 8); "5 1 2" does not parse and counts as no region.
        std::optional<FDRGN_FIT_BOX> own;
        if (const HDB_INSTANCE_NAME* name = atom->get_instance_name())
            if (const HDB_OPTION* option =
                    HDB_OPTION::get_option(name, ACF_VARIABLE_TYPE_PLACE_REGION, false, 0))
                own = fdrgn_fit_parse_region(option->get_value_str());
        collect_partitions(child, own, out);
    }
}

// What the placer and router work on; false, posted, when the engine has no design or no die.
struct ENGINE_DESIGN {
    CDB_CHIP_DB_ENTRY* chip = nullptr;
    DYGR_DIE_INFO* die = nullptr;
    std::vector<FDRGN_FIT_PARTITION> partitions;
};

bool engine_design(ENGINE_DESIGN& design) {
    design.chip = fdrgn_get_chip_entry();
    if (design.chip == nullptr || design.chip->get_atom_netlist() == nullptr)
        return fail("has no design: it was not started on a facade with a netlist");
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    design.die = device != nullptr && device->get_die_info() != nullptr
                     ? device->get_die_info()->get_dygr_die_info()
                     : nullptr;
    // Routing data is needed for placement too: with it the placer passes over core sites in tiles
    // that no router reaches, which the router would fail on later.
    if (design.die == nullptr || !design.die->load_data(DEV_DIE_INFO_TYPE_PLACE) ||
        !design.die->load_data(DEV_DIE_INFO_TYPE_ROUTE))
        return fail("cannot load the current device's placement and routing data");
    // Set up only when the die has none yet, so that placement and routing avoid the same
    // elements.
    if (design.die->get_blacklisting() == nullptr)
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(design.die);
    collect_partitions(design.chip->get_atom_netlist(), std::nullopt, design.partitions);
    return true;
}

bool place(FDRGN_FIT_ATOMS atoms) {
    ENGINE_DESIGN design;
    if (!engine_design(design))
        return false;
    std::string error;
    // The result is the number of atoms placed, so 0 means that none was left and is a success. On
    // failure no atom has moved, because locations are set only after each atom has found a site.
    if (fdrgn_fit_place(design.partitions, *design.die, design.die->get_blacklisting(), error, atoms) < 0)
        return fail("could not place the design: " + error);
    return true;
}

bool route() {
    ENGINE_DESIGN design;
    if (!engine_design(design))
        return false;
    std::vector<const CDB_ATOM_NETLIST*> netlists;
    // Regions matter only for choosing sites, so the router gets the bare netlists.
    for (const FDRGN_FIT_PARTITION& p : design.partitions)
        netlists.push_back(p.netlist);
    std::string error;
    if (fdrgn_fit_route_and_map(netlists, *design.die, design.die->get_blacklisting(), *design.chip, error) <
        0)
        return fail("could not route the design: " + error);
    return true;
}

// Runs the operation (or takes the answer a test set); the timing netlist in memory enters the
// stage's snapshot, when one is given, as the operation starts, so a failed one leaves it there too.
template <class WORK>
bool run(FDRGN_OPERATION op, const char* snapshot, WORK work) {
    // A set answer replaces the work but neither the log entry nor the snapshot change: a route
    // forced to fail still leaves the timing netlist in "routed".
    const std::optional<bool> set = begin(op);
    if (snapshot != nullptr)
        TDB_MANAGER::get()->set_current_snapshot(snapshot);
    return set ? *set : work();
}

bool nothing_to_do() {
    return true;
}

}  // namespace

int fdrgn_fit_route_and_map(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                            const DYGR_BLACKLISTING* blacklist, CDB_CHIP_DB_ENTRY& chip, std::string& error) {
    const int nets = fdrgn_fit_route(netlists, die, blacklist, chip, error);
    if (nets < 0)
        return nets;
    // The port maps are built from the routing just added. If they fail, the new nets stay in the
    // chip; only a failure inside the routing step puts the earlier state back.
    U2B2_DIRECTOR_ARGS args = U2B2_DIRECTOR_ARGS::get_default_args();
    args.routed = true;
    if (!U2B2_DIRECTOR(&chip, args).work()) {
        error = "the routed port maps cannot be made";
        return -1;
    }
    return nets;
}

bool fdrgn_process_design_without_device() {
    return run(FDRGN_OP_PROCESS_DESIGN_WITHOUT_DEVICE, nullptr, nothing_to_do);
}

bool fdrgn_post_plan_ops(bool) {
    return run(FDRGN_OP_POST_PLAN_OPS, nullptr, nothing_to_do);
}

bool fdrgn_write_intermediate_snapshot(const char*) {
    return run(FDRGN_OP_WRITE_INTERMEDIATE_SNAPSHOT, nullptr, nothing_to_do);
}

bool fdrgn_write_out_tdb_netlist(bool, bool) {
    // No snapshot is passed, because the write has to record the one that the last stage left:
    // after fdrgn_route it logs "routed". A set answer skips this record.
    return run(FDRGN_OP_WRITE_OUT_TDB_NETLIST, nullptr, [] {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().tdb_writes.push_back(TDB_MANAGER::get()->get_current_snapshot());
        return true;
    });
}

bool fdrgn_place() {
    // Periphery atoms belong to fdrgn_fit_place_periphery; one that is still unplaced is passed
    // over here and does not fail the placement.
    return run(FDRGN_OP_PLACE, "placed", [] { return place(FDRGN_FIT_ATOMS::CORE); });
}

bool fdrgn_post_place_operation() {
    return run(FDRGN_OP_POST_PLACE_OPERATION, "placed", nothing_to_do);
}

bool fdrgn_global_route() {
    // The snapshot does not change here, so the timing netlist stays in that of the stage before.
    return run(FDRGN_OP_GLOBAL_ROUTE, nullptr, nothing_to_do);
}

bool fdrgn_route() {
    // Core and periphery sinks must be placed by now, as one unplaced sink fails the whole run.
    // Nets already in the chip's routing are skipped, so a second run adds only new ones.
    return run(FDRGN_OP_ROUTE, "routed", route);
}

bool fdrgn_retime() {
    return run(FDRGN_OP_RETIME, "retimed", nothing_to_do);
}

bool fdrgn_fastforward() {
    return run(FDRGN_OP_FASTFORWARD, nullptr, nothing_to_do);
}

bool fdrgn_finalize() {
    return run(FDRGN_OP_FINALIZE, "final", nothing_to_do);
}

bool fdrgn_bsyn(const std::string&) {
    return run(FDRGN_OP_BSYN, nullptr, nothing_to_do);
}

bool fdrgn_bsyn_post_route_fixup_iter(bool, bool, bool* commit, bool* more) {
    *commit = false;
    *more = false;
    // Both flags are cleared before this, so they are false when a set answer skips the lambda or
    // the queue is empty.
    return run(FDRGN_OP_BSYN_POST_ROUTE_FIXUP_ITER, nullptr, [&] {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().fixup_iterations.empty()) {
            // Each call uses up one pair: with (true, true) and (true, false) queued, the first
            // call asks for more, the second does not, and a third commits nothing.
            std::tie(*commit, *more) = state().fixup_iterations.front();
            state().fixup_iterations.erase(state().fixup_iterations.begin());
        }
        return true;
    });
}

// Goes around run, so it logs no operation, takes no set answer and leaves the timing snapshot
// alone.
bool fdrgn_fit_place_periphery() {
    return place(FDRGN_FIT_ATOMS::PERIPHERY);
}

std::vector<std::string> fdrgn_get_operations() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().operations;
}

std::vector<std::string> fdrgn_get_tdb_writes() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().tdb_writes;
}

void fdrgn_set_operation_result(FDRGN_OPERATION op, std::optional<bool> result) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().results[op] = result;
}

void fdrgn_set_fixup_iterations(std::vector<std::pair<bool, bool>> commit_and_more) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Replaces whatever is still queued instead of adding to it.
    state().fixup_iterations = std::move(commit_and_more);
}

void fdrgn_reset_operations() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().operations.clear();
    state().tdb_writes.clear();
    // Each operation does its own work again; the timing manager's snapshot is not reset here.
    state().results.fill(std::nullopt);
    state().fixup_iterations.clear();
}

// Looked up afresh on each call, since the current facade can be replaced while the engine runs. A
// missing link anywhere in the chain gives null, which callers must check.
CDB_CHIP_DB_ENTRY* fdrgn_get_chip_entry() {
    CMP_FACADE* facade = fdrgn_get_facade();
    HDB_NAMESPACE* section = facade != nullptr ? facade->get_hdb_section() : nullptr;
    CDB_DB_ENTRIES* entries = section != nullptr ? CDB_CMP_ENTRY::get_db_entries(section) : nullptr;
    return entries != nullptr ? entries->get_chip_db_entry() : nullptr;
}
