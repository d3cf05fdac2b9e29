// Executable layer: the framework base of the compiler executables, the command line, the GUI's IPC
// modes and the progress-bar name.
//
// Stand-in model: the IPC modes, the progress-bar name and the command line are process-wide values
// set by the host (kexe_set_ipc_mode, kexe_set_command_line). KEXE_FRAMEWORK declares the executables'
// framework operations in slot order; the base implements only parallel_publicly_supported (true).
// Option tables are arrays of KEXE_OPTION_DEFINITION rows ended by an all-zero row; kexe_parse_options
// walks a command line over such tables and calls the handlers of the options it finds.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CMP_FACADE;
class KEXE_FRAMEWORK;

class KEXE_FRAMEWORK {
  public:
    KEXE_FRAMEWORK() = default;
    KEXE_FRAMEWORK(const KEXE_FRAMEWORK&) = delete;
    KEXE_FRAMEWORK& operator=(const KEXE_FRAMEWORK&) = delete;

    virtual ~KEXE_FRAMEWORK();
    virtual const char* get_exe_name() const = 0;
    virtual const char* get_app_name() const = 0;
    virtual const char* get_dbg_name() const = 0;
    // Null-terminated list of usage texts.
    virtual const char* const* get_usages() const = 0;
    virtual bool allows_tcl() const = 0;
    virtual bool process_file_argument(const char* text) = 0;
    virtual bool hook1() = 0;

    virtual bool is_tcl_mode() const = 0;
    virtual void set_tcl_mode() = 0;
    virtual bool create_facade() = 0;
    virtual bool hook2() = 0;
    virtual void initialize_usagecast() = 0;
    virtual bool hook3() = 0;
    virtual void hook4() = 0;
    virtual void hook5() = 0;
    virtual void cleanup_usagecast() = 0;
    virtual bool release_databases() = 0;

    virtual bool parallel_publicly_supported() const;
    virtual bool parallel_begin() = 0;
    virtual void parallel_end() = 0;
    virtual bool is_grunt_mode() const = 0;
    virtual void set_grunt_mode() = 0;
    virtual const char* get_short_app_name() const = 0;
};

// The process's command line as the host received it; null when none was recorded.
const char* kexe_get_command_line();
// Whether an error was posted in this run (core_msg's error count).
bool kexe_found_errors();
void kexe_set_command_line(const std::string& text);

// IPC modes: text status lines, or their JSON form.
bool kexe_is_ipc_mode();
bool kexe_is_ipc_json_mode();
void kexe_set_ipc_mode(bool text_mode, bool json_mode);

// The progress-bar name the GUI shows; empty when none.
const std::string& kexe_ipc_progress_bar_name();
void kexe_set_ipc_progress_bar_name(const std::string& name);

// One row of a command-line option table: thirteen pointer-sized fields. Argument kinds:
// 0 and 1 take no argument; 3 takes an optional argument attached with "=" ("--name=value");
// 4 takes an optional argument attached with "=" or given as the next word when that does not begin
// with "-". An option given without its optional argument reaches its handler with null.
using KEXE_OPTION_HANDLER = bool (*)(void* context, const char* argument);

struct KEXE_OPTION_DEFINITION {
    intptr_t short_name;  // the single letter, 0 for none
    const char* long_name;
    const void* reserved1;
    const void* reserved2;
    const char* placeholder;  // the argument's name in the help
    intptr_t argument_kind;
    intptr_t hidden;
    KEXE_OPTION_HANDLER handler;
    const char* option_id;
    const char* help_file;
    const void* reserved3;
    const void* reserved4;
    const void* reserved5;
};

// Whether the row is the all-zero row that ends a table.
bool kexe_is_end_of_options(const KEXE_OPTION_DEFINITION& row);

// Parses argv[1..argc) over the tables: "--long", "--long=value" and "-x" name a row of any table
// (long names compare exactly; the first row found wins); each is dispatched to the row's handler
// with the context. Words that name no row (and words that do not begin with "-") are appended to
// the rest in order. False as soon as a handler refuses its option; the rest then holds what came
// before it.
bool kexe_parse_options(int argc, const char* const* argv,
                        const std::vector<const KEXE_OPTION_DEFINITION*>& tables, void* context,
                        std::vector<std::string>* rest);

// Tcl options: a text ending in ".tcl" is a script file run against the project (type 1); any other
// text is a command (type 0).
enum KEXE_SCRIPT_TYPE : int { KEXE_SCRIPT_TYPE_COMMAND = 0, KEXE_SCRIPT_TYPE_PROJECT_SCRIPT = 1 };
KEXE_SCRIPT_TYPE kexe_get_script_type(const char* option);
// Runs the option in the current interpreter (made when the program has none) with ::argv holding the
// arguments: a script file is sourced, a command evaluated. True when it returned TCL_OK; the flag is
// the caller's (unused).
bool kexe_run_tcl_option(KEXE_FRAMEWORK* framework, const char* option,
                         const std::list<std::string>* arguments, bool flag);
// Evaluates the text in the host's interpreter (made when the program has none); the Tcl status
// (TCL_OK, TCL_ERROR, ...), TCL_ERROR without an interpreter.
int kexe_evaluate_tcl_command(const std::string& command);
// Applies the INI file of the current project's folder (cfg_read_project_ini_file).
void kexe_apply_ini_vars();
