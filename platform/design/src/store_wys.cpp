#include "store_wys.h"

#include <map>

std::string WYS_INFO::get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, DEV_FAMILY_ENUM) {
    static const std::map<int, const char*> k_names = {
        {CDB_ATOM_TYPE_CLKBUF, "clkbuf"},
        {CDB_ATOM_TYPE_LCELL_COMB, "lcell_comb"},
        {CDB_ATOM_TYPE_FF, "ff"},
        {CDB_ATOM_TYPE_IO_PAD, "io_pad"},
        {CDB_ATOM_TYPE_RAM_BLOCK, "ram_block"},
        {CDB_ATOM_TYPE_DSP, "mac"},
        {CDB_ATOM_TYPE_IOPLL, "iopll"},
        {CDB_ATOM_TYPE_BOUNDARY_PORT, "boundary_port"},
    };
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "wys_" + std::to_string(static_cast<int>(type));
}

std::string WYS_INFO::get_input_port_name(DB_INPUT_PORT_TYPE type) {
    static const std::map<int, const char*> k_names = {
        {DB_PORT_DATAA, "dataa"},     {DB_PORT_DATAA + 1, "datab"}, {DB_PORT_DATAA + 2, "datac"},
        {DB_PORT_DATAA + 3, "datad"}, {DB_PORT_DATAA + 4, "datae"}, {DB_PORT_DATAA + 5, "dataf"},
        {DB_PORT_CLK, "clk"},         {DB_PORT_DATA_IN, "datain"},  {DB_PORT_ENA, "ena"},
        {DB_PORT_ACLR, "clrn"},       {DB_PORT_SCLR, "sclr"},       {DB_PORT_SLOAD, "sload"},
        {DB_PORT_WE, "we"},           {DB_PORT_RE, "re"},           {DB_PORT_RAM_CLK0, "clk0"},
        {DB_PORT_RAM_CLK1, "clk1"},   {DB_PORT_CLKBUF_IN, "inclk"},
    };
    if (type >= DB_PORT_LUT_DATA0 && type < DB_PORT_LUT_DATA0 + 8)
        return "data" + std::to_string(type - DB_PORT_LUT_DATA0);
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "in" + std::to_string(static_cast<int>(type));
}

std::string WYS_INFO::get_output_port_name(DB_OUTPUT_PORT_TYPE type) {
    static const std::map<int, const char*> k_names = {
        {DB_PORT_COMBOUT, "combout"},           {DB_PORT_REGOUT, "q"},
        {DB_PORT_BOUNDARY_DATA_OUT, "dataout"}, {DB_PORT_CLKBUF_OUT, "outclk"},
        {DB_PORT_A_DATA_OUT, "portadataout"},   {DB_PORT_B_DATA_OUT, "portbdataout"},
    };
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "out" + std::to_string(static_cast<int>(type));
}
