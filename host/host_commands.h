#pragma once

#include <tcl.h>

#include <memory>

class HDB_NAMESPACE;

// Registers the host's commands (hierarchy building, the partition report and the project commands)
// in the interpreter.
int host_register_commands(Tcl_Interp* interp);

// Makes the hierarchy the partition report reads.
void host_set_hierarchy(std::unique_ptr<HDB_NAMESPACE> top);
