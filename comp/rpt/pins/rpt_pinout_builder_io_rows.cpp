// The pin-out rows of user I/O pins: one row per bonded pad, the first pad's row also in the file.
#include <algorithm>
#include <cctype>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_hdb.h"

namespace {

constexpr auto k_default_io_standard_variable_44 = static_cast<ACF_VARIABLE_TYPE_ENUM>(710);
constexpr auto k_default_io_standard_variable_70 = static_cast<ACF_VARIABLE_TYPE_ENUM>(715);
// All ones, the value that -1 takes as an unsigned, so a signed "no pad" id that was cast is
// caught by the assertion in get_pad_prefix.
constexpr unsigned k_illegal_pad = 0xFFFFFFFFu;

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The suffix of a reserved pin's usage.
std::string reserved_output_suffix(const CDB_ATOM_NODE* atom) {
    // Open drain is tested first and decides alone; what drives the pin no longer matters then.
    if (CUT_ATOM_IO::get_open_drain(atom))
        return " / RESERVED_OUTPUT_OPEN_DRAIN";
    // The net that drives the pin is read in one of two places: on port 20 of the atom itself, or,
    // for an I/O pad atom, on port 9 of the output buffer feeding it. The buffer must exist, as
    // the pointer is used right after.
    const CDB_ATOM_NODE* driver = atom;
    int port = 20;
    if (atom->is_io_pad()) {
        driver = CUT_ATOM_IO::get_output_buffer(atom, nullptr);
        RPT_ASSERT_TEXT(driver != nullptr, "obuf != NULL");
        port = 9;
    }
    const CDB_ATOM_ITERM* term = driver->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
    if (!rpt_iterm_is_connected(term))
        return " / RESERVED";
    // A grounded driver adds no suffix, so the pin name stays as it is. A connected driver that is
    // neither ground nor logical VCC falls through to the same plain suffix as an unconnected one.
    if (term->is_gnd())
        return "";
    if (term->is_logical_vcc())
        return " / RESERVED_OUTPUT_DRIVEN_HIGH";
    return " / RESERVED";
}

}  // namespace

// Fills the texts that belong to the package pin rather than to one pad; the I/O, power and
// other-pin rows all start from it. Location and usage always receive a text, if need be a
// placeholder. The migration location is written only when m_show_migration is set, and the bank
// only when the pin has bank data, so otherwise the caller's values stay.
void RPT_PINOUT_BUILDER::get_pin_location_usage_and_bank(unsigned pin_id, std::string& location,
                                                         std::string& migration_location, std::string& usage,
                                                         std::string& bank) const {
    const int pin = static_cast<int>(pin_id);
    location = m_pkg_info->is_valid_pin_string_enum(pin, 0) ? m_pkg_info->get_pin_string_data(pin, 0)
                                                            : "Unable to get pin name from DEV.";
    if (m_show_migration)
        migration_location = m_pkg_info->is_valid_pin_string_enum(pin, 3)
                                 ? m_pkg_info->get_pin_string_data(pin, 3)
                                 : "Unable to get migration pin name from DEV.";
    // String 1 is preferred and string 10 is the second choice, so the placeholder appears only
    // when the pin has neither.
    if (m_pkg_info->is_valid_pin_string_enum(pin, 1))
        usage = m_pkg_info->get_pin_string_data(pin, 1);
    else if (m_pkg_info->is_valid_pin_string_enum(pin, 10))
        usage = m_pkg_info->get_pin_string_data(pin, 10);
    else
        usage = "No usage!!";
    // A single bank id wins over the list of bank ids, which is looked at only when the single one
    // is not valid.
    if (m_pkg_info->is_valid_pin_int_enum(pin, 2)) {
        bank = rpt_user_bank_name(m_pad_info, m_pkg_info->get_pin_int_data(pin, 2));
    } else if (m_pkg_info->is_valid_pin_vec_int_enum(pin, 3)) {
        std::vector<std::string> names;
        for (int b : m_pkg_info->get_pin_vec_int_data(pin, 3))
            names.push_back(rpt_user_bank_name(m_pad_info, b));
        // Sorting makes the text independent of the order in the package data. The order is that
        // of strings, not numbers: names "B" and "A" give "A, B", and "10" would come before "2".
        std::sort(names.begin(), names.end());
        bank.clear();
        for (const std::string& name : names)
            bank += (bank.empty() ? "" : ", ") + name;
    }
}

// Derives the direction from the bits of the atom placed on the pad. A pad without an atom gives
// an empty text, and an atom with none of the known bits is an internal error. The caller may
// still replace the result for supply pads and pads used under their auxiliary name.
std::string RPT_PINOUT_BUILDER::get_pad_direction_text(unsigned pad_id) const {
    const CDB_ATOM_NODE* atom = find_pad_atom(pad_id);
    if (atom == nullptr)
        return "";
    // The bidir bit outranks the other two: an atom that also has its input or output bit set must
    // still be reported as "bidir".
    const bool bidir = atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN);
    if (atom->test_bit(CDB_ATOM_BIT_INPUT_PIN) && !bidir)
        return "input";
    if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) && !bidir)
        return "output";
    if (bidir)
        return "bidir";
    if (atom->test_bit(23))
        return "VREF";
    RPT_INTERNAL_ERROR("Unknown pin direction");
}

// Gives the user text of the I/O standard, or an empty text when the pad has no atom, is unknown
// to the pad data, or carries an excluded pin.
std::string RPT_PINOUT_BUILDER::get_pad_io_standard_text(unsigned pad_id) const {
    const CDB_ATOM_NODE* atom = find_pad_atom(pad_id);
    const DEV_PAD* pad = m_pad_info->get_pad(static_cast<int>(pad_id));
    if (atom == nullptr || m_cut_io->is_excluded_pin(atom) || pad == nullptr)
        return "";
    int standard = rpt_get_pin_io_standard(atom);
    // In family 6 standard 14 must not come from the atom itself; it arises only here, when an
    // atom with standard 51 sits on a pad that has flag 59. The assertion keeps the two origins
    // apart.
    if (m_base_device_family == 6) {
        RPT_ASSERT_TEXT(standard != 14, "DEV_IO_STANDARD_1_2 != io_standard_enum");
        if (standard == 51 && rpt_pad_has_bool(pad, 59))
            standard = 14;
    }
    return dstr_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(standard));
}

// Chooses the one-character mark in front of the pin name. Pads with flag 7 get one only if an
// excluded pin sits on them: "+" for an input, "*" otherwise. The remaining pads are marked by
// their own flags, where 54 wins over 63.
std::string RPT_PINOUT_BUILDER::get_pad_prefix(unsigned pad_id) const {
    RPT_ASSERT_TEXT(pad_id != k_illegal_pad, "Illegal Pad");
    const DEV_PAD* pad = m_pad_info->get_pad(static_cast<int>(pad_id));
    RPT_ASSERT_TEXT(pad != nullptr, "pad != NULL");
    if (rpt_pad_has_bool(pad, 7)) {
        const CDB_ATOM_NODE* atom = find_pad_atom(pad_id);
        if (atom == nullptr || !m_cut_io->is_excluded_pin(atom))
            return "";
        return atom->test_bit(CDB_ATOM_BIT_INPUT_PIN) ? "+" : "*";
    }
    if (rpt_pad_has_bool(pad, 54))
        return "#";
    if (rpt_pad_has_bool(pad, 63))
        return "^";
    return "";
}

// Returns the delay in picoseconds. Without parasitic data the value stored for the package pin is
// used; with it, the value is looked up by pad name, and a failed lookup yields 0 rather than
// falling back to the pin's value.
int RPT_PINOUT_BUILDER::get_pad_trace_delay(const DEV_PAD* pad) const {
    const int pin = pad->get_int_data(1);
    if (m_pkg_info->get_parasitic() == nullptr)
        return m_pkg_info->get_pin_int_data(pin, 9);
    const std::string pad_name = pad->get_string_data(0);
    const unsigned pad_id = static_cast<unsigned>(pad->get_id());
    double value = 0;
    if (m_pkg_info->get_parasitic_value("TRACE_D", value, pad_name, "", "")) {
        rpt_debug_printf(2, "Used Trace delay value of %dps (for Pad: %s with id: %u) from new DB.\n",
                         static_cast<int>(value), pad_name.c_str(), pad_id);
        // The cast drops the fraction instead of rounding, so 12.9 becomes 12.
        return static_cast<int>(value);
    }
    rpt_debug_printf(
        2,
        "Trace delay (for Pad: %s with id: %u) could not be successfuly obtained from new DB. Set to "
        "default value of %dps.\n",
        pad_name.c_str(), pad_id, 0);
    return 0;
}

// Finds the voltage text belonging to the chip's default I/O standard. The fallback is returned
// for families other than 44 and 70 and when the option is not set. An option that is set but
// leads to no voltage gives "INVALID" instead, so the two cases can be told apart. The chip must
// exist for every family, since it is asserted before the family is tested.
std::string RPT_PINOUT_BUILDER::get_default_io_standard_voltage_text(const std::string& fallback) const {
    const HDB_CHIP* chip = m_cdb_chip->get_chip();
    RPT_ASSERT_TEXT(chip != nullptr, "hdb_chip != NULL");
    if (m_base_device_family != 44 && m_base_device_family != 70)
        return fallback;
    const auto variable =
        m_base_device_family == 44 ? k_default_io_standard_variable_44 : k_default_io_standard_variable_70;
    const HDB_DERIVED_OPTION<1, 0>* option =
        HDB_DERIVED_OPTION<1, 0>::get_single_option(chip, variable, true);
    if (option == nullptr)
        return fallback;
    const std::string value = option->get_value_str();
    // The name is checked before it is converted, and each later step can still end without a
    // result: no standard, no description, or a description without a voltage.
    if (dstr_exists_dev_io_standard_enum_by_string(value)) {
        const DEV_IO_STANDARD_ENUM standard = dstr_get_dev_io_standard_enum_by_string(value);
        const DEV_IO_STANDARD_DESC* desc = standard != DEV_IO_STANDARD_NONE
                                               ? m_pad_info->get_default_desc_for_io_standard(standard)
                                               : nullptr;
        if (desc != nullptr && desc->get_voltage_enum() != DEV_VOLTAGE_NONE)
            return dstr_get_user_string(desc->get_voltage_enum());
    }
    return "INVALID";
}

// Builds one row per pad bonded to the pin. A single row object is reused: the pin-level texts are
// filled once, then each pad sets its own fields. The order matters, because later steps overrule
// earlier ones: atom data first, then pad flags, the name and voltage, the prefix, the pull-up
// state and finally the blanking of "NC" pins.
void RPT_PINOUT_BUILDER::add_io_pin_rows(unsigned pin_id, bool to_file) {
    const int pin = static_cast<int>(pin_id);
    RPT_PINOUT_ROW row = RPT_PINOUT_ROW::start(RDB_NO, "Off");
    get_pin_location_usage_and_bank(pin_id, row.location, row.migration_location, row.name, row.io_bank);
    // Pins whose location contains "DIB" get no row at all, neither in the report nor in the file.
    if (contains(row.location, "DIB"))
        return;
    // Read once, as it is a setting of the whole chip; it matters below only for pads without an
    // atom.
    const CDB_CHIP_DB_ENTRY::RESERVED_MODE reserved_mode = m_cdb_chip->get_unused_pins_reserved_mode();

    bool first = true;
    for (int pad_id : m_pkg_info->get_list_of_pad_ids(pin)) {
        const DEV_PAD* pad = m_pad_info->get_pad(pad_id);
        RPT_ASSERT_TEXT(pad != nullptr, "pad != NULL");
        RPT_ASSERT_TEXT(rpt_pad_has_bool(pad, 0), "PACKAGE_INFO says pin is bonded, but PAD_INFO disagrees.");
        const unsigned pad_number = static_cast<unsigned>(pad_id);
        row.pad_id = std::to_string(pad_id);
        row.direction = get_pad_direction_text(pad_number);
        row.io_standard = get_pad_io_standard_text(pad_number);
        // These fields are reset for each pad because the steps below set them only under
        // conditions; without this a value of the previous pad would show up in the next row.
        row.voltage.clear();
        row.user_assignment.clear();
        row.location_type = RDB_NONE;
        row.termination = get_termination_cell();
        row.name_prefix.clear();
        const CDB_ATOM_NODE* atom = find_pad_atom(pad_number);

        // For a used pad the prefix is normally left out and appears only if the ini setting is
        // on. An unused pad keeps its prefix unless the branch for reference voltages below turns
        // it off.
        bool suppress_prefix = false;
        if (atom != nullptr) {
            const HDB_INSTANCE_NAME* atom_iname = atom->get_instance_name();
            RPT_ASSERT_TEXT(atom_iname != nullptr, "atom_iname != 0");
            const CDB_ATOM_OTERM* oterm = atom->get_output_term(0);
            RPT_ASSERT_TEXT(oterm != nullptr, "prf_oterm != 0");
            RPT_ASSERT_TEXT(oterm->get_instance_name() != nullptr, "prf_oterm_iname != 0");
            // A location may have been assigned to the atom or to the net on its output, so either
            // one is enough for "Y". The field stays empty for a pad without an atom.
            const bool assigned =
                HDB_LOCATION_OPTION::get_option(atom_iname, true) != nullptr ||
                HDB_LOCATION_OPTION::get_option(oterm->get_instance_name(), true) != nullptr;
            row.user_assignment = assigned ? "Y" : "N";
            suppress_prefix = !cfg_is_on("rpt_add_pin_prefixes", false);
        }
        // Supply flags overrule the direction taken from the atom.
        if (rpt_pad_has_bool(pad, 20))
            row.direction = "power";
        else if (rpt_pad_has_bool(pad, 23))
            row.direction = "gnd";
        // The pad's own bank is more exact than the text found for the whole pin, which may list
        // several banks.
        if (pad->is_valid_int_enum(2))
            row.io_bank = rpt_user_bank_name(m_pad_info, pad->get_int_data(2));
        // Only pads with flag 7 are classed as row or column I/O; the others keep the neutral
        // value set above.
        if (rpt_pad_has_bool(pad, 7)) {
            if (rpt_pad_has_bool(pad, 3) || rpt_pad_has_bool(pad, 4))
                row.location_type = RDB_ROW_IO;
            else if (rpt_pad_has_bool(pad, 1) || rpt_pad_has_bool(pad, 2))
                row.location_type = RDB_COLUMN_IO;
        }

        // Pads that can carry a reference voltage. With a voltage of 2 or more the pin is reported
        // under its reference name. Below that, a pad without flag 7 is shown as ground, while a
        // pad with it is an ordinary I/O and is named after its atom or its unused-pad usage.
        if (rpt_pad_has_bool(pad, 18) || rpt_pad_has_bool(pad, 124)) {
            const int voltage = m_cdb_chip->get_voltage_at_pin(pin);
            if (voltage >= 2) {
                row.voltage = rpt_voltage_text(voltage);
                // A pad that doubles as regular I/O keeps its reference name as string 4, the
                // auxiliary function; a dedicated one has it as string 1.
                if (rpt_pad_has_bool(pad, 7)) {
                    RPT_ASSERT_TEXT(
                        pad->is_valid_string_enum(4),
                        "Found a VREF pin that can also be used as a regular IO, but was unable to look "
                        "up the auxiliary function name.");
                    row.name = pad->get_string_data(4);
                } else {
                    RPT_ASSERT_TEXT(pad->is_valid_string_enum(1),
                                    "Unable to determine the name of a VREF pin");
                    row.name = pad->get_string_data(1);
                }
                // This must happen before the prefix is chosen further down, which tests the flag.
                suppress_prefix = true;
                row.name = rpt_to_upper(row.name);
            } else if (!rpt_pad_has_bool(pad, 7)) {
                row.name = "GND";
                row.direction = "gnd";
                // A grounded pin has no I/O standard or bank to show, so the values gathered above
                // are dropped.
                row.io_standard.clear();
                row.io_bank.clear();
            } else if (atom != nullptr) {
                row.name = CUT_RPT_UTILITY::get_atom_name(atom);
            } else {
                row.name = get_unused_pad_usage(pin_id, pad);
            }
        } else {
            if (pad->is_valid_int_enum(2))
                row.voltage = dstr_get_user_string(get_bank_vccio_voltage(pad->get_int_data(2)));
            // When the bank gives no voltage text, a level shifter pad takes it from the I/O
            // standard: a standard whose text contains "3.3" but not "3.0" yields "3.3V".
            if (row.voltage.empty() && atom != nullptr && atom->is_io_pad() &&
                CUT_ATOM_IO::is_levelshifter_data(atom)) {
                if (contains(row.io_standard, "3.0"))
                    row.voltage = "3.0V";
                else if (contains(row.io_standard, "3.3"))
                    row.voltage = "3.3V";
            }
            if (atom != nullptr) {
                row.name = CUT_RPT_UTILITY::get_atom_name(atom);
                // Pins in mode 2 are reserved, which is shown after the name: "abc" becomes "abc /
                // RESERVED_INPUT". Outputs take their suffix from what drives them.
                if (m_cut_io->is_pin_mode(atom, 2)) {
                    if (atom->is_input()) {
                        if (m_cut_io->has_weak_pull_up(atom)) {
                            row.weak_pull_up = "On";
                            row.name += " / RESERVED_INPUT_WITH_WEAK_PULLUP";
                        } else {
                            row.name += " / RESERVED_INPUT";
                        }
                    } else if (atom->is_output()) {
                        row.name += reserved_output_suffix(atom);
                    }
                }
            } else {
                row.name = get_unused_pad_usage(pin_id, pad);
                // For an unused supply pad flag 22 selects the part's default voltage. Flag 21
                // selects the bank's voltage or, if the pad has no bank, that of the default I/O
                // standard. With neither flag the voltage found above stays.
                if (rpt_pad_has_bool(pad, 20)) {
                    const std::string default_text = dstr_get_user_string(
                        DEV_OPERATING_CONDITIONS::get_default_voltage(m_basic_info->get_part_enum()));
                    if (rpt_pad_has_bool(pad, 22)) {
                        row.voltage = default_text;
                    } else if (rpt_pad_has_bool(pad, 21)) {
                        if (pad->is_valid_int_enum(2)) {
                            const DEV_VOLTAGE_ENUM bank_voltage =
                                get_bank_vccio_voltage(pad->get_int_data(2));
                            if (bank_voltage != DEV_VOLTAGE_NONE)
                                row.voltage = dstr_get_user_string(bank_voltage);
                        } else {
                            row.voltage = get_default_io_standard_voltage_text(default_text);
                        }
                    }
                }
            }
            // When the row ends up named after the pad's auxiliary function, that function decides
            // the direction, not the atom. Pads with flag 63 in family 8 are left out of this.
            if (!(m_base_device_family == 8 && rpt_pad_has_bool(pad, 63)) && pad->is_valid_string_enum(4) &&
                pad->get_string_data(4) == row.name) {
                if (rpt_is_input_pad(pad))
                    row.direction = "input";
                else if (rpt_is_output_pad(pad))
                    row.direction = "output";
                else if (rpt_is_bidir_pad(pad))
                    row.direction = "bidir";
            }
        }
        if (!suppress_prefix)
            row.name_prefix = get_pad_prefix(pad_number);
        // The star is part of the name and compared literally, not as a wildcard. The numbers 35
        // and 30 are voltage enum values, turned into text by the helper.
        if (rpt_is_transceiver_vcc_pad(pad) && row.name == "TVL_VCC*")
            row.voltage = rpt_voltage_text(m_base_device_family == 70 ? 35 : 30);

        // The atom's own settings count when there is one. Otherwise special pads show the neutral
        // value, and the rest follow the chip's mode for unused pins: 3 turns on bus hold, 4 the
        // weak pull-up. Flags 118 and 119 overrule that mode for a single pad.
        if (atom != nullptr) {
            if (m_cut_io->has_bus_hold(atom))
                row.bus_hold = RDB_YES;
            if (m_cut_io->has_weak_pull_up(atom))
                row.weak_pull_up = "On";
        } else if (rpt_pad_has_bool(pad, 54) || rpt_pad_has_bool(pad, 63) || rpt_pad_has_bool(pad, 11) ||
                   rpt_pad_has_bool(pad, 19) || rpt_pad_has_bool(pad, 18)) {
            row.bus_hold = RDB_NONE;
            row.weak_pull_up = RDB_NONE;
        } else {
            if (rpt_pad_has_bool(pad, 118))
                row.bus_hold = RDB_NONE;
            else if (reserved_mode == 3)
                row.bus_hold = RDB_YES;
            if (rpt_pad_has_bool(pad, 119))
                row.weak_pull_up = RDB_NONE;
            else if (reserved_mode == 4)
                row.weak_pull_up = "On";
        }
        // Placed after the block above so that it has the last word on the pull-up, even where
        // flag 119 has just set the neutral value.
        if (rpt_pad_has_bool(pad, 121)) {
            row.weak_pull_up = "On";
            row.location_type = RDB_WEAK_PULL_UP;
        }
        // The delay is shown only for a used pad whose atom has the option switched on.
        if (atom != nullptr && m_show_package_delay) {
            const HDB_INSTANCE_NAME* atom_iname = atom->get_instance_name();
            RPT_ASSERT_TEXT(atom_iname != nullptr, "atom_iname != 0");
            const HDB_DERIVED_OPTION<1, 0>* option =
                HDB_DERIVED_OPTION<1, 0>::get_single_option(atom_iname, k_rpt_package_delay_variable, true);
            if (option != nullptr && option->get_value())
                row.package_delay = std::to_string(get_pad_trace_delay(pad)) + "ps";
        }
        // A configuration-only pin named "NC" is left unconnected on the board: no power information.
        if (m_pkg_info->is_valid_pin_bool_enum(pin, 30) && m_pkg_info->get_pin_bool_data(pin, 30) &&
            row.name == "NC") {
            // Done last, since the steps above may fill all four of these fields.
            row.direction.clear();
            row.io_standard.clear();
            row.voltage.clear();
            row.io_bank.clear();
        }
        // Every pad is reported, but the file gets at most one row per pin, that of the first pad
        // in the package's list.
        write_pin_row(row, to_file && first);
        first = false;
    }
}
