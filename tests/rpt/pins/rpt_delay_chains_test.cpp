// The delay chains of a device by attribute (KVS_IOT1_F64: basic-info bools 28, 29 with 119, 82, 158
// and 51) and by type (KVS_IOT2_F64: bools 28, 30, 33; 158 defined but false), their titles, row cells
// and texts.
#include <gtest/gtest.h>

#include "pins/rpt_delay_chains.h"
#include "rpt_pin_fixture.h"

namespace rpt_delay_chains_test {

using rpt_pin_fixture::PIN_FIXTURE;
using ROW = std::vector<std::string>;
// Expected text of a cell whose chain does not apply to the pin or whose attribute is not set.
const std::string k_none = RDB_NONE;

// A plain pin of the direction bit (0 none) with an output of port type 9 to the core, and its row.
class DELAY_CHAIN_FIXTURE : public PIN_FIXTURE {
  protected:
    using PIN_FIXTURE::PIN_FIXTURE;
    CDB_ATOM_NODE* pin(const std::string& name, int bit) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_PIN, name);
        // With 0 the pin gets no direction bit at all, which the row cells test uses to reach the
        // "Unknown" pin type.
        if (bit != 0)
            atom->set_bit(bit);
        // Settings of type 8 count when they sit on this output, so it must exist before a test
        // calls to_core on the pin.
        atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9));
        return atom;
    }
    static CDB_ATOM_OTERM* to_core(CDB_ATOM_NODE* atom) { return out(atom, 9); }
    // Gives the cells that one collector call adds to an empty row. An empty result therefore
    // means that the pin got no cells, not even its name. The atom helper is made for the base
    // family, while the titles are asked for with the user family.
    ROW row_of_pin(const CDB_ATOM_NODE* atom) {
        return with_collector([&](RPT_COLLECTOR& c) {
            std::unique_ptr<CUT_ATOM_IO> io(CUT_ATOM_IO::create_util(nullptr, c.get_base_family(), true));
            ROW row;
            c.add_delay_chain_row(io.get(), atom, row);
            return row;
        });
    }
};

class RptDelayChainsByAttribute : public DELAY_CHAIN_FIXTURE {
  protected:
    // Part 47 lists its chains by attribute, so a row has two fixed columns and then one column
    // for each listed attribute.
    RptDelayChainsByAttribute() : DELAY_CHAIN_FIXTURE(47) {}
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

class RptDelayChainsByType : public DELAY_CHAIN_FIXTURE {
  protected:
    // Part 48 has no attribute list, so its columns come from the chain types 8, 7 and 2.
    RptDelayChainsByType() : DELAY_CHAIN_FIXTURE(48) {}
};

TEST_F(RptDelayChainsByAttribute, ListInColumnOrderWithTheDualChainSwitchReadPerCall) {
    // trait 28 without 13 on user family 50; trait 29 with 119; 82; 158
    EXPECT_EQ(attributes(), (std::vector<unsigned>{12, 294, 296, 146, 147, 446}));
    TK_INI_SCOPE ini;
    // Switching the option on adds 447 at the end and leaves the order of the other six alone, so
    // existing columns keep their place.
    ini.set_on("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN");
    EXPECT_EQ(attributes(), (std::vector<unsigned>{12, 294, 296, 146, 147, 446, 447}));
    // Back to six entries: the option is read again on the call, and a value kept from the call
    // before would still give seven.
    ini.set_off("ENABLE_DUAL_PAD_TO_CORE_DELAY_CHAIN");
    EXPECT_EQ(attributes().size(), 6u);
    std::vector<int> types;
    // The type list is filled on this part too, with 8 and 6, yet the titles follow the
    // attributes. A non-empty type list thus does not mean that a device shows its chains by type.
    rpt_get_delay_chain_types(types);
    EXPECT_EQ(types, (std::vector<int>{8, 6}));
}

TEST_F(RptDelayChainsByAttribute, TitlesByAttributeNameUnlistedOnesByEnumName) {
    EXPECT_TRUE(rpt_device_has_delay_chain_attributes());
    // After name and pin type the titles follow the attribute list one to one: 12 is pad-to-core
    // 0, 294 and 296 fall back to their enum names, 146 and 147 are the two T3 titles, and 446
    // falls back again. That makes 2 + 6 = 8 columns.
    EXPECT_EQ(titles(), (std::vector<std::string>{
                            RDB_TBLE_HDR_NAME, RDB_TBLE_HDR_PIN_TYPE, RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_CORE_0,
                            "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_0", "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_1",
                            RDB_TBLE_HDR_DELAY_CHAIN_T3_0, RDB_TBLE_HDR_DELAY_CHAIN_T3_1,
                            "PAD_TO_CORE_DUAL_DELAY_CHAIN_0"}));
    // bool 158 is valid: the alternative numbering is 446/447
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, true), 446);
    // Index 1 maps to 447 although the list leaves 447 out while the option is not switched on:
    // the numbering does not depend on what is listed.
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, true), 447);
}

TEST_F(RptDelayChainsByType, TitlesByTypeWithTwoPadToCoreColumns) {
    EXPECT_FALSE(rpt_device_has_delay_chain_attributes());
    std::vector<int> types;
    rpt_get_delay_chain_types(types);
    // The order of the types is the order of the columns. Type 8 takes two of them, 7 and 2 one
    // each, so with name and pin type there are 2 + 2 + 1 + 1 = 6.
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
    // The texts cover 0 to 4. The values just outside at both ends, 5 and -1, give "Illegal"
    // rather than a failure.
    const std::pair<int, std::string> settings[] = {
        {0, "OFF"}, {1, "ON"}, {2, "SMALL"}, {3, "MEDIUM"}, {4, "Default"}, {5, "Illegal"}, {-1, "Illegal"}};
    for (const auto& [setting, text] : settings)
        EXPECT_EQ(rpt_get_delay_chain_setting_text(setting), text) << setting;
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(5), RDB_TBLE_HDR_DELAY_CHAIN_TCO);
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(10), RDB_TBLE_HDR_DELAY_CHAIN_FALLINGEDGE_OE);
    // A type without a title gives the none text, so a caller still gets something to put in the
    // column.
    EXPECT_EQ(rpt_get_delay_chain_title_ce_series(11), RDB_NONE);
    // Here 158 is the argument of a title lookup, not the basic-info bool of the same number.
    EXPECT_EQ(rpt_get_delay_chain_title_t_series(158), RDB_TBLE_HDR_DELAY_CHAIN_T11_1);
    EXPECT_EQ(rpt_get_delay_chain_title_t_series(299), RDB_TBLE_HDR_DELAY_CHAIN_T10_OE);
    // Without the dual-chain flag, index 0 and 1 give 12 and 13. The valid bool 158 of this part,
    // which leads to 446 with the flag, does not change that.
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, false), 12);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, false), 13);
    // An index outside 0 and 1 gives -1, whether too high or negative. Test for it before using
    // the result as an attribute number.
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(2, false), -1);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(-1, true), -1);
    std::vector<std::string> old_titles;
    rpt_add_old_ddb_delay_chain_titles(old_titles, static_cast<DEV_FAMILY_ENUM>(44));
    EXPECT_EQ(old_titles, (std::vector<std::string>{RDB_TBLE_HDR_NAME, RDB_TBLE_HDR_PIN_TYPE,
                                                    RDB_TBLE_HDR_DELAY_CHAIN_PAD_TO_INPUT_REG}));
    // Emptied so that the size checked below counts the titles of family 28 alone, which are name
    // and pin type without a chain column.
    old_titles.clear();
    rpt_add_old_ddb_delay_chain_titles(old_titles, static_cast<DEV_FAMILY_ENUM>(28));
    EXPECT_EQ(old_titles.size(), 2u);
}

// Type columns 8 (two cells), 7 and 2: a single pad-to-core chain shows its setting and "--", a chain
// that does not apply "--" (two for type 8), an unknown setting "Illegal", the pin type by bit.
TEST_F(RptDelayChainsByType, RowCellsFollowTheTitleColumns) {
    CDB_ATOM_NODE* single = pin("single", CDB_ATOM_BIT_INPUT_PIN);
    // Setting 2 on chain 0 reads "SMALL". Chain 1 is not there, so the second type-8 cell is none
    // and the type-7 setting still lands in the fifth cell, under its own title.
    single->set_delay_chain_setting(8, to_core(single), 0, 2);
    single->set_delay_chain_setting(7, nullptr, 0, 1);
    CDB_ATOM_NODE* dual = pin("dual", CDB_ATOM_BIT_BIDIR_PIN);
    // Both direction bits are set on purpose: the expected pin type is bidir, so that bit must win
    // over the input bit.
    dual->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    dual->set_delay_chain_setting(8, to_core(dual), 0, 3);
    dual->set_delay_chain_setting(8, to_core(dual), 1, 4);
    // Setting 5 has no text, so the last cell shows "Illegal". The type-7 chain has no setting
    // here and shows none, which keeps an unknown value apart from an absent one.
    dual->set_delay_chain_setting(2, nullptr, 0, 5);
    CDB_ATOM_NODE* output = pin("output", CDB_ATOM_BIT_OUTPUT_PIN);
    // A type-8 setting away from the core output does not count.
    output->set_delay_chain_setting(8, nullptr, 0, 1);
    CDB_ATOM_NODE* plain = pin("plain", 0);
    // A setting of 0 is still a setting and shows "OFF", not the none text.
    plain->set_delay_chain_setting(7, nullptr, 0, 0);
    const std::pair<CDB_ATOM_NODE*, ROW> cases[] = {
        {single, {"single", RDB_INPUT_PIN, "SMALL", k_none, "ON", k_none}},
        {dual, {"dual", RDB_BIDIR_PIN, "MEDIUM", "Default", k_none, "Illegal"}},
        {output, {"output", RDB_OUTPUT_PIN, k_none, k_none, k_none, k_none}},
        {plain, {"plain", "Unknown", k_none, k_none, "OFF", k_none}},
    };
    for (const auto& [atom, expected] : cases)
        EXPECT_EQ(row_of_pin(atom), expected) << atom->get_hpath();
}

TEST_F(RptDelayChainsByAttribute, RowCellsAreTheAttributeSettingsOrNone) {
    CDB_ATOM_NODE* in = pin("in", CDB_ATOM_BIT_INPUT_PIN);
    cga_set_uint_data(in, 12, 5);
    // A stored 0 must print as "0", while 294, 296, 147 and 446, which are not set, print none.
    // What decides is whether the attribute is there, not its value. The 5 under attribute 12 also
    // prints as a number, not as the text "Illegal".
    cga_set_uint_data(in, 146, 0);
    cga_set_uint_data(in, 13, 7);  // not listed: no cell
    const ROW row = row_of_pin(in);
    EXPECT_EQ(row, (ROW{"in", RDB_INPUT_PIN, "5", k_none, k_none, "0", k_none, k_none}));
    // Row and titles are built by separate calls, so their lengths must agree or cells would stand
    // under the wrong title. Here both are 2 + 6 = 8.
    EXPECT_EQ(row.size(), titles().size());
}

// Old device data: families 42 and 44 show the pad-to-input-register setting (type 6 on output 3),
// "ON" without that output; other families name and pin type only.
TEST_F(RptDelayChainsByType, OldDeviceDataRows) {
    // Made with add instead of pin, so it has no output term, and the "ON" expected for families
    // 42 and 44 is the default.
    CDB_ATOM_NODE* without = add(CDB_ATOM_TYPE_PIN, "without");
    without->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* with = add(CDB_ATOM_TYPE_PIN, "with");
    with->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
    // Setting 0 on output 3 turns that default into "OFF". For family 28 the same pin shows no
    // chain cell.
    with->set_delay_chain_setting(6, with->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(3)), 0, 0);
    struct CASE {
        const CDB_ATOM_NODE* atom;
        int family;
        ROW expected;
    } const cases[] = {
        {without, 44, {"without", RDB_INPUT_PIN, "ON"}},
        {without, 42, {"without", RDB_INPUT_PIN, "ON"}},
        {with, 44, {"with", RDB_OUTPUT_PIN, "OFF"}},
        {with, 28, {"with", RDB_OUTPUT_PIN}},
    };
    for (const CASE& c : cases) {
        ROW row;
        // The family is an argument, so one loaded part serves the cases of all three families.
        rpt_add_old_ddb_delay_chain_row(c.atom, row, static_cast<DEV_FAMILY_ENUM>(c.family));
        EXPECT_EQ(row, c.expected) << c.atom->get_hpath() << " " << c.family;
    }
}

// The pin fixture's part has no bool 158: 146/147.
class RptDelayChainsWithout158 : public DELAY_CHAIN_FIXTURE {};

TEST_F(RptDelayChainsWithout158, PadToCoreNumberingFallsBackAndNoListsGiveNoCells) {
    // Compare part 48, where bool 158 is false but defined and the numbering stays 446. The
    // fallback to 146 and 147 needs the bool to be missing.
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(0, true), 146);
    EXPECT_EQ(rpt_get_pad_to_core_delay_chain_attribute(1, true), 147);
    std::vector<unsigned> list;
    with_collector([&](RPT_COLLECTOR& c) { c.get_delay_chain_attributes(list); });
    EXPECT_TRUE(list.empty());
    CDB_ATOM_NODE* in = pin("in", CDB_ATOM_BIT_INPUT_PIN);
    cga_set_uint_data(in, 12, 5);
    // The pin has a value for attribute 12, but a device that lists no chains gives an empty row,
    // without name or pin type.
    EXPECT_TRUE(row_of_pin(in).empty());
    // The attribute value is read for the family the interface is readied for.
    EXPECT_EQ(rpt_get_delay_chain_attribute_value(in, 12, static_cast<DEV_FAMILY_ENUM>(48)), 5);
    // The read leaves the interface set to the family passed in, a side effect that later reads in
    // the same process can see.
    EXPECT_EQ(cga_get_init_family(), 48);
    // Attribute 13 is not set and reads 0, so this call cannot tell a missing value from a stored
    // 0, as the row cells do.
    EXPECT_EQ(rpt_get_delay_chain_attribute_value(in, 13, static_cast<DEV_FAMILY_ENUM>(50)), 0);
}

}  // namespace rpt_delay_chains_test
