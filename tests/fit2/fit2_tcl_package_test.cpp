/*
 * Registers the ::korvane::fitter package in a real interpreter and checks its commands from the
 * script side: which ones exist, how they answer refused options and help, and which profile bins
 * they open and close. SetUp registers the package after making sure an interpreter exists, and
 * TearDown unregisters it, so both need an interpreter. A test that removes the package or the
 * interpreter therefore puts it back before it ends. The recorded profile bins add up across
 * commands, so they are compared by what each command appends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core_atcl.h"
#include "core_gen.h"
#include "fit2_env_sys.h"
#include "fit2_tcl_sys.h"
#include "testkit.h"

namespace fit2_tcl_package_test {

// Used for both directions, presence after registration and absence after removal. The order has
// no meaning, but adding or dropping a name also means changing the count checked in the first
// test.
const char* const k_commands[] = {"create_fitter_netlist",
                                  "commit_fitter_netlist",
                                  "write_fitter_report",
                                  "delete_fitter_netlist",
                                  "fit_plan",
                                  "fit_drafton_init",
                                  "fit_in_plan_stage",
                                  "fit_in_place_stage",
                                  "fit_place",
                                  "fit_bsyn_unit",
                                  "fit_global_route",
                                  "fit_route",
                                  "fit_retime",
                                  "fit_fastforward",
                                  "fit_finalize",
                                  "fit_place_init",
                                  "fit_place_commit",
                                  "fit_global_route_init",
                                  "fit_route_init",
                                  "fit_global_route_commit",
                                  "fit_route_commit",
                                  "fit_retime_init",
                                  "fit_retime_commit",
                                  "fit_fastforward_init",
                                  "fit_fastforward_commit",
                                  "fit_finalize_init",
                                  "fit_finalize_commit",
                                  "fit_place_auto",
                                  "fit_global_route_auto",
                                  "fit_route_auto",
                                  "fit_retime_auto",
                                  "fit_fastforward_auto",
                                  "fit_finalize_auto",
                                  "fit_is_28nm",
                                  "fit_process_regtest_mode",
                                  "fitter_netlist_exists",
                                  "fit2_gui_cmd",
                                  "fit_supports_tcl_fitter_flow",
                                  "import_fitter_constraints",
                                  "write_per_stage_report",
                                  "is_veltra_retimer_enabled_in_fitter_flow",
                                  "full_fit_init",
                                  "full_fit_uninit"};

class Fit2TclPackage : public testing::Test {
  protected:
    // The order matters: registering without an interpreter is an internal error, as the last test
    // shows.
    void SetUp() override {
        atcl_ensure_interpreter();
        fit2_fitter_register_tcl();
    }
    void TearDown() override { fit2_fitter_unregister_tcl(); }
    // Returns status and result text together, so one comparison covers both.
    std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    // "info commands" returns the names that match its pattern. The names used here hold no
    // wildcard characters, so the answer is the name itself or an empty string.
    bool has_command(const std::string& name) { return eval("info commands " + name).second == name; }
};

TEST_F(Fit2TclPackage, RegistrationProvidesVersionOneWithAllCommands) {
    // "package present" reports the version of a package already provided and raises an error
    // otherwise, without trying to load it.
    EXPECT_EQ(eval("package present ::korvane::fitter"), std::make_pair(TCL_OK, std::string("1.0")));
    EXPECT_EQ(std::size(k_commands), 43U);
    for (const char* command : k_commands)
        EXPECT_TRUE(has_command(command)) << command;
}

TEST_F(Fit2TclPackage, UnregistrationRemovesThePackageAndItsCommands) {
    fit2_fitter_unregister_tcl();
    EXPECT_EQ(eval("package present ::korvane::fitter").first, TCL_ERROR);
    for (const char* command : k_commands)
        EXPECT_FALSE(has_command(command)) << command;
    // These are the entry points Tcl's load and unload commands look up by name. They are called
    // directly with a null interpreter, and the commands still appear in and vanish from the
    // current one.
    EXPECT_EQ(Fitter_Init(nullptr), 0);
    EXPECT_TRUE(has_command("fit_drafton_init"));
    EXPECT_EQ(Fitter_Unload(nullptr, 0), 0);
    EXPECT_FALSE(has_command("fit_drafton_init"));
    // Registered again so that TearDown has a package to remove.
    fit2_fitter_register_tcl();
}

// Option names may be shortened, as "-he" and "-fa" are below, yet "-p" is refused with the same
// text as a name that does not exist at all.
TEST_F(Fit2TclPackage, TheHandlerFrameReturnsTheArgumentStatusUnchanged) {
    // A refused option: core_atcl's text and TCL_ERROR, no work.
    EXPECT_EQ(eval("create_fitter_netlist -p x"),
              std::make_pair(TCL_ERROR, std::string("ERROR: Unknown option: -p.")));
    EXPECT_EQ(eval("commit_fitter_netlist -stage final"),
              std::make_pair(TCL_ERROR, std::string("ERROR: Unknown option: -stage.")));
    EXPECT_EQ(eval("fit_supports_tcl_fitter_flow -part x").first, TCL_ERROR);
    // Help sets the handled flag: 0 and the usage, whatever the work would have answered.
    const auto help = eval("fit_place_init -he");
    EXPECT_EQ(help.first, TCL_OK);
    // Only the command's name is looked for, so the wording of the usage text can change freely.
    EXPECT_NE(help.second.find("fit_place_init"), std::string::npos);
    EXPECT_EQ(eval("fit_place_commit -long_help").first, TCL_OK);
    EXPECT_EQ(eval("fit_bsyn_unit -h").first, TCL_OK);
    // Processed arguments reach the work, which is not available yet.
    EXPECT_EQ(eval("fit_place_commit -fa").first, TCL_ERROR);
    // The braces make "route 1" one argument with a blank in it, not two words.
    EXPECT_EQ(eval("fit_bsyn_unit {route 1}").first, TCL_ERROR);
}

// SetUp creates no environment, so the answer is "0". A refused option changes only the status:
// the text is still "0", where other commands return the "Unknown option" message.
TEST_F(Fit2TclPackage, FitterNetlistExistsAnswersWithoutAnEnvironment) {
    EXPECT_EQ(eval("fitter_netlist_exists"), std::make_pair(TCL_OK, std::string("0")));
    EXPECT_EQ(eval("fitter_netlist_exists -bogus"), std::make_pair(TCL_ERROR, std::string("0")));
}

// Each stage command's bin opens before its arguments are read, so a refused option still shows the bin
// with its user tag (where the command has one), and closes it.
TEST_F(Fit2TclPackage, StageCommandBinsCarryTheirUserTags) {
    // A null user_tag means the opening record ends with the bin's name and has no tag field.
    struct CASE {
        const char* command;
        const char* user_tag;
    };
    const CASE cases[] = {
        {"fit_plan", "Periphery Placement"},  {"fit_drafton_init", nullptr},
        {"fit_place_init", nullptr},          {"fit_place_auto", "Place"},
        {"fit_place_commit", "Commit Place"}, {"fit_global_route_init", nullptr},
        {"fit_global_route_auto", nullptr},   {"fit_global_route_commit", nullptr},
        {"fit_route_init", nullptr},          {"fit_route_auto", "Route"},
        {"fit_route_commit", "Commit Route"}, {"fit_retime_init", nullptr},
        {"fit_retime_auto", nullptr},         {"fit_retime_commit", "Commit Retime"},
        {"fit_fastforward_init", nullptr},    {"fit_fastforward_auto", nullptr},
        {"fit_fastforward_commit", nullptr},  {"fit_finalize_init", nullptr},
        {"fit_finalize_auto", nullptr},       {"fit_finalize_commit", "Commit Finalize"},
    };
    for (const CASE& c : cases) {
        // The recorded lists keep the entries of earlier commands, so their sizes beforehand mark
        // where this command's own entries begin.
        const size_t opened_before = GEN_PROFILE_BINS::get_opened().size();
        const size_t closed_before = GEN_PROFILE_BINS::get_closed().size();
        EXPECT_EQ(eval(std::string(c.command) + " -no_such_option").first, TCL_ERROR) << c.command;
        // Held in locals so that the begin and end iterators below belong to the same vector.
        const std::vector<std::string> opened = GEN_PROFILE_BINS::get_opened();
        const std::vector<std::string> closed = GEN_PROFILE_BINS::get_closed();
        // The opening record is longer than the closing one. For fit_plan it is "FIT2:Fitter -
        // Other:fit2_fit_plan:Periphery Placement", while closing records just "fit2_fit_plan".
        const std::string bin = std::string("fit2_") + c.command;
        std::string record = "FIT2:Fitter - Other:" + bin;
        if (c.user_tag != nullptr)
            record += std::string(":") + c.user_tag;
        // The whole new tail is compared with a single entry, so a second bin opened by the same
        // command would fail the test too.
        EXPECT_EQ(std::vector<std::string>(opened.begin() + static_cast<std::ptrdiff_t>(opened_before),
                                           opened.end()),
                  std::vector<std::string>{record});
        // One closing entry proves that the bin is closed even though the command ended early on
        // its refused option.
        EXPECT_EQ(std::vector<std::string>(closed.begin() + static_cast<std::ptrdiff_t>(closed_before),
                                           closed.end()),
                  std::vector<std::string>{bin});
    }
}

TEST_F(Fit2TclPackage, RegistrationWithoutAnInterpreterIsAnInternalError) {
    // Kept aside because both calls below have to run with no interpreter set.
    Tcl_Interp* interp = atcl_get_interpreter();
    atcl_set_interpreter(nullptr);
    // The macro yields the internal error's text as a string, so both messages can be collected
    // first and compared later.
    const std::string registering = TK_INTERNAL_ERROR_OF(fit2_fitter_register_tcl());
    const std::string unregistering = TK_INTERNAL_ERROR_OF(fit2_fitter_unregister_tcl());
    // Put back before the checks, since TearDown unregisters the package and would otherwise run
    // into the same internal error.
    atcl_set_interpreter(interp);
    EXPECT_EQ(registering, "A Tcl interpreter must exist before registering ::korvane::fitter!");
    EXPECT_EQ(unregistering, "A Tcl interpreter must exist before unregistering ::korvane::fitter!");
}

}  // namespace fit2_tcl_package_test
