// The fitter's Tcl package "::korvane::fitter": its entry points and the option vocabulary of its
// commands.
#pragma once

#include <tcl.h>

#include <cstdint>

// Option names of the fitter commands. 0 is a word that is no option of the command, 25 an empty or
// missing word.
enum FIT2_AUTO_ARGUMENT_ENUM : int32_t {
    FIT2_AUTO_ARGUMENT_NONE = 0,
    FIT2_AUTO_ARGUMENT_H = 1,
    FIT2_AUTO_ARGUMENT_HELP = 2,
    FIT2_AUTO_ARGUMENT_LONG_HELP = 3,
    FIT2_AUTO_ARGUMENT_CMD_STR = 4,
    FIT2_AUTO_ARGUMENT_COMMAND = 5,
    FIT2_AUTO_ARGUMENT_CONTINUE_FLOW = 6,
    FIT2_AUTO_ARGUMENT_COUNT_ERRORS = 7,
    FIT2_AUTO_ARGUMENT_DO_PREFIT_FLOW = 8,
    FIT2_AUTO_ARGUMENT_ECO = 9,
    FIT2_AUTO_ARGUMENT_FAIL = 10,
    FIT2_AUTO_ARGUMENT_FAMILY = 11,
    FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP = 12,
    FIT2_AUTO_ARGUMENT_FORCE_COMMIT = 13,
    FIT2_AUTO_ARGUMENT_PART = 14,
    FIT2_AUTO_ARGUMENT_PDP_MODE = 15,
    FIT2_AUTO_ARGUMENT_POST_PLACE = 16,
    FIT2_AUTO_ARGUMENT_POST_ROUTE = 17,
    FIT2_AUTO_ARGUMENT_KHD = 18,
    FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES = 19,
    FIT2_AUTO_ARGUMENT_RECOMPILE = 20,
    FIT2_AUTO_ARGUMENT_SEED = 21,
    FIT2_AUTO_ARGUMENT_SNAPSHOT = 22,
    FIT2_AUTO_ARGUMENT_STAGE = 23,
    FIT2_AUTO_ARGUMENT_WRITE_SETTINGS_FILES = 24,
    FIT2_AUTO_ARGUMENT_EMPTY = 25,
};

// The option name of 1 to 24, without its dash; any other value is an internal error.
const char* fit2_auto_argument_name(int value);

// The handler of the fitter command of that name; null for a name that is none.
Tcl_ObjCmdProc* fit2_tcl_handler(const char* name);

extern "C" {
// The initialisation procedure of the static package "Fitter": registers the package; 0.
int Fitter_Init(Tcl_Interp* interp);
// Unregisters the package; 0.
int Fitter_Unload(Tcl_Interp* interp, int flags);
// Registers "::korvane::fitter" 1.0 with its commands in core_atcl's interpreter; the result of
// providing the package.
int fit2_fitter_register_tcl();
void fit2_fitter_unregister_tcl();
}
