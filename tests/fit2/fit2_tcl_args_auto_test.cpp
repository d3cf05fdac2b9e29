/*
 * Checks the argument layer of the fitter's Tcl commands: the definition of each command, the
 * numbering of the option names, the resolving of abbreviated words and the reuse of parsed
 * commands. Two tables carry the expectations and both depend on their order: a row's index in
 * k_table is the command's enum value, and a name's index in k_names plus one is its argument
 * value. Expected and actual definitions are both turned into lines of text and compared as lists,
 * so a mismatch shows readable words. A new option or command has to be entered in these tables at
 * the position the library gives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core_atcl.h"
#include "fit2_tcl_args_auto.h"
#include "testkit.h"

namespace fit2_tcl_args_auto_test {

// The command table, written out independently: named options that take a value, flags, the
// positional argument; "*" marks an option that must be given.
struct COMMAND_OPTIONS {
    // Each of the three lists is one string of words separated by blanks. The order of words
    // within a string does not matter, because expected_arguments sorts them by argument value.
    const char* name;
    const char* values;
    const char* flags;
    const char* positional;
};

// Rows must stand in the order of FIT2_TCL_COMMAND, since the test indexes the table with the enum
// value. The help options, h, help and long_help, are accepted by commands without being part of
// their definitions, so they do not appear in the rows.
const COMMAND_OPTIONS k_table[] = {
    {"create_fitter_netlist", "eco part post_route read_settings_files seed snapshot stage",
     "fitter_incremental_op pdp_mode recompile", ""},
    {"commit_fitter_netlist", "write_settings_files", "do_prefit_flow khd", ""},
    {"write_fitter_report", "", "continue_flow", ""},
    {"delete_fitter_netlist", "", "", ""},
    {"fit_plan", "eco part post_route read_settings_files seed snapshot",
     "fitter_incremental_op force_commit recompile", ""},
    {"fit_drafton_init", "eco part post_route read_settings_files seed snapshot",
     "fitter_incremental_op pdp_mode recompile", ""},
    {"fit_in_plan_stage", "", "", ""},
    {"fit_in_place_stage", "", "", ""},
    {"fit_place", "eco post_place read_settings_files snapshot",
     "fitter_incremental_op force_commit recompile", ""},
    {"fit_bsyn_unit", "", "", "cmd_str"},
    {"fit_global_route", "eco read_settings_files snapshot", "fitter_incremental_op force_commit recompile",
     ""},
    {"fit_route", "eco post_route read_settings_files snapshot",
     "fitter_incremental_op force_commit recompile", ""},
    {"fit_retime", "eco read_settings_files snapshot", "fitter_incremental_op force_commit recompile", ""},
    {"fit_fastforward", "eco read_settings_files snapshot", "fitter_incremental_op force_commit recompile",
     ""},
    {"fit_finalize", "eco read_settings_files snapshot", "fitter_incremental_op force_commit recompile", ""},
    {"fit_place_init", "eco read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_place_commit", "", "fail force_commit", ""},
    {"fit_global_route_init", "eco read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_route_init", "eco post_route read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_global_route_commit", "", "fail", ""},
    {"fit_route_commit", "", "fail force_commit", ""},
    {"fit_retime_init", "eco read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_retime_commit", "", "fail force_commit", ""},
    {"fit_fastforward_init", "eco read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_fastforward_commit", "", "fail", ""},
    {"fit_finalize_init", "eco read_settings_files snapshot",
     "count_errors fitter_incremental_op force_commit recompile", ""},
    {"fit_finalize_commit", "", "fail", ""},
    {"fit_place_auto", "post_place", "", ""},
    {"fit_global_route_auto", "", "", ""},
    {"fit_route_auto", "", "", ""},
    {"fit_retime_auto", "", "", ""},
    {"fit_fastforward_auto", "", "", ""},
    {"fit_finalize_auto", "", "", ""},
    {"fit_is_28nm", "", "", ""},
    {"fit_process_regtest_mode", "", "", ""},
    {"fitter_netlist_exists", "", "", ""},
    {"fit2_gui_cmd", "", "", "command"},
    {"fit_supports_tcl_fitter_flow", "*family part read_settings_files seed", "", ""},
    {"import_fitter_constraints", "", "", ""},
    {"write_per_stage_report", "stage", "", ""},
    {"is_veltra_retimer_enabled_in_fitter_flow", "", "", ""},
    {"full_fit_init", "", "", ""},
    {"full_fit_uninit", "", "", ""},
};

// The position gives the number: h is 1, eco is 9 and write_settings_files is 24. The list is not
// fully alphabetical, as khd follows post_route, so sorting it would break the numbering.
const char* const k_names[] = {"h",
                               "help",
                               "long_help",
                               "cmd_str",
                               "command",
                               "continue_flow",
                               "count_errors",
                               "do_prefit_flow",
                               "eco",
                               "fail",
                               "family",
                               "fitter_incremental_op",
                               "force_commit",
                               "part",
                               "pdp_mode",
                               "post_place",
                               "post_route",
                               "khd",
                               "read_settings_files",
                               "recompile",
                               "seed",
                               "snapshot",
                               "stage",
                               "write_settings_files"};

// Turns a name into its argument value, counting from 1. An unknown name, such as a typing error
// in k_table, records a failure and yields 0, which belongs to no name; the test then carries on.
// The bound 24 is the length of k_names and has to grow with it.
int value_of(const std::string& name) {
    for (int i = 0; i < 24; ++i)
        if (name == k_names[i])
            return i + 1;
    ADD_FAILURE() << "no option " << name;
    return 0;
}

// One definition line per argument: "<value> <value|switch> <required> <positional>".
std::vector<std::string> expected_arguments(const COMMAND_OPTIONS& row) {
    // The number is kept beside the text so that sorting goes by value; sorted as text alone, a
    // line starting with 10 would come before one starting with 9.
    std::vector<std::pair<int, std::string>> lines;
    const auto add = [&](const char* words, const char* kind, bool positional) {
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            // The star has to be read before it is erased, as value_of knows only the bare name.
            // "*family" becomes "11 value required", and the positional cmd_str, which needs no
            // star to be required, becomes "4 value required positional".
            const bool required = word[0] == '*' || positional;
            if (word[0] == '*')
                word.erase(0, 1);
            lines.emplace_back(value_of(word), std::to_string(value_of(word)) + " " + kind + " " +
                                                   (required ? "required" : "optional") +
                                                   (positional ? " positional" : ""));
        }
    };
    add(row.values, "value", false);
    add(row.flags, "switch", false);
    add(row.positional, "value", true);
    // Values and flags are merged into one ascending list. For fit_place, that puts eco (9) first,
    // then the flags 12 and 13, then post_place (16), read_settings_files (19), recompile (20) and
    // snapshot (22).
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> out;
    for (auto& [value, line] : lines)
        out.push_back(line);
    return out;
}

// Writes a definition in the same wording as expected_arguments. The arguments are deliberately
// left unsorted, so the comparison also requires the library to list them in ascending order of
// value.
std::vector<std::string> actual_arguments(const ATCL_CMD_DEFINITION& definition) {
    std::vector<std::string> out;
    for (const ATCL_ARG_DEFINITION& arg : definition.arguments)
        out.push_back(std::to_string(arg.value) + (arg.kind == ATCL_ARG_VALUE ? " value " : " switch ") +
                      (arg.required ? "required" : "optional") + (arg.positional ? " positional" : ""));
    return out;
}

TEST(Fit2TclArgs, TheDefinitionsFollowTheCommandTable) {
    // Must be fatal: the loop runs to the library's command count and would read past the end of a
    // shorter table.
    ASSERT_EQ(std::size(k_table), size_t{FIT2_TCL_COMMAND_COUNT});
    for (int c = 0; c < FIT2_TCL_COMMAND_COUNT; ++c) {
        const ATCL_CMD_DEFINITION& definition = fit2_atcl_cmd_definition(static_cast<FIT2_TCL_COMMAND>(c));
        SCOPED_TRACE(k_table[c].name);
        EXPECT_STREQ(definition.package_short_name, "fitter");
        EXPECT_STREQ(definition.command_name, k_table[c].name);
        // Compares the function's address: all commands share one naming function, since argument
        // values mean the same in each of them.
        EXPECT_EQ(definition.value_to_name, &fit2_auto_argument_name);
        EXPECT_EQ(actual_arguments(definition), expected_arguments(k_table[c]));
        EXPECT_TRUE(definition.pairs.empty());
        EXPECT_EQ(definition.help, nullptr);
    }
}

// Checks the numbering in both directions, number to name and name to number. The size check then
// rules out further names in the table that the loop would not notice.
TEST(Fit2TclArgs, NamesAndTheExactTableCoverTheVocabulary) {
    for (int value = 1; value <= 24; ++value) {
        EXPECT_STREQ(fit2_auto_argument_name(value), k_names[value - 1]);
        const int* found = fit2_auto_argument_table().find(k_names[value - 1]);
        // A name that is not in the table gives a null pointer, so the test stops here before
        // reading through it.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(fit2_auto_argument_table().size(), 24U);
    // The values just outside the range on either side, 0 and 25, and one step further out.
    for (int value : {0, 25, -1, 26}) {
        // While the trap is in scope an internal error arrives as an exception, which lets the
        // loop go on to the next value.
        TK_INTERNAL_ERROR_TRAP trap;
        try {
            fit2_auto_argument_name(value);
            ADD_FAILURE() << value;
        } catch (const TK_INTERNAL_ERROR& e) {
            EXPECT_EQ(e.condition(), "The calling function has passed an illegal FIT2_AUTO_ARGUMENT_ENUM");
            EXPECT_EQ(e.tag(), "FIT2");
        }
    }
}

// One word given to one command's resolver. The command name serves only the failure message; an
// expected 0 means that the word does not resolve.
struct RESOLUTION {
    int (*resolver)(const char*);
    const char* command;
    const char* word;
    int expected;
};

// Whether a prefix is unique depends on the command. For create_fitter_netlist "re" fits both
// read_settings_files and recompile and gives 0, while "rea" and "rec" each fit one. "f" is enough
// for family in fit_supports_tcl_fitter_flow, but is ambiguous in fit_place_commit between fail
// and force_commit. An exact name wins over a longer one, so "h" is not ambiguous with help. Names
// of other commands' options do not resolve, nor do positional arguments, even when spelled out.
const RESOLUTION k_resolutions[] = {
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "p", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "r", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "re", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "s", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "rea",
     FIT2_AUTO_ARGUMENT_READ_SETTINGS_FILES},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "rec", FIT2_AUTO_ARGUMENT_RECOMPILE},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "se", FIT2_AUTO_ARGUMENT_SEED},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "sn", FIT2_AUTO_ARGUMENT_SNAPSHOT},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "st", FIT2_AUTO_ARGUMENT_STAGE},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "he", FIT2_AUTO_ARGUMENT_HELP},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "l", FIT2_AUTO_ARGUMENT_LONG_HELP},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "h", FIT2_AUTO_ARGUMENT_H},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "pdp_mode",
     FIT2_AUTO_ARGUMENT_PDP_MODE},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "pa", FIT2_AUTO_ARGUMENT_PART},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "khd", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "stagex", 0},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", "", FIT2_AUTO_ARGUMENT_EMPTY},
    {fit2_create_fitter_netlist_argument_enum, "create_fitter_netlist", nullptr, FIT2_AUTO_ARGUMENT_EMPTY},
    {fit2_commit_fitter_netlist_argument_enum, "commit_fitter_netlist", "k", FIT2_AUTO_ARGUMENT_KHD},
    {fit2_commit_fitter_netlist_argument_enum, "commit_fitter_netlist", "w",
     FIT2_AUTO_ARGUMENT_WRITE_SETTINGS_FILES},
    {fit2_commit_fitter_netlist_argument_enum, "commit_fitter_netlist", "stage", 0},
    {fit2_commit_fitter_netlist_argument_enum, "commit_fitter_netlist", "d",
     FIT2_AUTO_ARGUMENT_DO_PREFIT_FLOW},
    {fit2_fit_place_commit_argument_enum, "fit_place_commit", "f", 0},
    {fit2_fit_place_commit_argument_enum, "fit_place_commit", "fa", FIT2_AUTO_ARGUMENT_FAIL},
    {fit2_fit_place_commit_argument_enum, "fit_place_commit", "fo", FIT2_AUTO_ARGUMENT_FORCE_COMMIT},
    {fit2_fit_bsyn_unit_argument_enum, "fit_bsyn_unit", "cmd_str", 0},
    {fit2_fit_bsyn_unit_argument_enum, "fit_bsyn_unit", "c", 0},
    {fit2_fit2_gui_cmd_argument_enum, "fit2_gui_cmd", "command", 0},
    {fit2_delete_fitter_netlist_argument_enum, "delete_fitter_netlist", "help", FIT2_AUTO_ARGUMENT_HELP},
    {fit2_delete_fitter_netlist_argument_enum, "delete_fitter_netlist", "he", FIT2_AUTO_ARGUMENT_HELP},
    {fit2_fit_supports_tcl_fitter_flow_argument_enum, "fit_supports_tcl_fitter_flow", "f",
     FIT2_AUTO_ARGUMENT_FAMILY},
    {fit2_fit_place_init_argument_enum, "fit_place_init", "c", FIT2_AUTO_ARGUMENT_COUNT_ERRORS},
    {fit2_fit_place_init_argument_enum, "fit_place_init", "f", 0},
    {fit2_fit_place_init_argument_enum, "fit_place_init", "fi", FIT2_AUTO_ARGUMENT_FITTER_INCREMENTAL_OP},
};

// A null word is a valid input for the resolvers but not for the output stream, hence the
// substitute text in the failure message.
TEST(Fit2TclArgs, WordsResolveByExactNameOrUniquePrefix) {
    for (const RESOLUTION& r : k_resolutions)
        EXPECT_EQ(r.resolver(r.word), r.expected) << r.command << " " << (r.word ? r.word : "(null)");
}

// Each prefix table holds exactly the unique proper prefixes of the command's named options.
TEST(Fit2TclArgs, PrefixTablesHoldOnlyUniqueProperPrefixes) {
    const FIT2_NAME_TABLE& prefixes = fit2_fit_place_commit_argument_prefixes();
    // fail, force_commit, h, help, long_help
    EXPECT_EQ(prefixes.find("f"), nullptr);
    // Full names are left to the exact table. That also keeps out "h", which begins help but is an
    // option itself.
    EXPECT_EQ(prefixes.find("fail"), nullptr);
    EXPECT_EQ(prefixes.find("h"), nullptr);
    EXPECT_EQ(prefixes.find("force_commit"), nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : prefixes)
        keys.push_back(key);
    // The order in which the table is walked is not part of what is tested, so the keys are sorted
    // before the comparison.
    std::sort(keys.begin(), keys.end());
    // The 22 keys are 2 from fail, 10 from force_commit, 2 from help and 8 from long_help. The
    // first two start at two letters because they share the "f"; long_help shares its first letter
    // with nothing and starts at one.
    const std::vector<std::string> expected = {
        "fa",       "fai",       "fo",         "for",         "forc",    "force",   "force_", "force_c",
        "force_co", "force_com", "force_comm", "force_commi", "he",      "hel",     "l",      "lo",
        "lon",      "long",      "long_",      "long_h",      "long_he", "long_hel"};
    EXPECT_EQ(keys, expected);
}

// The cache has one slot per command, indexed by the command's enum value. The first call leaves a
// command in the slot, and the second must find and keep that same object.
TEST(Fit2TclArgs, ASecondCallReusesTheCachedCommand) {
    atcl_ensure_interpreter();
    ATCL_CMD** cache = fit2_atcl_cmd_cache();
    Tcl_Obj* word = Tcl_NewStringObj("write_fitter_report", -1);
    // A new Tcl object starts without references. Holding one for the whole test keeps the word
    // alive through both calls, whatever references are taken and dropped inside them.
    Tcl_IncrRefCount(word);
    Tcl_Obj* const objv[] = {word};
    {
        // The first arguments object is destroyed at the end of this block, so the cached command
        // has to outlive the arguments it was first used for.
        ATCL_ARGS args;
        // Starts as true, so the false expected below must have been written by the call.
        bool handled = true;
        EXPECT_EQ(fit2_process_write_fitter_report_args(&args, &handled, 1, objv), 0);
        EXPECT_FALSE(handled);
    }
    ATCL_CMD* first = cache[FIT2_TCL_COMMAND_write_fitter_report];
    ASSERT_NE(first, nullptr);
    ATCL_ARGS args;
    bool handled = false;
    // A count of 1 is the command word alone, which is enough here because the command's one
    // option, continue_flow, is optional.
    EXPECT_EQ(fit2_process_write_fitter_report_args(&args, &handled, 1, objv), 0);
    EXPECT_EQ(cache[FIT2_TCL_COMMAND_write_fitter_report], first);
    Tcl_DecrRefCount(word);
}

// The arguments pointer is checked before anything else is used, so the null word list passed
// along with it does no harm. The expected text is the failed condition as the library spells it,
// so rewording that check changes this test.
TEST(Fit2TclArgs, ANullArgumentsObjectIsAnInternalError) {
    TK_INTERNAL_ERROR_TRAP trap;
    bool handled = false;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(fit2_process_fit_plan_args(nullptr, &handled, 0, nullptr)), "args != 0");
}

}  // namespace fit2_tcl_args_auto_test
