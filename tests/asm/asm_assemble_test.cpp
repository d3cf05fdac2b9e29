/*
 * Runs asm_assemble on test projects for three parts and checks what it leaves behind: the
 * registration log, the SOF and report tables, the sections on the chip, the posted messages and
 * the recorded check calls. ASSEMBLE_TEST clears the shared records and its run method makes the
 * call; three small fixtures choose the part, and with it the defaults a test relies on. INI
 * values are set through TK_INI_SCOPE, so a switch ends with its block. Internal errors arrive as
 * exceptions thrown by the testkit handler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "asm_assemble_sys.h"
#include "asm_options.h"
#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "progout_pgmio.h"
#include "store_constra.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace asm_assemble_test {

using asm_test_project::ASM_PROJECT_TEST;

// Order matters, as the tests compare the whole list; the last entry is the one missing when a run
// stops on an unsupported family.
const std::vector<std::string> k_full_registration = {"register_cmp",
                                                      "register_project_path",
                                                      "register_cap",
                                                      "register_chip",
                                                      "register_base_family",
                                                      "register_user_family",
                                                      "register_dev_family_manager",
                                                      "register_dev_part_manager",
                                                      "register_asm_options",
                                                      "register_netlist_faq",
                                                      "unregister_netlist_faq"};

class ASSEMBLE_TEST : public ASM_PROJECT_TEST {
  protected:
    explicit ASSEMBLE_TEST(int part) : ASM_PROJECT_TEST(part) {}

    // The check calls, coverage runs and written file lines live outside the fixture, so what an
    // earlier test left would otherwise be counted here.
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        constra_clear_check_calls();
        U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::reset_runs();
        pgmio_set_written_file_lines({});
    }
    void TearDown() override {
        pgmio_set_written_file_lines({});
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }

    int run(uint32_t mask = 0) {
        // Starts true so that the expectation below proves that the call cleared it. A run that
        // raises an internal error leaves before that check.
        bool out_flag = true;
        const int result = asm_assemble(m_facade, mask, out_flag, FIO_PATH("unused"));
        EXPECT_FALSE(out_flag);
        return result;
    }
    std::string sof_path() const { return (m_dir / "rpt.sof").string(); }
    DBCM_CHIP* dbcm_chip() const { return DBCM_DB_MANAGER::get_instance()->get_chip(0); }
    std::vector<std::string> table_names() {
        std::vector<std::string> names;
        for (const RDB_OBJECT* object : *report_folder())
            names.push_back(object->get_name());
        return names;
    }
    // The rows of the table, the cells joined by "|".
    std::vector<std::string> rows_of(const std::string& name) {
        std::vector<std::string> rows;
        const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(report_folder()->find_object(name));
        // Reads at most two cells; a row with one cell ends in "|", as in "File Name|". An unknown
        // name or an object that is no table gives an empty list.
        for (size_t row = 0; table != nullptr && row < table->get_number_of_rows(); ++row)
            rows.push_back(table->get_cell_string(row, 0) + "|" +
                           (table->get_row(row).size() > 1 ? table->get_cell_string(row, 1) : ""));
        return rows;
    }
};

class AsmAssemble28 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble28() : ASSEMBLE_TEST(3) {}
};
class AsmAssemble48 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble48() : ASSEMBLE_TEST(2) {}
};
class AsmAssemble50 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble50() : ASSEMBLE_TEST(1) {}
};

TEST_F(AsmAssemble28, SkipAsmRegistersNothingAndReadsNothing) {
    TK_INI_SCOPE ini{{"skip_asm", "on"}};
    // Family 29 raises an internal error in the next test, so a result of 0 here shows that
    // skip_asm takes effect before the family is checked.
    chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(29));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(ASM_MODEL::get_registration_log().empty());
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
}

TEST_F(AsmAssemble28, AnUnsupportedFamilyStopsAfterTheOptionsAreRead) {
    chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(29));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), "Unsupported family");
    // The error leaves asm_assemble before its last step, so the log lacks unregister_netlist_faq
    // and the netlist FAQ is still registered afterwards.
    const std::vector<std::string> registered(k_full_registration.begin(), k_full_registration.end() - 1);
    EXPECT_EQ(ASM_MODEL::get_registration_log(), registered);
    EXPECT_NE(ASM_MODEL::get_netlist_faq(), nullptr);
}

TEST_F(AsmAssemble28, ARunRegistersTheContextWritesTheSofAndFilesItsTables) {
    const std::string options =
        write("opts.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                       "<netlist_spec source_netlist=\"post_map\"/></asm_assignments>\n"));
    ASSERT_TRUE(kcu_set_assignment(m_facade, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE, options.c_str()));
    // The user code and the mask passed to run are looked for again below: 0x0000ABCD in the SOF
    // and the settings table, 0x5 as support_mask=0x00000005 in the OPTIONS section.
    ASSERT_TRUE(kcu_set_assignment(m_facade, m_facade->get_user_jtag_code_variable(), "0x0000ABCD"));
    TK_MESSAGES messages;
    EXPECT_EQ(run(0x5), 0);
    EXPECT_EQ(ASM_MODEL::get_registration_log(), k_full_registration);
    EXPECT_EQ(ASM_MODEL::get_cmp(), m_facade);
    EXPECT_EQ(ASM_MODEL::get_chip(), chip());
    EXPECT_EQ(ASM_MODEL::get_base_family(), static_cast<DEV_FAMILY_ENUM>(28));
    EXPECT_EQ(ASM_MODEL::get_netlist_faq(), nullptr);
    const auto* registered = static_cast<const ASM_OPTIONS*>(ASM_MODEL::get_asm_options());
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->m_initialized);

    ASSERT_TRUE(std::filesystem::exists(sof_path()));
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with these lines.
    EXPECT_EQ(asm_test_project::read_text(sof_path())
                  .rfind("KORVANE-SOF 1\npart vt6_part1\njtag_user_code 0x0000ABCD\n", 0),
              0U);
    EXPECT_EQ(table_names(), (std::vector<std::string>{"Assembler Generated Files",
                                                       "Assembler Device Options: " + sof_path()}));
    EXPECT_EQ(rows_of("Assembler Generated Files"),
              (std::vector<std::string>{"File Name|", sof_path() + "|"}));
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 4U);
    EXPECT_EQ(settings[1], "JTAG usercode |0x0000ABCD");
    // The checksum and the hash depend on what was assembled, so only the start of these rows is
    // compared.
    EXPECT_EQ(settings[2].rfind("Checksum |0x", 0), 0U);
    EXPECT_EQ(settings[3].rfind("Design hash |", 0), 0U);
    // The SDM options went to the configuration bits; VT6 has no HPS cores.
    EXPECT_NE(dbcm_chip()->get_section("OPTIONS").find("support_mask=0x00000005"), std::string::npos);
    EXPECT_FALSE(dbcm_chip()->has_section("HANDOFF"));
    EXPECT_EQ(messages.count(22302), 1U);
    EXPECT_TRUE(constra_check_calls().empty());
}

TEST_F(AsmAssemble28, AnEmptySofIsWrittenUnassembledOnRequest) {
    // The run still succeeds and files the settings table; the zero checksum and "image 0" show
    // that nothing was assembled into the file.
    TK_INI_SCOPE ini{{"write_empty_sof", "on"}};
    EXPECT_EQ(run(), 0);
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 4U);
    EXPECT_EQ(settings[2], "Checksum |0x00000000");
    const std::string sof = asm_test_project::read_text(sof_path());
    EXPECT_NE(sof.find("\nchecksum 0x00000000\n"), std::string::npos);
    EXPECT_NE(sof.find("\nimage 0\n"), std::string::npos);
}

TEST_F(AsmAssemble28, ASofThatCannotBeWrittenFailsTheRunAndIsNotListed) {
    // A folder holding a file stands where the SOF goes: not even a rename can replace it.
    write(std::filesystem::path(sof_path()) / "kept.txt", "kept");
    TK_MESSAGES messages;
    EXPECT_EQ(run(), -1);
    const auto errors = messages.with_id(22183);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].text, "Error: Failed to open file " + sof_path());
    const std::vector<std::string> files = rows_of("Assembler Generated Files");
    // rows_of also returns an empty list when the table is absent, so this holds whether or not
    // the table was filed.
    EXPECT_EQ(std::find(files.begin(), files.end(), sof_path() + "|"), files.end());
    EXPECT_EQ(asm_test_project::read_text(sof_path() + "/kept.txt"), "kept");
}

TEST_F(AsmAssemble28, AFailedSdmOptionProcessingWritesNothingUnlessBypassed) {
    ASSERT_TRUE(kcu_set_assignment(m_facade, m_facade->get_programming_mode_variable(), "PASSIVE SERIAL"));
    TK_MESSAGES messages;
    // The result is 0 even though the scheme is refused, so the failure shows only in message
    // 22258 and in the absence of the SOF, the tables and the OPTIONS section.
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(messages.count(22258), 1U);
    EXPECT_EQ(messages.with_id(22258)[0].text,
              "The configuration scheme PASSIVE SERIAL is not supported for this device VT6_PART1.");
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
    EXPECT_TRUE(table_names().empty());
    EXPECT_FALSE(dbcm_chip()->has_section("OPTIONS"));

    TK_INI_SCOPE ini{{"sdm_option_data_bypass", "on"}};
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(std::filesystem::exists(sof_path()));
    EXPECT_EQ(table_names().size(), 2U);
    // The count covers both runs, so a value of still 1 means that the bypassed run did not post
    // the message again.
    EXPECT_EQ(messages.count(22258), 1U);
}

TEST_F(AsmAssemble28, TheRbcSwitchesOfFamily28) {
    TK_INI_SCOPE ini{{"rbc_checker_asm_all", "on"}, {"rbc_checker_asm_hssi", "on"}};
    EXPECT_EQ(run(), 0);
    const auto calls = constra_check_calls();
    // Each switch gives its own call: first the one with the device's full list of block types,
    // then the one with the fixed HSSI list.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].chip, dbcm_chip());
    EXPECT_EQ(calls[0].block_types, dbcm_chip()->get_device()->get_block_types());
    EXPECT_EQ(calls[1].block_types, (std::vector<std::string>{"z1545a", "z1565a", "z1577a", "z1578a"}));
    EXPECT_TRUE(calls[1].second_list.empty());
}

TEST_F(AsmAssemble28, WriterLinesOfPartiallyMaskedSofsGiveRawBinaryFiles) {
    const std::string pmsf = write("region.pmsf", "masked bits");
    // Only the line marked "Partially masked" leads to a raw binary file: region.pmsf becomes
    // region.rbf with the same content, and other.msf gives none.
    pgmio_set_written_file_lines({"Partially masked ; " + pmsf, "Other ; " + write("other.msf", "x")});
    TK_INI_SCOPE ini{{"pgmio_write_pr_text_file", "TTF"}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(asm_test_project::read_text((m_dir / "region.rbf").string()), "masked bits");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "region.ttf"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.rbf"));
    // The heading, the SOF, region.rbf and region.ttf make four rows.
    EXPECT_EQ(rows_of("Assembler Generated Files").size(), 4U);
}

TEST_F(AsmAssemble48, DefaultsCheckIopllAloneAndTheHandOffIsAdded) {
    EXPECT_EQ(run(), 0);
    const auto calls = constra_check_calls();
    // With no switch set, this part makes one check call that also carries a second list, whereas
    // the family 28 run without switches makes none.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].block_types, std::vector<std::string>{"iopll_top"});
    EXPECT_EQ(calls[0].second_list, (std::vector<std::string>{"ufi_esramt", "an_cc_rowclkmux_ln"}));
    EXPECT_NE(dbcm_chip()->get_section("HANDOFF").find("generation=BK\ncpu_cores=2"), std::string::npos);
    EXPECT_TRUE(dbcm_chip()->has_section("OPTIONS"));
}

TEST_F(AsmAssemble48, AllBlockTypesOrTheOnesSwitchedOnOneByOne) {
    const std::vector<std::string> table = {"la_lab", "iopll_top", "hssi_tile"};
    // The table is put on the device before the first run, so that the second call can be compared
    // with it.
    DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0)->get_device()->set_block_types(table);
    {
        // Switches for single types win over rbc_checker_asm_all: iopll_top is on by default, the
        // lab switch adds la_lab and la_mlab, and the specific switch adds hssi_tile.
        TK_INI_SCOPE ini{{"rbc_checker_asm_all", "on"},
                         {"rbc_checker_specific_asm_hssi_tile", "on"},
                         {"rbc_checker_asm_lab", "on"}};
        EXPECT_EQ(run(), 0);
    }
    {
        // With iopll off and no single type switched on, rbc_checker_asm_all takes effect and the
        // whole device table is checked.
        TK_INI_SCOPE ini{{"rbc_checker_asm_all", "on"}, {"rbc_checker_asm_iopll", "off"}};
        EXPECT_EQ(run(), 0);
    }
    const auto calls = constra_check_calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].block_types,
              (std::vector<std::string>{"iopll_top", "la_lab", "la_mlab", "hssi_tile"}));
    EXPECT_EQ(calls[1].block_types, table);
}

TEST_F(AsmAssemble48, BypassingTheHandOffKeepsTheSdmStep) {
    TK_INI_SCOPE ini{{"hps_bypass_handoff", "on"}};
    msg_clear_debug_lines();
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(dbcm_chip()->has_section("HANDOFF"));
    EXPECT_TRUE(dbcm_chip()->has_section("OPTIONS"));
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        EXPECT_NE(line.text, "ACID_HPS create object in ASM");
}

TEST_F(AsmAssemble50, ChecksRunAndTheNoticeIsPrintedOnce) {
    // Cleared once, before both runs, so the count of 1 below spans them, while the checks are
    // recorded for each run.
    msg_clear_debug_lines();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(run(), 0);
    const auto calls = constra_check_calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].block_types, (std::vector<std::string>{"hssi_tile", "pm_iopll"}));
    EXPECT_TRUE(calls[0].second_list.empty());
    const auto runs = U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::get_runs();
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0].block_types, (std::vector<std::string>{"la_lab", "pm_iopll"}));
    EXPECT_TRUE(runs[0].posted);
    const auto lines = msg_debug_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const MSG_DEBUG_LINE& l) { return l.text == "****** HACK WARNING ******"; }),
              1);
    EXPECT_FALSE(dbcm_chip()->has_section("OPTIONS"));
    {
        // With both checks off the third run adds no record, so the counts of 2 from the earlier
        // runs stay.
        TK_INI_SCOPE ini{{"rbc_checker_asm", "off"}, {"attribute_coverage_check_asm", "off"}};
        EXPECT_EQ(run(), 0);
    }
    EXPECT_EQ(constra_check_calls().size(), 2U);
    EXPECT_EQ(U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::get_runs().size(), 2U);
}

TEST_F(AsmAssemble50, ANullFacadeStops) {
    // The call is made directly because run passes m_facade. The flag is false even though the
    // call stops on the null facade, so it is cleared before that check.
    bool out_flag = true;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_assemble(nullptr, 0, out_flag, FIO_PATH())), "cmp != NULL");
    EXPECT_FALSE(out_flag);
}

}  // namespace asm_assemble_test
