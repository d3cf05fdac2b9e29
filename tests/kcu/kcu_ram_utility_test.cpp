// Logical-memory and DSP block summaries, and element display names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "kcu_ram_utility.h"
#include "kcu_synth_netlist.h"
#include "kcu_table_rows.h"
#include "kcu_test_project.h"
#include "store_rdb.h"
#include "testkit.h"

namespace kcu_ram_utility_test {

using kcu_synth_netlist::out;
using kcu_synth_netlist::SYNTH_NETLIST;
using kcu_table_rows::ROWS;
using kcu_table_rows::rows_of;
using kcu_test_project::KCU_TEST_PROJECT;

// The two parts decide the shape of the RAM table: this one gives 8 columns, the next gives 9
// because a Type column is added.
constexpr DEV_PART_ENUM k_part_with_259 = static_cast<DEV_PART_ENUM>(11);
constexpr DEV_PART_ENUM k_part_without_259 = static_cast<DEV_PART_ENUM>(12);

// Builds a small project with its own netlist. Tests add memory slices with ram(), then call
// collect() to get the summary table for a chosen part and compare its rows as text.
class KcuLogicalMemories : public ::testing::Test {
  protected:
    KcuLogicalMemories()
        : m_project(kcu_test_project::global_line("FAMILY", "Zedra Korvane")),
          m_netlist(m_project.chip(), m_project.cap()) {
        // This family offers the slice information by which slices are grouped under a memory
        // name. The test that switches to the generic family shows the result without it: a single
        // nameless row.
        m_project.facade()->set_family(static_cast<DEV_FAMILY_ENUM>(28));
    }
    // Some tests create a current device, which is shared by the process and would otherwise
    // outlive them.
    ~KcuLogicalMemories() override { DMGR_UTILITY::destroy_device(); }

    // A RAM slice named <memory>|<slice> with the logical size and the outputs of the ports, each
    // driving a sink.
    CDB_ATOM_NODE* ram(const std::string& path, uint32_t depth, uint32_t width, std::vector<int> outputs,
                       int mode_flag = 3, CDB_ATOM_TYPE type = CDB_ATOM_TYPE_RAM_BLOCK) {
        CDB_ATOM_NODE* atom = m_netlist.atom(type, path);
        // An output counts only if it drives something, so each one gets a sink. The LUTRAM test
        // removes a sink again to show the difference.
        for (int port : outputs)
            m_netlist.drive_sink(atom->add_oterm(out(port)));
        CGA_INTERFACE* cga = cga_current_interface();
        cga->set_parameter(atom, CGA_PARAM_LOGICAL_DEPTH, std::to_string(depth));
        cga->set_parameter(atom, CGA_PARAM_LOGICAL_WIDTH, std::to_string(width));
        // The default flag 3 makes the slice read as "Simple Dual Port".
        CGA_FLAGS flags;
        flags.set(mode_flag);
        cga->set_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
        return atom;
    }
    RDB_OBJECT* collect(DEV_PART_ENUM part, const std::string& partition = "") {
        m_device = std::make_unique<DEV_DEVICE>(part);
        // The collector's result is owned by m_table from here on, so the returned pointer is
        // valid only until the next call of collect().
        m_table.reset(
            kcu_collect_logical_memories(m_project.facade(), m_device.get(), "Synthesis", partition));
        return m_table.get();
    }

    // The order of these members matters: the netlist is constructed from the project's chip and
    // cap, and members are destroyed in reverse, so the table and the device go before the
    // project.
    KCU_TEST_PROJECT m_project;
    SYNTH_NETLIST m_netlist;
    std::unique_ptr<DEV_DEVICE> m_device;
    std::unique_ptr<RDB_OBJECT> m_table;
};

// Output 41 speaks for port A and output 42 for port B. The slice for port B comes first, and the
// later one fills in port A of the same row. The size is depth times width counted once, 256 * 8 =
// 2048, not once for each port.
TEST_F(KcuLogicalMemories, TypeColumnOnlyWithoutElement259AndPortBFirstFillsPortALater) {
    ram("mem|s1", 256, 8, {42});
    ram("mem|s0", 256, 8, {41});
    ASSERT_TRUE(DMGR_UTILITY::create_device(k_part_with_259));
    EXPECT_EQ(
        rows_of(collect(k_part_with_259)),
        (ROWS{{"Name", "Mode", "Port A Depth", "Port A Width", "Port B Depth", "Port B Width", "Size", "MIF"},
              {"mem", "Simple Dual Port", "256", "8", "256", "8", "2048", "None"}}));
    EXPECT_EQ(m_table->get_name(), "Synthesis RAM Summary");
    // The same netlist is collected again for the other part, where Type stands second and the
    // remaining columns move right.
    const ROWS nine = rows_of(collect(k_part_without_259));
    ASSERT_EQ(nine.size(), 2u);
    EXPECT_EQ(nine[0].size(), 9u);
    EXPECT_EQ(nine[0][1], "Type");
    EXPECT_EQ(nine[1][1], "AUTO");
}

// A port without a slice shows dashes, and the size is then taken from the port that exists: 64 *
// 4 = 256. For the memory with two port A slices the first one's width stays, giving 128 * 16 =
// 2048 and not 128 * 32.
TEST_F(KcuLogicalMemories, PortAMissingShowsNoneAndSlicesOfOneMemoryMakeOneRow) {
    ram("only_b|s0", 64, 4, {42}, 4);
    ram("two|s0", 128, 16, {41});
    ram("two|s1", 128, 32, {41});
    EXPECT_EQ(
        rows_of(collect(k_part_with_259)),
        (ROWS{{"Name", "Mode", "Port A Depth", "Port A Width", "Port B Depth", "Port B Width", "Size", "MIF"},
              {"only_b", "Single Port", "--", "--", "64", "4", "256", "None"},
              {"two", "Simple Dual Port", "128", "16", "--", "--", "2048", "None"}}));
}

// Upper case sorts before lower case, so Mem precedes a, and mem precedes mem2 because it is a
// prefix of it. The slices are added in another order, which shows that the table sorts them.
TEST_F(KcuLogicalMemories, NamesSortByteWiseAndThePartitionNamesTheTitle) {
    for (const char* name : {"mem2|s", "mem|s", "Mem|s", "a|s"})
        ram(name, 2, 1, {41});
    const ROWS rows = rows_of(collect(k_part_with_259, "core"));
    std::vector<std::string> names;
    for (size_t r = 1; r < rows.size(); ++r)
        names.push_back(rows[r][0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Mem", "a", "mem", "mem2"}));
    EXPECT_EQ(m_table->get_name(), "Synthesis RAM Summary for Partition \"core\"");
}

// 65536 * 65536 is 2^32, which would become 0 in 32 bits. 65535 * 32768 is 2147450880, just below
// 2^31.
TEST_F(KcuLogicalMemories, SizesBeyond32BitsPrintUnsigned) {
    ram("huge|s0", 65536, 65536, {41});
    ram("top|s0", 65535, 32768, {41});
    const ROWS rows = rows_of(collect(k_part_with_259));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][6], "4294967296");
    EXPECT_EQ(rows[2][6], "2147450880");
}

TEST_F(KcuLogicalMemories, LutramWithoutFanOutOnPortBMakesAZeroSizeRecordThroughOutput11) {
    CDB_ATOM_NODE* lutram = ram("lr|s0", 32, 2, {42, 11}, 1, CDB_ATOM_TYPE_LCELL_COMB);
    lutram->set_lutram(true);
    // Port B loses its fan-out: only output 11 speaks for the memory.
    CDB_ATOM_OTERM* port_b = lutram->get_output_term_by_type(out(42));
    // Disconnecting a sink takes it out of the fan-out list, so asking for the first one again
    // ends the loop once the list is empty.
    while (CDB_ATOM_ITERM* sink = port_b->get_first_fanout())
        cdb_disconnect(sink);
    // Output 11 alone still produces a row, but without a name, mode or port sizes.
    EXPECT_EQ(
        rows_of(collect(k_part_with_259)),
        (ROWS{{"Name", "Mode", "Port A Depth", "Port A Width", "Port B Depth", "Port B Width", "Size", "MIF"},
              {"", "", "--", "--", "--", "--", "0", "None"}}));
}

TEST_F(KcuLogicalMemories, LutramOnPortBCopiesItsSizeToPortAAndReadsItsModeAndFile) {
    CDB_ATOM_NODE* lutram = ram("lr|s0", 32, 2, {42}, 3, CDB_ATOM_TYPE_LCELL_COMB);
    lutram->set_lutram(true);
    // Storing the flags again replaces the flag 3 that ram() set. This matters because flag 3
    // takes precedence over flag 1 and would give "Simple Dual Port" where the row expects "ROM".
    CGA_FLAGS flags;
    flags.set(1);
    flags.set(2);
    cga_current_interface()->set_parameter(lutram, CGA_PARAM_MODE_FLAGS, flags);
    cga_current_interface()->set_parameter(lutram, CGA_PARAM_INIT_FILE, "init.mif");
    const ROWS rows = rows_of(collect(k_part_without_259));
    ASSERT_EQ(rows.size(), 2u);
    // The slice drives port B only, yet both ports show 32 by 2, and the size is 32 * 2 = 64.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"lr", "MLAB", "ROM", "32", "2", "32", "2", "64", "init.mif"}));
}

// A missing netlist is tolerated and leaves only the heading row; a missing device is an internal
// error.
TEST_F(KcuLogicalMemories, WithoutANetlistOnlyTheHeadsAndWithoutADeviceAnInternalError) {
    m_project.chip()->set_atom_netlist(nullptr);
    EXPECT_EQ(rows_of(collect(k_part_with_259)).size(), 1u);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_collect_logical_memories(m_project.facade(), nullptr, "S", "")),
              "dev_device != NULL");
}

TEST_F(KcuLogicalMemories, FamilyWithoutSliceInformationGivesOneNamelessRow) {
    m_project.facade()->set_family(DEV_FAMILY_GENERIC);
    ram("a|s0", 16, 4, {41});
    ram("b|s0", 16, 4, {42});
    EXPECT_EQ(
        rows_of(collect(k_part_with_259)),
        (ROWS{{"Name", "Mode", "Port A Depth", "Port A Width", "Port B Depth", "Port B Width", "Size", "MIF"},
              {"", "", "--", "--", "--", "--", "0", "None"}}));
}

TEST_F(KcuLogicalMemories, ModeNamesInTheirOrderOfPrecedence) {
    // Each pair sets two neighbours in the order 3, 30, 1, 4, 31 and expects the name of the
    // earlier one. With 3 and 30 set, for example, 3 decides. No flag at all gives "Unknown".
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{3, 30}, "Simple Dual Port"}, {{30, 1}, "True Dual Port"}, {{1, 4}, "ROM"},
        {{4, 31}, "Single Port"},      {{31}, "Quad Port"},         {{}, "Unknown"},
    };
    CDB_ATOM_NODE* atom = m_netlist.atom(CDB_ATOM_TYPE_RAM_BLOCK);
    for (const auto& [set, name] : cases) {
        CGA_FLAGS flags;
        for (int flag : set)
            flags.set(flag);
        cga_current_interface()->set_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
        EXPECT_EQ(kcu_get_ram_mode_name(atom), name);
    }
    // Any explicit block type that reaches the name lookup must be reported, since it asserts the
    // automatic type.
    cga_current_interface()->set_parameter(atom, CGA_PARAM_BLOCK_TYPE, "7");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_ram_block_type_name(atom)),
              "CUT_RAM_UTIL::get_block_type(atom) == CDB_RAM_BLOCK_TYPE_AUTO");
}

// The partition title is compared with the plain title plus a suffix, so the test does not depend
// on the wording of the plain one.
TEST_F(KcuLogicalMemories, DspSummaryIsNamedForThePartition) {
    m_netlist.atom(CDB_ATOM_TYPE_DSP);
    std::unique_ptr<RDB_OBJECT> plain(
        kcu_collect_dsp_block_summary(m_project.facade(), false, "Synthesis", ""));
    ASSERT_NE(plain, nullptr);
    std::unique_ptr<RDB_OBJECT> named(
        kcu_collect_dsp_block_summary(m_project.facade(), false, "Synthesis", "core"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->get_name(), plain->get_name() + " for Partition \"core\"");
}

TEST(KcuMarketingName, DisplayNameThenNameThenSymbolOfTheCurrentDevice) {
    // Starts without a current device, whatever ran before, because the first check expects an
    // empty name in that state.
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(262)), "");
    ASSERT_TRUE(DMGR_UTILITY::create_device(k_part_without_259));
    EXPECT_EQ(kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(262)), "RAM block");  // display name
    EXPECT_EQ(kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(226)), "LAB");        // name
    EXPECT_EQ(kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(1121)),
              "<name not available>");                                                         // unnamed
    EXPECT_EQ(kcu_get_marketing_name(static_cast<DEV_ELEMENT_ENUM>(1122)), "SERDES_RX_FIFO");  // not offered
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_get_marketing_name(DEV_ELEMENT_INVALID)), "Invalid element 0");
    DMGR_UTILITY::destroy_device();
}

}  // namespace kcu_ram_utility_test
