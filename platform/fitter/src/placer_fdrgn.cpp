/*
 * Holds the process-wide life of the fitter engine: whether it is started, the answers that its
 * start, constraint load and bbic start give, and a record of the calls made. A successful
 * initialisation turns the engine on and a shutdown turns it off; only in between can a facade be
 * had. The bbic switch and the report counts are atomics kept apart from that record, so resetting
 * the record does not change them.
 */
#include "placer_fdrgn.h"

#include <atomic>

#include "cmp_kcu_facade.h"

namespace {
std::atomic<bool> g_bbic_active{false};
std::atomic<int> g_live{0};
std::atomic<int> g_made{0};
}  // namespace

bool fdrgn_bbic_is_active() {
    return g_bbic_active;
}

void fdrgn_set_bbic_active(bool on) {
    g_bbic_active = on;
}

FDRGN_BBIC_REPORT::FDRGN_BBIC_REPORT() {
    ++g_live;
    ++g_made;
}

FDRGN_BBIC_REPORT::~FDRGN_BBIC_REPORT() {
    --g_live;
}

int FDRGN_BBIC_REPORT::get_live_count() {
    return g_live;
}

int FDRGN_BBIC_REPORT::get_made_count() {
    return g_made;
}

namespace {
FDRGN_RECORD g_record;
bool g_initialize_result = true;
bool g_constraints_result = true;
bool g_bbic_initialize_result = true;
bool g_engine_started = false;
}  // namespace

bool fdrgn_initialize_fitter(CMP_FACADE* facade) {
    g_record.initializations.push_back(facade);
    // A failed start leaves the flag as it was, so an engine that is already running keeps
    // running.
    if (g_initialize_result)
        g_engine_started = true;
    return g_initialize_result;
}

// The process's current facade, which replaces the one the engine was started on when the compile
// framework makes a new one.
CMP_FACADE* fdrgn_get_facade() {
    return g_engine_started ? KCU_FACADE_UTIL::get_instance()->get_facade() : nullptr;
}

bool fdrgn_load_user_constraints(bool reset) {
    g_record.constraint_loads.push_back(reset);
    return g_constraints_result;
}

void fdrgn_check_and_report(bool ok, bool placement) {
    g_record.check_and_reports.emplace_back(ok, placement);
}

void fdrgn_shutdown_fitter() {
    ++g_record.shutdowns;
    g_engine_started = false;
}

bool fdrgn_bbic_initialize(int snapshot_index, bool, bool, int) {
    g_record.bbic_initializations.push_back(snapshot_index);
    return g_bbic_initialize_result;
}

void fdrgn_bbic_restore_state() {
    ++g_record.bbic_restores;
}

void fdrgn_bbic_empty_state() {
    ++g_record.bbic_empties;
}

FDRGN_RECORD fdrgn_get_record() {
    return g_record;
}

// Clears the record and makes the three results succeed again, but does not stop a started engine;
// that takes a shutdown.
void fdrgn_reset_record() {
    g_record = FDRGN_RECORD();
    fdrgn_set_results(true, true, true);
}

void fdrgn_set_results(bool initialize, bool load_constraints, bool bbic_initialize) {
    g_initialize_result = initialize;
    g_constraints_result = load_constraints;
    g_bbic_initialize_result = bbic_initialize;
}
