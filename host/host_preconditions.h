#pragma once

#include <tcl.h>

// What a shell command needs of the session before its body runs.
enum HOST_NEED : unsigned {
    HOST_NEED_NOTHING = 0,
    HOST_NEED_PROJECT = 1u << 0,          // a project open
    HOST_NEED_DESIGN = 1u << 1,           // the compile's design opened or loaded
    HOST_NEED_LOADED = 1u << 2,           // the design loaded (any type)
    HOST_NEED_NORMAL = 1u << 3,           // a loaded design loaded in normal mode
    HOST_NEED_NO_NETLIST = 1u << 4,       // no fitter netlist alive
    HOST_NEED_NO_MOUNT = 1u << 5,         // not inside a script run with a partition mounted
    HOST_NEED_NO_SHELL_DESIGN = 1u << 6,  // no design of the shell's own: the fitter loads its own
};

// Installs the check that runs before every command of the interpreter: a command of the table is
// refused with TCL_ERROR and the first unmet need in words; a command of the shell without a row needs
// a project open. Tcl's own commands and procs are not checked.
void host_install_preconditions(Tcl_Interp* interp);
