/*
 * Checks what is made from a loaded options file: the netlist questions object, the reading of hex
 * address text, and the bit settings taken from arch groups. The first fixture writes a spec.xml
 * around a given body, loads it and hands back the questions. The second fills a die with arch
 * groups and runs the settings applier on them, comparing the addresses and bits that come out.
 * Calls expected to stop are wrapped in TK_INTERNAL_ERROR_OF, and the text of the stop is
 * compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "options/asm_options.h"
#include "asm_test_project.h"
#include "devstore_dmgr.h"
#include "testkit.h"

namespace asm_options_elements_test {

using asm_test_project::ASM_PROJECT_TEST;

// m_options keeps the loaded options alive while a test works with its questions object. A further
// call of questions() in the same test replaces them.
class AsmNetlistSpec : public ASM_PROJECT_TEST {
  protected:
    // The questions of an options file whose one asm_assignments element holds the body.
    std::unique_ptr<ASMCC_NETLIST_FAQ> questions(const std::string& body) {
        m_options = std::make_unique<ASM_OPTIONS>();
        // The element says "any" three times, so it matches the names passed here, including the
        // empty keyword.
        m_options->load(
            write("spec.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">" +
                                           body + "</asm_assignments>\n")),
            "top", "VT6_PART1", "");
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so can't be
        // used in a function that returns one.
        EXPECT_TRUE(m_options->m_initialized);
        // get_netlist_faq hands out a raw pointer that the caller must delete, hence the
        // unique_ptr here and around the other calls.
        return std::unique_ptr<ASMCC_NETLIST_FAQ>(m_options->get_netlist_faq());
    }
    std::unique_ptr<ASM_OPTIONS> m_options;
};

TEST_F(AsmNetlistSpec, WithoutASpecTheQuestionsAreTheDefaults) {
    ASM_OPTIONS empty;
    const std::unique_ptr<ASMCC_NETLIST_FAQ> none(empty.get_netlist_faq());
    const std::unique_ptr<ASMCC_NETLIST_FAQ> no_spec = questions("<bit_settings/>");
    // Options that were never loaded and a loaded file without a netlist_spec must give the same
    // answers.
    for (const ASMCC_NETLIST_FAQ* faq : {none.get(), no_spec.get()}) {
        EXPECT_EQ(faq->get_source_netlist_type(), 2);
        EXPECT_TRUE(faq->get_prewired_periphery());
        EXPECT_TRUE(faq->is_block_processing_exclusive());
        // The defaults differ between the lists: block processing and bcm transform start as
        // exclusive, the mapped parameters do not.
        EXPECT_TRUE(faq->is_bcm_transform_exclusive());
        EXPECT_FALSE(faq->is_bcm_parameters_mapped_exclusive());
        EXPECT_TRUE(faq->get_block_processing_set().empty());
    }
}

TEST_F(AsmNetlistSpec, ASpecNestedAnywhereIsReadWithItsSets) {
    // The spec sits two levels below asm_assignments, inside bit_settings and group, so the search
    // has to go deeper than direct children. "m20k" is in lower case to show that block names
    // match without regard to case.
    const auto faq = questions(
        "<bit_settings><group><netlist_spec source_netlist=\"post_map\" prewired_periphery=\"off\">"
        "<bcm_parameters_mapped_to_bits_set list_type=\"exclusive\"><block_name>LAB</block_name>"
        "<block_name>m20k</block_name></bcm_parameters_mapped_to_bits_set>"
        "<assembler_block_processing_set list_type=\"inclusive\"><block_name>HSSI</block_name>"
        "</assembler_block_processing_set></netlist_spec></group></bit_settings>");
    EXPECT_EQ(faq->get_source_netlist_type(), 0);
    EXPECT_FALSE(faq->get_prewired_periphery());
    EXPECT_FALSE(faq->is_block_processing_exclusive());
    // The spec has no bcm_transform_set, so this list keeps its default although the two others
    // are given.
    EXPECT_TRUE(faq->is_bcm_transform_exclusive());
    EXPECT_TRUE(faq->is_bcm_parameters_mapped_exclusive());
    EXPECT_EQ(faq->get_block_processing_set(),
              std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>{ASMDB_ARCH_GROUP_BLOCK_HSSI});
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    // The one-element set above needs none.
    EXPECT_EQ(
        faq->get_bcm_parameters_mapped_to_bits_set(),
        (std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>{ASMDB_ARCH_GROUP_BLOCK_LAB, ASMDB_ARCH_GROUP_BLOCK_M20K}));
    // The processing list is inclusive and holds just HSSI. LAB stands in the mapped-parameters
    // set, which has no say here.
    EXPECT_TRUE(faq->processes_block(ASMDB_ARCH_GROUP_BLOCK_HSSI));
    EXPECT_FALSE(faq->processes_block(ASMDB_ARCH_GROUP_BLOCK_LAB));
}

// An unknown or empty block name is an error naming the file and the name, and is left out.
TEST_F(AsmNetlistSpec, AnUnknownBlockNameIsAnErrorAndLeftOut) {
    // The recorder has to exist before questions() runs, since both the load and the reading of
    // the spec happen in there. That helper also expects an initialised load, so a bad block name
    // does not make the file fail.
    TK_MESSAGES messages;
    const auto faq = questions(
        "<netlist_spec source_netlist=\"full_place_and_route\"><bcm_transform_set list_type=\"exclusive\">"
        "<block_name>NO_SUCH_BLOCK</block_name><block_name/><block_name>LAB</block_name>"
        "</bcm_transform_set></netlist_spec>");
    EXPECT_EQ(faq->get_bcm_transform_set(),
              std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>{ASMDB_ARCH_GROUP_BLOCK_LAB});
    const auto errors = messages.with_id(115013);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(errors.size(), 2U);
    const std::string file = (m_dir / "spec.xml").string();
    // The text has the form of a parser message, but with 0 for line and column.
    EXPECT_EQ(errors[0].text,
              "Assembler Options File \"" + file +
                  "\", line 0, column 0: unknown block_name \"NO_SUCH_BLOCK\" in bcm_transform_set");
    EXPECT_EQ(errors[1].text, "Assembler Options File \"" + file +
                                  "\", line 0, column 0: unknown block_name \"\" in bcm_transform_set");
}

TEST_F(AsmNetlistSpec, ASchemaDefaultFillsAnAbsentAttributeAndTwoSpecsStop) {
    const auto faq = questions("<netlist_spec source_netlist=\"early_timing_estimate\"/>");
    // The other attribute, prewired_periphery, is not written in the element, so the answer to the
    // next question comes from the schema.
    EXPECT_EQ(faq->get_source_netlist_type(), 1);
    EXPECT_TRUE(faq->get_prewired_periphery());

    // One spec is a direct child and the other lies inside bit_settings; both count towards the
    // limit of one. The load itself succeeds, and the stop comes when the questions are asked for.
    ASM_OPTIONS two;
    two.load(
        write("two.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                      "<netlist_spec source_netlist=\"post_map\"/>"
                                      "<bit_settings><netlist_spec/></bit_settings></asm_assignments>\n")),
        "top", "VT6_PART1", "");
    ASSERT_TRUE(two.m_initialized);
    // The delete frees the object in case the call returns instead of stopping.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(delete two.get_netlist_faq()), "num_netlist_specs <= 1");
}

TEST(AsmHexValues, HexTextIsReadAsUnsigned32BitOrStops) {
    // Lower case and missing leading zeros are accepted. 80000000 has its top bit set and must
    // come out as a positive number, not a signed one.
    const struct {
        const char* text;
        uint32_t value;
    } values[] = {
        {"0000000A", 10}, {"a", 10}, {"80000000", 0x80000000u}, {"FFFFFFFF", 4294967295u}, {"0", 0}};
    for (const auto& v : values)
        EXPECT_EQ(asm_xml_hex_to_unsigned(v.text), v.value) << v.text;
    // The nine digits of 00000000A amount to just 10, so the limit is on the length of the text
    // and not on its value. That case has its own wording; a wrong digit and an empty text share
    // the other.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"00000000A",
         "Address value \"00000000A\" is not a valid HEXADECIMAL number (size limited to 32 bits) in the "
         "Assembler "
         "assignments file"},
        {"G1", "Address value \"G1\" is not a valid HEXADECIMAL number in the Assembler assignments file"},
        {"", "Address value \"\" is not a valid HEXADECIMAL number in the Assembler assignments file"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_xml_hex_to_unsigned(r.text)), r.error);
}

class AsmArchgroupSettings : public ASM_PROJECT_TEST {
  protected:
    // Adds a group of size elements with bits bits each, laid out from base. Bit b of element e is
    // at base + e * bits + b, so with base 100 and 2 bits, element 1 has 102 and 103. An argument
    // is spread over them with its lowest bit first.
    void add(ASMDB_ARCH_GROUP_TYPE type, int index, ASMDB_ARCH_GROUP_BLOCK_TYPE block, int size, int bits,
             int32_t base, ASMDB_ARCH_GROUP_BLOCK_TYPE bcm = ASMDB_ARCH_GROUP_BLOCK_NO_TYPE) {
        m_die.add_arch_group(std::make_unique<ASMDB_ARCH_GROUP>(
            ASMDB_ARCH_GROUP::SPEC{type, index, block, size, bits, base, bcm}));
    }
    ASM_BIT_SETTINGS_APPLIER applier() {
        return ASM_BIT_SETTINGS_APPLIER(&m_bitfield, DMGR_UTILITY::get_current_device(), &m_die, nullptr,
                                        nullptr);
    }
    // The addresses and bits taken by one select.
    std::vector<DB_BIT_SETTING> select(ASMDB_ARCH_GROUP_TYPE type, int index,
                                       ASMDB_ARCH_GROUP_BLOCK_TYPE block, int group_index, uint32_t arg,
                                       bool all, int array_index = -1, int array_value = 0,
                                       const std::string& bcm_block = "") {
        ASM_BIT_SETTING_LIST list;
        ASM_BIT_SETTING_DESCRIPTIONS descriptions;
        ASM_BIT_SETTINGS_APPLIER a(&m_bitfield, DMGR_UTILITY::get_current_device(), &m_die, nullptr, nullptr);
        // With array_index at -1 the settings come back unfiltered; from 0 up it picks positions
        // out of them. The flag all takes every element of the group instead of the one at
        // group_index.
        a.add_archgroup_settings(list, descriptions, "sel", group_index, -1, block, type, index, arg, "",
                                 false, false, all, array_index, array_value, bcm_block);
        std::vector<DB_BIT_SETTING> out;
        for (const ASM_BIT_SETTING_ENTRY& e : list) {
            out.push_back(e.setting);
            // An entry carries an id, and the description is found through it. The at() throws if
            // the id was not entered.
            EXPECT_EQ(descriptions.at(e.id), "sel");
        }
        return out;
    }
    ASM_BITFIELD m_bitfield{new PGMIO_BITFIELD()};
    // Starts without groups in each test, because gtest builds a new fixture object for each one.
    ASMDB_DIE m_die;
};

TEST_F(AsmArchgroupSettings, TheApplierNeedsItsDeviceDataAndColumns) {
    ASM_BIT_SETTINGS_APPLIER a(&m_bitfield, DMGR_UTILITY::get_current_device(), &m_die, nullptr, nullptr);
    EXPECT_EQ(a.get_num_cram_columns(), 100);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_BIT_SETTINGS_APPLIER(&m_bitfield, nullptr, &m_die, nullptr, nullptr)),
              "device != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_BIT_SETTINGS_APPLIER(nullptr, DMGR_UTILITY::get_current_device(),
                                                            &m_die, nullptr, nullptr)),
              "bitfield != NULL");
    // This device has no CRAM column count, and the constructor stops instead of going on without
    // one.
    DEV_DEVICE without_columns(static_cast<DEV_PART_ENUM>(4));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  ASM_BIT_SETTINGS_APPLIER(&m_bitfield, &without_columns, &m_die, nullptr, nullptr)),
              "basic_info->is_valid_int_enum(DEV_BASIC_INFO_INT_CRAM_COLS)");
}

TEST_F(AsmArchgroupSettings, SearchRelaxSwitchFallbackAndNotFound) {
    // The first group covers bits 100 to 103 and is tied to LAB. The second covers 200 and 201 and
    // has no block type, which the fallback case below relies on.
    add(ASMDB_ARCH_GROUP_TYPE_MUX, 3, ASMDB_ARCH_GROUP_BLOCK_LAB, 2, 2, 100);
    add(ASMDB_ARCH_GROUP_TYPE_MUX, 4, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 2, 1, 200);
    // Element 1 of the LAB group, argument 2: bits 102 and 103 as 0 and 1.
    EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_MUX, 3, ASMDB_ARCH_GROUP_BLOCK_LAB, 1, 2, false),
              (std::vector<DB_BIT_SETTING>{{102, 0}, {103, 1}}));
    // Argument 4 does not fit two bits: the group's own check refuses it, unless relaxed.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(select(ASMDB_ARCH_GROUP_TYPE_MUX, 3, ASMDB_ARCH_GROUP_BLOCK_LAB, 1, 4, false)),
        "Archgroup not found in Assembler database (type = MUX, index = 3, block_type = LAB)");
    {
        // The block ends the relaxed setting before the later cases, which need the normal checks.
        TK_INI_SCOPE relax{{"asm_xml_relax_bcm_index", "on"}};
        EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_MUX, 3, ASMDB_ARCH_GROUP_BLOCK_LAB, 1, 4, false).size(), 2U);
    }
    // A block type no group has falls back to the group without one.
    EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_MUX, 4, ASMDB_ARCH_GROUP_BLOCK_M20K, 1, 1, false),
              (std::vector<DB_BIT_SETTING>{{201, 1}}));
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(
            select(ASMDB_ARCH_GROUP_TYPE_MUX, 7, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 0, 0, false)),
        "Archgroup not found in Assembler database (type = MUX, index = 7, block_type = BLOCK_NO_TYPE)");
    // The block-name filter compares the group's BCM block name ignoring case.
    add(ASMDB_ARCH_GROUP_TYPE_SWITCH, 1, ASMDB_ARCH_GROUP_BLOCK_LAB, 1, 1, 300, ASMDB_ARCH_GROUP_BLOCK_IOPLL);
    // The block type still has to be LAB; the filter is an additional condition on the group's
    // other block, IOPLL.
    EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_SWITCH, 1, ASMDB_ARCH_GROUP_BLOCK_LAB, 0, 1, false, -1, 0, "iopll")
                  .size(),
              1U);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(select(ASMDB_ARCH_GROUP_TYPE_SWITCH, 1, ASMDB_ARCH_GROUP_BLOCK_LAB, 0, 1,
                                          false, -1, 0, "hssi")),
              "Archgroup not found in Assembler database (type = SWITCH, index = 1, block_type = LAB)");
}

TEST_F(AsmArchgroupSettings, AnArrayIndexTakesEveryStrideAndAStrideOfZeroTakesOnePosition) {
    // Four elements of two bits from address 0 take up addresses 0 to 7.
    add(ASMDB_ARCH_GROUP_TYPE_LUT, 0, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 4, 2, 0);
    // All four elements, two bits each: 8 settings, stride 2, positions 2, 4 and 6 with the given bit.
    EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_LUT, 0, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 0, 3, true, 2, 0),
              (std::vector<DB_BIT_SETTING>{{2, 0}, {4, 0}, {6, 0}}));
    // One element: 2 settings on a group of 4, stride 0; position 1 is taken once.
    EXPECT_EQ(select(ASMDB_ARCH_GROUP_TYPE_LUT, 0, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 3, 0, false, 1, 1),
              (std::vector<DB_BIT_SETTING>{{7, 1}}));
    ASM_BIT_SETTING_LIST list;
    ASM_BIT_SETTING_DESCRIPTIONS descriptions;
    // The two flags before the last true are false in select(). Set together with all, they ask
    // for a combination that is refused.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(applier().add_archgroup_settings(
            list, descriptions, "", 0, -1, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, ASMDB_ARCH_GROUP_TYPE_LUT, 0, 1,
            "", true, true, true, -1, 0, "")),
        "No support available for RAM-based select function upon all muxes for this archgroup (type = LUT, "
        "index = 0, block_type = BLOCK_NO_TYPE)");
    EXPECT_TRUE(descriptions.empty());
}

TEST_F(AsmArchgroupSettings, TheDebugFileListsItsSections) {
    // The high bits of an address choose its section and the low bits give the number printed
    // there. The casts are needed because these values exceed a signed 32-bit integer and braces
    // refuse a narrowing. The entry at -5 belongs to none of the sections and is not printed.
    ASM_BIT_SETTING_LIST list = {{{1234, 1}, 1},
                                 {{static_cast<int32_t>(0xA0000005u), 0}, 2},
                                 {{static_cast<int32_t>(0x88000003u), 1}, 3},
                                 {{-5, 1}, 4}};
    const ASM_BIT_SETTING_DESCRIPTIONS descriptions = {{2, "cff bit"}};
    const std::string path = (m_dir / "bits.txt").string();
    // With the split on, 1234 is printed as row 12 and column 34, from 1234 / 100 columns and the
    // remainder. The mask 0x5 selects option bits 0 and 2, and the value 0x1 gives them 1 and 0.
    // The user code 5 is printed in binary, 101.
    applier().write_debug_file(list, descriptions, path, true, 0x1u, 0x5u, 5u, true);
    EXPECT_EQ(asm_test_project::read_text(path),
              "$CRAM\n12 34 : 1\n\n"
              "$CFF\n5 : 0 : cff bit\n\n"
              "$OPTION_REG\n3 : 1\n\n"
              "\n$OPTION_REGISTER\n0 : 1\n2 : 0\n"
              "\n$JTAG_USER_CODE : 101\n");
    // The bare file name ends up in m_dir. Without the split the address stays whole, and the last
    // two sections are gone.
    applier().write_debug_file(list, {}, "flat.txt", false, 0, 0, 0, false);
    EXPECT_EQ(asm_test_project::read_text((m_dir / "flat.txt").string()),
              "$CRAM\n1234 : 1\n\n$CFF\n5 : 0\n\n$OPTION_REG\n3 : 1\n\n");
}

}  // namespace asm_options_elements_test
