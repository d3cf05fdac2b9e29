// The placer's floorplan-driven region engine: the BBIC state and the scope object under which the
// report code may read the engine's BBIC results.
//
// Stand-in model: BBIC is off unless a test switches it on; the scope objects alive and ever made are
// counted. The engine's life (start, user constraints, check and report, shut down) and the BBIC state
// calls are recorded; each answers true unless a test set its result.
#pragma once

#include <utility>
#include <vector>

class CMP_FACADE;

bool fdrgn_bbic_is_active();
void fdrgn_set_bbic_active(bool on);

class FDRGN_BBIC_REPORT {
  public:
    FDRGN_BBIC_REPORT();
    ~FDRGN_BBIC_REPORT();
    FDRGN_BBIC_REPORT(const FDRGN_BBIC_REPORT&) = delete;
    FDRGN_BBIC_REPORT& operator=(const FDRGN_BBIC_REPORT&) = delete;

    static int get_live_count();
    static int get_made_count();
};

// ---- the fitter engine's life
// Starts the engine on the facade's loaded design.
bool fdrgn_initialize_fitter(CMP_FACADE* facade);
// Reads the user's placement constraints; reset asks to drop the engine's earlier settings first.
bool fdrgn_load_user_constraints(bool reset);
// Checks the netlist and writes the engine's report panels.
void fdrgn_check_and_report(bool ok, bool placement);
void fdrgn_shutdown_fitter();
// Starts BBIC for the snapshot (by index) of a load.
bool fdrgn_bbic_initialize(int snapshot_index, bool incremental, bool fastforward, int family);
void fdrgn_bbic_restore_state();
void fdrgn_bbic_empty_state();

struct FDRGN_RECORD {
    std::vector<CMP_FACADE*> initializations;
    std::vector<bool> constraint_loads;                    // reset flags
    std::vector<std::pair<bool, bool>> check_and_reports;  // ok, placement
    int shutdowns = 0;
    std::vector<int> bbic_initializations;  // snapshot indexes
    int bbic_restores = 0;
    int bbic_empties = 0;
};
FDRGN_RECORD fdrgn_get_record();
// Forgets the calls and makes every result true again.
void fdrgn_reset_record();
void fdrgn_set_results(bool initialize, bool load_constraints, bool bbic_initialize);
