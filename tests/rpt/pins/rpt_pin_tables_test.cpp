// The input, output and bidirectional pin tables: their column sequences over device traits and
// settings, rows, sorting, location columns and the termination map.
#include <gtest/gtest.h>

#include <algorithm>

#include "devstore_dmgr.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_manager_sys.h"
#include "rpt_pin_fixture.h"

namespace rpt_pin_tables_test {

using rpt_pin_fixture::cell;
using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::row_of;
using TITLES = std::vector<std::string>;
using COLLECT = RDB_TABLE_OBJECT* (RPT_COLLECTOR::*)();

// Tests the three pin tables from the titles down to single cells. The tests build pins in the
// fixture's netlist, collect a table through a collector made for that call and compare titles or
// cells, where row 0 holds the titles and the pins follow sorted by name. Device traits, the
// family, INI values and the analysis setting decide which columns exist, while the location
// columns come from the placed pins. Two tests call the location helper directly to check the
// number of columns it reports, and one goes through the report manager.
const std::string k_tri = "TRI Primitive";
const TITLES k_location = {"X coordinate", "Y coordinate", "Site"};

// Concatenates the parts in order and drops nothing, so an expected sequence can be put together
// from groups of titles that several tables share.
TITLES join(std::initializer_list<TITLES> parts) {
    TITLES all;
    for (const TITLES& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class RptPinTables : public PIN_FIXTURE {};

// Every trait set, I/O element with termination blocks, pad-info 15 on and 16 off, standards with
// 2D data 11, 17 and 18, family 50 (neither duty-cycle variable), advanced I/O analysis off.
TEST_F(RptPinTables, ColumnSequencesOfAllThreeTablesOnTheFullDevice) {
    // One pin per direction, all placed: each table must pick out its own pin, and the placement
    // brings in the three location columns.
    add_pad("in_a", CDB_ATOM_BIT_INPUT_PIN, 0);
    add_pad("out_a", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    CDB_ATOM_NODE* bidir = add_pad("bidir_a", CDB_ATOM_BIT_BIDIR_PIN, 4);
    // add_pad has already given a bidirectional pad both buffers, so these two calls find and
    // return them rather than adding more.
    add_ibuf(bidir);
    add_obuf(bidir);
    const TITLES head = {"Name", "Pin #", "I/O Bank"};
    // Pairs a collector method with its full title row; comparing whole rows catches a missing,
    // extra or misplaced column alike.
    struct CASE {
        COLLECT collect;
        TITLES titles;
    };
    // The order differs by direction: the input table ends with Slew Rate where the other two show
    // it right after Power Up High, TRI Primitive and Voltage Output Differential belong to the
    // output table, and the termination column is On Chip Termination for inputs and Input
    // Termination for bidirectional pins.
    const CASE cases[] = {
        {&RPT_COLLECTOR::collect_input_pins,
         join({head,
               k_location,
               {"Combinational Fan-Out", "Registered Fan-Out", "Global", "Input Register", "Power Up High",
                "PCI I/O Enabled", "Bus Hold", "Weak Pull Up", "Turbo Bit", "I/O Standard",
                "On Chip Termination", "Termination Control Block", "Location assigned by", "Slew Rate"}})},
        {&RPT_COLLECTOR::collect_output_pins, join({head,
                                                    k_location,
                                                    {"Output Register",
                                                     "Output Enable Register",
                                                     "Power Up High",
                                                     "Slew Rate",
                                                     "PCI I/O Enabled",
                                                     "Open Drain",
                                                     k_tri,
                                                     "Bus Hold",
                                                     "Weak Pull Up",
                                                     "Turbo Bit",
                                                     "I/O Standard",
                                                     "Current Strength",
                                                     "Termination Control Block",
                                                     "I/O Bypass Out",
                                                     "Output Buffer Pre-emphasis",
                                                     "Voltage Output Differential",
                                                     "Location assigned by",
                                                     "Load",
                                                     "Output Enable Source",
                                                     "Output Enable Group"}})},
        {&RPT_COLLECTOR::collect_bidir_pins, join({head,
                                                   k_location,
                                                   {"Combinational Fan-Out",
                                                    "Registered Fan-Out",
                                                    "Global",
                                                    "Input Register",
                                                    "Output Register",
                                                    "Output Enable Register",
                                                    "Power Up High",
                                                    "Slew Rate",
                                                    "PCI I/O Enabled",
                                                    "Open Drain",
                                                    "Bus Hold",
                                                    "Weak Pull Up",
                                                    "Turbo Bit",
                                                    "I/O Standard",
                                                    "Current Strength",
                                                    "Input Termination",
                                                    "Termination Control Block",
                                                    "I/O Bypass Out",
                                                    "Output Buffer Pre-emphasis",
                                                    "Location assigned by",
                                                    "Load",
                                                    "Output Enable Source",
                                                    "Output Enable Group"}})},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<RDB_TABLE_OBJECT> t = table(c.collect);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(row_of(*t, 0), c.titles);
        ASSERT_EQ(t->get_number_of_rows(), 2u);
        EXPECT_EQ(row_of(*t, 1).size(), c.titles.size());
    }
}

TEST_F(RptPinTables, LoadColumnOnlyWithAdvancedIoAnalysisOffAndDutyCycleColumnsByFamilyOrIni) {
    add_pad("out_a", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    // Collects anew on every call, so each check sees the settings of that moment.
    const auto titles = [&]() { return row_of(*table(&RPT_COLLECTOR::collect_output_pins), 0); };
    const auto has = [](const TITLES& t, const std::string& title) {
        return std::find(t.begin(), t.end(), title) != t.end();
    };
    EXPECT_TRUE(has(titles(), "Load"));
    EXPECT_FALSE(has(titles(), "Output Buffer Delay"));
    EXPECT_FALSE(has(titles(), "Output Buffer Delay Control"));
    {
        // The INI value brings in the control column alone, and only until this block ends, so the
        // family check further down starts without it.
        TK_INI_SCOPE ini({{"enable_output_duty_cycle_control_report", "on"}});
        EXPECT_TRUE(has(titles(), "Output Buffer Delay Control"));
        EXPECT_FALSE(has(titles(), "Output Buffer Delay"));
    }
    SIN_VALUE_UTILS::set_advanced_io_analysis_enabled(true);
    EXPECT_FALSE(has(titles(), "Load"));
    // Switched off again so that the family is the only thing that differs from the first table.
    SIN_VALUE_UTILS::set_advanced_io_analysis_enabled(false);
    // Variables 988 and 1089 cover family 70.
    m_facade->set_family(static_cast<DEV_FAMILY_ENUM>(70));
    // The collector takes the family from the facade each time it is built, so the new family
    // reaches this table; both columns now come without the INI value.
    const TITLES on_70 = titles();
    EXPECT_TRUE(has(on_70, "Output Buffer Delay"));
    EXPECT_TRUE(has(on_70, "Output Buffer Delay Control"));
}

// Runs the same fixture on part 1, which brings neither device traits nor I/O standards, as the
// baseline against the full device.
class RptPinTablesBareDevice : public PIN_FIXTURE {
  protected:
    RptPinTablesBareDevice() : PIN_FIXTURE(1) {}
};

// No device traits, no I/O standards (slow-slew title), no termination column anywhere.
TEST_F(RptPinTablesBareDevice, WithoutTraitsOnlyTheUnconditionalColumnsRemain) {
    // None of the pins is placed, so the location columns stay out too.
    add_pad("in_a", CDB_ATOM_BIT_INPUT_PIN);
    add_pad("out_a", CDB_ATOM_BIT_OUTPUT_PIN);
    add_pad("bidir_a", CDB_ATOM_BIT_BIDIR_PIN);
    const TITLES head = {"Name", "Pin #", "I/O Bank"};
    // The closing group that the output and bidirectional tables share; the input table has only
    // its first title.
    const TITLES oe = {"Location assigned by", "Load", "Output Enable Source", "Output Enable Group"};
    EXPECT_EQ(row_of(*table(&RPT_COLLECTOR::collect_input_pins), 0),
              join({head,
                    {"Combinational Fan-Out", "Registered Fan-Out", "Global", "I/O Standard",
                     "Location assigned by", "Slow Slew Rate"}}));
    EXPECT_EQ(row_of(*table(&RPT_COLLECTOR::collect_output_pins), 0),
              join({head, {"Output Register", "Slow Slew Rate", "Open Drain", k_tri, "I/O Standard"}, oe}));
    EXPECT_EQ(row_of(*table(&RPT_COLLECTOR::collect_bidir_pins), 0),
              join({head,
                    {"Combinational Fan-Out", "Registered Fan-Out", "Global", "Output Register",
                     "Slow Slew Rate", "Open Drain", "I/O Standard"},
                    oe}));
}

TEST_F(RptPinTables, RowsAreSortedByNameAndAnExcludedPinAdmittedByPinModeOneGetsOne) {
    // Plain pins: a virtual pin is excluded.
    const auto pin = [&](const char* name) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_PIN, name);
        atom->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        return atom;
    };
    // Created out of order, so sorted names can't be mere creation order.
    for (const char* name : {"zeta", "alpha", "mid"})
        pin(name);
    CDB_ATOM_NODE* excluded = pin("virtual_kept");
    excluded->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    // The attribute at 1 lets this virtual pin back in; the next pin has the same bits without it
    // and must be dropped.
    cga_current_interface()->set_atom_attribute(excluded, CUT_ATOM_IO::ATTR_PIN_MODE, 1);
    pin("virtual_dropped")->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    add_pad("an_output", CDB_ATOM_BIT_OUTPUT_PIN);
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_input_pins);
    std::vector<std::string> names;
    for (size_t r = 1; r < t->get_number_of_rows(); ++r) {
        names.push_back(t->get_cell_string(r, 0));
        EXPECT_EQ(t->get_row(r).size(), t->get_row(0).size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "mid", "virtual_kept", "zeta"}));
}

TEST_F(RptPinTables, ADirectionWithoutPinsGivesTheTitleRowOnly) {
    add_pad("out_a", CDB_ATOM_BIT_OUTPUT_PIN);
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_bidir_pins)->get_number_of_rows(), 1u);
    EXPECT_EQ(table(&RPT_COLLECTOR::collect_input_pins)->get_number_of_rows(), 1u);
}

TEST_F(RptPinTables, LocationAssignedByTheUserOnThePinOrItsOutputName) {
    CDB_ATOM_NODE* on_atom = add_pad("by_atom", CDB_ATOM_BIT_OUTPUT_PIN);
    CDB_ATOM_NODE* on_output = add_pad("by_output", CDB_ATOM_BIT_OUTPUT_PIN);
    add_pad("by_fitter", CDB_ATOM_BIT_OUTPUT_PIN);
    assign(on_atom->get_instance_name(), HDB_LOCATION_OPTION::VARIABLE, "A1");
    // Set on the output's name, by_output~out, instead of the pin's, and it must count just the
    // same.
    assign(on_output->get_output_term(0)->get_instance_name(), HDB_LOCATION_OPTION::VARIABLE, "A2");
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_output_pins);
    // By name the rows are by_atom, by_fitter and by_output, so the pin without an assignment sits
    // in row 2.
    EXPECT_EQ(cell(*t, 1, "Location assigned by"), RDB_USER);
    EXPECT_EQ(cell(*t, 2, "Location assigned by"), RDB_FITTER);
    EXPECT_EQ(cell(*t, 3, "Location assigned by"), RDB_USER);
}

TEST_F(RptPinTables, PlacedPinsFillTheLocationColumnsAndUnplacedOnesGetNone) {
    add_pad("placed", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    // The placed pin makes the location columns exist, so this one must fill them with
    // placeholders.
    add_pad("unplaced", CDB_ATOM_BIT_OUTPUT_PIN);
    std::unique_ptr<RDB_TABLE_OBJECT> t = table(&RPT_COLLECTOR::collect_output_pins);
    // Site 98 is X7 Y1 N3; pad 3 is package pin B2 in bank 1.
    EXPECT_EQ(cell(*t, 1, "Pin #"), "B2");
    EXPECT_EQ(cell(*t, 1, "I/O Bank"), "2A");
    EXPECT_EQ(cell(*t, 1, "X coordinate"), "7");
    EXPECT_EQ(cell(*t, 1, "Y coordinate"), "1");
    EXPECT_EQ(cell(*t, 1, "Site"), "3");
    for (const std::string title : {"Pin #", "I/O Bank", "X coordinate", "Y coordinate", "Site"})
        EXPECT_EQ(cell(*t, 2, title), title == "Pin #" ? RDB_UNASSIGNED : RDB_NONE) << title;
}

TEST_F(RptPinTables, OnlyUnplacedPinsGiveNoLocationColumns) {
    add_pad("unplaced", CDB_ATOM_BIT_OUTPUT_PIN);
    // Has a location, but a virtual pin is excluded from the tables, so its coordinates must not
    // bring in columns.
    CDB_ATOM_NODE* excluded = add(CDB_ATOM_TYPE_PIN, "placed_virtual");
    excluded->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
    excluded->set_location(rpt_pin_fixture::k_pad_element, rpt_pin_fixture::k_first_pad_site + 3);
    std::vector<std::string> titles;
    // The helper is called directly to see its return value, the number of titles added, which a
    // finished table doesn't show.
    const int created = with_collector([&](RPT_COLLECTOR& c) {
        std::unique_ptr<CUT_ATOM_IO> io(CUT_ATOM_IO::create_util(nullptr, c.get_base_family(), false));
        return rpt_add_location_titles(c.get_atom_netlist(), titles, io.get());
    });
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(titles.empty());
    std::vector<std::string> row;
    // With 0 columns created the cell helper appends nothing either, so rows stay as wide as the
    // titles.
    EXPECT_EQ(rpt_add_location_cells(m_netlist.local_nodes().front(), row, 0), 0);
    EXPECT_TRUE(row.empty());
}

TEST_F(RptPinTables, APinOnAnElementWithoutCoordinatesLeavesTheColumnsToTheNextPin) {
    // Element 7 lists no location enumerations.
    add_pad("first", CDB_ATOM_BIT_OUTPUT_PIN)->set_location(7, rpt_pin_fixture::k_first_pad_site + 2);
    // Added second, so the three titles prove that the search went on past the pin without
    // coordinates.
    add_pad("second", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    std::vector<std::string> titles;
    const int created = with_collector([&](RPT_COLLECTOR& c) {
        std::unique_ptr<CUT_ATOM_IO> io(CUT_ATOM_IO::create_util(nullptr, c.get_base_family(), false));
        return rpt_add_location_titles(c.get_atom_netlist(), titles, io.get());
    });
    EXPECT_EQ(created, 3);
    EXPECT_EQ(titles, (std::vector<std::string>{"X coordinate", "Y coordinate", "Site"}));
}

TEST_F(RptPinTables, APinWithMoreCoordinatesThanTheFirstStops) {
    add_pad("first", CDB_ATOM_BIT_OUTPUT_PIN, 3);
    // Element 162 has four coordinates, the pad element three.
    add_pad("wider", CDB_ATOM_BIT_OUTPUT_PIN)->set_location(162, rpt_pin_fixture::k_first_pad_site + 1);
    // Empties the log, so that a matching line below can only come from this collection.
    msg_clear_debug_lines();
    // The wider pin needs 4 columns where 3 exist, so 4 <= 3 fails; its extra cell would otherwise
    // have no title.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table(&RPT_COLLECTOR::collect_output_pins)),
              "loc_enums.size() <= col_created");
    bool found = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        found =
            found || line.text == "Created: (3) columns, Found atom(wider~out) with requiring (4) columns";
    EXPECT_TRUE(found);
}

TEST_F(RptPinTables, ADescriptionWithoutTitleTextIsNamedByItsNumber) {
    // The only pin, so its four coordinates set the columns and the check against a narrower first
    // pin can't fail.
    add_pad("wide", CDB_ATOM_BIT_OUTPUT_PIN)->set_location(162, rpt_pin_fixture::k_first_pad_site + 1);
    const TITLES titles = row_of(*table(&RPT_COLLECTOR::collect_output_pins), 0);
    // Guards the iterator range below: three head titles plus four location titles make 7.
    ASSERT_GE(titles.size(), 7u);
    EXPECT_EQ(TITLES(titles.begin() + 3, titles.begin() + 7),
              (TITLES{"X coordinate", "Y coordinate", "Site", "DEV_LOCATION_ENUM(16)"}));
}

TEST_F(RptPinTables, OutputTableShowsTriPrimitiveThroughTheManager) {
    CDB_ATOM_NODE* pad = add_pad("out_a", CDB_ATOM_BIT_OUTPUT_PIN);
    // The register drives port 22 of the buffer that add_pad made; add_obuf only looks it up. The
    // two cells checked below are read with this connection in place.
    cdb_connect(add(CDB_ATOM_TYPE_FF, "oe_reg")->get_output_term(0), in(add_obuf(pad), 22));
    const RDB_TABLE_OBJECT* filed = collect_filed(RPT_PANEL_OUTPUT_PINS, RDB_OUTPUT_PIN_TABLE_NAME);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(cell(*filed, 1, k_tri), RDB_YES);
    EXPECT_EQ(cell(*filed, 1, "Output Enable Register"), RDB_YES);
}

TEST_F(RptPinTablesBareDevice, TablesWithoutACurrentDeviceStopAtThePadInformation) {
    add_pad("in_a", CDB_ATOM_BIT_INPUT_PIN);
    // Pins and collector are still there; only the device is gone, so the check on the pad
    // information is what stops each table.
    DMGR_UTILITY::destroy_device();
    with_collector([&](RPT_COLLECTOR& collector) {
        // The input table checks it as the other two do.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(delete collector.collect_input_pins()), "pad_info!=0");
        // The delete would free a table if the call returned one instead of stopping.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(delete collector.collect_output_pins()), "pad_info!=0");
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(delete collector.collect_bidir_pins()), "pad_info!=0");
        return 0;
    });
    // Puts back part 1, the fixture's own, so that the teardown and later tests find a current
    // device again.
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(1)));
}

}  // namespace rpt_pin_tables_test
