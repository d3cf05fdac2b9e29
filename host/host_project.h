#pragma once

#include <tcl.h>

// Registers the project commands: project_open, project_close, project_report and
// hierarchy_from_project.
int host_register_project_commands(Tcl_Interp* interp);
