/*
 * Runs asm_assemble end to end on small project chips and checks what a run leaves behind: its
 * return code, the SOF, the report tables, the messages and the sections stored on the
 * configuration chip. The shared fixture resets the global recorders and output folder, and run()
 * makes the call. The helpers then read back the file, the tables and the sections, so a test
 * mostly sets an assignment or ini switch, runs and compares. Because those recorders and the
 * report folder are global, what one run leaves is still there for the next run in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "asm_assemble_sys.h"
#include "asm_pr_test_design.h"
#include "asm_test_project.h"
#include "cmp_asm2.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcu_utility_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "options/asm_options.h"
#include "progout_handoff_hps.h"
#include "progout_options.h"
#include "progout_pgmio.h"
#include "store_cdb_re.h"
#include "store_constra.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"
#include "sysrt_flow.h"
#include "testkit.h"

namespace asm_assemble_test {

using asm_test_project::ASM_PROJECT_TEST;

// The order is part of the contract, since the log is compared as a whole vector. The last entry
// is the closing step: a run that stops at the family check has logged the first ten of these
// eleven and not the unregistering.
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

// Besides the project set-up of its base, this fixture owns the process-wide state the assembler
// reads or fills: the output folder, the lines of written files and the records of the two kinds
// of checks.
class ASSEMBLE_TEST : public ASM_PROJECT_TEST {
  protected:
    // Takes the part number, so each concrete fixture below fixes one in a default constructor,
    // which TEST_F needs to create the fixture.
    explicit ASSEMBLE_TEST(int part) : ASM_PROJECT_TEST(part) {}

    void SetUp() override {
        // The base set-up comes first, and m_dir is read after it for the output folder. The three
        // resets then give the test empty records, so exact counts such as calls.size() == 1 are
        // about its own runs.
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        constra_clear_check_calls();
        U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::reset_runs();
        pgmio_set_written_file_lines({});
    }
    void TearDown() override {
        // Undoes the global settings before the base is torn down, so a later test does not
        // inherit an output folder or file lines that belong to this one.
        pgmio_set_written_file_lines({});
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }

    int run(uint32_t mask = 0) {
        // Starts as true so that the check after the call proves asm_assemble cleared it; starting
        // from false would let an untouched flag pass.
        bool out_flag = true;
        const int result = asm_assemble(m_facade, mask, out_flag, FIO_PATH("unused"));
        EXPECT_FALSE(out_flag);
        return result;
    }
    // The path is spelled out here and not asked of the assembler, so the tests also pin where the
    // SOF goes and what it is called.
    std::string sof_path() const { return (m_dir / "rpt.sof").string(); }
    // Looked up afresh at each call and not kept, because a test may create the manager and its
    // chip anew between runs, and a stored pointer would then refer to the earlier chip.
    DBCM_CHIP* dbcm_chip() const { return DBCM_DB_MANAGER::get_instance()->get_chip(0); }
    // The last stored section of the name; null when there is none.
    const DBCM_VSECTION* section(const std::string& name) const {
        // A chip may have no section list at all, so null here covers both a missing list and a
        // missing name. Tests that expect a section therefore assert non-null before they read its
        // bytes.
        const DBCM_VSECTIONS* vsections = dbcm_chip()->get_vsections();
        return vsections != nullptr ? vsections->find_last(name) : nullptr;
    }
    // Keeps the order of the report folder, so comparing the whole vector also checks the order in
    // which the tables were filed.
    std::vector<std::string> table_names() {
        std::vector<std::string> names;
        for (const RDB_OBJECT* object : *report_folder())
            names.push_back(object->get_name());
        return names;
    }
    // The image checksum the SOF states (its debug files carry file times, so the file itself may differ).
    std::string image_checksum() const {
        const std::string sof = asm_test_project::read_text(sof_path());
        const size_t at = sof.find("\nchecksum ");
        // The search text is 10 characters long, counting the line break and the blank, so at + 10
        // is where the value starts. The value is also 10 characters, "0x" and eight hex digits. A
        // SOF without the line gives an empty string.
        return at == std::string::npos ? std::string() : sof.substr(at + 10, 10);
    }
    // Two runs on one chip, as a shell that assembles a loaded design twice: the same image and the same
    // sections, none left over from the first run.
    void expect_the_same_run_twice() {
        // ASSERT in a helper returns from the helper alone; a calling test goes on with its next
        // line after a failure here.
        ASSERT_EQ(run(), 0);
        const std::string first = image_checksum();
        // Without this check two unreadable files would both give an empty checksum and compare as
        // equal.
        ASSERT_EQ(first.rfind("0x", 0), 0U);
        // Held by value on purpose: the second run rewrites the chip's sections, and a reference
        // would show the new content on both sides of the comparison. The later list can be a
        // reference, as no run follows it.
        const std::vector<DBCM_VSECTION> sections = dbcm_chip()->get_vsections()->list();
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(image_checksum(), first);
        const std::vector<DBCM_VSECTION>& again = dbcm_chip()->get_vsections()->list();
        // Asserted before the loop, which indexes both lists with one counter. It also catches a
        // second run that appends its sections to the first run's.
        ASSERT_EQ(again.size(), sections.size());
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].name, sections[i].name) << i;
            EXPECT_EQ(again[i].bytes, sections[i].bytes) << i;
        }
    }
    // The rows of the table, the cells joined by "|".
    std::vector<std::string> rows_of(const std::string& name) {
        std::vector<std::string> rows;
        // A missing object and an object that is not a table both give null, and so no rows.
        // Callers assert the row count before they index the result.
        const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(report_folder()->find_object(name));
        // A row with a single cell still gets the separator, so the heading "File Name" comes back
        // as "File Name|" and a listed file as its path followed by "|".
        for (size_t row = 0; table != nullptr && row < table->get_number_of_rows(); ++row)
            rows.push_back(table->get_cell_string(row, 0) + "|" +
                           (table->get_row(row).size() > 1 ? table->get_cell_string(row, 1) : ""));
        return rows;
    }
};

// Part 3 is of base family 28, as the registration test below asserts. Its runs store an OPTIONS
// section but no HANDOFF section.
class AsmAssemble28 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble28() : ASSEMBLE_TEST(3) {}
};
// The part has HPS cores, so a run stores a HANDOFF section beside OPTIONS unless the hand-off is
// bypassed.
class AsmAssemble48 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble48() : ASSEMBLE_TEST(2) {}
};
// Runs on this part make an attribute coverage check as well as the block check, and store no
// OPTIONS section.
class AsmAssemble50 : public ASSEMBLE_TEST {
  protected:
    AsmAssemble50() : ASSEMBLE_TEST(1) {}
};
// A part that may not have a SOF.
class AsmAssembleNoPof : public ASSEMBLE_TEST {
  protected:
    AsmAssembleNoPof() : ASSEMBLE_TEST(9) {}
};

// The CRAM bytes of the SOF; no value when it cannot be read.
std::optional<std::vector<uint8_t>> cram_of(const std::string& path) {
    // read_pof hands out objects that the caller must delete. All four start as null because a
    // failed read may leave them unset, and deleting null does nothing.
    PGMIO_BITFIELD* image = nullptr;
    PGMIO_SENSITIVITY_MAP* sensitivity = nullptr;
    PGMIO_PR_MASK* pr_mask = nullptr;
    PGMIO_REGION_MASK* region_mask = nullptr;
    std::string part;
    std::optional<std::vector<uint8_t>> cram;
    // The bytes are copied out before the image is deleted. A readable SOF with an empty image
    // gives an empty vector, which stays distinct from the missing value of an unreadable one.
    if (PGMIO_ASSEMBLER_SCRIBE::read_pof(path, image, sensitivity, pr_mask, region_mask, part))
        cram = image->cram;
    delete image;
    delete sensitivity;
    delete pr_mask;
    delete region_mask;
    return cram;
}

// The CRC-32 of the file as the receipt shows it.
std::string file_checksum(const std::string& path) {
    const std::string bytes = asm_test_project::read_text(path);
    // The text needs 11 bytes: "0x", eight digits and the terminating zero. %08X pads with zeros,
    // so a CRC of 0x1F is shown as 0x0000001F.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X",
                  asm2_image_checksum(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    return text;
}

TEST_F(AsmAssemble28, SkipAsmRegistersNothingAndReadsNothing) {
    TK_INI_SCOPE ini{{"skip_asm", "on"}};
    // Family 29 is the one the next test sees refused with an internal error. A result of 0 here
    // therefore shows that skip_asm is looked at before the family check.
    chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(29));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(ASM_MODEL::get_registration_log().empty());
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
}

TEST_F(AsmAssemble28, AnUnsupportedFamilyStopsAfterTheOptionsAreRead) {
    chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(29));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(run()), "Unsupported family");
    // Drops the final unregistering step, which the run does not reach. That is also why the FAQ
    // object is still registered below, whereas a completed run leaves it null.
    const std::vector<std::string> registered(k_full_registration.begin(), k_full_registration.end() - 1);
    EXPECT_EQ(ASM_MODEL::get_registration_log(), registered);
    EXPECT_NE(ASM_MODEL::get_netlist_faq(), nullptr);
}

TEST_F(AsmAssemble28, ARunRegistersTheContextWritesTheSofAndFilesItsTables) {
    const std::string options =
        write("opts.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                       "<netlist_spec source_netlist=\"post_map\"/></asm_assignments>\n"));
    ASSERT_TRUE(kcu_set_assignment(m_facade, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE, options.c_str()));
    // The user code is followed through two outputs further down: the header of the SOF and the
    // first setting in the device options table.
    ASSERT_TRUE(kcu_set_assignment(m_facade, m_facade->get_user_jtag_code_variable(), "0x0000ABCD"));
    TK_MESSAGES messages;
    EXPECT_EQ(run(0x5), 0);
    EXPECT_EQ(ASM_MODEL::get_registration_log(), k_full_registration);
    EXPECT_EQ(ASM_MODEL::get_cmp(), m_facade);
    EXPECT_EQ(ASM_MODEL::get_chip(), chip());
    EXPECT_EQ(ASM_MODEL::get_base_family(), static_cast<DEV_FAMILY_ENUM>(28));
    EXPECT_EQ(ASM_MODEL::get_netlist_faq(), nullptr);
    // The options are looked at after the run has returned, so the registered object has to
    // outlive the call.
    const auto* registered = static_cast<const ASM_OPTIONS*>(ASM_MODEL::get_asm_options());
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->m_initialized);

    ASSERT_TRUE(std::filesystem::exists(sof_path()));
    // rfind with position 0 tests for a prefix: magic line, part and user code must open the file
    // in this order, and what follows is left open.
    EXPECT_EQ(asm_test_project::read_text(sof_path())
                  .rfind("KORVANE-SOF 1\npart vt6_part1\njtag_user_code 0x0000ABCD\n", 0),
              0U);
    EXPECT_EQ(table_names(), (std::vector<std::string>{"Assembler Generated Files",
                                                       "Assembler Device Options: " + sof_path()}));
    EXPECT_EQ(rows_of("Assembler Generated Files"),
              (std::vector<std::string>{"File Name|", sof_path() + "|"}));
    // The table's name includes the SOF path. Row 0 is the heading, so the three settings are rows
    // 1 to 3, and the size is asserted before they are indexed.
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 4U);
    EXPECT_EQ(settings[1], "JTAG usercode |0x0000ABCD");
    EXPECT_EQ(settings[2].rfind("Checksum |0x", 0), 0U);
    EXPECT_EQ(settings[3].rfind("Design hash |", 0), 0U);
    // The SDM options went to the configuration bits; VT6 has no HPS cores.
    PB::OPTIONS stored;
    ASSERT_NE(section("OPTIONS"), nullptr);
    ASSERT_TRUE(stored.ParseFromString(section("OPTIONS")->bytes));
    EXPECT_EQ(stored.device().sdm().pinmux_size(), 17);
    EXPECT_EQ(stored.features(0).name(), "SOF FEATURE TRACKING");
    EXPECT_EQ(section("HANDOFF"), nullptr);
    // Only the CvP hash the scripting layer handed back is reported.
    EXPECT_EQ(stored.device().cvp_hash(), ASM2_CANNED_CVP_HASH);
    // An exact count, so one more message of any kind from a plain run fails the test.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages.all()[0].text, std::string("Using CVP Hash ") + ASM2_CANNED_CVP_HASH);
    EXPECT_TRUE(constra_check_calls().empty());
}

TEST_F(AsmAssemble28, AssemblingTheSameChipAgainGivesTheSameImageAndSections) {
    expect_the_same_run_twice();
}

TEST_F(AsmAssemble48, AssemblingTheSameChipAgainGivesTheSameSofAndHandOff) {
    expect_the_same_run_twice();
    // The helper compares whatever sections exist, so this makes sure the hand-off was among them.
    ASSERT_NE(section("HANDOFF"), nullptr);
}

TEST_F(AsmAssemble28, AnEmptySofIsWrittenUnassembledOnRequest) {
    TK_INI_SCOPE ini{{"write_empty_sof", "on"}};
    EXPECT_EQ(run(), 0);
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 4U);
    const std::string sof = asm_test_project::read_text(sof_path());
    // Two checksums differ here: the receipt shows the CRC of the whole file, while the SOF's own
    // checksum line is zero because it carries an image of no bytes.
    EXPECT_EQ(settings[2], "Checksum |" + file_checksum(sof_path()));
    EXPECT_NE(sof.find("\nchecksum 0x00000000\n"), std::string::npos);
    EXPECT_NE(sof.find("\nimage 0\n"), std::string::npos);
}

TEST_F(AsmAssemble28, ASofThatCannotBeWrittenFailsTheRunAndIsNotListed) {
    // A folder holding a file stands where the SOF goes: not even a rename can replace it.
    write(std::filesystem::path(sof_path()) / "kept.txt", "kept");
    TK_MESSAGES messages;
    // A failed write shows in the return code as -1, unlike a failed option step, which returns 0
    // and shows through messages and the absent SOF.
    EXPECT_EQ(run(), -1);
    const auto errors = messages.with_id(22183);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].text, "Error: Failed to open file " + sof_path());
    const std::vector<std::string> files = rows_of("Assembler Generated Files");
    // find returning end() means the path is not among the rows; the heading row may still be
    // there.
    EXPECT_EQ(std::find(files.begin(), files.end(), sof_path() + "|"), files.end());
    EXPECT_EQ(asm_test_project::read_text(sof_path() + "/kept.txt"), "kept");
}

TEST_F(AsmAssemble28, AFailedSdmOptionProcessingWritesNothingUnlessBypassed) {
    // CONF_DONE on the pin the default active serial scheme takes for AS_nCSO0.
    ASSERT_TRUE(kcu_set_assignment(m_facade, static_cast<ACF_VARIABLE_TYPE_ENUM>(727), "SDM_IO5"));
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    // The result is 0 although no SOF is written, so a caller cannot tell this outcome from the
    // return code; the message and the missing file show it.
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(messages.count(19989), 1U);
    EXPECT_EQ(messages.with_id(19989)[0].text,
              "SDM_IO 5 has conflicting assignments of CONF_DONE and AS_nCSO0");
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
    EXPECT_TRUE(table_names().empty());
    // What was built is kept for inspection.
    EXPECT_NE(section("OPTIONS"), nullptr);
    const auto lines = msg_debug_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const MSG_DEBUG_LINE& l) {
        return l.text == "SDM_OPTION create object in ASM";
    }));

    // The bypass is switched on for the second run only. The message capture covers both runs, so
    // a count still at 1 at the end shows that the second run did not report the conflict again.
    TK_INI_SCOPE ini{{"sdm_option_data_bypass", "on"}};
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(std::filesystem::exists(sof_path()));
    EXPECT_EQ(table_names().size(), 2U);
    EXPECT_EQ(messages.count(19989), 1U);
}

TEST_F(AsmAssemble28, TheRbcSwitchesOfFamily28) {
    // Each switch adds a check of its own, and the order is fixed: first every block type of the
    // device, then the four HSSI types. With neither switch on, a run of this family makes no
    // check at all, as the registration test shows.
    TK_INI_SCOPE ini{{"rbc_checker_asm_all", "on"}, {"rbc_checker_asm_hssi", "on"}};
    EXPECT_EQ(run(), 0);
    const auto calls = constra_check_calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].chip, dbcm_chip());
    EXPECT_EQ(calls[0].block_types, dbcm_chip()->get_device()->get_block_types());
    EXPECT_EQ(calls[1].block_types, (std::vector<std::string>{"z1545a", "z1565a", "z1577a", "z1578a"}));
    EXPECT_TRUE(calls[1].second_list.empty());
}

TEST_F(AsmAssemble28, WriterLinesGiveNoRawBinaryFilesNorReportLines) {
    const std::string pmsf = write("region.pmsf", "masked bits");
    // Both kinds of line are offered, one naming a partially masked file and one another file,
    // each existing on disk. Neither may lead to a derived file or to a report row.
    pgmio_set_written_file_lines({"Partially masked ; " + pmsf, "Other ; " + write("other.msf", "x")});
    ASSERT_TRUE(kcu_set_assignment(m_facade, static_cast<ACF_VARIABLE_TYPE_ENUM>(1367), "ON"));
    TK_INI_SCOPE ini{{"pgmio_write_pr_text_file", "TTF"}};
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "region.rbf"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "region.ttf"));
    // The heading and the SOF.
    EXPECT_EQ(rows_of("Assembler Generated Files").size(), 2U);
}

// The receipt's checksum and design hash of the last run, and the CRAM bytes of the SOF it wrote.
struct ASSEMBLY {
    // This and the design hash stay empty unless the receipt has its four rows, and cram is empty
    // when the SOF cannot be read, so a failed assembly shows up as a mismatch in the test.
    std::string checksum;
    std::string design_hash;
    std::vector<uint8_t> cram;
    std::string file_checksum;  // of the SOF written
    std::string flow_hash;      // the flow's design hash after the run
};

// The flow's design hash of the section as the receipt shows it: the second value's bytes first.
std::string flow_hash_text(const HDB_NAMESPACE* section) {
    // Each 64-bit value is written lowest byte first. A second value of 0x0102 starts the text
    // with the bytes 02 and 01, then six zero bytes, before the first value follows.
    const auto [first, second] = flow_get_design_hash(section);
    std::string bytes;
    for (const uint64_t value : {second, first})
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return pgmio_to_upper_hex(bytes);
}

TEST_F(AsmAssemble28, TheImageEncodesTheNetlistAndEachChangeShowsInChecksumAndHash) {
    CDB_ATOM_NETLIST& netlist = *chip()->get_atom_netlist();
    CDB_ATOM_NODE* a = kv_test_support::rpt_add_atom(netlist, static_cast<CDB_ATOM_TYPE>(9));
    CDB_ATOM_NODE* b = kv_test_support::rpt_add_atom(netlist, static_cast<CDB_ATOM_TYPE>(9));
    a->set_location(7, 12);
    b->set_location(7, 13);
    // Only this atom gets a mask, and the two sites differ only in the second coordinate, so the
    // decoded design must keep both sites and settings apart.
    kv_test_support::rpt_first_output(a)->set_lutmask(0x6996);
    CDB_RE_ROUTING& routing = *chip()->get_routing();
    const int root = routing.add_root(routing.port_word(*kv_test_support::rpt_first_output(a)));
    routing.add_child(root, cdb_re_word_of_gid(40));
    // Does one full cycle and collects what it produced. The changes below work on the same
    // netlist and routing, which this does not reset; only the configuration chip and the report
    // are renewed.
    const auto assemble = [&] {
        // Each assembly on the configuration bits of a fresh load: the stored sections start empty.
        DBCM_DB_MANAGER::create_instance("asm")->create_chip(chip()->get_part_enum());
        EXPECT_EQ(run(), 0);
        const auto settings = rows_of("Assembler Device Options: " + sof_path());
        ASSEMBLY assembly;
        // The values without the blank the receipt has before "," and ";".
        const auto value = [](const std::string& row) {
            const std::string text = row.substr(row.find('|') + 1);
            return text.substr(0, text.find(' '));
        };
        if (settings.size() == 4) {
            assembly.checksum = value(settings[2]);
            assembly.design_hash = value(settings[3]);
        }
        // value_or turns an unreadable SOF into an empty image, which the decoding assertion on
        // the first assembly would then reject.
        assembly.cram = cram_of(sof_path()).value_or(std::vector<uint8_t>());
        assembly.file_checksum = file_checksum(sof_path());
        assembly.flow_hash = flow_hash_text(m_facade->get_hdb_section());
        // The options table has the same name after each run, because the SOF path does not
        // change. Left in the folder, the old table could be found in place of the new one.
        report_folder()->clear();
        return assembly;
    };
    const ASSEMBLY first = assemble();
    // The SOF decodes back to the atoms' sites and settings and to the route.
    const std::optional<ASM2_DESIGN> decoded = asm2_decode_design(first.cram);
    ASSERT_TRUE(decoded.has_value());
    // The expected design is read straight from the netlist and given the decoded options, so this
    // comparison covers everything except the options. Their part name is checked on its own
    // below.
    EXPECT_EQ(*decoded, [&] {
        ASM2_DESIGN design = asm2_read_netlist(chip());
        design.options = decoded->options;
        return design;
    }());
    // Sites are matched by atom id, so the test does not depend on their order in the image.
    const auto site_of = [&](const CDB_ATOM_NODE* atom) {
        return std::find_if(decoded->sites.begin(), decoded->sites.end(),
                            [&](const ASM2_SITE& site) { return site.atom_id == atom->get_id(); });
    };
    ASSERT_NE(site_of(a), decoded->sites.end());
    // The index is the second coordinate given to set_location: (7, 12) gives 12, and (7, 13)
    // gives 13 for the other atom.
    EXPECT_EQ(site_of(a)->index, 12U);
    EXPECT_EQ(site_of(a)->lut_masks, (std::vector<ASM2_LUT_MASK>{{0, 0, 0x6996}}));
    EXPECT_EQ(site_of(b)->index, 13U);
    EXPECT_EQ(decoded->routes.size(), 2U);
    EXPECT_EQ(decoded->options.part, "vt6_part1");
    EXPECT_EQ(first.checksum, first.file_checksum);
    // Without a stored hash the design hash is the flow's.
    EXPECT_EQ(first.design_hash, first.flow_hash);
    // The same design again: the same bytes.
    const ASSEMBLY again = assemble();
    EXPECT_EQ(again.cram, first.cram);
    EXPECT_EQ(again.design_hash, first.design_hash);
    // Each change of the design gives a checksum of its own; the design hash is the flow's.
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"one atom moved", [&] { b->set_location(7, 14); }},
        {"a LUT mask", [&] { kv_test_support::rpt_first_output(a)->set_lutmask(0x9669); }},
        {"a route", [&] { routing.add_child(root, cdb_re_word_of_gid(41)); }},
        {"a new atom", [&] { kv_test_support::rpt_add_atom(netlist, static_cast<CDB_ATOM_TYPE>(9)); }},
    };
    std::set<std::string> checksums = {first.checksum};
    std::string last_hash = first.design_hash;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        const ASSEMBLY changed = assemble();
        // insert reports false for a value already present, so each checksum must differ from all
        // earlier ones and not just from the one before.
        EXPECT_TRUE(checksums.insert(changed.checksum).second);
        EXPECT_EQ(changed.design_hash, changed.flow_hash);
        last_hash = changed.design_hash;
    }
    // An option the run registers changes the image, not the design hash.
    ASSERT_TRUE(kcu_set_assignment(m_facade, m_facade->get_user_jtag_code_variable(), "0x0000ABCD"));
    // The netlist is as the last change left it, so the hash must equal last_hash, while the user
    // code still has to give a checksum not seen before.
    const ASSEMBLY coded = assemble();
    EXPECT_TRUE(checksums.insert(coded.checksum).second);
    EXPECT_EQ(coded.design_hash, last_hash);
}

TEST_F(AsmAssemble28, AnEmptySofIsWrittenUnassembled) {
    TK_INI_SCOPE ini{{"write_empty_sof", "on"}};
    EXPECT_EQ(run(), 0);
    // The optional is compared with an empty vector, which holds only if the SOF was readable and
    // its image empty; an unreadable file would give no value and fail.
    EXPECT_EQ(cram_of(sof_path()), std::vector<uint8_t>());
    const auto settings = rows_of("Assembler Device Options: " + sof_path());
    ASSERT_EQ(settings.size(), 4U);
    EXPECT_EQ(settings[2], "Checksum |" + file_checksum(sof_path()));
}

TEST_F(AsmAssembleNoPof, APartWithoutSofGetsOnlyAnEmptyOneWhenAsked) {
    // The plain run comes first, while the folder is still empty, so the missing file and tables
    // are its result. The switch then turns the same request into a success.
    EXPECT_EQ(run(), -1);
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
    EXPECT_TRUE(table_names().empty());
    TK_INI_SCOPE ini{{"write_empty_sof", "on"}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cram_of(sof_path()), std::vector<uint8_t>());
}

TEST_F(AsmAssemble28, EachPartialReconfigurationRegionHasItsPartiallyMaskedSofListedAfterTheReceipt) {
    // The last piece of the mask names the block and goes into the file name: x.y.pr gives
    // rpt.pr.pmsf. As "pr" is also the start of "pr_b", matching names by prefix would mix the two
    // regions up.
    const struct {
        const char* mask;
        const char* block;
        const char* file;
    } regions[] = {{"x.y.pr", "pr", "rpt.pr.pmsf"}, {"x.y.pr_b", "pr_b", "rpt.pr_b.pmsf"}};
    for (const auto& region : regions) {
        // A region needs both halves: a partition of the block in the design and a region of the
        // matching mask on the configuration chip.
        asm_pr_test_design::add_block_partition(asm_pr_test_design::top_partition(),
                                                std::string("u_") + region.block, region.block, true);
        dbcm_chip()->create_regions(0)->add_region(region.mask, true);
    }
    // Replaces the folder from SetUp with one ending in a slash. The expected paths are joined
    // with a single separator, so the run must not double it.
    gen_set_project_output_directory(m_dir.string() + "/");
    ASSERT_TRUE(kcu_set_assignment(m_facade, static_cast<ACF_VARIABLE_TYPE_ENUM>(1367), "ON"));
    ASSERT_TRUE(kcu_set_assignment(m_facade, static_cast<ACF_VARIABLE_TYPE_ENUM>(1397), "ON"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(
        rows_of("Assembler Generated Files"),
        (std::vector<std::string>{"File Name|", sof_path() + "|", (m_dir / regions[0].file).string() + "|",
                                  (m_dir / regions[1].file).string() + "|"}));
    for (const auto& region : regions) {
        SCOPED_TRACE(region.block);
        // The raw binary name comes from cutting the last four characters: rpt.pr.pmsf becomes
        // rpt.pr. and then rpt.pr.rbf.
        const std::string pmsf = (m_dir / region.file).string();
        const std::optional<std::vector<uint8_t>> cram = cram_of(pmsf);
        ASSERT_TRUE(cram.has_value());
        const std::optional<ASM2_DESIGN> decoded = asm2_decode_design(*cram);
        ASSERT_TRUE(decoded.has_value());
        // In a region's image the part field carries the block name, where the full SOF has the
        // device part.
        EXPECT_EQ(decoded->options.part, region.block);
        // Its raw binary file beside it, as the revision asks for them.
        EXPECT_EQ(asm_test_project::read_text(pmsf.substr(0, pmsf.size() - 4) + "rbf"),
                  asm_test_project::read_text(pmsf));
    }
}

TEST_F(AsmAssemble48, DefaultsCheckIopllAloneAndTheHandOffIsAdded) {
    EXPECT_EQ(run(), 0);
    const auto calls = constra_check_calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].block_types, std::vector<std::string>{"iopll_top"});
    EXPECT_EQ(calls[0].second_list, (std::vector<std::string>{"ufi_esramt", "an_cc_rowclkmux_ln"}));
    // BK_MINIDEV_45 has two HPS cores: the hand-off message holds the image.
    ASSERT_NE(section("HANDOFF"), nullptr);
    PB::HANDOFF_HPS handoff;
    ASSERT_TRUE(handoff.ParseFromString(section("HANDOFF")->bytes));
    EXPECT_EQ(handoff.device().handoff_binary().size(), 1572U);
    EXPECT_EQ(handoff.pinmux_select_size(), 48);
    EXPECT_NE(section("OPTIONS"), nullptr);
}

TEST_F(AsmAssemble48, ARefusedHandOffTripleFailsTheRunAfterTheOptionData) {
    ASSERT_TRUE(kcu_set_assignment(m_facade, static_cast<ACF_VARIABLE_TYPE_ENUM>(180), "clk a 1 xyz b 2"));
    TK_MESSAGES messages;
    // The refusal is not in the return value: the run gives 0, and message 20922 with the absent
    // SOF and tables tells of it. OPTIONS is present because the option data is stored before the
    // hand-off is built.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(messages.count(20922), 1U);
    EXPECT_NE(section("OPTIONS"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(sof_path()));
    EXPECT_TRUE(table_names().empty());
}

TEST_F(AsmAssemble48, AllBlockTypesOrTheOnesSwitchedOnOneByOne) {
    // "z_other" is named by no switch: only the whole table lists it.
    const std::vector<std::string> table = {"la_lab", "iopll_top", "hssi_tile", "z_other"};
    DBCM_DB_MANAGER::get_or_create_instance()->get_chip(0)->get_device()->set_block_types(table);
    {
        // Naming single types takes precedence over the general switch. The lab switch gives
        // la_lab and la_mlab, the specific one gives hssi_tile, and iopll_top is there by default.
        // la_mlab is not in the table, so the list is not filtered by it.
        TK_INI_SCOPE ini{{"rbc_checker_asm_all", "on"},
                         {"rbc_checker_specific_asm_hssi_tile", "on"},
                         {"rbc_checker_asm_lab", "on"}};
        EXPECT_EQ(run(), 0);
    }
    {
        // With the default iopll check off and no other type named, nothing specific is left and
        // the general switch takes effect: all four table entries are checked, z_other included.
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
    EXPECT_EQ(section("HANDOFF"), nullptr);
    EXPECT_NE(section("OPTIONS"), nullptr);
    // The debug line is looked for as well as the section, since it would show that the hand-off
    // object had been created even if nothing was stored.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        EXPECT_NE(line.text, "ACID_HPS create object in ASM");
}

TEST_F(AsmAssemble50, ChecksRunAndTheNoticeIsPrintedOnce) {
    msg_clear_debug_lines();
    // Two runs under one cleared debug log: the checks must be recorded once per run, giving two,
    // while the notice must appear once in total.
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
    EXPECT_EQ(section("OPTIONS"), nullptr);
    {
        // Both checks are on by default here, so it takes an explicit "off" to stop them. The
        // counts below stay at 2, which shows that this third run added none.
        TK_INI_SCOPE ini{{"rbc_checker_asm", "off"}, {"attribute_coverage_check_asm", "off"}};
        EXPECT_EQ(run(), 0);
    }
    EXPECT_EQ(constra_check_calls().size(), 2U);
    EXPECT_EQ(U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::get_runs().size(), 2U);
}

TEST_F(AsmAssemble50, ANullFacadeStops) {
    // Starts as true to show that the flag is cleared before the facade is checked, and so is
    // already false when the call stops.
    bool out_flag = true;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_assemble(nullptr, 0, out_flag, FIO_PATH())), "cmp != NULL");
    EXPECT_FALSE(out_flag);
}

}  // namespace asm_assemble_test
