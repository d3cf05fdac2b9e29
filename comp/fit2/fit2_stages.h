// What the stage commands share: the placement checks, the intermediate snapshot, the compile-stage
// bookkeeping, the report reload and the start of an init command.
#pragma once

#include <tcl.h>

#include <string>

#include "fit2_env_sys.h"

class ATCL_ARGS;

// Whether the periphery planner placed every periphery atom; otherwise the debug line and, with report,
// the text on interp.
bool fit2_check_all_periph_atoms_placed(Tcl_Interp* interp, bool report);
// Whether every atom of the environment's chip netlist (black-box partitions included) that needs a
// site has one; otherwise the debug line with the count and, with report, the text on interp.
bool fit2_check_all_atoms_placed(Tcl_Interp* interp, bool report);
// The engine's intermediate snapshot; false (skip the commit) leaves the result 1 on interp.
bool fit2_write_intermediate_snapshot(Tcl_Interp* interp);
void fit2_clean_up_early_placed_snapshot(FIT2_ENV* env);
void fit2_delete_partition_fib_assignments();

// Has the report viewer reload the fitter's report.
void fit2_reload_report();
// Begins the compile stage on the environment's facade, first ending unsuccessfully a fitter stage a
// failed command left open.
void fit2_begin_compile_stage(FIT2_ENV& env, const char* stage);
// Ends the compile stage only when the facade is in it.
void fit2_end_compile_stage(FIT2_ENV& env, const char* stage, bool success);

// The start of an init command: opens the stage's split message report and creates the fitter netlist
// for the stage. The environment, or null with the creation's status in status.
FIT2_ENV* fit2_create_stage_netlist(Tcl_Interp* interp, const char* stage, const ATCL_ARGS& args,
                                    int* status);

// The place fix-up route loop of a recompile: whether its last iteration succeeded.
bool fit2_run_place_fixup_route(Tcl_Interp* interp);
