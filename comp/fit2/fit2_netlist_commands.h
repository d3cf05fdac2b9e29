// The life of the fitter netlist: the common shut-down of the fitter environment and the stage a creation
// loads.
#pragma once

#include <string>
#include <utility>

#include "fit2_env_sys.h"

// Shuts the fitter engine down, unloads the expert and destroys the environment, which must exist.
void fit2_shutdown_fitter_environment();

struct Tcl_Interp;
// Whether the environment holds a netlist of a stage; one whose first creation was refused holds none,
// and the text saying so is set on interp.
bool fit2_env_has_netlist(Tcl_Interp* interp, const FIT2_ENV& env);
// delete_fitter_netlist's work on an existing environment, keeping interp's result.
void fit2_delete_fitter_netlist(Tcl_Interp* interp);
// Whether a project with an active revision is open; otherwise the refusal text is set on interp.
bool fit2_project_is_open(Tcl_Interp* interp);

// The options of create_fitter_netlist, read before anything is loaded.
struct FIT2_CREATE_OPTIONS {
    FIT2_ENV::STAGE stage = FIT2_ENV::PLAN;
    std::string part;
    bool has_seed = false;
    unsigned seed = 0;
    bool read_settings_files = false;
    std::string snapshot;
    bool incremental = false;
    bool pdp_mode = false;
};

// The stage to load and the incremental flag for a creation whose environment came from previous;
// false with the text on interp for a snapshot that does not name one or names one before the
// environment's stage.
bool fit2_choose_stage_to_load(Tcl_Interp* interp, const FIT2_ENV& env, FIT2_ENV::STAGE previous,
                               const FIT2_CREATE_OPTIONS& options, std::pair<FIT2_ENV::STAGE, bool>* load);
