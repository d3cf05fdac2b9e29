/*
 * Converts element types between enum values, table symbols and KSYMs, and input port types to and
 * from numbered text. The element conversions go through the catalogue's element table, and the
 * list of enum values is built once, on first use.
 */
#include "devstore_dsym.h"

#include "core_msg.h"
#include "devstore_catalogue.h"

const std::vector<DEV_ELEMENT_ENUM>& dsym_get_dev_element_enums() {
    static const std::vector<DEV_ELEMENT_ENUM> elements = [] {
        std::vector<DEV_ELEMENT_ENUM> list;
        for (const DEV_ELEMENT_DESC& e : dev_catalogue().elements)
            list.push_back(e.get_element_enum());
        return list;
    }();
    return elements;
}

DEV_ELEMENT_ENUM dsym_get_generic_dev_element_enum() {
    // One past the largest value in the table, which also makes it the exclusive upper bound in
    // dsym_enum_to_ksym.
    return static_cast<DEV_ELEMENT_ENUM>(dev_catalogue().max_element + 1);
}

DEV_ELEMENT_ENUM dsym_symbol_to_enum(const std::string& symbol) {
    for (const DEV_ELEMENT_DESC& e : dev_catalogue().elements)
        if (e.get_symbol() == symbol)
            return e.get_element_enum();
    return DEV_ELEMENT_INVALID;
}

std::string dsym_enum_to_symbol(DEV_ELEMENT_ENUM element) {
    const DEV_ELEMENT_DESC* e = dev_catalogue().find_element(element);
    return e ? e->get_symbol() : std::string();
}

KSYM dsym_enum_to_ksym(DEV_ELEMENT_ENUM element) {
    if (element == DEV_ELEMENT_INVALID || element >= dsym_get_generic_dev_element_enum())
        MSG_INTERNAL_ERROR::report_varg("DSYM", __FILE__, __LINE__, "Invalid element %d",
                                        static_cast<int>(element));
    // A value within the range can still be a gap in the table; its symbol is then empty and the
    // result is an empty KSYM.
    const std::string symbol = dsym_enum_to_symbol(element);
    return symbol.empty() ? KSYM() : KSYM::use(KSYM::use_namespace("DEVICE_ELEMENTS"), symbol);
}

int dsym_get_max_enum() {
    return 1000;
}

namespace {
const std::string k_input_port_prefix = "INPUT_PORT_";
}

std::string dsym_enum_to_string(DB_INPUT_PORT_TYPE type) {
    return k_input_port_prefix + std::to_string(static_cast<int>(type));
}

int dsym_string_to_input_port_type(const std::string& text) {
    // The prefix must be followed by one to five characters, which keeps value from overflowing:
    // "INPUT_PORT_7" gives 7, while "INPUT_PORT_99999" parses to 99999 and fails the 0xffff limit
    // at the end.
    if (text.size() <= k_input_port_prefix.size() || text.size() > k_input_port_prefix.size() + 5 ||
        text.compare(0, k_input_port_prefix.size(), k_input_port_prefix) != 0)
        return -1;
    int value = 0;
    for (size_t i = k_input_port_prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value <= 0xffff ? value : -1;
}
