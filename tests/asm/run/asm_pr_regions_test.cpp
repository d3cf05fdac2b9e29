/*
 * Checks how the regions of a partial-reconfiguration design become PR_REGION_RECORD entries:
 * which regions are skipped, which base MSF and SOF files they get, and which POF ids or option
 * data they carry. The fixture tests build partitions with add_block_partition, write settings
 * through the facade or on a partition's instance, and list regions in a DBCM_REGIONS whose mask
 * names end in the block names. Records run parallel to that list, so record i belongs to region
 * i. Posted messages and debug lines are part of the expected result, so a test opens its
 * collector or clears the lines shortly before the calls it judges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm_pr_test_design.h"
#include "asm_test_project.h"
#include "cmp_asm2.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "kpr_utils_sys.h"
#include "run/asm_my_project.h"
#include "run/asm_pr_regions.h"
#include "run/asm_sld_utilities.h"
#include "sdm/asm_option2.h"
#include "sdm/asm_option2_pr.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_pr_regions_test {

using asm_pr_test_design::add_block_partition;
using asm_pr_test_design::top_partition;
using asm_test_project::asm_debug_texts;
using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::has_asm_debug;

// Message ids posted by the lookups. The tests see the first as an error and the last as a
// warning, and count them to prove that a quiet path stays quiet.
constexpr unsigned MISSING_BASE_MSF = 18542, MISSING_BASE_SOF = 18543, SKIP_BASE_CHECK = 18573;

// Lets the tests address settings by plain number, while the option calls take the enum.
ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// Counts the debug lines beginning with the text. Searching backwards from position 0 can match at
// index 0 alone, so this is a prefix test that does not scan the rest of the line.
size_t debug_count_starting(const std::string& start) {
    // Kept in one named vector, so that begin and end belong to the same container whatever the
    // call returns.
    const std::vector<std::string> texts = asm_debug_texts();
    return static_cast<size_t>(std::count_if(texts.begin(), texts.end(),
                                             [&](const std::string& t) { return t.rfind(start, 0) == 0; }));
}

// Reduces the records to their texts in the order given, so a single vector comparison checks
// wording, order and number of messages at once.
std::vector<std::string> texts_of(const std::vector<MSG_RECORD>& records) {
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : records)
        texts.push_back(record.text);
    return texts;
}

std::string missing_msf_text(const std::string& block) {
    return "The base revision MSF file must be specified for preserved partial reconfiguration partition " +
           block;
}

// The block may be empty: with the global SOF switch on, the expected text has two spaces in a row
// where the name would stand.
std::string missing_sof_text(const std::string& block) {
    return "The base revision SOF file must be specified for preserved logic " + block +
           " in partial reconfiguration design";
}

// A design with the PR partition "pr" at "u_core|u_pr" below the top, the settings of the flat block set
// through the facade.
class AsmPrRegions : public ASM_PROJECT_TEST {
  protected:
    // The base class goes first, because m_dir and the design behind top_partition() are used
    // straight after it.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        // Reports go to the test's own directory; the last test expects its file names below m_dir
        // for this reason.
        gen_set_project_output_directory(m_dir.string());
        // Drops lines logged during the base setup, which would otherwise be counted as the test's
        // own.
        msg_clear_debug_lines();
        m_pr = &add_block_partition(top_partition(), "u_core|u_pr", "pr", true);
    }
    // The output directory is a process-wide setting, so it is changed back before the base class
    // cleans up; a later test must not inherit this test's directory.
    void TearDown() override {
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }
    // Repeated calls add entries to the list settings 1394, 1395 and 1396 but replace the value of
    // 1397 and 1398. ASSERT_TRUE leaves this helper alone, so a refused setting fails the test
    // while its body runs on.
    void set(int variable, const std::string& text) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), text.c_str())) << variable << " " << text;
    }
    // An instance setting of the partition, on its instance in the parent's namespace.
    static void set_on_instance(KHD_PARTITION& partition, int variable, const std::string& text) {
        HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        instance->get_namespace()->set_option(*instance, var(variable), text);
    }
    // Regions created on this chip are the ones a project from make_project() reports in its
    // partition set.
    static DBCM_CHIP* dbcm_chip() { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }
    // The base-file lists know the static region by this name, although its mask ends in "root".
    std::string top_name() const { return top_partition().get_vlnv().name; }
    // Without a builder the project has no PR option data, and set_pr_pof_ids fills
    // pof_id_entries; with a builder that has such data it fills the option members instead. The
    // builder is passed as a bare pointer, so the caller declares it before the project and it is
    // destroyed after it.
    std::unique_ptr<ASM_MY_PROJECT> make_project(ASM_OPTION2* builder = nullptr) {
        return std::make_unique<ASM_MY_PROJECT>(m_facade, DMGR_UTILITY::get_current_device(), &m_parts,
                                                chip(), -1, builder);
    }

    // Projects and builders receive its address; as a fixture member it outlives the locals of a
    // test body.
    DEV_PART_MANAGER m_parts;
    // The partition of block "pr" made in SetUp. The fixture holds its address and never deletes
    // it.
    KHD_PARTITION* m_pr = nullptr;
};

// ---- the record and its debug-data target ----

TEST(AsmPrRegionRecord, CopiesAndMovesKeepEveryMemberAndTheSinkFillsTheDebugData) {
    // Later tests read an untouched member as "nothing found", so a new record has to start empty
    // and not skipped.
    const PR_REGION_RECORD fresh;
    EXPECT_TRUE(fresh.debug_data.empty() && fresh.base_msf.empty() && fresh.base_sof.empty());
    EXPECT_TRUE(fresh.pof_id_entries.empty() && fresh.options_message.empty() && fresh.options_text.empty());
    EXPECT_TRUE(fresh.design_hash.empty() && fresh.pr_pof_value_data.empty());
    EXPECT_FALSE(fresh.skip);

    PR_REGION_RECORD record;
    // The sink writes through the pointer, so the bytes appear in the record itself with no
    // copying back.
    PR_REGION_DEBUG_SINK sink(&record);
    // The length travels apart from the pointer, so the zero byte in the middle has to survive;
    // stopping at a terminator would keep just "a". The temporary string dies at the end of this
    // statement, so the sink must have taken the bytes by then.
    sink.set_debug_data(3, std::string("a\0b", 3).data());
    record.base_msf = "/b/top.root.msf";
    record.base_sof = "/b/top.sof";
    // An entry holds an index in the upper 32 bits and a value in the lower 32: index 1 with value
    // 2 is 0x100000002, and 7 is index 0 with value 7.
    record.pof_id_entries = {(uint64_t{1} << 32) | 2, 7};
    record.options_message = std::string("\x08\x01", 2);
    record.options_text = "0x01000000:AB";
    record.design_hash = std::string(32, '\x11');
    record.pr_pof_value_data = std::string(32, '\x22');
    record.skip = true;
    EXPECT_EQ(record.debug_data, std::string("a\0b", 3));

    // Compares member by member. A member added to the record has to be added here too, or a copy
    // that loses it goes unnoticed.
    const auto same = [](const PR_REGION_RECORD& a, const PR_REGION_RECORD& b) {
        return a.debug_data == b.debug_data && a.base_msf == b.base_msf && a.base_sof == b.base_sof &&
               a.pof_id_entries == b.pof_id_entries && a.options_message == b.options_message &&
               a.options_text == b.options_text && a.design_hash == b.design_hash &&
               a.pr_pof_value_data == b.pr_pof_value_data && a.skip == b.skip;
    };
    const PR_REGION_RECORD copy = record;
    EXPECT_TRUE(same(copy, record));
    PR_REGION_RECORD assigned;
    assigned = record;
    EXPECT_TRUE(same(assigned, record));
    // From here on "assigned" is a moved-from object and is not read again; "record" stays
    // unchanged as the reference.
    PR_REGION_RECORD moved = std::move(assigned);
    EXPECT_TRUE(same(moved, record));
    PR_REGION_RECORD move_assigned;
    move_assigned = std::move(moved);
    EXPECT_TRUE(same(move_assigned, record));
}

// ---- names, extension and the PR POF id ----

TEST_F(AsmPrRegions, TheBlockIsTheMaskNamesLastPieceAndTheExtensionFollowsThePmsfSwitch) {
    // Only the text after the last dot counts. A trailing dot therefore gives an empty block,
    // while a name with no dot at all is an internal error and not taken as the block.
    EXPECT_EQ(get_pr_block_name("x.y.pr"), "pr");
    EXPECT_EQ(get_pr_block_name("my_pr.u_blk"), "u_blk");
    EXPECT_EQ(get_pr_block_name("x.y."), "");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_pr_block_name("nodot")),
              "Invalid partial reconfiguration mask name nodot");

    // Unset and "OFF" give the same extension; the setting has to be on for "pmsf".
    EXPECT_EQ(get_pr_file_extension(), "msf");
    set(1397, "OFF");
    EXPECT_EQ(get_pr_file_extension(), "msf");
    set(1397, "ON");
    EXPECT_EQ(get_pr_file_extension(), "pmsf");
}

TEST_F(AsmPrRegions, ThePrPofIdIsEightHexDigitsAfterAnOptionalPrefix) {
    // An optional id keeps a valid zero ("0x00000000") apart from no id. The last text has the
    // right length, eight characters, but a zero byte at index 4, so checking the length would not
    // be enough. Its literal is split because "\0567" written in one piece would be read as the
    // octal escape \056 followed by 7.
    struct CASE {
        std::string text;
        std::optional<uint32_t> id;
    } cases[] = {
        {"0X1A2B3C4D", 0x1A2B3C4D},
        {"1a2b3c4d", 0x1A2B3C4D},
        {"0x00000000", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"0x1234", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"0x123456789", std::nullopt},
        {"0x1234567g", std::nullopt},
        {"x1234567", std::nullopt},
        {"0x 1234567", std::nullopt},
        {std::string("1234\0"
                     "567",
                     8),
         std::nullopt},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KPR::UTILS::pr_pof_id_of_text(c.text), c.id);
    }

    // Read from the top partition's instance; none is 0xFFFFFFFF, and so is a malformed one, which is the
    // user's error naming the partition.
    EXPECT_EQ(read_pr_pof_id(), 0xFFFFFFFFu);
    set_on_instance(top_partition(), 1174, "0X1A2B3C4D");
    EXPECT_EQ(read_pr_pof_id(), 0x1A2B3C4Du);
    set_on_instance(top_partition(), 1174, "1a2b3c4d");
    EXPECT_EQ(read_pr_pof_id(), 0x1A2B3C4Du);
    set_on_instance(top_partition(), 1174, "0x1234");
    // Opened just before the malformed read, so the single message counted below cannot come from
    // the two valid reads above.
    TK_MESSAGES messages;
    EXPECT_EQ(read_pr_pof_id(), 0xFFFFFFFFu);
    ASSERT_EQ(messages.count(20865), 1u);
    EXPECT_EQ(messages.all()[0].text,
              "The PR_POF_ID value \"0x1234\" of partition \"|\" is not 8 hexadecimal digits. The value is "
              "ignored.");
}

// ---- the list settings ----

TEST_F(AsmPrRegions, BaseFilesAreTheFirstEntryNamingTheBlock) {
    // The lookup splits an entry at '=' and takes the second piece of the first entry whose first
    // piece equals the block. So "core=/b/core.msf=x" yields /b/core.msf, "prx" does not answer
    // for "pr", and "pr=/b/second.msf" is never reached behind the earlier "pr" entry.
    for (const char* value :
         {"prx=/b/other.msf", "pr==/b/empty.msf", "pr=/b/second.msf", "core=/b/core.msf=x", "lone"})
        set(1395, value);
    for (const char* value : {"pr=/b/pr.sof", "pr=/b/later.sof"})
        set(1394, value);
    TK_MESSAGES messages;
    EXPECT_EQ(get_pr_base_msf("pr", true), "");  // "pr==..." comes first: its second piece is empty
    EXPECT_EQ(get_pr_base_msf("core", true), "/b/core.msf");
    EXPECT_EQ(get_pr_base_msf("lone", true), "");  // named without '='
    EXPECT_EQ(get_pr_base_sof("pr"), "/b/pr.sof");
    // An entry that names the block counts as found even when its path is empty, so none of these
    // lookups reports a missing file.
    EXPECT_EQ(messages.size(), 0U);

    // The flag decides whether a missing entry is reported: with false the result is the same
    // empty path, without the error.
    EXPECT_EQ(get_pr_base_msf("u_blk", false), "");
    EXPECT_EQ(messages.size(), 0U);
    EXPECT_EQ(get_pr_base_msf("u_blk", true), "");
    EXPECT_EQ(get_pr_base_sof("u_blk"), "");
    EXPECT_EQ(texts_of(messages.with_id(MISSING_BASE_MSF)),
              std::vector<std::string>{missing_msf_text("u_blk")});
    EXPECT_EQ(texts_of(messages.with_id(MISSING_BASE_SOF)),
              std::vector<std::string>{missing_sof_text("u_blk")});
    EXPECT_EQ(messages.with_id(MISSING_BASE_MSF)[0].type, MSG_POST_TYPE_ERROR);
}

TEST_F(AsmPrRegions, TheGlobalBaseSofServesEveryBlock) {
    set(1394, "pr=/b/pr.sof");
    TK_INI_SCOPE ini;
    ini.set_on("asm_use_global_pr_base_sof");
    TK_MESSAGES messages;
    // With the switch on, the setting's text comes back unsplit, "pr=" included, and the block
    // passed in makes no difference.
    EXPECT_EQ(get_pr_base_sof("pr"), "pr=/b/pr.sof");
    EXPECT_EQ(get_pr_base_sof("other"), "pr=/b/pr.sof");
    EXPECT_EQ(messages.size(), 0U);
}

TEST_F(AsmPrRegions, SkippingTheBaseCheckIsWarnedForTheBlockNamed) {
    set(1396, "core=yes");
    set(1396, "pr");
    TK_MESSAGES messages;
    EXPECT_FALSE(skip_base_check("u_blk"));
    EXPECT_EQ(messages.size(), 0U);
    // What follows '=' does not matter here: the bare "pr" and "core=yes" both name their block.
    EXPECT_TRUE(skip_base_check("pr"));
    EXPECT_TRUE(skip_base_check("core"));
    const std::vector<MSG_RECORD> warnings = messages.with_id(SKIP_BASE_CHECK);
    // Each positive answer posts its own warning, so asking twice for one region would warn twice.
    ASSERT_EQ(warnings.size(), 2U);
    EXPECT_EQ(warnings[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(warnings[0].text,
              "Partial reconfiguration region verification will be skipped for pr partition by user request");
}

// ---- partitions of blocks ----

TEST_F(AsmPrRegions, OutputIsSuppressedByTheInstanceOrElseTheGlobalSetting) {
    KHD_PARTITION& other = add_block_partition(top_partition(), "u_other", "other", true);
    // A value on the instance decides whenever there is one, which is why "on" beats a global
    // "off". A null instance means no value there; a null global is written as "on" below, so
    // "nothing set" really runs with the global setting on. The kind is the word expected in the
    // debug line, null where no line may appear.
    struct CASE {
        const char* name;
        const char* instance;
        const char* global;
        bool suppressed;
        const char* kind;
    } cases[] = {
        {"nothing set", nullptr, nullptr, false, nullptr},
        {"instance off", "off", nullptr, true, "instance"},
        {"instance on, global off", "on", "off", false, nullptr},
        {"global off", nullptr, "off", true, "global"},
        {"global on", nullptr, "on", false, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the option first guarantees there is something to remove, even in the first
        // round; the removal then clears what the previous case left on the instance.
        set_on_instance(*m_pr, 1398, "on");
        m_pr->get_instance_name()->get_namespace()->remove_option(*m_pr->get_instance_name(), var(1398));
        if (c.instance != nullptr)
            set_on_instance(*m_pr, 1398, c.instance);
        set(1398, c.global != nullptr ? c.global : "on");
        // The lines must be those of this round alone, since the whole list is compared.
        msg_clear_debug_lines();
        EXPECT_EQ(is_output_suppressed("pr"), c.suppressed);
        if (c.kind != nullptr) {
            EXPECT_EQ(
                asm_debug_texts(),
                std::vector<std::string>{std::string("Due to SUPR ACF ") + c.kind +
                                         " assignment, no output files will be generated for Partition=pr "
                                         "with instance_name=|u_core|u_pr"});
        } else {
            EXPECT_TRUE(asm_debug_texts().empty());
        }
    }
    EXPECT_FALSE(is_reserved_core_block("pr"));
    // The reserved-core setting is read from the partition's own instance; "other" is a partition
    // of its own so that "pr" stays unreserved.
    set_on_instance(other, 1810, "on");
    EXPECT_TRUE(is_reserved_core_block("other"));
    // Neither text is a block: "u_pr" is the instance name of block "pr". All three lookups go by
    // block name and fail with the same internal error.
    for (const char* block : {"x", "u_pr"}) {
        const std::string text = std::string("Couldn't find partition with block name \"") + block + "\".";
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(is_output_suppressed(block)), text);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(is_reserved_core_block(block)), text);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(get_parent_pr_base_msf(block)), text);
    }
}

TEST_F(AsmPrRegions, HierarchicalPrIsAGeneratedOptionOfTheTopPartitionTurnedOn) {
    EXPECT_FALSE(has_hpr_option());
    // Having the option is not enough; with the value off the answer stays false.
    set_on_instance(*m_pr, 603, "off");
    EXPECT_FALSE(has_hpr_option());
    add_block_partition(top_partition(), "u_hpr", "hpr", true);
    HDB_INSTANCE_NAME* hpr = top_partition().get_hdb().create_instance_name_from_path("u_hpr");
    top_partition().get_hdb().set_option(*hpr, var(603), "on");
    // One instance turned on is enough, although "pr" still carries "off".
    EXPECT_TRUE(has_hpr_option());
}

// ---- the skip flags and base files of the records ----

TEST_F(AsmPrRegions, AFreshStaticRegionLooksUpNoBaseFileButStillSetsTheSkipFlags) {
    add_block_partition(top_partition(), "u_kept", "kept", true);
    // Setting 1810 makes "core2" a reserved core, the second reason for a skip flag besides
    // suppressed output.
    set_on_instance(add_block_partition(top_partition(), "u_core2", "core2", true), 1810, "on");
    set_on_instance(*m_pr, 1398, "off");
    DBCM_REGIONS regions;
    // The flag marks a region as freshly compiled. With a fresh root, the other regions get no
    // base files even though they are passed as preserved.
    regions.add_region("x.y.root", true);
    regions.add_region("x.y.pr", false);
    regions.add_region("x.y.kept", false);
    regions.add_region("x.y.core2", false);
    // The caller sizes the list to the number of regions; the function fills the records in place.
    std::vector<PR_REGION_RECORD> records(4);
    TK_MESSAGES messages;
    fill_region_records(regions, records);
    EXPECT_EQ(messages.size(), 0U);
    // In region order: root, the suppressed "pr", "kept", the reserved "core2".
    const bool skips[] = {false, true, false, true};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].skip, skips[i]);
        EXPECT_TRUE(records[i].base_msf.empty() && records[i].base_sof.empty());
    }
}

TEST_F(AsmPrRegions, APreservedDesignGetsItsBaseFilesRegionByRegion) {
    const std::string dir = m_dir.string();
    // "pr" suppressed; "kept" preserved with both files; "lost" preserved without; "asked" named in the
    // skip list; "u_blk" fresh below the preserved "pr2" whose base MSF it is named after; "mod" fresh
    // below the top, whose netlist is being compiled.
    set_on_instance(*m_pr, 1398, "off");
    add_block_partition(top_partition(), "u_kept", "kept", true);
    add_block_partition(top_partition(), "u_lost", "lost", true);
    add_block_partition(top_partition(), "u_asked", "asked", true);
    KHD_PARTITION& pr2 = add_block_partition(top_partition(), "u_pr2", "pr2", true);
    add_block_partition(pr2, "u_blk", "u_blk", true);
    add_block_partition(top_partition(), "u_mod", "mod", true);
    // Turning this off makes "pr2" a preserved parent. "u_blk" then takes the base MSF of "pr2"
    // and replaces the last piece of its stem with its own block: top.root.msf becomes
    // top.u_blk.msf.
    pr2.get_netlist().set_modifiable(false);
    // The case of "mod" depends on this: a parent that is still modifiable gives a fresh region no
    // base MSF.
    ASSERT_TRUE(top_partition().get_netlist().is_modifiable());
    for (const std::string& value : {top_name() + "=" + dir + "/base.msf", "kept=" + dir + "/kept.msf",
                                     "asked=" + dir + "/asked.msf", "pr2=" + dir + "/top.root.msf"})
        set(1395, value);
    for (const std::string& value : {top_name() + "=" + dir + "/base.sof", "kept=" + dir + "/kept.sof"})
        set(1394, value);
    set(1396, "asked");

    DBCM_REGIONS regions;
    regions.add_region("x.y.root", false);
    for (const char* mask : {"x.y.pr", "x.y.kept", "x.y.lost", "x.y.asked"})
        regions.add_region(mask, false);
    // A different prefix before the dot; the region is still found by "u_blk" alone.
    regions.add_region("my_pr.u_blk", true);
    regions.add_region("x.y.mod", true);
    std::vector<PR_REGION_RECORD> records(regions.get_region_count());
    TK_MESSAGES messages;
    fill_region_records(regions, records);

    // A preserved root is skipped but still gets its files. The suppressed "pr" is skipped with no
    // lookup. "asked" has a base MSF entry, yet its paths stay empty because the skip list wins.
    // "lost" shows that a missing file leaves the path empty and the region unskipped.
    struct EXPECTED {
        const char* block;
        bool skip;
        std::string msf;
        std::string sof;
    } const expected[] = {
        {"root", true, dir + "/base.msf", dir + "/base.sof"},
        {"pr", true, "", ""},
        {"kept", false, dir + "/kept.msf", dir + "/kept.sof"},
        {"lost", false, "", ""},
        {"asked", false, "", ""},
        {"u_blk", false, dir + "/top.u_blk.msf", ""},
        {"mod", false, "", ""},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].block);
        EXPECT_EQ(records[i].skip, expected[i].skip);
        EXPECT_EQ(records[i].base_msf, expected[i].msf);
        EXPECT_EQ(records[i].base_sof, expected[i].sof);
    }
    // "lost" is the one region reported; the suppressed, the skip-listed and the fresh regions
    // must not ask for a base file with reporting on.
    EXPECT_EQ(texts_of(messages.with_id(MISSING_BASE_MSF)),
              std::vector<std::string>{missing_msf_text("lost")});
    EXPECT_EQ(texts_of(messages.with_id(MISSING_BASE_SOF)),
              std::vector<std::string>{missing_sof_text("lost")});
    EXPECT_EQ(texts_of(messages.with_id(SKIP_BASE_CHECK)),
              std::vector<std::string>{"Partial reconfiguration region verification will be skipped for "
                                       "asked partition by user request"});
    // The total rules out messages under other ids.
    EXPECT_EQ(messages.size(), 3U);
}

TEST_F(AsmPrRegions, WithTheGlobalSwitchAMissingBaseSofIsReportedAtEachLookup) {
    add_block_partition(top_partition(), "u_kept", "kept", true);
    add_block_partition(top_partition(), "u_new", "new_one", true);
    set(1395, top_name() + "=/b/base.msf");
    set(1395, "pr=/b/pr.msf");
    set(1395, "kept=/b/kept.msf");
    DBCM_REGIONS regions;
    regions.add_region("x.y.root", false);
    regions.add_region("x.y.pr", false);
    regions.add_region("x.y.kept", false);
    regions.add_region("x.y.new_one", true);
    // No SOF list entry exists in either round, so the rounds differ in the text of the error and
    // not in the paths found.
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global);
        TK_INI_SCOPE ini;
        ini.set("asm_use_global_pr_base_sof", global ? "on" : "off");
        // New records and a new collector per round, so nothing from the first round is counted in
        // the second.
        std::vector<PR_REGION_RECORD> records(4);
        TK_MESSAGES messages;
        fill_region_records(regions, records);
        for (const PR_REGION_RECORD& record : records)
            EXPECT_EQ(record.base_sof, "");
        EXPECT_EQ(records[2].base_msf, "/b/kept.msf");
        // The static part and the two preserved regions; the fresh one looks up no base SOF.
        const std::vector<std::string> expected =
            global ? std::vector<std::string>(3, missing_sof_text(""))
                   : std::vector<std::string>{missing_sof_text(top_name()), missing_sof_text("pr"),
                                              missing_sof_text("kept")};
        // With the switch on, the three texts carry no name; with it off, they name the top, "pr"
        // and "kept" in region order.
        EXPECT_EQ(texts_of(messages.with_id(MISSING_BASE_SOF)), expected);
        // The fresh region's parent (the top) is being compiled: no base MSF, no message for it.
        EXPECT_EQ(records[3].base_msf, "");
        EXPECT_EQ(messages.count(MISSING_BASE_MSF), 0U);
    }
}

TEST_F(AsmPrRegions, TheParentsBaseMsfNameMustHaveAStem) {
    // Makes the top a preserved parent, the case in which the name of its base MSF is used for a
    // fresh region.
    top_partition().get_netlist().set_modifiable(false);
    PR_REGION_RECORD record;
    EXPECT_EQ(get_parent_pr_base_msf("pr"), "");  // the top has no base MSF
    set(1395, top_name() + "=/b/top.msf");
    EXPECT_EQ(get_parent_pr_base_msf("pr"), "/b/top.msf");
    // The stem "top" has no dot, so there is no last piece to replace with "pr"; a stem of
    // "top.root" would have given "top.pr".
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(set_region_base_files("x.y.pr", record, false)),
              "Invalid partial reconfiguration base MSF name top");
    set(1395, top_name() + "=/b/top.root.msf");
    EXPECT_EQ(get_parent_pr_base_msf("pr"), "/b/top.msf");  // the first entry holds
    EXPECT_EQ(get_parent_pr_base_msf(top_name()), "");      // the top has no parent
}

// ---- the POF ids of the regions ----

TEST_F(AsmPrRegions, WithoutPrOptionDataEveryRegionGetsTheProjectsIdOrItsHierarchicalOne) {
    set_on_instance(top_partition(), 1174, "0X1A2B3C4D");
    add_block_partition(top_partition(), "u_second", "second", true);
    DBCM_REGIONS regions;
    regions.add_region("x.y.root", true);
    regions.add_region("x.y.pr", true);
    regions.add_region("x.y.second", true);
    const auto project = make_project();
    ASM_MY_PROJECT::MY_SLD sld(project.get());
    const FIO_PATH base = FIO_PATH(m_dir.string()).joined("rpt");
    // The processor is given the addresses of the interface object and the base path, so both are
    // declared before it and outlive it.
    ASM_SLD_PROCESSOR sld_processor(&sld, m_facade, chip(), "part", &base, true);

    msg_clear_debug_lines();
    std::vector<PR_REGION_RECORD> records(3);
    set_pr_pof_ids(*project, regions, records, sld_processor);
    EXPECT_EQ(project->get_pr_pof_id(), 0x1A2B3C4Du);
    EXPECT_TRUE(has_asm_debug("Set PR POF ID to 0x1A2B3C4D"));
    EXPECT_EQ(debug_count_starting("Not Implemented Yet"), 2U);  // one region step per region from 1
    // Record 0 is the static region, which gets no id of its own; the loops start at 1 for that
    // reason.
    EXPECT_TRUE(records[0].pof_id_entries.empty());
    for (size_t i = 1; i < 3; ++i) {
        // Without hierarchical PR the index half is filled with 0xFFFFFFFF, and the project's id
        // 0x1A2B3C4D stands in the lower half.
        EXPECT_EQ(records[i].pof_id_entries, std::vector<uint64_t>{0xFFFFFFFF1A2B3C4Dull});
        EXPECT_TRUE(records[i].options_message.empty() && records[i].design_hash.empty());
        EXPECT_TRUE(records[i].debug_data.empty());
    }

    // Hierarchical PR: each region's own index and value; the project's id is not read.
    HDB_INSTANCE_NAME* instance = m_pr->get_instance_name();
    // Setting this on one instance switches the whole design over: "second" gets a hierarchical id
    // as well.
    instance->get_namespace()->set_option(*instance, var(603), "on");
    msg_clear_debug_lines();
    std::vector<PR_REGION_RECORD> hpr(3);
    set_pr_pof_ids(*project, regions, hpr, sld_processor);
    EXPECT_EQ(debug_count_starting("Set PR POF ID"), 0U);
    for (size_t i = 1; i < 3; ++i) {
        const KHD_PARTITION& partition =
            i == 1 ? *m_pr : *KHD_ROOT::get().get_design("")->get_partition_by_block_name("second");
        // The expected index and value come from the same helpers, so this checks how they are
        // packed and logged, not how they are computed.
        const uint32_t index = KPR::UTILS::get_pr_pof_index(partition.get_hdb());
        const uint32_t value = KPR::UTILS::get_pr_pof_value(partition.get_hdb());
        EXPECT_EQ(hpr[i].pof_id_entries, std::vector<uint64_t>{(uint64_t{index} << 32) | value});
        char line[128];
        std::snprintf(line, sizeof(line), "Set HPR POF ID for region '%s' to 0x%X : 0x%X",
                      partition.get_partition_name().c_str(), index, value);
        EXPECT_TRUE(has_asm_debug(line)) << line;
    }
    // The loop would also pass if the helpers gave both regions the same pair; this rules that
    // out.
    EXPECT_NE(hpr[1].pof_id_entries, hpr[2].pof_id_entries);

    // A block without partition, and fewer records than regions.
    regions.add_region("x.y.x", true);
    // Four records for four regions, so the failure comes from the block that has no partition and
    // not from the size.
    std::vector<PR_REGION_RECORD> four(4);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(set_pr_pof_ids(*project, regions, four, sld_processor)),
              "Couldn't find partition with block name \"x\".");
    // Three records now face four regions. This surfaces as std::out_of_range and not as an
    // internal error, so it is caught by hand, and ADD_FAILURE covers the path where nothing is
    // thrown.
    try {
        set_pr_pof_ids(*project, regions, hpr, sld_processor);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST_F(AsmPrRegions, WithPrOptionDataEachRegionCarriesItsPartitionsOptionsAndNoEntry) {
    // On the top partition, "pr"'s PR parent, not on the flat block linked above it.
    const std::string value = "1111A1A1";
    HDB_NAMESPACE& top = top_partition().get_hdb();
    // Written at the root of the top partition's own namespace, whereas set_on_instance writes at
    // the partition's instance.
    top.set_option(*top.get_root(), var(1174), value);
    dbcm_chip()->create_regions(0);
    ASM_OPTION2 builder(m_facade, chip(), &m_parts);
    // Everything below depends on this: without PR option data the regions would get id entries,
    // as in the previous test.
    ASSERT_NE(builder.get_pr_option_data(), nullptr);
    const auto project = make_project(&builder);
    ASM_MY_PROJECT::MY_SLD sld(project.get());
    const FIO_PATH base = FIO_PATH(m_dir.string()).joined("rpt");
    ASM_SLD_PROCESSOR sld_processor(&sld, m_facade, chip(), "part", &base, true);
    DBCM_REGIONS regions;
    regions.add_region("x.y.root", true);
    regions.add_region("x.y.pr", true);
    std::vector<PR_REGION_RECORD> records(2);
    msg_clear_debug_lines();
    set_pr_pof_ids(*project, regions, records, sld_processor);
    EXPECT_EQ(debug_count_starting("Set PR POF ID"), 0U);
    // On this path the project's id is neither read nor logged and keeps its "none" value,
    // although setting 1174 has a valid one.
    EXPECT_EQ(project->get_pr_pof_id(), 0xFFFFFFFFu);

    std::string text;
    // Asks the builder directly for the same partition's options; the record must hold the same
    // message and the same text.
    const std::string message = builder.get_pr_option_data()->get_partition_options(*m_pr, &text);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(records[1].options_message, message);
    EXPECT_EQ(records[1].options_text, text);
    // A value stands behind a colon in the options text, so this shows that the top's setting
    // reached the child's options.
    EXPECT_NE(text.find(":" + value), std::string::npos) << text;
    EXPECT_EQ(records[1].pr_pof_value_data, KPR::UTILS::get_pr_pof_value_data(m_pr->get_hdb(), true));
    // The digits are taken in pairs from left to right: 1111A1A1 gives the bytes 11 11 A1 A1, with
    // no byte swapping.
    EXPECT_EQ(records[1].pr_pof_value_data, std::string("\x11\x11\xA1\xA1"));
    EXPECT_EQ(records[1].design_hash, KPR::UTILS::get_design_hash(m_pr->get_hdb()));
    EXPECT_TRUE(records[1].pof_id_entries.empty());
    EXPECT_TRUE(records[0].options_message.empty());

    // A malformed value is the user's error once, however many readers need it.
    top.set_option(*top.get_root(), var(1174), std::string("1111A1A"));
    // The value now has seven digits instead of eight. Builder, project and records are made anew,
    // so nothing obtained under the valid value is carried over.
    TK_MESSAGES messages;
    ASM_OPTION2 malformed_builder(m_facade, chip(), &m_parts);
    const auto malformed_project = make_project(&malformed_builder);
    std::vector<PR_REGION_RECORD> malformed_records(2);
    set_pr_pof_ids(*malformed_project, regions, malformed_records, sld_processor);
    EXPECT_EQ(messages.count(20865), 1U);
    EXPECT_TRUE(malformed_records[1].pr_pof_value_data.empty());
}

// ---- the partition set the project makes ----

TEST_F(AsmPrRegions, TheProjectsPrSetWritesTheRegionsThatAreNotSkippedUnderTheExtensionAsked) {
    add_block_partition(top_partition(), "u_quiet", "quiet", true);
    add_block_partition(top_partition(), "u_loud", "loud", true);
    set(1398, "off");
    // The instance value overrides the global "off", so "loud" is written while "quiet", which has
    // none, is suppressed.
    set_on_instance(*KHD_ROOT::get().get_design("")->get_partition_by_block_name("loud"), 1398, "on");
    set(1397, "ON");
    // The three calls add to one list, as the expected lines show: asking again for regions 0
    // returns the existing object.
    dbcm_chip()->create_regions(0)->add_region("x.y.root", true);
    dbcm_chip()->create_regions(0)->add_region("x.y.quiet", true);
    dbcm_chip()->create_regions(0)->add_region("x.y.loud", true);
    // Opened before the project is built, so messages posted during construction would be counted
    // too.
    TK_MESSAGES messages;
    const auto project = make_project();
    // A file name is made of the report base, the block and the extension, here "pmsf" because
    // setting 1397 is on. The skipped region has no line.
    EXPECT_EQ(
        project->get_pr_partitions()->get_file_lines(),
        (std::vector<std::string>{"Partially masked SOF root ; " + (m_dir / "rpt.root.pmsf").string(),
                                  "Partially masked SOF loud ; " + (m_dir / "rpt.loud.pmsf").string()}));
    EXPECT_TRUE(
        has_asm_debug("Due to SUPR ACF global assignment, no output files will be generated for "
                      "Partition=quiet with instance_name=|u_quiet"));
    EXPECT_EQ(project->get_pr_pof_id(), 0xFFFFFFFFu);
    EXPECT_TRUE(has_asm_debug("Set PR POF ID to 0xFFFFFFFF"));
    // A fresh root needs no base files, so the lookups and their messages must not occur.
    for (const unsigned id : {MISSING_BASE_MSF, MISSING_BASE_SOF, SKIP_BASE_CHECK})
        EXPECT_EQ(messages.count(id), 0U) << id;
}

}  // namespace asm_pr_regions_test
