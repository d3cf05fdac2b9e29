/*
 * Tests the decisions that depend on the device and its family. The first group loads the
 * placement and routing databases of a current device and watches the debug log to see which loads
 * were tried. The second asks whether a flow or an early feature is enabled, which follows from
 * family traits, configuration switches and, in one case, the partitions of the design.
 * Configuration switches are mostly set through TK_INI_SCOPE objects, so their effect ends with
 * the enclosing block. The last test needs changed device data and therefore runs its checks in a
 * separate process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_design_utils_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_mgr.h"
#include "testkit.h"

namespace khd_family_features_test {

// Creates a current device for each test. The die information is reached through that device, so
// m_die must not be used once the device is destroyed.
class KhdDeviceDatabases : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
        m_die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    void TearDown() override { DMGR_UTILITY::destroy_device(); }

    // Returns the texts of debug lines with tag KHD at level 3, in log order. The tests use them
    // to tell which databases a call tried to load.
    static std::vector<std::string> loading_lines() {
        std::vector<std::string> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "KHD" && line.level == 3)
                lines.push_back(line.text);
        return lines;
    }

    DYGR_DIE_INFO* m_die = nullptr;
};

TEST_F(KhdDeviceDatabases, LoadsWhatIsMissing) {
    bool loaded = false;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_EQ(loading_lines(), (std::vector<std::string>{"Loading DEV_DIE_INFO_TYPE_PLACE",
                                                         "Loading DEV_DIE_INFO_TYPE_ROUTE"}));

    // Only routing is missing now, so the next call must leave placement alone.
    m_die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    // Without this, the two lines of the first call would be counted again.
    msg_clear_debug_lines();
    KHD_UTILS::load_place_and_route_ddb();
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    EXPECT_EQ(loading_lines(), std::vector<std::string>{"Loading DEV_DIE_INFO_TYPE_ROUTE"});
}

TEST_F(KhdDeviceDatabases, BothLoadedAlreadyLoadsNothing) {
    ASSERT_TRUE(m_die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    ASSERT_TRUE(m_die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    // The failures are armed after both databases are loaded. Any further attempt to load would
    // fail, so a true flag together with an empty log shows that none was made.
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
    // Starts as true so that the false expected below must have been written by the call.
    bool loaded = true;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    // With a flag to report through, a placement failure does not end the call, and routing is
    // still loaded.
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));

    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, false);
    // The first half left routing loaded. It has to be unloaded, or the failure armed next would
    // never be met.
    m_die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    loaded = true;
    KHD_UTILS::load_place_and_route_ddb(&loaded);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(m_die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
}

TEST_F(KhdDeviceDatabases, FailedLoadWithoutAFlagStops) {
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, true);
    // With no flag to carry the failure, the call stops with an internal error instead of
    // returning.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::load_place_and_route_ddb()),
              "Failed to load placement device database");
    // Placement must work again, because it comes first and its failure would hide the routing
    // message.
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_PLACE, false);
    m_die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_UTILS::load_place_and_route_ddb()),
              "Failed to load routing device database");
    // With no current device the call stops on its precondition before it loads anything.
    // TearDown() will call destroy_device() once more after this.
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
            // With the switch off, the answer is the family's trait alone; with it on, the flow is
            // enabled for every family in the list.
            EXPECT_EQ(KHD_UTILS::unified_hd_flow_is_enabled(family.family), trait);
        }
        TK_INI_SCOPE ini{{"khd_enable_unified_hd_flow", "on"}};
        EXPECT_TRUE(KHD_UTILS::unified_hd_flow_is_enabled(family.family));
    }
    // Both scopes have ended, so the switch no longer forces an answer. Family 28 says no, which
    // means that the yes for 48 comes from its trait.
    EXPECT_TRUE(KHD_UTILS::unified_hd_flow_is_enabled(static_cast<DEV_FAMILY_ENUM>(48)));
    EXPECT_FALSE(KHD_UTILS::unified_hd_flow_is_enabled(static_cast<DEV_FAMILY_ENUM>(28)));
}

class KhdDesignFamily : public KHD_UTILS_DESIGN {};

constexpr DEV_FAMILY_ENUM family(int number) {
    return static_cast<DEV_FAMILY_ENUM>(number);
}

TEST_F(KhdDesignFamily, FromTheChipDatabaseElseTheFamilySetting) {
    start();
    EXPECT_EQ(KHD_UTILS::get_family(*m_design), DEV_FAMILY_NONE);
    ASSERT_TRUE(m_design->load_flat_block("synthesized", false));
    // Confirms that there is no chip database, so family 50 can only come from the family setting.
    ASSERT_FALSE(m_design->get_flat().has_chip_db());
    EXPECT_EQ(KHD_UTILS::get_family(*m_design), family(50));
}

TEST_F(KhdDesignFamily, TheChipDatabaseWins) {
    build();
    ASSERT_TRUE(m_design->get_flat().has_chip_db());
    // Only the chip database is changed to 28, so an answer of 28 has to come from it.
    m_design->get_flat().get_chip_db().set_base_family_enum(family(28));
    EXPECT_EQ(KHD_UTILS::get_family(*m_design), family(28));
}

TEST_F(KhdDesignFamily, AnUnknownFamilyNameGivesNone) {
    start_loaded();
    ACF_SECTION_TYPE_ENUM section;
    ASSERT_TRUE(hdb_set_assignment(&m_design->get_flat().get_hdb(), &section, ACF_VARIABLE_TYPE_FAMILY,
                                   "Zedra Nowhere", ""));
    // A family name that matches nothing gives DEV_FAMILY_NONE and no internal error.
    EXPECT_EQ(KHD_UTILS::get_family(*m_design), DEV_FAMILY_NONE);
}

TEST_F(KhdDesignFamily, EarlyFeaturesByFamilyTraitsAndSwitches) {
    build();
    using KHD_UTILS::is_early_feature_enabled;
    struct CASE {
        int family;
        const char* itc;   // vt_enable_itc
        // The index is the numeric value of EARLY_FEATURE. For family 28 with vt_enable_itc off,
        // features 0 and 1 are on and 2 to 5 are off; switching it on enables all six.
        bool expected[6];  // features 0 to 5
    };
    const CASE cases[] = {
        // 28 has trait A, 48 trait B; the switches count for 28 only.
        {28, "off", {true, true, false, false, false, false}},
        {28, "on", {true, true, true, true, true, true}},
        {48, "off", {false, false, true, true, true, true}},
        {48, "on", {false, false, true, true, true, true}},
        {50, "on", {false, false, false, false, false, false}},
        {15, "off", {false, false, false, false, false, false}},
        {23, "off", {false, false, false, false, false, false}},
        {51, "on", {false, false, false, false, false, false}},
    };
    for (const CASE& c : cases) {
        // vt_enable_ipri stays on throughout, so two rows of one family differ only in
        // vt_enable_itc.
        TK_INI_SCOPE ini{{"vt_enable_itc", c.itc}, {"vt_enable_ipri", "on"}};
        for (int feature = 0; feature < 6; ++feature) {
            SCOPED_TRACE("family " + std::to_string(c.family) + " itc " + c.itc + " feature " +
                         std::to_string(feature));
            // Even features need the design and odd ones, the GUI variants, must not get it. The
            // wrong choice would stop with an internal error instead of giving an answer.
            const KHD_DESIGN* design = feature % 2 == 0 ? m_design : nullptr;
            EXPECT_EQ(is_early_feature_enabled(static_cast<KHD_UTILS::EARLY_FEATURE>(feature),
                                               family(c.family), design),
                      c.expected[feature]);
        }
    }
}

TEST_F(KhdDesignFamily, EarlyFeatureMisuseStops) {
    build();
    using KHD_UTILS::is_early_feature_enabled;
    // The generic family answers no before anything is checked.
    for (int feature = 0; feature < 7; ++feature) {
        // The loop runs to 6, one beyond the last feature, and tries each with and without a
        // design. Every misuse tested below is thus covered, and none of them stops for family 72.
        EXPECT_FALSE(
            is_early_feature_enabled(static_cast<KHD_UTILS::EARLY_FEATURE>(feature), family(72), m_design));
        EXPECT_FALSE(
            is_early_feature_enabled(static_cast<KHD_UTILS::EARLY_FEATURE>(feature), family(72), nullptr));
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_ITC_GUI, family(50), m_design)),
              "The design should not be used in GUI-related flows.");
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_ITC, family(50), nullptr)),
        "The design must be provided for non-GUI features.");
    // Family 0 is refused as invalid, while 5 is a family with a name but no rule for these
    // features, so its message can include that name.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI_GUI, family(0), nullptr)),
        "Invalid Family");
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI_GUI, family(5), nullptr)),
        "Unknown family - aster");
    // Feature 6 without a design is not caught by the two design checks; it falls through to the
    // final stop for combinations that have no rule.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  is_early_feature_enabled(static_cast<KHD_UTILS::EARLY_FEATURE>(6), family(50), nullptr)),
              "family and/or feature not tested in is_early_feature_enabled");
}

TEST_F(KhdDesignFamily, TervalundeWithoutTraitsFollowsItsPartitionsAndSwitches) {
    // The catalogue gives family 28 trait A; a copy of the device data without it is read by a fresh
    // process (the catalogue is read once per process, at load).
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "khd_tervalunde_device_data";
    const char* previous = std::getenv("KORVANE_DEVICE_DATA");
    // Copies the value, since the setenv() call below may invalidate the pointer that getenv()
    // returned. Afterwards previous only tells an unset variable from an empty one.
    const std::string restore = previous != nullptr ? previous : "";
    // The child process re-runs this body with the copy already in place.
    const bool prepared = restore == data.string();
    // The child inherits the variable and skips this block. Running it again would fail, because
    // the trait is already gone from the copied file.
    if (!prepared) {
        std::filesystem::create_directories(data);
        std::filesystem::copy(
            dev_data_directory(), data,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::ifstream in(data / "families.json");
        std::string families((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Trait A (215) taken out of the family's trait list, whatever else the list holds.
        const size_t entry = families.find("\"tervalunde\"");
        ASSERT_NE(entry, std::string::npos);
        const size_t trait_a = families.find(" 215,", entry);
        // The trait must come before the closing bracket of this family's list; otherwise another
        // family's 215 would be erased. If it is not found at all, npos fails this check too.
        ASSERT_LT(trait_a, families.find(']', entry));
        // Five characters are the space, the three digits and the comma, which leaves the list
        // well formed.
        families.erase(trait_a, 5);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the child reads it.
        std::ofstream(data / "families.json") << families;
        setenv("KORVANE_DEVICE_DATA", data.c_str(), 1);
    }
    // In this style the child starts the test program anew, so it loads the catalogue from the
    // copied data. A plain fork would inherit the catalogue the parent has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check that fails sets its own bit, so exit code 10 would mean that checks 2 and 8
    // failed, and 0 that all six held. Without trait A, IPRI is off while its switch is off, but
    // the GUI variant is on. The switch turns IPRI on, and so does a partition marked as reserved
    // core or as partially reconfigurable. The core option is removed before the other is set, so
    // each is shown to suffice alone. _exit() ends the child at once, without TearDown().
    EXPECT_EXIT(
        {
            int failures = 0;
            auto expect = [&failures](bool condition, int bit) { failures |= condition ? 0 : bit; };
            build();
            const DEV_FAMILY_ENUM tervalunde = family(28);
            expect(!DEV_FAMILY_MANAGER().test_trait_of(tervalunde, DEV_FAMILY_TRAIT_EARLY_FEATURE_A), 1);
            using KHD_UTILS::is_early_feature_enabled;
            cfg_set_off("vt_enable_ipri");
            expect(!is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI, tervalunde, m_design), 2);
            expect(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI_GUI, tervalunde, nullptr), 4);
            cfg_set_on("vt_enable_ipri");
            expect(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI, tervalunde, m_design), 8);
            cfg_set_off("vt_enable_ipri");
            KHD_PARTITION& reuse = child(*m_root, "r", "u_r");
            m_root->get_hdb().set_option(*reuse.get_instance_name(), ACF_VARIABLE_TYPE_RESERVED_CORE, "on");
            expect(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI, tervalunde, m_design), 16);
            m_root->get_hdb().remove_option(*reuse.get_instance_name(), ACF_VARIABLE_TYPE_RESERVED_CORE);
            m_root->get_hdb().set_option(*reuse.get_instance_name(),
                                         ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
            expect(is_early_feature_enabled(KHD_UTILS::EARLY_FEATURE_IPRI, tervalunde, m_design), 32);
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
    // A run that found the copy in place did not make it, so it leaves the variable and the
    // directory alone.
    if (prepared)
        return;
    // A variable that was unset before is removed again, not left behind as an empty one.
    if (previous != nullptr)
        setenv("KORVANE_DEVICE_DATA", restore.c_str(), 1);
    else
        unsetenv("KORVANE_DEVICE_DATA");
    std::filesystem::remove_all(data);
}

}  // namespace khd_family_features_test
