// The texts of RAM properties: block type, mode, clock mode, read-during-write, the LUT RAM
// conversion failure reason and plain numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "rpt_tables_fixture.h"
#include "tables/rpt_memory_tables.h"
#include "testkit.h"

namespace rpt_ram_texts_test {

// Each helper builds a fresh atom, writes the property under test through the CGA interface and
// returns the atom or the text read back from it. The members are public because the case lambdas
// reach them through a RptRamTexts reference, which protected access from the derived test class
// would not allow.
class RptRamTexts : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    CDB_ATOM_NODE* ram(const std::vector<int>& porta_flags) {
        // The raised counter gives each atom its own name; this matters because the whole case
        // table runs inside one fixture instance and one netlist.
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_RAM_BLOCK, "m|blk" + std::to_string(++m_count));
        CGA_FLAGS flags;
        // An empty list still stores an empty flag set on port A, which is how the cases without a
        // mode or port flag are made.
        for (int flag : porta_flags)
            flags.set(flag);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
        return atom;
    }
    std::string mixed(unsigned mode) {
        CDB_ATOM_NODE* atom = ram({});
        // The number is passed on without a range check, so the table can also try 4, which yields
        // an empty text.
        cga_current_interface()->set_uint_data(atom, CGA_PARAM_MIXED_PORT_FEED_THROUGH, mode);
        return rpt_get_mixed_port_rdw_text(atom);
    }
    // Clock inputs 35 and 36 driven by one signal each, or both by the first.
    std::string clocks(bool first, bool second, bool same) {
        CDB_ATOM_NODE* atom = ram({});
        // ram() has already raised m_count, so the two drivers carry the number of the RAM atom
        // they feed and their names differ from call to call.
        CDB_ATOM_NODE* clk0 = add(CDB_ATOM_TYPE_LCELL_COMB, "clk0_" + std::to_string(m_count));
        CDB_ATOM_NODE* clk1 = add(CDB_ATOM_TYPE_LCELL_COMB, "clk1_" + std::to_string(m_count));
        in(atom, DB_PORT_RAM_CLK0);
        in(atom, DB_PORT_RAM_CLK1);
        if (first)
            cdb_connect(out(clk0), in(atom, DB_PORT_RAM_CLK0));
        // With same set, both inputs hang on the output of clk0 and clk1 drives nothing, so two
        // connected inputs still count as a single clock.
        if (second)
            cdb_connect(out(same ? clk0 : clk1), in(atom, DB_PORT_RAM_CLK1));
        return rpt_get_ram_clock_mode_text(atom);
    }
    std::string block_type(const std::string& type) {
        CDB_ATOM_NODE* atom = ram({});
        cga_current_interface()->set_parameter(atom, CGA_PARAM_BLOCK_TYPE, type);
        return rpt_get_ram_block_type_text(atom);
    }
    int m_count = 0;
};

// The text is a function rather than a string so that its atoms are built inside the loop, under
// the trace of its own case. The expected value is a std::string because some cases compute it
// from an element name.
struct TEXT_CASE {
    const char* what;
    std::function<std::string(RptRamTexts&)> text;
    std::string expected;
};

TEST_F(RptRamTexts, EachPropertyHasItsText) {
    // Most mode cases pair two flags to fix their precedence: 3 wins over 4, 30 over 1, 1 over 4,
    // and 4 over 31. Reordering the checks behind the mode text would therefore change results
    // here even where a single flag still gives the same text.
    const std::vector<TEXT_CASE> cases = {
        {"flags 3 and 4 on port A: simple dual port first",
         [](RptRamTexts& t) {
             return rpt_get_ram_mode_text(t.ram({3, 4}));
         },
         RDB_RAM_MODE_SIMPLE_DUAL_PORT},
        {"flag 30",
         [](RptRamTexts& t) {
             return rpt_get_ram_mode_text(t.ram({30, 1}));
         },
         RDB_RAM_MODE_TRUE_DUAL_PORT},
        {"flag 1",
         [](RptRamTexts& t) {
             return rpt_get_ram_mode_text(t.ram({1, 4}));
         },
         RDB_RAM_MODE_ROM},
        {"flag 4",
         [](RptRamTexts& t) {
             return rpt_get_ram_mode_text(t.ram({4, 31}));
         },
         RDB_RAM_MODE_SINGLE_PORT},
        {"flag 31", [](RptRamTexts& t) { return rpt_get_ram_mode_text(t.ram({31})); },
         RDB_RAM_MODE_QUAD_PORT},
        {"no mode flag", [](RptRamTexts& t) { return rpt_get_ram_mode_text(t.ram({})); }, "I don't know"},
        {"port flags 56 and 77: old data",
         [](RptRamTexts& t) {
             return rpt_get_port_rdw_text(t.ram({56, 77}), 0);
         },
         "Old data"},
        {"port flags 78 and 77: NBE read",
         [](RptRamTexts& t) {
             return rpt_get_port_rdw_text(t.ram({78, 77}), 0);
         },
         "New data with NBE Read"},
        {"port flag 77", [](RptRamTexts& t) { return rpt_get_port_rdw_text(t.ram({77}), 0); }, "New data"},
        {"no port flag", [](RptRamTexts& t) { return rpt_get_port_rdw_text(t.ram({}), 0); }, "Don't care"},
        {"port B reads its own flags",
         [](RptRamTexts& t) {
             // Port A gets flag 56 and port B flag 77, so a lookup that ignored the port index
             // would give the same text twice instead of two different ones.
             CDB_ATOM_NODE* atom = t.ram({56});
             CGA_FLAGS portb;
             portb.set(77);
             cga_current_interface()->set_parameter(atom, CGA_PARAM_PORT_B_MODE_FLAGS, portb);
             return rpt_get_port_rdw_text(atom, 0) + "/" + rpt_get_port_rdw_text(atom, 1);
         },
         "Old data/New data"},
        {"feed-through 0", [](RptRamTexts& t) { return t.mixed(0); }, "Old data"},
        {"feed-through 1", [](RptRamTexts& t) { return t.mixed(1); }, "New data"},
        {"feed-through 3", [](RptRamTexts& t) { return t.mixed(3); }, "Don't care"},
        {"feed-through 4", [](RptRamTexts& t) { return t.mixed(4); }, ""},
        {"no clock input connected", [](RptRamTexts& t) { return t.clocks(false, false, false); },
         "No clocks."},
        {"one clock on both inputs", [](RptRamTexts& t) { return t.clocks(true, true, true); },
         RDB_RAM_CLOCK_MODE_SINGLE_CLOCK},
        {"two clocks", [](RptRamTexts& t) { return t.clocks(true, true, false); },
         RDB_RAM_CLOCK_MODE_DUAL_CLOCK},
        {"only the second clock input", [](RptRamTexts& t) { return t.clocks(false, true, false); },
         RDB_RAM_CLOCK_MODE_SINGLE_CLOCK},
        {"block type 0", [](RptRamTexts& t) { return t.block_type("0"); },
         rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(261))},
        {"block type 2", [](RptRamTexts& t) { return t.block_type("2"); },
         rpt_get_element_name(static_cast<DEV_ELEMENT_ENUM>(263))},
        {"block type automatic", [](RptRamTexts& t) { return rpt_get_ram_block_type_text(t.ram({})); },
         RDB_RAM_BLKTYPE_AUTO},
        {"reason 3", [](RptRamTexts&) { return rpt_get_lutram_conversion_failure_text(3); },
         "Grounded Input Enables"},
        {"reason 27", [](RptRamTexts&) { return rpt_get_lutram_conversion_failure_text(27); },
         "Clock Enable 0 is connected"},
        {"reason 28", [](RptRamTexts&) { return rpt_get_lutram_conversion_failure_text(28); }, "Unknown"},
        {"2^31 printed unsigned", [](RptRamTexts&) { return rpt_uint_to_text(uint64_t{1} << 31); },
         "2147483648"},
        {"a 64-bit size", [](RptRamTexts&) { return rpt_uint_to_text(uint64_t{1} << 33); }, "8589934592"},
    };
    for (const TEXT_CASE& c : cases) {
        // The trace names the failing row, since every row is compared on the same line; EXPECT_EQ
        // lets the remaining rows run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text(*this), c.expected);
    }
}

// Kept out of the table because the outcome is an error and not a text: "4" is neither given an
// element name nor accepted as automatic, and the text compared is the failed condition itself.
TEST_F(RptRamTexts, ABlockTypeBeyondAutomaticIsAnInternalError) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(block_type("4")),
              "CUT_RAM_UTIL::get_block_type(atom) == CDB_RAM_BLOCK_TYPE_AUTO");
}

}  // namespace rpt_ram_texts_test
