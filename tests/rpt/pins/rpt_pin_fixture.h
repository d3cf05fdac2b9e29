// Pin table tests: the fixture's part KVS_PIO1_F64 (family 50, device traits 10..21 set, six pads on
// the die's I/O sites 95..100 with package pins A1..C2, banks 0, 0, 0, 1, 2 and none; pads 1 and 2 a
// partner pair; I/O standard 3 with default load 10 pF and 2D data 11, 17; standard 4 with 18), a
// netlist of pins the test builds, and a collector over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "rpt_report_fixture.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "testkit.h"
#include "timing_sin.h"

namespace rpt_pin_fixture {

constexpr int k_part_pio = 20;
constexpr unsigned k_first_pad_site = 95;
constexpr int k_pad_element = 1650;

class PIN_FIXTURE : public kv_test_support::RPT_REPORT_FIXTURE {
  protected:
    explicit PIN_FIXTURE(int part = k_part_pio) : RPT_REPORT_FIXTURE(part) {}

    void TearDown() override {
        SIN_VALUE_UTILS::clear_io_output_loads();
        SIN_VALUE_UTILS::set_advanced_io_analysis_enabled(false);
        RPT_REPORT_FIXTURE::TearDown();
    }

    HDB_NAMESPACE* ns() const { return m_facade->get_hdb_section(); }
    CDB_CHIP_DB_ENTRY* chip() const { return CDB_CMP_ENTRY::get_chip_db_entry(m_facade->get_hdb_section()); }

    // A named atom of the type; its output term 0 is named "<name>~out".
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = kv_test_support::rpt_add_atom(m_netlist, type);
        atom->set_instance_name(ns()->create_instance_name_from_path(name));
        if (atom->get_output_term(0) != nullptr)
            atom->get_output_term(0)->set_instance_name(ns()->create_instance_name_from_path(name + "~out"));
        return atom;
    }
    // An I/O pad of the direction bit, on the pad (-1 unplaced), with the buffers of its direction.
    CDB_ATOM_NODE* add_pad(const std::string& name, int bit, int pad = -1, bool buffers = true) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_IO_PAD, name);
        atom->set_bit(bit);
        if (pad >= 0)
            atom->set_location(k_pad_element, k_first_pad_site + static_cast<unsigned>(pad));
        if (buffers && bit != CDB_ATOM_BIT_OUTPUT_PIN)
            add_ibuf(atom);
        if (buffers && bit != CDB_ATOM_BIT_INPUT_PIN)
            add_obuf(atom);
        return atom;
    }
    // The pad's input buffer (its output 114 then drives the core); made when it has none.
    CDB_ATOM_NODE* add_ibuf(CDB_ATOM_NODE* pad) {
        if (CDB_ATOM_NODE* existing = CUT_ATOM_IO::get_input_buffer(pad, nullptr))
            return existing;
        CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, pad->get_hpath() + "~ibuf");
        cdb_connect(pad->get_output_term(0),
                    ibuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10)));
        return ibuf;
    }
    CDB_ATOM_NODE* add_obuf(CDB_ATOM_NODE* pad) {
        if (CDB_ATOM_NODE* existing = CUT_ATOM_IO::get_output_buffer(pad, nullptr))
            return existing;
        CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF, pad->get_hpath() + "~obuf");
        cdb_connect(obuf->get_output_term(0), pad->get_input_term_by_type(DB_PORT_DATA_IN));
        return obuf;
    }
    static CDB_ATOM_ITERM* in(CDB_ATOM_NODE* atom, int port) {
        return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
    }
    static CDB_ATOM_OTERM* out(CDB_ATOM_NODE* atom, int port) {
        return atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port));
    }
    // An assignment of the variable on the target (an instance name or the namespace).
    HDB_ASSIGNMENT* assign(HDB_OPTION_TARGET* target, int variable, const std::string& value) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(variable);
        info.value = value;
        HDB_ASSIGNMENT* assignment = ns()->create_assignment(info);
        assignment->create_option(target);
        return assignment;
    }

    // The collector over the test's netlist for the statement.
    template <class F>
    auto with_collector(F f) {
        CDB_CHIP_DB_ENTRY* c = chip();
        CDB_ATOM_NETLIST* sample = c->get_atom_netlist();
        c->set_atom_netlist(&m_netlist);
        RPT_DEVICE_INFO info;
        info.set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
        struct RESTORE {
            CDB_CHIP_DB_ENTRY* chip;
            CDB_ATOM_NETLIST* netlist;
            ~RESTORE() { chip->set_atom_netlist(netlist); }
        } restore{c, sample};
        RPT_COLLECTOR collector(m_facade, &info, CUT_RPT_REPORT_MODE::DEFAULT);
        return f(collector);
    }
    std::unique_ptr<RDB_TABLE_OBJECT> table(RDB_TABLE_OBJECT* (RPT_COLLECTOR::*collect)()) {
        return with_collector(
            [&](RPT_COLLECTOR& c) { return std::unique_ptr<RDB_TABLE_OBJECT>((c.*collect)()); });
    }

    CDB_ATOM_NETLIST m_netlist;
};

inline std::vector<std::string> row_of(const RDB_TABLE_OBJECT& table, size_t row) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < table.get_row(row).size(); ++c)
        cells.push_back(table.get_cell_string(row, c));
    return cells;
}

// Every row's cells, the title row first.
inline std::vector<std::vector<std::string>> rows_of(const RDB_TABLE_OBJECT& table) {
    std::vector<std::vector<std::string>> rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        rows.push_back(row_of(table, r));
    return rows;
}

// The cell of the row under the title; "<no column>" without such a title.
inline std::string cell(const RDB_TABLE_OBJECT& table, size_t row, const std::string& title) {
    const std::vector<std::string> titles = row_of(table, 0);
    for (size_t c = 0; c < titles.size(); ++c)
        if (titles[c] == title)
            return table.get_cell_string(row, c);
    return "<no column>";
}

}  // namespace rpt_pin_fixture
