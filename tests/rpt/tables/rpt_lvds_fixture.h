// Tests of the LVDS tables: SERDES channels with their DPA mode and ports, I/O PLLs with counter
// frequencies, pins behind pads and buffers, and the tables' rows as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"

namespace rpt_lvds_fixture {

using rpt_tables_fixture::rows_of;

// Port types of the families other than 28.
constexpr int k_clock = 17353, k_enable = 17355, k_bitslip = 17349, k_dpa_reset = 17352;
constexpr int k_tree_clock = 17365, k_tree_out = 16913;
constexpr int k_rx_data = 3377, k_tx_data = 4631, k_dpa_clock = 9279;
constexpr int k_counter_out = 4541, k_lvds_clock_out = 11343, k_dpa_clock_out = 4350;
constexpr int k_pll_out = 22;

inline BIG_TIME mhz(const char* value) {
    return BIG_TIME(value, "MHz", true);
}

inline std::vector<std::string> debug_texts() {
    std::vector<std::string> texts;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        texts.push_back(line.text);
    return texts;
}

class RPT_LVDS_FIXTURE : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    explicit RPT_LVDS_FIXTURE(int part) : RPT_TABLES_FIXTURE(part) {}

    static CDB_ATOM_OTERM* out_of(CDB_ATOM_NODE* atom, int type, int index = 0) {
        const auto t = static_cast<DB_OUTPUT_PORT_TYPE>(type);
        CDB_ATOM_OTERM* term = atom->get_output_term_by_type(t, index);
        return term != nullptr ? term : atom->add_oterm(t, index);
    }
    static CDB_ATOM_ITERM* in_of(CDB_ATOM_NODE* atom, int type) { return in(atom, type); }
    static void wire(CDB_ATOM_NODE* from, int out_type, int out_index, CDB_ATOM_NODE* to, int in_type) {
        cdb_connect(out_of(from, out_type, out_index), in_of(to, in_type));
    }

    // A SERDES channel of the mode (none: no DPA attribute) with a width of 8 and its ports.
    CDB_ATOM_NODE* serdes(const std::string& name, int mode,
                          int mode_attribute = CGA_ENUM_IO_SERDES_DPA_MODE) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_IO_SERDES_DPA, name);
        if (mode >= 0)
            cga_set_enum_data(atom, mode_attribute, mode);
        cga_set_int_data(atom, CGA_INT_IO_SERDES_DATA_WIDTH, 8);
        for (int port : {k_clock, k_enable, k_bitslip, k_dpa_reset, k_rx_data, k_dpa_clock})
            in_of(atom, port);
        out_of(atom, k_tx_data);
        return atom;
    }
    // An I/O PLL whose counter n runs at 100 + 50 n MHz on attributes 74..77, 118..122, VCO 1600 MHz.
    CDB_ATOM_NODE* iopll(const std::string& name) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_IOPLL_COMPENSATED, name);
        const int attributes[] = {74, 75, 76, 77, 118, 119, 120, 121, 122};
        for (int n = 0; n < 9; ++n)
            cga_set_time_data(atom, attributes[n], mhz(std::to_string(100 + 50 * n).c_str()));
        cga_set_time_data(atom, CGA_TIME_VCO_FREQUENCY, mhz("1600"));
        return atom;
    }
    // A pin: an I/O pad placed at the global id (none: unplaced) with its input buffer; the buffer.
    CDB_ATOM_NODE* input_pin(const std::string& name, int gid = -1) {
        CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD, name);
        if (gid >= 0)
            pad->set_location(0, static_cast<uint32_t>(gid));
        CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, name + "_ibuf");
        wire(pad, DB_PORT_COMBOUT, 0, ibuf, 10);
        return ibuf;
    }
    // A pin placed at the global id behind an output buffer; the buffer.
    CDB_ATOM_NODE* output_pin(const std::string& name, int gid) {
        CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD, name);
        pad->set_location(0, static_cast<uint32_t>(gid));
        CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF, name + "_obuf");
        wire(obuf, DB_PORT_BOUNDARY_DATA_OUT, 0, pad, DB_PORT_DATA_IN);
        return obuf;
    }

    using COLLECT = RDB_TABLE_OBJECT* (RPT_COLLECTOR::*)();
    std::unique_ptr<RDB_TABLE_OBJECT> table(COLLECT collect) {
        return std::unique_ptr<RDB_TABLE_OBJECT>(
            with_collector([&](RPT_COLLECTOR& c) { return (c.*collect)(); }));
    }
    std::vector<std::string> rows(COLLECT collect) {
        std::unique_ptr<RDB_TABLE_OBJECT> t = table(collect);
        return t != nullptr ? rows_of(*t) : std::vector<std::string>{"<null>"};
    }
};

}  // namespace rpt_lvds_fixture
