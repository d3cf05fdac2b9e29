// The command table of "::korvane::fitter": each command's options, its argument resolver, prefix table
// and argument processor, the cache of built commands and the handler frame.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>

#include "core_atcl.h"
#include "core_ktl.h"
#include "fit2_tcl_sys.h"

// Option sets as bit masks, one bit per FIT2_AUTO_ARGUMENT_ENUM value.
namespace FIT2_OPT {
constexpr uint32_t bit(FIT2_AUTO_ARGUMENT_ENUM value) {
    return uint32_t{1} << value;
}
constexpr uint32_t cmd_str = bit(FIT2_AUTO_ARGUMENT_CMD_STR);
constexpr uint32_t command = bit(FIT2_AUTO_ARGUMENT_COMMAND);
constexpr uint32_t continue_flow = bit(FIT2_AUTO_ARGUMENT_CONTINUE_FLOW);
constexpr uint32_t count_errors = bit(FIT2_AUTO_ARGUMENT_COUNT_ERRORS);
constexpr uint32_t do_prefit_flow = bit(FIT2_AUTO_ARGUMENT_DO_PREFIT_FLOW);
constexpr uint32_t eco = bit(FIT2_AUTO_ARGUMENT_ECO);
constexpr uint32_t fail = bit(FIT2_AUTO_ARGUMENT_FAIL);
constexpr uint32_t family = bit(FIT2_AUTO_ARGUMENT_FAMILY);
constexpr uint32_t fitter_incremental_op = bit(FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP);
constexpr uint32_t force_commit = bit(FIT2_AUTO_ARGUMENT_FORCE_COMMIT);
constexpr uint32_t part = bit(FIT2_AUTO_ARGUMENT_PART);
constexpr uint32_t pdp_mode = bit(FIT2_AUTO_ARGUMENT_PDP_MODE);
constexpr uint32_t post_place = bit(FIT2_AUTO_ARGUMENT_POST_PLACE);
constexpr uint32_t post_route = bit(FIT2_AUTO_ARGUMENT_POST_ROUTE);
constexpr uint32_t khd = bit(FIT2_AUTO_ARGUMENT_KHD);
constexpr uint32_t read_settings_files = bit(FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES);
constexpr uint32_t recompile = bit(FIT2_AUTO_ARGUMENT_RECOMPILE);
constexpr uint32_t seed = bit(FIT2_AUTO_ARGUMENT_SEED);
constexpr uint32_t snapshot = bit(FIT2_AUTO_ARGUMENT_SNAPSHOT);
constexpr uint32_t stage = bit(FIT2_AUTO_ARGUMENT_STAGE);
constexpr uint32_t write_settings_files = bit(FIT2_AUTO_ARGUMENT_WRITE_SETTINGS_FILES);

// The options of a stage's initialisation and of the stage commands that forward to it.
constexpr uint32_t stage_flags = fitter_incremental_op | force_commit | recompile;
constexpr uint32_t stage_values = eco | read_settings_files | snapshot;
constexpr uint32_t stage_init = stage_values | stage_flags | count_errors;
}  // namespace FIT2_OPT

// X(command, options, options that must be given), in the order of the package's command table.
#define FIT2_TCL_COMMANDS(X)                                                                                \
    X(create_fitter_netlist,                                                                                \
      FIT2_OPT::eco | FIT2_OPT::part | FIT2_OPT::post_route | FIT2_OPT::read_settings_files |               \
          FIT2_OPT::seed | FIT2_OPT::snapshot | FIT2_OPT::stage | FIT2_OPT::fitter_incremental_op |         \
          FIT2_OPT::pdp_mode | FIT2_OPT::recompile,                                                         \
      0)                                                                                                    \
    X(commit_fitter_netlist, FIT2_OPT::write_settings_files | FIT2_OPT::do_prefit_flow | FIT2_OPT::khd, 0)  \
    X(write_fitter_report, FIT2_OPT::continue_flow, 0)                                                      \
    X(delete_fitter_netlist, 0, 0)                                                                          \
    X(fit_plan,                                                                                             \
      FIT2_OPT::stage_values | FIT2_OPT::stage_flags | FIT2_OPT::part | FIT2_OPT::post_route |              \
          FIT2_OPT::seed,                                                                                   \
      0)                                                                                                    \
    X(fit_drafton_init,                                                                                     \
      FIT2_OPT::stage_values | FIT2_OPT::part | FIT2_OPT::post_route | FIT2_OPT::seed |                     \
          FIT2_OPT::fitter_incremental_op | FIT2_OPT::pdp_mode | FIT2_OPT::recompile,                       \
      0)                                                                                                    \
    X(fit_in_plan_stage, 0, 0)                                                                              \
    X(fit_in_place_stage, 0, 0)                                                                             \
    X(fit_place, FIT2_OPT::stage_values | FIT2_OPT::stage_flags | FIT2_OPT::post_place, 0)                  \
    X(fit_bsyn_unit, FIT2_OPT::cmd_str, FIT2_OPT::cmd_str)                                                  \
    X(fit_global_route, FIT2_OPT::stage_values | FIT2_OPT::stage_flags, 0)                                  \
    X(fit_route, FIT2_OPT::stage_values | FIT2_OPT::stage_flags | FIT2_OPT::post_route, 0)                  \
    X(fit_retime, FIT2_OPT::stage_values | FIT2_OPT::stage_flags, 0)                                        \
    X(fit_fastforward, FIT2_OPT::stage_values | FIT2_OPT::stage_flags, 0)                                   \
    X(fit_finalize, FIT2_OPT::stage_values | FIT2_OPT::stage_flags, 0)                                      \
    X(fit_place_init, FIT2_OPT::stage_init, 0)                                                              \
    X(fit_place_commit, FIT2_OPT::fail | FIT2_OPT::force_commit, 0)                                         \
    X(fit_global_route_init, FIT2_OPT::stage_init, 0)                                                       \
    X(fit_route_init, FIT2_OPT::stage_init | FIT2_OPT::post_route, 0)                                       \
    X(fit_global_route_commit, FIT2_OPT::fail, 0)                                                           \
    X(fit_route_commit, FIT2_OPT::fail | FIT2_OPT::force_commit, 0)                                         \
    X(fit_retime_init, FIT2_OPT::stage_init, 0)                                                             \
    X(fit_retime_commit, FIT2_OPT::fail | FIT2_OPT::force_commit, 0)                                        \
    X(fit_fastforward_init, FIT2_OPT::stage_init, 0)                                                        \
    X(fit_fastforward_commit, FIT2_OPT::fail, 0)                                                            \
    X(fit_finalize_init, FIT2_OPT::stage_init, 0)                                                           \
    X(fit_finalize_commit, FIT2_OPT::fail, 0)                                                               \
    X(fit_place_auto, FIT2_OPT::post_place, 0)                                                              \
    X(fit_global_route_auto, 0, 0)                                                                          \
    X(fit_route_auto, 0, 0)                                                                                 \
    X(fit_retime_auto, 0, 0)                                                                                \
    X(fit_fastforward_auto, 0, 0)                                                                           \
    X(fit_finalize_auto, 0, 0)                                                                              \
    X(fit_is_28nm, 0, 0)                                                                                    \
    X(fit_process_regtest_mode, 0, 0)                                                                       \
    X(fitter_netlist_exists, 0, 0)                                                                          \
    X(fit2_gui_cmd, FIT2_OPT::command, FIT2_OPT::command)                                                   \
    X(fit_supports_tcl_fitter_flow,                                                                         \
      FIT2_OPT::family | FIT2_OPT::part | FIT2_OPT::read_settings_files | FIT2_OPT::seed, FIT2_OPT::family) \
    X(import_fitter_constraints, 0, 0)                                                                      \
    X(write_per_stage_report, FIT2_OPT::stage, 0)                                                           \
    X(is_veltra_retimer_enabled_in_fitter_flow, 0, 0)                                                       \
    X(full_fit_init, 0, 0)                                                                                  \
    X(full_fit_uninit, 0, 0)

// The commands by their place in the table.
enum FIT2_TCL_COMMAND : int {
#define FIT2_X(command, options, required) FIT2_TCL_COMMAND_##command,
    FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X
        FIT2_TCL_COMMAND_COUNT
};

using FIT2_NAME_TABLE = KTL_HASH_LITE<std::string, int>;

// The 24 exact option names and their values.
const FIT2_NAME_TABLE& fit2_auto_argument_table();
// The command's definition, as core_atcl reads it.
const ATCL_CMD_DEFINITION& fit2_atcl_cmd_definition(FIT2_TCL_COMMAND command);
// One slot per command: null until the command first runs, then its ATCL_CMD, owned here.
ATCL_CMD** fit2_atcl_cmd_cache();

// Per command: the resolver of an option word (without its dash), the table of its unique proper
// prefixes, and the argument processor its handler calls first.
#define FIT2_X(command, options, required)                       \
    int fit2_##command##_argument_enum(const char* word);        \
    const FIT2_NAME_TABLE& fit2_##command##_argument_prefixes(); \
    int fit2_process_##command##_args(ATCL_ARGS* args, bool* handled, int objc, Tcl_Obj* const objv[]);
FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X

// The handlers, one per command.
#define FIT2_X(command, options, required) \
    int fit2_tcl_##command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X

// The error count of the default message report, taken before a command's body runs.
int fit2_error_mark();
// A TCL_ERROR that left the interpreter's result empty gets the newest error message posted since the
// mark, or else a text naming the command; gives status.
int fit2_error_text(int status, int mark, Tcl_Obj* const objv[]);

// The frame of every handler: processes the arguments with a cleared handled flag and runs the body only
// when that gave 0 and left the flag clear; otherwise the processing status is the result. A failed body
// never answers an empty text.
using FIT2_PROCESS_ARGS = int (*)(ATCL_ARGS* args, bool* handled, int objc, Tcl_Obj* const objv[]);
template <class BODY>
int fit2_handler_frame(FIT2_PROCESS_ARGS process, int objc, Tcl_Obj* const objv[], BODY body) {
    ATCL_ARGS args;
    bool handled = false;
    const int status = process(&args, &handled, objc, objv);
    if (status != 0 || handled)
        return status;
    const int mark = fit2_error_mark();
    return fit2_error_text(body(args), mark, objv);
}
