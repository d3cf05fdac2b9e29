// The global and other fast signals summary: both layouts from the early detail table, record ends,
// the key checks, the global buffer check, BBIC and the manager's filing of the three objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rpt_tables_fixture.h"
#include "testkit.h"

namespace rpt_global_signals_test {

using rpt_tables_fixture::rows_of;
using ROWS = std::vector<std::vector<std::string>>;

// Header of the layout for families without the clock region trait. The last cell is filled from
// the optional region keys and reads unassigned when a record has neither.
const std::string k_promotion_header = std::string(RDB_NAME) + " | " + RDB_TBLE_HDR_LOCATION + " | " +
                                       RDB_FANOUT + " | " + RDB_SIG_TYPE + " | " + RDB_CLK_PROMOTION_TYPE +
                                       " | " + RDB_GLOBAL_RESOURCE_USED;
const std::string k_region_header =
    std::string(RDB_NAME) + " | " + RDB_TBLE_HDR_LOCATION + " | " + RDB_FANOUT + " | " + RDB_CLK_REGION_LOC;
// The text of the failed check, compared literally. It lists the five keys that a record of this
// layout must have by the time it ends; the region and buffer keys are not among them.
const std::string k_promotion_ie =
    "row_index_signal_name != ROW_UNKNOWN && row_index_source_loc != ROW_UNKNOWN && row_index_fanout != "
    "ROW_UNKNOWN && row_index_signal_type != ROW_UNKNOWN && row_index_promotion_type != ROW_UNKNOWN";
// The region layout needs four keys: it asks for the clock region and for neither the signal type
// nor the promotion type.
const std::string k_region_ie =
    "row_index_signal_name != ROW_UNKNOWN && row_index_source_loc != ROW_UNKNOWN && row_index_fanout != "
    "ROW_UNKNOWN && row_index_clk_region != ROW_UNKNOWN";

// Builds the key and value table that the summary is made from. It has no header row, so its first
// row already counts as data. The rows are taken as given, so a test can pass rows with a single
// cell.
std::unique_ptr<RDB_TABLE_OBJECT> detail_table(const ROWS& rows) {
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_table(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME));
    for (const std::vector<std::string>& row : rows)
        table->add_row(rdb_create_row(row));
    return table;
}

// One complete record of the promotion layout.
ROWS promotion_record(const std::string& name, const std::string& promotion) {
    // The record has no end row of its own. It is closed by a k_end that follows or by the end of
    // the table, and rows appended directly after it still belong to it.
    return {{RDB_REC_NAME_HDR, name},
            {RDB_DTL_ROW_SOURCE_LOC, "PIN_" + name},
            {RDB_DTL_ROW_FANOUT, "12"},
            {RDB_DTL_ROW_GLOBAL_SIG_TYPE, "Clock"},
            {RDB_DTL_ROW_PROMOTION_TYPE, promotion}};
}
ROWS join(std::initializer_list<ROWS> parts) {
    ROWS rows;
    for (const ROWS& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}
// A row with an empty key ends the current record and triggers the check for the required keys.
const ROWS k_end = {{"", ""}};

std::vector<std::string> summary_rows(const RDB_TABLE_OBJECT& detail, bool by_region) {
    // The fill functions work on plain tables without a collector object, so the layout tests need
    // no device or netlist. The flag chooses the layout here, where the collector goes by the
    // family.
    RDB_TABLE_OBJECT summary("s");
    if (by_region)
        RPT_COLLECTOR::fill_global_summary_by_clock_region(detail, summary);
    else
        RPT_COLLECTOR::fill_global_summary_by_promotion(detail, summary);
    return rows_of(summary);
}

// One detail table and the summary rows it must give, the header not included.
struct PROMOTION_CASE {
    const char* what;
    ROWS detail;
    std::vector<std::string> rows;  // data rows
};

// A record is collected key by key and written when it ends. In the case with L0, the location and
// the fan-out 3 come before the name and are kept, then the later fan-out 4 replaces the 3. In the
// one-cell case the first name reads as empty and is replaced by a. With both region keys present
// CR is shown and BR is not; with the buffer region alone BR2 is shown.
TEST(RptGlobalSignalsPromotion, RowsPerRecord) {
    const std::string unassigned = RDB_UNASSIGNED;
    const std::vector<PROMOTION_CASE> cases = {
        {"required promotion; no region keys: unassigned",
         join({promotion_record("clk", RDB_VAL_REQUIRED_PROMOTION), k_end}),
         {"clk | PIN_clk | 12 | Clock | " + std::string(RDB_VAL_REQUIRED) + " | " + unassigned}},
        {"other and empty promotion texts: automatic",
         join({promotion_record("a", "Global Clock"), k_end, promotion_record("b", "")}),
         {"a | PIN_a | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | " + unassigned,
          "b | PIN_b | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | " + unassigned}},
        {"both regions: the constrained one; buffer region alone: that one",
         join({promotion_record("a", ""),
               {{RDB_DTL_ROW_CONSTRAINED_REGION, "CR"}, {RDB_DTL_ROW_GLOBAL_BUF_REGION, "BR"}},
               k_end,
               promotion_record("b", ""),
               {{RDB_DTL_ROW_GLOBAL_BUF_REGION, "BR2"}}}),
         {"a | PIN_a | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | CR",
          "b | PIN_b | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | BR2"}},
        {"a trailing empty key ends the last record once; unknown keys pass",
         join({{{"Something else", "x"}}, promotion_record("a", ""), k_end}),
         {"a | PIN_a | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | " + unassigned}},
        {"a name row after data keys keeps them; a later key replaces the earlier",
         join({{{RDB_DTL_ROW_SOURCE_LOC, "L0"}, {RDB_DTL_ROW_FANOUT, "3"}},
               {{RDB_REC_NAME_HDR, "n"}, {RDB_DTL_ROW_GLOBAL_SIG_TYPE, "Reset"}},
               {{RDB_DTL_ROW_PROMOTION_TYPE, ""}, {RDB_DTL_ROW_FANOUT, "4"}}}),
         {"n | L0 | 4 | Reset | " + std::string(RDB_VAL_AUTO) + " | " + unassigned}},
        {"a one-cell value row reads empty",
         join({{{RDB_REC_NAME_HDR}}, promotion_record("a", "")}),
         {"a | PIN_a | 12 | Clock | " + std::string(RDB_VAL_AUTO) + " | " + unassigned}},
        {"an empty detail table: header only", {}, {}},
    };
    for (const PROMOTION_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = summary_rows(*detail_table(c.detail), false);
        // Stops the test before front() and begin() are used on an empty vector.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), k_promotion_header);
        rows.erase(rows.begin());
        EXPECT_EQ(rows, c.rows);
    }
}

// Each table ends a record that lacks at least one required key. A second or leading empty key
// ends a record that has no keys at all. The last case has every key but the name, and it fails
// because the name of the record before it is not carried over.
TEST(RptGlobalSignalsPromotion, IncompleteRecordsAreInternalErrors) {
    const std::vector<std::pair<const char*, ROWS>> cases = {
        {"two empty keys in a row", join({promotion_record("a", ""), k_end, k_end})},
        {"a table that starts with an empty key", join({k_end, promotion_record("a", "")})},
        {"a one-row table", {{RDB_REC_NAME_HDR, "a"}}},
        {"a record without its own name row after one that ended",
         join({promotion_record("a", ""),
               k_end,
               {{RDB_DTL_ROW_SOURCE_LOC, "L"},
                {RDB_DTL_ROW_FANOUT, "1"},
                {RDB_DTL_ROW_GLOBAL_SIG_TYPE, "C"},
                {RDB_DTL_ROW_PROMOTION_TYPE, ""}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(summary_rows(*detail_table(c.second), false)), k_promotion_ie);
    }
}

// Unlike the promotion layout, which keeps keys that come before the name, this one starts afresh
// at a name row. The signal type row is passed over as a key that this layout does not use. The
// second record is closed by the end of the table.
TEST(RptGlobalSignalsRegion, NameRowResetsTheRecord) {
    const ROWS detail = {{RDB_DTL_ROW_SOURCE_LOC, "stale"},
                         {RDB_REC_NAME_HDR, "clk"},
                         {RDB_DTL_ROW_SOURCE_LOC, "L1"},
                         {RDB_DTL_ROW_FANOUT, "7"},
                         {RDB_DTL_ROW_GLOBAL_SIG_TYPE, "ignored here"},
                         {RDB_DTL_ROW_CLK_REGION, "R0"},
                         {"", ""},
                         {RDB_REC_NAME_HDR, "rst"},
                         {RDB_DTL_ROW_SOURCE_LOC, "L2"},
                         {RDB_DTL_ROW_FANOUT, "2"},
                         {RDB_DTL_ROW_CLK_REGION, "R1"}};
    EXPECT_EQ(summary_rows(*detail_table(detail), true),
              (std::vector<std::string>{k_region_header, "clk | L1 | 7 | R0", "rst | L2 | 2 | R1"}));

    // A name row forgets the keys before it.
    const ROWS reset = {{RDB_DTL_ROW_SOURCE_LOC, "L"},
                        {RDB_DTL_ROW_FANOUT, "1"},
                        {RDB_DTL_ROW_CLK_REGION, "R"},
                        {RDB_REC_NAME_HDR, "late"},
                        {"", ""}};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(summary_rows(*detail_table(reset), true)), k_region_ie);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(summary_rows(*detail_table({{RDB_REC_NAME_HDR, "a"}}), true)),
              k_region_ie);
}

class RptGlobalSignals : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    // The default part belongs to a family that uses the promotion layout; the subclass below
    // takes part 2 for the region layout.
    explicit RptGlobalSignals(int part = 1) : RPT_TABLES_FIXTURE(part) {}

    // Runs the buffer check and then builds the summary on the same collector, so an internal
    // error from either step reaches the caller. The detail object stays with the caller, while
    // the returned table is owned by the pointer and may be null.
    std::unique_ptr<RDB_TABLE_OBJECT> summary(RDB_OBJECT* detail,
                                              CUT_RPT_REPORT_MODE mode = CUT_RPT_REPORT_MODE::DEFAULT) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(with_collector(
            [detail](RPT_COLLECTOR& c) {
                c.check_global_signal_details(detail);
                return c.collect_global_and_other_fast_signals(detail);
            },
            mode));
    }
    RDB_FOLDER_OBJECT* section() {
        // Gives null when the results have no such folder, so callers have to test the pointer
        // first.
        return dynamic_cast<RDB_FOLDER_OBJECT*>(m_results->find_object(RDB_RESOURCE_USAGE_SECTION_NAME));
    }
};

class RptGlobalSignalsByRegion : public RptGlobalSignals {
  public:
    RptGlobalSignalsByRegion() : RptGlobalSignals(2) {}
};

TEST_F(RptGlobalSignals, SummaryByPromotionOnFamiliesWithoutTheRegionTrait) {
    std::unique_ptr<RDB_TABLE_OBJECT> detail =
        detail_table(promotion_record("clk", RDB_VAL_REQUIRED_PROMOTION));
    std::unique_ptr<RDB_TABLE_OBJECT> table = summary(detail.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), RDB_GLOBAL_SIGNAL_SUMMARY_TABLE_NAME);
    EXPECT_EQ(table->get_creator_module(), "FIT");
    EXPECT_EQ(rows_of(*table).front(), k_promotion_header);
    // The header and one record. The five rows of the record must still be in the detail table
    // afterwards, because in the default mode the summary only reads it.
    EXPECT_EQ(table->get_number_of_rows(), 2u);
    EXPECT_EQ(detail->get_number_of_rows(), 5u);  // the detail table stays as it was
}

TEST_F(RptGlobalSignalsByRegion, SummaryByClockRegionOnFamiliesWithTheTrait) {
    std::unique_ptr<RDB_TABLE_OBJECT> detail = detail_table({{RDB_REC_NAME_HDR, "c"},
                                                             {RDB_DTL_ROW_SOURCE_LOC, "L"},
                                                             {RDB_DTL_ROW_FANOUT, "3"},
                                                             {RDB_DTL_ROW_CLK_REGION, "R"}});
    // The same call as in the promotion test. The family of part 2 alone leads to the region
    // layout, and this record, without type and promotion keys, would fail the promotion check.
    std::unique_ptr<RDB_TABLE_OBJECT> table = summary(detail.get());
    EXPECT_EQ(rows_of(*table), (std::vector<std::string>{k_region_header, "c | L | 3 | R"}));
}

TEST_F(RptGlobalSignals, NonTableGivesNoSummary) {
    // The text object bears the name of the detail table, so it is the object's type and not its
    // name that decides. The buffer check has to accept such an object too, as it runs first.
    RDB_TEXT_OBJECT text(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME, "x");
    EXPECT_EQ(summary(&text), nullptr);
}

TEST_F(RptGlobalSignals, GlobalBufferNamesMustNameClockBuffers) {
    // Ties the netlist to the namespace in which the name without an atom is created below.
    m_netlist->set_namespace(m_ns);
    add(CDB_ATOM_TYPE_CLKBUF, "top|gbuf");
    add(CDB_ATOM_TYPE_LCELL_COMB, "top|comb");
    m_ns->create_instance_name_from_path("top|no_atom");
    auto with_buffer = [](const std::string& name) {
        // The buffer row follows the record without an end row between them, so it belongs to the
        // same signal.
        return detail_table(join({promotion_record("s", ""), {{RDB_DTL_ROW_GLOBAL_BUF, name}}}));
    };
    // One name belongs to a clock buffer, one is not in the namespace, and one is there without an
    // atom. A name that leads to no atom is let through, and the summary has its header and one
    // row.
    for (const char* passes : {"top|gbuf", "top|unknown", "top|no_atom"}) {
        SCOPED_TRACE(passes);
        std::unique_ptr<RDB_TABLE_OBJECT> detail = with_buffer(passes);
        EXPECT_EQ(summary(detail.get())->get_number_of_rows(), 2u);
    }
    // This name leads to an atom of another type, which is the case that the check rejects.
    std::unique_ptr<RDB_TABLE_OBJECT> detail = with_buffer("top|comb");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(summary(detail.get())), "clkbuf_atom->is_clkbuf()");
}

TEST_F(RptGlobalSignals, BbicEmptiesAndAnnotatesBothAndTheManagerKeepsThem) {
    // The results list takes over the raw pointer, hence release(); keeping the unique_ptr as
    // owner would delete the table a second time.
    m_results->add_object_to_list(detail_table(promotion_record("clk", "")).release());
    m_results->add_object_to_list(new RDB_TEXT_OBJECT("Global Signal Visualization", "{}"));
    file_panel(RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, "", CUT_RPT_REPORT_MODE::BBIC);
    RDB_FOLDER_OBJECT* fitter = section();
    ASSERT_NE(fitter, nullptr);
    const std::vector<RDB_OBJECT*> objects(fitter->begin(), fitter->end());
    // The assertion must stand before the indexing below, which reads three elements.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->get_name(), RDB_GLOBAL_SIGNAL_SUMMARY_TABLE_NAME);
    EXPECT_EQ(objects[1]->get_name(), "Global Signal Visualization");
    EXPECT_EQ(objects[2]->get_name(), RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME);
    // The visualization text between the two tables is left out, as it is not a table and has no
    // rows to count.
    for (RDB_OBJECT* object : {objects[0], objects[2]}) {
        auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(object);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_number_of_rows(), 0u);
        EXPECT_EQ(table->get_footer(), RDB_BBIC_REPORT_NOT_SHOWN);
    }
}

TEST_F(RptGlobalSignals, ManagerFilesSummaryVisualizationAndDetailInOrder) {
    // The detail table is put in first and the visualization second, so the order expected below
    // is set by the manager and not by the order of insertion.
    m_results->add_object_to_list(detail_table(join({promotion_record("a", ""), k_end})).release());
    m_results->add_object_to_list(new RDB_TEXT_OBJECT("Global Signal Visualization", "{}"));
    file_panel(RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, "");
    RDB_FOLDER_OBJECT* fitter = section();
    ASSERT_NE(fitter, nullptr);
    std::vector<std::string> names;
    for (const RDB_OBJECT* object : *fitter)
        names.push_back(object->get_name());
    EXPECT_EQ(names,
              (std::vector<std::string>{RDB_GLOBAL_SIGNAL_SUMMARY_TABLE_NAME, "Global Signal Visualization",
                                        RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME}));
    // The detail table was moved into the section and not copied: it can no longer be found
    // directly in the results.
    EXPECT_EQ(m_results->find_object(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME), nullptr);
}

TEST_F(RptGlobalSignals, EmptyDetailTableGivesNothingFiled) {
    m_results->add_object_to_list(detail_table({}).release());
    file_panel(RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, "");
    RDB_FOLDER_OBJECT* fitter = section();
    // A missing section and an empty one are both accepted. The check is that neither the summary,
    // which would have just its header, nor the empty detail table is filed.
    EXPECT_TRUE(fitter == nullptr || fitter->empty());
}

}  // namespace rpt_global_signals_test
