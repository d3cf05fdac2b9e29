/*
 * Checks what the fitter library does to the process that loads it: the message IDs and memory
 * tags registered at load, the Tcl package declared and withdrawn through the lifetime of a
 * FIT2_STATIC_PACKAGE object, the messages its factories build and the debug lines it prints. The
 * rapid recompile value classes are checked here too. Much of this rests on process-wide state,
 * such as the message index, the recompile flows and the dynamic-loading and Qt flags, so a test
 * that changes one of these sets it back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_msg.h"
#include "fit2_debug.h"
#include "fit2_msg.h"
#include "fit2_startup.h"
#include "fit2_tcl_sys.h"
#include "testkit.h"

namespace fit2_startup_test {

// The registration list, written out independently: ID and post type (0 error, 1 info, 2 warning).
const std::vector<std::pair<unsigned, int>> k_registered = {
    {11776, 0}, {16125, 2}, {11777, 0}, {11778, 0}, {11787, 0}, {11789, 0}, {11785, 0}, {11779, 0},
    {11780, 0}, {11781, 0}, {11782, 0}, {11783, 0}, {11788, 0}, {11900, 0}, {20429, 0}, {20430, 0},
    {11784, 2}, {11793, 1}, {16297, 0}, {12516, 1}, {12517, 1}, {12847, 2}, {14958, 0}, {18830, 2},
};

// The fitter's group is recognised by its first ID, 11776, and copied out whole. Comparing the
// vectors checks order, length and post type as well as the IDs, so an ID added, dropped or moved
// in the library needs the same change in k_registered.
TEST(Fit2Startup, LoadingRegistersTheFitterIdsInOrder) {
    std::vector<std::pair<unsigned, int>> found;
    for (const auto& registration : msg_id_registrations())
        if (!registration.empty() && registration.front().first == 11776)
            for (const auto& [id, type] : registration)
                found.emplace_back(id, static_cast<int>(type));
    EXPECT_EQ(found, k_registered);
}

// One memory-tracking initialiser per source unit of the library.
TEST(Fit2Startup, EveryUnitTagsItsMemory) {
    // The source files are counted on disk, so the variable must point at the source tree; the
    // assertion ends the test before a null pointer can reach the path constructor.
    const char* source = std::getenv("KV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    long units = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(source) / "comp/fit2"))
        units += entry.path().extension() == ".cpp" ? 1 : 0;
    const auto tags = mem_registered_tags();
    // The totals must match exactly: a new .cpp file at any depth below comp/fit2 raises the count
    // by one and so needs its own initialiser, while headers do not count.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "FIT2"), units);
}

// One expected message. The factory is kept as a callable so that the message is built inside the
// loop, under the trace that names the row; type uses the same numbers as k_registered.
struct FACTORY_ROW {
    std::function<MSG_POST*()> make;
    int type;
    unsigned id;
    std::string text;
    std::string name;
};

TEST(Fit2Messages, EveryFactoryBuildsItsMessage) {
    const std::vector<FACTORY_ROW> rows = {
        {[] { return fit2_msg_part_not_valid("P1"); }, 0, 11778, "Device part \"P1\" is illegal",
         "EFIT2_PART_NOT_VALID"},
        {[] { return fit2_msg_family_not_valid("F1"); }, 0, 11787, "Family \"F1\" is illegal",
         "EFIT2_FAMILY_NOT_VALID"},
        {[] { return fit2_msg_device_not_installed("D1"); }, 0, 11789,
         "The device \"D1\" is not valid as not all the required device files are installed",
         "EFIT2_DEVICE_NOT_INSTALLED"},
        {[] { return fit2_msg_auto_part_not_valid("F1"); }, 0, 11785,
         "Use of the AUTO device part is not supported for family F1. Ensure a valid device part is selected "
         "before "
         "running the Fitter.",
         "EFIT2_AUTO_PART_NOT_VALID"},
        {[] { return fit2_msg_run_ksyn_with_family_part("FamA", "PartB"); }, 0, 11782,
         "Analysis and Synthesis (korvane_map) must be run using device family FamA before running the "
         "Fitter "
         "(korvane_fit) with device part PartB",
         "EFIT2_RUN_KSYN_WITH_FAMILY_PART"},
        {[] { return fit2_msg_run_ksyn_with_family("FamA"); }, 0, 11783,
         "Analysis and Synthesis (korvane_map) must be run using device family FamA before running the "
         "Fitter "
         "(korvane_fit)",
         "EFIT2_RUN_KSYN_WITH_FAMILY"},
        {[] { return fit2_msg_interactive_tcl_fitter_not_supported("FamA"); }, 0, 11788,
         "Interactive use of the Korvane Fitter (korvane_fit) is not supported using the device family FamA",
         "EFIT2_INTERACTIVE_TCL_FITTER_NOT_SUPPORTED"},
        {[] { return fit2_msg_could_not_create_fitter_netlist(); }, 0, 11900,
         "An error has occurred while trying to create the Fitter netlist.",
         "EFIT2_COULD_NOT_CREATE_FITTER_NETLIST"},
        {[] { return fit2_msg_failed_to_write_fit_report(); }, 0, 20429,
         "Failed to generate compilation reports. Please ensure you have enough disk space.",
         "EFIT2_FAILED_TO_WRITE_FIT_REPORT"},
        {[] { return fit2_msg_failed_to_write_fit_report_for_stage("place"); }, 0, 20430,
         "Failed to generate compilation reports for the place stage. Please ensure you have enough disk "
         "space.",
         "EFIT2_FAILED_TO_WRITE_FIT_REPORT_FOR_STAGE"},
        {[] { return fit2_msg_could_not_initialize_floorplan_stage(); }, 0, 16297,
         "An error has occurred while trying to initialize the plan stage.",
         "EFIT2_COULD_NOT_INITIALIZE_FLOORPLAN_STAGE"},
        {[] { return fit2_msg_periphery_placement_end_info("00:00:01"); }, 1, 12517,
         "Periphery placement operations ending: elapsed time is 00:00:01",
         "IFIT2_PERIPHERY_PLACEMENT_END_INFO"},
    };
    for (const FACTORY_ROW& row : rows) {
        SCOPED_TRACE(row.name);
        // The caller owns what a factory returns, so each message is deleted at the end of its
        // turn.
        std::unique_ptr<MSG_POST> message(row.make());
        EXPECT_EQ(message->get_type(), row.type);
        EXPECT_EQ(message->get_id(), row.id);
        EXPECT_EQ(message->get_text(), row.text);
        EXPECT_EQ(message->get_name(), row.name);
        EXPECT_FALSE(message->is_null());
    }
}

// Disabling an ID affects the two kinds differently: the info factory then returns a null object,
// which callers can still query, while the error factory returns the real message regardless.
TEST(Fit2Messages, ASuppressedPeripheryInfoIsTheNullInfo) {
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    index->set_enabled(12517, 0);
    index->set_enabled(11900, 0);
    std::unique_ptr<MSG_I> info(fit2_msg_periphery_placement_end_info("00:00:01"));
    std::unique_ptr<MSG_E> error(fit2_msg_could_not_create_fitter_netlist());
    // Resetting the index before the checks shows that the choice between real and null message is
    // made when the factory runs, not when the message is queried.
    index->reset();
    EXPECT_TRUE(info->is_null());
    EXPECT_NE(dynamic_cast<MSG_I_NULL*>(info.get()), nullptr);
    EXPECT_EQ(info->get_id(), 0U);
    EXPECT_EQ(info->get_text(), "");
    EXPECT_FALSE(error->is_null());
}

TEST(Fit2Debug, BothChannelsCarryTheFitterTag) {
    // Both records build up over the life of the process, so they are emptied first; otherwise
    // lines from earlier tests would break the size checks.
    msg_clear_debug_lines();
    mem_clear_debug_lines();
    fit2_debug_print(2, "Stage %s", "plan");
    fit2_mem_debug_print("%d bytes", 12);
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].tag, "FIT2");
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "Stage plan");
    const auto mem_lines = mem_debug_lines();
    ASSERT_EQ(mem_lines.size(), 1U);
    EXPECT_EQ(mem_lines[0].tag, "FIT2");
    EXPECT_EQ(mem_lines[0].text, "12 bytes");
}

// Each target is declared first and assigned in a separate statement, so that the assignment
// operator runs and not the copy constructor.
TEST(Fit2Rapid, ValueClassMembers) {
    EXPECT_FLOAT_EQ(RAPID_RECOMPILE_PLACER_HINT::hint_strength_high(), 0.99f);
    // A high hint must stay distinguishable from a locked one, whose strength is exactly 1.
    EXPECT_NE(RAPID_RECOMPILE_PLACER_HINT::hint_strength_high(), 1.0f);
    EXPECT_EQ(RAPID_RECOMPILE_PLACER_HINT::hint_strength_locked(), 1.0f);
    RAPID_RECOMPILE_PLACER_HINT hint;
    hint.set_gid(7);
    hint.set_strength(0.5f);
    hint.set_box(KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE>(1, 2, 3, 4));
    hint.set_from_pfit_netlist(true);
    RAPID_RECOMPILE_PLACER_HINT copy;
    copy = hint;
    EXPECT_EQ(copy.gid(), 7U);
    EXPECT_EQ(copy.strength(), 0.5f);
    EXPECT_EQ(copy.box(), hint.box());
    EXPECT_TRUE(copy.from_pfit_netlist());

    RAPID_RECOMPILE_DIRECTOR director;
    director.set_recompile_trait(RAPID_RECOMPILE_DIRECTOR::TRAIT_BSYN, true);
    director.set_optimization_enabled(RAPID_RECOMPILE_DIRECTOR::OP_HOLD, true);
    RAPID_RECOMPILE_DIRECTOR assigned;
    assigned = director;
    EXPECT_TRUE(assigned.get_recompile_trait(RAPID_RECOMPILE_DIRECTOR::TRAIT_BSYN));
    EXPECT_FALSE(assigned.get_recompile_trait(RAPID_RECOMPILE_DIRECTOR::TRAIT_PRESERVE_PLACEMENT));
    EXPECT_TRUE(assigned.is_optimization_enabled(RAPID_RECOMPILE_DIRECTOR::OP_HOLD));
    // Enabling an optimization also makes the recompile report that it needs that optimization;
    // the ones not enabled stay off.
    EXPECT_TRUE(assigned.get_recompile_needs_optimization(RAPID_RECOMPILE_DIRECTOR::OP_HOLD));
    EXPECT_FALSE(assigned.is_optimization_enabled(RAPID_RECOMPILE_DIRECTOR::OP_PLACEMENT));
    RAPID_RECOMPILE_DIRECTOR moved;
    moved = std::move(assigned);
    EXPECT_TRUE(moved.get_recompile_trait(RAPID_RECOMPILE_DIRECTOR::TRAIT_BSYN));

    RAPID_RECOMPILE_OP op(5);
    RAPID_RECOMPILE_OP op_copy;
    op_copy = op;
    EXPECT_EQ(op_copy.get_value(), 5U);

    const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS stats(3, 10);
    // Starting from 0 and 0 means that the 3 and 10 read below can only have come from the
    // assignment.
    RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS stats_copy(0, 0);
    stats_copy = stats;
    EXPECT_EQ(stats_copy.get_num_preserved_routing_elements(), 3U);
    EXPECT_EQ(stats_copy.get_num_total_routing_elements(), 10U);
}

// The three flows are asked in turn and the first yes ends the search. With only the second flow
// on, the first is asked and says no, the second says yes and the third is not asked, which gives
// the counts 1, 1, 0.
TEST(Fit2Rapid, PostRouteFixupAsksTheFlowsInOrderUntilOneAnswers) {
    struct CASE {
        bool flows[3];
        bool expected;
        int asked[3];
    };
    const CASE cases[] = {
        {{false, false, false}, false, {1, 1, 1}},
        {{true, true, true}, true, {1, 0, 0}},
        {{false, true, false}, true, {1, 1, 0}},
        {{false, false, true}, true, {1, 1, 1}},
    };
    for (const CASE& c : cases) {
        // Setting the flows must also start the query counts afresh, since each case expects
        // counts of its own and not running totals.
        rapid_set_recompile_flows(c.flows[0], c.flows[1], c.flows[2]);
        EXPECT_EQ(RAPID_RECOMPILE_OP::is_post_route_fixup_flow(), c.expected);
        int asked[3];
        rapid_get_recompile_flow_queries(asked);
        EXPECT_EQ(std::vector<int>(asked, asked + 3), std::vector<int>(c.asked, c.asked + 3));
    }
    rapid_set_recompile_flows(false, false, false);
}

// Declarations of the static package "Fitter" so far.
long fitter_static_packages() {
    const std::vector<std::string> declared = atcl_static_package_declarations();
    return std::count(declared.begin(), declared.end(), "Fitter");
}

TEST(Fit2Startup, DynamicLoadingDeclaresNoStaticPackage) {
    atcl_ensure_interpreter();
    const long before = fitter_static_packages();
    // A lower bound, because the test itself adds a declaration that stays, so a repeated run in
    // the same process starts from a higher count.
    EXPECT_GE(before, 1);  // the library's own declaration at load
    // Each object below lives in a block of its own, so it is both built and destroyed while the
    // flag has the value under test.
    atcl_set_dynamically_loading(true);
    { const FIT2_STATIC_PACKAGE declaration; }
    EXPECT_EQ(fitter_static_packages(), before);
    atcl_set_dynamically_loading(false);
    { const FIT2_STATIC_PACKAGE declaration; }
    // The object is already gone here, so its declaration outlasts it.
    EXPECT_EQ(fitter_static_packages(), before + 1);
}

// The package is withdrawn when the object is destroyed, and only if the process is both loading
// dynamically and marked as Qt. The first block has just the loading flag and leaves the package
// in place; the second has both and removes it.
TEST(Fit2Startup, UnloadUnregistersThePackageOnlyInAQtProcess) {
    atcl_ensure_interpreter();
    fit2_fitter_register_tcl();
    std::string answer;
    atcl_set_dynamically_loading(true);
    { const FIT2_STATIC_PACKAGE unloaded; }
    // Tcl's "package present" answers with the version of a loaded package and fails if there is
    // none, so it tells the two outcomes apart without loading anything.
    EXPECT_EQ(atcl_tcl_eval("package present ::korvane::fitter", &answer), TCL_OK);
    EXPECT_EQ(answer, "1.0");
    gen_set_is_qt(true);
    { const FIT2_STATIC_PACKAGE unloaded; }
    gen_set_is_qt(false);
    atcl_set_dynamically_loading(false);
    EXPECT_EQ(atcl_tcl_eval("package present ::korvane::fitter", &answer), TCL_ERROR);
    // "info commands" succeeds even when no command matches, so the return code proves nothing by
    // itself and the answer has to be compared.
    EXPECT_EQ(atcl_tcl_eval("info commands fit_plan", &answer), TCL_OK);
    EXPECT_EQ(answer, "");
}

}  // namespace fit2_startup_test
