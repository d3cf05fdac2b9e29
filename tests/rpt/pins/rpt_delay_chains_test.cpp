// The delay chains of a device by attribute (KVS_IOT1_F64: basic-info bools 28, 29 with 119, 82, 158
// and 51) and by type (KVS_IOT2_F64: bools 28, 30, 33; 158 defined but false), their titles and texts.
#include <gtest/gtest.h>

#include "pins/rpt_delay_chains.h"
#include "rpt_pin_fixture.h"

namespace rpt_delay_chains_test {

using rpt_pin_fixture::PIN_FIXTURE;

class RptDelayChainsByAttribute : public PIN_FIXTURE {
  protected:
    RptDelayChainsByAttribute() : PIN_FIXTURE(47) {}
    std::vector<unsigned> attributes() {
        return with_collector([](RPT_COLLECTOR& c) {
            std::vector<unsigned> list;
            c.get_delay_chain_attributes(list);
            return list;
        });
    }
    std::vector<std::string> titles() {
        return with_collector([](RPT_COLLECTOR& c) {
            std::vector<std::string> list;
            c.add_delay_chain_titles(list, c.get_user_family());
            return list;
        });
    }
};

class RptDelayChainsByType : public PIN_FIXTURE {
  protected:
    RptDelayChainsByType() : PIN_FIXTURE(48) {}
};

TEST_F(RptDelayChainsByAttribute, ListInColumnOrderWithTheDualChainSwitchReadPerCall) {
    // trait 28 without 13 on user family 50; trait 29 with 119; 82; 158
    EXPECT_EQ(attributes(), (std::vector<unsigned>{12, 294, 296, 146, 147, 446}));
    TK_INI_SCOPE ini;
    ini.set_on("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN");
    EXPECT_EQ(attributes(), (std::vector<unsigned>{12, 294, 296, 146, 147, 446, 447}));
    ini.set_off("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN");
    EXPECT_EQ(attributes().size(), 6u);
    std::vector<int> types;
    rpt_get_delay_chain_types(types);
    EXPECT_EQ(types, (std::vector<int>{8, 6}));
}

TEST_F(RptDelayChainsByAttribute, TitlesByAttributeNameUnlistedOnesByEnumName) {
    EXPECT_TRUE(rpt_device_has_delay_chain_attributes());
    EXPECT_EQ(titles(), (std::vector<std::string>{
                            RDB_TBLE_HDR_NAME, RDB_TBLE_HDR_PIN_TYPE, RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0,
                            "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_0", "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_1",
                            RDB_TBLE_HDR_DELAY_CHAIN_T3_0, RDB_TBLE_HDR_DELAY_CHAIN_T3_1,
                            "PAD_TO_CORE_DUAL_DELAY_CHAIN_0"}));
    // bool 158 is valid: the alternative numbering is 446/447
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, true), 446);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, true), 447);
}

TEST_F(RptDelayChainsByType, TitlesByTypeWithTwoPadToCoreColumns) {
    EXPECT_FALSE(rpt_device_has_delay_chain_attributes());
    std::vector<int> types;
    rpt_get_delay_chain_types(types);
    EXPECT_EQ(types, (std::vector<int>{8, 7, 2}));
    const std::vector<std::string> titles = with_collector([](RPT_COLLECTOR& c) {
        std::vector<std::string> list;
        c.add_delay_chain_titles(list, c.get_user_family());
        return list;
    });
    EXPECT_EQ(titles, (std::vector<std::string>{
                          RDB_TBLE_HDR_NAME, RDB_TBLE_HDR_PIN_TYPE, RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0,
                          RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_1, RDB_TBLE_HDR_DELAY_CHAIN_CORE_TO_OUTPUT_REG,
                          RDB_TBLE_HDR_DELAY_CHAIN_CE_TO_INPUT_REG}));
    // bool 158 is valid though false: validity alone picks the numbering
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, true), 446);
}

TEST_F(RptDelayChainsByType, SettingTextsTitlesAndChainIndexes) {
    const std::pair<int, std::string> settings[] = {
        {0, "OFF"}, {1, "ON"}, {2, "SMALL"}, {3, "MEDIUM"}, {4, "Default"}, {5, "Illegal"}, {-1, "Illegal"}};
    for (const auto& [setting, text] : settings)
        EXPECT_EQ(rpt_get_delay_chain_setting_text(setting), text) << setting;
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(5), RDB_TBLE_HDR_DELAY_CHAIN_TCO);
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(10), RDB_TBLE_HDR_DELAY_CHAIN_FALLINGEDGE_OE);
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(11), RDB_NONE);
    EXPECT_EQ(rpt_get_delay_chain_title_t_series(158), RDB_TBLE_HDR_DELAY_CHAIN_T11_1);
    EXPECT_EQ(rpt_get_delay_chain_title_t_series(299), RDB_TBLE_HDR_DELAY_CHAIN_T10_OE);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, false), 12);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, false), 13);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(2, false), -1);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(-1, true), -1);
    std::vector<std::string> old_titles;
    rpt_add_old_ddb_delay_chain_titles(old_titles, static_cast<DEV_FAMILY_ENUM>(44));
    EXPECT_EQ(old_titles, (std::vector<std::string>{RDB_TBLE_HDR_NAME, RDB_TBLE_HDR_PIN_TYPE,
                                                    RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG}));
    old_titles.clear();
    rpt_add_old_ddb_delay_chain_titles(old_titles, static_cast<DEV_FAMILY_ENUM>(28));
    EXPECT_EQ(old_titles.size(), 2u);
}

// The pin fixture's part has no bool 158: 146/147.
class RptDelayChainsWithout158 : public PIN_FIXTURE {};

TEST_F(RptDelayChainsWithout158, PadToCoreNumberingFallsBack) {
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, true), 146);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, true), 147);
    std::vector<unsigned> list;
    with_collector([&](RPT_COLLECTOR& c) { c.get_delay_chain_attributes(list); });
    EXPECT_TRUE(list.empty());
}

}  // namespace rpt_delay_chains_test
