// Tcl layer over the real Tcl 8.6 library: the current interpreter, package set-up, command
// registration and evaluation.
//
// Stand-in model: the host installs its interpreter with atcl_set_interpreter; packages are always
// registered statically (never loaded dynamically).
#pragma once

#include <tcl.h>

#include <string>

Tcl_Interp* atcl_get_interpreter();
void atcl_set_interpreter(Tcl_Interp* interp);

bool atcl_is_dynamically_loading();

// Starts and ends the set-up of a package: creates its namespace and provides name/version.
bool atcl_begin_package_setup(Tcl_Interp* interp, const char* package, const char* version);
bool atcl_end_package_setup(Tcl_Interp* interp, const char* package, const char* version);
bool atcl_unregister_package(Tcl_Interp* interp, const char* package);
bool atcl_package_exists(Tcl_Interp* interp, const char* package);

// Registers an object command in the current interpreter; false without one.
bool atcl_register_command(const char* name, Tcl_ObjCmdProc* proc, ClientData data = nullptr);

// Evaluates a script in the current interpreter; the interpreter's result is copied to result.
int atcl_tcl_eval(const std::string& script, std::string* result = nullptr);
