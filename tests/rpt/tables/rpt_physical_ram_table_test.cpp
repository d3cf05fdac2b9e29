// The physical RAM information table: used bits per location, the order, the row limit and the footer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"
#include "store_acf.h"

namespace rpt_physical_ram_table_test {

using rpt_tables_fixture::rows_of;

// Checks the physical RAM information table against small netlists of RAM blocks. A test places
// blocks at chosen sites through ram(), which wires their outputs to registers, then has
// physical() run the collector and compares rows and footer as text. Blocks at one site merge into
// one row, so the site passed to ram() decides how many rows appear. The row limit lives in an
// assignment that stays for the rest of a test, so a case without the setting has to run before
// set_max_rows().
const char* const k_header =
    "Physical RAM Location | Physical RAM Usage Bits | Physical RAM Usage Percentage | Logical RAM Name";

std::string footer(int limit) {
    return "Note: This table shows up to " + std::to_string(limit) +
           " physical rams that are least utilized. You can change this number by setting "
           "PHYSICAL_RAM_RPT_MAX_ROW in ksf file.";
}

class RptPhysicalRamTable : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    // A RAM block of the logical memory at the site; its port A output (of the addresses 0..a-1) and,
    // when b > 0, its port B output (0..b-1) drive a register each unless told otherwise.
    CDB_ATOM_NODE* ram(const std::string& logical, int site, unsigned a, unsigned b = 0,
                       bool connect = true) {
        // The table shows the part before the bar as the logical memory name; the running number
        // keeps atom names distinct when several blocks share a memory.
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_RAM_BLOCK, logical + "|blk" + std::to_string(++m_count));
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_DEPTH, a);
        // With width 1 the port A bits equal the depth, so a = 512 counts as 512 bits.
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_LOGICAL_WIDTH, 1);
        atom->set_location(262, site);
        if (connect)
            drive(out(atom));
        if (b > 0) {
            // The attribute holds the last address, so 1024 addresses are stored as 1023; the b >
            // 0 test keeps the unsigned b - 1 from wrapping.
            cga_current_interface()->set_uint_data(atom, CGA_PARAM_PORT_B_LAST_ADDRESS, b - 1);
            CDB_ATOM_OTERM* portb = atom->add_oterm(DB_PORT_B_DATA_OUT);
            if (connect)
                drive(portb);
        }
        return atom;
    }
    void drive(CDB_ATOM_OTERM* output) {
        // The register gives the output its fan-out; a block whose outputs drive nothing gets no
        // row.
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "r" + std::to_string(++m_count));
        cdb_connect(output, in(reg, DB_PORT_DATA_IN));
    }
    static std::string location(const CDB_ATOM_NODE* atom) {
        return CUT_RPT_UTILITY::get_atom_location_name(atom, false, true);
    }
    // The setting's one assignment, made on first use and given the value after.
    void set_max_rows(const std::string& value) {
        if (m_max_rows != nullptr) {
            m_max_rows->set_value(value);
            return;
        }
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1192);
        info.value = value;
        m_max_rows = m_ns->create_assignment(info);
        ASSERT_NE(m_max_rows, nullptr);
        m_max_rows->create_option(m_ns);
    }
    std::unique_ptr<RDB_TABLE_OBJECT> physical() {
        return std::unique_ptr<RDB_TABLE_OBJECT>(dynamic_cast<RDB_TABLE_OBJECT*>(
            with_collector([](RPT_COLLECTOR& c) { return c.collect_physical_memories(); })));
    }

    int m_count = 0;
    HDB_ASSIGNMENT* m_max_rows = nullptr;
};

TEST_F(RptPhysicalRamTable, RowsGoLeastUsedFirstWithTheirShareOfABlock) {
    // 20480 bits make 100.0 percent, so 512 bits are 512 / 20480 = 2.5 percent and 30720 bits are
    // 150.0: the share is not capped.
    const CDB_ATOM_NODE* big = ram("mem_big", 70, 20480);
    const CDB_ATOM_NODE* b1 = ram("mem_b", 61, 512);
    const CDB_ATOM_NODE* a1 = ram("mem_a", 62, 512);
    const CDB_ATOM_NODE* over = ram("mem_over", 71, 30720);
    std::unique_ptr<RDB_TABLE_OBJECT> table = physical();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), "Fitter Physical RAM Information");
    EXPECT_EQ(table->get_footer(), footer(500));
    std::vector<std::string> small = {location(a1) + " | 512 | 2.5 | mem_a",
                                      location(b1) + " | 512 | 2.5 | mem_b"};
    if (location(b1) < location(a1))
        std::swap(small[0], small[1]);  // equal bits: ascending location name
    const std::vector<std::string> expected = {k_header, small[0], small[1],
                                               location(big) + " | 20480 | 100.0 | mem_big",
                                               location(over) + " | 30720 | 150.0 | mem_over"};
    EXPECT_EQ(rows_of(*table), expected);
}

TEST_F(RptPhysicalRamTable, AtomsOfOneLocationAddUpAndNameEachLogicalMemoryOnce) {
    // Same site, so one row: 256 + 128 + 64 = 448 bits, and 448 / 20480 = 2.19 percent, shown as
    // 2.2.
    const CDB_ATOM_NODE* first = ram("mem_a", 66, 256);
    ram("mem_a", 66, 128);
    ram("mem_b", 66, 64);
    std::unique_ptr<RDB_TABLE_OBJECT> table = physical();
    const std::vector<std::string> expected = {k_header, location(first) + " | 448 | 2.2 | mem_a, mem_b"};
    EXPECT_EQ(rows_of(*table), expected);
}

TEST_F(RptPhysicalRamTable, AnAtomCountsTheLargerPortAndNothingUnconnected) {
    struct CASE {
        unsigned a, b;
        bool connect;
        const char* bits;  // null: no row
    };
    // The two ports do not add up: 512 and 1024 give 1024 in either order, not 1536.
    const CASE cases[] = {{512, 1024, true, "1024"},
                          {1024, 512, true, "1024"},
                          {512, 0, true, "512"},
                          {512, 1024, false, nullptr}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "A " << c.a << " B " << c.b << " connected " << c.connect);
        // A fresh netlist per case, because site 66 is reused and the bits of an earlier atom
        // would add to the row.
        new_netlist();
        const CDB_ATOM_NODE* atom = ram("mem", 66, c.a, c.b, c.connect);
        std::unique_ptr<RDB_TABLE_OBJECT> table = physical();
        ASSERT_EQ(table->get_number_of_rows(), c.bits != nullptr ? 2u : 1u);
        if (c.bits != nullptr) {
            EXPECT_EQ(table->get_cell_string(1, 0), location(atom));
            EXPECT_EQ(table->get_cell_string(1, 1), c.bits);
        }
    }
}

TEST_F(RptPhysicalRamTable, RowLimitComesFromTheSetting) {
    std::vector<std::string> least;
    for (int i = 0; i < 10; ++i) {
        // Sizes fall from 190 bits at i = 0 to 100 at i = 9, so the three least used are i = 7, 8
        // and 9 with 120, 110 and 100 bits.
        const CDB_ATOM_NODE* atom = ram("mem" + std::to_string(i), 60 + i, 100 + 10 * (9 - i));
        if (i >= 7)
            least.push_back(location(atom));
    }
    // The rows come in ascending bits, the reverse of the creation order: 100, 110, 120.
    std::reverse(least.begin(), least.end());
    struct CASE {
        const char* value;  // null: unset
        size_t data_rows;
        int footer_limit;
    };
    // A negative value acts like no setting and leaves the default of 500, while 0 is a real limit
    // that leaves just the header. The unset case comes first because the assignment, once made,
    // is not removed.
    const CASE cases[] = {{nullptr, 10, 500}, {"-5", 10, 500}, {"3", 3, 3}, {"0", 0, 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        if (c.value != nullptr)
            set_max_rows(c.value);
        std::unique_ptr<RDB_TABLE_OBJECT> table = physical();
        ASSERT_EQ(table->get_number_of_rows(), c.data_rows + 1);
        EXPECT_EQ(table->get_footer(), footer(c.footer_limit));
        if (c.data_rows == 3) {
            for (size_t r = 0; r < 3; ++r)
                EXPECT_EQ(table->get_cell_string(r + 1, 0), least[r]);
        }
    }
}

TEST_F(RptPhysicalRamTable, ManagerFilesTheTableOnlyWithDataRows) {
    EXPECT_EQ(file_panel(RPT_PANEL_PHYSICAL_MEMORIES, "Fitter Physical RAM Information"), nullptr);
    ram("mem_a", 66, 256);
    RDB_OBJECT* filed = file_panel(RPT_PANEL_PHYSICAL_MEMORIES, "Fitter Physical RAM Information");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(filed)->get_number_of_rows(), 2u);
}

}  // namespace rpt_physical_ram_table_test
