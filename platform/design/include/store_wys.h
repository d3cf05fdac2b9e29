// WYSIWYG information: the primitives atoms are made of.
//
// Stand-in model: an atom's WYSIWYG type is its atom type; a primitive's name is the same in every
// family: the name of the table below, "wys_<type number>" for a type the table does not list. A port
// type's name is the table's, "in<n>" or "out<n>" for a type it does not list.
#pragma once

#include <string>
#include <vector>

#include "devstore_dev.h"
#include "store_cdb_atom.h"

using CDB_WYSIWYG_TYPE = CDB_ATOM_TYPE;

// One port of a primitive: its port type (input or output port type by kind), kind 0 input or 1
// output, and its number of bits.
struct CDB_WYSIWYG_PORT_MAP {
    int port_type;
    int kind;
    int bit_count;
};

class WYS_INFO {
  public:
    static std::string get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, DEV_FAMILY_ENUM family);
    static std::string get_input_port_name(DB_INPUT_PORT_TYPE type);
    static std::string get_output_port_name(DB_OUTPUT_PORT_TYPE type);

    // The ports of the primitive of the WYSIWYG type and physical implementation, in port order, and
    // their number. Stand-in model: the maps do not depend on the physical implementation. Logic cells
    // (types 9, 45): inputs dataa..datag (port types 0..6), cin (27), sharein (28), propagatein (29);
    // outputs combout (0), cout (4), shareout (5), propagateout (6). Registers (types 13, 14): inputs
    // datain (8), clk (7), ena (21), clrn (22), sclr (23), sload (24), sdata (30); output q (1).
    // Boundary ports: input 20, output 3. Any other type: the ports of the factory's atom of the type,
    // in the order of its terms, one record per port type with its number of literals. Further ports
    // follow: logic cells the eight-input LUT's data inputs (12..19), its output 9 and a LUT RAM's read
    // output (42); RAM blocks the clocks 35 and 36 and four bits of each data output (41, 42); the
    // compensated I/O PLL (248) its reference clock 3156 and two counters 4541. Tests may
    // replace a map; reset_port_maps drops the replacements.
    static const CDB_WYSIWYG_PORT_MAP* get_port_map(CDB_WYSIWYG_TYPE type, int physical_implementation);
    static int get_port_map_size(CDB_WYSIWYG_TYPE type, int physical_implementation);
    static void set_port_map(CDB_WYSIWYG_TYPE type, int physical_implementation,
                             const std::vector<CDB_WYSIWYG_PORT_MAP>& map);
    static void reset_port_maps();
};
