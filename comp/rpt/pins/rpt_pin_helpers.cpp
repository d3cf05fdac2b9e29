// Helpers shared by the pin units: pad and package-pin predicates, bank, voltage and yes/no texts.
#include "pins/rpt_pin_helpers.h"

#include <cctype>

#include "core_cfg_ini.h"
#include "devstore_dstr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cut.h"
#include "store_rdb.h"

namespace {

// Answers yes-or-no questions about pads and package pins from their numbered bools, and makes
// short texts for the pin tables. Each bool is checked for validity before it is read, so an
// undefined one is not mistaken for a value. The direction predicates scan the lists below through
// has_any_bool, and the transceiver predicates narrow down rpt_is_transceiver_pad.
constexpr int k_input_pad_bools[] = {93, 91, 82, 85, 84, 86, 87, 58, 60, 57, 61, 99, 105, 106, 102, 104, 101};
constexpr int k_output_pad_bools[] = {83, 59, 103};
// The three lists share no number, yet nothing makes the predicates exclusive: a pad with bools 82
// and 83 set is both input and output.
constexpr int k_bidir_pad_bools[] = {100, 107, 97};

// The length is deduced from the array, so a list can grow without a count to update.
template <size_t N>
bool has_any_bool(const DEV_PAD* pad, const int (&bools)[N]) {
    // Needed because rpt_pad_has_bool dereferences the pad without a test.
    RPT_ASSERT_TEXT(pad != nullptr, "pad");
    for (int n : bools)
        if (rpt_pad_has_bool(pad, n))
            return true;
    return false;
}

}  // namespace

bool rpt_is_input_pad(const DEV_PAD* pad) {
    return has_any_bool(pad, k_input_pad_bools);
}

bool rpt_is_output_pad(const DEV_PAD* pad) {
    return has_any_bool(pad, k_output_pad_bools);
}

bool rpt_is_bidir_pad(const DEV_PAD* pad) {
    return has_any_bool(pad, k_bidir_pad_bools);
}

bool rpt_is_one_of(int value, std::initializer_list<int> numbers) {
    for (int n : numbers)
        if (value == n)
            return true;
    return false;
}

bool rpt_pin_has_bool(const DEV_PKG_INFO* pkg_info, int pin, int n) {
    return pkg_info->is_valid_pin_bool_enum(pin, n) && pkg_info->get_pin_bool_data(pin, n);
}

bool rpt_pad_has_bool(const DEV_PAD* pad, int n) {
    return pad->is_valid_bool_enum(n) && pad->get_bool_data(n);
}

bool rpt_is_transceiver_pad(const DEV_PAD* pad) {
    return rpt_pad_has_bool(pad, 74) || rpt_pad_has_bool(pad, 75);
}

bool rpt_is_transceiver_gnd_pad(const DEV_PAD* pad) {
    RPT_ASSERT_TEXT(pad != nullptr, "pad!=0");
    // Validity and value are tested apart on purpose. Negating rpt_pad_has_bool would also count a
    // pad with bool 76 undefined as ground; as written, such a pad is neither ground nor supply.
    return rpt_is_transceiver_pad(pad) && pad->is_valid_bool_enum(76) && !pad->get_bool_data(76);
}

bool rpt_is_transceiver_vcc_pad(const DEV_PAD* pad) {
    RPT_ASSERT_TEXT(pad != nullptr, "pad!=0");
    return rpt_is_transceiver_pad(pad) && rpt_pad_has_bool(pad, 76);
}

bool rpt_is_config_only_pin(const DEV_PKG_INFO* pkg_info, unsigned pin_id, const std::string& bank_name) {
    // Read once, on the first call; later changes of the setting have no effect. It controls only
    // the debug line, not the result.
    static const bool restrictions = cfg_is_on("rpt_config_only_restrictions_for_iobank", false);
    RPT_ASSERT_TEXT(pkg_info != nullptr, "pkg_info != NULL");
    // Checked before the cast, which would turn this value into -1.
    RPT_ASSERT_TEXT(pin_id != 0xFFFFFFFFu, "pin_id != DEV_ILLEGAL_PIN_ID");
    const int pin = static_cast<int>(pin_id);
    if (!(pkg_info->is_valid_pin_bool_enum(pin, 30) && pkg_info->get_pin_bool_data(pin, 30)))
        return false;
    if (restrictions) {
        const std::string name = pkg_info->is_valid_pin_string_enum(pin, 0)
                                     ? pkg_info->get_pin_string_data(pin, 0)
                                     : std::string("<unknown>");
        rpt_debug_printf(2, "Excluding %s from bank %s count as CONFIG_ONLY", name.c_str(),
                         bank_name.c_str());
    }
    return true;
}

// The format has to take a string first and an unsigned number second. The compiler cannot check a
// format that is not a literal, hence the silenced warning.
void rpt_debug_level2_text_number(const char* format, const std::string& text, unsigned number) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    rpt_debug_printf(2, format, text.c_str(), number);
#pragma GCC diagnostic pop
}

std::string rpt_user_bank_name(const DEV_PAD_INFO* pad_info, int bank) {
    // Preset so that the text is still usable when the utility leaves the name alone, as its
    // result is not looked at.
    std::string name = RDB_NONE;
    CUT_DEV_RESOURCE_UTIL::get_user_io_bank_name(pad_info, bank, name);
    return name;
}

std::string rpt_voltage_text(int voltage) {
    return dstr_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(voltage));
}

std::string rpt_to_upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string rpt_yes_no(bool yes) {
    return yes ? RDB_YES : RDB_NO;
}
