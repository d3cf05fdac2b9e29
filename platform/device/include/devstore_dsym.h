// Device symbols library: element types by symbol, the element list, and the port-kind boundary.
//
// Stand-in model: the element table of the device catalogue (devstore_dev.h), in file order. The
// generic element is one past the largest element number; element numbers below it and not 0 are
// valid. Port kinds below dsym_get_max_enum() are input port types; output ports are kept at or above
// it (the netlist's output port type plus dsym_get_max_enum()).
#pragma once

#include <string>
#include <vector>

#include "core_ksym.h"
#include "devstore_dev.h"

const std::vector<DEV_ELEMENT_ENUM>& dsym_get_dev_element_enums();
DEV_ELEMENT_ENUM dsym_get_generic_dev_element_enum();
// DEV_ELEMENT_INVALID for a symbol the table does not have.
DEV_ELEMENT_ENUM dsym_symbol_to_enum(const std::string& symbol);
std::string dsym_enum_to_symbol(DEV_ELEMENT_ENUM element);  // "" for an unknown element
// The element's symbol interned in the "DEVICE_ELEMENTS" namespace (the null symbol for an element the
// table does not have); element 0 or one at or above the generic element is an internal error.
KSYM dsym_enum_to_ksym(DEV_ELEMENT_ENUM element);
int dsym_get_max_enum();

// Names of the netlist's input port types (DB_INPUT_PORT_TYPE of store_cdb_atom): "INPUT_PORT_<n>".
enum DB_INPUT_PORT_TYPE : int;
std::string dsym_enum_to_string(DB_INPUT_PORT_TYPE type);
// The input port type a name of dsym_enum_to_string stands for; -1 for any other text.
int dsym_string_to_input_port_type(const std::string& text);
