// The device settings panels: device options (one data table of rows) and operating settings and
// conditions; the pin reservation texts and the option look-up with a fallback section.
#include <cstdio>
#include <iterator>
#include <memory>

#include "core/rpt_collector.h"
#include "devstore_dstr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace {

using CHIP = CDB_CHIP_DB_ENTRY;
using SWITCH = bool (CHIP::*)() const;
using RESERVATION = CHIP::RESERVED_MODE (CHIP::*)() const;

// A device family value, used for the WHEN::BASE_44 tests. It is unrelated to the equal number in
// the next constant, which selects an integer datum of the device's basic info.
constexpr DEV_FAMILY_ENUM k_vref_family = static_cast<DEV_FAMILY_ENUM>(44);
constexpr int k_crc_divisor_datum = 44;
// Read after datum 44 in crc_clock_divisor, so it takes precedence when the device provides both.
constexpr int k_crc_divisor_datum_preferred = 46;

// When a row is added.
enum class WHEN {
    FAMILY,           // the variable includes the user family
    ALWAYS,           //
    CRC,              // 800 by family, else 1117 by family
    CRC_DIVISOR,      // the CRC row was added, by family, and CRC error detection is on
    BASE_44,          // base family 44
    BASE_44_INTERNAL  // base family 44 equal to the internal family
};

// What the setting cell shows.
enum class SHOW {
    SWITCH,            // "On" / "Off" of the switch getter
    PROGRAMMING_MODE,  // the programming mode's text
    CRC_DIVISOR,       // the divisor as decimal text
    ACTIVE_SERIAL_CLOCK,
    INITIALIZATION_CLOCK,
    CVP_MODE,
    VCCIO_LEVEL,  // the level's text; empty for 0
    RESERVATION,  // the reservation text of the mode getter
    NCEO_OUTPUT,  // mode 1 "On", mode 5 "Off"
    FALLBACK_OPTION
};

// Describes one candidate row: the settings variable that names it, the condition for adding it
// and the way its value is obtained. The getter on must be set for SHOW::SWITCH, and mode for
// SHOW::RESERVATION and SHOW::NCEO_OUTPUT, because they are called without a null check; other
// kinds leave both null.
struct DEVICE_OPTION_ROW {
    int variable;
    WHEN when;
    SHOW show;
    SWITCH on;
    RESERVATION mode;
};

// The order here is the order of the rows in the report. The entry for 801 must stay behind the
// one for 800, because its condition reads whether the CRC row was added. Several entries share
// the nCEO getter and differ in the variable or in how the mode is shown.
const DEVICE_OPTION_ROW k_device_option_rows[] = {
    {774, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_dev_clr, nullptr},
    {775, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_dev_oe, nullptr},
    {777, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_init_done, nullptr},
    {757, WHEN::ALWAYS, SHOW::PROGRAMMING_MODE, nullptr, nullptr},
    {800, WHEN::CRC, SHOW::SWITCH, &CHIP::is_crc_error, nullptr},
    {801, WHEN::CRC_DIVISOR, SHOW::CRC_DIVISOR, nullptr, nullptr},
    {806, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_cvp_confdone, nullptr},
    {1090, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_crc_error_open_drain, nullptr},
    {807, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_cvp_confdone_open_drain, nullptr},
    {778, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_init_done_open_drain, nullptr},
    {792, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_major_configuration_pins, nullptr},
    {793, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_jtag_pin_sharing, nullptr},
    {794, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_nce, nullptr},
    {795, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_boot_sel, nullptr},
    {1121, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_pr_pins_open_drain, nullptr},
    {1116, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_nceo_open_drain, nullptr},
    {1118, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_pr_pins, nullptr},
    {1124, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_tri_state_spi_pins, nullptr},
    {803, WHEN::FAMILY, SHOW::SWITCH, &CHIP::is_internal_scrubbing, nullptr},
    {1101, WHEN::FAMILY, SHOW::ACTIVE_SERIAL_CLOCK, nullptr, nullptr},
    {769, WHEN::FAMILY, SHOW::INITIALIZATION_CLOCK, nullptr, nullptr},
    {724, WHEN::FAMILY, SHOW::CVP_MODE, nullptr, nullptr},
    {1082, WHEN::FAMILY, SHOW::VCCIO_LEVEL, nullptr, nullptr},
    {1083, WHEN::FAMILY, SHOW::SWITCH, &CHIP::get_enforce_configuration_vccio, nullptr},
    {719, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_nceo_reserved_mode},
    {720, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_nceo_reserved_mode},
    {718, WHEN::FAMILY, SHOW::NCEO_OUTPUT, nullptr, &CHIP::get_nceo_reserved_mode},
    {779, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_nws_reserved_mode},
    {780, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_rdynbusy_reserved_mode},
    {783, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data7to1_reserved_mode},
    {784, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data0_reserved_mode},
    {781, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data31to16_reserved_mode},
    {785, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_sdo_reserved_mode},
    {786, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data1_reserved_mode},
    {787, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data7to2_reserved_mode},
    {789, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_flash_nce_reserved_mode},
    {790, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_other_apf_reserved_mode},
    {791, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_dclk_reserved_mode},
    {776, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_unused_pins_reserved_mode},
    {782, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data15to8_reserved_mode},
    {788, WHEN::FAMILY, SHOW::RESERVATION, nullptr, &CHIP::get_data7to5_reserved_mode},
    {1320, WHEN::BASE_44, SHOW::FALLBACK_OPTION, nullptr, nullptr},
    {770, WHEN::BASE_44_INTERNAL, SHOW::SWITCH, &CHIP::is_enable_vref_a, nullptr},
    {771, WHEN::BASE_44_INTERNAL, SHOW::SWITCH, &CHIP::is_enable_vref_b, nullptr},
};

// Settings values of the chip entry's clocks and CVP mode, by the entry's own value.
const int k_active_serial_clock_values[] = {292, 293, 294, 295, 296, 297, 301, 302, 298, 304,
                                            305, 306, 308, 307, 309, 310, 311, 312, 313};
// Indexed by the chip entry's clock value, so value 2 maps to 193. Six entries make 0 to 5 the
// accepted range.
const int k_initialization_clock_values[] = {191, 192, 193, 194, 195, 196};
// The repeats are needed because the position is the mode: modes 1 and 4 both map to 169, and
// modes 2 and 5 both map to 170. Removing one would shift the modes behind it.
const int k_cvp_mode_values[] = {3, 169, 170, 168, 169, 170};

// Indexed by the reservation mode, 0 to 7, so the order is fixed: mode 0 reads "As input
// tri-stated" and mode 5 "Unreserved".
const char* const k_reserve_texts[] = {"As input tri-stated",
                                       "As output driving ground",
                                       "As output driving an unspecified signal",
                                       "As input tri-stated with bus-hold",
                                       "As input tri-stated with weak pull-up",
                                       "Unreserved",
                                       "Compiler configured",
                                       "As output driving high"};

const char* on_off(bool on) {
    return on ? "On" : "Off";
}

// Tells whether a settings variable applies to the family. The table stores variables as plain
// integers, hence the cast.
bool includes_family(int variable, DEV_FAMILY_ENUM family) {
    return acf_variable_includes_family(static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), family);
}

// Translates a chip entry value into a settings value through the table, then into the text the
// settings use for it. N is deduced from the array, so the range check follows the table when
// entries are added.
template <size_t N>
std::string mapped_enum_text(int variable, int value, const int (&values)[N], const char* unknown) {
    // Has to come before the table access below. A negative value or one equal to N is already out
    // of range; with six entries, 5 is the last valid index.
    if (value < 0 || value >= static_cast<int>(N))
        RPT_INTERNAL_ERROR(unknown);
    return acf_variable_enum_to_ui_string(static_cast<ACF_VARIABLE_TYPE_ENUM>(variable),
                                          static_cast<ACF_ENUM_VALUE_ENUM>(values[value]));
}

// Picks the divisor in rising order of precedence: 1, device datum 44, device datum 46, and above
// them all a value set in the chip entry.
int crc_clock_divisor(const CHIP& chip, const DEV_DEVICE* device) {
    // -1 marks a divisor that was not set; any other value is returned without consulting the
    // device.
    int divisor = chip.get_crc_clock_divisor();
    if (divisor != -1)
        return divisor;
    // Stays in force when there is no device, no basic info or neither datum.
    divisor = 1;
    const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
    // Copied into divisor only after a successful read, so a datum the device lacks leaves the
    // earlier choice alone. With 2 in datum 44 and 4 in datum 46 the result is 4; without datum 46
    // it is 2.
    int value = 0;
    if (basic != nullptr && basic->get_int_data(k_crc_divisor_datum, value))
        divisor = value;
    if (basic != nullptr && basic->get_int_data(k_crc_divisor_datum_preferred, value))
        divisor = value;
    return divisor;
}

std::string degrees(int temperature) {
    char text[32];
    // The two bytes are the degree sign in UTF-8. The literal is split before the C because C is a
    // hex digit and would otherwise be read as part of the escape. A temperature of 85 gives "85
    // °C".
    std::snprintf(text, sizeof text,
                  "%d \xC2\xB0"
                  "C",
                  temperature);
    return text;
}

}  // namespace

// Accepts modes 0 to 7, the bounds of the text table; other values raise the internal error before
// the table is read.
std::string rpt_get_reserve_unused_pins_text(CDB_CHIP_DB_ENTRY::RESERVED_MODE mode) {
    if (mode < 0 || mode >= static_cast<int>(std::size(k_reserve_texts)))
        RPT_INTERNAL_ERROR("Unknown programming mode");
    return k_reserve_texts[mode];
}

// Looks at the given section first, here the chip's, and then at the fitter settings section of
// ns. Returns null when neither holds the option, so the caller has to supply the default.
const HDB_DERIVED_OPTION<1, 0>* rpt_get_single_option_with_fallback(
    const HDB_SECTION* ns, const HDB_OPTION_INTERFACE* option_interface, ACF_VARIABLE_TYPE_ENUM variable) {
    if (const HDB_DERIVED_OPTION<1, 0>* option =
            HDB_DERIVED_OPTION<1, 0>::get_single_option(option_interface, variable, true))
        return option;
    // Without a namespace there is no second place to look and the result is null.
    const HDB_SECTION* fallback =
        ns != nullptr ? ns->find_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "") : nullptr;
    return fallback != nullptr ? HDB_DERIVED_OPTION<1, 0>::get_single_option(fallback, variable, true)
                               : nullptr;
}

// Walks the option table once. For each entry, the first switch decides whether the row applies
// and the second works out its setting; the name cell comes from the settings variable.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_device_options() {
    RPT_ASSERT(m_facade != NULL);
    // Only the BASE_44_INTERNAL rows use this. Without a namespace it is DEV_FAMILY_NONE.
    const DEV_FAMILY_ENUM internal_family =
        m_namespace != nullptr ? m_facade->get_internal_family() : DEV_FAMILY_NONE;
    // Held until complete: a row that stops the report leaves no half-built table behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(
        rpt_new_table_object(std::string(RDB_FITTER) + " " + RDB_DEVICE_SPECIFIC_INFO_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(m_namespace);
    const CHIP* chip = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
    RPT_ASSERT(chip != NULL);
    // May stay null, as it needs a namespace and a named chip; it serves only the option look-up
    // with a fallback section.
    const HDB_CHIP* chip_section = m_namespace != nullptr && chip->get_chip() != nullptr
                                       ? m_namespace->find_chip(chip->get_chip()->get_name())
                                       : nullptr;
    table_object->add_row(rpt_new_two_cell_row(RDB_OPTION, RDB_SETTING));
    // Carries the outcome of the CRC row to the later divisor row, so it must live outside the
    // loop.
    bool crc_row_added = false;
    for (const DEVICE_OPTION_ROW& row : k_device_option_rows) {
        // A copy, because the CRC case may replace the variable; the replacement then also
        // determines the name shown in the row.
        int variable = row.variable;
        bool add = false;
        switch (row.when) {
            case WHEN::FAMILY:
                add = includes_family(variable, m_user_device_family);
                break;
            case WHEN::ALWAYS:
                add = true;
                break;
            case WHEN::CRC:
                // If 800 does not cover the user family, 1117 is tried in its place. The row is
                // added when either covers it, under the name of the one that does, and left out
                // when neither does.
                if (!includes_family(variable, m_user_device_family))
                    variable = 1117;
                add = crc_row_added = includes_family(variable, m_user_device_family);
                break;
            case WHEN::CRC_DIVISOR:
                // A divisor makes sense only next to a CRC row that is switched on. If error
                // detection is off, the CRC row still appears with "Off" and this row is dropped.
                add =
                    crc_row_added && includes_family(variable, m_user_device_family) && chip->is_crc_error();
                break;
            case WHEN::BASE_44:
                add = m_base_device_family == k_vref_family;
                break;
            case WHEN::BASE_44_INTERNAL:
                // Both conditions are needed: the base family must be 44, and the design's
                // internal family must be that same family.
                add = m_base_device_family == k_vref_family && m_base_device_family == internal_family;
                break;
        }
        // Skipping here also keeps the getters from being called for rows that do not apply, so an
        // out-of-range mode of an unsupported option raises no error.
        if (!add)
            continue;
        std::string setting;
        switch (row.show) {
            case SHOW::SWITCH:
                setting = on_off((chip->*row.on)());
                break;
            case SHOW::PROGRAMMING_MODE:
                setting = CUT_UTIL::get_user_string(chip->get_programming_mode());
                break;
            case SHOW::CRC_DIVISOR:
                setting = std::to_string(crc_clock_divisor(*chip, m_dev_device));
                break;
            case SHOW::ACTIVE_SERIAL_CLOCK:
                setting = mapped_enum_text(variable, chip->get_active_serial_clock(),
                                           k_active_serial_clock_values, "Unknown Active Serial Clock");
                break;
            case SHOW::INITIALIZATION_CLOCK:
                setting = mapped_enum_text(variable, chip->get_initialization_clock(),
                                           k_initialization_clock_values, "Unknown Initialization Clock");
                break;
            case SHOW::CVP_MODE:
                setting =
                    mapped_enum_text(variable, chip->get_cvp_mode(), k_cvp_mode_values, "Unknown CVP mode");
                break;
            case SHOW::VCCIO_LEVEL:
                // Without a level the setting stays empty, but the row is still added.
                if (chip->get_configuration_vccio_level() != DEV_VOLTAGE_NONE)
                    setting = dstr_get_user_string(chip->get_configuration_vccio_level());
                break;
            case SHOW::RESERVATION:
                setting = rpt_get_reserve_unused_pins_text((chip->*row.mode)());
                break;
            case SHOW::NCEO_OUTPUT: {
                const CHIP::RESERVED_MODE mode = (chip->*row.mode)();
                // Only two modes can be shown as a switch; the others raise the internal error
                // rather than being reported as "Off".
                if (mode != 1 && mode != 5)
                    RPT_INTERNAL_ERROR("Unknown state for ENABLE_NCEO_OUTPUT");
                setting = on_off(mode == 1);
                break;
            }
            case SHOW::FALLBACK_OPTION: {
                const HDB_DERIVED_OPTION<1, 0>* option = rpt_get_single_option_with_fallback(
                    m_namespace, chip_section, static_cast<ACF_VARIABLE_TYPE_ENUM>(variable));
                // An option found in neither section reads as "Off", the same as one that is set
                // to false.
                setting = on_off(option != nullptr && option->get_value());
                break;
            }
        }
        table_object->add_row(rpt_new_two_cell_row(
            acf_get_variable_ui_name_string(static_cast<ACF_VARIABLE_TYPE_ENUM>(variable)), setting));
    }
    // Gives up ownership to the caller; until this point the unique_ptr would delete the table.
    return table_object.release();
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_operating_settings_and_conditions() {
    // Without a chip entry there are no conditions to show.
    if (m_cdb_chip == nullptr)
        return nullptr;
    RDB_TABLE_OBJECT* table_object = rpt_new_table_object(RDB_OPERATING_SETTINGS_AND_CONDITIONS_TABLE_NAME);
    RPT_ASSERT(table_object != NULL);
    char voltage[32];
    // The stored value is in millivolts, so 850 is divided by 1000 and printed with two decimals
    // as "0.85 V".
    std::snprintf(voltage, sizeof voltage, "%4.2f V",
                  static_cast<double>(static_cast<float>(m_cdb_chip->get_nominal_core_voltage()) / 1000.0f));
    table_object->add_row(rpt_new_two_cell_row(RDB_SETTING, RDB_VALUE));
    table_object->add_row(rpt_new_two_cell_row(RDB_NOMINAL_CORE_VOLTAGE, voltage));
    // Both junction limits go through degrees, which takes whole degrees and keeps the sign, so
    // -40 reads "-40 °C".
    table_object->add_row(rpt_new_two_cell_row(RDB_MIN_JUNCTION_TEMPERATURE,
                                               degrees(m_cdb_chip->get_min_junction_temperature())));
    table_object->add_row(rpt_new_two_cell_row(RDB_MAX_JUNCTION_TEMPERATURE,
                                               degrees(m_cdb_chip->get_max_junction_temperature())));
    return table_object;
}
