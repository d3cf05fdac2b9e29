// Design-database strings library: the debug names of port usages and input port types.
//
// Stand-in model: one table per kind, by port type number. Input types 0..5 "DATAA".."DATAF", 7 "CLK",
// 8 "DATAIN", 12..19 "DATA0".."DATA7", 20 "BOUNDARY_DATAIN", 21 "ENA", 22 "ACLR", 23 "SCLR", 24 "SLOAD",
// 25 "WE", 26 "RE", 35 "CLK0", 36 "CLK1", 40 "CIN", 41 "SHAREIN", 71 "INCLK"; output types 0 "COMBOUT",
// 1 "REGOUT", 3 "DATAOUT", 5 "COUT", 6 "SHAREOUT", 22 "OUTCLK", 41 "PORTADATAOUT", 42 "PORTBDATAOUT".
// Another number is "PORT_<number>".
#pragma once

#include <string>

#include "store_cdb_atom.h"

// The carry chain's ports.
constexpr auto DB_PORT_CIN = static_cast<DB_INPUT_PORT_TYPE>(40);
constexpr auto DB_PORT_COUT = static_cast<DB_OUTPUT_PORT_TYPE>(5);

class DBS_TRANSLATOR {
  public:
    static std::string get_debug_string_name(DB_OUTPUT_PORT_TYPE usage);
    static std::string get_debug_string_name(DB_INPUT_PORT_TYPE type);
};
