// The pin-out rows of power, ground and the other package pins: one row each.
#include <cctype>
#include <cstring>

#include "core/rpt_collector.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_acf.h"

namespace {

constexpr int k_supply_type = 11;
// Stands for "no supply type", both when the pin has no such value and when the stored value is
// itself -1.
constexpr int k_no_supply = -1;  // 0xFFFFFFFF
// Marks a pin that accepts several voltages; add_power_pin_row then lists them instead of printing
// a single one.
constexpr int k_auto_voltage = 98;
// Size of the flag list, which is indexed by voltage enum value, so valid indexes run from 0 to
// 101.
constexpr int k_voltage_flags = 102;
constexpr auto k_temperature_diode_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1138);

bool starts_with(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the very start, so the rest of the
    // text is not scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Cuts the "N" part off a reference pin name made of "VREFB", digits, "N" and digits, and returns
// anything else unchanged. For "VREFB3N0" the scan starts at 5, stops at the "N" at 6, finds only
// digits after it and keeps the first six characters, "VREFB3". "VREFB3A" is returned whole
// because an "A" follows the digits.
std::string rpt_strip_vref_bank_suffix(const std::string& name) {
    if (!starts_with(name, "VREFB"))
        return name;
    size_t at = 5;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])))
        ++at;
    if (at >= name.size() || name[at] != 'N')
        return name;
    for (size_t rest = at + 1; rest < name.size(); ++rest)
        if (!std::isdigit(static_cast<unsigned char>(name[rest])))
            return name;
    return name.substr(0, at);
}

// Builds the single row of a supply pin. Voltage and supply type first decide whether it counts as
// ground, then the voltage text is chosen, then bank and direction are corrected by name. Names
// are compared case-sensitively as the package spells them, so they are turned to upper case only
// afterwards.
void RPT_PINOUT_BUILDER::add_power_pin_row(unsigned pin_id, bool to_file) {
    const int pin = static_cast<int>(pin_id);
    RPT_PINOUT_ROW row = RPT_PINOUT_ROW::start(RDB_NONE, RDB_NONE);
    get_pin_location_usage_and_bank(pin_id, row.location, row.migration_location, row.name, row.io_bank);
    row.direction = "power";
    // Replaces the usage found by the common helper: only string 1 counts here, without the second
    // choice of string 10.
    row.name = m_pkg_info->is_valid_pin_string_enum(pin, 1) ? m_pkg_info->get_pin_string_data(pin, 1)
                                                            : "This VCC IO pin has no name.";

    const int voltage = m_cdb_chip->get_voltage_at_pin(pin);
    const bool has_type = m_pkg_info->is_valid_pin_int_enum(pin, k_supply_type);
    const int type = has_type ? m_pkg_info->get_pin_int_data(pin, k_supply_type) : k_no_supply;
    // Voltage 1 is the 0V case. Supplies of the listed types are then reported as ground, though
    // families 15, 48 and 50 keep the pin's own name and change only the direction. For types not
    // handled here the case is just logged and the row stays as it was.
    if (has_type && type != k_no_supply && voltage == 1) {
        if (rpt_is_one_of(type, {10, 19, 20, 21, 22, 23, 24})) {
            if (!rpt_is_one_of(m_user_device_family, {15, 48, 50}))
                row.name = "GND";
            row.direction = "gnd";
        } else if (type == 15) {
            if (m_base_device_family == 48)
                row.direction = "gnd";
        } else {
            rpt_debug_printf(2, "Pin %d (%s) has %s == 0V", pin, row.name.c_str(),
                             ktl_get_translator<DEV_POWER_SUPPLY_ENUM>()->get_name(type).c_str());
        }
    }
    if (m_pad_info->get_bool_data(2) && rpt_pin_has_bool(m_pkg_info, pin, 16))
        row.name = rpt_strip_vref_bank_suffix(row.name);

    // Matched anywhere in the name, and used only for family 71 parts that have device trait 20.
    static const char* const k_three_volt_names[] = {"VCC_ONE", "VCCA1", "VCCA2", "VCCA3",
                                                     "VCCA4",   "VCCA5", "VCCA6"};
    auto has_three_volt_name = [&] {
        for (const char* part : k_three_volt_names)
            if (row.name.find(part) != std::string::npos)
                return true;
        return false;
    };
    // The first matching case wins, so the special names and families must come before the plain
    // conversion at the end. Below 2 there is no voltage to print; families 15, 48 and 50 then
    // show "GND" and the others an empty text.
    if (voltage < 2) {
        row.voltage = rpt_is_one_of(m_user_device_family, {15, 48, 50}) ? "GND" : "";
    } else if (row.name.find("VCCH_B") != std::string::npos) {
        // Both values are shown unless the pin's bank runs at voltage 30 or 35, in which case the
        // pin's actual voltage is known and printed.
        row.voltage = "1.2V/1.5V";
        if (m_pkg_info->is_valid_pin_int_enum(pin, 2)) {
            const int bank_voltage = get_bank_vccio_voltage(m_pkg_info->get_pin_int_data(pin, 2));
            if (bank_voltage == 30 || bank_voltage == 35)
                row.voltage = rpt_voltage_text(voltage);
        }
    } else if (m_user_device_family == 71 &&
               DEV_PART_MANAGER().test_device_trait_of(
                   DEV_PART_MANAGER().get_device_of(m_basic_info->get_part_enum()),
                   static_cast<DEV_DEVICE_TRAIT_ENUM>(20)) &&
               has_three_volt_name()) {
        row.voltage = "3.0V/3.3V";
    } else if (voltage == k_auto_voltage) {
        // The supply type selects the list of voltages, so it has to be present.
        RPT_ASSERT_TEXT(has_type, "Auto voltage on a non-power pin type");
        std::vector<bool> flags(k_voltage_flags, false);
        if (type == 16) {
            // A failed lookup is only logged. If no flag is set the voltage text ends up empty.
            if (!CUT_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(
                    m_cdb_chip->get_programming_mode(), flags, nullptr))
                rpt_debug_printf(2,
                                 "Warning: Programming voltage not defined for %s family! Check PAD_INFO "
                                 "2D_INT_CONFIGURATION_VOLTAGES",
                                 dstr_get_debug_string(m_user_device_family).c_str());
        } else if (type == 23) {
            flags[40] = flags[41] = true;
        } else if (type == 24) {
            flags[34] = flags[35] = true;
        } else {
            RPT_INTERNAL_ERROR("Auto voltage on a unsupported power pin type");
        }
        row.voltage.clear();
        // Joins the texts in rising enum order with a slash. For type 23 only flags 40 and 41 are
        // set, so the result is the text of 40, a slash and the text of 41.
        for (int v = 0; v < k_voltage_flags; ++v)
            if (flags[static_cast<size_t>(v)])
                row.voltage += (row.voltage.empty() ? "" : "/") + rpt_voltage_text(v);
    } else if (rpt_is_one_of(m_user_device_family, {67, 47}) && voltage == 42 && row.name == "VCCINT") {
        row.voltage = "2.5V/3.3V";
    } else {
        row.voltage = rpt_voltage_text(voltage);
    }

    // These supplies are shown without a bank, whatever the package data says. The PLL names are
    // matched by their beginning, so numbered ones are included.
    if (row.name == "VCCINT" || row.name == "NC" || row.name == "GND" || starts_with(row.name, "VCCA_PLL") ||
        starts_with(row.name, "VCCD_PLL") || starts_with(row.name, "VCCG_PLL") ||
        (rpt_is_one_of(m_user_device_family, {59, 60}) &&
         (row.name == "VCCA" || row.name == "VCCP" || row.name == "VCCR")))
        row.io_bank.clear();
    // Sense pins get their direction from the name and a pin flag, overruling what the voltage
    // check above set.
    if (row.name == "VCCLSENSE" && rpt_pin_has_bool(m_pkg_info, pin, 29))
        row.direction = "power";
    else if (row.name == "GNDSENSE" && rpt_pin_has_bool(m_pkg_info, pin, 28))
        row.direction = "gnd";
    row.name = rpt_to_upper(row.name);

    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_POWER_SUPPLY_INFO* supplies = device != nullptr ? device->get_power_supply_info() : nullptr;
    RPT_ASSERT_TEXT(supplies != nullptr, "part_info_db");
    const auto supply = static_cast<DEV_POWER_SUPPLY_ENUM>(type);
    // The type may still be -1 here, so it is checked before the description is fetched. A
    // description with flag 3 set replaces any voltage text chosen above by "VID".
    if (supplies->is_initialized() && supplies->is_valid_power_supply_enum(supply)) {
        const DEV_POWER_SUPPLY_DESC* desc = supplies->get_power_supply_desc(supply);
        if (desc->is_valid_bool_enum(3) && desc->get_bool_data(3))
            row.voltage = "VID";
    }
    write_pin_row(row, to_file);
}

// Builds the single row of a pin that is neither I/O nor supply. The name passes through several
// steps, each able to replace the one before: diode option, reference resistor usage, pads,
// migration and, last, the pins with flag 2.
void RPT_PINOUT_BUILDER::add_other_pin_row(unsigned pin_id, bool to_file) {
    const int pin = static_cast<int>(pin_id);
    RPT_PINOUT_ROW row = RPT_PINOUT_ROW::start(RDB_NONE, RDB_NONE);
    get_pin_location_usage_and_bank(pin_id, row.location, row.migration_location, row.name, row.io_bank);

    // The option is looked up only if the family supports it and both the action point and the
    // chip exist. When it is on, the diode pin is reported as ground.
    if ((row.name == "TEMPDIODEp" || row.name == "TEMPDIODEn") &&
        acf_variable_includes_family(k_temperature_diode_variable, m_user_device_family) &&
        m_action_point != nullptr && m_cdb_chip->get_chip() != nullptr) {
        const HDB_DERIVED_OPTION<1, 0>* option = rpt_get_single_option_with_fallback(
            m_action_point, m_cdb_chip->get_chip(), k_temperature_diode_variable);
        if (option != nullptr && option->get_value())
            row.name = "GND";
    }
    // No bank is shown for these pins; only those with flag 2 get one back further down.
    row.io_bank.clear();
    apply_rref_usage(pin_id, row.name);
    // Flag 27 is tested first, so a pin that also has flag 6 shows no direction.
    if (rpt_pin_has_bool(m_pkg_info, pin, 27))
        row.direction.clear();
    else if (rpt_pin_has_bool(m_pkg_info, pin, 6))
        row.direction = "gnd";
    // Each pad may rename the row, so with several pads the last one that applies decides. Pins
    // without pads keep their name, and flag 6 protects a name from becoming "NC".
    for (int pad_id : m_pkg_info->get_list_of_pad_ids(pin)) {
        const DEV_PAD* pad = m_pad_info->get_pad(pad_id);
        RPT_ASSERT_TEXT(pad != nullptr, "pad != NULL");
        if (rpt_pad_has_bool(pad, 115))
            row.name = "NON-MIGRATABLE";
        else if (!rpt_pin_has_bool(m_pkg_info, pin, 6))
            row.name = "NC";
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_MIGRATION_INFO* migration = device != nullptr ? device->get_migration_info() : nullptr;
    // Only a pin still without a name is compared with the migration data. The loop finds the
    // current part's index in the list and stops at the first match; the part must be in it.
    if (row.name.empty() && migration != nullptr && migration->get_number_of_migratable_parts() > 0) {
        int original = -1;
        for (int j = 0; j < migration->get_number_of_migratable_parts() && original < 0; ++j)
            if (migration->get_part_enum_of(j) == m_basic_info->get_part_enum())
                original = j;
        RPT_ASSERT_TEXT(original >= 0, "original_mig_part_id != DEV_ILLEGAL_MIG_PART_ID");
        if (!pin_bool_matches_part_package(pin_id, original, 0))
            row.name = m_reserved_mode_text;
    }
    // Comes last so that the package's type name, the bank and the "^" mark overrule all names
    // chosen above.
    if (rpt_pin_has_bool(m_pkg_info, pin, 2)) {
        RPT_ASSERT_TEXT(m_pkg_info->is_valid_pin_int_enum(pin, 2),
                        "m_pkg_info->is_valid_pin_int_enum( pin_id, DEV_PIN_INT_IO_BANK_ID )");
        RPT_ASSERT_TEXT(m_pkg_info->is_valid_pin_string_enum(pin, 1),
                        "m_pkg_info->is_valid_pin_string_enum( pin_id, DEV_PIN_STRING_TYPE_NAME )");
        row.name = m_pkg_info->get_pin_string_data(pin, 1);
        row.io_bank = rpt_user_bank_name(m_pad_info, m_pkg_info->get_pin_int_data(pin, 2));
        row.name_prefix = "^";
    }
    write_pin_row(row, to_file);
}

// Tells whether a pin flag is the same in one migration part as in the current device's merged
// package. If both define it, the values must be equal; if neither does, that counts as a match;
// if only one does, it is a mismatch.
bool RPT_PINOUT_BUILDER::pin_bool_matches_part_package(unsigned pin_id, int part_index, int datum) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_MIGRATION_INFO* migration = device != nullptr ? device->get_migration_info() : nullptr;
    RPT_ASSERT_TEXT(migration != nullptr, "migration_info != NULL");
    const DEV_PKG_INFO* merged = device->get_pkg_info();
    RPT_ASSERT_TEXT(merged != nullptr, "merged_pkg_info != NULL");
    const DEV_PKG_INFO* original = migration->get_pkg_info_of(part_index);
    RPT_ASSERT_TEXT(original != nullptr, "original_pkg_info != NULL");
    const int pin = static_cast<int>(pin_id);
    // The part numbers its pins in its own way, so its data must be read with the mapped id and
    // the merged data with the original one.
    const int mapped = migration->get_pin_mapping(part_index, pin);
    const bool in_part = original->is_valid_pin_bool_enum(mapped, datum);
    const bool in_merged = merged->is_valid_pin_bool_enum(pin, datum);
    if (in_part && in_merged)
        return original->get_pin_bool_data(mapped, datum) == merged->get_pin_bool_data(pin, datum);
    return !in_part && !in_merged;
}
