// Atom parameter interface: typed data of atoms read and written through the current interface.
//
// Stand-in model: string data only, kept on the atom by kind; an atom has no datum of a kind until
// one is set. Setting is refused for an atom whose netlist may not change.
#pragma once

#include <string>

class CDB_ATOM_NODE;

enum CGA_STRING_ENUM : int {
    CGA_STRING_RECONFIG_SETTINGS = 64,  // transceiver dynamic-reconfiguration settings file
};

class CGA_INTERFACE {
  public:
    // The atom's datum of the kind; false (value emptied) when it has none.
    bool get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind, std::string& value) const;
    // False when the atom's netlist may not change.
    bool set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind, const std::string& value) const;
};

// The process's interface.
CGA_INTERFACE* cga_current_interface();
