// Atom parameter interface: typed data of atoms read and written through the current interface.
//
// Stand-in model: string data and parameters, kept on the atom by kind; an atom has no datum or
// parameter until one is set. Setting is refused for an atom whose netlist may not change. Memory
// atoms (RAM blocks and LUT RAMs) carry their configuration as parameters: 0 the mode flags (1 ROM,
// 2 initialised from a file, 3 simple dual port, 4 single port, 30 true dual port, 31 quad port),
// 1 the initialisation file, 2 and 3 the logical depth and width of the slice in decimal, 4 the RAM
// block type in decimal (3, automatic, when absent). Pins carry their I/O standard
// (DEV_IO_STANDARD_ENUM) as parameter 15 in decimal.
//
// The ATM file writer writes a small text file: the header line "atm use <use> content <content type>
// family <family> chip <0|1> names <root name of the namespace, or none>", then one line per atom of
// the netlist (traversal LOCAL) "<id> <node type> <hierarchy path> <location element> <location
// index, -1 unplaced>". Every call is recorded with its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core_ktl.h"
#include "devstore_dev.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;

enum CGA_STRING_ENUM : int {
    CGA_STRING_RECONFIG_SETTINGS = 64,  // transceiver dynamic-reconfiguration settings file
};

enum CGA_PARAM_ENUM : int {
    CGA_PARAM_MODE_FLAGS = 0,
    CGA_PARAM_INIT_FILE = 1,
    CGA_PARAM_LOGICAL_DEPTH = 2,
    CGA_PARAM_LOGICAL_WIDTH = 3,
    CGA_PARAM_BLOCK_TYPE = 4,
    CGA_PARAM_IO_STANDARD = 15,
    // Memory atoms, further configuration (decimal unless told): 5 the id of the logical RAM's instance
    // name (HDB_NAME_MGR) of a LUT RAM, 6 port B's mode flags (flags; port A's, parameter 0, serve both
    // ports when absent), 7 the mixed-port read-during-write mode (0 old data, 1 new data, 2 and 3 don't
    // care), 8 the ECC pipeline stage (0 enabled, 1 when absent), 9 and 10 the data widths of port A and
    // port B, 11 and 12 their logical widths; 126 and 127 the depth and width of a LUT RAM, 129 the
    // slice's first data bit, 130 and 131 its first and last address.
    CGA_PARAM_LOGICAL_RAM_NAME_ID = 5,
    CGA_PARAM_PORT_B_MODE_FLAGS = 6,
    CGA_PARAM_MIXED_PORT_FEED_THROUGH = 7,
    CGA_PARAM_ECC_PIPELINE_STAGE = 8,
    CGA_PARAM_PORT_A_DATA_WIDTH = 9,
    CGA_PARAM_PORT_B_DATA_WIDTH = 10,
    CGA_PARAM_PORT_A_LOGICAL_WIDTH = 11,
    CGA_PARAM_PORT_B_LOGICAL_WIDTH = 12,
    CGA_PARAM_LUTRAM_DEPTH = 126,
    CGA_PARAM_LUTRAM_WIDTH = 127,
    CGA_PARAM_SLICE_BIT = 129,
    CGA_PARAM_SLICE_FIRST_ADDRESS = 130,
    CGA_PARAM_SLICE_LAST_ADDRESS = 131,
};

// A parameter of 89 flags held in three 32-bit words.
struct CGA_FLAGS {
    static constexpr int COUNT = 89;
    uint32_t words[3] = {0, 0, 0};
    bool test(int flag) const {
        return flag >= 0 && flag < COUNT && ((words[flag / 32] >> (flag % 32)) & 1u) != 0;
    }
    void set(int flag, bool on = true) {
        if (flag < 0 || flag >= COUNT)
            return;
        const uint32_t m = 1u << (flag % 32);
        words[flag / 32] = on ? (words[flag / 32] | m) : (words[flag / 32] & ~m);
    }
};

class CGA_INTERFACE {
  public:
    // The parameter as flags / as text; false (all clear / empty) when the atom has none.
    bool get_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, CGA_FLAGS& flags) const;
    bool get_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, std::string& value) const;
    bool set_parameter(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, const CGA_FLAGS& flags) const;
    bool set_parameter(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, const std::string& value) const;

    // Typed reads of a parameter: flags as a bit vector of CGA_FLAGS::COUNT bits, decimal text as an
    // unsigned number; false (value cleared) when the atom has none (or the text is no number).
    bool get_bitvec_data(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, KTL_BOOL_VECTOR& value) const;
    bool get_uint_data(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, unsigned& value) const;
    bool set_uint_data(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, unsigned value) const {
        return set_parameter(atom, param, std::to_string(value));
    }

    // The atom's datum of the kind; false (value emptied) when it has none.
    bool get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind, std::string& value) const;
    // False when the atom's netlist may not change.
    bool set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind, const std::string& value) const;

    // Boolean atom attributes by number (638: a user flash memory block left out of the resource
    // count); the read leaves the value as it was and returns false when the atom has none.
    bool get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, bool& value) const;
    bool set_atom_attribute(CDB_ATOM_NODE* atom, int attribute, bool value) const;

    // ---- integer and enumerated attributes of I/O atoms ----
    // Integer attributes (98 pre-emphasis, 99 differential output voltage, 284 slew rate) and
    // enumerated ones (19 on-chip termination, 4864 termination enable, 54052, 53881, 4980, 4582, 5138,
    // 4850 receiver terminations) share one store with the boolean attributes; a read of an attribute
    // the atom does not have leaves the value as it was and returns false, but an I/O buffer's on-chip
    // termination (19) reads 1 (off) until set.
    bool get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, int& value) const;
    bool set_atom_attribute(CDB_ATOM_NODE* atom, int attribute, int value) const;
    template <class E>
    bool get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, KTL_ENUM_TYPE<E>& value) const {
        int number = 0;
        if (!get_atom_attribute(atom, attribute, number))
            return false;
        value.set_value(static_cast<E>(number));
        return true;
    }
};

// The process's interface.
CGA_INTERFACE* cga_current_interface();

// ---- unsigned attribute numbers (12..449: the delay chains of I/O atoms) and their names
enum CGA_UINT_DATA_ENUM : int {};
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CGA_UINT_DATA_ENUM>();

// ---- ATM file writer
enum CGA_ATM_FILE_INTENDED_USE_ENUM : int {};
enum CGA_ATM_FILE_CONTENT_TYPE_ENUM : int {};

// Writes the netlist's ATM file (see the top); false when the file cannot be written.
bool cga_write_atm_file(const std::string& file_name, const std::vector<std::string>* hierarchies,
                        CDB_CHIP_DB_ENTRY* chip, DEV_FAMILY_ENUM family, HDB_NAMESPACE* names,
                        const CDB_ATOM_NETLIST& netlist, CGA_ATM_FILE_INTENDED_USE_ENUM use,
                        CGA_ATM_FILE_CONTENT_TYPE_ENUM content, bool first_flag, bool second_flag);

struct CGA_ATM_FILE_CALL {
    std::string file_name;
    bool has_hierarchies;
    const CDB_CHIP_DB_ENTRY* chip;
    DEV_FAMILY_ENUM family;
    const HDB_NAMESPACE* names;
    const CDB_ATOM_NETLIST* netlist;
    int use;
    int content;
    bool first_flag;
    bool second_flag;
};
std::vector<CGA_ATM_FILE_CALL> cga_atm_file_calls();
void cga_clear_atm_file_calls();
