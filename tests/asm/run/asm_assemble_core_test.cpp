/*
 * Checks the helpers behind the assembler run one at a time: taking a PMSF path out of a file
 * line, searching for a GPIO-selected LVDS register, writing secondary files and reading settings.
 * The search tests build their instances and tree nodes by hand through add_chain, then judge the
 * search by its return value and its debug lines. The writer and settings tests work on the
 * project fixture's folder and facade. Debug lines and recorded writer calls outlive a single
 * call, so a test clears them before the step it measures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "asm_test_project.h"
#include "cmp_asmcc.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "progout_pgmio.h"
#include "run/asm_assemble.h"
#include "sdm/asm_option2_fixture.h"
#include "store_hdb.h"
#include "testkit.h"

namespace asm_assemble_core_test {

using asm_test_project::ASM_PROJECT_TEST;

using asm_option2_fixture::var;

// ---- the PMSF path of a partition set's file line ----

TEST(AsmPmsfPath, OnlyALinePastItsLastSemicolonEndingInPmsfGivesAPath) {
    struct CASE {
        const char* line;
        const char* path;
    };
    // In the second line the last ';' stands before "_y.pmsf"; dropping one more character, the
    // '_', leaves "y.pmsf". The same skip normally removes the blank after the semicolon. The
    // suffix test is case-sensitive, and a line that fails gives an empty string, not an error.
    const CASE cases[] = {
        {"Partially masked SOF pr ; /out/rev.pr.pmsf", "/out/rev.pr.pmsf"},
        {"a;b ; /out/x;_y.pmsf", "y.pmsf"},  // the last ';' counts, its next character is skipped
        {"Partially masked SOF pr /out/rev.pr.pmsf", ""},
        {"Partially masked SOF pr ; /out/rev.pr.PMSF", ""},
        {"Error detection ; /out/rev.smh", ""},
        {"Partially masked SOF pr ;", ""},
        {"Partially masked SOF pr ; ", ""},
        {";", ""},
        {"", ""},
        {"x ; .pmsf", ""},  // the suffix alone names no file
        {"x ; a.pmsf", "a.pmsf"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(asm_pmsf_path_of_file_line(c.line), c.path) << "'" << c.line << "'";
}

// ---- the LVDS search ----

// One LVDS output of an I/O tile, built through the chip's instances and the device's tree.
struct LVDS_CHAIN {
    // The defaults meet every condition of the search except a GPIO selection, so a case needs to
    // name just the fields it changes. Designated initializers must keep this declaration order.
    const char* tile_type = "io_48_lvds_tile_edge";
    int wrapper = 0;
    int lane = 0;
    int gpio = 0;
    const char* output = "A_IOB_LVDSOUT_ON";
    const char* source = "A_IOB_LVDSOUT_SOURCE_IOREG";
    const char* jtag_selection = nullptr;  // none: the JTAG block has no selection attribute
    const char* register_selection = nullptr;
};

// The tile is entered twice under one name: as a tree node that carries its type and as an
// instance that carries its attributes. Below the wrapper, the register and the output buffer sit
// in separate branches that share the lane number. Lane 5, for example, gives "ioereg_top_5_" and
// "xio_lvdsio_buf_x2_5".
void add_chain(DBCM_CHIP& chip, const LVDS_CHAIN& c, const std::string& tile_name) {
    chip.get_device()->edit_tree().add_node(DBCM_TREE::ROOT, c.tile_type, tile_name, tile_name);
    const auto child = [](DBCM_INSTANCE* parent, const std::string& name) {
        return parent->add_child_instance(dbcm_symbol(name));
    };
    DBCM_INSTANCE* tile = chip.get_impl()->add_instance(tile_name);
    DBCM_INSTANCE* wrapper = child(tile, "xio_lane_lvds_wrapper_" + std::to_string(c.wrapper));
    DBCM_INSTANCE* ioereg =
        child(child(wrapper, "xio_12_lane"), "ioereg_top_" + std::to_string(c.lane) + "_");
    DBCM_INSTANCE* buffer =
        child(child(wrapper, "xio_lvdsio_buf_x2_" + std::to_string(c.lane)), "xio_lvds_buf");
    // The source is set on the buffer itself, while the on/off state goes on its "xlvdsout" child.
    buffer->set_symbol(dbcm_symbol("a_iob_lvdsout_source"), dbcm_symbol(c.source));
    child(buffer, "xlvdsout")->set_symbol(dbcm_symbol("a_iob_lvdsout"), dbcm_symbol(c.output));
    DBCM_INSTANCE* gpio_reg = child(child(ioereg, "gpio_wrapper_" + std::to_string(c.gpio)), "gpio_reg");
    DBCM_INSTANCE* jtag = child(gpio_reg, "xio_jtag");
    // One attribute name serves both the register and its JTAG child. Leaving it unset is
    // different from setting DDR_SEL: an unset JTAG block lets the register's own selection
    // decide.
    const KSYM selection = dbcm_symbol("a_rb_gpio_or_ddr_sel");
    if (c.jtag_selection != nullptr)
        jtag->set_symbol(selection, dbcm_symbol(c.jtag_selection));
    if (c.register_selection != nullptr)
        gpio_reg->set_symbol(selection, dbcm_symbol(c.register_selection));
}

TEST(AsmLvdsSearch, AGpioSelectedRegisterDrivingAnLvdsOutputOfAnIoTileIsFound) {
    struct CASE {
        const char* name;
        LVDS_CHAIN chain;
        bool found;
        const char* debug;  // the branch taken, or none
    };
    // The hit at wrapper 3, lane 5 and GPIO wrapper 1, with misses at 4, 6 and 2, fixes the upper
    // ends of the searched ranges. In the DDR case the register would qualify, but the JTAG block
    // has a selection and settles the answer.
    const CASE cases[] = {
        {"the JTAG block selects GPIO", {.jtag_selection = "GPIO_SEL"}, true, "JTAG\n"},
        {"the register selects GPIO", {.register_selection = "GPIO_SEL"}, true, "GPIO_REG\n"},
        {"the JTAG block's DDR selection wins",
         {.jtag_selection = "DDR_SEL", .register_selection = "GPIO_SEL"},
         false,
         "JTAG\n"},
        {"no selection", {}, false, nullptr},
        {"output off", {.output = "A_IOB_LVDSOUT_OFF", .jtag_selection = "GPIO_SEL"}, false, nullptr},
        {"output from the core",
         {.source = "A_IOB_LVDSOUT_SOURCE_CORE", .jtag_selection = "GPIO_SEL"},
         false,
         nullptr},
        {"not an LVDS tile", {.tile_type = "io_48_tile", .jtag_selection = "GPIO_SEL"}, false, nullptr},
        {"last wrapper, lane and GPIO wrapper",
         {.tile_type = "io_48_lvds_tile",
          .wrapper = 3,
          .lane = 5,
          .gpio = 1,
          .register_selection = "GPIO_SEL"},
         true,
         "GPIO_REG\n"},
        {"HPS tile", {.tile_type = "io_48_lvds_tile_hps", .jtag_selection = "GPIO_SEL"}, true, "JTAG\n"},
        {"past the last wrapper", {.wrapper = 4, .jtag_selection = "GPIO_SEL"}, false, nullptr},
        {"past the last lane", {.lane = 6, .jtag_selection = "GPIO_SEL"}, false, nullptr},
        {"past the last GPIO wrapper", {.gpio = 2, .jtag_selection = "GPIO_SEL"}, false, nullptr},
    };
    for (const CASE& c : cases) {
        // A fresh chip for each case keeps a tile from an earlier case from being found.
        DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
        add_chain(chip, c.chain, "tile_a");
        msg_clear_debug_lines();
        EXPECT_EQ(is_lvds_ioreg_gpio_selected(&chip), c.found) << c.name;
        // A null text demands that no debug line was posted at all, which shows that the search
        // never reached a selection.
        if (c.debug != nullptr)
            EXPECT_TRUE(asm_option2_fixture::has_debug(c.debug)) << c.name;
        else
            EXPECT_TRUE(msg_debug_lines().empty()) << c.name;
    }
}

// tile_a logs a JTAG line but is no hit, and tile_b logs a second one and is. Had the search gone
// on, tile_c would have added "GPIO_REG", so the exact list proves both the order and the stop.
TEST(AsmLvdsSearch, TheSearchStopsAtTheFirstTileWithAHit) {
    DBCM_CHIP chip(static_cast<DEV_PART_ENUM>(3));
    add_chain(chip, {.jtag_selection = "DDR_SEL"}, "tile_a");
    add_chain(chip, {.jtag_selection = "GPIO_SEL"}, "tile_b");
    add_chain(chip, {.register_selection = "GPIO_SEL"}, "tile_c");
    msg_clear_debug_lines();
    EXPECT_TRUE(is_lvds_ioreg_gpio_selected(&chip));
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"JTAG\n", "JTAG\n"}));
}

// ---- the programming-file writer and the settings reads ----

class AsmAssembleCore : public ASM_PROJECT_TEST {};

TEST_F(AsmAssembleCore, ThePmsfSecondaryWriterRecordsItsCallsAndWritesTheFilesAsked) {
    const std::string pmsf = write("out/rev.pr.pmsf", "PMSF BYTES");
    const std::string rbf = (m_dir / "out/rev.pr.rbf").string();
    const std::string ttf = (m_dir / "out/rev.pr.ttf").string();
    pgmio_clear_pmsf_secondary_calls();
    PGMIO_FILE_OPTIONS rbf_only;
    rbf_only.set_create_rbf_file(true);
    // No TTF path is passed in: the later TTF file is expected beside the raw binary file, with
    // the same stem. The last two arguments come back as the last two fields of the recorded call.
    EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_pmsf_secondary_file(pmsf, rbf, rbf_only, true, false));
    EXPECT_EQ(asm_test_project::read_text(rbf), "PMSF BYTES");
    EXPECT_FALSE(std::filesystem::exists(ttf));
    PGMIO_FILE_OPTIONS both;
    both.set_create_rbf_file(true);
    both.set_create_ttf_file(true);
    EXPECT_TRUE(PGMIO_ASSEMBLER_SCRIBE::write_pmsf_secondary_file(pmsf, rbf, both, false, true));
    EXPECT_EQ(asm_test_project::read_text(ttf), "PMSF BYTES");
    EXPECT_EQ(pgmio_pmsf_secondary_calls(),
              (std::vector<PGMIO_PMSF_SECONDARY_CALL>{{pmsf, rbf, true, false, true, false},
                                                      {pmsf, rbf, true, true, false, true}}));
    // Nothing is left beside the files but the files.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "out"))
        names.push_back(entry.path().filename().string());
    // A directory iterator has no defined order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rev.pr.pmsf", "rev.pr.rbf", "rev.pr.ttf"}));
    pgmio_clear_pmsf_secondary_calls();
    EXPECT_TRUE(pgmio_pmsf_secondary_calls().empty());
}

TEST_F(AsmAssembleCore, SettingsAreReadFromTheChipBeforeTheSection) {
    HDB_NAMESPACE* section = m_facade->get_hdb_section();
    HDB_CHIP* chip = section->get_chip() != nullptr ? section->get_chip() : section->create_chip("chip", 0);
    // With nothing assigned, the caller's default comes back: false or an empty string when none
    // is given. A null section and chip are accepted too.
    EXPECT_FALSE(asmcc_get_bool_option(section, chip, var(1400)));
    EXPECT_TRUE(asmcc_get_bool_option(section, chip, var(1400), true));
    EXPECT_EQ(asmcc_get_string_option(section, chip, var(1399)), "");
    EXPECT_EQ(asmcc_get_string_option(nullptr, nullptr, var(1399), "none"), "none");
    ASSERT_TRUE(hdb_set_assignment_in_section(section, ACF_SECTION_TYPE_GLOBAL, var(1400), "ON", "", ""));
    ASSERT_TRUE(hdb_set_assignment_in_section(section, ACF_SECTION_TYPE_GLOBAL, var(1399), "a.kky", "", ""));
    EXPECT_TRUE(asmcc_get_bool_option(section, chip, var(1400)));
    EXPECT_TRUE(asmcc_get_bool_option(section, nullptr, var(1400)));
    EXPECT_EQ(asmcc_get_string_option(section, chip, var(1399)), "a.kky");
    // Each device value contradicts the section's value, so the reads below show which of the two
    // was used.
    for (const auto& [variable, value] : {std::pair{1400, "OFF"}, std::pair{1399, "chip.kky"}}) {
        HDB_CREATE_ASGN_INFO info;
        info.section_type = ACF_SECTION_TYPE_DEVICE;
        info.variable = var(variable);
        info.value = value;
        ASSERT_NE(chip->create_assignment(info, nullptr, chip), nullptr);
    }
    // The default is true and the section says ON, so false can come only from the chip's OFF.
    EXPECT_FALSE(asmcc_get_bool_option(section, chip, var(1400), true));
    EXPECT_EQ(asmcc_get_string_option(section, chip, var(1399)), "chip.kky");
    // Without a chip the read falls back to the section, whose value the chip assignment left
    // untouched.
    EXPECT_EQ(asmcc_get_string_option(section, nullptr, var(1399)), "a.kky");
}

}  // namespace asm_assemble_core_test
