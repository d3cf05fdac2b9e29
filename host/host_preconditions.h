#pragma once

#include <tcl.h>

// What a shell command needs of the session before its body runs: one bit each.
enum HOST_NEED : unsigned {
    HOST_NEED_NOTHING = 0,
    HOST_NEED_PROJECT = 1u << 0,           // a project open
    HOST_NEED_DESIGN = 1u << 1,            // the compile's design opened or loaded
    HOST_NEED_LOADED = 1u << 2,            // the design loaded (any type)
    HOST_NEED_NOT_LIGHT = 1u << 3,         // no design loaded with -type light
    HOST_NEED_NOT_FLAT = 1u << 4,          // no design loaded with -type flat
    HOST_NEED_NO_NETLIST = 1u << 5,        // no fitter netlist alive
    HOST_NEED_NO_MOUNT = 1u << 6,          // not inside a script run with a partition mounted
    HOST_NEED_NO_SHELL_DESIGN = 1u << 7,   // no design of the shell's own: the fitter loads its own
    HOST_NEED_NO_BRIDGE_DEVICE = 1u << 8,  // no device loaded alone by bsgi_load_device
    // The checks before a commit at "routed" or later (-snapshot, else the current snapshot) need the
    // design's atoms placed.
    HOST_NEED_PLACED_FOR_ROUTED_CHECKS = 1u << 9,
    // The design the bridge is bound to has every atom placed once its configuration bits are available:
    // the listed flows map its blocks then.
    HOST_NEED_BRIDGE_DESIGN_PLACED = 1u << 10,
    // The open project's design database started (a project open without one is refused); every need
    // of the compile's design implies it.
    HOST_NEED_DATABASE = 1u << 11,
};

// The needs of the rows, as the rows name them.
namespace HOST_NEEDS {
constexpr unsigned NOTHING = HOST_NEED_NOTHING;
constexpr unsigned PROJECT_OPEN = HOST_NEED_PROJECT;
constexpr unsigned DATABASE_OPEN = HOST_NEED_PROJECT | HOST_NEED_DATABASE;
constexpr unsigned DESIGN_OPEN = DATABASE_OPEN | HOST_NEED_DESIGN;
constexpr unsigned DESIGN_LOADED = DESIGN_OPEN | HOST_NEED_LOADED;
// A loaded design of -type normal; a design not loaded passes.
constexpr unsigned NO_LIGHT_OR_FLAT_LOAD = HOST_NEED_NOT_LIGHT | HOST_NEED_NOT_FLAT;
constexpr unsigned NORMAL_LOAD = DESIGN_LOADED | NO_LIGHT_OR_FLAT_LOAD;
// Commands that make, replace or destroy the project, the design, the database or the fitter netlist.
constexpr unsigned CHANGES_SESSION = HOST_NEED_NO_MOUNT;
// Commands that change the design or the database the fitter netlist was made from.
constexpr unsigned CHANGES_DESIGN = HOST_NEED_NO_MOUNT | HOST_NEED_NO_NETLIST;
}  // namespace HOST_NEEDS

// What a command's body still uses after the Tcl it evaluates (the set-up scripts, the flow script's
// hooks, packages, traces, events, a mounted script), or'ed into a row beside its needs: such a command
// holds it while it runs. Inside any holder on the running stack, a nested call of the shell's commands
// is refused, naming the innermost holder and what it uses, unless the command's row marks it as
// allowed nested or the code evaluating inside the holder permits that one call (ATCL_NESTED_PERMIT).
enum HOST_LIFE : unsigned {
    HOST_USES_PROJECT = 1u << 24,
    HOST_USES_DESIGN = 1u << 25,
    HOST_USES_NETLIST = 1u << 26,
    // Changes nothing a running command holds: a query, or a setting read when it is used.
    HOST_NESTED_OK = 1u << 27,
};

// Creates the command with its row: its procedure checks what the command needs, right before the body,
// in the command's own call (a command renamed, aliased or imported into a namespace keeps its check).
Tcl_Command host_create_command(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc, unsigned needs,
                                ClientData data = nullptr);
// The row of a command another library creates through the Tcl layer (a package's command), by its
// procedure and client data: the command gets the check when it is created.
void host_set_command_needs(Tcl_ObjCmdProc* proc, unsigned needs, ClientData data = nullptr);

// Has the Tcl layer create the commands of the packages with the rows set for them; a command without a
// row gets one that needs nothing. Commands of Tcl, of procs and of extensions are never checked.
void host_install_preconditions();
