#pragma once

#include <tcl.h>

// Registers the host's commands (hierarchy building and the partition report) in the interpreter.
int host_register_commands(Tcl_Interp* interp);
