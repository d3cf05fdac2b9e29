// The pin-out file and the all-package-pins table on the parts of device KVS_POUT1: pads 0..5 on the
// I/O sites 95..100 (pad 0 a row I/O pad on pin A1, bank 0; pad 1 "SDM_IO10_CONF" on A2, bank 1; pads 2
// and 3 both on B1, only pad 2 with a bank; pad 4 a reference-voltage pad on B2; pad 5 a dedicated pad
// on C1), supply pins D1 (type 23), D2 "GND", F2 (type 24, a VID supply), the NC pin E1, the bank VREF
// pin E2 "VREFB3N0", the pin F1 with pin bool 2, a "DIB" pin and an exposed pad. Part 25 (family 50)
// migrates to part 26, which migrates to part 27 (part trait 9).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_pin_fixture.h"

namespace rpt_pinout_file_test {

using rpt_pin_fixture::cell;
using rpt_pin_fixture::PIN_FIXTURE;
using rpt_pin_fixture::row_of;

// Values of DEV_PART_ENUM kept as plain int and cast where a call needs the enum; the fixture
// classes below pass them down to choose the device of a test.
constexpr int k_part_f64 = 25;
constexpr int k_part_f96 = 26;
constexpr int k_part_hidden = 27;
constexpr int k_part_family_44 = 28;
constexpr int k_part_family_28 = 29;
// KVS_PIN12_F64 (family 50): twelve banks; pads bonded on banks 0, 2, 8 and 9; a transceiver user I/O pad
// on bank 3; three-volt pads (bool 169 defined) on banks 1, 4 and 10; bank 11's pad on no pin; supply pins
// B1 "VCCH_B1" on bank 0 and B2 "VCCH_B2" without a bank.
constexpr int k_part_twelve_banks = 730;

// A file that can't be opened gives an empty string, just as an empty file does, so a test that
// must tell the two apart asks std::filesystem::exists instead.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline is dropped from each line and a final newline adds no empty last entry: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a rule of 109 hyphens isn't found inside one of 157. A search with
// find() would accept it, which is why the layout tests rely on this helper.
bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : lines_of(text))
        if (l == line)
            return true;
    return false;
}

// Base of the tests on a device. It sends the pin-out file into the test's own folder, then offers
// two ways to the code under test: all_pins() runs the whole collector pass, while with_builder()
// gives a bare builder whose single steps a test calls by hand.
class RptPinoutFile : public PIN_FIXTURE {
  protected:
    explicit RptPinoutFile(int part = k_part_f64) : PIN_FIXTURE(part) {}

    // The base set-up comes first, because the steps after it use the folder, the facade and the
    // chip. The output directory is a setting shared by the whole process, so the old value is
    // saved before it is replaced.
    void SetUp() override {
        PIN_FIXTURE::SetUp();
        m_old_output = gen_get_project_output_directory();
        gen_set_project_output_directory(m_dir.string());
        chip()->set_device_name(dstr_get_user_string(static_cast<DEV_PART_ENUM>(m_facade->get_part())));
    }
    // Puts the shared output directory back before the base tears down, so that a later test
    // doesn't inherit this test's folder.
    void TearDown() override {
        gen_set_project_output_directory(m_old_output);
        PIN_FIXTURE::TearDown();
    }

    // Built from the test folder and not from the current output directory: a test that redirects
    // the output must form the path of the redirected file itself.
    std::string pin_out_path() const { return (m_dir / (m_facade->get_revision_name() + ".pin")).string(); }
    // Turns a pin name into the package's pin id. The result is unsigned for the builder's calls;
    // set_voltage_at_pin takes an int, hence the casts back at its callers.
    static unsigned pin(const std::string& name) {
        return static_cast<unsigned>(
            DMGR_UTILITY::get_current_device()->get_pkg_info()->get_pin_id_by_string(name));
    }
    // Runs one panel method of the collector, given as a member pointer. The raw result is taken
    // into a unique_ptr while the collector still exists, and a panel that isn't made comes back
    // as a null pointer.
    std::unique_ptr<RDB_OBJECT> collect(RDB_OBJECT* (RPT_COLLECTOR::*panel)()) {
        return with_collector([&](RPT_COLLECTOR& c) { return std::unique_ptr<RDB_OBJECT>((c.*panel)()); });
    }
    // A null panel stays null through release() and dynamic_cast, so tests can compare the result
    // with nullptr to learn that the collector made no table.
    std::unique_ptr<RDB_TABLE_OBJECT> all_pins() {
        std::unique_ptr<RDB_OBJECT> object = collect(&RPT_COLLECTOR::collect_all_package_pins);
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(object.release()));
    }
    // A builder of the test's collector; its file is open while the statement runs.
    template <class F>
    void with_builder(F f) {
        // The builder's table is owned here: the unique_ptr takes the pointer from get_table(),
        // stays alive while f runs and, being declared last, frees the table before the builder
        // and the device information go. A test may read b.get_table() inside f but must not
        // delete it or keep it afterwards.
        with_collector([&](RPT_COLLECTOR& collector) {
            RPT_DEVICE_INFO info;
            info.set_for_user_family(m_facade->get_internal_family());
            RPT_PINOUT_BUILDER builder(&collector, &info, m_facade);
            std::unique_ptr<RDB_TABLE_OBJECT> table(builder.get_table());
            f(builder);
        });
    }
    // The legend the builder writes for the part.
    std::string legend() {
        // Needs this order: open, write, close. The file is read after the close, so that the text
        // is complete.
        with_builder([&](RPT_PINOUT_BUILDER& b) {
            b.open_pin_out_file();
            b.write_pin_out_file_header_and_legend();
            b.close_pin_out_file();
        });
        return read_file(pin_out_path());
    }
    // The sample's signals: an input on pad 0, an output on pad 2, bank voltages and a supply voltage.
    void place_sample_pins() {
        // Pads 0 and 2 are the pins A1 and B1. Voltage 3 reads "1.8V" and voltage 6 reads "3.3V"
        // in the reports, so bank 0 shows as 1.8V and bank 1 as 3.3V in the expected rows.
        add_pad("in_a1", CDB_ATOM_BIT_INPUT_PIN, 0);
        add_pad("out_b1", CDB_ATOM_BIT_OUTPUT_PIN, 2);
        chip()->set_dev_voltage_at_iobank(0, static_cast<DEV_VOLTAGE_ENUM>(3));
        chip()->set_dev_voltage_at_iobank(1, static_cast<DEV_VOLTAGE_ENUM>(6));
        chip()->set_voltage_at_pin(static_cast<int>(pin("D1")), 3);
    }
    // Rows of the table by location: the cells under the titles given.
    std::vector<std::vector<std::string>> rows_at(const RDB_TABLE_OBJECT& table, const std::string& location,
                                                  const std::vector<std::string>& titles) {
        // Returns a list because a location can have several rows, as B1 has one for each of its
        // two pads; a location without a row gives an empty list. The search starts at row 1 since
        // row 0 holds the column titles, and the table's order is kept.
        std::vector<std::vector<std::string>> rows;
        for (size_t r = 1; r < table.get_number_of_rows(); ++r) {
            if (cell(table, r, RDB_PIN_LOCATION) != location)
                continue;
            std::vector<std::string> cells;
            for (const std::string& title : titles)
                cells.push_back(cell(table, r, title));
            rows.push_back(cells);
        }
        return rows;
    }

    // The output directory found by SetUp, which TearDown restores.
    std::string m_old_output;
};

// TEST_F builds its fixture with the default constructor, so a test can't pass a part number; a
// test on another part needs a small subclass that hands the number to the base.
class RptPinoutFileHidden : public RptPinoutFile {
  protected:
    RptPinoutFileHidden() : RptPinoutFile(k_part_hidden) {}
};
class RptPinoutFile44 : public RptPinoutFile {
  protected:
    RptPinoutFile44() : RptPinoutFile(k_part_family_44) {}
};
class RptPinoutFile28 : public RptPinoutFile {
  protected:
    RptPinoutFile28() : RptPinoutFile(k_part_family_28) {}
};
class RptPinoutFile12 : public RptPinoutFile {
  protected:
    RptPinoutFile12() : RptPinoutFile(k_part_twelve_banks) {}
};
class RptPinoutFileNoMigration : public RptPinoutFile {
  protected:
    RptPinoutFileNoMigration() : RptPinoutFile(22) {}
};
class RptPinoutFileNoMigration48 : public RptPinoutFile {
  protected:
    RptPinoutFileNoMigration48() : RptPinoutFile(23) {}
};
// KVS_PIN1_T64: family 28, no migration parts listed.
class RptPinoutFileChainOfItself : public RptPinoutFile {
  protected:
    RptPinoutFileChainOfItself() : RptPinoutFile(24) {}
};
// KVS_BANK1_M64: the configuration-only pin B2 on pad 4, a user I/O pad of bank 1.
class RptPinoutFileConfigurationPin : public RptPinoutFile {
  protected:
    RptPinoutFileConfigurationPin() : RptPinoutFile(467) {}
};

TEST_F(RptPinoutFile, GoldenFileOfThePackageSameInTwoRuns) {
    // The signals and voltages must be placed before the collector runs, since the golden file
    // shows them.
    place_sample_pins();
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    const std::string first = read_file(pin_out_path());
    const std::string golden = read_file(std::string(KV_PINS_TEST_DIR) + "/rpt_pinout_file_golden.pin");
    std::string expected = golden;
    const std::string placeholder = "@SECTION@";
    // The golden file carries a placeholder where the report prints the name of ns(), and its
    // first occurrence is filled in here. Without the placeholder, find() returns npos and
    // replace() throws, so a damaged golden file fails the test at this point.
    expected.replace(expected.find(placeholder), placeholder.size(), ns()->get_name());
    EXPECT_EQ(first, expected);
    // The second pass overwrites the first file. Equal text shows that nothing left by the first
    // pass, such as a counter or an old row, leaks into the next one.
    table = all_pins();
    EXPECT_EQ(read_file(pin_out_path()), first);

    EXPECT_EQ(table->get_footer(), std::string("Note: ") + RDB_PIN_DIRECTIONS_IN_USER_MODE_NOTICE);
    // Row 0 of a collected table is the title row, so the first pin is in row 1.
    EXPECT_EQ(row_of(*table, 0),
              (std::vector<std::string>{RDB_PIN_LOCATION, RDB_PIN_PAD_ID, RDB_PIN_IO_BANK, RDB_PIN_NAME_USAGE,
                                        RDB_PIN_DIRECTION, RDB_PIN_IO_STANDARD, RDB_PIN_VOLTAGE,
                                        RDB_PIN_LOCATION_TYPE, RDB_PIN_USER_ASSIGNMENT, RDB_PIN_BUS_HOLD}));
    // Twelve pins, B1 with two pads, no row for DIB1, then the exposed pad.
    ASSERT_EQ(table->get_number_of_rows(), 14u);
    // The count is the title row, eleven pins with rows, one more row for the second pad of B1 and
    // the exposed pad: 1 + 11 + 1 + 1 = 14. The exposed pad is therefore last, at index 13.
    EXPECT_EQ(row_of(*table, 13),
              (std::vector<std::string>{"EPAD", "", "", "GND", "", "", "", "--", "", "--"}));
    const std::vector<std::string> titles = {RDB_PIN_NAME_USAGE, RDB_PIN_IO_BANK,       RDB_PIN_DIRECTION,
                                             RDB_PIN_VOLTAGE,    RDB_PIN_LOCATION_TYPE, RDB_PIN_BUS_HOLD};
    using ROWS = std::vector<std::vector<std::string>>;
    // Banks count from 0 in the chip and from 1 in the report: bank 1 shows as "2A" and its
    // voltage 6 as "3.3V". A pin without a signal still shows its bank's voltage here.
    EXPECT_EQ(rows_at(*table, "A2", titles), (ROWS{{"SDM_IO10_CONF", "2A", "", "3.3V", "--", "No"}}));
    // The second pad keeps the first pad's bank; pad bool 121 gives the weak pull-up location type.
    EXPECT_EQ(rows_at(*table, "B1", titles), (ROWS{{"out_b1", "2A", "output", "3.3V", "Column I/O", "No"},
                                                   {"GND+", "2A", "", "", "Weak Pull Up", "No"}}));
    EXPECT_EQ(rows_at(*table, "B2", titles), (ROWS{{"GND", "", "gnd", "", "--", "--"}}));
    EXPECT_EQ(rows_at(*table, "F1", titles), (ROWS{{"^DEDCLK", "1A", "", "", "--", "--"}}));
    // For a VID supply the voltage cell holds the word "VID" in place of a number, and the bank
    // cell reads "--" because the pin belongs to no bank.
    EXPECT_EQ(rows_at(*table, "F2", titles), (ROWS{{"VCCT_GXB", "--", "power", "VID", "--", "--"}}));
    EXPECT_EQ(rows_at(*table, "DIB1", titles), ROWS{});
}

TEST_F(RptPinoutFile, APinAtomThatIsNoPadUsesItsPad) {
    // Made with add() as a PIN atom, not as an IO_PAD atom like those of add_pad(). Its place at
    // the first pad site is what ties it to pad 0 and so to pin A1.
    CDB_ATOM_NODE* plain = add(CDB_ATOM_TYPE_PIN, "plain_a1");
    plain->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    plain->set_location(rpt_pin_fixture::k_pad_element, rpt_pin_fixture::k_first_pad_site);
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    const std::vector<std::vector<std::string>> rows =
        rows_at(*table, "A1", {RDB_PIN_NAME_USAGE, RDB_PIN_DIRECTION});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"plain_a1", "input"}));
    EXPECT_NE(read_file(pin_out_path()).find("plain_a1"), std::string::npos);
}

TEST_F(RptPinoutFile, ALocationOnThePinOrOnItsOutputNameIsTheUsers) {
    // All three signals sit on pads, but only two get a location assignment, so the third shows
    // that a placed pin without one reads "N".
    CDB_ATOM_NODE* by_atom = add_pad("by_atom", CDB_ATOM_BIT_INPUT_PIN, 0);
    CDB_ATOM_NODE* by_output = add_pad("by_output", CDB_ATOM_BIT_OUTPUT_PIN, 1);
    add_pad("by_fitter", CDB_ATOM_BIT_OUTPUT_PIN, 5);
    assign(by_atom->get_instance_name(), HDB_LOCATION_OPTION::VARIABLE, "A1");
    // This assignment names the output term and not the atom. It must count as the user's choice
    // too, or an output assigned by its signal name would be reported as placed by the fitter.
    assign(by_output->get_output_term(0)->get_instance_name(), HDB_LOCATION_OPTION::VARIABLE, "A2");
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    using ROWS = std::vector<std::vector<std::string>>;
    const std::vector<std::string> titles = {RDB_PIN_NAME_USAGE, RDB_PIN_USER_ASSIGNMENT};
    EXPECT_EQ(rows_at(*table, "A1", titles), (ROWS{{"by_atom", "Y"}}));
    EXPECT_EQ(rows_at(*table, "A2", titles), (ROWS{{"by_output", "Y"}}));
    EXPECT_EQ(rows_at(*table, "C1", titles), (ROWS{{"by_fitter", "N"}}));
}

TEST_F(RptPinoutFile, TheSeparatorWidensBy32ForMigrationAnd16ForPackageDelay) {
    place_sample_pins();
    CDB_ATOM_NODE* in_a1 = nullptr;
    // place_sample_pins() returns no atoms, so the input is looked up by its path in the netlist;
    // the assertion after the loop guards the later use of the pointer.
    for (auto it = m_netlist.begin_node_list(); it != m_netlist.end_node_list(); ++it)
        if ((*it)->get_hpath() == "in_a1")
            in_a1 = *it;
    ASSERT_NE(in_a1, nullptr);
    struct LAYOUT {
        bool migration;
        bool package_delay;
        size_t hyphens;
    };
    // The package delay, once assigned, stays; the migration list is emptied for the last layout.
    assign(ns(), 374, "63");
    chip()->set_dev_mig_base_pin_sameframe(true);
    // The widths add up from the plain 109: 109 + 32 = 141 with migration, 141 + 16 = 157 with
    // both, 109 + 16 = 125 with package delay alone. The order matters: layouts without package
    // delay have to come before the third, which makes the lasting assignment.
    const LAYOUT layouts[] = {{false, false, 109}, {true, false, 141}, {true, true, 157}, {false, true, 125}};
    for (const LAYOUT& layout : layouts) {
        SCOPED_TRACE(testing::Message()
                     << "migration " << layout.migration << ", package delay " << layout.package_delay);
        chip()->set_dev_mig_targeted_device(layout.migration ? std::set<std::string>{"KVS_POUT1_F96"}
                                                             : std::set<std::string>{});
        // True for the third layout only. The fourth also expects the delay column but relies on
        // the assignment made here, so the pin isn't assigned twice.
        if (layout.package_delay && layout.migration)
            assign(in_a1->get_instance_name(), 317, "ON");
        std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
        ASSERT_NE(table, nullptr);
        // find_col_index() gives a negative value for a column that isn't in the table, so both
        // optional columns are checked for presence and for absence.
        EXPECT_EQ(table->find_col_index(RDB_PIN_MIGRATION_LOCATION) >= 0, layout.migration);
        EXPECT_EQ(table->find_col_index(RDB_PIN_PACKAGE_DELAY) >= 0, layout.package_delay);
        const std::string text = read_file(pin_out_path());
        EXPECT_TRUE(has_line(text, std::string(layout.hyphens, '-')));
        // A rule of another width in the same file would mean that one part of the report missed
        // the widening, so the three other widths must be absent.
        for (size_t other : {109u, 125u, 141u, 157u}) {
            if (other != layout.hyphens) {
                EXPECT_FALSE(has_line(text, std::string(other, '-'))) << other;
            }
        }
    }
}

TEST_F(RptPinoutFile, MigrationAndPackageDelayColumnsWidenTheLines) {
    place_sample_pins();
    // A first pass with neither option gives the 109-hyphen rule, the base against which the wider
    // rule further down is to be read.
    all_pins();
    const std::vector<std::string> plain = lines_of(read_file(pin_out_path()));
    EXPECT_TRUE(has_line(read_file(pin_out_path()), std::string(109, '-')));

    assign(ns(), 374, "63");
    chip()->set_dev_mig_targeted_device({"KVS_POUT1_F96"});
    chip()->set_dev_mig_base_pin_sameframe(true);
    CDB_ATOM_NODE* in_a1 = nullptr;
    for (auto it = m_netlist.begin_node_list(); it != m_netlist.end_node_list(); ++it)
        if ((*it)->get_hpath() == "in_a1")
            in_a1 = *it;
    ASSERT_NE(in_a1, nullptr);
    assign(in_a1->get_instance_name(), 317, "ON");
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    const std::string text = read_file(pin_out_path());
    EXPECT_TRUE(has_line(text, std::string(157, '-')));
    EXPECT_TRUE(has_line(text, "Device Migration List: \"KVS_POUT1_F96\""));
    // The migration location stands in brackets after the pin's own location and the delay closes
    // the line. The empty I/O standard keeps its full width, so the columns after it stay aligned.
    EXPECT_TRUE(has_line(
        text,
        "in_a1                        : A1        (      M_A1          ) : input  :                   "
        ": 1.8V    : 1A        : N               : 35ps         "));
    // Row 1 is pin A1, the first row under the titles.
    EXPECT_EQ(cell(*table, 1, RDB_PIN_MIGRATION_LOCATION), "M_A1");
    EXPECT_EQ(cell(*table, 1, RDB_PIN_PACKAGE_DELAY), "35ps");
}

TEST_F(RptPinoutFile, FileNameCellIsTheProgrammingIoMatch) {
    // The programming I/O name is cut out of the longer text: "SDM_IO10_CONF" gives "SDM_IO10",
    // and "x / HPS_IOA_3 / RESERVED" gives "HPS_IOA_3". A text without a match comes back whole,
    // such as "sdm_io1", which shows that case counts, or "GPIO_3".
    const std::pair<const char*, const char*> cases[] = {
        {"SDM_IO10", "SDM_IO10"},   {"SDM_IO10_CONF", "SDM_IO10"}, {"x / HPS_IOA_3 / RESERVED", "HPS_IOA_3"},
        {"HPS_IOB12", "HPS_IOB12"}, {"HPS_IO|_7", "HPS_IO|_7"},    {"SDM_IO", "SDM_IO"},
        {"sdm_io1", "sdm_io1"},     {"GPIO_3", "GPIO_3"},
    };
    for (const auto& [name, file_name] : cases)
        EXPECT_EQ(RPT_PINOUT_BUILDER::get_file_name_text(name), file_name) << name;

    // A long name shifts the line; the table keeps the whole text.
    const std::string long_name = "an_input_pin_whose_name_is_long / HPS_IOA_3";
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.open_pin_out_file();
        RPT_PINOUT_ROW row;
        row.name = "a_pin_name_of_thirty_characters";
        row.location = "A1";
        // The second argument says whether the row also goes to the file. The expected text holds
        // only the line of this call, while the table receives the rows of both calls.
        b.write_pin_row(row, true);
        row.name = long_name;
        b.write_pin_row(row, false);
        // A table taken straight from the builder has no title row yet, so rows count from 0 and
        // the second call's row is row 1. Column 3 is the name.
        EXPECT_EQ(b.get_table()->get_cell_string(1, 3), long_name);
        b.close_pin_out_file();
    });
    EXPECT_EQ(read_file(pin_out_path()),
              "a_pin_name_of_thirty_characters : A1        :        :                   :         :          "
              " :      "
              "          \n");
}

TEST_F(RptPinoutFile, AnNcRowWithPowerInformationIsAnInternalError) {
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        RPT_PINOUT_ROW row;
        row.name = "NC";
        row.location = "E1";
        // An NC row with nothing but its name and location is accepted; it is the first of the
        // three rows counted at the end.
        b.write_pin_row(row, false);
        row.voltage = "1.8V";
        // Clears what earlier calls left, so that the two lines counted below come from the
        // failing call alone.
        msg_clear_debug_lines();
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.write_pin_row(row, false)), "NC pin reporting problem found.");
        ASSERT_EQ(msg_debug_lines().size(), 2u);
        EXPECT_EQ(msg_debug_lines()[0].text, "Pin:E1 is NC and has direction: iostd: voltage:1.8V iobank:");
        // A user assignment excuses the same row: the voltage is still set, yet the call passes.
        row.user_assignment = "Y";
        b.write_pin_row(row, false);
        TK_INI_SCOPE ini;
        ini.set("rpt_disable_nc_pin_checking", "on");
        // With the assignment cleared, the ini setting is the only thing that lets the row pass.
        row.user_assignment.clear();
        b.write_pin_row(row, false);
        // Four calls were made and the failing one added nothing, which leaves the plain row, the
        // user-assigned row and the row written with the check disabled: 3.
        EXPECT_EQ(b.get_table()->get_number_of_rows(), 3u);
    });
}

TEST_F(RptPinoutFileConfigurationPin, AnNcConfigurationPinRowCarriesNoPowerInformation) {
    // Gives the pin's bank a voltage, so the empty cells below prove that it was left out for an
    // NC pin and not merely unset. Were it kept, the row would raise the internal error of the NC
    // check.
    chip()->set_dev_voltage_at_iobank(1, static_cast<DEV_VOLTAGE_ENUM>(3));
    TK_INI_SCOPE ini;
    ini.set("rpt_test-oct-config_usage", "NC");
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> titles = {RDB_PIN_NAME_USAGE, RDB_PIN_DIRECTION, RDB_PIN_IO_STANDARD,
                                             RDB_PIN_VOLTAGE, RDB_PIN_IO_BANK};
    EXPECT_EQ(rows_at(*table, "B2", titles), (std::vector<std::vector<std::string>>{{"NC", "", "", "", ""}}));
    EXPECT_NE(read_file(pin_out_path()).find("NC "), std::string::npos);
}

TEST_F(RptPinoutFile, LegendOfFamily50) {
    // Taken before bank 0 gets its voltage, because one check below needs a legend in which the
    // 1.8V line is missing.
    const std::string text = legend();
    const char* const present[] = {
        " -- VCCPGM        : Dedicated power pin for configuration, which MUST be connected to 1.2V, 1.5V or "
        "1,8V "
        "depending on the requirements of the configuration device.",
        " -- VCC           : Dedicated power pin, which MUST be connected to VCC  (1.2V).",
        " --                  Bank 1A:       1.8V",
        " --                  Bank 2A:       UNKNOWN",
        " -- RREF          : External reference resistor for the transceiver, MUST be connected to",
        " -- GND*          : Unused  I/O  pin. Connect each pin marked GND* directly to GND",
        " -- TVL_GND*:       Unused TVL Receiver or dedicated reference clock pin. This pin",
        " --                 must be connected to TVL_GND through a 10k Ohm resistor.",
        " -- Copyright (C) Korvane Systems. All rights reserved.",
    };
    // From here on Bank 1A reads 1.8V, while bank 1 stays without a voltage and so gives the
    // UNKNOWN line for Bank 2A.
    chip()->set_dev_voltage_at_iobank(0, static_cast<DEV_VOLTAGE_ENUM>(3));
    const std::string with_voltage = legend();
    for (const char* line : present)
        EXPECT_TRUE(has_line(with_voltage, line)) << line;
    EXPECT_FALSE(has_line(text, " --                  Bank 1A:       1.8V"));
    EXPECT_FALSE(has_line(text, " -- NON_MIGRATABLE: This pin cannot be migrated."));
    EXPECT_FALSE(has_line(text,
                          " -- TVL_1KGND*    : Unused TVP Receiver pin or unused TVE/TVP dedicated reference "
                          "clock pin. This pin"));
    // Step 8 ends with the rule and an empty line.
    EXPECT_EQ(text.substr(text.size() - 84), " " + std::string(81, '-') + "\n\n");
}

TEST_F(RptPinoutFile44, LegendOfFamily44NamesBothBankSupplies) {
    // Bank 1 is VCCIO2 in the legend and voltage 4 reads "2.5V". Bank 0 gets no voltage and leaves
    // the brackets of VCCIO1 empty, where family 50 prints UNKNOWN.
    chip()->set_dev_voltage_at_iobank(1, static_cast<DEV_VOLTAGE_ENUM>(4));
    const std::string text = legend();
    EXPECT_TRUE(
        has_line(text, " -- VCCIO1        : Dedicated power pin, which MUST be connected to VCC  ()."));
    EXPECT_TRUE(
        has_line(text, " -- VCCIO2        : Dedicated power pin, which MUST be connected to VCC  (2.5V)."));
    // The general VCCIO entry must be absent, since this family has one entry for each of its two
    // banks instead.
    EXPECT_FALSE(has_line(
        text, " -- VCCIO         : Dedicated power pin, which MUST be connected to specific voltage"));
}

TEST_F(RptPinoutFile28, LegendOfFamily28AndGroundedSupplies) {
    const std::string text = legend();
    EXPECT_TRUE(has_line(text,
                         " -- TVL_1KGND*    : Unused TVP/TVR Receiver pin or unused TVE/TVP/TVR dedicated "
                         "reference clock pin. This pin"));
    EXPECT_TRUE(has_line(text, " --                 must be connected to GND through a 1K ohm resistor."));

    // A type-23 supply at voltage 1: "GND" and "gnd" here (family 50 keeps its name, below); an automatic
    // one: the two voltages of the type.
    chip()->set_voltage_at_pin(static_cast<int>(pin("D1")), 1);
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.add_power_pin_row(pin("D1"), false);
        // Voltage 98 is the automatic one. The builder reads the chip's voltage at each call, so
        // the same pin can give a grounded row 0 and an automatic row 1 in one table.
        chip()->set_voltage_at_pin(static_cast<int>(pin("D1")), 98);
        b.add_power_pin_row(pin("D1"), false);
        const RDB_TABLE_OBJECT& t = *b.get_table();
        EXPECT_EQ(row_of(t, 0)[3], "GND");
        EXPECT_EQ(row_of(t, 0)[4], "gnd");
        EXPECT_EQ(row_of(t, 0)[6], "");
        EXPECT_EQ(row_of(t, 1)[3], "VCCIO1");
        EXPECT_EQ(row_of(t, 1)[6], "1.8V/3.0V");
        // A VID supply reads "VID" whatever its voltage; without a type an automatic one is an internal
        // error.
        chip()->set_voltage_at_pin(static_cast<int>(pin("F2")), 98);
        b.add_power_pin_row(pin("F2"), false);
        EXPECT_EQ(row_of(t, 2)[6], "VID");
        // D2 has no supply type from which a pair of voltages could be taken, so an automatic
        // voltage can't be put into words and the builder stops.
        chip()->set_voltage_at_pin(static_cast<int>(pin("D2")), 98);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.add_power_pin_row(pin("D2"), false)),
                  "Auto voltage on a non-power pin type");
    });
}

TEST_F(RptPinoutFile12, LegendOfTwelveBanks) {
    chip()->set_dev_voltage_at_iobank(0, static_cast<DEV_VOLTAGE_ENUM>(3));
    for (int bank : {1, 10})
        chip()->set_dev_voltage_at_iobank(bank, static_cast<DEV_VOLTAGE_ENUM>(41));
    // Bank 4 has three-volt pads but stands at voltage 3, and so gets no line under VCCIO3V,
    // unlike banks 1 and 10 at voltage 41. Bank 11, whose pad is on no pin, and bank 3, the
    // transceiver bank, are missing from the expected list as well.
    chip()->set_dev_voltage_at_iobank(4, static_cast<DEV_VOLTAGE_ENUM>(3));
    const std::vector<std::string> lines = lines_of(legend());
    // This line stands directly before the bank list and serves as the anchor. The list runs from
    // the next line to the first one that starts with neither a bank entry nor VCCIO3V, so an
    // extra or missing bank changes the compared range.
    const auto first = std::find(lines.begin(), lines.end(), " --                 of its bank.");
    ASSERT_NE(first, lines.end());
    const auto last = std::find_if(first + 1, lines.end(), [](const std::string& line) {
        return line.rfind(" --                  Bank ", 0) != 0 && line.rfind(" -- VCCIO3V ", 0) != 0;
    });
    // Asked from the same lookup as the report, so the test checks where the text of voltage 41
    // appears and not how it is worded.
    const std::string three_volt = dstr_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(41));
    // The bonded plain banks, the bank separator narrowing from bank 9 on, then the three-volt banks at
    // voltage 41, still narrow.
    EXPECT_EQ(std::vector<std::string>(first + 1, last),
              (std::vector<std::string>{
                  " --                  Bank 1A:       1.8V",
                  " --                  Bank 3C:       UNKNOWN",
                  " --                  Bank 9A:       UNKNOWN",
                  " --                  Bank 10A:  UNKNOWN",
                  " -- VCCIO3V         : Dedicated power pin, which MUST be powered on.",
                  " --                  Bank 2A:  " + three_volt,
                  " --                  Bank 11A:  " + three_volt,
              }));
    // A transceiver user I/O pad gives the three-line GND* entry.
    const auto gnd_star =
        std::find(lines.begin(), lines.end(),
                  " -- GND*          : Unused  I/O  pin.   For transceiver I/O banks, connect "
                  "each pin marked GND*");
    ASSERT_NE(gnd_star, lines.end());
    // Keeps the two reads below inside the list when the entry stands near its end.
    ASSERT_LT(gnd_star + 2, lines.end());
    EXPECT_EQ(gnd_star[1],
              " --                  either individually through a 10k Ohm resistor to GND or tie all pins");
    EXPECT_EQ(gnd_star[2],
              " --                  together and connect through a single 10k Ohm resistor to GND.");
}

TEST_F(RptPinoutFile12, AVcchSupplyReadsItsOwnVoltageOnlyOnABankAt30Or35) {
    struct CASE {
        int bank_voltage;
        const char* b1;  // on bank 0
    };
    const std::string own = dstr_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(4));
    for (const char* name : {"B1", "B2"})
        chip()->set_voltage_at_pin(static_cast<int>(pin(name)), 4);
    // B1 is on bank 0: with the bank at 30 or 35 it shows its own voltage 4, and with the bank at
    // 3 it falls back to the pair of its type, "1.2V/1.5V". B2 has the same voltage of its own but
    // no bank to look at, so it shows the pair in all three cases.
    for (const CASE& c : {CASE{30, own.c_str()}, CASE{35, own.c_str()}, CASE{3, "1.2V/1.5V"}}) {
        SCOPED_TRACE(c.bank_voltage);
        chip()->set_dev_voltage_at_iobank(0, static_cast<DEV_VOLTAGE_ENUM>(c.bank_voltage));
        with_builder([&](RPT_PINOUT_BUILDER& b) {
            b.add_power_pin_row(pin("B1"), false);
            b.add_power_pin_row(pin("B2"), false);
            const RDB_TABLE_OBJECT& t = *b.get_table();
            EXPECT_EQ(row_of(t, 0)[3], "VCCH_B1");
            EXPECT_EQ(row_of(t, 0)[6], c.b1);
            EXPECT_EQ(row_of(t, 1)[6], "1.2V/1.5V");
        });
    }
}

TEST_F(RptPinoutFile, PowerRowOfAGroundedSupplyOnFamily50) {
    // The same voltage 1 as in the family 28 test, with the opposite result: here the pin keeps
    // its name and the voltage cell reads "GND", while there the name becomes "GND" and the
    // voltage cell is empty.
    chip()->set_voltage_at_pin(static_cast<int>(pin("D1")), 1);
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.add_power_pin_row(pin("D1"), false);
        const std::vector<std::string> row = row_of(*b.get_table(), 0);
        EXPECT_EQ(row[3], "VCCIO1");
        EXPECT_EQ(row[4], "gnd");
        EXPECT_EQ(row[6], "GND");
    });
}

TEST(RptPinoutNames, VrefBankSuffix) {
    // The suffix goes only when the whole name is VREFB, optional digits, N and optional digits:
    // "VREFB12N" and "VREFBN3" both lose it. A letter before or after the pattern, another bank
    // letter or a missing N leaves the name as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"VREFB3N0", "VREFB3"},     {"VREFB12N", "VREFB12"}, {"VREFBN3", "VREFB"},
        {"VREFB3N0X", "VREFB3N0X"}, {"VREFB3", "VREFB3"},    {"VREFA3N0", "VREFA3N0"},
        {"XVREFB3N0", "XVREFB3N0"},
    };
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(rpt_strip_vref_bank_suffix(name), stripped) << name;
}

TEST_F(RptPinoutFile, ReservedOutputsByTheirDriver) {
    CDB_ATOM_NODE* out = add_pad("out_b1", CDB_ATOM_BIT_OUTPUT_PIN, 2);
    // Pin mode 2 makes the output count as reserved; the word added to its name then depends on
    // what drives the buffer's data input.
    cga_current_interface()->set_atom_attribute(out, CUT_ATOM_IO::ATTR_PIN_MODE, 2);
    CDB_ATOM_ITERM* data = CUT_ATOM_IO::get_output_buffer(out, nullptr)
                               ->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9));
    // Each call uses a new builder, so row 0 is always the row just written. The atom is put on
    // pad 2 by hand because no collector pass fills in the pads here.
    const auto usage = [&]() {
        std::string name;
        with_builder([&](RPT_PINOUT_BUILDER& b) {
            b.set_pad_atom(2, out);
            b.add_io_pin_rows(pin("B1"), false);
            name = b.get_table()->get_cell_string(0, 3);
        });
        return name;
    };
    EXPECT_EQ(usage(), "out_b1 / RESERVED");
    // A reserved output tied to ground gets no addition at all, unlike one without a driver, which
    // reads "RESERVED".
    data->tie_to_gnd();
    EXPECT_EQ(usage(), "out_b1");
    data->tie_to_vcc();
    EXPECT_EQ(usage(), "out_b1 / RESERVED_OUTPUT_DRIVEN_HIGH");
    // The data input is still tied to VCC at this point, so the result shows that open drain takes
    // precedence over "driven high".
    cga_current_interface()->set_atom_attribute(CUT_ATOM_IO::get_output_buffer(out, nullptr),
                                                CUT_ATOM_IO::ATTR_OPEN_DRAIN, 1);
    EXPECT_EQ(usage(), "out_b1 / RESERVED_OUTPUT_OPEN_DRAIN");

    // An atom without a direction bit.
    CDB_ATOM_NODE* none = add(CDB_ATOM_TYPE_IO_PAD, "none");
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        // The atom has neither the input nor the output bit. It is handed to the builder directly,
        // so that the direction lookup can be tested without a full pass.
        b.set_pad_atom(0, none);
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.get_pad_direction_text(0)), "Unknown pin direction");
    });
}

TEST_F(RptPinoutFile, SkippedFileIsRemovedAndTheTableStaysComplete) {
    {
        // The stream lives in its own block, so the old text is on disk and the file closed before
        // the collector runs.
        std::ofstream old(pin_out_path());
        old << "previous pin-out\n";
    }
    m_facade->set_skip_pin_out_file(true);
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    // Skipping the file must also delete the old one, or a report of an earlier state would pass
    // for the current one.
    EXPECT_FALSE(std::filesystem::exists(pin_out_path()));
    EXPECT_EQ(table->get_number_of_rows(), 14u);
    // Switched back on, so that in the next step the missing folder is the only thing that keeps
    // the file from being written.
    m_facade->set_skip_pin_out_file(false);

    // An unopenable place: the table is still returned.
    gen_set_project_output_directory((m_dir / "missing").string());
    table = all_pins();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 14u);
}

TEST_F(RptPinoutFile, ALinkAtThePathIsNeitherFollowedNorReplaced) {
    const std::filesystem::path victim = m_dir / "victim.txt";
    std::ofstream(victim) << "precious data\n";
    // The link leads to a file with content. An ordinary open for writing would follow it and
    // truncate that file, so both the target's text and the link itself are checked afterwards.
    std::filesystem::create_symlink(victim, pin_out_path());
    place_sample_pins();
    // The table doesn't depend on the file: it is returned even though nothing could be written at
    // the path.
    ASSERT_NE(all_pins(), nullptr);
    EXPECT_EQ(read_file(victim.string()), "precious data\n");
    EXPECT_TRUE(std::filesystem::is_symlink(pin_out_path()));
}

TEST_F(RptPinoutFile, AWritePassThatStopsLeavesThePreviousFileAndNoTemporaryFile) {
    std::ofstream(pin_out_path()) << "previous pin-out\n";
    CDB_ATOM_NODE* odd = add(CDB_ATOM_TYPE_IO_PAD, "no_direction");
    // Placed on the site of pad 0 but without a direction bit, so the pass stops with an internal
    // error when it needs the direction for pin A1.
    odd->set_location(rpt_pin_fixture::k_pad_element, rpt_pin_fixture::k_first_pad_site);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(all_pins()), "Unknown pin direction");
    EXPECT_EQ(read_file(pin_out_path()), "previous pin-out\n");
    // An interrupted pass must clean up after itself: the old report stays whole, and no
    // half-written .tmp file may be left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(RptPinoutFile, AFileThatCannotBeWrittenIsNamedInAWarning) {
    struct CASE {
        const char* what;
        // A std::function, because one of the cases captures the revision name, which a plain
        // function pointer couldn't hold.
        std::function<std::string(const std::filesystem::path&)> folder;  // made in the test folder
        std::string reason;
    };
    const std::string revision = m_facade->get_revision_name();
    // The reason for /proc depends on who runs the test. User 0 passes the check for a writable
    // folder and fails only when the file is made; other users are stopped by the check itself.
    const CASE cases[] = {
        {"missing folder", [](const std::filesystem::path& dir) { return (dir / "no" / "such").string(); },
         "its folder does not exist"},
        {"the pin-out path is a folder",
         [&](const std::filesystem::path& dir) {
             // Makes a folder with the exact name of the pin-out file, so the path exists but
             // can't be opened as a file.
             std::filesystem::create_directories(dir / "taken" / (revision + ".pin"));
             return (dir / "taken").string();
         },
         "it is a folder"},
        // A folder that is there but whose file system makes no files.
        {"/proc", [](const std::filesystem::path&) { return std::string("/proc"); },
         ::geteuid() == 0 ? "its folder takes no new files" : "its folder is not writable"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.folder(m_dir);
        gen_set_project_output_directory(folder);
        // Set up after the folder is ready and directly before the pass, so the messages it holds
        // are those of the pass.
        TK_MESSAGES messages;
        std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_number_of_rows(), 14u);
        const std::vector<MSG_RECORD> posted = messages.all();
        // Exactly one message: the failure is reported once, and as a warning, since the table is
        // still delivered in full. The assertion also guards the reads of posted[0] below.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, 21636u);
        EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
        EXPECT_EQ(posted[0].text,
                  "File " + folder + "/" + revision + ".pin could not be written: " + c.reason);
    }
}

TEST_F(RptPinoutFile, PinoutPanelPointsAtTheFile) {
    // Without routing information the collector gives none.
    EXPECT_EQ(collect(&RPT_COLLECTOR::collect_pinout_file), nullptr);
}

TEST_F(RptPinoutFileHidden, HiddenPartGivesNeitherPanelUnlessTheIniAsks) {
    {
        std::ofstream old(pin_out_path());
        old << "previous pin-out\n";
    }
    // A hidden part gives no table and leaves the file at the path untouched, unlike the skip
    // setting, which removes it.
    EXPECT_EQ(all_pins(), nullptr);
    EXPECT_EQ(read_file(pin_out_path()), "previous pin-out\n");
    TK_INI_SCOPE ini;
    // The ini setting overrides the hiding: the table is made and the old text replaced.
    ini.set("rpt_dump_pin_file", "on");
    EXPECT_NE(all_pins(), nullptr);
    EXPECT_NE(read_file(pin_out_path()), "previous pin-out\n");

    // A part whose chain holds a hidden part.
    const DEV_PART_MANAGER parts;
    // Part 26 isn't hidden by itself but migrates to part 27, which is, so its chain hides it. The
    // chain of part 28 holds no hidden part, and without a chain only the part itself counts, so
    // part 26 then isn't hidden.
    const DEV_MIGRATION_INFO chain_26(*parts.find(static_cast<DEV_PART_ENUM>(k_part_f96)));
    const DEV_MIGRATION_INFO chain_28(*parts.find(static_cast<DEV_PART_ENUM>(k_part_family_44)));
    EXPECT_TRUE(rpt_pin_out_is_hidden(static_cast<DEV_PART_ENUM>(k_part_f96), &chain_26));
    EXPECT_FALSE(rpt_pin_out_is_hidden(static_cast<DEV_PART_ENUM>(k_part_family_44), &chain_28));
    EXPECT_FALSE(rpt_pin_out_is_hidden(static_cast<DEV_PART_ENUM>(k_part_f96), nullptr));
}

TEST_F(RptPinoutFileNoMigration, Family50WithoutMigrationHasNoTable) {
    // Part 22 has no migration information. Family 50 ends quietly here, with neither a table nor
    // a file, where family 48 raises an internal error.
    EXPECT_EQ(all_pins(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(pin_out_path()));
}

TEST_F(RptPinoutFileChainOfItself, APartWithoutMigrationPartsIsItsOwnChain) {
    const DEV_MIGRATION_INFO* migration = DMGR_UTILITY::get_current_device()->get_migration_info();
    ASSERT_NE(migration, nullptr);
    // With no migration parts listed, the chain isn't empty but holds the part itself, and that is
    // enough for the table and the file to be made.
    EXPECT_EQ(migration->get_part_enum_list_in_migration_chain(),
              std::vector<DEV_PART_ENUM>{static_cast<DEV_PART_ENUM>(24)});
    std::unique_ptr<RDB_TABLE_OBJECT> table = all_pins();
    ASSERT_NE(table, nullptr);
    // More than the title row, so at least one pin was reported.
    EXPECT_GT(table->get_number_of_rows(), 1u);
    EXPECT_TRUE(std::filesystem::exists(pin_out_path()));
}

TEST_F(RptPinoutFileNoMigration48, Family48WithoutMigrationIsAnInternalError) {
    // The text is the failed condition itself: for this family the pass requires migration
    // information and doesn't go on without it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(all_pins()), "migr_info != NULL");
}

}  // namespace rpt_pinout_file_test
