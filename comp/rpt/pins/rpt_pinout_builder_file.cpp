// The pin-out file's text: notice, usage lines, the legend of the device, the title lines and the row
// lines, and the all-package-pins table row of each pin row.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "core_mem.h"
#include "core_verno.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "rpt_common.h"

namespace {

// The text already ends its own line, so `k_rule << "\n\n\n"` in the header writer gives the rule
// followed by three empty lines, and `k_rule << '\n'` gives the rule and one empty line.
const std::string k_rule = " " + std::string(81, '-') + "\n";
// Shared by the two formatted core-supply lines. It has no closing stop, because one of them still
// appends the voltage in parentheses.
constexpr const char* k_connect_to_vcc = "Dedicated power pin, which MUST be connected to VCC";
// The two separators stand between bank name and voltage in the bank list. The narrow one is five
// blanks shorter, and write_bank_list switches to it once a bank index above 8 is printed.
constexpr const char* k_wide_separator = ":       ";
constexpr const char* k_narrow_separator = ":  ";
constexpr const char* k_see_guidelines = " --                  See Pin Connection Guidelines for details.";

// Field widths of a row line: name, location, migration location, direction, I/O standard, voltage,
// bank, user assignment, package delay.
constexpr int k_name_width = 28;
// The widths are minimum widths of left-aligned fields: a shorter text is padded, a longer one is
// written whole and pushes the rest of its line to the right. They are int because each is passed
// for a `*` in a printf-style format. The 109 hyphens of get_separator_line depend on them, so a
// changed width needs a changed count there.
constexpr int k_location_width = 9;
constexpr int k_migration_width = 8;
constexpr int k_direction_width = 6;
constexpr int k_io_standard_width = 17;
constexpr int k_voltage_width = 7;
constexpr int k_bank_width = 9;
constexpr int k_assignment_width = 15;
constexpr int k_package_delay_width = 13;

// True only when the datum is defined and false. An undefined datum gives false just as a defined
// true one does, so the caller rejects a pad whose data do not say either way. The validity test
// comes first so that the value is read only where it exists.
bool bool_defined_false(const DEV_PAD* pad, int key) {
    return pad->is_valid_bool_enum(key) && !pad->get_bool_data(key);
}

}  // namespace

// Appends the line end itself, so callers pass text without one. Texts that already end in "\n",
// such as the formatted rows and k_rule, go to m_file directly; sending them through here would
// add an empty line.
void RPT_PINOUT_BUILDER::write_line(const std::string& line) {
    m_file << line << '\n';
}

// Tests the user family only. The one legend entry that depends on the base family,
// NON_MIGRATABLE, queries the family manager directly instead.
bool RPT_PINOUT_BUILDER::user_family_has_trait(int trait) const {
    return DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family,
                                              static_cast<DEV_FAMILY_TRAIT_ENUM>(trait));
}

// The search stops at the first match in the flattened netlist, so later level-shifter pads with
// another standard have no influence. The result matters only for bank "3C" in write_bank_list,
// which reacts to the values 4 to 7; the fallback 1 therefore leaves that bank's voltage text
// alone.
int RPT_PINOUT_BUILDER::find_level_shifter_standard() const {
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT_TEXT(atom != nullptr, "atom != NULL");
        if (atom->is_io_pad() && CUT_ATOM_IO::is_levelshifter_data(atom))
            return CUT_ATOM_IO::get_atom_io_std_using_cga(atom);
    }
    return 1;
}

// The answer depends on the package and the action point as well as on the bank, so m_cut_io,
// m_pkg_info and m_action_point must be set before the legend is written.
DEV_VOLTAGE_ENUM RPT_PINOUT_BUILDER::get_bank_vccio_voltage(int bank) const {
    return m_cut_io->get_vccio_voltage_at_io_bank(bank, m_pkg_info, m_action_point);
}

// A plain bool array is needed because std::vector<bool> packs its elements and cannot hand out a
// bool pointer. The trailing () clears the array, so banks that are not marked read false. It has
// one element more than the result, and that last element is not copied. The count must not be
// negative; write_bank_list clamps it to 0 first.
std::vector<bool> RPT_PINOUT_BUILDER::find_bonded_banks(int banks) const {
    std::unique_ptr<bool[]> marks(new bool[static_cast<size_t>(banks) + 1]());
    m_cut_io->find_io_banks_bonded(marks.get(), banks);
    return std::vector<bool>(marks.get(), marks.get() + banks);
}

// Walks pin by pin, then over the pads bonded to each pin, and stops at the first hit. Pin and pad
// must both have datum 0 set, and the pad must in addition define data 63 and 54 as false. The
// answer only chooses between the two GND* explanations in the legend.
bool RPT_PINOUT_BUILDER::has_transceiver_user_io() const {
    RPT_ASSERT_TEXT(m_pad_info != nullptr, "m_pad_info != 0");
    RPT_ASSERT_TEXT(m_pkg_info != nullptr, "m_pkg_info != 0");
    for (int pin = 0; pin < m_pkg_info->get_number_of_pins(); ++pin) {
        if (!rpt_pin_has_bool(m_pkg_info, pin, 0))
            continue;
        for (int pad_id : m_pkg_info->get_list_of_pad_ids(pin)) {
            const DEV_PAD* pad = m_pad_info->get_pad(pad_id);
            RPT_ASSERT_TEXT(pad != nullptr, "pad != NULL");
            // A pad that leaves datum 63 or 54 undefined is rejected here, the same as one where
            // it is true. The transceiver test comes last, so it runs only for pads that passed
            // the data tests.
            if (rpt_pad_has_bool(pad, 0) && bool_defined_false(pad, 63) && bool_defined_false(pad, 54) &&
                rpt_is_transceiver_pad(pad))
                return true;
        }
    }
    return false;
}

// Writes straight to the stream from top to bottom, so m_legend_flags and the family, package and
// pad members must be final before the call; a flag set later no longer adds its entry. The
// level-shifter standard is looked up once here because it takes a netlist walk, and is then
// handed down to the bank list.
void RPT_PINOUT_BUILDER::write_pin_out_file_header_and_legend() {
    const int level_shifter_standard = find_level_shifter_standard();

    m_file << gen_get_legal_text(" -- ");
    write_line(" -- ");
    write_line(" -- This is a Korvane Crest output file. It is for reporting purposes only, and is");
    write_line(" -- not intended for use as a Korvane Crest input file. This file cannot be used");
    write_line(" -- to make Korvane Crest pin assignments - for instructions on how to make pin");
    write_line(" -- assignments, please see Korvane Crest help.");
    m_file << k_rule << "\n\n\n" << k_rule;

    write_line(" -- NC            : No Connect. This pin has no internal connection to the device.");
    write_line(" -- DNU           : Do Not Use. This pin MUST NOT be connected.");
    if ((m_legend_flags & LEGEND_VCCPGM) != 0)
        write_line(
            " -- VCCPGM        : Dedicated power pin for configuration, which MUST be connected to 1.2V, "
            "1.5V or 1,8V depending on the requirements of the configuration device.");
    write_core_supply_legend();
    write_bank_supply_legend(level_shifter_standard);
    if ((m_legend_flags & LEGEND_RREF) != 0) {
        write_line(
            " -- RREF          : External reference resistor for the transceiver, MUST be connected to");
        write_line(" --                 GND via a 2k Ohm resistor.");
    }
    // These entries do not depend on the device. GND and GND+ must stay ahead of the GND* entry
    // below, which has two wordings and is left out for some families.
    for (const char* line : {
             " -- GND           : Dedicated ground pin. Dedicated GND pins MUST be connected to GND.",
             " --                  It can also be used to report unused dedicated pins. The connection",
             " --                  on the board for unused dedicated pins depends on whether this will",
             " --                  be used in a future design. One example is device migration. When",
             " --                  using device migration, refer to the device pin-tables. If it is a",
             " --                  GND pin in the pin table or if it will not be used in a future design",
             " --                  for another purpose the it MUST be connected to GND. If it is an unused",
             " --                  dedicated pin, then it can be connected to a valid signal on the board",
             " --                  (low, high, or toggling) if that signal is required for a different",
             " --                  revision of the design.",
             " -- GND+          : Unused input pin. It can also be used to report unused dual-purpose pins.",
             " --                  This pin should be connected to GND. It may also be connected  to a",
             " --                  valid signal  on the board  (low, high, or toggling)  if that signal",
             " --                  is required for a different revision of the design.",
         })
        write_line(line);
    // Families with trait 213 get no GND* entry at all. For the others the wording depends on
    // has_transceiver_user_io: one such pin is enough to choose the 10k resistor advice for the
    // whole device.
    if (!user_family_has_trait(213)) {
        if (has_transceiver_user_io()) {
            write_line(
                " -- GND*          : Unused  I/O  pin.   For transceiver I/O banks, connect each pin marked "
                "GND*");
            write_line(
                " --                  either individually through a 10k Ohm resistor to GND or tie all pins");
            write_line(" --                  together and connect through a single 10k Ohm resistor to GND.");
        } else {
            write_line(" -- GND*          : Unused  I/O  pin. Connect each pin marked GND* directly to GND");
            write_line(" --                  or leave it unconnected.");
        }
    }
    for (const char* line : {
             " -- RESERVED      : Unused I/O pin, which MUST be left unconnected.",
             " -- RESERVED_INPUT    : Pin is tri-stated and should be connected to the board.",
             " -- RESERVED_INPUT_WITH_WEAK_PULLUP    : Pin is tri-stated with internal weak pull-up "
             "resistor.",
             " -- RESERVED_INPUT_WITH_BUS_HOLD       : Pin is tri-stated with bus-hold circuitry.",
             " -- RESERVED_OUTPUT_DRIVEN_HIGH        : Pin is output driven high.",
         })
        write_line(line);
    // The transceiver entries hang on the transmitter bit alone, while write_family_legend runs
    // for every device and decides by family and traits itself.
    if ((m_legend_flags & LEGEND_TRANSCEIVER_TX) != 0)
        write_transceiver_legend();
    write_family_legend();

    RPT_ASSERT_TEXT(m_collector != nullptr, "m_collector != 0");
    // Closes the legend and frames the pin-direction notice between two rules. The newline after
    // the last rule produces the empty line that separates this block from the product line of
    // write_pin_out_file_title_lines.
    m_file << k_rule << "\n\n\n" << k_rule;
    write_line(std::string(" -- ") + RDB_PIN_DIRECTIONS_IN_USER_MODE_NOTICE);
    m_file << k_rule << '\n';
}

// The first matching case wins: a supply name in package datum 14, then family 45, then families
// 47 and 67, then the VCCINT legend bit. A device that fits none of them gets no core-supply
// entry. A package with datum 14 never reaches the family texts, so those apply only to packages
// without it.
void RPT_PINOUT_BUILDER::write_core_supply_legend() {
    const DEV_VOLTAGE_ENUM default_voltage =
        DEV_OPERATING_CONDITIONS::get_default_voltage(m_basic_info->get_part_enum());
    // Used in three ways below: printed beside the package's supply name, compared with "3.3V" for
    // families 47 and 67, and kept as the fallback voltage of the VCCINT entry.
    const std::string default_text = dstr_get_user_string(default_voltage);
    std::string line;
    // The name is padded to 13 characters to line up with the hand-spaced entries: "VCC" gets ten
    // blanks before " : ", as in the fixed text of family 45. Without a default voltage the
    // parentheses are dropped rather than left empty.
    if (m_pkg_info->is_valid_int_enum(14)) {
        const std::string name =
            ktl_get_translator<DEV_POWER_SUPPLY_ENUM>()->get_name(m_pkg_info->get_int_data(14));
        if (default_voltage != DEV_VOLTAGE_NONE)
            MEM_DETAIL::stl_raw_sprintf(line, " -- %-*s : %s  (%s).\n", 13, name.c_str(), k_connect_to_vcc,
                                        default_text.c_str());
        else
            MEM_DETAIL::stl_raw_sprintf(line, " -- %-*s : %s.\n", 13, name.c_str(), k_connect_to_vcc);
        m_file << line;
    } else if (m_user_device_family == 45) {
        write_line(" -- VCC           : Dedicated power pin, which MUST be connected to VCC.");
    } else if (rpt_is_one_of(m_user_device_family, {47, 67})) {
        // Only a default voltage text of "3.3V", in either letter case, selects the 2.5V/3.3V
        // line. Any other text, including that of a part without a default voltage, ends in the
        // 1.8V line.
        if (strcasecmp(default_text.c_str(), "3.3V") == 0)
            write_line(
                " -- VCCINT        : Dedicated power pin, which MUST be connected to VCC  (2.5V/3.3V).");
        else
            write_line(" -- VCCINT        : Dedicated power pin, which MUST be connected to VCC  (1.8V).");
    } else if ((m_legend_flags & LEGEND_VCCINT) != 0) {
        // A missing device and a device without supply data both leave the pointer null and are
        // caught by the same assertion.
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const DEV_POWER_SUPPLY_INFO* supplies = device != nullptr ? device->get_power_supply_info() : nullptr;
        RPT_ASSERT_TEXT(supplies != nullptr, "part_info_db");
        // Starts from the part's default voltage and is replaced by the VCC voltage of the supply
        // data only if those data are initialized and know that supply. The number is first
        // converted to a voltage enum so that it prints in the same form as the default.
        std::string voltage = default_text;
        if (supplies->is_initialized() && supplies->is_valid_power_supply_enum(DEV_POWER_SUPPLY_VCC))
            voltage = dstr_get_user_string(DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(
                supplies->get_voltage_info().get_voltage(DEV_POWER_SUPPLY_VCC, 0)));
        write_line(" -- VCCINT        : Dedicated power pin, which MUST be connected to VCC  (" + voltage +
                   ").");
    }
}

// Four outcomes: family 44 has two fixed supplies, where bank index 0 is VCCIO1 and index 1 is
// VCCIO2; families with the new database support get one line per bank; family 45 gets nothing;
// all others are referred to the table. Family 44 is tested first, so it keeps its two entries
// whatever the database support says.
void RPT_PINOUT_BUILDER::write_bank_supply_legend(int level_shifter_standard) {
    if (m_user_device_family == 44) {
        write_line(" -- VCCIO1        : Dedicated power pin, which MUST be connected to VCC  (" +
                   dstr_get_user_string(m_cdb_chip->get_dev_voltage_at_iobank(0)) + ").");
        write_line(" -- VCCIO2        : Dedicated power pin, which MUST be connected to VCC  (" +
                   dstr_get_user_string(m_cdb_chip->get_dev_voltage_at_iobank(1)) + ").");
    } else if (DEV_FAMILY_MANAGER().has_new_ddb_support(m_user_device_family)) {
        write_line(" -- VCCIO         : Dedicated power pin, which MUST be connected to specific voltage");
        write_line(" --                 of its bank.");
        // Passed by reference, since write_bank_list may change it while it prints.
        std::string separator = k_wide_separator;
        write_bank_list(level_shifter_standard, separator);
    } else if (m_user_device_family != 45) {
        write_line(" -- VCCIO         : Dedicated power pin, which MUST be connected to VCC  (Refer to");
        write_line(" --                 the table below for voltage).");
    }
}

// Works in two passes: all pads are read first to classify the banks, then the banks are printed
// in index order. The order matters because a single pad can exclude its bank from the VCCIO list,
// and that pad may come anywhere in the pad data.
void RPT_PINOUT_BUILDER::write_bank_list(int level_shifter_standard, std::string& separator) {
    // An undefined or negative bank count becomes 0. Every pad is then skipped by the range test
    // below and both bank loops are empty.
    const int banks = m_pad_info->is_valid_int_enum(4) ? std::max(0, m_pad_info->get_int_data(4)) : 0;
    const std::vector<bool> bonded = find_bonded_banks(banks);
    std::vector<bool> transceiver(static_cast<size_t>(banks), false);
    std::vector<bool> three_volt(static_cast<size_t>(banks), false);
    bool has_three_volt = false;
    for (int pad_id = 0; pad_id < m_pad_info->get_number_of_pads(); ++pad_id) {
        const DEV_PAD* pad = m_pad_info->get_pad(pad_id);
        RPT_ASSERT_TEXT(pad != nullptr, "pad != 0");
        // Pads without a bank datum belong to no bank and cannot classify one.
        if (!pad->is_valid_int_enum(2))
            continue;
        const int bank = pad->get_int_data(2);
        // A bank datum outside the device's banks marks nothing.
        if (bank < 0 || bank >= banks)
            continue;
        // For a single pad the transceiver test takes precedence over datum 169, of which only the
        // presence counts, not the value. Different pads may still give one bank both marks: it is
        // then left out of the VCCIO list but remains a candidate for the VCCIO3V list.
        if (rpt_is_transceiver_pad(pad)) {
            transceiver[static_cast<size_t>(bank)] = true;
        } else if (pad->is_valid_bool_enum(169)) {
            three_volt[static_cast<size_t>(bank)] = true;
            has_three_volt = true;
        }
    }

    // Shared by both lists. It captures by reference, so a change of the separator outlasts the
    // call. For the bank named "3C" the level-shifter standard overrides the voltage passed in,
    // even an "UNKNOWN" one: 4 or 6 prints "3.3V", 5 or 7 prints "3.0V", and any other value keeps
    // the text.
    auto bank_line = [&](int bank, DEV_VOLTAGE_ENUM voltage) {
        std::string text = voltage == DEV_VOLTAGE_NONE ? "UNKNOWN" : dstr_get_user_string(voltage);
        const std::string name = rpt_user_bank_name(m_pad_info, bank);
        if (name == "3C") {
            if (level_shifter_standard == 4 || level_shifter_standard == 6)
                text = "3.3V";
            else if (level_shifter_standard == 5 || level_shifter_standard == 7)
                text = "3.0V";
        }
        // The test uses the bank index, not the printed name: indexes 0 to 8 leave the separator
        // as it is, and index 9 is the first to narrow it. Nothing widens it again, so the lines
        // that follow, including the Bank 9A line, use the narrow form too.
        if (bank > 8)
            separator = k_narrow_separator;
        write_line(" --                  Bank " + name + separator + text);
    };
    // Only banks that reach a package pin and have neither mark are listed here. A bonded bank
    // with one transceiver pad is left out even if its other pads are ordinary ones.
    for (int bank = 0; bank < banks; ++bank) {
        const size_t b = static_cast<size_t>(bank);
        if (bonded[b] && !transceiver[b] && !three_volt[b])
            bank_line(bank, get_bank_vccio_voltage(bank));
    }
    // Bank 9A is written as fixed text because it has no voltage to report. It uses whatever
    // separator the loop above ended with.
    if (m_user_device_family == 19)
        write_line(" --                  Bank 9A" + separator +
                   "Dedicated configuration pins only, no VCCIO required.");
    if (!has_three_volt)
        return;
    write_line(" -- VCCIO3V         : Dedicated power pin, which MUST be powered on.");
    // Here a bank needs the datum 169 mark and a VCCIO voltage equal to enum value 41; bonding is
    // not tested. The heading above depends only on the mark, so it can stand without a bank line
    // under it.
    for (int bank = 0; bank < banks; ++bank) {
        if (!three_volt[static_cast<size_t>(bank)])
            continue;
        const DEV_VOLTAGE_ENUM voltage = get_bank_vccio_voltage(bank);
        if (voltage == 41)
            bank_line(bank, voltage);
    }
}

// Builds the entries from shared pieces: t opens the unused-transmitter entry, m closes it, and g,
// k and r are the alternative endings of the receiver and clock entries. An opening line must be
// followed directly by its ending, since each entry reads on into the next line. The vector holds
// pointers to string literals, which live as long as the program.
void RPT_PINOUT_BUILDER::write_transceiver_legend() {
    const char* const t =
        " -- TVL_NC        : Unused TVL Transmitter or dedicated clock output pin. This pin";
    const char* const m = " --                 must not be connected.";
    const char* const g = " --                 must be connected directly to GND.";
    const char* const k = " --                 must be connected to GND through a 1K ohm resistor.";
    const char* const r = " --                 must be connected to TVL_GND through a 10k Ohm resistor.";
    std::vector<const char*> lines;
    if (rpt_is_one_of(m_user_device_family, {7, 54, 57, 64})) {
        lines = {" -- TVL_GND*      : Unused TVL Receiver or dedicated reference clock pin. This pin", r, t,
                 m};
    } else if (rpt_is_one_of(m_user_device_family, {8, 19})) {
        // Families 8 and 19 get the transmitter entry only, with no text for unused receivers.
        lines = {t, m};
    } else if (rpt_is_one_of(m_user_device_family, {15, 50}) ||
               (user_family_has_trait(213) && !rpt_is_one_of(m_user_device_family, {48, 28}))) {
        lines = {" -- TVL_GND*:       Unused TVL Receiver or dedicated reference clock pin. This pin", r, t,
                 m};
    } else if (m_user_device_family == 48) {
        lines = {
            " -- TVL_GND*      : Unused TVL Receiver pin or unused TVL dedicated reference clock pin. This "
            "pin",
            g,
            " -- TVL_1KGND*    : Unused TVP Receiver pin or unused TVE/TVP dedicated reference clock pin. "
            "This pin",
            k,
            " -- TVL_NC        : Unused TVL/TVE/TVP Transmitter pin or unused TVE Receiver pin. This pin",
            m};
    } else if (m_user_device_family == 28) {
        lines = {
            " -- TVL_GND*      : Unused TVL/TVF Receiver pin or unused TVL/TVF dedicated reference clock "
            "pin. "
            "This pin",
            g,
            " -- TVL_1KGND*    : Unused TVP/TVR Receiver pin or unused TVE/TVP/TVR dedicated reference clock "
            "pin. This pin",
            k,
            " -- TVL_NC        : Unused TVL/TVE/TVP/TVR/TVF Transmitter pin or unused TVE Receiver pin. This "
            "pin",
            m};
    } else {
        // Covers every family not named above and without trait 213. Unused receivers go directly
        // to GND here, not through a resistor.
        lines = {
            " -- TVL_GND*      : Unused TVL or TVE Receiver or dedicated reference clock pin. This pin", g,
            " -- TVL_NC        : Unused TVL or TVE Transmitter or dedicated clock output pin. This pin", m};
    }
    for (const char* line : lines)
        write_line(line);
}

// The blocks are independent tests, not alternatives: a family that meets several conditions gets
// all of those entries, in this order.
void RPT_PINOUT_BUILDER::write_family_legend() {
    if (m_user_device_family == 11) {
        for (const char* line : {
                 " -- TVL_GND*      : Unused TVL Receiver, Transmitter or dedicated reference clock pin. "
                 "This pin",
                 " --                 can be left unconnected or connected to TVL_GND through a 10k Ohm "
                 "resistor.",
                 " --                 Connecting this pin to TVL_GND through a 10k Ohm resistor may improve "
                 "the",
                 " --                 device's immunity to noise.",
                 " -- TVL_VCC*      : Unused TVL Receiver, Transmitter or dedicated reference clock pin. "
                 "This pin",
                 " --                 can be left unconnected or connected to TVL_VCC through a 10k Ohm "
                 "resistor.",
                 " --                 Connecting this pin to TVL_VCC through a 10k Ohm resistor may improve "
                 "the",
                 " --                 device's immunity to noise.",
                 " -- TVL_RESERVED_IO    : Pin is reserved to avoid coupling noise into transceivers and "
                 "should be",
                 " --                      left unconnected on the board.",
             })
            write_line(line);
    }
    // The same trait suppresses the GND* entry in the header writer and chooses the transceiver
    // wording, so a family that gains or loses it changes in three places of the legend.
    if (user_family_has_trait(213)) {
        for (const char* line : {
                 " -- VREFP_ADC      : If no external reference is supplied, always connect the VREFP_ADC "
                 "pin to GND.",
                 k_see_guidelines,
                 " -- VREFN_ADC      : If no external reference is supplied, always connect the VREFN_ADC "
                 "pin to GND.",
                 k_see_guidelines,
                 " -- VSIGP          : Tie this pin to GND if you do not use the Voltage Sensor feature.",
                 k_see_guidelines,
                 " -- VSIGN          : Tie this pin to GND if you do not use the Voltage Sensor feature.",
                 k_see_guidelines,
             })
            write_line(line);
    }
    if (user_family_has_trait(225)) {
        write_line(
            " -- DTS_CALIB      : Pins are used for Calibration of the temperature sensor during "
            "manufacturing.");
        write_line(" --                  They can be left open on board when not in use.");
        write_line(
            " -- RREF_SDM       : Pin is reference resister input for the PLLs of the SDM interface. ");
        write_line(k_see_guidelines);
    }
    // This entry looks at the base device family, unlike the blocks above, which look at the user
    // family. Both traits, 36 and 24, are required.
    const DEV_FAMILY_MANAGER families;
    if (families.test_trait_of(m_base_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(36)) &&
        families.test_trait_of(m_base_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(24)))
        write_line(" -- NON_MIGRATABLE: This pin cannot be migrated.");
}

// Continues directly after the legend, whose last empty line separates the two. The product line
// and the chip line are always written; the migration list appears only if the collector has
// migration devices.
void RPT_PINOUT_BUILDER::write_pin_out_file_title_lines() {
    std::string line;
    MEM_DETAIL::stl_raw_sprintf(line, "%s %s\n", ver_get_mervan_product_name().c_str(),
                                ver_get_full_version(true).c_str());
    m_file << line;
    m_file << "CHIP  \"" << m_action_point->get_name()
           << "\"  ASSIGNED TO AN: " << m_cdb_chip->get_device_name() << "\n\n";
    if (m_collector->has_migration_devices()) {
        std::string names;
        // The comma goes in front of each name once the text is no longer empty, so "A" and "B"
        // become "A, B" with nothing to trim at the end.
        for (const std::string& name : m_collector->get_migration_device_names())
            names += (names.empty() ? "" : ", ") + name;
        m_file << "Device Migration List: \"" << names << "\"\n";
    }
}

// The base of 109 is the sum of the seven basic field widths, 28 + 9 + 6 + 17 + 7 + 9 + 15 = 91,
// and six " : " separators of 3. The package delay adds its width 13 and one separator, 16. With
// both optional columns the line has 109 + 32 + 16 = 157 hyphens.
std::string RPT_PINOUT_BUILDER::get_separator_line() const {
    const size_t hyphens = 109 + (m_show_migration ? 32 : 0) + (m_show_package_delay ? 16 : 0);
    return std::string(hyphens, '-') + "\n";
}

// Cuts out the first match only: "X / SDM_IO12 / Y" becomes "SDM_IO12", and a name without a match
// comes back whole. The expression is static, so it is built once on the first call and not for
// each row. Only the file line is shortened; the table row keeps the full name.
std::string RPT_PINOUT_BUILDER::get_file_name_text(const std::string& name) {
    static const KTL_REGEXP k_programming_io("(SDM|HPS)_IO[A|B]?_?\\d+", true);
    size_t length = 0;
    const size_t at = k_programming_io.search(name, length);
    return at == KTL_REGEXP::not_found ? name : name.substr(at, length);
}

// All four power and direction texts must be empty; one that is not is enough for the error. The
// name and location serve only for the message, and the caller decides whether a row counts as NC.
void RPT_PINOUT_BUILDER::check_nc_pin_row(const std::string& name, const std::string& location,
                                          const std::string& direction, const std::string& io_standard,
                                          const std::string& voltage, const std::string& io_bank) const {
    if (direction.empty() && io_standard.empty() && voltage.empty() && io_bank.empty())
        return;
    // The details are printed before the error is raised, since the error text itself does not
    // name the pin.
    rpt_debug_printf(2, "Pin:%s is %s and has direction:%s iostd:%s voltage:%s iobank:%s", location.c_str(),
                     name.c_str(), direction.c_str(), io_standard.c_str(), voltage.c_str(), io_bank.c_str());
    rpt_debug_printf(2,
                     "NC pins are to be left unconnected on the board so we should not report any power "
                     "information for them.");
    RPT_INTERNAL_ERROR("NC pin reporting problem found.");
}

// Both outputs come from the same row, but they carry different texts: pad id, name prefix,
// location type, termination, bus hold and weak pull-up go only to the table, while the file line
// holds the shortened name. m_table must exist before the first call, even for rows that do not go
// to the file.
void RPT_PINOUT_BUILDER::write_pin_row(const RPT_PINOUT_ROW& row, bool to_file) {
    // The check applies to the exact name "NC" without a user assignment; an assigned pin may
    // carry direction and voltage texts. The configuration setting turns the check off altogether.
    if (row.name == "NC" && !cfg_is_on("rpt_disable_nc_pin_checking", false) && row.user_assignment.empty())
        check_nc_pin_row(row.name, row.location, row.direction, row.io_standard, row.voltage, row.io_bank);

    if (to_file) {
        const std::string name = get_file_name_text(row.name);
        std::string line;
        // One format for each combination of the two optional file columns. A new or reordered
        // column has to be changed in all four, and the separator length with it.
        if (m_show_migration && m_show_package_delay)
            MEM_DETAIL::stl_raw_sprintf(
                line, "%-*s : %-*s (      %-*s      ) : %-*s : %-*s : %-*s : %-*s : %-*s : %-*s\n",
                k_name_width, name.c_str(), k_location_width, row.location.c_str(), k_migration_width,
                row.migration_location.c_str(), k_direction_width, row.direction.c_str(), k_io_standard_width,
                row.io_standard.c_str(), k_voltage_width, row.voltage.c_str(), k_bank_width,
                row.io_bank.c_str(), k_assignment_width, row.user_assignment.c_str(), k_package_delay_width,
                row.package_delay.c_str());
        else if (m_show_migration)
            MEM_DETAIL::stl_raw_sprintf(
                line, "%-*s : %-*s (      %-*s      ) : %-*s : %-*s : %-*s : %-*s : %-*s\n", k_name_width,
                name.c_str(), k_location_width, row.location.c_str(), k_migration_width,
                row.migration_location.c_str(), k_direction_width, row.direction.c_str(), k_io_standard_width,
                row.io_standard.c_str(), k_voltage_width, row.voltage.c_str(), k_bank_width,
                row.io_bank.c_str(), k_assignment_width, row.user_assignment.c_str());
        else if (m_show_package_delay)
            MEM_DETAIL::stl_raw_sprintf(
                line, "%-*s : %-*s : %-*s : %-*s : %-*s : %-*s : %-*s : %-*s\n", k_name_width, name.c_str(),
                k_location_width, row.location.c_str(), k_direction_width, row.direction.c_str(),
                k_io_standard_width, row.io_standard.c_str(), k_voltage_width, row.voltage.c_str(),
                k_bank_width, row.io_bank.c_str(), k_assignment_width, row.user_assignment.c_str(),
                k_package_delay_width, row.package_delay.c_str());
        else
            MEM_DETAIL::stl_raw_sprintf(
                line, "%-*s : %-*s : %-*s : %-*s : %-*s : %-*s : %-*s\n", k_name_width, name.c_str(),
                k_location_width, row.location.c_str(), k_direction_width, row.direction.c_str(),
                k_io_standard_width, row.io_standard.c_str(), k_voltage_width, row.voltage.c_str(),
                k_bank_width, row.io_bank.c_str(), k_assignment_width, row.user_assignment.c_str());
        m_file << line;
    }

    // The cells are given by position, so their order and the show flags must agree with the
    // columns the table was created with; a flag changed in between would shift every later cell.
    // Eight cells are always present and six depend on flags, which gives 8 to 14 per row.
    std::vector<std::string> cells = {row.location, row.pad_id};
    if (m_show_migration)
        cells.push_back(row.migration_location);
    // The prefix is joined to the name in one cell, so "+" and "clk" show as "+clk". This is why
    // fifteen row texts fill at most fourteen cells.
    cells.insert(cells.end(),
                 {row.io_bank, row.name_prefix + row.name, row.direction, row.io_standard, row.voltage});
    if (m_show_location_type)
        cells.push_back(row.location_type);
    if (m_show_termination)
        cells.push_back(row.termination);
    cells.push_back(row.user_assignment);
    if (m_show_bus_hold)
        cells.push_back(row.bus_hold);
    if (m_show_weak_pull_up)
        cells.push_back(row.weak_pull_up);
    if (m_show_package_delay)
        cells.push_back(row.package_delay);
    m_table->add_row(rdb_create_row(cells));
}
