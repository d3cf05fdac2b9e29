// The projected SEU FIT table's components and groups: the catalogue, the lookups, the FIT cell texts,
// the group and total rows and the AVF columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rpt_tables_fixture.h"
#include "tables/rpt_seu_tables.h"
#include "testkit.h"

namespace rpt_seu_component_table_test {

using rpt_tables_fixture::rows_of;

// Checks the path from component FIT numbers to printed table rows. The catalogue's groups are
// indexed 0 for CRAM, 1 for RAM and 2 for registers, and numbers are written through the
// references the lookups return. rpt_seu_apply_avf then derives the two AVF columns, and
// rpt_seu_build_component_table sums and formats the result. This helper fills just the first
// three columns, so the AVF step has to run after it and before the table is built.
RPT_SEU_FIT_VALUES values(double raw, double utilized, double ecc) {
    RPT_SEU_FIT_VALUES v;
    v.raw = raw;
    v.utilized = utilized;
    v.ecc = ecc;
    return v;
}

TEST(RptSeuComponentTable, FitTexts) {
    // Zero prints as 0, while the other values below 1, the negative one included, print as <1, so
    // 0.5 is not rounded up. From 1 on, halves round up: 2.5 gives 3, where rounding to even would
    // give 2. The last three values pass the signed 32-bit range, and 1e19 also passes the signed
    // 64-bit maximum of about 9.22e18.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {0.4, "<1"},
        {0.5, "<1"},
        {-2.0, "<1"},
        {1.0, "1"},
        {1.49, "1"},
        {2.5, "3"},
        {3.5, "4"},
        {3e9, "3000000000"},
        {4294967296.0, "4294967296"},
        {1e19, "10000000000000000000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(rpt_seu_format_fit(value), text) << value;
}

TEST(RptSeuComponentTable, AnEmptyCatalogueGivesEighteenRowsOfZeros) {
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_seu_build_component_table(rpt_seu_component_catalogue()));
    EXPECT_EQ(table->get_name(), "Projected SEU FIT by Component Usage");
    const std::vector<std::string> labels = {"Component",
                                             "Configuration (CRAM)",
                                             "   --Logic",
                                             "   --Routing",
                                             "   --Other",
                                             "RAM",
                                             "   --Embedded RAM",
                                             "   --MLAB (LUTRAM)",
                                             "   --HPS",
                                             "   --Other",
                                             "Registers",
                                             "   --Vepi FF",
                                             "   --DSP/M20K FF",
                                             "   --LAB FF",
                                             "   --HPS FF",
                                             "   --Other",
                                             " ",
                                             "Total"};
    const std::vector<std::string> rows = rows_of(*table);
    // Header, 3 group rows, 3 + 4 + 5 component rows, spacer and total make 18. The fixed indexes
    // below rely on this count, so a mismatch ends the test here.
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0], "Component | Raw | Utilized | w/ECC | AVF 0.5 | AVF 0.25");
    // The spacer row has two cells of one space each, unlike the six cells of the other rows.
    EXPECT_EQ(rows[16], "  |  ");
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(table->get_cell_string(r, 0), labels[r]) << r;
        if (r != 0 && r != 16) {
            EXPECT_EQ(rows[r], labels[r] + " | 0 | 0 | 0 | 0 | 0");
        }
    }
}

TEST(RptSeuComponentTable, GroupsSumTheirComponentsAndTotalSumsTheGroups) {
    std::vector<RPT_SEU_COMPONENT_GROUP> groups = rpt_seu_component_catalogue();
    groups[0].find_component_by_name("Logic").values() = values(10, 6, 4);
    groups[0].find_component_by_name("Other").values() = values(2, 2, 2);
    groups[1].find_component_by_name("HPS").values() = values(100, 50, 0.4);
    groups[2].find_component_by_name("Vepi FF").values() = values(0, 3e9, 3e9);
    rpt_seu_apply_avf(groups);
    // The AVF columns come from the w/ECC figure: Logic's 4 gives 2 and 1, whereas its utilized 6
    // would give 3 and 1.5.
    EXPECT_EQ(groups[0].get_component(0).values().avf_half, 2.0);
    EXPECT_EQ(groups[0].get_component(0).values().avf_quarter, 1.0);
    // Exact comparison works because halving a double changes only its exponent.
    EXPECT_EQ(groups[1].get_component(2).values().avf_half, 0.2);
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_seu_build_component_table(groups));
    const std::vector<std::string> rows = rows_of(*table);
    EXPECT_EQ(rows[1], "Configuration (CRAM) | 12 | 8 | 6 | 3 | 2");  // 1.5 rounds to 2
    EXPECT_EQ(rows[2], "   --Logic | 10 | 6 | 4 | 2 | 1");
    EXPECT_EQ(rows[4], "   --Other | 2 | 2 | 2 | 1 | <1");
    EXPECT_EQ(rows[5], "RAM | 100 | 50 | <1 | <1 | <1");
    EXPECT_EQ(rows[10], "Registers | 0 | 3000000000 | 3000000000 | 1500000000 | 750000000");
    // Sums use the unrounded numbers: the last column is 1.5 + 0.1 + 750000000 = 750000001.6,
    // printed as 750000002. Adding the printed group cells could not give this, as RAM shows <1.
    EXPECT_EQ(rows[17], "Total | 112 | 3000000058 | 3000000006 | 1500000003 | 750000002");
}

TEST(RptSeuComponentTable, LookupsByModuleIndexAndName) {
    std::vector<RPT_SEU_COMPONENT_GROUP> groups = rpt_seu_component_catalogue();
    // One module name can belong to a component in each group, so the answer depends on the group
    // that is asked.
    EXPECT_EQ(groups[0].find_component_by_module("cw_mm_m20k").get_name(), "Logic");
    EXPECT_EQ(groups[1].find_component_by_module("cw_mm_m20k").get_name(), "Embedded RAM");
    EXPECT_EQ(groups[2].find_component_by_module("cw_mm_m20k").get_name(), "DSP/M20K FF");
    EXPECT_EQ(groups[2].find_component_by_module("cw_la_lab").get_name(), "LAB FF");
    EXPECT_EQ(groups[0].find_component_by_module("maib_ss_lib").get_name(), "Other");
    EXPECT_EQ(groups[0].get_component(2).get_name(), "Other");
    // The group holds three components, so 2 is the last index that works.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(groups[0].get_component(3)), "index <= m_components.size()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(groups[0].find_component_by_name("FOO")), "Unable to find row");
    // The lookup returns a reference, so the new module list takes effect in the group itself, and
    // the name that gave Other above now gives Routing.
    RPT_SEU_COMPONENT& routing = groups[0].find_component_by_name("Routing");
    routing.set_modules({"maib_ss_lib"});
    EXPECT_EQ(groups[0].find_component_by_module("maib_ss_lib").get_name(), "Routing");
}

}  // namespace rpt_seu_component_table_test
