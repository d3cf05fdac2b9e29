#include <gtest/gtest.h>

#include <string>

#include "core_fstr.h"
#include "khd_ksf_reader_sys.h"

namespace khd_reread_rules_test {

ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// Variables by role: their smart actions come from the settings library's table.
constexpr int NEVER = 314;       // "FIT_PLACE", never re-read
constexpr int PLAN_ONLY = 1168;  // no smart action, fitter exception at planned
constexpr int STA_ONLY = 1085;   // no smart action, timing exception at final
constexpr int ENTITY_SDC = 84;   // always re-read
constexpr int COMMENT = 187;     // always re-read, no smart action
constexpr int PLAN = 1142;       // "FIT_PLAN"
constexpr int PLACE = 1586;      // "FIT_PLACE"
constexpr int ROUTE = 870;       // "FIT_ROUTE"
constexpr int PINSCOPE = 1166;   // "PINSCOPE"
constexpr int POWER = 374;       // "POWER"
constexpr int TAN = 474;         // "TAN"
constexpr int ASM = 1174;        // "ASM"
constexpr int MIF = 1167;        // "MIF"
constexpr int SOURCE = 421;      // "SOURCE"
constexpr int NO_ACTION = 1901;  // unknown to the settings library: no smart action

TEST(KhdRereadRules, FirstDecidingRuleWins) {
    struct CASE {
        const char* tool;
        KHD_SNAPSHOT_BASE::ENUM snapshot;
        int variable;
        bool rereadable;
    };
    using S = KHD_SNAPSHOT_BASE;
    const CASE cases[] = {
        // Synthesis takes everything, even the never re-read variables.
        {"korvane_syn", S::SOURCE, NEVER, true},
        {"korvane_syn", S::PLACED, NO_ACTION, true},
        {"korvane_syn", S::LIVE, 315, true},
        // Tool-and-snapshot exceptions.
        {"korvane_fit", S::PLANNED, PLAN_ONLY, true},
        {"korvane_fit", S::PLANNED, 1169, true},
        {"korvane_fit", S::PLACED, PLAN_ONLY, false},
        {"korvane_sta", S::FINALIZED, STA_ONLY, true},
        {"korvane_sta", S::ROUTED, STA_ONLY, false},
        {"korvane_fit", S::FINALIZED, STA_ONLY, false},
        // Never re-read, even where the smart action mentions the stage word.
        {"korvane_fit", S::PLACED, NEVER, false},
        {"korvane_fit", S::PLANNED, 316, false},
        // Always re-read.
        {"korvane_fit", S::PLACED, ENTITY_SDC, true},
        {"korvane_asm", S::EARLY_PLACED, 85, true},
        {"anything", S::LIVE, 86, true},
        {"korvane_sta", S::SOURCE, COMMENT, true},
        {"korvane_fit", S::RETIMED, 188, true},
        // Fitter stage words: "fit" at planned matches every FIT smart action.
        {"korvane_fit", S::PLANNED, PLACE, true},
        {"korvane_sta", S::PLANNED, ROUTE, true},
        {"korvane_fit", S::PLACED, PLACE, true},
        {"korvane_fit", S::PLACED, PLAN, false},
        {"korvane_fit", S::ROUTED, ROUTE, true},
        {"korvane_fit", S::ROUTED, PLACE, false},
        {"korvane_fit", S::PLANNED, SOURCE, false},
        // Early placed and retimed have no stage word: only rules 1, 4 and 7.
        {"korvane_fit", S::EARLY_PLACED, PLAN, false},
        {"korvane_fit", S::RETIMED, PLACE, false},
        {"korvane_fit", S::EARLY_PLACED, PINSCOPE, true},
        // Final-snapshot tools.
        {"korvane_pow", S::FINALIZED, POWER, true},
        {"korvane_pow", S::ROUTED, POWER, false},
        {"korvane_sta", S::FINALIZED, TAN, true},
        {"korvane_sta", S::FINALIZED, POWER, false},
        {"korvane_asm", S::FINALIZED, ASM, true},
        {"korvane_cdb", S::FINALIZED, MIF, true},
        {"korvane_cdb", S::ROUTED, MIF, false},
        {"korvane_asm", S::FINALIZED, MIF, false},
        // Pinscope everywhere.
        {"korvane_sta", S::SOURCE, PINSCOPE, true},
        // No smart action: only rules 1, 2 and 4.
        {"korvane_fit", S::FINALIZED, NO_ACTION, false},
        {"korvane_cdb", S::FINALIZED, NO_ACTION, false},
        // Tool names are case-sensitive.
        {"Korvane_syn", S::SOURCE, NEVER, false},
        {"korvane_Fit", S::PLANNED, PLAN_ONLY, false},
        {"KORVANE_POW", S::FINALIZED, POWER, false},
        {"korvane_sta.exe", S::FINALIZED, STA_ONLY, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + KHD_SNAPSHOT(c.snapshot).to_string() + ", variable " +
                     std::to_string(c.variable));
        EXPECT_EQ(KHD_REREAD_CONTEXT(c.tool, c.snapshot).is_rereadable(var(c.variable)), c.rereadable);
    }
}

TEST(KhdRereadRules, SmartActionWordsCompareWithoutCase) {
    EXPECT_TRUE(khd_smart_action_mentions(var(PLACE), "fit_place"));
    EXPECT_TRUE(khd_smart_action_mentions(var(PLACE), "Fit"));
    EXPECT_FALSE(khd_smart_action_mentions(var(PLAN), "fit_place"));
    EXPECT_TRUE(khd_smart_action_mentions(var(PLAN), "t_pl"));
    EXPECT_FALSE(khd_smart_action_mentions(var(NO_ACTION), ""));
}

TEST(KhdRereadRules, SnapshotSmartActions) {
    using S = KHD_SNAPSHOT_BASE;
    const std::pair<S::ENUM, const char*> expected[] = {
        {S::NONE, "NONE"},
        {S::SOURCE, ""},
        {S::ELABORATED, "SOURCE"},
        {S::SYNTHESIZED, "SOURCE"},
        {S::PLANNED, "FIT_PLAN"},
        {S::EARLY_PLACED, "FIT_EARLY_PLACE"},
        {S::PLACED, "FIT_PLACE"},
        {S::RETIMED, "FIT_RETIMED"},
        {S::FINALIZED, "FIT_FINALIZE"},
        {S::ALL, "DONE"},
        {S::LEGACY, "DONE"},
        {S::LIVE, ""},
        {S::INVALID, "DONE"},
    };
    for (const auto& [snapshot, name] : expected)
        EXPECT_EQ(khd_snapshot_smart_action(snapshot), name) << KHD_SNAPSHOT(snapshot).to_string();
}

TEST(KhdRereadRules, ShellTimingAndSynthesisRecreateOnlyTrait67) {
    for (int exe : {60, 50, 29}) {
        const KHD_REREAD_CONTEXT context(fstr_get_exe_name(static_cast<FSTR_EXECUTABLE_ENUM>(exe)),
                                         KHD_SNAPSHOT_BASE::PLACED);
        SCOPED_TRACE(context.tool_name);
        EXPECT_TRUE(khd_may_recreate_for_tool(var(ENTITY_SDC), context));
        EXPECT_TRUE(khd_may_recreate_for_tool(var(COMMENT), context));
        EXPECT_FALSE(khd_may_recreate_for_tool(var(PLACE), context));
    }
    const KHD_REREAD_CONTEXT fitter("korvane_fit", KHD_SNAPSHOT_BASE::PLACED);
    EXPECT_TRUE(khd_may_recreate_for_tool(var(PLACE), fitter));
}

}  // namespace khd_reread_rules_test
