// fitdriver's run helpers: how the stage commands and the host evaluate the fitter netlist commands and
// the flow script's design-rule check.
#pragma once

#include <tcl.h>

#include <string>

class ATCL_ARGS;

// Evaluates "create_fitter_netlist -stage <stage>" with the options the calling command was given,
// built as a Tcl list (each value one word). True with the result reset when it succeeded; otherwise
// false with the command's texts left in the interpreter. status gets the evaluation's status.
bool fit2_run_create_fitter_netlist(Tcl_Interp* interp, const std::string& stage, const ATCL_ARGS& args,
                                    int* status);
// Commits the fitter netlist with the environment's ok flag set to success: the Tcl status; on success
// the result is 1 or 0 (success), on failure the ok flag is cleared.
int fit2_commit_result(Tcl_Interp* interp, bool success);
// Runs the flow script's design-rule check for the stage; a failing script or a result that is not a
// boolean passes.
bool fit2_run_drc(Tcl_Interp* interp, const std::string& stage);
// Runs a command of the flow script: whether it ran and its result text is "1" (the result is reset).
bool fit2_run_internal_status_tcl_cmd(Tcl_Interp* interp, const std::string& command);
bool fit2_in_fitw_mode();
