/*
 * Turns numeric primitive and port types into text names, and supplies for a primitive type its
 * list of port records: port type, direction and bit count. Name lookups keep no changing state
 * and fall back to a text built from the number. Port lists come from one store behind a mutex. A
 * list set for a type and physical implementation wins; otherwise a standard list is built on
 * first request from fixed tables or a sample atom, merged with the supplementary ports, and kept.
 */
#include "store_wys.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

// The family is ignored, so a type has one name across families. A type numbered 999 and missing
// from the table would give "wys_999" rather than an error.
std::string WYS_INFO::get_wysiwyg_string_name(CDB_WYSIWYG_TYPE type, DEV_FAMILY_ENUM) {
    static const std::map<int, const char*> k_names = {
        {CDB_ATOM_TYPE_CLKBUF, "clkbuf"},
        {CDB_ATOM_TYPE_LCELL_COMB, "lcell_comb"},
        {CDB_ATOM_TYPE_FF, "ff"},
        {CDB_ATOM_TYPE_FF_PRIMITIVE, "dffe"},
        {CDB_ATOM_TYPE_IO_PAD, "io_pad"},
        {CDB_ATOM_TYPE_IO_IBUF, "io_ibuf"},
        {CDB_ATOM_TYPE_IO_OBUF, "io_obuf"},
        {CDB_ATOM_TYPE_RAM_BLOCK, "ram_block"},
        {CDB_ATOM_TYPE_DSP, "mac"},
        {CDB_ATOM_TYPE_IOPLL, "iopll"},
        {CDB_ATOM_TYPE_BOUNDARY_PORT, "boundary_port"},
    };
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "wys_" + std::to_string(static_cast<int>(type));
}

// The lookups run in turn and the first match wins, so a number that fits two of them takes the
// earlier name. A number that fits none becomes "in" plus the number.
std::string WYS_INFO::get_input_port_name(DB_INPUT_PORT_TYPE type) {
    static const std::map<int, const char*> k_names = {
        {DB_PORT_DATAA, "dataa"},     {DB_PORT_DATAA + 1, "datab"}, {DB_PORT_DATAA + 2, "datac"},
        {DB_PORT_DATAA + 3, "datad"}, {DB_PORT_DATAA + 4, "datae"}, {DB_PORT_DATAA + 5, "dataf"},
        {DB_PORT_CLK, "clk"},         {DB_PORT_DATA_IN, "datain"},  {DB_PORT_ENA, "ena"},
        {DB_PORT_ACLR, "clrn"},       {DB_PORT_SCLR, "sclr"},       {DB_PORT_SLOAD, "sload"},
        {DB_PORT_WE, "we"},           {DB_PORT_RE, "re"},           {DB_PORT_RAM_CLK0, "clk0"},
        {DB_PORT_RAM_CLK1, "clk1"},   {DB_PORT_CLKBUF_IN, "inclk"},
    };
    // The range is half open and covers eight ports: DB_PORT_LUT_DATA0 + 3 gives "data3", while
    // DB_PORT_LUT_DATA0 + 8 falls through to the lookups below.
    if (type >= DB_PORT_LUT_DATA0 && type < DB_PORT_LUT_DATA0 + 8)
        return "data" + std::to_string(type - DB_PORT_LUT_DATA0);
    // The data inputs of the output buffer and of the input buffer (from its pad).
    if (type == 9 || type == 10)
        return "i";
    // The logic cell's and the register's further ports of their port maps.
    static const std::map<int, const char*> k_map_names = {
        {DB_PORT_DATAA + 6, "datag"}, {27, "cin"}, {28, "sharein"}, {29, "propagatein"}, {30, "sdata"}};
    if (auto it = k_map_names.find(type); it != k_map_names.end())
        return it->second;
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "in" + std::to_string(static_cast<int>(type));
}

// Output numbers are read against tables of their own, so one number can name different ports here
// and in get_input_port_name; the caller has to know the direction first.
std::string WYS_INFO::get_output_port_name(DB_OUTPUT_PORT_TYPE type) {
    static const std::map<int, const char*> k_names = {
        {DB_PORT_COMBOUT, "combout"},         {DB_PORT_REGOUT, "q"},
        {DB_PORT_CLKBUF_OUT, "outclk"},       {DB_PORT_A_DATA_OUT, "portadataout"},
        {DB_PORT_B_DATA_OUT, "portbdataout"},
    };
    // The output buffer's output to its pad (a boundary port's data output too) and the input buffer's
    // into the core.
    if (type == DB_PORT_BOUNDARY_DATA_OUT || type == 114)
        return "o";
    static const std::map<int, const char*> k_map_names = {{4, "cout"}, {5, "shareout"}, {6, "propagateout"}};
    if (auto it = k_map_names.find(type); it != k_map_names.end())
        return it->second;
    auto it = k_names.find(type);
    return it != k_names.end() ? it->second : "out" + std::to_string(static_cast<int>(type));
}

// ---- port maps ----

namespace {

using PORT_MAP = std::vector<CDB_WYSIWYG_PORT_MAP>;

// Ports the primitives have beyond those above and the factory's: the eight-input LUT's data inputs and
// output and a LUT RAM's read port on logic cells, the second port and clocks of RAM blocks, and the I/O
// PLL's reference clock and counters.
const std::map<int, std::vector<CDB_WYSIWYG_PORT_MAP>>& supplementary_ports() {
    // A triple is port type, kind (0 input, 1 output) and bit count, so {DB_PORT_A_DATA_OUT, 1, 4}
    // is a four-bit output.
    static const std::map<int, std::vector<CDB_WYSIWYG_PORT_MAP>> k_ports = {
        {CDB_ATOM_TYPE_LCELL_COMB,
         {{12, 0, 1},
          {13, 0, 1},
          {14, 0, 1},
          {15, 0, 1},
          {16, 0, 1},
          {17, 0, 1},
          {18, 0, 1},
          {19, 0, 1},
          {9, 1, 1},
          {DB_PORT_B_DATA_OUT, 1, 1}}},
        {CDB_ATOM_TYPE_RAM_BLOCK,
         {{DB_PORT_RAM_CLK0, 0, 1},
          {DB_PORT_RAM_CLK1, 0, 1},
          {DB_PORT_A_DATA_OUT, 1, 4},
          {DB_PORT_B_DATA_OUT, 1, 4}}},
        {CDB_ATOM_TYPE_IOPLL_COMPENSATED, {{3156, 0, 1}, {4541, 1, 2}}},
    };
    return k_ports;
}

// Merges by port type and kind together. A port already present keeps its position and takes the
// larger width: 1 bit merged with 4 becomes 4, and 8 merged with 4 stays 8. New ports go to the
// end.
void add_ports(PORT_MAP& map, const std::vector<CDB_WYSIWYG_PORT_MAP>& ports) {
    for (const CDB_WYSIWYG_PORT_MAP& port : ports) {
        auto it = std::find_if(map.begin(), map.end(), [&port](const CDB_WYSIWYG_PORT_MAP& record) {
            return record.port_type == port.port_type && record.kind == port.kind;
        });
        if (it == map.end())
            map.push_back(port);
        else
            it->bit_count = std::max(it->bit_count, port.bit_count);
    }
}

PORT_MAP primitive_port_map(CDB_WYSIWYG_TYPE type);

PORT_MAP standard_port_map(CDB_WYSIWYG_TYPE type) {
    PORT_MAP map = primitive_port_map(type);
    const auto it = supplementary_ports().find(static_cast<int>(type));
    if (it != supplementary_ports().end())
        add_ports(map, it->second);
    return map;
}

// Types with a fixed list return at once; for the others the list is read off a temporary atom
// made by the factory, so it follows whatever terminals the factory gives that type.
PORT_MAP primitive_port_map(CDB_WYSIWYG_TYPE type) {
    switch (static_cast<int>(type)) {
        case CDB_ATOM_TYPE_LCELL_COMB:
        case CDB_ATOM_TYPE_LCELL_COMB_EXT:
            return {{0, 0, 1},  {1, 0, 1},  {2, 0, 1},  {3, 0, 1}, {4, 0, 1}, {5, 0, 1}, {6, 0, 1},
                    {27, 0, 1}, {28, 0, 1}, {29, 0, 1}, {0, 1, 1}, {4, 1, 1}, {5, 1, 1}, {6, 1, 1}};
        case CDB_ATOM_TYPE_FF:
        case CDB_ATOM_TYPE_FF_PRIMITIVE:
            return {
                {DB_PORT_DATA_IN, 0, 1}, {DB_PORT_CLK, 0, 1},   {DB_PORT_ENA, 0, 1}, {DB_PORT_ACLR, 0, 1},
                {DB_PORT_SCLR, 0, 1},    {DB_PORT_SLOAD, 0, 1}, {30, 0, 1},          {DB_PORT_REGOUT, 1, 1}};
        case CDB_ATOM_TYPE_BOUNDARY_PORT:
            return {{DB_PORT_BOUNDARY_DATA_IN, 0, 1}, {DB_PORT_BOUNDARY_DATA_OUT, 1, 1}};
        default:
            break;
    }
    PORT_MAP map;
    const std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(type));
    CDB_ATOM_NODE::s_next_id = atom->get_id();  // the factory's atom takes no id of the design's
    // Folds one terminal per bit into one record per port. Literal indexes start at 0, so the
    // width is the highest index plus one: terminals 0, 1 and 3 of a port give a bit count of 4.
    const auto add = [&map](int port_type, int kind, int literal) {
        for (CDB_WYSIWYG_PORT_MAP& record : map)
            if (record.port_type == port_type && record.kind == kind) {
                record.bit_count = std::max(record.bit_count, literal + 1);
                return;
            }
        map.push_back({port_type, kind, literal + 1});
    };
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
        add((*it)->get_port_type(), 0, (*it)->get_literal_index());
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        add((*it)->get_port_type(), 1, (*it)->get_literal_index());
    return map;
}

struct PORT_MAPS {
    std::mutex lock;
    // Filled on demand and not erased afterwards. Map nodes do not move on insertion, so
    // references to these lists stay good while other types are added.
    std::map<int, PORT_MAP> standard;                  // by type
    std::map<std::pair<int, int>, PORT_MAP> replaced;  // by type and physical implementation
};

PORT_MAPS& port_maps() {
    static PORT_MAPS maps;
    return maps;
}

// The returned reference outlives the lock. For a standard list that is harmless, but a replaced
// list changes or disappears when set_port_map hits the same key or reset_port_maps runs, so
// callers must not hold it across those calls.
const PORT_MAP& port_map_of(CDB_WYSIWYG_TYPE type, int physical_implementation) {
    PORT_MAPS& maps = port_maps();
    const std::lock_guard<std::mutex> guard(maps.lock);
    const auto replaced = maps.replaced.find({static_cast<int>(type), physical_implementation});
    if (replaced != maps.replaced.end())
        return replaced->second;
    const auto it = maps.standard.find(type);
    if (it != maps.standard.end())
        return it->second;
    // The list is built with the mutex held, so two threads cannot both build it. Nothing called
    // from standard_port_map may come back to port_map_of, because the mutex is not recursive.
    return maps.standard.emplace(type, standard_port_map(type)).first->second;
}

}  // namespace

// The array carries no end mark; its length comes from get_port_map_size with the same arguments,
// and no replacement or reset may fall between the two calls. For an empty list rely on the size,
// since the pointer need not be null.
const CDB_WYSIWYG_PORT_MAP* WYS_INFO::get_port_map(CDB_WYSIWYG_TYPE type, int physical_implementation) {
    return port_map_of(type, physical_implementation).data();
}

int WYS_INFO::get_port_map_size(CDB_WYSIWYG_TYPE type, int physical_implementation) {
    return static_cast<int>(port_map_of(type, physical_implementation).size());
}

void WYS_INFO::set_port_map(CDB_WYSIWYG_TYPE type, int physical_implementation,
                            const std::vector<CDB_WYSIWYG_PORT_MAP>& map) {
    PORT_MAPS& maps = port_maps();
    const std::lock_guard<std::mutex> guard(maps.lock);
    // An empty list still counts as a replacement and hides the standard one, giving size 0. Only
    // this exact pair is affected; other implementations of the type keep their own list.
    maps.replaced[{static_cast<int>(type), physical_implementation}] = map;
}

// Standard lists stay cached, so later requests fall back to them without rebuilding.
void WYS_INFO::reset_port_maps() {
    PORT_MAPS& maps = port_maps();
    const std::lock_guard<std::mutex> guard(maps.lock);
    maps.replaced.clear();
}
