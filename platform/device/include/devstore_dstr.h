// Device strings library: user and debug strings of families, parts, devices and element types, and
// the reverse lookups.
//
// Stand-in model: the strings of the device catalogue (devstore_dev.h). A family's user string is its
// name, its debug string its code name; a part's and a device's strings are their names; an element's
// user string is its user name and its debug string its symbol. Lookups by string accept the user or
// the debug string, ignoring case. Unknown values give "" and unknown strings the invalid value.
#pragma once

#include <string>

#include "core_ktl.h"
#include "devstore_dev.h"

std::string dstr_get_user_string(DEV_FAMILY_ENUM family);
std::string dstr_get_user_string(DEV_PART_ENUM part);
std::string dstr_get_user_string(DEV_DEVICE_ENUM device);
std::string dstr_get_user_string(DEV_ELEMENT_ENUM element);
// "none", "block wire", "inter-block wire", "clock wire"; "" for other values.
std::string dstr_get_user_string(DEV_ELEMENT_CATEGORY_ENUM category);
// "1.2 V", "1.8 V", "3.3-V LVCMOS", "LVDS"; "" for other values.
std::string dstr_get_user_string(DEV_IO_STANDARD_ENUM standard);
// "1.5V", "1.8V", "2.5V", "3.0V", "3.3V" for 2..6, the supply levels 30 "0.9V", 34 "1.0V",
// 35 "1.1V", 40 "1.8V", 41 "3.0V", 42 "1.2V", 98 "AUTO"; "" for 0, for 1 (no known voltage) and
// unknown values.
std::string dstr_get_user_string(DEV_VOLTAGE_ENUM voltage);
// Pin settings (devstore_dev.h); "" for other values.
std::string dstr_get_user_string(DEV_CURRENT_STRENGTH_ENUM strength);
std::string dstr_get_user_string(DEV_OCT_IMPEDANCE_MATCHING_ENUM termination);
std::string dstr_get_user_string(DEV_OUTPUT_DUTY_CYCLE_ENUM duty_cycle);
// A location coordinate's debug string ("debug" of its description); "" for an unknown one.
std::string dstr_get_debug_string(DEV_LOCATION_ENUM location);
std::string dstr_get_debug_string(DEV_FAMILY_ENUM family);
std::string dstr_get_debug_string(DEV_PART_ENUM part);
std::string dstr_get_debug_string(DEV_DEVICE_ENUM device);
std::string dstr_get_debug_string(DEV_ELEMENT_ENUM element);

bool dstr_exists_dev_family_enum_by_string(const std::string& text);
DEV_FAMILY_ENUM dstr_get_dev_family_enum_by_string(const std::string& text);  // DEV_FAMILY_NONE if unknown
bool dstr_is_valid_dev_family_enum(DEV_FAMILY_ENUM family);

bool dstr_exists_dev_part_enum_by_string(const std::string& text);
DEV_PART_ENUM dstr_get_dev_part_enum_by_string(const std::string& text);  // DEV_PART_INVALID if unknown
bool dstr_is_valid_dev_part_enum(DEV_PART_ENUM part);

// ---- I/O rules: rule names are their debug strings ("IO_RULE_..."), statuses, areas, categories and
// severities have user strings; a name lookup ignores case and gives the invalid value (-1) for an
// unknown name, whose user string is "".
// Rules: 1 IO_RULE_VCCIO_COMPATIBILITY, 2 IO_RULE_VREF_SHARING, 3 IO_RULE_PIN_PLACEMENT,
// 4 IO_RULE_CLOCK_PIN, 5 IO_RULE_DIFFERENTIAL_PAIR, 6 IO_RULE_CURRENT_DENSITY.
// Statuses: 0 "Pass", 1 "Fail", 2 "Inapplicable", 3 "Unchecked" (names "PASS", "FAIL", ...).
// Areas: 0 "I/O", 1 "LVDS", 2 "Memory Interface", 3 "OCT", 4 "Transceiver Block".
// Categories: 0 "Voltage", 1 "Current", 2 "Placement", 3 "Clocking".
// Severities: 0 "Low", 1 "Medium", 2 "High", 3 "Critical".
DEV_IO_RULE_ENUM dstr_get_dev_io_rule_enum_by_string(const std::string& text);
DEV_IO_RULE_STATUS_ENUM dstr_get_dev_io_rule_status_enum_by_string(const std::string& text);
std::string dstr_get_debug_string(DEV_IO_RULE_ENUM rule);
std::string dstr_get_user_string(DEV_IO_RULE_STATUS_ENUM status);
std::string dstr_get_user_string(DEV_IO_RULE_AREA_ENUM area);
std::string dstr_get_user_string(DEV_IO_RULE_CATEGORY_ENUM category);
std::string dstr_get_user_string(DEV_IO_RULE_SEVERITY_ENUM severity);

// Names of the power supplies (0 "VCC", 10 "VCCP", 15 "VCCA", 16 "VCCPGM", 19 "VCCPT", 20 "VCCERAM",
// 21 "VCCBAT", 22 "VCCH_GXB", 23 "VCCR_GXB", 24 "VCCT_GXB").
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<DEV_POWER_SUPPLY_ENUM>();

// I/O standards by their user strings (case ignored); DEV_IO_STANDARD_NONE for an unknown text.
bool dstr_exists_dev_io_standard_enum_by_string(const std::string& text);
DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_string(const std::string& text);
