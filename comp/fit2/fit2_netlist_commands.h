// The life of the fitter netlist: the common shut-down of the fitter environment.
#pragma once

// Shuts the fitter engine down, unloads the expert and destroys the environment, which must exist.
void fit2_shutdown_fitter_environment();

struct Tcl_Interp;
// Whether a project with an active revision is open; otherwise the refusal text is set on interp.
bool fit2_project_is_open(Tcl_Interp* interp);
