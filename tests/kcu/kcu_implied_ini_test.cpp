/*
 * Runs the implied INI step on small projects made of global settings lines and checks which INI
 * variables end up set, and to what. The settings and the family must be in place before the step
 * runs; the values are then read back through the cfg_ calls. The step's own debug lines serve
 * twice: as the record of what it set, and as the list of what to unset when the project goes
 * away. INI variables live outside the project, so each case keeps its project in a scope of its
 * own and ends it before the next one starts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_verno.h"
#include "kcu_implied_settings.h"
#include "kcu_test_project.h"
#include "testkit.h"

namespace kcu_implied_ini_test {

using kcu_test_project::global_line;
using kcu_test_project::KCU_TEST_PROJECT;

std::string mode_text(int mode) {
    return acf_enum_type_to_string(static_cast<ACF_ENUM_VALUE_ENUM>(mode));
}

// A project with the settings lines; every INI variable the step sets is unset again afterwards.
class INI_PROJECT {
  public:
    // Family 0 means that none was asked for, and the project then keeps the family it was built
    // with.
    explicit INI_PROJECT(const std::string& lines, int family = 0) : m_project(lines) {
        if (family != 0)
            m_project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(family));
        // Goes last in the set-up, so that set_names() and the tests comparing all debug lines see
        // only what the step logged.
        msg_clear_debug_lines();
    }
    // The names come from the debug lines, so a test that clears those lines after the step would
    // leave its INI variables set for later tests. A variable the user had set is not logged by
    // the step and is therefore left alone here.
    ~INI_PROJECT() {
        for (const std::string& name : set_names())
            cfg_unset(name);
    }
    void run() { kcu_process_implied_ini_settings(m_project.facade()); }
    // The INI variables the step set, from its debug lines, in order.
    std::vector<std::string> set_names() const {
        // A variable set twice is listed twice; the tests that count a name rely on this.
        std::vector<std::string> names;
        const std::string prefix = "Setting INI ";
        // The name is the text between the prefix and the first " to ". In "Setting INI
        // gr_pres_fac_base to 1.07" the prefix takes 12 characters and " to " is found at 28,
        // which leaves the 16 characters of the name.
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KCU" && line.level == 2 && line.text.compare(0, prefix.size(), prefix) == 0)
                names.push_back(line.text.substr(prefix.size(), line.text.find(" to ") - prefix.size()));
        return names;
    }
    // For the test that runs the whole expansion in place of run().
    KCU_TEST_PROJECT& project() { return m_project; }

  private:
    KCU_TEST_PROJECT m_project;
};

// Both settings are present, but with values that no row asks for. The check on all debug lines is
// stricter than the one on set_names(), as it also rejects lines of another tag or level.
TEST(KcuImpliedIni, NothingListedSetsNothing) {
    INI_PROJECT p(global_line("PLACEMENT_EFFORT_MODE", "NORMAL EFFORT") +
                  global_line("FAST_COMPILE_FLOW", "OFF"));
    p.run();
    EXPECT_TRUE(p.set_names().empty());
    EXPECT_TRUE(msg_debug_lines().empty());
    EXPECT_EQ(cfg_get_value("apl_dp"), "");
}

TEST(KcuImpliedIni, TheFirstMatchingRowDecidesAndTheUsersIniStands) {
    {
        // Two settings are in force at once. If a later row set the multiplier again, its name
        // would be counted twice in the debug lines.
        INI_PROJECT p(global_line("PLACEMENT_EFFORT_MODE", "HIGH EFFORT") +
                      global_line("RAPID_DESIGN_EXPLORATION", "QOR"));
        p.run();
        EXPECT_EQ(cfg_get_int_value("apl_effort_multiplier"), 120);
        EXPECT_EQ(cfg_get_int_value("lsc_path_based_weight_factor"), 75000);
        EXPECT_TRUE(cfg_is_on("bsyn_no_op"));
        const std::vector<std::string> names = p.set_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "apl_effort_multiplier"), 1);
    }
    {
        // Declared before the project, so the user's value is there when the step runs and
        // outlasts the project. The count of 0 below shows that the step skipped the variable, not
        // that it wrote the same value again.
        TK_INI_SCOPE user({{"apl_dp", "on"}});
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON") +
                      global_line("PLACEMENT_EFFORT_MODE", "OPTIMIZED EFFORT"));
        p.run();
        EXPECT_TRUE(cfg_is_on("apl_dp"));
        const std::vector<std::string> names = p.set_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "apl_dp"), 0);
        EXPECT_TRUE(cfg_is_on("kis_ignore_outdated_ips"));
        // Set and yet not on: the two checks together tell a value of off from a variable that was
        // never set.
        EXPECT_TRUE(cfg_is_set("vpr_anneal_clustering"));
        EXPECT_FALSE(cfg_is_on("vpr_anneal_clustering", true));
    }
    {
        // Both in force, no user value: the switch row of 1176 comes first and sets apl_dp off.
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON") +
                      global_line("PLACEMENT_EFFORT_MODE", "OPTIMIZED EFFORT"));
        p.run();
        EXPECT_TRUE(cfg_is_set("apl_dp"));
        EXPECT_FALSE(cfg_is_on("apl_dp", true));
    }
}

// The same mode is run on three families. An expected empty text means that the variable was not
// set, while the delay budget variable must be on for all three.
TEST(KcuImpliedIni, TimingFirstModesByFamily) {
    struct CASE {
        int family;
        bool temperatures;
        bool routing_vepi;
    };
    // Family 15 separates the two flags: it gets the temperature rows but not the routing distance
    // row, so one family condition cannot serve both.
    const CASE cases[] = {{50, false, false}, {28, true, true}, {15, true, false}};
    for (const CASE& c : cases) {
        // Built anew in each round, so the variables set for one family are unset before the next
        // family is tried.
        INI_PROJECT p(global_line("OPTIMIZATION_MODE",
                                  acf_enum_type_to_user_string(static_cast<ACF_ENUM_VALUE_ENUM>(34))),
                      c.family);
        p.run();
        EXPECT_EQ(cfg_get_value("dap_temperatures_between_timing_analyses"), c.temperatures ? "2" : "")
            << c.family;
        EXPECT_EQ(cfg_get_value("vpr_cbe_placement_inner_num_mult"), c.temperatures ? "1.2" : "") << c.family;
        EXPECT_TRUE(cfg_is_on("vpr_dap_high_effort_delay_budgets")) << c.family;
        EXPECT_EQ(cfg_get_value("lsc_routing_vepi_distance_threshold"), c.routing_vepi ? "10" : "")
            << c.family;
    }
}

TEST(KcuImpliedIni, FamilyFiftyRowsOnlyWithTheFastFlow) {
    {
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON"), 50);
        p.run();
        for (const char* name :
             {"disable_pda_during_routing", "vpr_guardband_multiplier_router_slack_allocation_stage",
              "vpr_guardband_multiplier_router_stage", "vpr_disable_global_router"})
            EXPECT_TRUE(cfg_is_on(name)) << name;
        EXPECT_FALSE(cfg_is_on("vpr_mco_fast_and_slow_cold_models", true));
        EXPECT_EQ(cfg_get_int_value("vpr_sp_clk_abs_gband_mult"), 4);
        EXPECT_EQ(cfg_get_value("vpr_sp_max_cross_clock_abs_gband_mult_float"), "1.5");
    }
    {
        // The settings line is the same as above and only the family differs, so the missing
        // variables can only be due to the family.
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON"), 28);
        p.run();
        EXPECT_FALSE(cfg_is_set("vpr_disable_global_router"));
        EXPECT_FALSE(cfg_is_set("vpr_sp_clk_abs_gband_mult"));
    }
}

TEST(KcuImpliedIni, EmulationFlowRowsUnlessDisabled) {
    {
        INI_PROJECT p(global_line("ASIC_EMULATION_FAST_FLOW", "ON"));
        p.run();
        EXPECT_EQ(cfg_get_int_value("apl_cbe_max_bloat_factor"), 40);
        // Compared as text, because the step must hand over the value as the row spells it, "0.0"
        // or "6e+10", and not a reformatted number.
        EXPECT_EQ(cfg_get_value("apl_low_temp_hc_ar"), "0.0");
        EXPECT_EQ(cfg_get_value("vpr_maximum_heap_ops_for_routing"), "6e+10");
        EXPECT_TRUE(cfg_is_on("apl_lsc_emulation_flow"));
        EXPECT_EQ(cfg_get_int_value("lsc_max_net_fanout_threshold"), 50);
    }
    {
        // The switch is itself an INI variable and has to be on before the step runs.
        TK_INI_SCOPE ini({{"disable_route_emulation_flow", "on"}});
        INI_PROJECT p(global_line("ASIC_EMULATION_FAST_FLOW", "ON"));
        p.run();
        EXPECT_FALSE(cfg_is_set("apl_cbe_max_bloat_factor"));
        EXPECT_FALSE(cfg_is_set("apl_low_temp_hc_ar"));
        EXPECT_FALSE(cfg_is_set("apl_lsc_emulation_flow"));
        EXPECT_TRUE(cfg_is_on("sutil_disable_ssc"));  // a base row
    }
}

TEST(KcuImpliedIni, ReleaseBranchTurnsPostFitChecksOff) {
    {
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON"));
        p.run();
        EXPECT_FALSE(cfg_is_set("u2b2_run_post_fit_checks"));
    }
    // The flag is global and must be put back at the end. The checks in between are EXPECT, which
    // carry on after a failure; an ASSERT would leave the test early and skip the reset.
    ver_set_release_branch(true);
    {
        INI_PROJECT p(global_line("FAST_COMPILE_FLOW", "ON"));
        p.run();
        EXPECT_TRUE(cfg_is_set("u2b2_run_post_fit_checks"));
        EXPECT_FALSE(cfg_is_on("u2b2_run_post_fit_checks", true));
    }
    ver_set_release_branch(false);
}

// The setting is written "on" in lower case, where the other tests write "ON", and must still
// match its rows.
TEST(KcuImpliedIni, SettingsTextsCompareIgnoringCaseAndDebugLinesTellEachValue) {
    INI_PROJECT p(global_line("ROUTABILITY_FIRST_FLOW", "on"));
    p.run();
    std::vector<std::string> lines;
    // Takes the debug lines without filtering, so an extra line or a changed row order fails the
    // comparison.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Setting INI vpr_placement_effort_targets_all_edges to on",
                                               "Setting INI lblk_num_lab_lines to 48",
                                               "Setting INI vpr_cl_input_overuse_threshold to 25",
                                               "Setting INI gr_pres_fac_base to 1.07",
                                               "Setting INI gr_target_maximum_utilization to 1.00"}));
    EXPECT_TRUE(cfg_is_on("vpr_placement_effort_targets_all_edges"));
    EXPECT_EQ(cfg_get_value("gr_target_maximum_utilization"), "1.00");
}

// No line asks for the fast flow here: the mode's rows turn it on, and the INI step at the end of
// the expansion must already see that and set apl_dp off.
TEST(KcuImpliedIni, ModeFortyThreeFastFlowReachesTheIniStep) {
    INI_PROJECT p(global_line("OPTIMIZATION_MODE", mode_text(43)));
    // INI_PROJECT does not create this section itself; the whole expansion, unlike the INI step
    // alone, also deals with rows that belong to a section.
    p.project().cap()->create_section(ACF_SECTION_TYPE_ANALYSIS_SETTINGS, "");
    EXPECT_TRUE(kcu_process_implied_assignments(p.project().facade(), true));
    EXPECT_TRUE(cfg_is_set("apl_dp"));
    EXPECT_FALSE(cfg_is_on("apl_dp", true));
    EXPECT_TRUE(cfg_is_on("rtm_disable_racad_timing"));
}

}  // namespace kcu_implied_ini_test
