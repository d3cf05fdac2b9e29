/*
 * Checks that the device's place and route databases are loaded on demand, and that the unified HD
 * flow follows a family trait or an ini switch. The database tests share a device created afresh
 * for each test: they set the die's load state and forced failures, call load_place_and_route_ddb,
 * then read the flag, the die and the debug lines. With a flag, a failed load is reported through
 * it; without one, it ends in an internal error. The flow test needs no device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_design_utils_sys.h"
#include "testkit.h"

namespace {

class KhdDeviceDatabases : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
        m_die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    // Also runs after the test that has already destroyed the device itself.
    void TearDown() override { DMGR_UTILITY::destroy_device(); }

    // Keeps the order of the lines, so a comparison also checks that placement is loaded before
    // routing.
    static std::vector<std::string> loading_lines() {
        std::vector<std::string> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KHD" && line.level == 3)
                lines.push_back(line.text);
        return lines;
    }

    DYGR_DIE_INFO* m_die = nullptr;
};

}  // namespace

TEST_F(KhdDeviceDatabases, LoadsWhatIsMissing) {
    bool loaded = false;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_EQ(loading_lines(), (std::vector<std::string>{"Loading DEV_DIE_INFO_TYPE_PLACE",
                                                         "Loading DEV_DIE_INFO_TYPE_ROUTE"}));

    // Only routing is missing now, so a single line is expected; without the clearing, the two
    // earlier lines would still be in the list.
    m_die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    msg_clear_debug_lines();
    KHD_UTILS::load_place_and_route_ddb();
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_EQ(loading_lines(), std::vector<std::string>{"Loading DEV_DIE_INFO_TYPE_ROUTE"});
}

TEST_F(KhdDeviceDatabases, BothLoadedAlreadyLoadsNothing) {
    ASSERT_TRUE(m_die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    ASSERT_TRUE(m_die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    // With both loads set to fail, an attempt to load again would show up as a false flag.
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, true);
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    msg_clear_debug_lines();
    bool loaded = false;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(loading_lines().empty());
}

TEST_F(KhdDeviceDatabases, FailedLoadWithAFlagStillTriesTheOther) {
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, true);
    // Starts as true, so the false below must come from the call.
    bool loaded = true;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));

    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, false);
    // Routing was loaded by the first call and has to go, or its forced failure would never be
    // reached.
    m_die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    loaded = true;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
}

TEST_F(KhdDeviceDatabases, FailedLoadWithoutAFlagStops) {
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::load_place_and_route_ddb()),
              "Failed to load placement device database");
    // Placement is tried first, so it must succeed before the routing error can appear.
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, false);
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::load_place_and_route_ddb()),
              "Failed to load routing device database");
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::load_place_and_route_ddb()), "device");
}

TEST(KhdFamilyFeatures, UnifiedFlowByTraitOrSwitch) {
    const DEV_FAMILY_MANAGER families;
    for (const DEV_FAMILY_INFO& family : families.families()) {
        SCOPED_TRACE(family.debug_name);
        const bool trait = families.test_trait_of(family.family, DEV_FAMILY_TRAIT_UNIFIED_HD_FLOW);
        {
            TK_INI_SCOPE ini{{"khd_enable_unified_hd_flow", "off"}};
            EXPECT_EQ(KHD_UTILS::unified_hd_flow_is_enabled(family.family), trait);
        }
        // The switch turns the flow on even for families without the trait.
        TK_INI_SCOPE ini{{"khd_enable_unified_hd_flow", "on"}};
        EXPECT_TRUE(KHD_UTILS::unified_hd_flow_is_enabled(family.family));
    }
    // Both ini scopes have ended, so these values are judged without an override.
    EXPECT_TRUE(KHD_UTILS::unified_hd_flow_is_enabled(static_cast<DEV_FAMILY_ENUM>(48)));
    EXPECT_FALSE(KHD_UTILS::unified_hd_flow_is_enabled(static_cast<DEV_FAMILY_ENUM>(28)));
}
