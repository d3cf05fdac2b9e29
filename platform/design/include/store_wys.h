// WYSIWYG information: the primitives atoms are made of.
//
// Stand-in model: an atom's WYSIWYG type is its atom type; a primitive's name is the same in every
// family: the name of the table below, "wys_<type number>" for a type the table does not list. A port
// type's name is the table's, "in<n>" or "out<n>" for a type it does not list.
#pragma once

#include <string>

#include "devstore_dev.h"
#include "store_cdb_atom.h"

using CDB_WYSIWYG_TYPE = CDB_ATOM_TYPE;

class WYS_INFO {
  public:
    static std::string get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, DEV_FAMILY_ENUM family);
    static std::string get_input_port_name(DB_INPUT_PORT_TYPE type);
    static std::string get_output_port_name(DB_OUTPUT_PORT_TYPE type);
};
