// The pin-out builder on the parts of device KVS_PIN1 (family 50, 48 and 28): pad n sits on package pin
// "P<n+1>" (pad 0 a user I/O pad with location-type data; pads 1-3 on configuration-only pins; 4-8
// dedicated pads; 9-12 and 16-22 transceiver pads; 13-15 plain pads), and the supply pins S1..S8 carry
// the usages "VCCR_TVL_L", "VCCR_TVL_R" (type 23), "VCCT_TVL12L", "VCCT_TVL12R" (type 24), "RREF_TL",
// "RREF_TVL12R", "RREF_TVL12" and "XRREF".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/rpt_device_info.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_pin_fixture.h"

namespace rpt_pinout_builder_test {

using rpt_pin_fixture::PIN_FIXTURE;

constexpr int k_part_family_50 = 22;
constexpr int k_part_family_48 = 23;
constexpr int k_part_family_28 = 24;
constexpr DEV_FAMILY_ENUM k_no_legend_family = static_cast<DEV_FAMILY_ENUM>(70);

const char* const k_unable = "Unable to determine AUXILIARY_FUNCTION_NAME or STRING_TYPE_NAME for this pin.";

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RptPinoutBuilder : public PIN_FIXTURE {
  protected:
    explicit RptPinoutBuilder(int part = k_part_family_50) : PIN_FIXTURE(part) {}

    void SetUp() override {
        PIN_FIXTURE::SetUp();
        m_old_output = gen_get_project_output_directory();
        gen_set_project_output_directory(m_dir.string());
    }
    void TearDown() override {
        gen_set_project_output_directory(m_old_output);
        PIN_FIXTURE::TearDown();
    }

    // A builder whose device-info record is that of the family; the statement runs while it lives.
    template <class F>
    void with_builder(DEV_FAMILY_ENUM info_family, F f) {
        RPT_DEVICE_INFO info;
        info.set_for_user_family(info_family);
        with_collector([&](RPT_COLLECTOR& collector) {
            RPT_PINOUT_BUILDER builder(&collector, &info, m_facade);
            std::unique_ptr<RDB_TABLE_OBJECT> table(builder.get_table());
            f(builder);
        });
    }
    template <class F>
    void with_builder(F f) {
        with_builder(m_facade->get_internal_family(), f);
    }

    static const DEV_PAD* pad(int id) {
        return DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(id);
    }
    static const DEV_PKG_INFO* pkg() { return DMGR_UTILITY::get_current_device()->get_pkg_info(); }
    static unsigned pin(const std::string& name) {
        return static_cast<unsigned>(pkg()->get_pin_id_by_string(name));
    }
    std::string pin_out_path() const { return (m_dir / (m_facade->get_revision_name() + ".pin")).string(); }

    std::string m_old_output;
};

class RptPinoutBuilder48 : public RptPinoutBuilder {
  protected:
    RptPinoutBuilder48() : RptPinoutBuilder(k_part_family_48) {}
};

class RptPinoutBuilder28 : public RptPinoutBuilder {
  protected:
    RptPinoutBuilder28() : RptPinoutBuilder(k_part_family_28) {}
};

TEST_F(RptPinoutBuilder, ConstructionReadsTheDeviceAndLeavesAnOldFileAlone) {
    {
        std::ofstream old(pin_out_path());
        old << "previous pin-out\n";
    }
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_EQ(b.get_path().fullpath(), pin_out_path());
        ASSERT_NE(b.get_table(), nullptr);
        EXPECT_EQ(b.get_table()->get_name(), "All Package Pins");
        EXPECT_EQ(b.get_user_family(), 50);
        EXPECT_TRUE(b.show_location_type());
        EXPECT_FALSE(b.show_termination());
        EXPECT_FALSE(b.show_migration());
        EXPECT_TRUE(b.show_bus_hold());
        EXPECT_FALSE(b.show_weak_pull_up());  // defined but false
        EXPECT_EQ(b.get_reserved_mode_text(), "RESERVED_INPUT");
        // Family 50's record: bytes 29 and 31..34.
        EXPECT_EQ(b.get_legend_flags(), RPT_PINOUT_BUILDER::LEGEND_VCCPGM | RPT_PINOUT_BUILDER::LEGEND_RREF |
                                            RPT_PINOUT_BUILDER::LEGEND_TRANSCEIVER_TX |
                                            RPT_PINOUT_BUILDER::LEGEND_TRANSCEIVER_RX);
        EXPECT_TRUE(b.check_rref());
        EXPECT_EQ(b.get_powered_sides(), 0);
        EXPECT_FALSE(b.get_file().is_open());
    });
    // A builder that never writes keeps the previous file.
    EXPECT_EQ(read_file(pin_out_path()), "previous pin-out\n");
    with_builder(k_no_legend_family, [&](RPT_PINOUT_BUILDER& b) {
        EXPECT_EQ(b.get_legend_flags(), RPT_PINOUT_BUILDER::LEGEND_VCCINT);
        EXPECT_FALSE(b.check_rref());
    });
}

TEST_F(RptPinoutBuilder, ReservedModeTexts) {
    const char* const texts[] = {"RESERVED_INPUT",
                                 "GND*",
                                 "RESERVED",
                                 "RESERVED_INPUT_WITH_BUS_HOLD",
                                 "RESERVED_INPUT_WITH_WEAK_PULLUP",
                                 "RESERVED"};
    for (int mode = 0; mode < 6; ++mode)
        EXPECT_EQ(RPT_PINOUT_BUILDER::get_reserved_mode_text(mode), texts[mode]) << mode;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(RPT_PINOUT_BUILDER::get_reserved_mode_text(6)),
              "Unknown programming mode");
    chip()->get_configuration().reserved_modes[CDB_CHIP_DB_ENTRY::CONFIG::UNUSED_PINS] = 1;
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_EQ(b.get_reserved_mode_text(), "GND*");
        // Dedicated pad 5 (bool 8) without a signal reads the reserved mode.
        EXPECT_EQ(b.get_unused_pad_usage(5, pad(5)), "GND*");
    });
}

TEST_F(RptPinoutBuilder, AnUnusedUserPadHasBusHoldOnlyWhenUnusedPinsHoldTheBus) {
    // Reserved modes: 0 input, 3 input with bus hold, 4 input with weak pull-up.
    const std::pair<int, const char*> cases[] = {{0, RDB_NO}, {3, RDB_YES}, {4, RDB_NO}};
    for (const auto& [mode, bus_hold] : cases) {
        SCOPED_TRACE(mode);
        chip()->get_configuration().reserved_modes[CDB_CHIP_DB_ENTRY::CONFIG::UNUSED_PINS] =
            static_cast<CDB_CHIP_DB_ENTRY::RESERVED_MODE>(mode);
        with_builder([&](RPT_PINOUT_BUILDER& b) {
            ASSERT_TRUE(b.show_bus_hold());
            ASSERT_FALSE(b.show_weak_pull_up());
            b.add_io_pin_rows(pin("P1"), false);
            // The pin's one row (the title row comes with the write pass).
            const RDB_TABLE_OBJECT& table = *b.get_table();
            ASSERT_EQ(table.get_number_of_rows(), 1u);
            EXPECT_EQ(table.get_cell_string(0, 1), "0");
            EXPECT_EQ(table.get_cell_string(0, table.get_row(0).size() - 1), bus_hold);
        });
    }
}

TEST_F(RptPinoutBuilder, OpeningTheFileStartsItsReplacementOrRemovesIt) {
    {
        std::ofstream old(pin_out_path());
        old << "previous pin-out\n";
    }
    // Until the pass ends, the previous file stays.
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.open_pin_out_file();
        EXPECT_TRUE(b.get_file().is_open());
        EXPECT_FALSE(b.get_file().fail());
    });
    EXPECT_EQ(read_file(pin_out_path()), "previous pin-out\n");
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.open_pin_out_file();
        b.close_pin_out_file();
    });
    EXPECT_EQ(read_file(pin_out_path()), "");

    m_facade->set_skip_pin_out_file(true);
    with_builder([&](RPT_PINOUT_BUILDER& b) { b.open_pin_out_file(); });
    EXPECT_FALSE(std::filesystem::exists(pin_out_path()));
    // Only a file or a link is removed.
    std::filesystem::create_directory(pin_out_path());
    with_builder([&](RPT_PINOUT_BUILDER& b) { b.open_pin_out_file(); });
    EXPECT_TRUE(std::filesystem::is_directory(pin_out_path()));
    std::filesystem::remove(pin_out_path());
    m_facade->set_skip_pin_out_file(false);

    // A path that cannot be opened: two debug lines, the builder goes on.
    gen_set_project_output_directory((m_dir / "missing").string());
    msg_clear_debug_lines();
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.open_pin_out_file();
        EXPECT_TRUE(b.get_file().fail());
        EXPECT_NE(b.get_table(), nullptr);
    });
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "***** Can't open pinout file " + (m_dir / "missing").string() + "/" +
                                 m_facade->get_revision_name() + ".pin for writing. *****");
    EXPECT_EQ(lines[1].text, "***** File might already exist & be write-protected...");
}

TEST_F(RptPinoutBuilder, PackagePinsInIndexOrderSortByName) {
    RPT_PINOUT_PIN_ENTRIES entries;
    RPT_PINOUT_BUILDER::collect_package_pins(pkg(), entries);
    ASSERT_EQ(entries.size(), static_cast<size_t>(pkg()->get_number_of_pins()));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->pin_id, i);
    EXPECT_EQ(entries[9]->name, "P10");
    std::vector<const RPT_PINOUT_PIN_ENTRY*> sorted;
    for (const auto& e : entries)
        sorted.push_back(e.get());
    std::sort(sorted.begin(), sorted.end(), rpt_compare_pin_names);
    // Digits by value: P2 before P10.
    EXPECT_EQ(sorted[0]->name, "P1");
    EXPECT_EQ(sorted[1]->name, "P2");
    EXPECT_EQ(sorted[9]->name, "P10");
    EXPECT_EQ(sorted[23]->name, "S1");
    EXPECT_LT(gen_ilexcmp("a2", "A10"), 0);
    EXPECT_GT(gen_ilexcmp("b", "A10"), 0);
    EXPECT_EQ(gen_ilexcmp("p7", "p7"), 0);
}

TEST_F(RptPinoutBuilder, PadAtomsByPadId) {
    CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_IO_PAD, "dclk");
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        b.set_pad_atom(4, atom);
        EXPECT_EQ(b.find_pad_atom(4), atom);
        EXPECT_EQ(b.find_pad_atom(3), nullptr);
        EXPECT_EQ(b.find_pad_atom(0xFFFFFFFFu), nullptr);
        // A dedicated pad with a signal reads its pad name.
        EXPECT_EQ(b.get_unused_pad_usage(4, pad(4)), "DCLK");
    });
}

struct USAGE_CASE {
    int pad;
    const char* with_legend;     // family 50's record: transceiver legend bits 6 and 7 set
    const char* without_legend;  // a record without them
};

TEST_F(RptPinoutBuilder, UnusedPadUsageByRule) {
    const USAGE_CASE cases[] = {
        {1, "NC", "NC"},            // configuration-only, function "NC"
        {2, "GND*", "GND*"},        // configuration-only, INI unset
        {3, "OCT_RZQ", "OCT_RZQ"},  // configuration-only, pad bool 63: its function
        {4, "GND+", "GND+"},        // dedicated, no signal
        {5, "RESERVED_INPUT", "RESERVED_INPUT"},
        {6, "AUX_FN", "AUX_FN"},  // bool 11 with a function
        {7, "GND+", "GND+"},
        {8, "GND+", "GND+"},           // bool 41 counts on family 48 only
        {9, "TVL_GND*", k_unable},     // receiver pad
        {10, "TVL_NC", k_unable},      // transmitter pad
        {11, "TVL_GND*", "TVL_VCC*"},  // bool 74 and 76
        {12, "TVL_GND*", "TVL_GND*"},  // bool 74, 76 defined and false
        {13, "VCCIO", "VCCIO"},
        {14, "POWER", "POWER"},
        {15, k_unable, k_unable},
    };
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        for (const USAGE_CASE& c : cases)
            EXPECT_EQ(b.get_unused_pad_usage(static_cast<unsigned>(c.pad), pad(c.pad)), c.with_legend)
                << c.pad;
        EXPECT_TRUE(b.is_unused_transceiver_rx_pad(pad(9)));
        EXPECT_FALSE(b.is_unused_transceiver_tx_pad(pad(9)));
        EXPECT_TRUE(b.is_unused_transceiver_tx_pad(pad(10)));
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(b.is_unused_transceiver_rx_pad(nullptr)), "pad != 0");
    });
    with_builder(k_no_legend_family, [&](RPT_PINOUT_BUILDER& b) {
        for (const USAGE_CASE& c : cases)
            EXPECT_EQ(b.get_unused_pad_usage(static_cast<unsigned>(c.pad), pad(c.pad)), c.without_legend)
                << c.pad;
        EXPECT_FALSE(b.is_unused_transceiver_rx_pad(pad(9)));
        EXPECT_FALSE(b.is_unused_transceiver_tx_pad(pad(10)));
    });
    TK_INI_SCOPE ini;
    ini.set("rpt_test-oct-config_usage", "Reserved as OCT");
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_EQ(b.get_unused_pad_usage(2, pad(2)), "Reserved as OCT");
        EXPECT_EQ(b.get_unused_pad_usage(1, pad(1)), "NC");
    });
    // A text that would split the file's row is not taken.
    for (const char* text : {"GND* : X", "GND*\nFAKE", "GND*\rFAKE"}) {
        ini.set("rpt_test-oct-config_usage", text);
        with_builder(
            [&](RPT_PINOUT_BUILDER& b) { EXPECT_EQ(b.get_unused_pad_usage(2, pad(2)), "GND*") << text; });
    }
}

TEST_F(RptPinoutBuilder48, UnusedPadsOfFamily48) {
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_EQ(b.get_user_family(), 48);
        EXPECT_EQ(b.get_unused_pad_usage(8, pad(8)), "GND");
        // Receiver pad with bool 9 and "_3" past position 3.
        EXPECT_EQ(b.get_unused_pad_usage(9, pad(9)), "TVL_1KGND*");
        EXPECT_EQ(b.get_unused_pad_usage(19, pad(19)), "TVL_NC");
    });
}

TEST_F(RptPinoutBuilder28, TransceiverGroundUsageByChannelName) {
    const std::pair<int, const char*> cases[] = {
        {16, "TVL_NC"},      // no channel name
        {17, "TVL_GND*"},    // bool 9, none of the three
        {9, "TVL_1KGND*"},   // bool 9 and "_3"
        {18, "TVL_1KGND*"},  // "_WHR"
        {19, "TVL_NC"},      // only "_3"
        {20, "TVL_GND*"},    // "_3" before position 3
        {21, "TVL_GND*"},    // none of the three
        {22, "TVL_GND*"},    // "_RNR" before position 3
    };
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        for (const auto& [id, text] : cases) {
            EXPECT_EQ(b.get_transceiver_ground_usage(pad(id)), text) << id;
            EXPECT_EQ(b.get_unused_pad_usage(static_cast<unsigned>(id), pad(id)), text) << id;
        }
    });
}

TEST(RptTransceiverSides, SideOfATextAndOfAUsage) {
    struct CASE {
        const char* text;
        bool parsed;
        bool left;
        bool left_name;
        bool right_name;
    };
    const CASE cases[] = {
        {"VCCR_TVL_L", false, false, true, false}, {"TVL12L", true, true, true, false},
        {"TVL12R", true, false, false, true},      {"TVL12", false, false, false, false},
        {"TVL", false, false, false, false},       {"TVLX", false, false, false, false},
        {"RREF_BR", false, false, false, true},    {"A_TL", false, false, true, false},
        {"NONE", false, false, false, false},
    };
    for (const CASE& c : cases) {
        bool left = true;
        EXPECT_EQ(rpt_parse_transceiver_side(c.text, left), c.parsed) << c.text;
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(rpt_is_left_side_name(nullptr, nullptr, 0, c.text), c.left_name) << c.text;
        EXPECT_EQ(rpt_is_right_side_name(nullptr, nullptr, 0, c.text), c.right_name) << c.text;
    }
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_left_side_name(nullptr, nullptr, 0, nullptr)), "usage_str != 0");
}

TEST_F(RptPinoutBuilder, PoweredSidesFromSupplyPins) {
    RPT_PINOUT_PIN_ENTRIES entries;
    RPT_PINOUT_BUILDER::collect_package_pins(pkg(), entries);
    // Type 24: left S3 powered, right S4 not.
    chip()->set_voltage_at_pin(static_cast<int>(pin("S3")), 2);
    chip()->set_voltage_at_pin(static_cast<int>(pin("S4")), 1);
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_TRUE(b.find_powered_sides_15_50(entries));
        EXPECT_EQ(b.get_powered_sides(), RPT_PINOUT_BUILDER::POWERED_LEFT);
    });
    // Type 23: left S1 not, right S2 powered.
    chip()->set_voltage_at_pin(static_cast<int>(pin("S2")), 3);
    with_builder([&](RPT_PINOUT_BUILDER& b) {
        EXPECT_TRUE(b.find_powered_sides(entries));
        EXPECT_EQ(b.get_powered_sides(), RPT_PINOUT_BUILDER::POWERED_RIGHT);
    });
    // Without device-info byte 34 nothing is looked at.
    with_builder(k_no_legend_family, [&](RPT_PINOUT_BUILDER& b) {
        EXPECT_TRUE(b.find_powered_sides(entries));
        EXPECT_TRUE(b.find_powered_sides_15_50(entries));
        EXPECT_EQ(b.get_powered_sides(), 0);
    });
}

TEST_F(RptPinoutBuilder48, ReferenceResistorUsageByVoltageOnFamily48) {
    const unsigned s5 = pin("S5");
    struct CASE {
        int voltage;
        const char* usage;
    };
    for (const CASE& c : {CASE{1, "GND"}, CASE{0, "RREF"}, CASE{3, "RREF_TL"}}) {
        chip()->set_voltage_at_pin(static_cast<int>(s5), c.voltage);
        with_builder([&](RPT_PINOUT_BUILDER& b) {
            std::string usage = "RREF_TL";
            EXPECT_TRUE(b.apply_rref_usage(s5, usage));
            EXPECT_EQ(usage, c.usage) << c.voltage;
            std::string later = "XRREF";
            b.apply_rref_usage(s5, later);
            EXPECT_EQ(later, "XRREF");
        });
    }
    // Without legend bit 4 and byte 34 the usage stays.
    chip()->set_voltage_at_pin(static_cast<int>(s5), 1);
    with_builder(static_cast<DEV_FAMILY_ENUM>(28), [&](RPT_PINOUT_BUILDER& b) {
        std::string usage = "RREF_TL";
        b.apply_rref_usage(s5, usage);
        EXPECT_EQ(usage, "RREF_TL");
    });
}

TEST_F(RptPinoutBuilder28, ReferenceResistorUsageBySide) {
    RPT_PINOUT_PIN_ENTRIES entries;
    RPT_PINOUT_BUILDER::collect_package_pins(pkg(), entries);
    chip()->set_voltage_at_pin(static_cast<int>(pin("S1")), 2);
    // Family 50's record gives legend bit 4 and byte 34 to the family-28 part.
    with_builder(static_cast<DEV_FAMILY_ENUM>(50), [&](RPT_PINOUT_BUILDER& b) {
        b.find_powered_sides(entries);
        ASSERT_EQ(b.get_powered_sides(), RPT_PINOUT_BUILDER::POWERED_LEFT);
        const std::pair<const char*, const char*> cases[] = {
            {"RREF_TL", "RREF"}, {"RREF_TVL12R", "GND"}, {"RREF_TVL12", "GND"}, {"RREFX_TVL3L", "RREF"}};
        for (const auto& [before, after] : cases) {
            std::string usage = before;
            b.apply_rref_usage(pin("S7"), usage);
            EXPECT_EQ(usage, after) << before;
        }
        // A migration supply pin: neither powered nor pin bool 6 gives "GND"; powered gives "RREF".
        b.add_migration_power_pin(pin("S7"));
        std::string usage = "RREF_TVL12";
        b.apply_rref_usage(pin("S7"), usage);
        EXPECT_EQ(usage, "GND");
        usage = "RREF_TL";
        b.apply_rref_usage(pin("S7"), usage);
        EXPECT_EQ(usage, "RREF");
    });
}

// Parts 732 (family 28) and 733 (family 15) of KVS_PIN1 migrate to KVS_PINM_F64, whose package has the
// supply net "VCCER_TVL" on S1, S2 and S5 (supplies 5, 5, 6), "VCCER" on S3 and "VCCA_NET" on S4.
class RptPinoutBuilderMigration : public RptPinoutBuilder {
  protected:
    explicit RptPinoutBuilderMigration(int part = 732) : RptPinoutBuilder(part) {}

    // A reference resistor among the migration supply pins, on a powered side and without pin bool 6:
    // its usage after the rule.
    std::string migration_rref_usage() {
        RPT_PINOUT_PIN_ENTRIES entries;
        RPT_PINOUT_BUILDER::collect_package_pins(pkg(), entries);
        for (const char* name : {"S1", "S3"})  // the left supplies of types 23 and 24
            chip()->set_voltage_at_pin(static_cast<int>(pin(name)), 2);
        std::string usage = "RREF_TL";
        with_builder(static_cast<DEV_FAMILY_ENUM>(50), [&](RPT_PINOUT_BUILDER& b) {
            if (b.get_user_family() == 15)
                b.find_powered_sides_15_50(entries);
            else
                b.find_powered_sides(entries);
            ASSERT_EQ(b.get_powered_sides(), RPT_PINOUT_BUILDER::POWERED_LEFT);
            b.store_migration_supply_voltages();
            ASSERT_EQ(b.get_migration_power_pins().count(pin("S5")), 1u);
            b.apply_rref_usage(pin("S5"), usage);
        });
        return usage;
    }
};
class RptPinoutBuilderMigration15 : public RptPinoutBuilderMigration {
  protected:
    RptPinoutBuilderMigration15() : RptPinoutBuilderMigration(733) {}
};

TEST_F(RptPinoutBuilderMigration, SupplyVoltagesOfTheOtherPartsNetsAreStoredAtTheUnpoweredSidesPins) {
    RPT_PINOUT_PIN_ENTRIES entries;
    RPT_PINOUT_BUILDER::collect_package_pins(pkg(), entries);
    chip()->set_power_region_voltage(5, 25, 1800);  // left
    chip()->set_power_region_voltage(5, 89, 1200);  // right
    const int left = DEV_VOLTAGE_INFO::voltage_mv_to_enum(1800);
    const int right = DEV_VOLTAGE_INFO::voltage_mv_to_enum(1200);
    ASSERT_TRUE(left > 1 && right > 1 && left != right);
    struct CASE {
        const char* what;
        int s1;  // left type-23 supply
        int s2;  // right type-23 supply
        uint8_t sides;
        int s1_after;
        int s2_after;
    };
    const CASE cases[] = {
        {"no side powered", 1, 1, 0, left, right},
        {"left powered", 2, 1, RPT_PINOUT_BUILDER::POWERED_LEFT, 1, right},
        {"right powered", 1, 2, RPT_PINOUT_BUILDER::POWERED_RIGHT, left, 1},
        {"both powered", 2, 2, RPT_PINOUT_BUILDER::POWERED_LEFT | RPT_PINOUT_BUILDER::POWERED_RIGHT, 1, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, voltage] :
             {std::pair<const char*, int>{"S1", c.s1}, {"S2", c.s2}, {"S3", 7}, {"S4", 7}, {"S5", 7}})
            chip()->set_voltage_at_pin(static_cast<int>(pin(name)), voltage);
        with_builder(static_cast<DEV_FAMILY_ENUM>(50), [&](RPT_PINOUT_BUILDER& b) {
            b.find_powered_sides(entries);
            ASSERT_EQ(b.get_powered_sides(), c.sides);
            b.store_migration_supply_voltages();
            EXPECT_EQ(b.get_migration_power_pins(),
                      (std::unordered_set<uint32_t>{pin("S1"), pin("S2"), pin("S5")}));
        });
        EXPECT_EQ(chip()->get_voltage_at_pin(static_cast<int>(pin("S1"))), c.s1_after);
        EXPECT_EQ(chip()->get_voltage_at_pin(static_cast<int>(pin("S2"))), c.s2_after);
        // Supply 6 has no power-region voltage: 1 is stored; S3's net name has no suffix and S4's is no
        // supply net, so they keep theirs.
        EXPECT_EQ(chip()->get_voltage_at_pin(static_cast<int>(pin("S5"))), 1);
        EXPECT_EQ(chip()->get_voltage_at_pin(static_cast<int>(pin("S3"))), 7);
        EXPECT_EQ(chip()->get_voltage_at_pin(static_cast<int>(pin("S4"))), 7);
    }
}

TEST_F(RptPinoutBuilderMigration, APoweredMigrationReferenceResistorReadsRref) {
    EXPECT_EQ(migration_rref_usage(), "RREF");
}

TEST_F(RptPinoutBuilderMigration15, APoweredMigrationReferenceResistorReadsGndOnFamily15) {
    EXPECT_EQ(migration_rref_usage(), "GND");
}

}  // namespace rpt_pinout_builder_test
