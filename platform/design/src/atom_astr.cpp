/*
 * Turns enum values into names for display and, through translator tables, for code that looks
 * names up by enum type. The user string comes from a table picked by attribute number, and the
 * debug string is built on top of the user string. The translator specialisations below stand
 * apart from both and return pointers to static tables.
 */
#include "atom_astr.h"

#include <cctype>

namespace {

// Null means an unknown attribute or a value outside its table, so each range check must match its
// table's length. For 4980, value 2 gives "r_r1"; for 4864, value 2 gives null.
const char* user_text(int attribute, int value) {
    static const char* const k_termination[] = {"off", "r_ext0", "r_r1", "r_r2"};
    static const char* const k_enable[] = {"false", "true"};
    static const char* const k_bandwidth[] = {"Auto", "Low", "Medium", "High"};
    switch (attribute) {
        case 54052:
        case 53881:
        case 4980:
        case 4582:
        case 5138:
        case 4850:
            return value >= 0 && value < 4 ? k_termination[value] : nullptr;
        case 4864:
            return value >= 0 && value < 2 ? k_enable[value] : nullptr;
        case 1953:
            return value >= 0 && value < 4 ? k_bandwidth[value] : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

bool astr_get_enum_data_user_string(int attribute, int value, std::string& text) {
    const char* found = user_text(attribute, value);
    // A std::string may not be assigned from a null pointer, so a failed lookup leaves text empty.
    text = found != nullptr ? found : "";
    return found != nullptr;
}

bool astr_get_enum_data_debug_string(int attribute, int value, std::string& text) {
    // Must come before the lookup: the user table for 1953 ends at 3, so value 4 would fail there.
    if (attribute == 1953 && value == 4) {
        text = "RESERVED";
        return true;
    }
    if (!astr_get_enum_data_user_string(attribute, value, text))
        return false;
    // For 1953, value 1 goes from "Low" to "LOW". The unsigned char cast is needed because toupper
    // is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

namespace {
// Shared by two enum types below, so an edit here changes the names of both.
const KTL_ENUM_TRANSLATOR k_compensation_modes({{0, "Direct"},
                                                {1, "Normal"},
                                                {2, "Source Synchronous"},
                                                {3, "Zero Delay Buffer"},
                                                {4, "External Feedback"},
                                                {5, "LVDS"}});
}  // namespace

template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_PLL_COMPENSATION_MODE_ENUM>() {
    return &k_compensation_modes;
}
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_FEEDBACK_ENUM>() {
    return &k_compensation_modes;
}
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_PLL_CLKIN_0_SRC_ENUM>() {
    static const KTL_ENUM_TRANSLATOR t(
        {{0, "ioclkin_0"}, {1, "ioclkin_1"}, {2, "core_refclk"}, {3, "pll_cascade_in"}});
    return &t;
}
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_PLL_CLKIN_1_SRC_ENUM>() {
    // Differs from the CLKIN_0 table only in 0 and 1: value 0 is "ioclkin_2" here but "ioclkin_0"
    // there.
    static const KTL_ENUM_TRANSLATOR t(
        {{0, "ioclkin_2"}, {1, "ioclkin_3"}, {2, "core_refclk"}, {3, "pll_cascade_in"}});
    return &t;
}
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_CMU_FPLL_PLL_CLKIN_0_SRC_ENUM>() {
    static const KTL_ENUM_TRANSLATOR t(
        {{0, "refclk_0"}, {1, "refclk_1"}, {2, "core_refclk"}, {3, "pll_cascade_in"}});
    return &t;
}
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_CMU_FPLL_PLL_CLKIN_1_SRC_ENUM>() {
    static const KTL_ENUM_TRANSLATOR t(
        {{0, "refclk_2"}, {1, "refclk_3"}, {2, "core_refclk"}, {3, "pll_cascade_in"}});
    return &t;
}
