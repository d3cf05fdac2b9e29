// The logical memory table: titles and cells by device and switches, the row order, locations, the
// RAM estimator, the footer; and the RAM-block, LUT RAM and HRAM slices merged into its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "cmp_rutil.h"
#include "core_tst.h"
#include "devstore_dmgr.h"
#include "rpt_tables_fixture.h"
#include "store_idb.h"
#include "tables/rpt_memory_tables.h"
#include "testkit.h"

namespace rpt_logical_memory_table_test {

using rpt_tables_fixture::rows_of;

// Compared in full with the table's footer, so any change of wording or spacing in the report has
// to be repeated here.
const std::string k_footer =
    "Note: Fitter may spread logical memories into multiple blocks to improve timing. The actual required "
    "RAM blocks can be found in the Fitter Resource Usage section.";

// Builds small netlists of RAM atoms and checks the logical memory table made from them. ram()
// adds a block under a logical name, drive() gives its outputs a fan-out, and logical_memories()
// from the base fixture runs the collector. Tests of the whole table read it by title through
// cell() and names(); tests of the slice gatherers read the shared row map through record(). The
// derived fixtures below add the gatherer calls and the LUT RAM atoms.
class RptLogicalMemoryTable : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    // The part number picks the device the base fixture works with; part 1 is the default device
    // of these tests.
    explicit RptLogicalMemoryTable(int part = 1) : RPT_TABLES_FIXTURE(part) {}

    void TearDown() override {
        // The scripted answers are static and would carry over into the next test if they were not
        // cleared here.
        RUTIL_RAM_ESTIMATOR::clear_scripted_answers();
        CUT_RAM_UTIL::clear_scripted_answers();
        RPT_TABLES_FIXTURE::TearDown();
    }

    // A RAM block of the logical memory (the atom named below it) with its slice geometry and port A
    // flags; its port A data output (and port B's when asked) drive a register each.
    CDB_ATOM_NODE* ram(const std::string& logical, unsigned depth, unsigned width,
                       std::vector<int> flags = {4}, bool portb = false) {
        // The logical memory is the part of the name before the bar, so several calls with the
        // same name give several blocks of one memory. The counter keeps the atom names apart.
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_RAM_BLOCK, logical + "|blk" + std::to_string(++m_count));
        // Each flag is set by its number. The default of 4 alone makes a single-port RAM; in the
        // tests below 3 is simple dual port and 1 is ROM.
        CGA_FLAGS mode;
        for (int flag : flags)
            mode.set(flag);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, mode);
        // Depth and width describe the whole logical memory, not the slice. Tests that need a
        // partial slice set the slice addresses or the slice bit themselves.
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_DEPTH, depth);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_WIDTH, width);
        drive(out(atom));
        if (portb)
            drive(atom->add_oterm(DB_PORT_B_DATA_OUT));
        return atom;
    }
    // A register driven by the output.
    CDB_ATOM_NODE* drive(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "r" + std::to_string(++m_count));
        cdb_connect(output, in(reg, DB_PORT_DATA_IN));
        // The register keeps an unconnected output. A test that needs it to lead somewhere must
        // drive its output as well, as to_register does with its live argument.
        drive_nothing(reg);
        return reg;
    }
    void drive_nothing(CDB_ATOM_NODE*) {}

    // The cell of the titled column in the row whose name is given; "<none>" when absent.
    static std::string cell(const RDB_TABLE_OBJECT& table, const std::string& name,
                            const std::string& title) {
        const int column = table.find_col_index(title);
        for (size_t r = 1; r < table.get_number_of_rows(); ++r)
            if (table.get_cell_string(r, 0) == name)
                return column < 0 ? "<no column>" : table.get_cell_string(r, static_cast<size_t>(column));
        return "<none>";
    }
    static std::vector<std::string> names(const RDB_TABLE_OBJECT& table) {
        std::vector<std::string> result;
        // Starts at 1 because row 0 holds the titles.
        for (size_t r = 1; r < table.get_number_of_rows(); ++r)
            result.push_back(table.get_cell_string(r, 0));
        return result;
    }
    // Looks the name up in the row map and gives null when it has no record. The map owns the
    // record, so the pointer must not be used after the map is cleared.
    static const RPT_RAM_ROW* record(const std::string& name) {
        const auto it = rpt_logical_ram_rows().find(name);
        return it != rpt_logical_ram_rows().end() ? it->second.get() : nullptr;
    }

    // Counts the atoms made by the helpers. Some tests also take its current value into a logical
    // name, to get a fresh name on each pass of a loop.
    int m_count = 0;
};

TEST_F(RptLogicalMemoryTable, TheTableOfTheDefaultDeviceHasItsTitlesFooterAndOneRowPerLogicalRam) {
    CDB_ATOM_NODE* a = ram("mem_c", 256, 1);
    // Element 262 at site 66 gives the location text "M20K_X66" and the single 1 among the count
    // columns, which come in the order 261, 262, 263, 259, LUT RAM.
    a->set_location(262, 66);
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), std::string(RDB_FITTER) + " " + RDB_MEMORY_TABLE_NAME);
    EXPECT_EQ(table->get_footer(), k_footer);
    // The count columns are titled with the element's name and a plural "s", so the expected
    // titles are derived from the element numbers and not spelled out.
    const std::string e261 = rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(261)) + "s";
    const std::string e262 = rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(262)) + "s";
    const std::string e259 = rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(259)) + "s";
    // The order is part of what is checked, since the list is joined and compared with the title
    // row as one text. A column added to the table has to be added here at the same place.
    std::vector<std::string> titles = {RDB_TBLE_HDR_NAME,
                                       RDB_TBLE_HDR_MODE,
                                       RDB_TBLE_HDR_CLOCK_MODE,
                                       RDB_TBLE_HDR_PORTA_DEPTH,
                                       RDB_TBLE_HDR_PORTA_WIDTH,
                                       RDB_TBLE_HDR_PORTB_DEPTH,
                                       RDB_TBLE_HDR_PORTB_WIDTH,
                                       RDB_TBLE_HDR_PORTA_IS_REG_INPUT,
                                       RDB_TBLE_HDR_PORTA_IS_REG_OUTPUT,
                                       RDB_TBLE_HDR_PORTB_IS_REG_INPUT,
                                       RDB_TBLE_HDR_PORTB_IS_REG_OUTPUT,
                                       RDB_TBLE_HDR_SIZE,
                                       RDB_TBLE_HDR_IMPL_PORTA_DEPTH,
                                       RDB_TBLE_HDR_IMPL_PORTA_WIDTH,
                                       RDB_TBLE_HDR_IMPL_PORTB_DEPTH,
                                       RDB_TBLE_HDR_IMPL_PORTB_WIDTH,
                                       RDB_TBLE_HDR_IMPLEMENTATION_BITS,
                                       e261,
                                       e262,
                                       rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(263)) + "s",
                                       e259,
                                       std::string(RDB_RAM_LUTRAM_NAME) + "s",
                                       RDB_TBLE_HDR_MIF,
                                       RDB_TBLE_HDR_LOCATION,
                                       RDB_TBLE_HDR_MIXED_RDW_MODE,
                                       RDB_TBLE_HDR_PORTA_RDW_MODE,
                                       RDB_TBLE_HDR_PORTB_RDW_MODE,
                                       RDB_TBLE_HDR_ECC_MODE,
                                       RDB_TBLE_HDR_ECC_PIPELINE_REG,
                                       RDB_TBLE_HDR_LUTRAM_CONVERSION_FAILURE_REASON};
    std::string header;
    for (const std::string& title : titles)
        header += (header.empty() ? "" : " | ") + title;
    const std::vector<std::string> rows = rows_of(*table);
    // One title row and one row for mem_c. Fatal, because rows[1] is read below. In that row 256
    // words of 1 bit give a size of 256 and also 256 implementation bits.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], header);
    // Port B is not used (width 0): its four cells and its two implementation cells show none.
    EXPECT_EQ(
        rows[1],
        "mem_c | " + std::string(RDB_RAM_MODE_SINGLE_PORT) +
            " | No clocks. | 256 | 1 | -- | -- | No | No | -- | -- | 256 | 256 | 1 | -- | -- | 256 | 0 | "
            "1 | 0 | 0 | 0 | None | M20K_X66 | Don't care | Don't care | Don't care | Off | No | Yes");
}

TEST_F(RptLogicalMemoryTable, TitlesFollowTheDeviceElementsAndTheSwitch) {
    // KVS_ALM1 (part 12) has elements 262 and 648 only: a Type column and no count of element 259.
    const DEV_DEVICE alm_device(static_cast<DEV_PART_ENUM>(12));
    const DEV_DEVICE default_device(static_cast<DEV_PART_ENUM>(1));
    // One combination of device and switch, with the presence expected of the three columns that
    // depend on them.
    struct TITLE_CASE {
        const char* what;
        const DEV_DEVICE* device;
        bool reason_on;
        bool type;
        bool count_259;
        bool reason;
    };
    // On these two devices the Type column and the count of element 259 exclude each other, while
    // the reason column follows the switch alone.
    const TITLE_CASE cases[] = {
        {"device with element 259", &default_device, true, false, true, true},
        {"device without element 259", &alm_device, true, true, false, true},
        {"reason switched off", &default_device, false, false, true, false},
    };
    for (const TITLE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew on each pass, so one case's setting does not reach the next.
        TK_INI_SCOPE ini;
        ini.set("rpt_include_lutram_conversion_failure_reason", c.reason_on ? "on" : "off");
        std::vector<std::string> titles;
        // The family stays at 50 in all the cases; only the device and the switch vary.
        rpt_logical_memory_titles(titles, static_cast<DEV_FAMILY_ENUM>(50), c.device);
        auto has = [&titles](const std::string& title) {
            return std::find(titles.begin(), titles.end(), title) != titles.end();
        };
        EXPECT_EQ(has(RDB_TBLE_HDR_TYPE), c.type);
        EXPECT_EQ(has(rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(259)) + "s"), c.count_259);
        EXPECT_EQ(has(RDB_TBLE_HDR_LUTRAM_CONVERSION_FAILURE_REASON), c.reason);
        // The row has as many cells as the titles.
        RPT_RAM_ROW row;
        row.clock_mode = "c";
        std::vector<std::string> cells;
        // with_collector passes on what the callable returns, so a lambda with nothing to report
        // returns a dummy 0.
        with_collector([&](RPT_COLLECTOR& collector) {
            collector.add_logical_memory_row(cells, row, "", static_cast<DEV_FAMILY_ENUM>(50), c.device);
            return 0;
        });
        // Titles and cells are built by separate functions that must take the same decisions about
        // optional columns. Unequal sizes would mean that cells stand under the wrong titles.
        EXPECT_EQ(cells.size(), titles.size());
    }
}

TEST_F(RptLogicalMemoryTable, DcdModeByTheDevicesDataAndTheRegressionMode) {
    // KVS_DCD1 (part 734) sets device bool 122, KVS_DCD2 (part 735) bool 123.
    const DEV_DEVICE plain(static_cast<DEV_PART_ENUM>(1));
    const DEV_DEVICE dcd(static_cast<DEV_PART_ENUM>(734));
    const DEV_DEVICE dcd_in_regression(static_cast<DEV_PART_ENUM>(735));
    // A device, the regression mode and whether the DCD column is expected for that pair.
    struct CASE {
        const char* what;
        const DEV_DEVICE* device;
        bool regression;
        bool shown;
    };
    // Bool 122 shows the column by itself, while bool 123 needs regression mode as well. The first
    // case shows that regression mode alone is not enough.
    const CASE cases[] = {
        {"neither", &plain, true, false},
        {"bool 122", &dcd, false, true},
        {"bool 123", &dcd_in_regression, false, false},
        {"bool 123 in regression mode", &dcd_in_regression, true, true},
    };
    // Switches the regression mode off on every way out of the test, including the early return of
    // a failed ASSERT in the loop. The mode is global and would otherwise affect later tests.
    struct RESTORE {
        ~RESTORE() { tst_set_regtest_mode(false); }
    } restore;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tst_set_regtest_mode(c.regression);
        std::vector<std::string> titles;
        rpt_logical_memory_titles(titles, static_cast<DEV_FAMILY_ENUM>(50), c.device);
        // Counting, and not just finding, also catches a column that was added twice.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), RDB_TBLE_HDR_DCD_MODE), c.shown ? 1 : 0);
        RPT_RAM_ROW row;
        row.clock_mode = "c";
        row.dcd_mode = "dcd";
        std::vector<std::string> cells;
        with_collector([&](RPT_COLLECTOR& collector) {
            collector.add_logical_memory_row(cells, row, "", static_cast<DEV_FAMILY_ENUM>(50), c.device);
            return 0;
        });
        ASSERT_EQ(cells.size(), titles.size());
        // The position of the title is used to read the cell, so the check fails if the row puts
        // the mode in another place than the titles do.
        const auto at = std::find(titles.begin(), titles.end(), RDB_TBLE_HDR_DCD_MODE);
        if (at != titles.end()) {
            EXPECT_EQ(cells[static_cast<size_t>(at - titles.begin())], "dcd");
        }
    }
}

TEST_F(RptLogicalMemoryTable, EveryRowHasACellUnderEachTitleOnEveryFamily) {
    // Part 462's family (81, base 50) has no new device-database support.
    RPT_RAM_ROW row;
    // A port of 16 words by 4 bits. Addresses count from 0, so the last one is 15, and the 64
    // implementation bits are 16 times 4.
    row.clock_mode = "c";
    row.n_porta_width = 4;
    row.n_porta_depth = 16;
    row.n_porta_last_address = 15;
    row.n_implementation_bits = 64;
    // The parts differ in their elements and families, so the optional columns differ. The same
    // row must line up with the titles on each of them.
    for (int part : {1, 8, 12, 462}) {
        SCOPED_TRACE(part);
        const DEV_DEVICE device(static_cast<DEV_PART_ENUM>(part));
        // Titles and cells are chosen by the base family, so the device's own family is translated
        // first; for part 462 that turns 81 into 50.
        const DEV_FAMILY_ENUM base =
            DEV_FAMILY_MANAGER().get_base_family_enum(device.get_basic_info()->get_family_enum());
        std::vector<std::string> titles;
        rpt_logical_memory_titles(titles, base, &device);
        std::vector<std::string> cells;
        with_collector([&](RPT_COLLECTOR& collector) {
            collector.add_logical_memory_row(cells, row, "", base, &device);
            return 0;
        });
        ASSERT_EQ(cells.size(), titles.size());
        const auto bits = std::find(titles.begin(), titles.end(), RDB_TBLE_HDR_IMPLEMENTATION_BITS);
        ASSERT_NE(bits, titles.end());
        // Equal sizes alone would not notice two swapped columns, so two cells are also read by
        // the position of their titles.
        EXPECT_EQ(cells[static_cast<size_t>(bits - titles.begin())], "64");
        const auto depth = std::find(titles.begin(), titles.end(), RDB_TBLE_HDR_IMPL_PORTA_DEPTH);
        ASSERT_NE(depth, titles.end());
        EXPECT_EQ(cells[static_cast<size_t>(depth - titles.begin())], "16");
    }
}

TEST_F(RptLogicalMemoryTable, BaseFamily5KeepsTheImplementationBitsOutsideRamUtilityFamilies) {
    // Neither family uses the RAM utility here: no clock mode, no implemented port geometry, no
    // read-during-write or ECC columns; base family 5 still has its implementation bits.
    RPT_RAM_ROW row;
    row.name = "m";
    row.type = "t";
    row.mode = "p";
    row.n_porta_width = 4;
    row.n_porta_depth = 16;
    row.n_porta_last_address = 15;
    row.n_size = 64;
    // Deliberately different from the size of 64, so that the two cells can be told apart in the
    // expected text.
    row.n_implementation_bits = 48;
    row.mif = "None";
    row.lutram_conversion_failure_reason = "Yes";
    // Part 12 has the Type column and no count of element 259, which is why the expected titles go
    // from element 262 straight to the LUT RAMs.
    const DEV_DEVICE device(static_cast<DEV_PART_ENUM>(12));
    const std::string e262 = rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(262)) + "s";
    const std::string lutrams = std::string(RDB_RAM_LUTRAM_NAME) + "s";
    // Titles that both families share, up to the size. The implementation bits, when shown, come
    // between this part and the tail.
    const std::string common = std::string(RDB_TBLE_HDR_NAME) + " | " + RDB_TBLE_HDR_TYPE + " | " +
                               RDB_TBLE_HDR_MODE + " | " + RDB_TBLE_HDR_PORTA_DEPTH + " | " +
                               RDB_TBLE_HDR_PORTA_WIDTH + " | " + RDB_TBLE_HDR_PORTB_DEPTH + " | " +
                               RDB_TBLE_HDR_PORTB_WIDTH + " | " + RDB_TBLE_HDR_PORTA_IS_REG_INPUT + " | " +
                               RDB_TBLE_HDR_PORTA_IS_REG_OUTPUT + " | " + RDB_TBLE_HDR_PORTB_IS_REG_INPUT +
                               " | " + RDB_TBLE_HDR_PORTB_IS_REG_OUTPUT + " | " + RDB_TBLE_HDR_SIZE + " | ";
    const std::string tail = e262 + " | " + lutrams + " | " + RDB_TBLE_HDR_MIF + " | " +
                             RDB_TBLE_HDR_LOCATION + " | " + RDB_TBLE_HDR_LUTRAM_CONVERSION_FAILURE_REASON;
    struct CASE {
        int family;
        std::string titles;
        std::string cells;
    };
    // The two texts differ in one column: family 5 has 48 after the size of 64, and family 50 goes
    // on directly to the two zero counts.
    const std::vector<CASE> cases = {
        {5, common + RDB_TBLE_HDR_IMPLEMENTATION_BITS + " | " + tail,
         "m | t | p | 16 | 4 | -- | -- | No | No | -- | -- | 64 | 48 | 0 | 0 | None | X | Yes"},
        {50, common + tail, "m | t | p | 16 | 4 | -- | -- | No | No | -- | -- | 64 | 0 | 0 | None | X | Yes"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.family);
        const DEV_FAMILY_ENUM family = static_cast<DEV_FAMILY_ENUM>(c.family);
        // Turning the utility off is what removes the columns here. Family 50 shows the clock mode
        // and the implemented geometry in the tests above, where it was left alone.
        CUT_RAM_UTIL::set_family_uses_cut_ram_util_for_test(family, false);
        std::vector<std::string> titles;
        rpt_logical_memory_titles(titles, family, &device);
        std::vector<std::string> cells;
        with_collector([&](RPT_COLLECTOR& collector) {
            collector.add_logical_memory_row(cells, row, "X", family, &device);
            return 0;
        });
        std::string title_text;
        for (const std::string& title : titles)
            title_text += (title_text.empty() ? "" : " | ") + title;
        EXPECT_EQ(title_text, c.titles);
        std::string cell_text;
        for (const std::string& text : cells)
            cell_text += (cell_text.empty() ? "" : " | ") + text;
        EXPECT_EQ(cell_text, c.cells);
        EXPECT_EQ(cells.size(), titles.size());
    }
}

// Capital letters sort before small ones, so "Zed" leads, and a name sorts before a longer one
// that begins with it, so "ram" precedes "ram_1". The atoms are added in another order to make the
// sorting visible.
TEST_F(RptLogicalMemoryTable, RowsComeInByteOrderOfTheirNames) {
    for (const char* name : {"ram_1", "mem_c", "ram", "Zed", "mem_b"})
        ram(name, 16, 1);
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    EXPECT_EQ(names(*table), (std::vector<std::string>{"Zed", "mem_b", "mem_c", "ram", "ram_1"}));
}

TEST_F(RptLogicalMemoryTable, LocationsAreJoinedInOrderFirstMetAndARepeatIsListedOnce) {
    // Four blocks of one memory, two of them at site 66. The sites are neither sorted nor unique,
    // so both the order of first meeting and the dropping of the repeat can be seen.
    for (uint32_t site : {66u, 68u, 67u, 66u})
        ram("m", 64, 1)->set_location(262, site);
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    EXPECT_EQ(cell(*table, "m", RDB_TBLE_HDR_LOCATION), "M20K_X66, M20K_X68, M20K_X67");
    // The count follows the distinct locations and not the atoms: four blocks give 3.
    EXPECT_EQ(cell(*table, "m", rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(262)) + "s"), "3");
}

TEST_F(RptLogicalMemoryTable, WithoutRamsTheManagerDropsTheTitleOnlyTable) {
    // Gives the netlist an atom that is no RAM and must not produce a row.
    add(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    ASSERT_NE(table, nullptr);
    // The collector itself still returns a table with its title row. It is the manager that
    // declines to file it, as the next check shows.
    EXPECT_EQ(table->get_number_of_rows(), 1u);
    const std::string name = std::string(RDB_FITTER) + " " + RDB_MEMORY_TABLE_NAME;
    EXPECT_EQ(file_panel(RPT_PANEL_LOGICAL_MEMORIES, name), nullptr);
    ram("m", 16, 1);
    // A single RAM is enough for the same panel to be filed.
    EXPECT_NE(file_panel(RPT_PANEL_LOGICAL_MEMORIES, name), nullptr);
}

TEST_F(RptLogicalMemoryTable, WithoutADeviceTheCollectorGivesNothing) {
    // The part number has to be read before the device is destroyed, since it is needed to create
    // the same device again.
    const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum();
    DMGR_UTILITY::destroy_device();
    ram("m", 16, 1);
    EXPECT_EQ(logical_memories(), nullptr);
    // Puts the device back for whatever runs after the test body. The check above is an EXPECT, so
    // this line is reached even when that check fails.
    ASSERT_TRUE(DMGR_UTILITY::create_device(part));
}

TEST_F(RptLogicalMemoryTable, PlacedRamsMakeNoEstimatorUnplacedOnesShowItsScriptedCounts) {
    ram("placed", 16, 1)->set_location(262, 66);
    EXPECT_FALSE(with_collector([](RPT_COLLECTOR& c) {
        // The collector's caller owns the returned table. It is deleted at once because only the
        // estimator is of interest here.
        delete c.collect_logical_memories();
        return c.get_ram_estimator() != nullptr;
    }));
    // The count of estimators made runs on across collections, so the test compares with a
    // starting value and not with zero.
    const int made = RUTIL_RAM_ESTIMATOR::get_constructed_count();
    ram("unplaced", 16, 1);
    // The three numbers are the counts for elements 261, 262 and 263, in that order.
    RUTIL_RAM_ESTIMATOR::set_eab_count_for_test("unplaced", 2, 3, 4);
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    // The netlist holds a placed and an unplaced RAM, and the collection makes a single estimator.
    EXPECT_EQ(RUTIL_RAM_ESTIMATOR::get_constructed_count(), made + 1);
    const char* counts[] = {"2", "3", "4", "0"};
    // Element 259 has no scripted count and has to stay at 0.
    const int elements[] = {261, 262, 263, 259};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            cell(*table, "unplaced", rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(elements[i])) + "s"),
            counts[i]);
    // A set-up that fails leaves the estimated counts at 0.
    RUTIL_RAM_ESTIMATOR::set_up_outcome_for_test(1);
    // A new collection is needed because the table above was made before the failing set-up was
    // scripted.
    table = logical_memories();
    EXPECT_EQ(cell(*table, "unplaced", rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(262)) + "s"), "0");
}

TEST_F(RptLogicalMemoryTable, TwoCollectionsAgreeAlsoAfterOneEndedInAnInternalError) {
    ram("a", 16, 1);
    CDB_ATOM_NODE* broken = ram("b", 16, 1);
    // A block type of "7" makes the collection stop with an internal error when it comes to this
    // atom, by which time "a" may already have a record.
    cga_current_interface()->set_parameter(broken, CGA_PARAM_BLOCK_TYPE, "7");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(logical_memories()),
              "CUT_RAM_UTIL::get_block_type(atom) == CDB_RAM_BLOCK_TYPE_AUTO");
    // The row map and the list of seen names are shared state. Leftovers from the interrupted run
    // would mix with the next collection, so both must be empty even though it did not finish.
    EXPECT_TRUE(rpt_logical_ram_rows().empty());
    EXPECT_TRUE(rpt_lutram_names_seen().empty());
    // With a valid block type the same netlist can be collected in full.
    cga_current_interface()->set_parameter(broken, CGA_PARAM_BLOCK_TYPE, "3");
    const std::vector<std::string> first = rows_of(*logical_memories());
    EXPECT_EQ(first.size(), 3u);
    // The second run must not add to what the first one counted. Equal rows show that each
    // collection starts from an empty map.
    EXPECT_EQ(rows_of(*logical_memories()), first);
}

TEST_F(RptLogicalMemoryTable, ASizeOf2To31IsPrintedUnsigned) {
    // 65536 words times 32768 bits is 2^31, one more than a signed 32-bit number can hold. Printed
    // as signed it would read -2147483648.
    ram("big", 65536, 32768)->set_location(262, 66);
    EXPECT_EQ(cell(*logical_memories(), "big", RDB_TBLE_HDR_SIZE), "2147483648");
}

// ---- block RAM slices (the gatherer on the row map) ----

class RptBlockRamSlices : public RptLogicalMemoryTable {
  public:
    // Calls the gatherer for one atom without going through the collector, so that a test can look
    // at the record after each slice. The location text is made from the atom's current placement,
    // so set_location has to come before this call.
    void gather(CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM family = static_cast<DEV_FAMILY_ENUM>(50)) {
        rpt_gather_block_ram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, true), family,
                                    nullptr);
    }
    // A member, so that it spans the whole test: successive gather() calls add to the same rows
    // that record() reads.
    RPT_LOGICAL_RAM_ROWS_SCOPE m_scope;
};

TEST_F(RptBlockRamSlices, TwoPortASlicesInTwoBlocksCountTwoAndARepeatedLocationNone) {
    CDB_ATOM_NODE* first = ram("m", 32, 2);
    first->set_location(261, 5);
    // Output index 1 makes a second slice in the same atom. It brings the same location text, so
    // the block must still count once.
    drive(first->add_oterm(DB_PORT_A_DATA_OUT, 1));  // a second slice at the same location
    CDB_ATOM_NODE* second = ram("m", 32, 2);
    second->set_location(261, 6);
    gather(first);
    ASSERT_NE(record("m"), nullptr);
    EXPECT_EQ(record("m")->n_block_counts[RPT_RAM_ROW::COUNT_261], 1);
    // The second block belongs to the same logical memory but lies at a new location, which raises
    // the count to 2.
    gather(second);
    EXPECT_EQ(record("m")->n_block_counts[RPT_RAM_ROW::COUNT_261], 2);
    EXPECT_EQ(record("m")->locations.size(), 2u);
}

TEST_F(RptBlockRamSlices, SlicesAtElements25And202CountAsElements262And259) {
    struct ELEMENT_CASE {
        int location_element;
        int count_index;
    };
    // Elements 25 and 202 have no count of their own and go to those of 262 and 259. Elements 261
    // and 263 count as themselves.
    const ELEMENT_CASE cases[] = {
        {25, RPT_RAM_ROW::COUNT_262},
        {202, RPT_RAM_ROW::COUNT_259},
        {261, RPT_RAM_ROW::COUNT_261},
        {263, RPT_RAM_ROW::COUNT_263},
    };
    for (const ELEMENT_CASE& c : cases) {
        SCOPED_TRACE(c.location_element);
        // The passes reuse the name "m", so the record of the previous pass has to go first.
        rpt_logical_ram_rows().clear();
        CDB_ATOM_NODE* first = ram("m", 32, 1);
        first->set_location(261, 5);
        CDB_ATOM_NODE* second = ram("m", 32, 1);
        second->set_location(static_cast<uint32_t>(c.location_element), 6);
        gather(first);
        gather(second);
        ASSERT_NE(record("m"), nullptr);
        // Starts from the one block at element 261 and adds the second block under its expected
        // count. With location element 25 that gives 1 for COUNT_261 and 1 for COUNT_262; with 261
        // it gives 2 for COUNT_261. All the counts are compared, so a block counted twice would
        // show.
        int counts[RPT_RAM_ROW::COUNTS] = {};
        counts[RPT_RAM_ROW::COUNT_261] = 1;
        ++counts[c.count_index];
        for (int i = 0; i < RPT_RAM_ROW::COUNTS; ++i)
            EXPECT_EQ(record("m")->n_block_counts[i], counts[i]) << "count " << i;
    }
}

TEST_F(RptBlockRamSlices, ImplementationBitsComeFromThePortsTheModeCounts) {
    // The mode flags of a slice, its address range and the bits it should add. The range defaults
    // to the full 16 words, addresses 0 to 15.
    struct MODE_CASE {
        const char* what;
        std::vector<int> flags;
        int64_t bits;
        unsigned first_address = 0;
        unsigned last_address = 15;
    };
    // A 16-deep slice: each data output holds one bit of each of its addresses.
    const MODE_CASE cases[] = {
        {"simple dual port: port B only", {3}, 32},
        {"single port: port A only", {4}, 16},
        {"ROM: port A only", {1}, 16},
        {"no mode: nothing", {}, 0},
        {"a slice of addresses 4 to 11", {4}, 8, 4, 11},
    };
    for (const MODE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        rpt_logical_ram_rows().clear();
        // The counter is read before ram() raises it, so each pass gets a new logical name.
        CDB_ATOM_NODE* atom = ram(std::string("m") + std::to_string(m_count), 16, 4, c.flags, true);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_WIDTH, 4);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_SLICE_FIRST_ADDRESS, c.first_address);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_SLICE_LAST_ADDRESS, c.last_address);
        // The second port B output makes the two ports differ in their bit totals. With one each,
        // a mix-up of the ports would go unnoticed.
        drive(atom->add_oterm(DB_PORT_B_DATA_OUT, 1));
        gather(atom);
        // Makes sure that the first entry read below is this atom's record and the only one.
        ASSERT_EQ(rpt_logical_ram_rows().size(), 1u);
        EXPECT_EQ(rpt_logical_ram_rows().begin()->second->n_implementation_bits, c.bits);
    }
}

TEST_F(RptBlockRamSlices, WidthRatiosMapBitsAndAZeroWidthOrDivisorCountsAsOne) {
    // Data widths and logical widths of ports A and B, with the number of distinct port A columns
    // that eight slices should mark.
    struct RATIO_CASE {
        const char* what;
        unsigned da, db, la, lb;
        size_t set_bits;
    };
    // In the last case the data ratio is 32 / 8 = 4 and the logical ratio 64 / 8 = 8. That is two
    // port A bits to a column, so bits 0 to 7 mark 4 columns. In the third case the logical ratio
    // of 2 is below 4, and the mapping stays one to one, giving 8.
    const RATIO_CASE cases[] = {
        {"dA 8, dB 32, lA 8, lB 32: one to one", 8, 32, 8, 32, 8},
        {"port B data width 0", 8, 0, 8, 32, 8},
        {"logical ratio below the data ratio", 8, 32, 8, 16, 8},
        {"dA 8, dB 32, lA 8, lB 64: two port A bits a column", 8, 32, 8, 64, 4},
    };
    for (const RATIO_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        rpt_logical_ram_rows().clear();
        const std::string name = "w" + std::to_string(m_count);
        // Eight atoms of one memory at one location, each holding a different bit. The record
        // collects the columns of them all, so the number of set bits is meaningful only after the
        // last one.
        for (unsigned bit = 0; bit < 8; ++bit) {
            CDB_ATOM_NODE* atom = ram(name, 64, 8, {4});
            atom->set_location(262, 66);
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_SLICE_BIT, bit);
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_PORT_A_DATA_WIDTH, c.da);
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_PORT_B_DATA_WIDTH, c.db);
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_PORT_A_LOGICAL_WIDTH, c.la);
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_PORT_B_LOGICAL_WIDTH, c.lb);
            gather(atom);
        }
        ASSERT_NE(record(name), nullptr);
        // The implemented width is kept as a set of bits, so slices that map to the same column
        // are counted once.
        EXPECT_EQ(record(name)->n_implementation_porta_width.count(), c.set_bits);
    }
}

TEST_F(RptBlockRamSlices, TextsOfTheFirstSliceAndTheDcdModeOfAMixedRecord) {
    IDB_DATABASE& idb = IDB_DATABASE::get_instance();
    KDB_SERVICE* service = idb.get_kdb_service();
    KDB_STATE* state = idb.get_kdb_state();
    int anchor = 0;
    // A service pointer is supplied only when the database has none. It is the address of a local
    // variable, so it must not stay in the database after this test.
    if (service == nullptr)
        idb.set_kdb_service_and_state(reinterpret_cast<KDB_SERVICE*>(&anchor), state);
    CDB_ATOM_NODE* reasoned = ram("reasoned", 16, 1);
    // The stored value is found by the atom's instance name and has to be in place before the
    // slice is gathered. The value 3 in this field gives the text checked below, while an atom
    // without data gives "Yes".
    idb.set_data(reasoned->get_instance_name(), IDB_FIELD{0, 4}, 3);
    gather(reasoned);
    // Flag 82 is added to the single-port flag, and the record's ECC mode then reads "On".
    gather(ram("plain", 16, 1, {4, 82}));
    // Removes the stored value and puts back the former service and state, since the database is a
    // single shared instance. Only EXPECT checks follow, so no early return can skip this.
    idb.clear_instance_data();
    idb.set_kdb_service_and_state(service, state);
    EXPECT_EQ(record("reasoned")->lutram_conversion_failure_reason, "No - Grounded Input Enables");
    EXPECT_EQ(record("plain")->lutram_conversion_failure_reason, "Yes");
    EXPECT_EQ(record("plain")->ecc_mode, "On");
    EXPECT_EQ(record("plain")->dcd_mode, "n/a");

    // A record begun by a LUT RAM turns "Mixed" once a RAM block slice joins it.
    auto row = std::make_unique<RPT_RAM_ROW>();
    row->name = "mixed";
    // The map takes ownership of the record. It is put there by hand, so the RAM block finds a
    // record that it did not begin.
    rpt_logical_ram_rows()["mixed"] = std::move(row);
    gather(ram("mixed", 16, 1));
    EXPECT_EQ(record("mixed")->dcd_mode, "Mixed");
}

TEST_F(RptBlockRamSlices, UnplacedRamsOutsideTheEstimatorsFamiliesCountOneBlockOfElement259) {
    CDB_ATOM_NODE* atom = ram("m", 16, 1);
    // The atom has no location, and family 73 is given in place of the default 50. The block is
    // then counted under element 259 instead of being left to an estimate.
    gather(atom, static_cast<DEV_FAMILY_ENUM>(73));
    ASSERT_NE(record("m"), nullptr);
    EXPECT_EQ(record("m")->n_block_counts[RPT_RAM_ROW::COUNT_259], 1);
    EXPECT_EQ(record("m")->n_block_counts[RPT_RAM_ROW::COUNT_262], 0);
}

TEST_F(RptBlockRamSlices, APortBOutputOutsideRamUtilityFamiliesIsUnrecognized) {
    CDB_ATOM_NODE* atom = ram("m", 16, 1, {3}, true);
    out(atom)->get_first_fanout()->get_atom();
    // Port A's output loses its fan-out, which leaves port B's as the only connected output for
    // the gatherer to deal with.
    cdb_disconnect(out(atom)->get_first_fanout());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(gather(atom, DEV_FAMILY_GENERIC)), "Unrecognized ram");
}

// ---- LUT RAM and HRAM slices ----

class RptLutramSlices : public RptLogicalMemoryTable {
  public:
    // Creates the name manager if the process has none yet and remembers having done so. LUT RAMs
    // carry their logical memory as a name id, which is made through the fixture's name space.
    void SetUp() override {
        RptLogicalMemoryTable::SetUp();
        if (!HDB_NAME_MGR::is_initialized()) {
            HDB_NAME_MGR::init(m_ns);
            m_name_mgr_here = true;
        }
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // Only a manager made by this fixture is shut down; one that was there before is left
        // running. This comes before the base TearDown, as it was started after the base SetUp.
        if (m_name_mgr_here)
            HDB_NAME_MGR::uninit();
        RptLogicalMemoryTable::TearDown();
    }
    // A LUT RAM of the logical memory on a memory LAB site; its data output (use 3, or 42 for an
    // HRAM) is returned.
    CDB_ATOM_OTERM* lutram(const std::string& logical, uint32_t site, int use = DB_PORT_LUTRAM_DATA_OUT,
                           uint32_t mode_bits = 0) {
        // A LUT RAM is an ordinary logic cell with the LUT RAM mark set. It is not a RAM block
        // atom, so the block helpers above do not apply to it.
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_LCELL_COMB, logical + "|lut" + std::to_string(++m_count));
        atom->set_lutram(true);
        atom->set_location(645, site);
        HDB_INSTANCE_NAME* name = m_ns->create_instance_name_from_path(logical);
        // The gatherers get the logical name from this id, so all the atoms made with the same
        // name belong to one record.
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_RAM_NAME_ID, name->get_id());
        // The slice and the logical memory have the same geometry, 32 words of 2 bits, so one atom
        // holds the whole memory.
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LUTRAM_DEPTH, 32);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LUTRAM_WIDTH, 2);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_DEPTH, 32);
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_WIDTH, 2);
        CGA_FLAGS flags;
        // Turns the bit mask into numbered flags: 0x200 sets flag 9, and the default of 0 sets
        // none.
        for (int bit = 0; bit < 32; ++bit)
            if ((mode_bits >> bit) & 1u)
                flags.set(bit);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
        // The output comes back unconnected. The caller decides what it drives, and that decides
        // whether the slice counts.
        return atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(use));
    }
    // A register fed by the output: with or without a fan-out of its own.
    void to_register(CDB_ATOM_OTERM* output, bool live) {
        CDB_ATOM_NODE* reg = drive(output);
        // Driving a second register from the first gives the first a fan-out, which is the
        // difference between a live and a dangling output here.
        if (live)
            drive(out(reg));
    }
    // A wire LUT fed by the output; its output.
    CDB_ATOM_OTERM* to_wire_lut(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* wire = add(CDB_ATOM_TYPE_LCELL_COMB, "w" + std::to_string(++m_count));
        cdb_connect(output, in(wire, DB_PORT_DATAA));
        // The mask is what marks the cell as a mere wire, so that the search looks through it. The
        // cell used as "logic" below gets no such mask and ends the search.
        out(wire)->set_lutmask(CDB_LUTMASK::imask(6, 0).get_value());
        return out(wire);
    }
    void gather_lutram(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* atom = output->get_atom();
        // The location text is requested with other options than for RAM blocks, where the last
        // argument is true. Here it comes out in the form "X6_Y0_N1".
        rpt_gather_lutram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, false),
                                 DMGR_UTILITY::get_current_device());
    }
    void gather_hram(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* atom = output->get_atom();
        // Same steps as for LUT RAMs, but through the HRAM gatherer, which expects the data on the
        // port B output.
        rpt_gather_hram_slices(atom, CUT_RPT_UTILITY::get_atom_location_name(atom, false, false),
                               DMGR_UTILITY::get_current_device());
    }
    // Counts the debug lines that contain the text, since the messages also carry parts that vary
    // from atom to atom.
    static size_t debug_lines_with(const std::string& text) {
        size_t n = 0;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    RPT_LOGICAL_RAM_ROWS_SCOPE m_scope;
    bool m_name_mgr_here = false;
};

TEST_F(RptLutramSlices, AnOutputCountsOnlyWhenItReachesLogic) {
    // The build function connects the fan-out to a fresh LUT RAM output, and the flag tells
    // whether the slice should then have a record.
    struct FANOUT_CASE {
        const char* what;
        std::function<void(RptLutramSlices&, CDB_ATOM_OTERM*)> build;
        bool counted;
    };
    const std::vector<FANOUT_CASE> cases = {
        {"a register without fan-out", [](RptLutramSlices& t, CDB_ATOM_OTERM* o) { t.to_register(o, false); },
         false},
        {"a register with fan-out", [](RptLutramSlices& t, CDB_ATOM_OTERM* o) { t.to_register(o, true); },
         true},
        {"two wire LUTs to logic",
         [](RptLutramSlices& t, CDB_ATOM_OTERM* o) {
             // The output passes through two wire LUTs in a row before it meets real logic, so
             // looking one level ahead would not be enough.
             CDB_ATOM_OTERM* w = t.to_wire_lut(t.to_wire_lut(o));
             cdb_connect(w, t.in(t.add(CDB_ATOM_TYPE_LCELL_COMB, "logic" + std::to_string(++t.m_count)),
                                 DB_PORT_DATAA + 1));
         },
         true},
        {"a wire LUT ending nowhere", [](RptLutramSlices& t, CDB_ATOM_OTERM* o) { t.to_wire_lut(o); }, false},
        {"a loop of wire LUTs",
         [](RptLutramSlices& t, CDB_ATOM_OTERM* o) {
             // w1 -> w2 -> back into a control input of w1, which stays a wire LUT of o.
             CDB_ATOM_OTERM* w1 = t.to_wire_lut(o);
             // The loop leads to no logic. The search has to end by itself and report the output
             // as dangling; without a stop it would go round forever.
             CDB_ATOM_OTERM* w2 = t.to_wire_lut(w1);
             cdb_connect(w2, t.in(w1->get_atom(), DB_PORT_ENA));
         },
         false},
    };
    for (const FANOUT_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        rpt_logical_ram_rows().clear();
        // The seen names are cleared together with the rows, because a name that is marked as seen
        // but has no record is an internal error.
        rpt_lutram_names_seen().clear();
        msg_clear_debug_lines();
        const std::string name = "lr" + std::to_string(m_count);
        CDB_ATOM_OTERM* output = lutram(name, 73);
        c.build(*this, output);
        gather_lutram(output);
        EXPECT_EQ(record(name) != nullptr, c.counted);
        // An uncounted output must leave exactly one message, and a counted one must leave none.
        EXPECT_EQ(debug_lines_with("Lutram "), c.counted ? 0u : 1u);
        EXPECT_EQ(debug_lines_with(" not counted due to dangling output."), c.counted ? 0u : 1u);
    }
}

TEST_F(RptLutramSlices, TwoLutramsOnMemoryLabsAtTwoTextsCountTwo) {
    for (uint32_t site : {73u, 75u})
        to_register(lutram("m", site), true);
    // The registers added by to_register are in the same netlist, so the loop picks out the LUT
    // RAMs by their mark.
    for (auto it = m_netlist->begin_node_list(); it != m_netlist->end_node_list(); ++it)
        if ((*it)->is_lutram())
            gather_lutram((*it)->get_output_term_by_type(DB_PORT_LUTRAM_DATA_OUT));
    ASSERT_NE(record("m"), nullptr);
    // The atoms are placed at element 645, yet they are counted under element 648.
    EXPECT_EQ(record("m")->n_block_counts[RPT_RAM_ROW::COUNT_648], 2);
    EXPECT_EQ(record("m")->lutram_locations, (std::vector<std::string>{"X6_Y0_N1", "X6_Y1_N1"}));
    EXPECT_EQ(record("m")->mif, "None");
    EXPECT_EQ(record("m")->clock_mode, RDB_NONE);
}

TEST_F(RptLutramSlices, ANameSeenAgainWithoutItsRecordIsAnInternalError) {
    CDB_ATOM_OTERM* output = lutram("m", 73);
    to_register(output, true);
    gather_lutram(output);
    // Clears the rows but not the seen names, which brings about the inconsistent state under
    // test: the second gathering finds the name marked and no record for it.
    rpt_logical_ram_rows().clear();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(gather_lutram(output)), "lutram_slice_seen == false");
}

TEST_F(RptLutramSlices, HramOutputsCountAtTheFirstLiveFanoutOrWhenRegistered) {
    // First fan-out dangling, second live: counted, one debug line.
    CDB_ATOM_OTERM* output = lutram("h", 73, DB_PORT_B_DATA_OUT);
    // The dangling register is connected first, so the gatherer meets it before the live one. It
    // has to write its message and go on to the next fan-out instead of giving up.
    to_register(output, false);
    to_register(output, true);
    gather_hram(output);
    ASSERT_NE(record("h"), nullptr);
    EXPECT_EQ(debug_lines_with("HRAM "), 1u);
    EXPECT_FALSE(record("h")->is_portb_reg_output);
    EXPECT_EQ(record("h")->mif, "None");

    // Mode bit 0x200: counted without a fan-out check, port B output registered.
    CDB_ATOM_OTERM* registered = lutram("hr", 75, DB_PORT_B_DATA_OUT, 0x200);
    // This register leads nowhere, so without the mode bit the slice would not be counted.
    to_register(registered, false);
    // A file name of "NONE" has to read the same in the record as no file at all, which the first
    // part of the test covers.
    cga_current_interface()->set_parameter(registered->get_atom(), CGA_PARAM_INIT_FILE, "NONE");
    // The first part left an "HRAM " message, which would spoil the zero count below.
    msg_clear_debug_lines();
    gather_hram(registered);
    ASSERT_NE(record("hr"), nullptr);
    EXPECT_TRUE(record("hr")->is_portb_reg_output);
    EXPECT_EQ(debug_lines_with("HRAM "), 0u);
    EXPECT_EQ(record("hr")->mif, "None");
}

TEST_F(RptLutramSlices, TheTypeIsAutoForAnInstanceNameOfAnAutomaticBlock) {
    CDB_ATOM_OTERM* automatic = lutram("auto_mem", 73);
    // The flag sits on the atom's instance name and not on the atom. It turns the record's type
    // from LUT RAM to automatic, with everything else equal.
    automatic->get_atom()->get_instance_name()->add_flag(0x4000);
    CDB_ATOM_OTERM* plain = lutram("plain_mem", 75);
    for (CDB_ATOM_OTERM* output : {automatic, plain}) {
        to_register(output, true);
        gather_lutram(output);
    }
    ASSERT_NE(record("auto_mem"), nullptr);
    ASSERT_NE(record("plain_mem"), nullptr);
    EXPECT_EQ(record("auto_mem")->type, RDB_RAM_BLKTYPE_AUTO);
    EXPECT_EQ(record("plain_mem")->type, RDB_RAM_LUTRAM_NAME);
}

TEST_F(RptLutramSlices, AnHramSliceFillsWhatARamBlockLeftOpenInItsRecord) {
    // A single-port RAM block begins the record: port B stays open.
    CDB_ATOM_NODE* block = ram("m", 64, 1);
    block->set_location(262, 66);
    // Called directly because this fixture has no gather() of its own; the arguments are the same
    // as there.
    rpt_gather_block_ram_slices(block, CUT_RPT_UTILITY::get_atom_location_name(block, false, true),
                                static_cast<DEV_FAMILY_ENUM>(50), nullptr);
    ASSERT_NE(record("m"), nullptr);
    // A precondition of the test: if the RAM block had already set port B, there would be nothing
    // for the HRAM to fill.
    ASSERT_EQ(record("m")->n_portb_width, 0);
    CDB_ATOM_OTERM* output = lutram("m", 73, DB_PORT_B_DATA_OUT);
    to_register(output, true);
    gather_hram(output);
    // Port A was set by the RAM block and keeps its 64 words, although the HRAM brings 32. The
    // open port B takes the HRAM's 32 by 2.
    EXPECT_EQ(record("m")->n_porta_depth, 64);
    EXPECT_EQ(record("m")->n_portb_depth, 32);
    EXPECT_EQ(record("m")->n_portb_width, 2);
}

// Adds nothing to its base; it only puts the skip switch test under a suite name of its own.
class RptLogicalMemoryHram : public RptLutramSlices {};

TEST_F(RptLogicalMemoryHram, SkipSwitchLeavesLutramsOut) {
    // The output is live, so this HRAM would have a row if the switch were off, as the next test
    // shows for the same set-up.
    to_register(lutram("h", 73, DB_PORT_B_DATA_OUT), true);
    // A RAM block beside it shows that the switch removes the HRAMs only and not the whole table.
    ram("blockram", 16, 1);
    TK_INI_SCOPE ini({{"rpt_skip_hram_report", "on"}});
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    EXPECT_EQ(names(*table), (std::vector<std::string>{"blockram"}));
}

TEST_F(RptLutramSlices, TheTableShowsHramsOfTheDefaultFamily) {
    to_register(lutram("h", 73, DB_PORT_B_DATA_OUT), true);
    std::unique_ptr<RDB_TABLE_OBJECT> table = logical_memories();
    EXPECT_EQ(names(*table), (std::vector<std::string>{"h"}));
    EXPECT_EQ(cell(*table, "h", RDB_TBLE_HDR_LOCATION), "X6_Y0_N1");
    EXPECT_EQ(cell(*table, "h", std::string(RDB_RAM_LUTRAM_NAME) + "s"), "1");
    // The default device has no Type column, and the row exists, so the helper reports the missing
    // column and not a missing row.
    EXPECT_EQ(cell(*table, "h", RDB_TBLE_HDR_TYPE), "<no column>");
}

}  // namespace rpt_logical_memory_table_test
