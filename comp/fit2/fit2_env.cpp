// The fitter environment: its life, the stage machine with its refusal texts, and the stage and snapshot
// names.
#include <atomic>
#include <new>
#include <string>

#include "core_atcl.h"
#include "core_mem.h"
#include "fit2_assert.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_env_sys.h"
#include "kcu_utility_sys.h"
#include "khd_snapshot_sys.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

// Kept outside the FIT2_ENV object, so the setting survives destroy and a later create.
bool g_full_fit = false;

// NONE is counted too. FINALIZE has to stay the highest stage, since this count sizes the name
// table and is_stage uses FINALIZE as its upper bound.
constexpr int k_stage_count = FIT2_ENV::FINALIZE + 1;

struct FIT2_STAGE_NAMES {
    const char* name;
    // Null for retime and fastforward, so users of the upper-case name must be ready for a null
    // pointer.
    const char* upper_name;
};

// Indexed directly by stage value, so the rows must keep the order of the STAGE enumerators. A row
// left out would shift the later names and leave null pointers at the end.
constexpr FIT2_STAGE_NAMES k_stage_names[k_stage_count] = {
    {"none", "NONE"},
    {"plan", "PLAN"},
    {"early_place", "EARLY_PLACE"},
    {"late_place", "LATE_PLACE"},
    {"place", "PLACE"},
    {"global_route", "GLOBAL_ROUTE"},
    {"route", "ROUTE"},
    {"retime", nullptr},
    {"fastforward", nullptr},
    {"finalize", "FINALIZE"},
};

// Why a stage move is refused: the text and the notice written the first time.
enum FIT2_NOTICE { NO_NOTICE, BACKWARDS, PNR_REENTRY, FINALIZE_REENTRY };

// Several checks can share one kind, which keeps their text and notice the same.
struct FIT2_REFUSAL_KIND {
    const char* text;
    FIT2_NOTICE notice;
};

constexpr FIT2_REFUSAL_KIND k_plan_interactive = {
    "ERROR: The fitter is already in interactive mode of the periphery placer.", NO_NOTICE};
constexpr FIT2_REFUSAL_KIND k_plan_after = {"ERROR: cannot plan after placement or routing", BACKWARDS};
constexpr FIT2_REFUSAL_KIND k_already_early_placing = {"ERROR: already early placing", PNR_REENTRY};
constexpr FIT2_REFUSAL_KIND k_already_placing = {"ERROR: already placing", PNR_REENTRY};
constexpr FIT2_REFUSAL_KIND k_after_commit = {"ERROR: cannot place and route after commit", BACKWARDS};
constexpr FIT2_REFUSAL_KIND k_already_global_routing = {"ERROR: already global routing", NO_NOTICE};
constexpr FIT2_REFUSAL_KIND k_global_route_after_commit = {"ERROR: cannot global_route after commit",
                                                           NO_NOTICE};
constexpr FIT2_REFUSAL_KIND k_already_routing = {"ERROR: already routing", PNR_REENTRY};
constexpr FIT2_REFUSAL_KIND k_already_retime = {"ERROR: already in RETIME stage", PNR_REENTRY};
constexpr FIT2_REFUSAL_KIND k_retime_after = {"ERROR: cannot RETIME after finalize", BACKWARDS};
constexpr FIT2_REFUSAL_KIND k_already_fastforward = {"ERROR: already in FASTFORWARD stage", PNR_REENTRY};
constexpr FIT2_REFUSAL_KIND k_fastforward_after = {"ERROR: cannot FASTFORWARD after finalize", BACKWARDS};
constexpr FIT2_REFUSAL_KIND k_already_finalized = {"ERROR: already finalized", FINALIZE_REENTRY};

// Builds a set of stages as a bit mask, one bit per stage value, both ends included. LATE_PLACE is
// 3 and PLACE is 4, so stages(LATE_PLACE, PLACE) gives 0x18. If first lies after last, the set is
// empty.
constexpr uint32_t stages(FIT2_ENV::STAGE first, FIT2_ENV::STAGE last) {
    uint32_t mask = 0;
    for (int stage = first; stage <= last; ++stage)
        mask |= uint32_t{1} << stage;
    return mask;
}
constexpr uint32_t stage(FIT2_ENV::STAGE one) {
    return stages(one, one);
}

// One check of the stage machine: moving to target from a stage of the set is refused. Every move not
// refused here is allowed; none is handled before.
struct FIT2_REFUSAL {
    FIT2_ENV::STAGE target;
    // Mask of the current stages from which the move is refused, tested against the single bit of
    // m_stage.
    uint32_t from;
    const FIT2_REFUSAL_KIND* kind;
    // Source line of the table row, so that a notice points at the check that refused and not at
    // the shared code that prints it.
    int line;
};

using S = FIT2_ENV;
// The sets of one target do not overlap, so the order of the rows does not change the result. NONE
// is in no set, so any stage can be entered from it, and skipping ahead, as from PLAN to ROUTE, is
// allowed too. GLOBAL_ROUTE to ROUTE is refused, as is FASTFORWARD to FINALIZE, while RETIME to
// FINALIZE passes.
const FIT2_REFUSAL k_refusals[] = {
    {S::PLAN, stage(S::PLAN), &k_plan_interactive, __LINE__},
    {S::PLAN, stages(S::EARLY_PLACE, S::FINALIZE), &k_plan_after, __LINE__},
    {S::EARLY_PLACE, stage(S::EARLY_PLACE), &k_already_early_placing, __LINE__},
    {S::EARLY_PLACE, stages(S::LATE_PLACE, S::PLACE), &k_already_placing, __LINE__},
    {S::EARLY_PLACE, stages(S::GLOBAL_ROUTE, S::FINALIZE), &k_after_commit, __LINE__},
    {S::LATE_PLACE, stages(S::LATE_PLACE, S::PLACE), &k_already_placing, __LINE__},
    {S::LATE_PLACE, stages(S::GLOBAL_ROUTE, S::FINALIZE), &k_after_commit, __LINE__},
    {S::PLACE, stages(S::LATE_PLACE, S::PLACE), &k_already_placing, __LINE__},
    {S::PLACE, stages(S::GLOBAL_ROUTE, S::FINALIZE), &k_after_commit, __LINE__},
    {S::GLOBAL_ROUTE, stage(S::GLOBAL_ROUTE), &k_already_global_routing, __LINE__},
    {S::GLOBAL_ROUTE, stages(S::ROUTE, S::FINALIZE), &k_global_route_after_commit, __LINE__},
    {S::ROUTE, stage(S::ROUTE), &k_already_routing, __LINE__},
    {S::ROUTE, stage(S::GLOBAL_ROUTE) | stages(S::RETIME, S::FINALIZE), &k_after_commit, __LINE__},
    {S::RETIME, stage(S::RETIME), &k_already_retime, __LINE__},
    {S::RETIME, stages(S::FASTFORWARD, S::FINALIZE), &k_retime_after, __LINE__},
    {S::FASTFORWARD, stage(S::FASTFORWARD), &k_already_fastforward, __LINE__},
    {S::FASTFORWARD, stage(S::FINALIZE), &k_fastforward_after, __LINE__},
    {S::FINALIZE, stage(S::FINALIZE), &k_already_finalized, __LINE__},
    {S::FINALIZE, stage(S::FASTFORWARD), &k_after_commit, __LINE__},
};
constexpr size_t k_refusal_count = sizeof k_refusals / sizeof k_refusals[0];

// One once-flag per refusal check, and one for the wrong-stage check.
std::atomic<bool> g_refusal_notices[k_refusal_count];
std::atomic<bool> g_wrong_stage_notice{false};

// The once-flag belongs to the check, not to the kind of notice. Three rows share
// k_already_placing, for example, so its notice can appear up to three times in a process, once
// for each target stage.
void write_notice(FIT2_NOTICE notice, std::atomic<bool>& once, int line) {
    switch (notice) {
        case NO_NOTICE:
            return;
        case BACKWARDS:
            fit2_hack_warning(once, fit2_unit_path, line, 119900,
                              "Better error messages for backwards transitions");
            return;
        case PNR_REENTRY:
            fit2_hack_warning(once, fit2_unit_path, line, 119900, "Better error messages for PNR reentry");
            return;
        case FINALIZE_REENTRY:
            fit2_hack_warning(once, fit2_unit_path, line, 211809, "Need to implement finalize reentry");
            return;
    }
}

// Takes an int so that a value outside the enumerators can be tested before it is used as a table
// index or a shift count.
bool is_stage(int value) {
    return value >= FIT2_ENV::NONE && value <= FIT2_ENV::FINALIZE;
}

// The check that refuses moving from current to next; null when the move is allowed.
const FIT2_REFUSAL* refusal_of(FIT2_ENV::STAGE current, FIT2_ENV::STAGE next) {
    // Going back to NONE is allowed from every stage, which is how the stage machine can be reset
    // without destroying the environment.
    if (next == FIT2_ENV::NONE)
        return nullptr;
    for (const FIT2_REFUSAL& refusal : k_refusals)
        if (refusal.target == next && (refusal.from & stage(current)) != 0)
            return &refusal;
    return nullptr;
}

}  // namespace

// The one environment of the process, set by create and cleared by destroy. It is a plain pointer
// without locking.
FIT2_ENV* FIT2_ENV::s_instance = nullptr;

// The environment owns the database expert made here and deletes it in its destructor.
FIT2_ENV::FIT2_ENV() : m_db(fit2_create_database_expert()), m_stage(NONE), m_ok(true) {}

FIT2_ENV::~FIT2_ENV() {
    delete m_db;
}

// A second call without destroy in between is an internal error, so callers who may find an
// environment already there should ask exists first.
FIT2_ENV* FIT2_ENV::create() {
    if (s_instance != nullptr)
        FIT2_INTERNAL_ERROR("FIT2_ENV is already created");
    // With nothrow, a failed allocation of the object yields null for the assertion below instead
    // of throwing std::bad_alloc.
    s_instance = new (std::nothrow) FIT2_ENV;
    FIT2_ASSERT(s_instance != NULL);
    return s_instance;
}

// Does nothing when there is no environment, so it can be called twice. Clearing the pointer is
// what lets create run again.
void FIT2_ENV::destroy() {
    if (s_instance == nullptr)
        return;
    delete s_instance;
    s_instance = nullptr;
}

// With an interpreter, a missing environment also posts the Tcl error. Passing null asks the
// question silently.
bool FIT2_ENV::exists(Tcl_Interp* interp) {
    if (s_instance == nullptr && interp != nullptr)
        set_missing_netlist_error(interp);
    return s_instance != nullptr;
}

void FIT2_ENV::set_missing_netlist_error(Tcl_Interp* interp) {
    atcl_error_msg_impl(
        interp,
        "ERROR: The fitter netlist does not exist. Run \"create_fitter_netlist\" to create the "
        "fitter netlist.");
}

// The interpreter decides how a missing environment is handled: with one, the Tcl error is posted
// and null returned, so the caller must check; without one, it is an internal error.
FIT2_ENV* FIT2_ENV::get(Tcl_Interp* interp) {
    if (s_instance == nullptr && interp == nullptr)
        FIT2_INTERNAL_ERROR("FIT2_ENV has not been created with FIT2_ENV::create yet");
    return exists(interp) ? s_instance : nullptr;
}

bool FIT2_ENV::is_full_fit() {
    return g_full_fit;
}

// Answers false without posting an error when no environment exists.
bool FIT2_ENV::is_at_global_route() {
    return s_instance != nullptr && s_instance->get_stage() == GLOBAL_ROUTE;
}

void FIT2_ENV::set_full_fit(bool on) {
    g_full_fit = on;
}

// A value outside the enumerators is an internal error, not a user error. The word passed as which
// tells the reader of the message whose stage was bad.
void FIT2_ENV::validate_stage(STAGE stage, const char* which) const {
    if (!is_stage(stage))
        FIT2_INTERNAL_ERROR_VARG("Bad %s state: %d", which, static_cast<int>(stage));
}

// Moves the stage machine without touching the database. On a refusal the Tcl error is posted and
// m_stage stays as it was, so the caller can go on in the old stage.
bool FIT2_ENV::set_stage(Tcl_Interp* interp, STAGE next) {
    validate_stage(m_stage, "current");
    validate_stage(next, "next");
    fit2_debug_print(2, "Transitioning next from \"%s\" to \"%s\"", stage_name(m_stage), stage_name(next));
    if (const FIT2_REFUSAL* refusal = refusal_of(m_stage, next)) {
        // The distance from the start of the table is the row number, which selects that row's
        // once-flag. This relies on refusal_of returning a pointer into k_refusals and not to a
        // copy.
        write_notice(refusal->kind->notice, g_refusal_notices[refusal - k_refusals], refusal->line);
        atcl_error_msg_impl(interp, refusal->kind->text);
        return false;
    }
    m_stage = next;
    return true;
}

void FIT2_ENV::record_stage_work(bool succeeded) {
    // The stage is marked as worked even after a failure; holding the output snapshot is reserved
    // for success. For PLACE, value 4, bit 0x10 is set, and earlier bits are kept.
    m_worked_stages |= uint32_t{1} << m_stage;
    if (succeeded)
        m_db->hold_output_snapshot();
}

// A check without side effects on the stage: a mismatch posts a Tcl error and returns false. Only
// a missing PLAN stage gets a text naming the command to run.
bool FIT2_ENV::ensure_stage(Tcl_Interp* interp, STAGE required) const {
    if (m_stage == required)
        return true;
    validate_stage(m_stage, "actual");
    validate_stage(required, "required");
    if (required == PLAN) {
        atcl_error_msg_impl(
            interp,
            "ERROR: The fitter is not currently in the planning stage. Run \"fit_plan_init\" to enter "
            "the planning stage.");
    } else {
        fit2_hack_warning(g_wrong_stage_notice, fit2_unit_path, __LINE__, 119900,
                          "Need user message for bad state");
        atcl_error_msg_impl(interp, "ERROR: wrong stage");
    }
    return false;
}

// Remembers the database expert's count of facade rebindings, against which ensure_stage_facade
// later compares.
void FIT2_ENV::note_stage_facade() {
    m_stage_facade_rebindings = m_db->facade_rebindings();
}

// A changed count means the facade was bound anew since note_stage_facade. If 3 was noted and the
// count is now 4 in stage PLACE, the error asks for fit_place_init to be run again.
bool FIT2_ENV::ensure_stage_facade(Tcl_Interp* interp) {
    if (m_db->facade_rebindings() == m_stage_facade_rebindings)
        return true;
    const std::string init = std::string("fit_") + stage_name(m_stage) + "_init";
    atcl_error_msg_impl(
        interp,
        ("ERROR: The report was prepared again after " + init + ", so " + init + " must run again.").c_str());
    return false;
}

const char* FIT2_ENV::stage_name(STAGE stage) const {
    return fit2_stage_name(stage);
}

const char* fit2_stage_name(FIT2_ENV::STAGE stage) {
    // A value out of range falls back to "none" instead of reading past the table.
    return is_stage(stage) ? k_stage_names[stage].name : k_stage_names[FIT2_ENV::NONE].name;
}

// Returns null for a value out of range and also for RETIME and FASTFORWARD, which have no
// upper-case name.
const char* fit2_stage_upper_name(FIT2_ENV::STAGE stage) {
    return is_stage(stage) ? k_stage_names[stage].upper_name : nullptr;
}

FIT2_ENV::STAGE FIT2_ENV::parse_stage_name(const std::string& name, bool* ok) const {
    FIT2_ASSERT(!name.empty());
    if (ok != nullptr)
        *ok = true;
    // The search starts at PLAN, so "none" is not accepted as a stage name.
    for (int stage = PLAN; stage <= FINALIZE; ++stage)
        if (name == k_stage_names[stage].name)
            return static_cast<STAGE>(stage);
    if (name == "final")
        return FINALIZE;
    // The caller picks the failure mode: with a null ok an unknown name is an internal error,
    // otherwise ok is set to false and NONE is returned.
    if (ok == nullptr)
        FIT2_INTERNAL_ERROR_VARG("Parse error: invalid stage name '%s'.", name.c_str());
    *ok = false;
    return NONE;
}

// Maps the snapshot a design is loaded from to the stage that comes next, so PLACED gives ROUTE.
// The second member of the pair is true just for FINALIZED, where the design has already been
// through the returned stage.
std::pair<FIT2_ENV::STAGE, bool> FIT2_ENV::stage_to_load(const std::string& name, bool* ok,
                                                         STAGE after_early_placed) const {
    KHD_SNAPSHOT snapshot;
    bool parsed = true;
    // With a null ok, from_string gets null as well and parsed stays true. The branch below is
    // therefore entered only when ok can be written.
    snapshot.from_string(name, ok != nullptr ? &parsed : nullptr, "FIT2");
    if (!parsed) {
        *ok = false;
        return {NONE, false};
    }
    if (ok != nullptr)
        *ok = true;
    switch (snapshot.get_enum()) {
        case KHD_SNAPSHOT::SYNTHESIZED:
            return {PLAN, false};
        case KHD_SNAPSHOT::PLANNED:
            return {PLACE, false};
        case KHD_SNAPSHOT::EARLY_PLACED:
            // The one snapshot whose next stage depends on the caller: PLACE for the ordinary
            // lookup, LATE_PLACE for the pdp one.
            return {after_early_placed, false};
        case KHD_SNAPSHOT::PLACED:
            return {ROUTE, false};
        case KHD_SNAPSHOT::ROUTED:
        case KHD_SNAPSHOT::RETIMED:
            return {FINALIZE, false};
        case KHD_SNAPSHOT::FINALIZED:
            return {FINALIZE, true};
        default:
            break;
    }
    // Reached by a name that parsed as a snapshot but has no stage to load, and treated like a
    // name that did not parse.
    if (ok == nullptr)
        FIT2_INTERNAL_ERROR_VARG("Parse error: invalid snapshot name '%s'.", name.c_str());
    *ok = false;
    return {NONE, false};
}

std::pair<FIT2_ENV::STAGE, bool> FIT2_ENV::get_stage_to_load_from_snapshot_name(const std::string& name,
                                                                                bool* ok) const {
    return stage_to_load(name, ok, PLACE);
}

std::pair<FIT2_ENV::STAGE, bool> FIT2_ENV::pdp_get_stage_to_load_from_snapshot_name(const std::string& name,
                                                                                    bool* ok) const {
    return stage_to_load(name, ok, LATE_PLACE);
}

CMP_FACADE* FIT2_ENV::get_facade() {
    return m_db->get_facade();
}

CDB_CHIP_DB_ENTRY* FIT2_ENV::get_chip_entry() {
    return kcu_get_chip_entry(get_facade());
}
