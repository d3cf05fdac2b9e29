/*
 * Checks that a default-constructed interface holds no splitter data, and that splitter data is
 * required for exactly those device families whose trait list contains 220.
 */
#include <gtest/gtest.h>

#include "kpr_interface_sys.h"

TEST(KprInterface, FreshInterfaceHasNoSplitterData) {
    KPR::INTERFACE pr;
    EXPECT_EQ(pr.get_splitter_data(), nullptr);
}

TEST(KprInterface, SplitterDataRequiredExactlyForFamiliesWithTheClockingTrait) {
    DEV_FAMILY_MANAGER families;
    ASSERT_FALSE(families.families().empty());
    int with_trait = 0;
    for (const DEV_FAMILY_INFO& f : families.families()) {
        SCOPED_TRACE(f.name);
        bool has_trait = std::find(f.traits.begin(), f.traits.end(), 220) != f.traits.end();
        with_trait += has_trait;
        EXPECT_EQ(KPR::SPLITTER_DATA::required_for_family(f.family), has_trait);
    }
    // Guards against a vacuous pass: were no family to carry the trait, the loop would only ever
    // have compared false with false.
    EXPECT_GT(with_trait, 0);
    EXPECT_TRUE(KPR::SPLITTER_DATA::required_for_family(static_cast<DEV_FAMILY_ENUM>(28)));
    EXPECT_TRUE(KPR::SPLITTER_DATA::required_for_family(static_cast<DEV_FAMILY_ENUM>(48)));
    EXPECT_FALSE(KPR::SPLITTER_DATA::required_for_family(static_cast<DEV_FAMILY_ENUM>(50)));
    EXPECT_FALSE(KPR::SPLITTER_DATA::required_for_family(DEV_FAMILY_INVALID));
}
