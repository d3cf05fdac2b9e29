// Tcl layer over the real Tcl 8.6 library: the current interpreter, package set-up, command
// registration and evaluation.
//
// Stand-in model: the host installs its interpreter with atcl_set_interpreter; packages are registered
// statically unless the host says it loads them dynamically (atcl_set_dynamically_loading). Static
// packages declared before the host installs its interpreter are kept and handed to Tcl
// (Tcl_StaticPackage) when it does.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

Tcl_Interp* atcl_get_interpreter();
void atcl_set_interpreter(Tcl_Interp* interp);

bool atcl_is_dynamically_loading();
// Whether the host loads packages itself (false unless set).
void atcl_set_dynamically_loading(bool on);
// Wraps the interpreter's "load" so that gen_is_atcl_load answers true while it runs (done for the
// installed interpreter; a second call changes nothing).
void atcl_watch_load_command(Tcl_Interp* interp);
// Makes and installs an interpreter for a program without host (tests, tools) unless one is installed.
Tcl_Interp* atcl_ensure_interpreter();
// Declares a static package (at once when an interpreter is installed, else when one is).
void atcl_static_package(const char* name, Tcl_PackageInitProc* init, Tcl_PackageInitProc* safe_init);
// The names of every static package declared so far, one entry per declaration, in order.
std::vector<std::string> atcl_static_package_declarations();
void atcl_apply_static_packages(Tcl_Interp* interp);

// Starts and ends the set-up of a package: creates its namespace and provides name/version.
bool atcl_begin_package_setup(Tcl_Interp* interp, const char* package, const char* version);
bool atcl_end_package_setup(Tcl_Interp* interp, const char* package, const char* version);
// Removes the package's namespace, the commands registered during its set-up and its provision.
bool atcl_unregister_package(Tcl_Interp* interp, const char* package);
bool atcl_package_exists(Tcl_Interp* interp, const char* package);
// The same on the current interpreter; library and prefix are the package's (unused here). Begin
// creates the namespace unless the set-up is for unloading; end provides the package begun (not when
// unloading).
bool atcl_begin_package_setup(const char* package, const char* version, const char* library,
                              const char* prefix, bool unloading);
bool atcl_end_package_setup();

// Registers an object command in the current interpreter; false without one.
bool atcl_register_command(const char* name, Tcl_ObjCmdProc* proc, ClientData data = nullptr);
// What creates the commands registered through this layer: Tcl_CreateObjCommand unless the host sets
// its own (which may wrap the procedure); null sets Tcl_CreateObjCommand back.
using ATCL_COMMAND_CREATOR = Tcl_Command (*)(Tcl_Interp* interp, const char* name, Tcl_ObjCmdProc* proc,
                                             ClientData data);
void atcl_set_command_creator(ATCL_COMMAND_CREATOR creator);

// Evaluates a script in the current interpreter; the interpreter's result is copied to result.
int atcl_tcl_eval(const std::string& script, std::string* result = nullptr);
// Evaluates the script file as Tcl's own evaluation of a file does ("info script" names it meanwhile, an
// error names its file and line, a "return" ends it), but reads it once through the input routine, so a
// FIFO, folder or device is never waited on: TCL_ERROR, with why in *refusal when given, when it cannot
// be read (nothing is evaluated).
int atcl_eval_file(Tcl_Interp* interp, const std::string& path, std::string* refusal = nullptr);

// "package require" of the package in the interpreter; false when it cannot be provided.
bool atcl_require_tcl_package(Tcl_Interp* interp, const char* package);
// Runs a command of the host's scripts: its integer result, or default_value when it fails or gives no
// integer.
int atcl_run_internal_tcl_cmd_get_int_result(Tcl_Interp* interp, const char* command, int default_value);
// Runs a command of the host's scripts; the flag puts the interpreter's earlier result back afterwards,
// otherwise the result is the command's.
int atcl_run_internal_tcl_cmd(Tcl_Interp* interp, const char* command, bool restore_result);

// Whether the host runs as a shell speaking to the GUI (off unless the host sets it).
bool atcl_is_ipc_sh_mode();
void atcl_set_ipc_sh_mode(bool on);

// A user error: the text becomes the interpreter's result (nothing without an interpreter).
void atcl_error_msg_impl(Tcl_Interp* interp, const char* text);

// A command table: each entry is registered in the current interpreter; false when one was not.
struct ATCL_CALLBACK {
    const char* name;
    Tcl_ObjCmdProc* proc;
};
bool atcl_register_callbacks(const ATCL_CALLBACK* table, size_t count);

// ---- command arguments ----
// Argument values 1 to 3 of every command are the help switches "h", "help" and "long_help".
enum ATCL_ARG_HELP : int { ATCL_ARG_HELP_SHORT = 1, ATCL_ARG_HELP = 2, ATCL_ARG_HELP_LONG = 3 };
enum ATCL_ARG_KIND : int { ATCL_ARG_SWITCH = 0, ATCL_ARG_VALUE = 1 };

// A positional argument is a value given without a name, filled in definition order.
struct ATCL_ARG_DEFINITION {
    int value;
    ATCL_ARG_KIND kind;
    bool required;
    bool positional = false;
};

// A command's arguments: names to values and back (the command's own lookup, which resolves
// prefixes), the arguments it takes, and pairs of arguments shown as alternatives in its usage.
struct ATCL_CMD_DEFINITION {
    const char* package_short_name;
    const char* command_name;
    const char* (*value_to_name)(int value);
    int (*name_to_value)(const char* name);
    std::vector<ATCL_ARG_DEFINITION> arguments;
    std::vector<std::pair<int, int>> pairs;
    const char* help;
};

// A command built once from its definition and kept for every later call.
class ATCL_CMD {
  public:
    explicit ATCL_CMD(const ATCL_CMD_DEFINITION& definition) : m_definition(definition) {}
    const ATCL_CMD_DEFINITION& get_definition() const { return m_definition; }

  private:
    ATCL_CMD_DEFINITION m_definition;
};

class ATCL_ARGS {
  public:
    ATCL_ARGS() = default;
    ~ATCL_ARGS();
    ATCL_ARGS(const ATCL_ARGS&) = delete;
    ATCL_ARGS& operator=(const ATCL_ARGS&) = delete;

    // Reads words 1.. as "-name" (with the next word as value for a value argument). A help switch
    // answers the call: the usage becomes the result, TCL_OK, is_answered. An unknown name, a word
    // without "-", a missing value or a missing required argument: an "ERROR: ..." result, TCL_ERROR.
    int process_tcl_command_arguments(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                      const ATCL_CMD_DEFINITION& definition);
    // The same on the current interpreter; a help switch sets *handled (cleared otherwise). Words
    // without "-" fill the positional arguments in order.
    int process_tcl_command_arguments(ATCL_CMD* cmd, bool* handled, int objc, Tcl_Obj* const objv[]);
    bool is_answered() const { return m_answered; }
    bool option_exists(int value) const;
    // "" for a switch or an argument not given.
    std::string get_option_value(int value) const;
    // The value of a named argument; null when it was not given.
    const char* get_one_arg_option(int value) const;
    Tcl_Obj* get_tcl_obj_one_arg_option(int value) const;
    // Whether a switch was given.
    bool get_no_arg_option(int value) const { return option_exists(value); }
    // The positional argument of that index; null when there is none.
    Tcl_Obj* get_tcl_obj_one_arg_pos_option(int index) const;

  private:
    void clear();
    int parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const ATCL_CMD_DEFINITION& definition);

    std::map<int, std::string> m_values;
    std::map<int, Tcl_Obj*> m_objects;  // values given, each holding a reference
    std::vector<Tcl_Obj*> m_positional;
    bool m_answered = false;
};
