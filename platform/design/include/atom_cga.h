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

#include "core_big.h"
#include "core_ksym.h"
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
    // RAM blocks' initial contents: 132 the content as text, one '0' or '1' per bit, bit-major (bit j
    // of word i is character j x depth + i); 133 the port the content is laid out for (1 port B, else
    // port A); 134 and 135 the last address of port A and port B (logical depth - 1 when absent).
    CGA_PARAM_RAM_CONTENT = 132,
    CGA_PARAM_RAM_CONTENT_VIEW = 133,
    CGA_PARAM_PORT_A_LAST_ADDRESS = 134,
    CGA_PARAM_PORT_B_LAST_ADDRESS = 135,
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

// ---- configuration attributes by kind ----
// Each kind numbers its attributes in an enumeration of its own. Booleans, integers and enumerated
// values share the store of get_atom_attribute above (their numbers do not meet); times are kept as
// their raw value with the frequency mark, bit vectors bit by bit. All live in the atom's string data
// and so travel with the netlist file.
// By name: CGA_PARAM_SYMBOL gives the symbol of a name in the namespace of
// ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM). The name of an enumerator below is the enumerator
// without "CGA_" ("TIME_VCO_FREQUENCY" is time 78). Further names, per counter n:
// "TIME_IOPLL_C_CNT_<n>_COARSE_DLY" / "_FINE_DLY" (n 0..8) are times 2000 + 2n / 2001 + 2n;
// "TIME_CMU_FPLL_C_CNT_<n>_COARSE_DLY" / "_FINE_DLY" (n 0..3) times 2020 + 2n / 2021 + 2n;
// "TIME_IOPLL_PLL_COARSE_DLY_<n>" / "TIME_IOPLL_PLL_FINE_DLY_<n>" (n 0..3) times 2030 + 2n / 2031 + 2n;
// "BOOL_IOPLL_PLL_DLY_<n>_ENABLE" (n 0..3) booleans 2040 + n. A symbol of another namespace, an
// unknown name or a name of another kind names no attribute: reads give false, writes are refused.
enum CGA_BOOL_DATA_ENUM : int {
    CGA_BOOL_IOPLL_N_CNT_BYPASS_EN = 1042,
    CGA_BOOL_IOPLL_M_CNT_BYPASS_EN = 1044,
    CGA_BOOL_IOPLL_ENABLE = 1058,
    CGA_BOOL_CMU_FPLL_ENABLE = 1143,
    CGA_BOOL_VEPI_MARKED_REG = 1201,  // a register the retimer took over
};
enum CGA_INT_DATA_ENUM : int {
    CGA_INT_IOPLL_CLOCK_TO_COMPENSATE = 487,
    CGA_INT_CMU_FPLL_L_CNT_DIV = 518,
    CGA_INT_IOPLL_N_CNT_HI_DIV = 547,
    CGA_INT_IOPLL_N_CNT_LO_DIV = 548,
    CGA_INT_IOPLL_M_CNT_HI_DIV = 549,
    CGA_INT_IOPLL_M_CNT_LO_DIV = 550,
    CGA_INT_CMU_FPLL_M_CNT_DIV = 625,
    CGA_INT_CMU_FPLL_N_CNT_DIV = 628,
};
enum CGA_TIME_DATA_ENUM : int {
    CGA_TIME_REFERENCE_CLOCK_FREQUENCY = 8,
    CGA_TIME_IOPLL_CMP_BUF_DLY = 20,
    CGA_TIME_IOPLL_REF_BUF_DLY = 62,
    CGA_TIME_VCO_FREQUENCY = 78,
    CGA_TIME_IOPLL_M_CNT_FINE_DLY = 88,
    CGA_TIME_IOPLL_M_CNT_COARSE_DLY = 89,
    CGA_TIME_IOPLL_N_CNT_FINE_DLY = 90,
    CGA_TIME_IOPLL_N_CNT_COARSE_DLY = 91,
    CGA_TIME_CMU_FPLL_CMP_BUF_DLY = 135,
    CGA_TIME_CMU_FPLL_M_CNT_COARSE_DLY = 136,
    CGA_TIME_CMU_FPLL_M_CNT_FINE_DLY = 137,
    CGA_TIME_CMU_FPLL_N_CNT_COARSE_DLY = 138,
    CGA_TIME_CMU_FPLL_N_CNT_FINE_DLY = 139,
    CGA_TIME_CMU_FPLL_REF_BUF_DLY = 140,
};
enum CGA_ENUM_DATA_ENUM : int {
    CGA_ENUM_IOPLL_CLKIN_0_SRC = 1593,
    CGA_ENUM_IOPLL_BW_MODE = 1595,
    CGA_ENUM_IOPLL_FEEDBACK = 1599,
    CGA_ENUM_IOPLL_CLKIN_1_SRC = 1602,
    CGA_ENUM_IOPLL_TYPE = 1606,
    CGA_ENUM_PLL_BANDWIDTH_SELECT = 1953,
    CGA_ENUM_PLL_COMPENSATION_MODE = 1954,
    CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC = 53237,
    CGA_ENUM_IOPLL_PLL_CLKIN_1_SRC = 53238,
    CGA_ENUM_CMU_FPLL_DSM_MODE = 53400,
    CGA_ENUM_CMU_FPLL_PLL_CLKIN_0_SRC = 53424,
    CGA_ENUM_CMU_FPLL_PLL_CLKIN_1_SRC = 53425,
    // The DPA mode of a SERDES channel: of base family 28, of the other families.
    CGA_ENUM_IO_SERDES_DPA_TOP_MODE = 1587,
    CGA_ENUM_IO_SERDES_DPA_MODE = 53230,
};
// DPA modes: 0 transmitter, 1 and 3 DPA receiver (3 clocked through the DPA clock input), 4 receiver.
enum CDB_IO_SERDES_DPA_MODE_ENUM : int {};
enum CDB_IO_SERDES_DPA_TOP_MODE_ENUM : int {};
// The SERDES channel's data width (serialisation factor), an integer attribute.
constexpr int CGA_INT_IO_SERDES_DATA_WIDTH = 53229;
enum CGA_BITVEC_DATA_ENUM : int {
    CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION = 29471,
};

enum CGA_UINT_DATA_ENUM : int;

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

    // ---- parameters by symbol, as text ----
    // The value of the atom's parameter (the parameter type is the definition's; the text is kept as
    // written); false (value emptied) when the atom has none.
    bool get_param_value(const CDB_ATOM_NODE* atom, int param_type, CGA_PARAM_SCOPED_SYMBOL symbol,
                         std::string& value) const;
    bool set_param_value(CDB_ATOM_NODE* atom, CGA_PARAM_SCOPED_SYMBOL symbol, const std::string& value) const;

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

    // ---- configuration attributes by kind, by number or by name (see below the class) ----
    bool get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute, bool& value) const;
    bool get_bool_data(const CDB_ATOM_NODE* atom, KSYM name, bool& value) const;
    bool get_int_data(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute, int32_t& value) const;
    bool get_int_data(const CDB_ATOM_NODE* atom, KSYM name, int32_t& value) const;
    bool get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute, BIG_TIME& value) const;
    bool get_time_data(const CDB_ATOM_NODE* atom, KSYM name, BIG_TIME& value) const;
    bool get_bitvec_data(const CDB_ATOM_NODE* atom, CGA_BITVEC_DATA_ENUM attribute,
                         KTL_BOOL_VECTOR& value) const;
    template <class E>
    bool get_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute,
                       KTL_ENUM_TYPE<E>& value) const {
        int number = 0;
        if (!get_enum_value(atom, attribute, number))
            return false;
        value.set_value(static_cast<E>(number));
        return true;
    }
    bool get_enum_value(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute, int& value) const;
    bool get_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM attribute, unsigned& value) const;
};

// The process's interface.
CGA_INTERFACE* cga_current_interface();

KSYM CGA_PARAM_SYMBOL(const std::string& name);

// The reads of CGA_INTERFACE fill the value and return true when the atom has the attribute; otherwise
// they return false and leave the value as it was. The writes, by number of the kind, return false
// when the atom's netlist may not change.
bool cga_set_bool_data(CDB_ATOM_NODE* atom, int number, bool value);
bool cga_set_int_data(CDB_ATOM_NODE* atom, int number, int32_t value);
bool cga_set_time_data(CDB_ATOM_NODE* atom, int number, const BIG_TIME& value);
bool cga_set_enum_data(CDB_ATOM_NODE* atom, int number, int value);
bool cga_set_bitvec_data(CDB_ATOM_NODE* atom, int number, const KTL_BOOL_VECTOR& value);
// The number of the named attribute of the kind ('b' boolean, 'i' integer, 't' time, 'e' enumerated,
// 'v' bit vector), -1 for none.
int cga_find_named_attribute(KSYM name, char kind);

// ---- unsigned attribute numbers (12..449: the delay chains of I/O atoms) and their names
enum CGA_UINT_DATA_ENUM : int {};
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CGA_UINT_DATA_ENUM>();
// Unsigned attributes have string-data kinds of their own (read with CGA_INTERFACE::get_uint_data).
bool cga_set_uint_data(CDB_ATOM_NODE* atom, int number, unsigned value);
// Readies the attribute interface for the family's attributes; the family of the last call is kept.
void cga_init_for(DEV_FAMILY_ENUM family);
DEV_FAMILY_ENUM cga_get_init_family();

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
