// compileutil's Tcl package "::korvane::kcu" with its command kcu_report_framework, and the runner
// of Tcl options given to a compiler executable.
#pragma once

#include <tcl.h>

#include <list>
#include <string>

class KCU_FRAMEWORK;
struct ATCL_CMD_DEFINITION;

// Arguments of kcu_report_framework.
enum KCU_AUTO_ARGUMENT_ENUM : int {
    KCU_AUTO_ARGUMENT_H = 1,
    KCU_AUTO_ARGUMENT_HELP = 2,
    KCU_AUTO_ARGUMENT_LONG_HELP = 3,
    KCU_AUTO_ARGUMENT_APP_NAME = 4,
    KCU_AUTO_ARGUMENT_COMMIT = 5,
    KCU_AUTO_ARGUMENT_PREPARE = 6,
    KCU_AUTO_ARGUMENT_STATUS = 7,
    KCU_AUTO_ARGUMENT_NONE = 8,
};

// The name of an argument value (1 to 7).
const char* kcu_auto_argument_enum_to_name(int value);
// The value of a full name or of a prefix that identifies one argument; 8 for an empty or missing
// name, 0 for any other text.
int kcu_auto_argument_name_to_enum(const char* name);
// The command definition, made on first use.
const ATCL_CMD_DEFINITION& kcu_report_framework_definition();
// Frees the name tables and the command definition (rebuilt on next use).
void kcu_auto_argument_free_tables();

extern "C" int Kcu_Init(Tcl_Interp* interp);
extern "C" int Kcu_Unload(Tcl_Interp* interp, int flags);
int kcu_kcu_register_tcl();
void kcu_kcu_unregister_tcl();
int kcu_report_framework(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

// Runs a Tcl option given to the executable against its project; true when it ran and succeeded.
bool kcu_run_tcl_option(KCU_FRAMEWORK* framework, const char* option, const std::list<std::string>* arguments,
                        bool flag);
// Points the message report of a Tcl run at the revision's report file.
void kcu_do_set_up_kmsg_for_tcl_mode(KCU_FRAMEWORK* framework);
