// The pin-out builder's usage words of pads without a placed signal.
#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "rpt_common.h"

// Picks the text shown for a pad that carries no placed signal. The choice is a chain of tests on
// pin flags, pad flags and device family where the first match wins, so the order of the tests is
// part of the result. Transceiver pads go through one shared step that reports whether it
// recognised the pad, and the caller supplies the families whose unused receive pads read plain
// GND. Unused receive and transmit pads are recognised only while their legend flag is set.
bool RPT_PINOUT_BUILDER::is_unused_transceiver_rx_pad(const DEV_PAD* pad) const {
    RPT_ASSERT_TEXT(pad != nullptr, "pad != 0");
    return (m_legend_flags & LEGEND_TRANSCEIVER_RX) != 0 && rpt_pad_has_bool(pad, 74);
}

bool RPT_PINOUT_BUILDER::is_unused_transceiver_tx_pad(const DEV_PAD* pad) const {
    RPT_ASSERT_TEXT(pad != nullptr, "pad != 0");
    return (m_legend_flags & LEGEND_TRANSCEIVER_TX) != 0 && rpt_pad_has_bool(pad, 75);
}

std::string RPT_PINOUT_BUILDER::get_transceiver_ground_usage(const DEV_PAD* pad) const {
    if (!pad->is_valid_string_enum(24))
        return "TVL_NC";
    const std::string name = pad->get_string_data(24);
    // The search starts at index 3, so a mark within the first three characters does not count,
    // while one starting right at index 3 does.
    auto found = [&](const char* part) { return name.size() > 3 && name.find(part, 3) != std::string::npos; };
    const bool three = found("_3");
    const bool one_k = found("_WHR") || found("_RNR");
    // Flag 9 changes what "_3" means: a name such as "ABC_3" gives "TVL_1KGND*" with the flag and
    // "TVL_NC" without it.
    if (rpt_pad_has_bool(pad, 9))
        return three || one_k ? "TVL_1KGND*" : "TVL_GND*";
    if (one_k)
        return "TVL_1KGND*";
    return three ? "TVL_NC" : "TVL_GND*";
}

bool RPT_PINOUT_BUILDER::transceiver_pad_usage(const DEV_PAD* pad, std::initializer_list<int> gnd_families,
                                               std::string& usage) const {
    if (is_unused_transceiver_rx_pad(pad)) {
        // The caller's families come first, so a family that is also in the second list would get
        // plain GND. On a false return the usage is not written.
        if (rpt_is_one_of(m_user_device_family, gnd_families))
            usage = "GND";
        else if (rpt_is_one_of(m_user_device_family, {28, 48}))
            usage = get_transceiver_ground_usage(pad);
        else
            usage = "TVL_GND*";
    } else if (is_unused_transceiver_tx_pad(pad)) {
        usage = "TVL_NC";
    } else if (rpt_is_transceiver_vcc_pad(pad)) {
        usage = "TVL_VCC*";
    } else if (rpt_is_transceiver_gnd_pad(pad)) {
        usage = rpt_is_one_of(m_user_device_family, {59, 60}) ? "GND*" : "TVL_GND*";
    } else {
        return false;
    }
    return true;
}

std::string RPT_PINOUT_BUILDER::get_unused_pad_usage(unsigned pin_id, const DEV_PAD* pad) const {
    const int pin = static_cast<int>(pin_id);
    if (m_pkg_info->is_valid_pin_bool_enum(pin, 30) && m_pkg_info->get_pin_bool_data(pin, 30)) {
        if (rpt_pad_has_bool(pad, 63) || rpt_pad_has_bool(pad, 127) || rpt_pad_has_bool(pad, 54))
            return pad->get_string_data(4);
        if (pad->is_valid_string_enum(4) && pad->get_string_data(4) == "NC")
            return "NC";
        const std::string value = cfg_get_value("rpt_test-oct-config_usage");
        // The value becomes one field of a text row, so a " : " or a line break inside it would
        // shift or split the columns. Such a value is replaced by "GND*", as an empty one is.
        if (value.find(" : ") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            rpt_debug_level2("rpt_test-oct-config_usage \"%s\" would split the pin-out row: GND* used",
                             value.c_str());
            return "GND*";
        }
        return value.empty() ? "GND*" : value;
    }
    if (rpt_pad_has_bool(pad, 7) || rpt_pad_has_bool(pad, 10)) {
        // The id is checked for being negative before the cast, since -1 would turn into a huge
        // unsigned pad id.
        if (pad->get_id() >= 0 && find_pad_atom(static_cast<unsigned>(pad->get_id())) != nullptr &&
            pad->is_valid_string_enum(0))
            return pad->get_string_data(0);
        if (rpt_pad_has_bool(pad, 41) && m_user_device_family == 48)
            return "GND";
        if (rpt_pad_has_bool(pad, 8) || (rpt_pad_has_bool(pad, 18) && rpt_pad_has_bool(pad, 158)))
            return m_reserved_mode_text;
        if (rpt_pad_has_bool(pad, 11) && pad->is_valid_string_enum(4))
            return pad->get_string_data(4);
        std::string usage;
        // This list is shorter than the one used below: an unused receive pad of family 9 reads
        // "TVL_GND*" here but "GND" there.
        return transceiver_pad_usage(pad, {8, 19}, usage) ? usage : "GND+";
    }
    std::string usage;
    if (transceiver_pad_usage(pad, {8, 9, 19, 61}, usage))
        return usage;
    // String 4 is preferred and string 3 is the fallback; the fixed sentence remains for pads that
    // have neither.
    if (pad->is_valid_string_enum(4))
        return pad->get_string_data(4);
    if (pad->is_valid_string_enum(3))
        return pad->get_string_data(3);
    return "Unable to determine AUXILIARY_FUNCTION_NAME or STRING_TYPE_NAME for this pin.";
}
