/*
 * Translates device enums to text and back. Families, parts, devices, elements and locations are
 * looked up in the catalogue, while the remaining enums use tables or switches held here. Going to
 * text, an unknown value gives an empty string; going back, unknown text gives a none or invalid
 * value, or -1 for I/O rules and their statuses. Text is matched without regard to case.
 */
#include "devstore_dstr.h"

#include <strings.h>

#include <iterator>
#include <map>

#include "devstore_catalogue.h"

namespace {

bool same_text(const std::string& a, const std::string& b) {
    // The size test also rejects strings that differ only after an embedded null, where strcasecmp
    // would stop comparing.
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Accepts either the user name or the debug name; the first family in catalogue order that matches
// either one wins. The returned pointer refers to the catalogue's own entry.
const DEV_FAMILY_INFO* family_by_text(const std::string& text) {
    for (const DEV_FAMILY_INFO& f : dev_catalogue().families)
        if (same_text(f.name, text) || same_text(f.debug_name, text))
            return &f;
    return nullptr;
}

const DEV_PART_INFO* part_by_text(const std::string& text) {
    for (const DEV_PART_INFO& p : dev_catalogue().parts)
        if (same_text(p.name, text))
            return &p;
    return nullptr;
}

}  // namespace

std::string dstr_get_user_string(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_INFO* f = dev_catalogue().find_family(family);
    return f ? f->name : std::string();
}

std::string dstr_get_user_string(DEV_PART_ENUM part) {
    const DEV_PART_INFO* p = dev_catalogue().find_part(part);
    return p ? p->name : std::string();
}

std::string dstr_get_user_string(DEV_DEVICE_ENUM device) {
    const DEV_DEVICE_INFO* d = dev_catalogue().find_device(device);
    return d ? d->name : std::string();
}

std::string dstr_get_user_string(DEV_ELEMENT_ENUM element) {
    const DEV_ELEMENT_DESC* e = dev_catalogue().find_element(element);
    return e ? e->get_user_name() : std::string();
}

std::string dstr_get_debug_string(DEV_FAMILY_ENUM family) {
    const DEV_FAMILY_INFO* f = dev_catalogue().find_family(family);
    return f ? f->debug_name : std::string();
}

// Parts have a single name here, so debug and user text are the same, and part_by_text needs to
// compare only that one.
std::string dstr_get_debug_string(DEV_PART_ENUM part) {
    return dstr_get_user_string(part);
}

std::string dstr_get_debug_string(DEV_DEVICE_ENUM device) {
    return dstr_get_user_string(device);
}

std::string dstr_get_debug_string(DEV_ELEMENT_ENUM element) {
    const DEV_ELEMENT_DESC* e = dev_catalogue().find_element(element);
    return e ? e->get_symbol() : std::string();
}

bool dstr_exists_dev_family_enum_by_string(const std::string& text) {
    return family_by_text(text) != nullptr;
}

DEV_FAMILY_ENUM dstr_get_dev_family_enum_by_string(const std::string& text) {
    const DEV_FAMILY_INFO* f = family_by_text(text);
    return f ? f->family : DEV_FAMILY_NONE;
}

bool dstr_is_valid_dev_family_enum(DEV_FAMILY_ENUM family) {
    return dev_catalogue().find_family(family) != nullptr;
}

bool dstr_exists_dev_part_enum_by_string(const std::string& text) {
    return part_by_text(text) != nullptr;
}

DEV_PART_ENUM dstr_get_dev_part_enum_by_string(const std::string& text) {
    const DEV_PART_INFO* p = part_by_text(text);
    return p ? p->part : DEV_PART_INVALID;
}

bool dstr_is_valid_dev_part_enum(DEV_PART_ENUM part) {
    return dev_catalogue().find_part(part) != nullptr;
}

std::string dstr_get_user_string(DEV_ELEMENT_CATEGORY_ENUM category) {
    switch (category) {
        case DEV_ELEMENT_CATEGORY_NONE:
            return "none";
        case DEV_ELEMENT_CATEGORY_BLOCK_WIRE:
            return "block wire";
        case DEV_ELEMENT_CATEGORY_INTER_BLOCK_WIRE:
            return "inter-block wire";
        case DEV_ELEMENT_CATEGORY_CLOCK:
            return "clock wire";
    }
    // Reached only by a value outside the listed categories, for example one cast from an integer.
    return "";
}

std::string dstr_get_user_string(DEV_IO_STANDARD_ENUM standard) {
    switch (standard) {
        case DEV_IO_STANDARD_LVCMOS_12:
            return "1.2 V";
        case DEV_IO_STANDARD_LVCMOS_18:
            return "1.8 V";
        case DEV_IO_STANDARD_LVCMOS_33:
            return "3.3-V LVCMOS";
        case DEV_IO_STANDARD_LVDS:
            return "LVDS";
        case DEV_IO_STANDARD_NONE:
            break;
    }
    return "";
}

namespace {
// Suits enums whose values have gaps: a value without an entry gives an empty string. With the
// termination table below, 9 gives "Parallel 100 Ohm with Calibration", 10 gives nothing and 33
// gives "Differential 100 Ohm".
std::string text_of(const std::map<int, const char*>& texts, int value) {
    auto it = texts.find(value);
    return it == texts.end() ? std::string() : it->second;
}
}  // namespace

std::string dstr_get_user_string(DEV_CURRENT_STRENGTH_ENUM strength) {
    static const std::map<int, const char*> k_texts = {
        {0, "Default"}, {1, "2mA"}, {2, "4mA"}, {3, "8mA"}, {4, "12mA"}, {5, "16mA"}, {6, "Maximum Current"}};
    return text_of(k_texts, strength);
}

std::string dstr_get_user_string(DEV_OCT_IMPEDANCE_MATCHING_ENUM termination) {
    static const std::map<int, const char*> k_texts = {
        {0, "None"},
        {1, "Off"},
        {2, "Series 25 Ohm without Calibration"},
        {3, "Series 50 Ohm without Calibration"},
        {4, "Series 25 Ohm with Calibration"},
        {5, "Series 50 Ohm with Calibration"},
        {6, "Parallel 50 Ohm with Calibration"},
        {7, "Parallel 40 Ohm with Calibration"},
        {8, "Parallel 60 Ohm with Calibration"},
        {9, "Parallel 100 Ohm with Calibration"},
        {33, "Differential 100 Ohm"},
        {36, "Differential 120 Ohm"},
    };
    return text_of(k_texts, termination);
}

std::string dstr_get_user_string(DEV_OUTPUT_DUTY_CYCLE_ENUM duty_cycle) {
    static const std::map<int, const char*> k_texts = {{0, "Default"}, {1, "Low"}, {2, "High"}};
    return text_of(k_texts, duty_cycle);
}

std::string dstr_get_debug_string(DEV_LOCATION_ENUM location) {
    const DEV_LOCATION_DESC* desc = dev_catalogue().find_location(location);
    return desc != nullptr ? desc->get_debug_name() : std::string();
}

std::string dstr_get_user_string(DEV_VOLTAGE_ENUM voltage) {
    // 1 stands for no known voltage; 1.2 V is 42.
    static const char* const k_texts[] = {"", "", "1.5V", "1.8V", "2.5V", "3.0V", "3.3V"};
    const int value = static_cast<int>(voltage);
    // Small values index the table directly, so its order must follow the enum. The lower bound
    // keeps a negative value from being used as an index; such a value falls through to the search
    // below and ends as an empty string.
    if (value >= 0 && value < static_cast<int>(std::size(k_texts)))
        return k_texts[value];
    // Higher values are sparse and are searched as pairs. Some texts occur in both tables: 3 and
    // 40 both give "1.8V", so a text does not identify one enum value.
    static const std::pair<int, const char*> k_supply_texts[] = {
        {30, "0.9V"}, {34, "1.0V"}, {35, "1.1V"}, {40, "1.8V"}, {41, "3.0V"}, {42, "1.2V"}, {98, "AUTO"}};
    for (const auto& [supply_voltage, text] : k_supply_texts)
        if (supply_voltage == value)
            return text;
    return "";
}

template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<DEV_POWER_SUPPLY_ENUM>() {
    // Each text is paired with its explicit enum value, since the numbering has gaps: 0 is
    // followed by 10, then 15. The static object lets the returned pointer stay valid after the
    // call.
    static const KTL_ENUM_TRANSLATOR t({{0, "VCC"},
                                        {10, "VCCP"},
                                        {15, "VCCA"},
                                        {16, "VCCPGM"},
                                        {19, "VCCPT"},
                                        {20, "VCCERAM"},
                                        {21, "VCCBAT"},
                                        {22, "VCCH_GXB"},
                                        {23, "VCCR_GXB"},
                                        {24, "VCCT_GXB"}});
    return &t;
}

// ---- I/O rules

namespace {

// A view of a text table in which the position is the enum value. It does not own the table, so it
// must not outlive it; the tables used here last for the whole program.
struct DSTR_IO_RULE_TEXTS {
    const char* const* texts;
    int count;
    // The range check makes the -1 that find returns for a miss turn into an empty string when it
    // is translated back.
    std::string of(int value) const { return value >= 0 && value < count ? texts[value] : std::string(); }
    // Returns the position of the first match at or after first, or -1. Starting later lets a
    // caller leave out placeholder entries.
    int find(const std::string& text, int first) const {
        for (int i = first; i < count; ++i)
            if (same_text(texts[i], text))
                return i;
        return -1;
    }
};

// The empty entry at 0 keeps positions equal to rule values, so IO_RULE_CLOCK_PIN is 4. A new name
// must go at the position of its enum value.
const char* const k_io_rule_names[] = {"",
                                       "IO_RULE_VCCIO_COMPATIBILITY",
                                       "IO_RULE_VREF_SHARING",
                                       "IO_RULE_PIN_PLACEMENT",
                                       "IO_RULE_CLOCK_PIN",
                                       "IO_RULE_DIFFERENTIAL_PAIR",
                                       "IO_RULE_CURRENT_DENSITY"};
// The status names are for parsing and the statuses below for display. Both are indexed by the
// same enum, so their order must stay in step: "FAIL" parses to 1, which displays as "Fail".
const char* const k_io_rule_status_names[] = {"PASS", "FAIL", "INAPPLICABLE", "UNCHECKED"};
const char* const k_io_rule_statuses[] = {"Pass", "Fail", "Inapplicable", "Unchecked"};
const char* const k_io_rule_areas[] = {"I/O", "LVDS", "Memory Interface", "OCT", "Transceiver Block"};
const char* const k_io_rule_categories[] = {"Voltage", "Current", "Placement", "Clocking"};
const char* const k_io_rule_severities[] = {"Low", "Medium", "High", "Critical"};

// Takes the array by reference so that N comes from the table itself; adding an entry updates the
// count without further edits.
template <size_t N>
DSTR_IO_RULE_TEXTS texts_of(const char* const (&texts)[N]) {
    return {texts, static_cast<int>(N)};
}

}  // namespace

DEV_IO_RULE_ENUM dstr_get_dev_io_rule_enum_by_string(const std::string& text) {
    // The search starts at 1 so that empty text does not match the placeholder at 0. Unknown text
    // yields -1 cast to the enum, not 0, so callers must test for that value.
    return static_cast<DEV_IO_RULE_ENUM>(texts_of(k_io_rule_names).find(text, 1));
}

DEV_IO_RULE_STATUS_ENUM dstr_get_dev_io_rule_status_enum_by_string(const std::string& text) {
    // Starts at 0 because PASS is a real status there. A miss is again -1, which keeps it distinct
    // from PASS.
    return static_cast<DEV_IO_RULE_STATUS_ENUM>(texts_of(k_io_rule_status_names).find(text, 0));
}

std::string dstr_get_debug_string(DEV_IO_RULE_ENUM rule) {
    // Rule 0 and negative values both give an empty string.
    return rule > 0 ? texts_of(k_io_rule_names).of(rule) : std::string();
}

std::string dstr_get_user_string(DEV_IO_RULE_STATUS_ENUM status) {
    return texts_of(k_io_rule_statuses).of(status);
}

std::string dstr_get_user_string(DEV_IO_RULE_AREA_ENUM area) {
    return texts_of(k_io_rule_areas).of(area);
}

std::string dstr_get_user_string(DEV_IO_RULE_CATEGORY_ENUM category) {
    return texts_of(k_io_rule_categories).of(category);
}

std::string dstr_get_user_string(DEV_IO_RULE_SEVERITY_ENUM severity) {
    return texts_of(k_io_rule_severities).of(severity);
}

DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_string(const std::string& text) {
    // Reuses the display texts as the parse table by translating each value in the range and
    // comparing, so "lvds" finds DEV_IO_STANDARD_LVDS. The loop relies on the enum order: a
    // standard numbered outside these two bounds would not be found, and a new one inside them
    // also needs its text in the switch of dstr_get_user_string.
    for (int standard = DEV_IO_STANDARD_LVCMOS_12; standard <= DEV_IO_STANDARD_LVDS; ++standard) {
        const auto value = static_cast<DEV_IO_STANDARD_ENUM>(standard);
        if (strcasecmp(dstr_get_user_string(value).c_str(), text.c_str()) == 0)
            return value;
    }
    return DEV_IO_STANDARD_NONE;
}

bool dstr_exists_dev_io_standard_enum_by_string(const std::string& text) {
    // Relies on the lookup using DEV_IO_STANDARD_NONE as its result for unknown text.
    return dstr_get_dev_io_standard_enum_by_string(text) != DEV_IO_STANDARD_NONE;
}
