#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "core_msg.h"
#include "fit2_env_sys.h"
#include "fit2_tcl_sys.h"
#include "fit2_test_project.h"
#include "placer_fdrgn.h"
#include "testkit.h"

namespace fit2_netlist_commands_test {

using fit2_test_project::FIT2_TEST_PROJECT;

// An opened project without a compile framework: every first load fails at the facade, after the
// options were read.
class Fit2NetlistCommands : public testing::Test {
  protected:
    void SetUp() override {
        atcl_ensure_interpreter();
        fit2_fitter_register_tcl();
        rapid_set_recompile_queries({});
        fdrgn_reset_record();
        msg_clear_posted_messages();
    }
    void TearDown() override {
        FIT2_ENV::destroy();
        fit2_fitter_unregister_tcl();
        rapid_set_recompile_queries({});
    }
    static std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    static int count_posted(unsigned id) {
        const std::vector<MSG_RECORD> posted = msg_posted_messages();
        return static_cast<int>(
            std::count_if(posted.begin(), posted.end(), [id](const MSG_RECORD& r) { return r.id == id; }));
    }
};

TEST_F(Fit2NetlistCommands, TheRecompileRequestIsHandedOnAsTheOptionsSelectIt) {
    FIT2_TEST_PROJECT project;
    struct CASE {
        const char* options;
        std::optional<std::string> request;
    } cases[] = {
        {"-stage route -post_route hold_fixup_on_new_routing", "route -hold_fixup -use_last_route_snapshot"},
        {"-post_route hold_fixup -eco changes.eco", " -eco changes.eco"},
        {"-post_route hold_fixup -recompile", ""},
        {"-recompile -eco changes.eco", std::nullopt},
        {"-stage plan -post_route place_fixup", "plan -place_fixup"},
        {"-post_route route_fixup", " -hold_fixup"},
        {"-post_route Hold_fixup", std::nullopt},
        {"", std::nullopt},
    };
    for (const CASE& c : cases) {
        rapid_set_recompile_queries({});
        EXPECT_EQ(eval(std::string("create_fitter_netlist ") + c.options).first, TCL_ERROR) << c.options;
        const std::vector<std::string> requests = rapid_get_recompile_arguments();
        if (c.request)
            EXPECT_EQ(requests, std::vector<std::string>{*c.request}) << c.options;
        else
            EXPECT_TRUE(requests.empty()) << c.options;
        EXPECT_EQ(eval("fitter_netlist_exists"), std::make_pair(TCL_OK, std::string("0"))) << c.options;
    }
}

// A first load that fails shuts the new environment down and posts 11900, unless an error was posted
// before; the bin is closed on the way out.
TEST_F(Fit2NetlistCommands, AFailedFirstLoadPostsTheCreationErrorOnlyWithoutEarlierErrors) {
    FIT2_TEST_PROJECT project;
    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(count_posted(11900), 1);
    EXPECT_EQ(fdrgn_get_record().shutdowns, 1);
    EXPECT_TRUE(fdrgn_get_record().initializations.empty());
    EXPECT_FALSE(FIT2_ENV::exists(nullptr));
    const std::vector<std::string> closed = GEN_PROFILE_BINS::get_closed();
    EXPECT_NE(std::find(closed.begin(), closed.end(), "fit2_create_fitter_netlist"), closed.end());

    EXPECT_EQ(eval("create_fitter_netlist").first, TCL_ERROR);
    EXPECT_EQ(count_posted(11900), 1);
}

TEST_F(Fit2NetlistCommands, ImportingConstraintsOutsidePlanIsAnErrorWithoutText) {
    EXPECT_EQ(eval("import_fitter_constraints"), std::make_pair(TCL_ERROR, std::string()));
    FIT2_TEST_PROJECT project;
    FIT2_ENV::create();
    ASSERT_TRUE(FIT2_ENV::get(nullptr)->set_stage(nullptr, FIT2_ENV::PLACE));
    EXPECT_EQ(eval("import_fitter_constraints"), std::make_pair(TCL_ERROR, std::string()));
    EXPECT_TRUE(fdrgn_get_record().constraint_loads.empty());
    FIT2_ENV::destroy();
    FIT2_ENV::create();
    ASSERT_TRUE(FIT2_ENV::get(nullptr)->set_stage(nullptr, FIT2_ENV::PLAN));
    EXPECT_EQ(eval("import_fitter_constraints").first, TCL_OK);
    EXPECT_EQ(fdrgn_get_record().constraint_loads, std::vector<bool>{true});
}

}  // namespace fit2_netlist_commands_test
