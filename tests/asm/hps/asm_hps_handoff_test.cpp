/*
 * Exercises the builders that turn HPS assignment text into a protobuf hand-off message and add it
 * to the chip's DBCM database as a section named HANDOFF. Each fixture opens a project for one
 * part; a test sets the text, may store earlier sections, runs the BK or VT builder, then reads
 * back the newest section, the debug lines and the files in the output directory. Debug lines and
 * the output directory are set through free functions rather than the builder, so set-up prepares
 * both. The part's core count decides whether a builder stores anything at all.
 */
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "hps/asm_hps_handoff.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_hps_handoff_test {

namespace fs = std::filesystem;

constexpr int k_bk_two_cores = 2;     // BK_MINIDEV_45_PART1, family 48
constexpr int k_vt_two_cores = 770;   // VT6_HPS_PART1, family 28
constexpr int k_vt_no_cores = 3;      // VT6_PART1
constexpr int k_bk_none_given = 771;  // BK1_NOHPS_PART1: the device data give no count

const ACF_VARIABLE_TYPE_ENUM k_hps_isw_data = static_cast<ACF_VARIABLE_TYPE_ENUM>(180);

// Compares the whole line, so punctuation and trailing blanks in an expected text count; part of a
// line does not match.
bool has_debug(const std::string& text) {
    const auto lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& l) { return l.text == text; });
}

class HPS_TEST : public asm_test_project::ASM_PROJECT_TEST {
  protected:
    explicit HPS_TEST(int part) : ASM_PROJECT_TEST(part) {}
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        // Tests also check that certain lines are absent, so lines left by an earlier test would
        // mislead them.
        msg_clear_debug_lines();
    }
    void TearDown() override {
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }
    DBCM_CHIP* dbcm_chip() const { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }
    // Gives copies in stored order, so the back is the section added last. Without a section list
    // the result is empty, which lets tests count sections even when no builder has stored one.
    std::vector<DBCM_VSECTION> handoff_sections() const {
        std::vector<DBCM_VSECTION> found;
        if (const DBCM_VSECTIONS* vsections = dbcm_chip()->get_vsections())
            for (const DBCM_VSECTION& section : vsections->list())
                if (section.name == "HANDOFF")
                    found.push_back(section);
        return found;
    }
    // EXPECT is used since the ASSERT macros need a function returning void. When no section
    // exists or its bytes do not parse, the failure is recorded and the message is returned as it
    // stands.
    PB::HANDOFF_HPS stored() const {
        PB::HANDOFF_HPS message;
        const auto sections = handoff_sections();
        EXPECT_FALSE(sections.empty());
        if (!sections.empty()) {
            EXPECT_TRUE(message.ParseFromString(sections.back().bytes));
        }
        return message;
    }
    void set_flat(const std::string& text) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, k_hps_isw_data, text.c_str())) << text;
    }
    std::vector<HDB_NAMESPACE*> partitions() const {
        std::vector<HDB_NAMESPACE*> found;
        for (KHD_PARTITION& partition : KHD_ROOT::get().get_design("")->get_partitions())
            found.push_back(&partition.get_hdb());
        return found;
    }
    template <class BUILDER>
    void run() {
        BUILDER builder(m_facade, chip(), &m_parts);
        builder.add_hand_off_data_into_dbcm();
    }

    DEV_PART_MANAGER m_parts;
};

class AsmHpsHandoffBk : public HPS_TEST {
  protected:
    AsmHpsHandoffBk() : HPS_TEST(k_bk_two_cores) {}
};
class AsmHpsHandoffVt : public HPS_TEST {
  protected:
    AsmHpsHandoffVt() : HPS_TEST(k_vt_two_cores) {}
};
class AsmHpsHandoffNoCores : public HPS_TEST {
  protected:
    AsmHpsHandoffNoCores() : HPS_TEST(k_vt_no_cores) {}
};
class AsmHpsHandoffNoCount : public HPS_TEST {
  protected:
    AsmHpsHandoffNoCount() : HPS_TEST(k_bk_none_given) {}
};

// A missing count is reported as -1, distinct from a known count of 0, and part number 4095 gets
// -1 as well. The enum value and the family are checked as plain numbers, so renumbering either
// fails here.
TEST(AsmHpsParts, CpuCoresOfTheCatalogue) {
    const DEV_PART_MANAGER parts;
    const struct {
        int part;
        int cores;
    } cases[] = {
        {k_bk_two_cores, 2}, {k_vt_two_cores, 2}, {k_vt_no_cores, 0}, {k_bk_none_given, -1}, {4095, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(
            parts.get_device_resource_count_of(static_cast<DEV_PART_ENUM>(c.part), DEV_RESOURCE_CPU_CORE),
            c.cores)
            << c.part;
    EXPECT_EQ(DEV_RESOURCE_CPU_CORE, 32);
    EXPECT_EQ(parts.get_family_of(static_cast<DEV_PART_ENUM>(k_vt_two_cores)), 28);
}

TEST_F(AsmHpsHandoffNoCores, NothingIsStoredOrWritten) {
    // The dump option is on, so the absent files show that a core count of 0 stops the builder
    // before the dump as well as before the section. The count itself is still logged.
    TK_INI_SCOPE ini{{"hps_dump_handoff_data", "on"}};
    set_flat("clk hps_osc 25000000");
    run<VT_ASM_HPS_HANDOFF_DATA>();
    EXPECT_TRUE(has_debug("ACID_HPS DEV_RESOURCE_CPU_CORE: 0"));
    EXPECT_FALSE(has_debug("ACID_HPS: add_hand_off_data_into_dbcm"));
    EXPECT_TRUE(handoff_sections().empty());
    EXPECT_FALSE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));
    EXPECT_FALSE(fs::exists(m_dir / "asm_hps_handoff_data_dump.txt"));
}

TEST_F(AsmHpsHandoffNoCount, ACountTheDeviceDataDoNotGiveIsNoCore) {
    set_flat("clk hps_osc 25000000");
    run<BK_ASM_HPS_HANDOFF_DATA>();
    // The catalogue's -1 for this part reaches the log as 0, and the builder then stops as for a
    // part without cores.
    EXPECT_TRUE(has_debug("ACID_HPS DEV_RESOURCE_CPU_CORE: 0"));
    EXPECT_TRUE(handoff_sections().empty());
    EXPECT_FALSE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));
}

TEST_F(AsmHpsHandoffBk, WithoutAStoredSectionTheRecordsAreCompleted) {
    // This path needs a database without a section list. The builder then adds the first section
    // itself, from a message it fills up to 48 pinmux selects of 9 and 48 zero delays. Pinmux
    // controls are not filled up, so their count stays 0.
    ASSERT_EQ(dbcm_chip()->get_vsections(), nullptr);
    run<BK_ASM_HPS_HANDOFF_DATA>();
    EXPECT_TRUE(has_debug("ACID_HPS DEV_RESOURCE_CPU_CORE: 2"));
    EXPECT_TRUE(has_debug("ACID_HPS cannot load vsection"));
    EXPECT_TRUE(has_debug("ACID_HPS: add_hand_off_data_into_dbcm"));
    EXPECT_TRUE(has_debug("ACID_HPS vsections is Null., Add Section"));
    const auto sections = handoff_sections();
    ASSERT_EQ(sections.size(), 1U);
    EXPECT_EQ(sections[0].first, 1);
    EXPECT_EQ(sections[0].second, 10);
    EXPECT_TRUE(sections[0].flag);
    const PB::HANDOFF_HPS message = stored();
    ASSERT_EQ(message.pinmux_select_size(), 48);
    ASSERT_EQ(message.io_delay_size(), 48);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(message.pinmux_select(i).value(), 9U) << i;
        EXPECT_EQ(message.io_delay(i).input_val(), 0U) << i;
        EXPECT_EQ(message.io_delay(i).output_val(), 0U) << i;
    }
    EXPECT_EQ(message.pinmux_control_size(), 0);
    ASSERT_EQ(message.device().handoff_binary().size(), 1572U);
    EXPECT_EQ(message.device().handoff_binary().substr(0, 4), "BOOT");
    // An empty hand-off string writes no boot-loader binary.
    EXPECT_FALSE(fs::exists(m_dir / "hps_bootloader_handoff.bin"));
}

TEST_F(AsmHpsHandoffBk, TheStoredSectionIsLoadedAndExtended) {
    PB::HANDOFF_HPS earlier;
    earlier.add_clocks()->set_clcok_name("stale");
    PB::HANDOFF_HPS last;
    // Completing the message first gives both lists 48 records, so that index 40 exists and the
    // builder accepts the lengths when it loads the section.
    ASSERT_EQ(asm_hps_complete_records(last), nullptr);
    last.mutable_pinmux_select(40)->set_value(7);
    last.add_pinmux_control()->set_drive_strength_pull_down(3);
    dbcm_chip()->create_vsections()->add("HANDOFF", 1, 10, earlier.SerializeAsString(), true);
    dbcm_chip()->create_vsections()->add("OPTIONS", 1, 10, "x", true);
    dbcm_chip()->create_vsections()->add("HANDOFF", 1, 10, last.SerializeAsString(), true);
    // Select 40 comes from the stored section and select 41 from this text, so finding both shows
    // that the text is laid over the loaded message. The clock named stale sits in the older
    // section and must not turn up.
    set_flat("clk hps_osc 25000000 sel 41 5");
    run<BK_ASM_HPS_HANDOFF_DATA>();
    EXPECT_TRUE(has_debug("ACID_HPS load vsection"));
    EXPECT_TRUE(has_debug("ACID_HPS vsections has something. Data will be overwritten "));
    const auto sections = handoff_sections();
    // Two HANDOFF sections were stored and the run adds a third, so the earlier ones stay and a
    // reader must take the last.
    ASSERT_EQ(sections.size(), 3U);
    const PB::HANDOFF_HPS message = stored();
    EXPECT_EQ(message.pinmux_select(40).value(), 7U);
    EXPECT_EQ(message.pinmux_select(41).value(), 5U);
    ASSERT_EQ(message.clocks_size(), 1);
    EXPECT_EQ(message.clocks(0).clcok_name(), "hps_osc");
    ASSERT_EQ(message.pinmux_control_size(), 1);
    const std::string& binary = message.device().handoff_binary();
    ASSERT_EQ(binary.size(), 1572U);
    // The explicit length keeps the leading zero bytes, which would otherwise end the literal at
    // once. The four bytes read 3 with the most significant byte first, matching the drive
    // strength set above. The file checked next is one byte longer than the stored string, 1573
    // against 1572.
    EXPECT_EQ(binary.substr(436, 4), std::string("\0\0\0\3", 4));
    EXPECT_EQ(fs::file_size(m_dir / "hps_bootloader_handoff.bin"), 1573U);
}

TEST_F(AsmHpsHandoffBk, StoredRecordListsOfAnotherLengthAreInternalErrors) {
    const struct {
        int delays, selects;
        const char* condition;
    } cases[] = {{20, 48, "delay_size == M_HPS_DEDICATED_IO"},
                 {48, 3, "pinmux_select_size == M_HPS_DEDICATED_IO"}};
    for (const auto& c : cases) {
        PB::HANDOFF_HPS message;
        for (int i = 0; i < c.delays; ++i)
            message.add_io_delay();
        for (int i = 0; i < c.selects; ++i)
            message.add_pinmux_select();
        // Each case appends its own section and the builder loads the last one, so the cases do
        // not disturb each other. The unchanged count afterwards shows that the length check fails
        // before anything is stored.
        dbcm_chip()->create_vsections()->add("HANDOFF", 1, 10, message.SerializeAsString(), true);
        const size_t before = handoff_sections().size();
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(run<BK_ASM_HPS_HANDOFF_DATA>()), c.condition);
        EXPECT_EQ(handoff_sections().size(), before);
    }
}

TEST_F(AsmHpsHandoffBk, TheLastLongPartitionTextWinsAndTheFlatOneIsTakenWhateverItsLength) {
    std::vector<HDB_NAMESPACE*> namespaces = partitions();
    ASSERT_FALSE(namespaces.empty());
    HDB_NAMESPACE* partition = namespaces.back();
    ASSERT_NE(partition, &KHD_ROOT::get().get_design("")->get_flat().get_hdb());
    auto text = [&] { return BK_ASM_HPS_HANDOFF_DATA(m_facade, chip(), &m_parts).get_hps_isw_data(); };
    EXPECT_EQ(text(), "");
    set_flat("X");
    EXPECT_EQ(text(), "X");
    ACF_SECTION_TYPE_ENUM type = ACF_SECTION_TYPE_INVALID;
    ASSERT_TRUE(hdb_set_assignment(partition, &type, k_hps_isw_data, "Y", ""));
    EXPECT_EQ(text(), "X");
    // Options in list order: the global one, then the fitter settings section's.
    ASSERT_TRUE(hdb_set_assignment_in_section(partition, ACF_SECTION_TYPE_FITTER_SETTINGS, k_hps_isw_data,
                                              "clk last 2", "", ""));
    EXPECT_EQ(text(), "clk last 2");
    ASSERT_TRUE(hdb_set_assignment(partition, &type, k_hps_isw_data, "clk first 1", ""));
    EXPECT_EQ(text(), "clk last 2");
    {
        TK_INI_SCOPE ini{{"hps_dump_handoff_data", "on"}};
        msg_clear_debug_lines();
        // Both partition texts are logged though the later one is returned: the search does not
        // stop at the first long text but goes on and keeps the last.
        EXPECT_EQ(text(), "clk last 2");
        EXPECT_TRUE(has_debug("ACID_HPS: HPS_ISW_DATA clk last 2"));
        EXPECT_TRUE(has_debug("ACID_HPS: HPS_ISW_DATA clk first 1"));
    }
}

TEST_F(AsmHpsHandoffBk, TheDumpHoldsTheMessageTextUnchanged) {
    TK_INI_SCOPE ini{{"hps_dump_handoff_data", "on"}};
    // Used as a printf format, this text would have its percent sequences replaced or would read
    // missing arguments. Finding it intact in the log and the dump shows that it is passed as
    // data.
    set_flat("clk a%d%s%n 1");
    run<BK_ASM_HPS_HANDOFF_DATA>();
    EXPECT_TRUE(has_debug("ACID_HPS: HPS_ISW_DATA : clk a%d%s%n 1"));
    const std::string dump = asm_test_project::read_text(m_dir / "asm_hps_handoff_data_dump.txt");
    std::string expected;
    google::protobuf::TextFormat::PrintToString(stored(), &expected);
    EXPECT_EQ(dump, expected);
    EXPECT_NE(dump.find("clcok_name: \"a%d%s%n\""), std::string::npos);
    EXPECT_TRUE(fs::exists(m_dir / "handoff_array.txt"));
    EXPECT_TRUE(fs::exists(m_dir / "hps_handoff_array_formated.txt"));
}

TEST_F(AsmHpsHandoffBk, ADumpThatCannotBeCreatedLeavesTheSection) {
    TK_INI_SCOPE ini{{"hps_dump_handoff_data", "on"}};
    // The folder is named but not created, so opening the dump fails. The run logs that, and the
    // section is stored all the same.
    const fs::path missing = m_dir / "missing";
    gen_set_project_output_directory(missing.string());
    set_flat("clk a 1");
    run<BK_ASM_HPS_HANDOFF_DATA>();
    EXPECT_TRUE(
        has_debug("ACID_HPS: cannot create file " + (missing / "asm_hps_handoff_data_dump.txt").string()));
    EXPECT_EQ(stored().clocks_size(), 1);
}

TEST_F(AsmHpsHandoffBk, MissingRunInputsAreInternalErrors) {
    // The constructor checks its three pointers, so a null one fails before any method is called.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BK_ASM_HPS_HANDOFF_DATA(nullptr, chip(), &m_parts)), "m_cmp != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BK_ASM_HPS_HANDOFF_DATA(m_facade, nullptr, &m_parts)), "m_chip != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BK_ASM_HPS_HANDOFF_DATA(m_facade, chip(), nullptr)),
              "m_part_manager != NULL");
}

TEST_F(AsmHpsHandoffVt, FamilyTwentyEightUsesTheVtLayout) {
    set_flat("raw hps_osc_clk 7 pll m.pllglob.psrc 3");
    VT_ASM_HPS_HANDOFF_DATA builder(m_facade, chip(), &m_parts);
    EXPECT_EQ(builder.get_device_family(), 28);
    EXPECT_TRUE(builder.is_hps_present());
    builder.add_hand_off_data_into_dbcm();
    EXPECT_EQ(builder.get_image().clock_words().size(), 29U);
    EXPECT_EQ(builder.get_image().delay_gap(), 0U);
    EXPECT_TRUE(has_debug("ACID_HPS: set_fpga_register not found: usefpga->hps_osc_clk "));
    // The 3 given for the pll setting shows in the upper half of this word, with 1 in the lower
    // half.
    EXPECT_EQ(builder.get_image().word_at(1436), 0x00030001U);  // "m_pllglob"
    EXPECT_EQ(stored().device().handoff_binary(),
              std::string(builder.get_image().bytes().begin(), builder.get_image().bytes().end()));
}

}  // namespace asm_hps_handoff_test
