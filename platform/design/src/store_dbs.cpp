/*
 * Turns port type numbers into names for debug output. Inputs and outputs need separate tables
 * because their numbers overlap: 22 is OUTCLK as an output but ACLR as an input.
 */
#include "store_dbs.h"

#include <map>

namespace {

// A number missing from the table still gets a distinct name: output type 2 gives "PORT_2".
std::string name_of(const std::map<int, const char*>& table, int type) {
    auto it = table.find(type);
    return it != table.end() ? it->second : "PORT_" + std::to_string(type);
}

}  // namespace

std::string DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE usage) {
    // Built once, on the first call; the enum value converts to the int key when passed to
    // name_of.
    static const std::map<int, const char*> names = {
        {0, "COMBOUT"},  {1, "REGOUT"},  {3, "DATAOUT"},       {5, "COUT"},
        {6, "SHAREOUT"}, {22, "OUTCLK"}, {41, "PORTADATAOUT"}, {42, "PORTBDATAOUT"},
    };
    return name_of(names, usage);
}

std::string DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE type) {
    static const std::map<int, const char*> names = {
        {0, "DATAA"},
        {1, "DATAB"},
        {2, "DATAC"},
        {3, "DATAD"},
        {4, "DATAE"},
        {5, "DATAF"},
        {7, "CLK"},
        {8, "DATAIN"},
        {12, "DATA0"},
        {13, "DATA1"},
        {14, "DATA2"},
        {15, "DATA3"},
        {16, "DATA4"},
        {17, "DATA5"},
        {18, "DATA6"},
        {19, "DATA7"},
        {20, "BOUNDARY_DATAIN"},
        {21, "ENA"},
        {22, "ACLR"},
        {23, "SCLR"},
        {24, "SLOAD"},
        {25, "WE"},
        {26, "RE"},
        {35, "CLK0"},
        {36, "CLK1"},
        {40, "CIN"},
        {41, "SHAREIN"},
        {71, "INCLK"},
    };
    return name_of(names, type);
}
