// The settings-variable table and the enumeration-value table.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "store_acf.h"

namespace {

constexpr unsigned G = ACF_SCOPE_GLOBAL;
constexpr unsigned I = ACF_SCOPE_INSTANCE;
constexpr unsigned A = ACF_SCOPE_ANY;
constexpr auto BOOL = ACF_VALUE_TYPE_BOOLEAN;
constexpr auto TEXT = ACF_VALUE_TYPE_STRING;
constexpr auto INT = ACF_VALUE_TYPE_INTEGER;
constexpr auto DBL = ACF_VALUE_TYPE_DOUBLE;
constexpr auto UINT = ACF_VALUE_TYPE_UNSIGNED;
constexpr auto ENUM = ACF_VALUE_TYPE_ENUMERATION;

ACF_VARIABLE_TYPE_ENUM v(int n) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(n);
}

// Number, name as written in settings files, value type, default, scope. Ascending by number.
const std::vector<ACF_VARIABLE_INFO> k_variables = {
    {v(82), "IP_FILE", TEXT, "", G},
    {v(109), "IP_COMPONENT", TEXT, "", I},
    {v(146), "USER_LIBRARIES", TEXT, "", G},
    {v(148), "NUM_PARALLEL_PROCESSORS", TEXT, "", G},
    {v(150), "MESSAGE_DISABLE", TEXT, "", G},
    {v(155), "PROJECT_IDENTIFIER", TEXT, "", G},
    {v(178), "REVISION_TYPE", ENUM, "", G},
    {v(180), "HPS_ISW_DATA", TEXT, "", A},
    {v(182), "EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED", TEXT, "", I},
    {v(183), "EXPORT_PARTITION_SNAPSHOT_FINAL", TEXT, "", I},
    {v(324), "OPTIMIZATION_MODE", ENUM, "", G},
    {v(356), "SEARCH_PATH", TEXT, "", G},
    {v(357), "SEARCH_PATH_LIST", TEXT, "", G},
    {v(374), "OUTPUT_PIN_LOAD", INT, "0", A},
    {v(380), "FAMILY", TEXT, "", G},
    {v(385), "INI_VARS", TEXT, "", G},
    {v(386), "TOP_LEVEL_ENTITY_NAME", TEXT, "", G},
    {v(421), "POWER_UP_LEVEL", TEXT, "", I},
    {v(569), "NUMBER_OF_INVERTED_REGISTERS_REPORTED", INT, "100", G},
    {v(603), "HIERARCHICAL_PR", BOOL, "OFF", A},
    {v(627), "ENTITY_UTILIZATION_REPORT", BOOL, "OFF", G},
    {v(698), "DEVICE", TEXT, "AUTO", G},
    {v(845), "TOOL_INI_VARS", TEXT, "", G},
    {v(870), "OUTPUT_ENABLE_GROUP", INT, "-1", I},
    {v(1040), "PROGRAMMING_MODE", TEXT, "", G},
    {v(1041), "DEVICE_IO_STANDARD", TEXT, "", G},
    {v(1042), "USER_JTAG_CODE", TEXT, "", G},
    {v(1043), "EPROM_JTAG_CODE", TEXT, "", G},
    {v(1044), "TECHNOLOGY_MAPPER", INT, "84", A},
    {v(1045), "OPTIMIZATION_TECHNIQUE", INT, "51", A},
    {v(1046), "JTAG_BST_SUPPORT", BOOL, "OFF", G},
    {v(1048), "ADVANCED_PHYSICAL_OPTIMIZATION", BOOL, "OFF", G},
    {v(1049), "PHYSICAL_SYNTHESIS_EFFORT", TEXT, "NORMAL", G},
    {v(1050), "EDA_FORMAL_VERIFICATION_TOOL", TEXT, "", G},
    {v(1120), "EXTENDED_REPORTING", BOOL, "OFF", G},
    {v(1142), "CLOCK_REGION", TEXT, "", I},
    {v(1160), "PRINT_DEBUG_MSG_AND_EXIT", TEXT, "", G},
    {v(1170), "CONFIGURATION_CLOCK_FREQUENCY", DBL, "0", G},
    {v(1171), "ENABLE_CONFIGURATION_CHECKS", BOOL, "OFF", G},
    {v(1174), "PR_POF_ID", TEXT, "", I},
    {v(1175), "DESIGN_HASH", TEXT, "", I},
    {v(1182), "BASE_REVISION_SETTING", TEXT, "", G},
    {v(1221), "AUTO_REMOVE", BOOL, "OFF", G},
    {v(1400), "ENABLE_PR_POF_ID", BOOL, "OFF", G},
    {v(1586), "REGION_ASSIGNMENT", TEXT, "", I},
    {v(1620), "PLACE_REGION", TEXT, "", I},
    {v(1621), "ROUTE_REGION", TEXT, "", I},
    {v(1622), "RESERVE_PLACE_REGION", BOOL, "OFF", I},
    {v(1624), "CORE_ONLY_PLACE_REGION", BOOL, "OFF", I},
    {v(1798), "PARTITION", TEXT, "", I},
    {v(1800), "KDB_FILE_PARTITION", TEXT, "", I},
    {v(1802), "ENTITY_REBINDING", TEXT, "", I},
    {v(1805), "PRESERVE", TEXT, "", I},
    {v(1806), "KDB_PATH", TEXT, "", G},
    {v(1809), "PARTIAL_RECONFIGURATION", BOOL, "OFF", I},
    {v(1810), "RESERVED_CORE", BOOL, "OFF", I},
    {v(1813), "PARTITION_HIDDEN", BOOL, "OFF", I},
    {v(1814), "EMPTY", BOOL, "OFF", I},
    {v(1900), "INTERFACE_DESCRIPTION", TEXT, "", I},
};

// Settings traits by variable (66: the variable is never set by implied settings).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, int>> k_traits = {
    {v(1048), 66},
};

// Variables that apply to some families only (every other variable applies to all).
const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, DEV_FAMILY_ENUM>> k_family_coverage = {
    {v(1049), static_cast<DEV_FAMILY_ENUM>(48)},
};

struct ENUM_VALUE {
    ACF_VARIABLE_TYPE_ENUM variable;
    ACF_ENUM_VALUE_ENUM value;
    const char* text;
};

const ENUM_VALUE k_enum_values[] = {
    {v(178), static_cast<ACF_ENUM_VALUE_ENUM>(3), "STANDARD"},
    {v(178), ACF_ENUM_VALUE_PR_BASE, "PR_BASE"},
    {v(178), ACF_ENUM_VALUE_PR_SYNTHESIS, "PR_SYNTHESIS"},
    {v(178), ACF_ENUM_VALUE_PR_IMPL, "PR_IMPL"},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(35), "BALANCED"},
    {v(324), static_cast<ACF_ENUM_VALUE_ENUM>(36), "HIGH_PERFORMANCE_EFFORT"},
};

bool same_text(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool is_number(const std::string& text, ACF_VALUE_TYPE_ENUM type) {
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    if (type == ACF_VALUE_TYPE_DOUBLE)
        std::strtod(begin, &end);
    else if (type == ACF_VALUE_TYPE_UNSIGNED)
        std::strtoull(begin, &end, 0);
    else
        std::strtoll(begin, &end, 0);
    if (type == ACF_VALUE_TYPE_UNSIGNED && text[0] == '-')
        return false;
    return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

const std::vector<ACF_VARIABLE_INFO>& acf_variable_table() {
    return k_variables;
}

const ACF_VARIABLE_INFO* acf_get_variable_info(ACF_VARIABLE_TYPE_ENUM type) {
    auto it = std::lower_bound(
        k_variables.begin(), k_variables.end(), type,
        [](const ACF_VARIABLE_INFO& info, ACF_VARIABLE_TYPE_ENUM t) { return info.type < t; });
    return it != k_variables.end() && it->type == type ? &*it : nullptr;
}

const char* acf_get_variable_user_name(ACF_VARIABLE_TYPE_ENUM type) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    return info ? info->name : "";
}

std::string acf_variable_type_to_string(ACF_VARIABLE_TYPE_ENUM type) {
    return acf_get_variable_user_name(type);
}

ACF_VARIABLE_TYPE_ENUM acf_string_to_variable_type(const std::string& name) {
    for (const ACF_VARIABLE_INFO& info : k_variables)
        if (same_text(name, info.name))
            return info.type;
    return ACF_VARIABLE_TYPE_INVALID;
}

ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM type) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    return info ? info->value_type : ACF_VALUE_TYPE_STRING;
}

std::string acf_get_variable_default_value(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    return info ? info->default_value : "";
}

bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM type, DEV_FAMILY_ENUM family) {
    if (acf_get_variable_info(type) == nullptr)
        return false;
    bool limited = false;
    for (const auto& [variable, covered] : k_family_coverage) {
        if (variable != type)
            continue;
        limited = true;
        if (covered == family)
            return true;
    }
    return !limited;
}

bool acf_test_variable_trait_of(ACF_VARIABLE_TYPE_ENUM type, int trait) {
    for (const auto& [variable, t] : k_traits)
        if (variable == type && t == trait)
            return true;
    return false;
}

ACF_VARIABLE_TYPE_ENUM acf_user_name_to_variable_type(const std::string& name) {
    return acf_string_to_variable_type(name);
}

namespace {
// The family-specific variables exist for every real family; family 0 and the generic family have none.
ACF_VARIABLE_TYPE_ENUM family_variable(DEV_FAMILY_ENUM family, int number) {
    return family > DEV_FAMILY_NONE && family < DEV_FAMILY_GENERIC ? v(number) : ACF_VARIABLE_TYPE_INVALID;
}
}  // namespace

ACF_VARIABLE_TYPE_ENUM acf_get_programming_mode_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1040);
}
ACF_VARIABLE_TYPE_ENUM acf_get_device_io_standard_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1041);
}
ACF_VARIABLE_TYPE_ENUM acf_get_user_jtag_code_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1042);
}
ACF_VARIABLE_TYPE_ENUM acf_get_eprom_jtag_code_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1043);
}
ACF_VARIABLE_TYPE_ENUM acf_get_tech_mapper_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1044);
}
ACF_VARIABLE_TYPE_ENUM acf_get_optimization_technique_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1045);
}
ACF_VARIABLE_TYPE_ENUM acf_get_jtag_bst_support_variable(DEV_FAMILY_ENUM family) {
    return family_variable(family, 1046);
}

ACF_ENUM_VALUE_ENUM acf_string_to_enum_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (e.variable == type && same_text(text, e.text))
            return e.value;
    return ACF_ENUM_VALUE_INVALID;
}

std::string acf_enum_type_to_string(ACF_ENUM_VALUE_ENUM value) {
    for (const ENUM_VALUE& e : k_enum_values)
        if (e.value == value)
            return e.text;
    return "";
}

bool acf_value_is_true(const std::string& text) {
    return same_text(text, "on") || same_text(text, "true") || same_text(text, "1") || same_text(text, "yes");
}

bool acf_is_legal_value(ACF_VARIABLE_TYPE_ENUM type, const std::string& text) {
    const ACF_VARIABLE_INFO* info = acf_get_variable_info(type);
    if (info == nullptr)
        return false;
    switch (info->value_type) {
        case ACF_VALUE_TYPE_BOOLEAN:
            return acf_value_is_true(text) || same_text(text, "off") || same_text(text, "false") ||
                   same_text(text, "0") || same_text(text, "no");
        case ACF_VALUE_TYPE_INTEGER:
        case ACF_VALUE_TYPE_UNSIGNED:
        case ACF_VALUE_TYPE_DOUBLE:
            return is_number(text, info->value_type);
        case ACF_VALUE_TYPE_ENUMERATION:
            return acf_string_to_enum_value(type, text) != ACF_ENUM_VALUE_INVALID;
        case ACF_VALUE_TYPE_STRING:
            return true;
    }
    return false;
}
