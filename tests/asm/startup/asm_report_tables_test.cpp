/*
 * Checks what asm_create_report_tables puts in the report folder for given lines of report data,
 * and what one memory checkpoint writes to the debug log. The fixture's build sets the clock
 * divisor, runs the call with a new cache and hands over to tables, which reads the folder back as
 * plain titles and joined rows. Comparing whole lists therefore checks titles, cells and filing
 * order at once. Since tables reads whatever the folder holds, a test that runs several cases must
 * free the reports and set the report up again before each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_test_project.h"
#include "asm_util.h"
#include "core_msg.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"
#include "testkit.h"

namespace asm_report_tables_test {

using asm_test_project::ASM_PROJECT_TEST;

// Each filed table as its title and its rows, the cells joined by "|".
using TABLES = std::vector<std::pair<std::string, std::vector<std::string>>>;

class AsmReportTables : public ASM_PROJECT_TEST {
  protected:
    // The divisor goes into the chip's configuration before the cache is made and the call runs,
    // so both find it in place.
    TABLES build(const std::vector<std::string>& lines, int32_t divisor = 1) {
        m_chip.get_configuration().crc_clock_divisor = divisor;
        ASM_RPT_DATA_CACHE cache(&m_chip);
        asm_create_report_tables(m_facade, lines, cache, &m_chip);
        return tables();
    }
    TABLES tables() {
        TABLES out;
        // Tables come out in folder order, so the expected lists also fix the order of filing.
        for (const RDB_OBJECT* object : *report_folder()) {
            const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(object);
            EXPECT_EQ(object->get_creator_module(), "ASM");
            std::vector<std::string> rows;
            // The null check sits in the loop condition, so an object that is not a table gives
            // its title with no rows instead of a crash.
            for (size_t row = 0; table != nullptr && row < table->get_number_of_rows(); ++row) {
                std::string line;
                // No separator goes before the first cell: "Option" and "Setting" give
                // "Option|Setting", and an empty last cell leaves a trailing bar, as in "a |".
                for (size_t column = 0; column < table->get_row(row).size(); ++column)
                    line += (column == 0 ? "" : "|") + table->get_cell_string(row, column);
                rows.push_back(line);
            }
            out.emplace_back(object->get_name(), rows);
        }
        return out;
    }
    CDB_CHIP_DB_ENTRY m_chip;
};

TEST_F(AsmReportTables, AnEmptyListGivesTheFilesTableAlone) {
    EXPECT_EQ(build({}), (TABLES{{"Assembler Generated Files", {"File Name"}}}));
}

TEST_F(AsmReportTables, SettingsLinesGiveATablePerFile) {
    // Text before the semicolon is a comma-separated list of settings, text after it is the file.
    // Splitting at "=" keeps the space before it, so the name is "JTAG usercode " and the value
    // "0x00000001"; "0F " likewise keeps the space before the semicolon. "plain" has no "=", so
    // its file is listed but gets no options table, while "b " in the third line shares a list
    // with "a = 1" and gets a row with one space as its setting.
    const TABLES tables =
        build({"JTAG usercode = 0x00000001,Checksum = 0x0000ABCD,Design hash = 0F ; C:\\p\\q\\top.sof",
               "plain ; /x/y/plain.pof", "a = 1,b ; /x/y/z.sof"});
    // The two titles differ on purpose: the path with backslashes is cut to top.sof, while the one
    // with forward slashes stays whole.
    EXPECT_EQ(
        tables,
        (TABLES{
            {"Assembler Generated Files", {"File Name", "C:\\p\\q\\top.sof", "/x/y/plain.pof", "/x/y/z.sof"}},
            {"Assembler Device Options: top.sof",
             {"Option|Setting", "JTAG usercode |0x00000001", "Checksum |0x0000ABCD", "Design hash |0F "}},
            {"Assembler Device Options: /x/y/z.sof", {"Option|Setting", "a |1", "b | "}}}));
}

TEST_F(AsmReportTables, CrcLinesBelongToTheirFamiliesOnly) {
    // The rate is a base clock over the divisor: 100 / 4 gives 25.00 in the second row, while the
    // third row gives 20.00 with the same divisor, so its base is 80. A divisor of 0 gives "--"
    // and no division.
    const struct {
        int base_family;
        int internal_family;
        int32_t divisor;
        const char* rate;
    } cases[] = {
        {70, 70, 1, "100.00 MHz"}, {17, 70, 4, "25.00 MHz"}, {57, 14, 4, "20.00 MHz"}, {14, 66, 0, "--"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_family);
        // Without this, tables would also return what the previous case filed.
        RDB_REPORT::free_all_reports();
        SetUp_report();
        m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(c.base_family));
        // The internal family is set apart from the base family because the two differ in three of
        // the four cases.
        m_chip.get_internal_family_view()->set_internal_family_enum(
            static_cast<DEV_FAMILY_ENUM>(c.internal_family));
        // Each CRC line makes a table; only the last one is filed. An "R" alone makes a CRC line.
        EXPECT_EQ(
            build({"CRC = 1", "ERROR CHECK = 00FF"}, c.divisor),
            (TABLES{{"Assembler Generated Files", {"File Name"}},
                    {"Assembler Error Detection CRC",
                     {"Option|Setting", "ERROR CHECK |00FF", std::string("CRC Clock Rate|") + c.rate}}}));
    }
    // For this family a CRC line gets no special handling, so it stops with the same error as any
    // line without a semicolon.
    m_chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(28));
    for (const char* line : {"CRC = 1", "no semicolon"}) {
        SCOPED_TRACE(line);
        RDB_REPORT::free_all_reports();
        SetUp_report();
        ASM_RPT_DATA_CACHE cache(&m_chip);
        // The first line is valid and has no "=", so it adds a file name but no options table
        // before the second line fails.
        EXPECT_EQ(
            TK_INTERNAL_ERROR_OF(asm_create_report_tables(m_facade, {"x ; /f.sof", line}, cache, &m_chip)),
            "Unhandled report data");
        EXPECT_EQ(tables().size(), 1U);  // the files table was filed before the second pass stopped
    }
}

TEST_F(AsmReportTables, AnEmptyTailGivesAnEmptyText) {
    // Nothing follows "=" or the semicolon here. The setting of "a " is empty, and the empty file
    // name still gets its row and a title that ends after the colon.
    EXPECT_EQ(build({"a =,b ;"}),
              (TABLES{{"Assembler Generated Files", {"File Name", ""}},
                      {"Assembler Device Options: ", {"Option|Setting", "a |", "b | "}}}));
}

TEST_F(AsmReportTables, NullArgumentsStop) {
    ASM_RPT_DATA_CACHE cache(&m_chip);
    // Each call passes one null and one valid pointer, so each check is seen to fail on its own.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_create_report_tables(nullptr, {}, cache, &m_chip)), "facade != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(asm_create_report_tables(m_facade, {}, cache, nullptr)), "chip != NULL");
}

TEST(AsmReportMemory, CheckpointLineGivesTheCountsInDecimal) {
    TK_INI_SCOPE ini{{"asm_report_memory", "on"}};
    // Debug lines gather in a shared list, so it is emptied first for the count of one to hold.
    msg_clear_debug_lines();
    asm_report_memory_usage("ASM Begin");
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].tag, "ASM");
    EXPECT_EQ(lines[0].level, 2);
    const std::string prefix = "[ASM Begin] ASM memory system current ";
    // rfind with position 0 tests for a prefix. It is an ASSERT because the substr below relies on
    // it.
    ASSERT_EQ(lines[0].text.rfind(prefix, 0), 0U) << lines[0].text;
    const std::string rest = lines[0].text.substr(prefix.size());
    const size_t comma = rest.find(", system peak ");
    ASSERT_NE(comma, std::string::npos);
    EXPECT_GT(std::stoull(rest.substr(0, comma)), 0U);
    // 14 is the length of ", system peak ", so the number starts right after it. stoull throws if
    // no digit stands there.
    EXPECT_GT(std::stoull(rest.substr(comma + 14)), 0U);
}

}  // namespace asm_report_tables_test
