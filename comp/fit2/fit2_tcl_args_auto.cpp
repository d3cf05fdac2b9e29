// The package "::korvane::fitter": its entry points, its command table and the argument tables of its
// commands (option vocabulary, per-command definitions, resolvers, prefix tables and processors).
#include "fit2_tcl_args_auto.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core_mem.h"
#include "core_msg.h"
#include "fit2_assert.h"

namespace {

// Registration and unregistration both name the package by this pair, so a change here reaches
// both.
constexpr const char* k_package = "::korvane::fitter";
constexpr const char* k_version = "1.0";

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

// The option vocabulary: whether an option takes a value and whether it is given without a name are
// the same in every command that has it.
struct FIT2_ARGUMENT {
    // A null name marks entry 0, a placeholder; loops over the table therefore start at 1.
    const char* name;
    bool takes_value;
    bool positional;
};

// Indexed by FIT2_AUTO_ARGUMENT_ENUM value, so the rows must stay in the order of that enum. The
// array size rejects a surplus row at compile time, but a missing one would only leave a null name
// at the end.
constexpr FIT2_ARGUMENT k_arguments[FIT2_AUTO_ARGUMENT_EMPTY] = {
    {nullptr, false, false},
    {"h", false, false},
    {"help", false, false},
    {"long_help", false, false},
    {"cmd_str", true, true},
    {"command", true, true},
    {"continue_flow", false, false},
    {"count_errors", false, false},
    {"do_prefit_flow", false, false},
    {"eco", true, false},
    {"fail", false, false},
    {"family", true, false},
    {"fitter_incremental_op", false, false},
    {"force_commit", false, false},
    {"part", true, false},
    {"pdp_mode", false, false},
    {"post_place", true, false},
    {"post_route", true, false},
    {"khd", false, false},
    {"read_settings_files", true, false},
    {"recompile", false, false},
    {"seed", true, false},
    {"snapshot", true, false},
    {"stage", true, false},
    {"write_settings_files", true, false},
};

// No row of the command table lists these three; named_options() adds them, so each command's
// resolver recognises them.
constexpr uint32_t k_help_options = FIT2_OPT::bit(FIT2_AUTO_ARGUMENT_H) |
                                    FIT2_OPT::bit(FIT2_AUTO_ARGUMENT_HELP) |
                                    FIT2_OPT::bit(FIT2_AUTO_ARGUMENT_LONG_HELP);

// Collects the options given without a name. With cmd_str at index 4 and command at index 5 the
// mask is 0x30.
constexpr uint32_t positional_options() {
    uint32_t mask = 0;
    for (int value = 1; value < FIT2_AUTO_ARGUMENT_EMPTY; ++value)
        if (k_arguments[value].positional)
            mask |= uint32_t{1} << value;
    return mask;
}

// One row per command, built from FIT2_TCL_COMMANDS, so a row's index equals its FIT2_TCL_COMMAND
// value.
struct FIT2_COMMAND_ROW {
    const char* name;
    uint32_t options;
    // Meant as a subset of options: the definition builder looks at a required bit only for an
    // option the command has.
    uint32_t required;
    int (*resolver)(const char*);
    Tcl_ObjCmdProc* handler;
};

const FIT2_COMMAND_ROW k_commands[] = {
#define FIT2_X(command, options, required) \
    {#command, options, required, fit2_##command##_argument_enum, fit2_tcl_##command},
    FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X
};
// Adding or removing a command in FIT2_TCL_COMMANDS means changing the literal 43 as well, or the
// build stops here.
static_assert(std::size(k_commands) == FIT2_TCL_COMMAND_COUNT && FIT2_TCL_COMMAND_COUNT == 43);

const ATCL_CALLBACK k_callbacks[] = {
#define FIT2_X(command, options, required) {#command, fit2_tcl_##command},
    FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X
};

constexpr uint32_t k_positional_options = positional_options();

// The option masks again, as a constexpr array of their own, because k_commands is only const and
// named_options() is constexpr.
constexpr uint32_t k_command_options[] = {
#define FIT2_X(command, options, required) (options),
    FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X
};

// The names a command accepts with a dash: the help switches and its named options.
constexpr uint32_t named_options(FIT2_TCL_COMMAND command) {
    // Positional options are masked out, so their names do not resolve as dashed words:
    // fit_bsyn_unit, whose only option is cmd_str, accepts just the help switches.
    return k_help_options | (k_command_options[command] & ~k_positional_options);
}

// Every proper prefix of a name of the set that is no name of the set and starts exactly one of them.
FIT2_NAME_TABLE build_prefix_table(uint32_t names) {
    // words and values run in parallel: values[i] is the enum value of words[i].
    std::vector<std::string> words;
    std::vector<int> values;
    for (int value = 1; value < FIT2_AUTO_ARGUMENT_EMPTY; ++value)
        if (names & (uint32_t{1} << value)) {
            words.push_back(k_arguments[value].name);
            values.push_back(value);
        }
    FIT2_NAME_TABLE prefixes;
    // For fit_place_commit the names are h, help, long_help, fail and force_commit. "f" starts two
    // of them and is dropped, "fa" gives fail and "fo" gives force_commit; "h" is itself a name
    // and is left to the exact lookup, while "he" gives help.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t length = 1; length < words[i].size(); ++length) {
            const std::string prefix = words[i].substr(0, length);
            size_t starting = 0;
            bool is_name = false;
            for (const std::string& other : words) {
                is_name = is_name || other == prefix;
                // The word itself is counted too, so 1 means that no other name shares the prefix.
                // A name shorter than the prefix compares unequal and does not count.
                starting += other.compare(0, length, prefix) == 0 ? 1 : 0;
            }
            if (!is_name && starting == 1)
                prefixes.set(prefix, values[i]);
        }
    return prefixes;
}

// Each command has its own table, built on the first lookup, because uniqueness depends on the
// command's options: "p" means post_place for fit_place, but is ambiguous for
// create_fitter_netlist, which has part, pdp_mode and post_route.
template <FIT2_TCL_COMMAND COMMAND>
const FIT2_NAME_TABLE& argument_prefixes() {
    static const FIT2_NAME_TABLE prefixes = build_prefix_table(named_options(COMMAND));
    return prefixes;
}

// Resolves a word in two steps, exact name first and unique prefix second. A null or empty word
// gives EMPTY; an unknown or ambiguous one gives NONE.
template <FIT2_TCL_COMMAND COMMAND>
int argument_enum(const char* word) {
    if (word == nullptr || *word == '\0')
        return FIT2_AUTO_ARGUMENT_EMPTY;
    // The vocabulary table covers every command, so a hit counts only if this command takes the
    // option by name; otherwise the word still goes through the prefix lookup.
    if (const int* value = fit2_auto_argument_table().find(word))
        if (named_options(COMMAND) & (uint32_t{1} << *value))
            return *value;
    const int* value = argument_prefixes<COMMAND>().find(word);
    return value ? *value : FIT2_AUTO_ARGUMENT_NONE;
}

int process_args(FIT2_TCL_COMMAND command, ATCL_ARGS* args, bool* handled, int objc, Tcl_Obj* const objv[]) {
    if (args == nullptr)
        FIT2_INTERNAL_ERROR("args != 0");
    // A reference into the cache, so the assignment below stores the new command there. It is
    // built on the command's first call and reused by later ones.
    ATCL_CMD*& slot = fit2_atcl_cmd_cache()[command];
    if (slot == nullptr)
        slot = new ATCL_CMD(fit2_atcl_cmd_definition(command));
    return args->process_tcl_command_arguments(slot, handled, objc, objv);
}

// Owns the built commands and deletes them when the static cache is destroyed; slots of commands
// that never ran are still null, which delete ignores. Copying is disabled because two copies
// would delete the same commands.
struct FIT2_ATCL_CMD_CACHE {
    std::array<ATCL_CMD*, FIT2_TCL_COMMAND_COUNT> slots{};
    FIT2_ATCL_CMD_CACHE() = default;
    FIT2_ATCL_CMD_CACHE(const FIT2_ATCL_CMD_CACHE&) = delete;
    FIT2_ATCL_CMD_CACHE& operator=(const FIT2_ATCL_CMD_CACHE&) = delete;
    ~FIT2_ATCL_CMD_CACHE() {
        for (ATCL_CMD* cmd : slots)
            delete cmd;
    }
};

}  // namespace

// Maps a value back to its option name for the command definitions, which carry this function as a
// callback. Entry 0 and EMPTY have no name and count as illegal.
const char* fit2_auto_argument_name(int value) {
    if (value < FIT2_AUTO_ARGUMENT_H || value >= FIT2_AUTO_ARGUMENT_EMPTY)
        FIT2_INTERNAL_ERROR("The calling function has passed an illegal FIT2_AUTO_ARGUMENT_ENUM");
    return k_arguments[value].name;
}

const FIT2_NAME_TABLE& fit2_auto_argument_table() {
    // Filled once, on first use, and shared by the resolvers of all commands.
    static const FIT2_NAME_TABLE table = [] {
        FIT2_NAME_TABLE names;
        for (int value = 1; value < FIT2_AUTO_ARGUMENT_EMPTY; ++value)
            names.set(k_arguments[value].name, value);
        return names;
    }();
    return table;
}

// All definitions are built together on the first call, in table order, so the command value is
// the index. The vector is not changed afterwards, so the returned references stay valid until
// static destruction.
const ATCL_CMD_DEFINITION& fit2_atcl_cmd_definition(FIT2_TCL_COMMAND command) {
    static const std::vector<ATCL_CMD_DEFINITION> definitions = [] {
        std::vector<ATCL_CMD_DEFINITION> all;
        all.reserve(FIT2_TCL_COMMAND_COUNT);
        for (const FIT2_COMMAND_ROW& row : k_commands) {
            std::vector<ATCL_ARG_DEFINITION> arguments;
            for (int value = 1; value < FIT2_AUTO_ARGUMENT_EMPTY; ++value)
                if (row.options & (uint32_t{1} << value))
                    arguments.push_back(
                        {value, k_arguments[value].takes_value ? ATCL_ARG_VALUE : ATCL_ARG_SWITCH,
                         (row.required & (uint32_t{1} << value)) != 0, k_arguments[value].positional});
            // For fit_bsyn_unit this yields a single argument: cmd_str, taking a value, required
            // and positional.
            all.push_back({"fitter",
                           row.name,
                           fit2_auto_argument_name,
                           row.resolver,
                           std::move(arguments),
                           {},
                           nullptr});
        }
        return all;
    }();
    return definitions[command];
}

ATCL_CMD** fit2_atcl_cmd_cache() {
    static FIT2_ATCL_CMD_CACHE cache;
    return cache.slots.data();
}

// Gives each command plain functions with ordinary signatures around the shared templates and
// process_args(): the resolver's address goes into k_commands, and the processor matches
// FIT2_PROCESS_ARGS.
#define FIT2_X(command, options, required)                                                               \
    int fit2_##command##_argument_enum(const char* word) {                                               \
        return argument_enum<FIT2_TCL_COMMAND_##command>(word);                                          \
    }                                                                                                    \
    const FIT2_NAME_TABLE& fit2_##command##_argument_prefixes() {                                        \
        return argument_prefixes<FIT2_TCL_COMMAND_##command>();                                          \
    }                                                                                                    \
    int fit2_process_##command##_args(ATCL_ARGS* args, bool* handled, int objc, Tcl_Obj* const objv[]) { \
        return process_args(FIT2_TCL_COMMAND_##command, args, handled, objc, objv);                      \
    }
FIT2_TCL_COMMANDS(FIT2_X)
#undef FIT2_X

int fit2_error_mark() {
    // A running count, not a flag; fit2_error_text() compares a later reading with it to tell
    // whether the body posted an error.
    return msg_get_default_report()->get_count(MSG_POST_TYPE_ERROR);
}

int fit2_error_text(int status, int mark, Tcl_Obj* const objv[]) {
    Tcl_Interp* interp = atcl_get_interpreter();
    // Success, or an error that already has a result text, passes through untouched.
    if (status != TCL_ERROR || interp == nullptr || *Tcl_GetStringResult(interp) != '\0')
        return status;
    // A count below the mark was reset on the way: any error since counts.
    const int count = fit2_error_mark();
    // With a mark of 2, a count of 3 means a new error and a count of 1 a reset followed by one; a
    // count of 2 or 0 shows no new error, so the general text below is used.
    std::string text;
    if (count > mark || (count < mark && count > 0)) {
        // Searched from the newest record back. The "ERROR: " prefix makes text non-empty, which
        // ends the loop at the first error found.
        const std::vector<MSG_RECORD> posted = msg_posted_messages();
        for (auto record = posted.rbegin(); record != posted.rend() && text.empty(); ++record)
            if (record->type == MSG_POST_TYPE_ERROR)
                text = "ERROR: " + record->text;
    }
    // Also reached when the count rose but the posted messages hold no error record.
    if (text.empty())
        text = std::string("ERROR: ") + Tcl_GetString(objv[0]) + " failed.";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return status;
}

// Exact match on the bare command name, without the package namespace; null when there is no such
// command. The name itself must not be null.
Tcl_ObjCmdProc* fit2_tcl_handler(const char* name) {
    for (const ATCL_CALLBACK& callback : k_callbacks)
        if (std::strcmp(callback.name, name) == 0)
            return callback.proc;
    return nullptr;
}

// The interpreter passed in is ignored: registration works on the one atcl_get_interpreter()
// returns.
extern "C" int Fitter_Init(Tcl_Interp* /*interp*/) {
    fit2_fitter_register_tcl();
    return 0;
}

extern "C" int Fitter_Unload(Tcl_Interp* /*interp*/, int /*flags*/) {
    fit2_fitter_unregister_tcl();
    return 0;
}

extern "C" int fit2_fitter_register_tcl() {
    atcl_begin_package_setup(k_package, k_version, nullptr, nullptr, false);
    // The callbacks have to be registered between the begin and end calls, which bracket the
    // package setup.
    atcl_register_callbacks(k_callbacks, std::size(k_callbacks));
    atcl_end_package_setup();
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        FIT2_INTERNAL_ERROR("A Tcl interpreter must exist before registering ::korvane::fitter!");
    // Tells Tcl the package is present, so that package require finds it; Tcl answers with an
    // error if a different version was already provided.
    return Tcl_PkgProvideEx(interp, k_package, k_version, nullptr);
}

// Unlike registration, checks for the interpreter before opening the package setup, since
// atcl_unregister_package() is handed it inside the bracket.
extern "C" void fit2_fitter_unregister_tcl() {
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        FIT2_INTERNAL_ERROR("A Tcl interpreter must exist before unregistering ::korvane::fitter!");
    atcl_begin_package_setup(k_package, k_version, "fitdriver", "fit2_fitter", true);
    atcl_unregister_package(interp, k_package);
    atcl_end_package_setup();
}
