// Small helpers shared by the pin units: pad and package-pin predicates, bank, voltage and yes/no texts.
#pragma once

#include <initializer_list>
#include <string>

#include "devstore_dev.h"
#include "store_acf.h"

// The setting that shows the package-delay column of the pin tables and the pin-out file.
constexpr auto k_rpt_package_delay_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(317);

// Whether the value is one of the numbers (families, supply types).
bool rpt_is_one_of(int value, std::initializer_list<int> numbers);
// Whether the package pin's datum is defined and true.
bool rpt_pin_has_bool(const DEV_PKG_INFO* pkg_info, int pin, int n);
// Whether the pad datum is defined and true.
bool rpt_pad_has_bool(const DEV_PAD* pad, int n);
// A transceiver pad: pad bool 74 or 75.
bool rpt_is_transceiver_pad(const DEV_PAD* pad);
// A transceiver pad (pad bool 74 or 75) whose bool 76 is defined and false.
bool rpt_is_transceiver_gnd_pad(const DEV_PAD* pad);
// A transceiver pad (pad bool 74 or 75) whose bool 76 is set.
bool rpt_is_transceiver_vcc_pad(const DEV_PAD* pad);
// The pad kinds of the pin-out rows' direction (pad bool lists); a null pad is an internal error.
bool rpt_is_input_pad(const DEV_PAD* pad);
bool rpt_is_output_pad(const DEV_PAD* pad);
bool rpt_is_bidir_pad(const DEV_PAD* pad);
// A configuration-only package pin (pin bool 30); with INI rpt_config_only_restrictions_for_iobank on,
// a debug line names the pin and the bank it is left out of.
bool rpt_is_config_only_pin(const DEV_PKG_INFO* pkg_info, unsigned pin_id, const std::string& bank_name);
// One level-2 debug line of a format taking a text and an unsigned number.
void rpt_debug_level2_text_number(const char* format, const std::string& text, unsigned number);
// The user's name of the bank ("none" text when the device names none).
std::string rpt_user_bank_name(const DEV_PAD_INFO* pad_info, int bank);
// The user text of a voltage number.
std::string rpt_voltage_text(int voltage);
// The text in upper case.
std::string rpt_to_upper(std::string text);
// The report's yes or no text.
std::string rpt_yes_no(bool yes);
