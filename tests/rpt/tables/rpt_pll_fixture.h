// Tests of the PLL tables: PLL atoms with every configuration attribute the readers require (one left
// out on request), counter outputs, and the tables' rows as (label, value) pairs.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"
#include "tables/rpt_pll_readers.h"

namespace rpt_pll_fixture {

constexpr auto k_counter_out = static_cast<DB_OUTPUT_PORT_TYPE>(4541);

// An attribute by kind ('b', 'i', 't', 'e', 'v') and number.
using ATTRIBUTE = std::pair<char, int>;
inline ATTRIBUTE named(char kind, const std::string& name) {
    return {kind, cga_find_named_attribute(CGA_PARAM_SYMBOL(name), kind)};
}

inline BIG_TIME mhz(const char* value) {
    return BIG_TIME(value, "MHz", true);
}
inline BIG_TIME ps(int64_t raw) {
    return BIG_TIME::from_raw_ps(static_cast<uint64_t>(raw));
}

// Gives the atom every attribute of the PLL readers but the one left out: frequencies of 100 MHz
// (VCO 800 MHz), delays of 0 ps, counts 3 and 2 without bypass, enable on, enumerated values 0, DSM
// mode 0, duty cycles 50, PRST values 1.
inline void give_pll_attributes(CDB_ATOM_NODE* atom, ATTRIBUTE left_out = {0, -1}) {
    auto keep = [&](char kind, int number) { return !(left_out.first == kind && left_out.second == number); };
    auto time = [&](int number, const BIG_TIME& value) {
        if (keep('t', number))
            cga_set_time_data(atom, number, value);
    };
    auto integer = [&](int number, int32_t value) {
        if (keep('i', number))
            cga_set_int_data(atom, number, value);
    };
    auto boolean = [&](int number, bool value) {
        if (keep('b', number))
            cga_set_bool_data(atom, number, value);
    };
    auto enumerated = [&](int number, int value) {
        if (keep('e', number))
            cga_set_enum_data(atom, number, value);
    };
    time(CGA_TIME_REFERENCE_CLOCK_FREQUENCY, mhz("100"));
    time(CGA_TIME_VCO_FREQUENCY, mhz("800"));
    for (int t : {31, 32})
        time(t, mhz("100"));
    for (int t = 34; t <= 51; ++t)
        time(t, t <= 42 ? mhz("100") : ps(0));
    for (int t = 74; t <= 87; ++t)
        time(t, t <= 78 ? mhz("100") : ps(0));
    time(CGA_TIME_VCO_FREQUENCY, mhz("800"));
    for (int t = 118; t <= 122; ++t)
        time(t, mhz("100"));
    for (int t : {20, 62, 88, 89, 90, 91, 135, 136, 137, 138, 139, 140})
        time(t, ps(0));
    for (int t = 2000; t <= 2037; ++t)
        time(t, ps(0));
    for (int i = 436; i <= 487; ++i)
        integer(i, 1);
    for (int i = 518; i <= 625; ++i)
        integer(i, 1);
    integer(628, 1);
    for (int i : {436, 480, 547, 549, 625})
        integer(i, 3);
    for (int i : {437, 481, 548, 550})
        integer(i, 2);
    for (int i = 519; i <= 545; ++i)
        integer(i, 50);
    for (int b = 911; b <= 943; ++b)
        boolean(b, false);
    for (int b = 1042; b <= 1081; ++b)
        boolean(b, false);
    boolean(CGA_BOOL_IOPLL_ENABLE, true);
    boolean(CGA_BOOL_CMU_FPLL_ENABLE, true);
    for (int b = 2040; b <= 2043; ++b)
        boolean(b, false);
    for (int e : {1593, 1595, 1599, 1602, 1606, 1953, 1954, 53237, 53238, 53400, 53424, 53425})
        enumerated(e, 0);
    if (keep('v', CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION))
        cga_set_bitvec_data(atom, CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION, KTL_BOOL_VECTOR(32));
}

class RPT_PLL_FIXTURE : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    explicit RPT_PLL_FIXTURE(int part = 1) : RPT_TABLES_FIXTURE(part) {}

    // A PLL of the type with every attribute (but the one left out).
    CDB_ATOM_NODE* pll(CDB_ATOM_TYPE type, const std::string& name, ATTRIBUTE left_out = {0, -1}) {
        CDB_ATOM_NODE* atom = add(type, name);
        give_pll_attributes(atom, left_out);
        return atom;
    }
    // Counter outputs 0 .. count - 1 without fan-out.
    static void add_counter_outputs(CDB_ATOM_NODE* atom, int count) {
        for (int n = 0; n < count; ++n)
            atom->add_oterm(k_counter_out, n);
    }
    static std::string text_of(const std::function<void(std::string&)>& reader) {
        std::string text = "unset";
        reader(text);
        return text;
    }
};

// The rows of a two-column table as "label = value".
inline std::vector<std::string> label_values(const RDB_TABLE_OBJECT& table) {
    std::vector<std::string> rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        rows.push_back(table.get_cell_string(r, 0) + " = " + table.get_cell_string(r, 1));
    return rows;
}
inline std::vector<std::string> labels(const RDB_TABLE_OBJECT& table) {
    std::vector<std::string> rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        rows.push_back(table.get_cell_string(r, 0));
    return rows;
}

}  // namespace rpt_pll_fixture
