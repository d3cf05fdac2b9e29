/*
 * Builds a small die with black-listed sites and checks which core sectors the option builder then
 * marks as black-listed. Each test installs its die with die(), makes the builder, runs
 * blacklist_core_sectors and reads the sector records or the internal error. A sector is reached
 * through the block on a site, so regions, sites and block names must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_option2_sector_fixture.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "sdm/asm_option2.h"
#include "testkit.h"

namespace asm_option2_blacklist_test {

constexpr auto k_lab = static_cast<DEV_ELEMENT_ENUM>(226);

// The current device's die rebuilt with sector clock regions and a black-list; its sites' blocks map to
// intent instances of the chip's device, each in a sector of its own.
class AsmOption2Blacklist : public asm_option2_sector_fixture::ASM_OPTION2_SECTOR_TEST {
  protected:
    struct SITE {
        int x;
        int y;
        bool blacklisted;
        const char* sector;  // null: the block's instance has none
    };
    struct REGION {
        int type;
        DYGR_POINT low;
        DYGR_POINT high;
    };
    // Sites are numbered from 0 in list order. That number is both the black-list location and the
    // block's suffix, so the third site is location 2 and blk_2.
    void die(const std::vector<REGION>& regions, const std::vector<SITE>& sites) {
        DYGR_DIE_BUILDER builder(8, 8);
        for (const REGION& region : regions)
            builder.add_clock_region(region.type, "r", region.low, region.high);
        unsigned location = 0;
        for (const SITE& site : sites) {
            builder.add_site(k_lab, site.x, site.y);
            if (site.blacklisted)
                builder.add_blacklisted_location(location);
            const std::string name = "blk_" + std::to_string(location);
            intent(name, site.x, site.y);
            if (site.sector != nullptr)
                device()->add_sector("blk", site.sector, {name});
            ++location;
        }
        builder.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
};

TEST_F(AsmOption2Blacklist, FullyBlacklistedCoreSectorsAreFlagged) {
    // Only the first region gives a record, whose 2 and 3 match CORE_2_3. The others fail on the
    // sector name, a site that is not black-listed, or the region type 3. The last region has no
    // site and is passed over without an error.
    die({{7, {0, 0}, {1, 1}},
         {7, {2, 0}, {3, 1}},
         {7, {4, 0}, {5, 1}},
         {7, {0, 2}, {1, 3}},
         {3, {6, 6}, {7, 7}},
         {7, {6, 0}, {7, 1}}},
        {{0, 0, true, "CORE_2_3"},
         {1, 1, true, "CORE_9_9"},
         {2, 0, true, "HSSI_0_0"},
         {4, 0, true, "core_4_4"},
         {0, 2, false, "CORE_5_5"},
         {1, 3, true, "CORE_6_6"},
         {6, 6, true, "CORE_7_7"}});
    auto option = make();
    option->blacklist_core_sectors();
    const std::vector<PB::OPTIONS_SECTOR> core = sectors_of(*option, PB::SECTOR_CORE);
    ASSERT_EQ(core.size(), 1U);
    EXPECT_EQ(core[0].x0(), 2U);
    EXPECT_EQ(core[0].x1(), 3U);
    EXPECT_TRUE(core[0].blacklisted());
    // The list holds no record of another type either.
    EXPECT_EQ(option->get_options().sectors_size(), 1);
}

TEST_F(AsmOption2Blacklist, ARegionWithoutBlockInItsScanIsAnInternalError) {
    // The only site lies on the upper corner, which the scan leaves out.
    die({{7, {0, 0}, {1, 1}}}, {{1, 1, true, "CORE_1_1"}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(make()->blacklist_core_sectors()), "gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST_F(AsmOption2Blacklist, ASectorNameOfTwoPartsIsAnInternalError) {
    // CORE_5 splits into two parts, where a name such as CORE_2_3 gives three.
    die({{7, {0, 0}, {1, 1}}}, {{0, 0, true, "CORE_5"}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(make()->blacklist_core_sectors()), "Invalid sector name CORE_5");
}

TEST_F(AsmOption2Blacklist, ABlockWithoutSectorIsAnInternalError) {
    die({{7, {0, 0}, {1, 1}}}, {{0, 0, true, nullptr}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(make()->blacklist_core_sectors()), "ptr_");
}

TEST_F(AsmOption2Blacklist, ABlacklistedSectorInAPriorityRegionKeepsNoPriority) {
    die({{7, {0, 0}, {1, 1}}}, {{0, 0, true, "CORE_2_3"}, {1, 1, true, "CORE_2_3"}});
    auto option = make();
    option->blacklist_core_sectors();
    // The priority comes after the black-list, so it meets the existing record: no second one is
    // added and the flag stays.
    option->set_sector_seu_priority_for_region("X0 Y0 X1 Y1");
    ASSERT_EQ(option->get_options().sectors_size(), 1);
    EXPECT_TRUE(option->get_options().sectors(0).blacklisted());
    EXPECT_FALSE(option->get_options().sectors(0).has_seu_priority());
}

}  // namespace asm_option2_blacklist_test
