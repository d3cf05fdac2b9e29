/*
 * Drives ASM_OPTION2 from its settings to the bytes it stores and checks each stage. A test writes
 * assignments or edits the option message directly, runs a builder, then parses the "OPTIONS"
 * sections back from the chip's database entry and compares them. Builders share the facade, chip
 * and part manager but each has its own message, so what one leaves for the next travels through
 * the stored sections, of which the last counts. Assignments and regions must be in place before
 * the build that is to see them, and captured debug lines are cleared wherever a later check could
 * match an older line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asm_option2_fixture.h"
#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "sdm/asm_option2.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_option2_test {

using asm_test_project::ASM_PROJECT_TEST;

using asm_option2_fixture::var;

using asm_option2_fixture::has_debug;

// An option builder on the fixture's design (part 3, VT6_PART1 of family 28 unless the test names another).
class AsmOption2 : public ASM_PROJECT_TEST {
  protected:
    AsmOption2() = default;
    explicit AsmOption2(int part) : ASM_PROJECT_TEST(part) {}

    // The output directory and the captured debug lines are reached through free functions, not
    // through the fixture, so they are put into a known state here. Without the clearing,
    // has_debug could match a line that another test caused.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        msg_clear_debug_lines();
    }
    // Undoes SetUp in reverse: the project directory setting goes first, the base fixture last.
    void TearDown() override {
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }

    // A fatal assertion inside a void helper ends only the helper. The test body runs on without
    // the assignment, so look at this failure first when later checks fail too.
    void set(int variable, const std::string& text) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), text.c_str())) << variable << " " << text;
    }
    HDB_NAMESPACE* flat() { return &KHD_ROOT::get().get_design("")->get_flat().get_hdb(); }
    // Writes to the fitter-settings section of the same flat block that the getters search, not to
    // the block's own values. This lets a test fill the lower-ranking source alone.
    void set_in_fitter_section(int variable, const std::string& text) {
        ASSERT_TRUE(hdb_set_assignment_in_section(flat(), ACF_SECTION_TYPE_FITTER_SETTINGS, var(variable),
                                                  text, "", ""));
    }
    DBCM_CHIP* dbcm_chip() { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }
    // Each call gives a builder with a fresh option message. Whatever a second builder knows about
    // the first one's work must therefore have come from the stored section.
    std::unique_ptr<ASM_OPTION2> make() { return std::make_unique<ASM_OPTION2>(m_facade, chip(), &m_parts); }
    // The sections of the chip named "OPTIONS", parsed.
    std::vector<PB::OPTIONS> stored() {
        std::vector<PB::OPTIONS> list;
        // There is no section store until something creates one, so a null store gives an empty
        // list here.
        if (dbcm_chip()->get_vsections() != nullptr)
            for (const DBCM_VSECTION& section : dbcm_chip()->get_vsections()->list())
                if (section.name == "OPTIONS") {
                    // The element is added before parsing. A section with broken bytes still
                    // counts in the size, and the expectation below reports it.
                    list.emplace_back();
                    EXPECT_TRUE(list.back().ParseFromString(section.bytes));
                }
        return list;
    }
    std::string usage(const ASM_OPTION2& option, int pin) {
        return option.get_options().device().sdm().pinmux(pin).usage();
    }

    // Builders are given this object's address, so it has to outlive them. As a fixture member it
    // does, since the unique_ptrs live in the test bodies.
    DEV_PART_MANAGER m_parts;
};

// ---- construction ----

TEST_F(AsmOption2, AMissingInputIsAnInternalErrorNamingIt) {
    // Each line nulls one argument and leaves the other two valid, so the condition text that
    // comes back identifies the check that fired.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_OPTION2(nullptr, chip(), &m_parts)), "m_cmp != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_OPTION2(m_facade, nullptr, &m_parts)), "m_chip != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(ASM_OPTION2(m_facade, chip(), nullptr)), "m_part_manager != NULL");
}

TEST_F(AsmOption2, OnlyARegionSetOfKindZeroMakesThePartialReconfigurationObject) {
    EXPECT_EQ(make()->get_pr_option_data(), nullptr);
    // Kind 1 is the counterexample: having a region set is not enough by itself. Each step also
    // makes a new builder, so nothing held by an earlier one can hide the change.
    dbcm_chip()->create_regions(1);
    EXPECT_EQ(make()->get_pr_option_data(), nullptr);
    dbcm_chip()->create_regions(0);
    EXPECT_NE(make()->get_pr_option_data(), nullptr);
}

// ---- settings ----

TEST_F(AsmOption2, EachGetterTakesTheFlatValueElseTheFitterSectionElseTheDefault) {
    // One builder serves all stages of this test. The getters must look the setting up on every
    // call, because a value remembered from the first read would fail the later stages.
    auto option = make();
    // Defaults.
    EXPECT_TRUE(option->get_bool_setting(var(1408), true));
    // 9 is only a marker for the default. The two texts used below map to 473 and 474, so the
    // three sources cannot be confused.
    EXPECT_EQ(option->get_enum_setting(var(1402), static_cast<ACF_ENUM_VALUE_ENUM>(9)), 9);
    EXPECT_EQ(option->get_int_setting(var(1325), 77U), 77U);
    EXPECT_EQ(option->get_string_setting(var(1313)), "");
    // The fitter-settings section.
    set_in_fitter_section(1408, "ON");
    set_in_fitter_section(1402, "HPS PINS");
    set_in_fitter_section(1325, "20");
    set_in_fitter_section(1313, "0x2");
    // The default handed in is false, the opposite of the section's ON, so a true result can only
    // come from the section.
    EXPECT_FALSE(option->get_bool_setting(var(1408), false) == false);
    EXPECT_EQ(option->get_enum_setting(var(1402), static_cast<ACF_ENUM_VALUE_ENUM>(9)), 473);
    EXPECT_EQ(option->get_int_setting(var(1325), 77U), 20U);
    EXPECT_EQ(option->get_string_setting(var(1313)), "0x2");
    // The flat block's own value comes first.
    set(1408, "OFF");
    set(1402, "SDM PINS");
    set(1325, "30");
    set(1313, "0x3");
    // Both the default and the section say true at this point, so false proves that the flat value
    // was taken.
    EXPECT_FALSE(option->get_bool_setting(var(1408), true));
    EXPECT_EQ(option->get_enum_setting(var(1402), static_cast<ACF_ENUM_VALUE_ENUM>(9)), 474);
    EXPECT_EQ(option->get_int_setting(var(1325), 77U), 30U);
    EXPECT_EQ(option->get_string_setting(var(1313)), "0x3");
    // Unsigned values are decimal (a leading 0 marks no octal), hexadecimal only after "0x".
    const std::pair<const char*, unsigned> unsigned_values[] = {
        {"010", 10U}, {"040", 40U}, {"0x10", 16U}, {"4294967295", 4294967295U}};
    // Base detection in the style of strtoul with base 0 would read "010" as 8 and "040" as 32.
    // The last entry is the largest 32-bit unsigned value and would not fit a signed int on the
    // way.
    for (const auto& [text, value] : unsigned_values) {
        set(1325, text);
        EXPECT_EQ(option->get_int_setting(var(1325), 77U), value) << text;
    }
}

// ---- the stored section ----

TEST_F(AsmOption2, TheFirstSaveCreatesTheStoreALaterOneAddsASectionAndALoadTakesTheLast) {
    auto option = make();
    ASSERT_EQ(dbcm_chip()->get_vsections(), nullptr);
    option->mutable_options()->mutable_device()->set_jtag_user_code(1);
    option->save_options_vsection();
    EXPECT_TRUE(has_debug("ACID_SDM vsections is Null., Add Section"));
    ASSERT_NE(dbcm_chip()->get_vsections(), nullptr);
    // This list is read only before the second save. Afterwards it is fetched from the store
    // again.
    const auto& first = dbcm_chip()->get_vsections()->list();
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].name, "OPTIONS");
    EXPECT_EQ(first[0].first, 1);
    EXPECT_EQ(first[0].second, 10);
    EXPECT_TRUE(first[0].flag);

    msg_clear_debug_lines();
    option->mutable_options()->mutable_device()->set_jtag_user_code(2);
    option->save_options_vsection();
    EXPECT_TRUE(has_debug("ACID_SDM vsections has something. Data will be overwritten "));
    // The debug line speaks of overwriting, but the count rises to 2: a save appends. The newer
    // data wins only because loading picks the last section.
    EXPECT_EQ(dbcm_chip()->get_vsections()->list().size(), 2U);

    auto reader = make();
    EXPECT_TRUE(reader->load_options_vsection());
    EXPECT_EQ(reader->get_options().device().jtag_user_code(), 2U);
}

TEST_F(AsmOption2, LoadingWithoutAStoreOrSectionKeepsTheMessage) {
    auto option = make();
    // 5 is a marker: both failed loads below must leave it in the message.
    option->mutable_options()->mutable_device()->set_jtag_user_code(5);
    EXPECT_FALSE(option->load_options_vsection());
    EXPECT_TRUE(has_debug("ACID_SDM cannot load vsection"));
    // Now a store exists, but its one section has another name. The load has to match the name,
    // not just find a section.
    dbcm_chip()->create_vsections()->add("HANDOFF", 1, 10, "x", true);
    EXPECT_FALSE(option->load_options_vsection());
    EXPECT_EQ(option->get_options().device().jtag_user_code(), 5U);
}

TEST_F(AsmOption2, TheCvpHashLandsOnTopOfTheBuild) {
    set(727, "SDM_IO16");
    auto option = make();
    ASSERT_TRUE(option->build_option_data());
    // A new builder with an empty message adds the hash, so it has to load the stored section
    // before saving. Otherwise the pin settings of the build would be missing from the second
    // section.
    EXPECT_TRUE(make()->add_cvp_hash_into_dbcm("c0ffee"));
    EXPECT_TRUE(has_debug("    CVP_HASH:add_cvp_hash_into_dbcm begin ...."));
    EXPECT_TRUE(has_debug("    CVP_HASH:add_cvp_hash_into_dbcm end"));
    const auto sections = stored();
    ASSERT_EQ(sections.size(), 2U);
    PB::OPTIONS expected = sections[0];
    // The expected message is the first section plus the hash and nothing else. Comparing
    // serialized bytes then catches any other field that was lost or changed.
    expected.mutable_device()->set_cvp_hash("c0ffee");
    EXPECT_EQ(sections[1].SerializeAsString(), expected.SerializeAsString());
    // Guards against two equally empty sections: assigning SDM_IO16 must show up at pinmux entry
    // 16.
    EXPECT_EQ(sections[1].device().sdm().pinmux(16).usage(), "CONF_DONE");
}

TEST_F(AsmOption2, TheIoAndHpioHashesGoTheSameWay) {
    auto option = make();
    option->add_io_hash_into_dbcm("io");
    EXPECT_TRUE(has_debug("  IO_HASH:add_io_hash_into_dbcm begin ...."));
    EXPECT_TRUE(has_debug("  IO_HASH:add_io_hash_into_dbcm end"));
    msg_clear_debug_lines();
    make()->add_hpio_hash_into_dbcm("hpio");
    const auto sections = stored();
    ASSERT_EQ(sections.size(), 2U);
    // The second builder never set this value itself. Finding "io" next to "hpio" shows that it
    // loaded the first section and extended it.
    EXPECT_EQ(sections[1].device().io_hash(), "io");
    EXPECT_EQ(sections[1].device().hpio_hash(), "hpio");
}

TEST_F(AsmOption2, AfterABypassACvpHashStoresASectionHoldingOnlyTheHash) {
    auto option = make();
    // No build came first, so the load inside this call finds nothing. The hash is then set on the
    // still empty message, and the section is saved all the same.
    option->add_cvp_hash_into_dbcm("abc");
    EXPECT_TRUE(has_debug("ACID_SDM cannot load vsection"));
    const auto sections = stored();
    ASSERT_EQ(sections.size(), 1U);
    PB::OPTIONS only;
    only.mutable_device()->set_cvp_hash("abc");
    EXPECT_EQ(sections[0].SerializeAsString(), only.SerializeAsString());
}

TEST_F(AsmOption2, AConflictingPinStoresTheSectionRunsTheChecksAndFails) {
    dbcm_chip()->create_regions(0);
    set(727, "SDM_IO5");
    auto option = make();
    ASSERT_NE(option->get_pr_option_data(), nullptr);
    TK_MESSAGES messages;
    EXPECT_FALSE(option->build_option_data());
    EXPECT_EQ(messages.count(19989), 1U);
    // The section is stored although the build returns false. A caller has to go by the return
    // value and not by the presence of a section.
    EXPECT_EQ(stored().size(), 1U);
    EXPECT_TRUE(has_debug("SDM option processing failed"));
}

TEST_F(AsmOption2, AFailedBuildDoesNotFailTheNextOne) {
    set(727, "SDM_IO5");
    EXPECT_FALSE(make()->build_option_data());
    set(727, "SDM_IO16");
    // Created after the failing build, so the expected size of 0 speaks for the second build
    // alone.
    TK_MESSAGES messages;
    EXPECT_TRUE(make()->build_option_data());
    EXPECT_EQ(messages.size(), 0U);
}

// A chip built again (a loaded design assembled twice) gets the same option data: nothing of the first
// build piles up.
TEST_F(AsmOption2, ASecondBuildOnOneChipStoresTheSameOptions) {
    set(727, "SDM_IO16");
    set(1436, "ON");
    ASSERT_TRUE(make()->build_option_data());
    ASSERT_TRUE(make()->build_option_data());
    const auto sections = stored();
    ASSERT_EQ(sections.size(), 2U);
    // Two features make any accumulation visible: a second build that started from the stored
    // section and added its own would hold four.
    EXPECT_EQ(sections[0].features_size(), 2);
    EXPECT_EQ(sections[1].SerializeAsString(), sections[0].SerializeAsString());
}

TEST_F(AsmOption2, TheDumpIsTheTextOfTheLastSaveWithoutTheKeyBytes) {
    TK_INI_SCOPE ini{{"sdm_dump_option_data", "on"}};
    auto option = make();
    const std::string dump = (m_dir / "asm_option_data_dump.txt").string();
    // The length is given because the text contains a zero byte: nine letters, the zero and 0x01
    // make 11. Without it the string would end after the letters.
    option->mutable_options()->mutable_device()->set_design_kky(std::string("SECRETKEY\0\x01", 11));
    option->save_options_vsection();
    option->mutable_options()->mutable_device()->set_jtag_user_code(7);
    option->save_options_vsection();
    const std::string text = asm_test_project::read_text(dump);
    // The file must match the last section only, so the second save has to replace the first dump,
    // not append to it.
    EXPECT_EQ(text, ASM_OPTION2::dump_text(stored().back()));
    EXPECT_NE(text.find("design_kky: \"<11 bytes, not shown>\""), std::string::npos);
    EXPECT_NE(text.find("jtag_user_code: 7"), std::string::npos);
    EXPECT_EQ(text.find("SECRETKEY"), std::string::npos);
    // The stored section keeps the key bytes.
    EXPECT_EQ(stored().back().device().design_kky(), std::string("SECRETKEY\0\x01", 11));
}

TEST_F(AsmOption2, ADumpThatCannotBeWrittenChangesNothingElse) {
    TK_INI_SCOPE ini{{"sdm_dump_option_data", "on"}};
    // A directory takes the dump's file name, so opening the file for writing fails. The entry
    // inside also keeps a plain remove from clearing the way.
    std::filesystem::create_directories(m_dir / "asm_option_data_dump.txt" / "kept");
    set(727, "SDM_IO16");
    EXPECT_TRUE(make()->build_option_data());
    EXPECT_EQ(stored().size(), 1U);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "asm_option_data_dump.txt" / "kept"));
}

// ---- the consistency check ----

TEST_F(AsmOption2, ASignedDesignWithTheHpsDebugPortOnIsWarnedAndPasses) {
    auto option = make();
    PB::OPTIONS_DEVICE* device = option->mutable_options()->mutable_device();
    device->set_design_kky("k");
    device->mutable_hps()->set_hps_dap_split_mode(PB::HPS_DAP_HPS_PINS);
    TK_MESSAGES messages;
    EXPECT_TRUE(option->check_option_consistency());
    EXPECT_EQ(messages.count(20444), 1U);
    EXPECT_TRUE(has_debug("Critical warning: design has KKY set and HPS_DAP is not DISABLED"));
    device->mutable_hps()->set_hps_dap_split_mode(PB::HPS_DAP_DISABLED);
    messages.clear();
    EXPECT_TRUE(option->check_option_consistency());
    EXPECT_EQ(messages.count(20444), 0U);
    // The debug port on without a key: nothing to warn about.
    device->clear_design_kky();
    device->mutable_hps()->set_hps_dap_split_mode(PB::HPS_DAP_HPS_PINS);
    // The line from the first pass is still captured and would make the last expectation fail.
    msg_clear_debug_lines();
    EXPECT_TRUE(option->check_option_consistency());
    EXPECT_EQ(messages.count(20444), 0U);
    EXPECT_FALSE(has_debug("Critical warning: design has KKY set and HPS_DAP is not DISABLED"));
}

TEST_F(AsmOption2, FrequencyTamperDetectionNeedsAllFiveConditionsToFail) {
    struct CASE {
        // Presence is kept apart from the value, because a field that was never set and one set to
        // 0 or false are different cases for the check.
        bool has_clock;
        uint32_t clock;
        bool has_int_osc;
        bool int_osc;
        bool has_detection;
        bool detection;
        bool fails;
    };
    // The first row is the failing combination. Each later row departs from it in one respect, and
    // that alone must be enough to let the check pass.
    const CASE cases[] = {
        {true, 25000000, true, false, true, true, true},     // all five
        {false, 0, true, false, true, true, false},          // no clock field
        {true, 25000000, false, false, true, true, false},   // no oscillator field
        {true, 25000000, true, false, false, false, false},  // no detection field
        {true, 25000000, true, false, true, false, false},   // detection off
        {true, 0, true, false, true, true, false},           // clock 0
        {true, 25000000, true, true, true, true, false},     // runs from the internal oscillator
    };
    for (const CASE& c : cases) {
        auto option = make();
        PB::OPTIONS_DEVICE* device = option->mutable_options()->mutable_device();
        // Calling a setter marks the field as present even for 0 or false, so rows without the
        // field must skip the call.
        if (c.has_clock)
            device->set_device_init_clock_hz(c.clock);
        if (c.has_int_osc)
            device->set_run_config_cpu_from_int_osc(c.int_osc);
        // Even the mutable call would create the anti-tamper submessage, so it sits behind the
        // condition as well.
        if (c.has_detection)
            device->mutable_anti_tamper()->set_enable_frequency_detection(c.detection);
        TK_MESSAGES messages;
        EXPECT_EQ(option->check_option_consistency(), !c.fails) << c.clock << c.has_clock << c.has_detection;
        EXPECT_EQ(messages.count(21654), c.fails ? 1U : 0U);
    }
}

}  // namespace asm_option2_test
