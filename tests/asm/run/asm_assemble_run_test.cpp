/*
 * Runs the assembly on a fixture project and judges it by what it leaves behind: the SOF, the
 * report tables, posted messages, debug lines and recorded secondary-writer calls. RUN_TEST
 * directs output to the test's folder and resets the shared records, while its subclasses choose
 * the part. A typical test changes settings or chip instances, calls run() and reads the results.
 * Such changes last from one run to the next within a test, which lets several tests compare a run
 * before and after a change.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm_assemble_sys.h"
#include "asm_test_project.h"
#include "cmp_asm2.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kcu_utility_sys.h"
#include "progout_pgmio.h"
#include "run/asm_assemble.h"
#include "sdm/asm_option2_fixture.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace asm_assemble_run_test {

using asm_option2_fixture::any_debug_starts;
using asm_option2_fixture::has_debug;
using asm_option2_fixture::var;
using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::read_text;

// One run and what it must produce. The messages are listed in posting order, and a result of 0
// with sof_assembled false means that an empty SOF was written.
struct SUPPORT_CASE {
    const char* name;
    bool write_empty_sof;
    bool advanced_devices;  // INI asm_enable_advanced_devices
    bool enable_pof;
    int result;
    std::vector<unsigned> messages;  // 115018 benchmark error, 18636 advance information
    bool sof_assembled;              // when a SOF is written
};

// An assembly of the fixture's design through asm_assemble, with the files in the test's folder.
class RUN_TEST : public ASM_PROJECT_TEST {
  protected:
    explicit RUN_TEST(int part) : ASM_PROJECT_TEST(part) {}

    // The output folder, the writer's calls and the debug lines are kept outside the fixture
    // object, so they are set here and the first two are reset in TearDown. Otherwise one test's
    // state would reach the next.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        pgmio_clear_pmsf_secondary_calls();
        msg_clear_debug_lines();
    }
    void TearDown() override {
        pgmio_clear_pmsf_secondary_calls();
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }

    // The flag set by the call is dropped; tests see the return code, where 0 is success and -1
    // means that the support decision refused the part.
    int run() {
        bool out_flag = true;
        return asm_assemble(m_facade, 0, out_flag, FIO_PATH("unused"));
    }
    // A failed ASSERT leaves this helper but not the calling test, which carries on with the
    // setting missing.
    void set(int variable, const std::string& value) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), value.c_str())) << variable;
    }
    std::string sof_path() const { return (m_dir / "rpt.sof").string(); }
    DBCM_CHIP* dbcm_chip() { return DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0); }
    // A fresh region of the configuration-bit chip whose partially masked SOF is named ".pmsf".
    void add_pr_region() {
        // The last part of the region name ends up in the file name: "1.1.pr_a" gives
        // "rpt.pr_a.pmsf".
        dbcm_chip()->create_regions(0)->add_region("1.1.pr_a", true);
        set(1397, "ON");
    }
    // The rows of the report table, cells joined by "|".
    std::vector<std::string> rows_of(const std::string& name) {
        // Row 0 is skipped as the heading, and a row with one cell gets no "|". A missing table
        // gives an empty list, just like a table with no rows below its heading, so a test for
        // absence has to look the object up itself.
        std::vector<std::string> rows;
        const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(
            m_facade->get_flow_report()->get_current_folder()->find_object(name));
        for (size_t row = 1; table != nullptr && row < table->get_number_of_rows(); ++row)
            rows.push_back(table->get_cell_string(row, 0) +
                           (table->get_row(row).size() > 1 ? "|" + table->get_cell_string(row, 1) : ""));
        return rows;
    }
    void check_support(const SUPPORT_CASE& c) {
        // Any SOF from the previous case must go first, or the existence check below would not
        // speak for this run.
        std::filesystem::remove(sof_path());
        TK_INI_SCOPE ini{{"write_empty_sof", c.write_empty_sof ? "on" : "off"},
                         {"asm_enable_advanced_devices", c.advanced_devices ? "on" : "off"}};
        m_facade->get_hdb_section()->set_enable_pof(c.enable_pof);
        TK_MESSAGES messages;
        EXPECT_EQ(run(), c.result) << c.name;
        std::vector<unsigned> posted;
        // Just the two messages of the support decision are compared; whatever else the run posts
        // is ignored.
        for (const MSG_RECORD& record : messages.all())
            if (record.id == 115018 || record.id == 18636)
                posted.push_back(record.id);
        EXPECT_EQ(posted, c.messages) << c.name;
        EXPECT_EQ(std::filesystem::exists(sof_path()), c.result >= 0) << c.name;
        if (c.result >= 0) {
            // The line "image 0" marks an empty SOF, so not finding it means that the design was
            // really assembled.
            EXPECT_EQ(read_text(sof_path()).find("\nimage 0\n") == std::string::npos, c.sof_assembled)
                << c.name;
        }
        // The switch lives in the settings section, so it is turned back on for whatever the test
        // does next.
        m_facade->get_hdb_section()->set_enable_pof(true);
    }
};

class AsmRun28 : public RUN_TEST {
  protected:
    AsmRun28() : RUN_TEST(3) {}
};
// VT6_ADVANCE_PART1: an advance-information part that is ready.
class AsmRunReady : public RUN_TEST {
  protected:
    AsmRunReady() : RUN_TEST(63) {}
};
// An advance-information part that is not ready.
class AsmRunAdvance : public RUN_TEST {
  protected:
    AsmRunAdvance() : RUN_TEST(9) {}
};
// Family 50: no option builder, POF id 0.
class AsmRun50 : public RUN_TEST {
  protected:
    AsmRun50() : RUN_TEST(1) {}
};
// Parts of the same device whose device POF ids are 8 and 3.
class AsmRunPof8 : public RUN_TEST {
  protected:
    AsmRunPof8() : RUN_TEST(780) {}
};
class AsmRunPof3 : public RUN_TEST {
  protected:
    AsmRunPof3() : RUN_TEST(781) {}
};

// ---- the support decision ----

TEST_F(AsmRunAdvance, APartThatIsNotReadyGetsNoRealSof) {
    // Forcing by INI changes nothing for this part: still -1 with message 18636. Asking for an
    // empty SOF turns the result into 0 and drops the message, but the file holds no assembled
    // design.
    const SUPPORT_CASE cases[] = {
        {"no switch", false, false, true, -1, {18636}, false},
        {"INI forcing", false, true, true, -1, {18636}, false},
        {"empty SOF", true, true, true, 0, {}, false},
    };
    for (const SUPPORT_CASE& c : cases)
        check_support(c);
}

TEST_F(AsmRunReady, AReadyPartIsSupportedOnlyWhenTheIniForcesIt) {
    // The same INI switch that fails for a part that is not ready gives a real SOF here. Without
    // it, this part is refused in the same way.
    const SUPPORT_CASE cases[] = {
        {"no switch", false, false, true, -1, {18636}, false},
        {"INI forcing", false, true, true, 0, {}, true},
    };
    for (const SUPPORT_CASE& c : cases)
        check_support(c);
    EXPECT_TRUE(has_debug("INI variable forces ASM. Where did you get this?"));
}

TEST_F(AsmRun28, DisabledPofPostsTheBenchmarkErrorAndAnEmptySofOnlyOnRequest) {
    // Disabling POF posts 115018 in both of the last cases. Message 18636 follows it only when no
    // empty SOF was requested and the run ends with -1.
    const SUPPORT_CASE cases[] = {
        {"supported", false, false, true, 0, {}, true},
        {"POF disabled", false, false, false, -1, {115018, 18636}, false},
        {"POF disabled, empty SOF", true, false, false, 0, {115018}, false},
    };
    for (const SUPPORT_CASE& c : cases)
        check_support(c);
    // These texts come from different cases of the loop, so the debug lines must pile up over the
    // runs and must not be cleared between them.
    EXPECT_TRUE(has_debug("POF is disabled because MERVAN_ENABLE_POF is set to OFF"));
    EXPECT_TRUE(has_debug("ASM will generate empty SOF file"));
    EXPECT_TRUE(has_debug("ASM will NOT generate a sof file"));
}

// ---- the device POF id ----

// One GPIO-selected register driving an LVDS output of an edge I/O tile.
void add_gpio_lvds_tile(DBCM_CHIP* chip) {
    // The tile needs this tree node for its type as well as the instance of the same name below.
    // All indexes are 0, and the selection is set on the JTAG block, so the search finds it on
    // that branch.
    chip->get_device()->edit_tree().add_node(DBCM_TREE::ROOT, "io_48_lvds_tile_edge", "tile_e", "tile_e");
    const auto child = [](DBCM_INSTANCE* parent, const char* name) {
        return parent->add_child_instance(dbcm_symbol(name));
    };
    DBCM_INSTANCE* wrapper = child(chip->get_impl()->add_instance("tile_e"), "xio_lane_lvds_wrapper_0");
    DBCM_INSTANCE* buffer = child(child(wrapper, "xio_lvdsio_buf_x2_0"), "xio_lvds_buf");
    buffer->set_symbol(dbcm_symbol("a_iob_lvdsout_source"), dbcm_symbol("A_IOB_LVDSOUT_SOURCE_IOREG"));
    child(buffer, "xlvdsout")->set_symbol(dbcm_symbol("a_iob_lvdsout"), dbcm_symbol("A_IOB_LVDSOUT_ON"));
    DBCM_INSTANCE* ioereg = child(child(wrapper, "xio_12_lane"), "ioereg_top_0_");
    child(child(child(ioereg, "gpio_wrapper_0"), "gpio_reg"), "xio_jtag")
        ->set_symbol(dbcm_symbol("a_rb_gpio_or_ddr_sel"), dbcm_symbol("GPIO_SEL"));
}

// The first run gives the device's own id, 4. The tile is then added to the same chip, so the
// change to 8 in the second run can come only from the LVDS register. The newlines in the searched
// text match a whole line, so an id such as 80 would not pass for 8.
TEST_F(AsmRun28, PofIdFourBecomesEightOnlyWithAGpioSelectedLvdsRegister) {
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 4\n"), std::string::npos);
    add_gpio_lvds_tile(dbcm_chip());
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 8\n"), std::string::npos);
}

// The tile would turn id 4 into 8; an id of 0 must come through unchanged.
TEST_F(AsmRun50, AnotherPofIdStaysWithAGpioSelectedLvdsRegister) {
    add_gpio_lvds_tile(dbcm_chip());
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 0\n"), std::string::npos);
}

// An id that is already 8 stays 8 without the tile, which shows that it comes from the device and
// not from the LVDS search.
TEST_F(AsmRunPof8, PofIdEightStaysWithAndWithoutAGpioSelectedLvdsRegister) {
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 8\n"), std::string::npos);
    add_gpio_lvds_tile(dbcm_chip());
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 8\n"), std::string::npos);
}

// Id 3 lies just below the one that is replaced, so this guards against a range test where an
// exact match on 4 is needed.
TEST_F(AsmRunPof3, PofIdThreeStaysWithAndWithoutAGpioSelectedLvdsRegister) {
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 3\n"), std::string::npos);
    add_gpio_lvds_tile(dbcm_chip());
    ASSERT_EQ(run(), 0);
    EXPECT_NE(read_text(sof_path()).find("\npof_id 3\n"), std::string::npos);
}

// ---- programming modes and settings ----

TEST_F(AsmRun28, OnlyKnownProgrammingModesPass) {
    // Accepted values lie on both sides of the rejected ones: 6 and 8 around 7, 12 and 15 around
    // 13 and 14, and 17 just below 18. A simple upper limit would therefore not pass both loops.
    for (const int mode : {0, 6, 8, 12, 15, 17}) {
        chip()->set_programming_mode(mode);
        EXPECT_EQ(run(), 0) << mode;
    }
    for (const int mode : {7, 13, 14, 18}) {
        chip()->set_programming_mode(mode);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), "Unrecognized Programming mode") << mode;
    }
    // The last mode tried was a rejected one, so an accepted mode is put back.
    chip()->set_programming_mode(0);
}

// Eight settings are switched on, and the run must still succeed with a single warning that lists
// all eight names. The whole text is compared, so the order of the names counts as well.
TEST_F(AsmRun28, LegacyProgrammingFileSettingsAreNamedOnceInTheirOrder) {
    for (const int variable : {1521, 1522, 1524, 1523, 1321, 1368, 1366, 1365})
        set(variable, "ON");
    TK_MESSAGES messages;
    EXPECT_EQ(run(), 0);
    const auto warnings = messages.with_id(20536);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(
        warnings[0].text,
        "Programming file generation feature has been removed from the compilation flow and the "
        "corresponding legacy settings in the Zedra Korvane Crest Setting File (.ksf) have been ignored: "
        "GENERATE_TTF_FILE, GENERATE_RBF_FILE, GENERATE_HEX_FILE, GENERATE_JAM_FILE, GENERATE_ISC_FILE, "
        "GENERATE_COMPRESSED_JBC_FILE, GENERATE_SVF_FILE, GENERATE_JBC_FILE. Use Pyrelix or Marquen tool to "
        "generate a programming file.");
}

// ---- the generated files and the raw binary files ----

TEST_F(AsmRun28, TheReceiptLeadsTheGeneratedFilesWithTheChecksumOfTheWrittenSof) {
    ASSERT_TRUE(kcu_set_assignment(m_facade, m_facade->get_user_jtag_code_variable(), "0x0000ABCD"));
    ASSERT_EQ(run(), 0);
    const std::string sof = read_text(sof_path());
    // The CRC-32 is taken over the complete file as it lies on disk after the run. The reported
    // checksum can match only if nothing in the SOF changes after it was computed.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(sof.data()), static_cast<uInt>(sof.size())));
    // "0x", eight digits and the closing null take 11 of the 16 bytes.
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "0x%08X", crc);
    EXPECT_EQ(rows_of("Assembler Generated Files"), std::vector<std::string>{sof_path()});
    // The SOF path is part of the table's title, so a wrong path here shows up as a missing table
    // and zero rows.
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 3U);
    EXPECT_EQ(settings[0], "JTAG usercode |0x0000ABCD");
    EXPECT_EQ(settings[1], std::string("Checksum |") + checksum);
    // Only the start of the row is compared, which leaves the hash value itself unchecked.
    EXPECT_EQ(settings[2].rfind("Design hash |", 0), 0U);
}

TEST_F(AsmRun28, PartiallyMaskedSofsBecomeRawBinaryFilesWhenAsked) {
    add_pr_region();
    set(1367, "ON");
    struct CASE {
        const char* text_file;
        bool ttf;
    };
    // The raw binary file is requested in every round, and the INI decides about the text file
    // alone. "TTF" turns it on, while "txt" and an empty value leave it off.
    for (const CASE& c : {CASE{"TTF", true}, CASE{"txt", false}, CASE{"", false}}) {
        TK_INI_SCOPE ini{{"pgmio_write_pr_text_file", c.text_file}};
        // Calls add up over runs, so without this the second round would compare two calls against
        // one.
        pgmio_clear_pmsf_secondary_calls();
        ASSERT_EQ(run(), 0) << c.text_file;
        const std::string pmsf = (m_dir / "rpt.pr_a.pmsf").string();
        const std::string rbf = (m_dir / "rpt.pr_a.rbf").string();
        EXPECT_EQ(pgmio_pmsf_secondary_calls(),
                  (std::vector<PGMIO_PMSF_SECONDARY_CALL>{{pmsf, rbf, true, c.ttf, false, false}}))
            << c.text_file;
        EXPECT_TRUE(std::filesystem::exists(rbf)) << c.text_file;
    }
    const auto files = rows_of("Assembler Generated Files");
    // Two rows after three runs: the list does not grow from run to run, and the raw binary file
    // is not in it.
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0], sof_path());
    EXPECT_EQ(files[1], (m_dir / "rpt.pr_a.pmsf").string());
}

// The raw binary files come from the partition set's own file list, so a ';' in the output folder never
// cuts the path; one that cannot be written is posted.
TEST_F(AsmRun28, RawBinaryFilesFollowTheWrittenPathsAndAFailedOneIsPosted) {
    // Cutting this path after its last ';' and skipping a character would leave "q/rpt.pr_a.pmsf".
    // The inner "q" folder exists for the check below that no file lands there.
    const std::filesystem::path folder = m_dir / "p; q";
    std::filesystem::create_directories(folder / "q");
    gen_set_project_output_directory(folder.string());
    add_pr_region();
    set(1367, "ON");
    const std::string pmsf = (folder / "rpt.pr_a.pmsf").string();
    const std::string rbf = (folder / "rpt.pr_a.rbf").string();
    TK_MESSAGES messages;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(pgmio_pmsf_secondary_calls(),
              (std::vector<PGMIO_PMSF_SECONDARY_CALL>{{pmsf, rbf, true, false, false, false}}));
    EXPECT_EQ(read_text(rbf), read_text(pmsf));
    EXPECT_FALSE(std::filesystem::exists(folder / "q" / "rpt.pr_a.rbf"));
    EXPECT_EQ(messages.count(22183), 0U);
    // A folder holding a file where the raw binary file goes.
    std::filesystem::remove(rbf);
    // The path of the raw binary file is now a folder with something in it, so it cannot be opened
    // as a file. The run must still return 0 and post one message, and the folder's content must
    // survive.
    write(std::filesystem::path(rbf) / "kept.txt", "kept");
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(messages.count(22183), 1U);
    EXPECT_EQ(messages.with_id(22183)[0].text, "Error: Failed to open file " + rbf);
    EXPECT_EQ(read_text(rbf + "/kept.txt"), "kept");
}

TEST_F(AsmRun28, NoRawBinaryFileWithoutTheRequestOrUnderEncryptionOrAKeyFile) {
    add_pr_region();
    // The region's PMSF is switched on but the raw binary file has not been requested yet, so the
    // writer must not be called.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(pgmio_pmsf_secondary_calls().empty());
    set(1367, "ON");
    set(1435, "ON");
    set(1399, write("design.kky", std::string(48, 'k')));
    // The INI value holds until the end of the test and so covers the run below.
    TK_INI_SCOPE ini{{"asm_enable_pelorn_security_support", "on"}};
    TK_MESSAGES messages;
    // The return code is left unchecked, because this test is about the two messages and the
    // absence of a raw binary file.
    run();
    EXPECT_EQ(messages.count(22085), 1U);
    EXPECT_EQ(messages.count(22083), 1U);
    EXPECT_TRUE(pgmio_pmsf_secondary_calls().empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "rpt.pr_a.rbf"));
}

// Only a key file that exists stops the raw binary files; a family without option data reaches the test.
TEST_F(AsmRun50, AKeyFileThatDoesNotExistKeepsTheRawBinaryFiles) {
    add_pr_region();
    set(1367, "ON");
    set(1399, (m_dir / "missing.kky").string());
    TK_MESSAGES messages;
    // The key file setting is filled in, but no such file was created. So message 22083 must stay
    // away and the writer must be called once, as if there were no key.
    run();
    EXPECT_EQ(messages.count(22083), 0U);
    EXPECT_EQ(pgmio_pmsf_secondary_calls().size(), 1U);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "rpt.pr_a.rbf"));
}

TEST_F(AsmRun28, PrSecurityPostsTheVerificationNoteAndTakesNoPartiallyMaskedSof) {
    add_pr_region();
    set(1367, "ON");
    const std::string pmsf = (m_dir / "rpt.pr_a.pmsf").string();
    // The setting is a text of the settings library; the PR option data reads it as a switch.
    for (const auto& [value, security] :
         {std::pair{"ON", true}, std::pair{"NONE", false}, std::pair{"OFF", false}}) {
        // Adds the value to any failure message, since the same checks run three times.
        SCOPED_TRACE(value);
        set(1182, value);
        // Calls from the previous value would otherwise make the empty check below fail for the
        // wrong reason.
        pgmio_clear_pmsf_secondary_calls();
        TK_MESSAGES messages;
        ASSERT_EQ(run(), 0);
        const std::vector<MSG_RECORD> notes = messages.with_id(20376);
        ASSERT_EQ(notes.size(), security ? 1U : 0U);
        if (security) {
            EXPECT_EQ(notes[0].type, MSG_POST_TYPE_INFO);
            EXPECT_FALSE(notes[0].report_flag);
            EXPECT_EQ(
                notes[0].text,
                "This design has enabled bitstream verification. To generate programming file from "
                "partially-masked SRAM Object (.pmsf) file for a PR region use the Korvane Programmer, and "
                "include the region verification (.smsf) file from base compile.");
        }
        // One comparison covers both directions: with security on there must be no call, and with
        // it off there must be at least one.
        EXPECT_EQ(pgmio_pmsf_secondary_calls().empty(), security);
        // The partially masked SOF itself is written and listed either way.
        EXPECT_EQ(rows_of("Assembler Generated Files"), (std::vector<std::string>{sof_path(), pmsf}));
    }
}

TEST_F(AsmRun28, ASectionWithoutChipGetsTheSofButNoReceiptNorReportAndNoSectionStopsFirst) {
    // The real section is kept so that it can be put back. The facade gets a bare pointer to the
    // replacement, which this test owns, so the swap has to be undone before the replacement is
    // destroyed at the end.
    HDB_NAMESPACE* section = m_facade->get_hdb_section();
    const std::unique_ptr<HDB_NAMESPACE> chipless = HDB_NAMESPACE::create("rpt", "rpt");
    ASSERT_EQ(chipless->get_chip(), nullptr);
    DEV_PART_MANAGER parts;
    CDB_CHIP_DB_ENTRY* chip_entry = chip();
    // Calls the run core directly, past asm_assemble, with family 28 given for both family
    // arguments. The facade's section is read at the time of each call, so the same lambda serves
    // both situations.
    const auto run_core = [&] {
        return assemble_dev_device(m_facade, chip_entry, nullptr, nullptr, 0,
                                   static_cast<DEV_FAMILY_ENUM>(28), static_cast<DEV_FAMILY_ENUM>(28),
                                   &parts);
    };
    m_facade->set_hdb_section(chipless.get(), 0);
    // The outcomes are stored first and compared once the real section is back in place.
    int result = -1;
    {
        TK_MESSAGES messages;
        result = run_core();
    }
    // The settings section's check of the support decision comes before the run core's own.
    m_facade->set_hdb_section(nullptr, 0);
    const std::string stop = TK_INTERNAL_ERROR_OF(run_core());
    m_facade->set_hdb_section(section, 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::exists(sof_path()));
    // The object is looked up directly, because rows_of would return an empty list for an empty
    // table as well.
    EXPECT_EQ(m_facade->get_flow_report()->get_current_folder()->find_object("Assembler Generated Files"),
              nullptr);
    EXPECT_EQ(stop, "cap_inst");
}

// ---- internal errors ----

TEST_F(AsmRun28, AFailingDeviceDataLoadIsAnInternalError) {
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // The failure switch belongs to the current device's die data, which outlasts this run. It
    // must be turned off again, or later loads of the same data would fail too.
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), "Unable to load device data");
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, false);
}

}  // namespace asm_assemble_run_test
