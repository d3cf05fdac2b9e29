// The pin-out builder's transceiver sides: which side a usage text names, and the sides whose supply
// pins are powered.
#include <cstring>

#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "rpt_common.h"

namespace {

// Sorts pins into a left and a right transceiver side by marks in their usage text, and settles
// whether an RREF pin is shown as RREF or GND. A scan over the supply pins sets a bit in
// m_powered_sides for each side where it meets a powered pin. The RREF step later reads those
// bits, so the scan has to run first. Both the scan and the RREF step do nothing unless
// m_check_rref is set.
constexpr int k_pin_supply_type = 11;

bool contains(const char* text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (std::strstr(text, part) != nullptr)
            return true;
    return false;
}

}  // namespace

// Looks only at the first "TVL" in the text, skips the digits after it and reads the next
// character. "TVL12L" gives true with left set, "TVL12R" gives true with left clear, and "TVL_GND"
// gives false. A clear left therefore means right only when the result is true.
bool rpt_parse_transceiver_side(const char* text, bool& left) {
    left = false;
    const char* tvl = std::strstr(text, "TVL");
    if (tvl == nullptr)
        return false;
    const char* c = tvl + 3;
    while (*c >= '0' && *c <= '9')
        ++c;
    if (*c == 'L') {
        left = true;
        return true;
    }
    return *c == 'R';
}

bool rpt_is_left_side_name(const RPT_DEVICE_INFO* /*device_info*/, const DEV_PKG_INFO* /*pkg_info*/,
                           unsigned /*pin_id*/, const char* usage_str) {
    RPT_ASSERT_TEXT(usage_str != nullptr, "usage_str != 0");
    bool left = false;
    return contains(usage_str, {"_L", "_BL", "_TL"}) || (rpt_parse_transceiver_side(usage_str, left) && left);
}

bool rpt_is_right_side_name(const RPT_DEVICE_INFO* /*device_info*/, const DEV_PKG_INFO* /*pkg_info*/,
                            unsigned /*pin_id*/, const char* usage_str) {
    RPT_ASSERT_TEXT(usage_str != nullptr, "usage_str != 0");
    bool left = false;
    return contains(usage_str, {"_R", "_BR", "_TR"}) ||
           (rpt_parse_transceiver_side(usage_str, left) && !left);
}

namespace {

// A supply pin of the type, and its usage text.
bool supply_pin_usage(const DEV_PKG_INFO* pkg_info, int pin, int supply_type, std::string& usage) {
    // The usage is left untouched when the pin is rejected, so callers may read it only after a
    // true result.
    if (!(pkg_info->is_valid_pin_bool_enum(pin, 4) && pkg_info->get_pin_bool_data(pin, 4)) ||
        pkg_info->get_pin_int_data(pin, k_pin_supply_type) != supply_type)
        return false;
    usage = pkg_info->get_pin_string_data(pin, 1);
    return true;
}

}  // namespace

bool RPT_PINOUT_BUILDER::find_powered_sides(const RPT_PINOUT_PIN_ENTRIES& entries) {
    scan_powered_sides(entries, 23, false);
    return true;
}

bool RPT_PINOUT_BUILDER::find_powered_sides_15_50(const RPT_PINOUT_PIN_ENTRIES& entries) {
    scan_powered_sides(entries, 24, true);
    return true;
}

void RPT_PINOUT_BUILDER::scan_powered_sides(const RPT_PINOUT_PIN_ENTRIES& entries, int supply_type,
                                            bool powered_only) {
    if (!m_check_rref)
        return;
    bool left_seen = false;
    bool right_seen = false;
    for (const auto& entry : entries) {
        if (left_seen && right_seen)
            break;
        const int pin = static_cast<int>(entry->pin_id);
        std::string usage;
        if (!supply_pin_usage(m_pkg_info, pin, supply_type, usage))
            continue;
        const bool powered = m_cdb_chip->get_voltage_at_pin(pin) >= 2;
        // Decides what ends the scan early. Take left at 1, right at 2, left at 2: with
        // powered_only off, the scan stops after the second pin and only the right bit is set.
        // With it on, the first pin is skipped, the third is reached and both bits are set.
        if (powered_only && !powered)
            continue;
        // Left is tested first, so a usage that carries marks of both sides counts as left.
        if (rpt_is_left_side_name(m_device_info, m_pkg_info, entry->pin_id, usage.c_str())) {
            left_seen = true;
            if (powered)
                m_powered_sides |= POWERED_LEFT;
        } else if (rpt_is_right_side_name(m_device_info, m_pkg_info, entry->pin_id, usage.c_str())) {
            right_seen = true;
            if (powered)
                m_powered_sides |= POWERED_RIGHT;
        }
    }
}

bool RPT_PINOUT_BUILDER::apply_rref_usage(unsigned pin_id, std::string& usage) const {
    if ((m_legend_flags & LEGEND_RREF) == 0 || !m_check_rref || usage.rfind("RREF", 0) != 0)
        return true;
    const int pin = static_cast<int>(pin_id);
    // These families judge the RREF pin by its own voltage, not by its side: 1 gives GND, 0 gives
    // RREF, and other values leave the text as it was.
    if (m_user_device_family == 48 || m_user_device_family == 50) {
        const int voltage = m_cdb_chip->get_voltage_at_pin(pin);
        if (voltage == 1)
            usage = "GND";
        else if (voltage == 0)
            usage = "RREF";
        return true;
    }
    // A usage without a side mark matches neither half, so it counts as unpowered.
    const bool powered = (rpt_is_left_side_name(m_device_info, m_pkg_info, pin_id, usage.c_str()) &&
                          (m_powered_sides & POWERED_LEFT) != 0) ||
                         (rpt_is_right_side_name(m_device_info, m_pkg_info, pin_id, usage.c_str()) &&
                          (m_powered_sides & POWERED_RIGHT) != 0);
    // Pins recorded by store_migration_supply_voltages combine the side's power with pin flag 6.
    // Both give RREF and neither gives GND; exactly one gives GND on family 15 and RREF elsewhere.
    if (m_migration_power_pins.count(pin_id) != 0) {
        const bool bool6 =
            m_pkg_info->is_valid_pin_bool_enum(pin, 6) && m_pkg_info->get_pin_bool_data(pin, 6);
        if (powered && bool6)
            usage = "RREF";
        else if (powered || bool6)
            usage = m_user_device_family == 15 ? "GND" : "RREF";
        else
            usage = "GND";
        return true;
    }
    usage = powered ? "RREF" : "GND";
    return true;
}
