/*
 * Checks how the flow tracker sorts the texts it is given, which flow it reports for a block type,
 * and what a reset clears. A text that starts with "instance:" enables one block, and other texts
 * track a block type, whose flow is "bcm" or "bits". The plain tests use a local tracker each, so
 * their state stays apart. The fixture tests share the process's tracker and fill it from the
 * device's block types, less the unsupported ones and those with a skipped prefix.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_flow_tracker.h"
#include "testkit.h"

namespace bsgi_flow_tracker_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The tracker over a device whose configuration-bit tree has the given block types; one test per
// process (the tracker, the configuration-bit proxy and the skip prefixes live for the process).
class BsgiFlowTrackerDefaults : public BSGI_BRIDGE_FIXTURE {
  protected:
    // The base comes first because the chip is used right after it. The types include cs_css,
    // soc_top and soc_sdm, which are unsupported at the start, so five of the eight can become
    // default flows.
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        dbcm_chip()->get_device()->set_block_types(
            {"la_lab", "la_mlab", "cs_css", "hssi_tile", "soc_sdm", "soc_top", "iopll_top", "cdr_x"});
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    // Runs in the reverse order of SetUp: the shared tracker is emptied while the fixture's device
    // is still there.
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
    static std::set<std::string> flows() { return BSGI_FLOW_TRACKER::get_instance().get_all_flows(); }
};

}  // namespace bsgi_flow_tracker_test

using bsgi_flow_tracker_test::BsgiFlowTrackerDefaults;

TEST(BsgiFlowTracker, OneTrackerPerProcess) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    EXPECT_EQ(&BSGI_FLOW_TRACKER::get_instance(), &tracker);
    EXPECT_NE(dynamic_cast<BSGI_FLOW_TRACKER_IMPL*>(&tracker), nullptr);
}

TEST(BsgiFlowTracker, InstanceTextsEnableBlocksAndOtherTextsTrackTypes) {
    BSGI_FLOW_TRACKER_IMPL tracker;
    tracker.add_flow("instance:LAB_X0_Y0_N0");
    tracker.add_flow("instance:LAB_X0_Y0_N0");  // harmless
    // Nothing after the colon still enables a block, one with an empty name. With the repeated
    // text counted once, the set holds two blocks.
    tracker.add_flow("instance:");
    EXPECT_TRUE(tracker.get_all_flows().empty());
    std::set<std::string> enabled;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : tracker.get_enabled_block_set())
        enabled.insert(block.get_name());
    EXPECT_EQ(enabled, (std::set<std::string>{"", "LAB_X0_Y0_N0"}));
    EXPECT_TRUE(tracker.is_block_uid_in_flow_list(BSGI_ICD_BLOCK_INSTANCE("LAB_X0_Y0_N0")));

    tracker.add_flow("instance");  // no colon: a block type
    tracker.add_flow("Instance:x");
    EXPECT_EQ(tracker.get_all_flows(), (std::set<std::string>{"Instance:x", "instance"}));
    EXPECT_EQ(tracker.get_flow_type("instance"), "bcm");
    EXPECT_EQ(tracker.get_enabled_block_set().size(), 2u);
}

// The refused call leaves the tracked types as they were. Repeating a type is an error, whereas
// repeating an instance text is not. After a reset the same type can be added again.
TEST(BsgiFlowTracker, ATypeTrackedTwiceIsAnInternalErrorUntilReset) {
    BSGI_FLOW_TRACKER_IMPL tracker;
    tracker.add_flow("la_lab");
    tracker.add_flow("instance:LAB_X0_Y0_N0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(tracker.add_flow("la_lab")),
              "Flow la_lab is already being tracked. Cannot add it again.");
    EXPECT_EQ(tracker.get_all_flows(), std::set<std::string>{"la_lab"});
    tracker.force_all_flows_to_bits();
    tracker.reset();
    EXPECT_TRUE(tracker.get_all_flows().empty());
    EXPECT_TRUE(tracker.get_enabled_block_set().empty());
    tracker.add_flow("la_lab");
    EXPECT_EQ(tracker.get_flow_type("la_lab"), "bcm");  // reset ended the forcing
}

// A type's flow is settled when it is added: la_lab came before the forcing and stays "bcm",
// la_mlab came after and gets "bits". An untracked type such as hssi_tile gets the current
// default, so its answer changes from "bcm" to "bits".
TEST(BsgiFlowTracker, ForcingToBitsAffectsLaterFlowsAndTheDefaultAnswer) {
    BSGI_FLOW_TRACKER_IMPL tracker;
    EXPECT_EQ(tracker.get_flow_type("hssi_tile"), "bcm");
    tracker.add_flow("la_lab");
    tracker.force_all_flows_to_bits();
    tracker.add_flow("la_mlab");
    const struct {
        const char* type;
        const char* flow;
    } cases[] = {{"la_lab", "bcm"}, {"la_mlab", "bits"}, {"hssi_tile", "bits"}};
    for (const auto& c : cases)
        EXPECT_EQ(tracker.get_flow_type(c.type), c.flow) << c.type;
}

// The unsupported names are matched exactly, so another case or a trailing blank makes a name pass
// as supported. Enabling soc_sdm lifts that one name and leaves soc_top refused.
TEST(BsgiFlowTracker, SupportedTypesAndTheSwitchesThatOutliveReset) {
    BSGI_FLOW_TRACKER_IMPL tracker;
    const struct {
        const char* type;
        bool supported;
    } cases[] = {
        {"cs_css", false},
        {"sn_adc_vs", false},
        {"sn_adc_ts", false},
        {"soc_top", false},
        {"cc_dcm_io_filler_1lab", false},
        {"soc_sdm", false},
        {"SOC_TOP", true},
        {"soc_top ", true},
        {"la_lab", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tracker.is_block_type_supported(c.type), c.supported) << c.type;
    EXPECT_FALSE(tracker.is_routing_mode());
    tracker.enable_soc_sdm();
    tracker.set_routing_mode();
    tracker.reset();
    EXPECT_TRUE(tracker.is_block_type_supported("soc_sdm"));
    EXPECT_FALSE(tracker.is_block_type_supported("soc_top"));
    EXPECT_TRUE(tracker.is_routing_mode());
}

TEST_F(BsgiFlowTrackerDefaults, SupportedTypesWithoutPrefixesInNameOrder) {
    TK_INI_SCOPE ini{{"bsgi_skip_bcm_with_prefix", "la_, hssi"}};
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    // Forcing has to come before the default flows are added, or they would be tracked as "bcm".
    // The prefixes then drop la_lab, la_mlab and hssi_tile, which leaves two types.
    tracker.force_all_flows_to_bits();
    tracker.add_all_default_flows();
    EXPECT_EQ(flows(), (std::set<std::string>{"cdr_x", "iopll_top"}));
    EXPECT_EQ(tracker.get_flow_type("cdr_x"), "bits");
    // The prefixes were read once.
    TK_INI_SCOPE other{{"bsgi_skip_bcm_with_prefix", "cdr"}};
    // If the new prefix counted, cdr_x would be missing here. The reset ends the forcing, so cdr_x
    // is now "bcm", and the enabled soc_sdm joins the defaults.
    tracker.reset();
    tracker.enable_soc_sdm();
    tracker.add_all_default_flows();
    EXPECT_EQ(flows(), (std::set<std::string>{"cdr_x", "iopll_top", "soc_sdm"}));
    EXPECT_EQ(tracker.get_flow_type("cdr_x"), "bcm");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(tracker.add_all_default_flows()),
              "Flow cdr_x is already being tracked. Cannot add it again.");
}

// Separators must not produce an empty prefix, since that would match the start of every name and
// skip all types. The setting is read once, so this case needs a process of its own.
TEST_F(BsgiFlowTrackerDefaults, SeparatorsAloneSkipNothing) {
    TK_INI_SCOPE ini{{"bsgi_skip_bcm_with_prefix", " ,\t, "}};
    BSGI_FLOW_TRACKER::get_instance().add_all_default_flows();
    EXPECT_EQ(flows(), (std::set<std::string>{"cdr_x", "hssi_tile", "iopll_top", "la_lab", "la_mlab"}));
    EXPECT_EQ(bsgi_flow_default_types(),
              (std::vector<std::string>{"cdr_x", "hssi_tile", "iopll_top", "la_lab", "la_mlab"}));
}

TEST_F(BsgiFlowTrackerDefaults, ATabSeparatesPrefixes) {
    TK_INI_SCOPE ini{{"bsgi_skip_bcm_with_prefix", "la_\thssi"}};
    BSGI_FLOW_TRACKER::get_instance().add_all_default_flows();
    EXPECT_EQ(flows(), (std::set<std::string>{"cdr_x", "iopll_top"}));
}

// A block counts as listed in two ways: it is enabled by name, or its type is tracked. Here the
// second way works alone, with no enabled block. The unknown block matches neither.
TEST_F(BsgiFlowTrackerDefaults, ABlockOfATrackedTypeIsListedWithoutEnabledBlocks) {
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    const BSGI_ICD_BLOCK_INSTANCE block("LAB_X0_Y0_N0");
    const std::string type = block.get_block_type();
    ASSERT_FALSE(type.empty());
    EXPECT_FALSE(tracker.is_block_uid_in_flow_list(block));
    tracker.add_flow(type);
    EXPECT_TRUE(tracker.get_enabled_block_set().empty());
    EXPECT_TRUE(tracker.is_block_uid_in_flow_list(block));
    EXPECT_FALSE(tracker.is_block_uid_in_flow_list(BSGI_ICD_BLOCK_INSTANCE("NO_SUCH_BLOCK")));
}
