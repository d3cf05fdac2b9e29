// The memory initial contents: the logical memory's cells, the contents of initialised RAM and ROM
// blocks scattered into them through their port A slices, and the memory objects made from them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "rpt_logical_memory_sys.h"
#include "rpt_tables_fixture.h"
#include "testkit.h"

namespace rpt_memory_content_test {

// The cells of the memory as one text per address, bit 0 first.
std::vector<std::string> cells_of(RPT_LOGICAL_MEMORY& memory) {
    std::vector<std::string> words;
    // One word per address. Any cell value other than CDB_CAM_DATA_1 prints as 0, so the texts do
    // not tell further cell states apart.
    for (unsigned a = 0; a < memory.get_depth(); ++a) {
        std::string word;
        for (unsigned b = 0; b < memory.get_width(); ++b)
            word += memory.get_value_at(a, b) == CDB_CAM_DATA_1 ? '1' : '0';
        words.push_back(word);
    }
    return words;
}

// Walks one memory through its life: cell access before allocation is an error, a repeated
// allocation with equal geometry keeps the contents, and a differing one is refused. Several
// blocks of one logical memory rely on this, since each of them may ask for the allocation.
TEST(RptLogicalMemoryCells, AllocationKeepsItsGeometryAndCellsAreChecked) {
    RPT_LOGICAL_MEMORY memory(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.get_value_at(0, 0)), "m_data != 0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.set_value_at(0, 0, CDB_CAM_DATA_1)), "m_data != 0");
    // The width comes first here, whereas the cell accessors take the address first: 2 bits by 3
    // addresses, and address 2, bit 1 is the last cell.
    memory.allocate_memory_content(2, 3);
    EXPECT_EQ(memory.get_width(), 2u);
    EXPECT_EQ(memory.get_depth(), 3u);
    memory.set_value_at(2, 1, CDB_CAM_DATA_1);
    memory.allocate_memory_content(2, 3);  // same geometry: the cells stay
    EXPECT_EQ(cells_of(memory), (std::vector<std::string>{"00", "00", "01"}));
    // Address 3 and bit 2 are the first values outside a memory of depth 3 and width 2, so the
    // checks are tried right at the limit.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.get_value_at(3, 0)), "address < m_depth");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.set_value_at(0, 2, CDB_CAM_DATA_1)), "bit_number < m_data_width");
    // Width and depth are varied one at a time, so each is shown to be compared by itself.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.allocate_memory_content(3, 3)), "Logical memory map is messed up!");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(memory.allocate_memory_content(2, 4)), "Logical memory map is messed up!");
    // A memory built without a name object still gives a printable name, while the name object
    // itself stays null.
    EXPECT_EQ(memory.get_logical_name(), "NO_NAME");
    EXPECT_EQ(memory.get_logical_iname(), nullptr);
}

class RptMemoryContent : public rpt_tables_fixture::RPT_TABLES_FIXTURE {
  public:
    // The base fixture is set up before the switch goes on, and TearDown undoes both in reverse
    // order. The switch is a global setting and would otherwise leak into other tests.
    void SetUp() override {
        RPT_TABLES_FIXTURE::SetUp();
        cfg_set_on("enable_display_memory_content_report_for_MZ_BK");
    }
    void TearDown() override {
        cfg_unset("enable_display_memory_content_report_for_MZ_BK");
        RPT_TABLES_FIXTURE::TearDown();
    }

    // The defaults describe 4 addresses of 2 bits held by one block. The content lists address
    // after address, output 0 first, so bit number = address * outputs + output: in "10000001" the
    // ones are address 0, bit 0 and address 3, bit 1. In the flags, 2 marks an initialised block
    // and 1 a ROM.
    struct BLOCK {
        std::string logical = "mem";
        unsigned depth = 4;  // logical depth and width
        unsigned width = 2;
        unsigned view_depth = 4;  // the block's port A addresses
        unsigned first = 0;       // the slices' address range
        unsigned last = 3;
        std::string content = "10000001";
        std::vector<int> flags = {2};
        int outputs = 2;  // port A outputs, literal indexes 0, 1, ...
        bool portb = false;
    };
    // Builds a RAM block atom from the description. The logical name goes in only as the front
    // part of the atom name: "mem|blk1" is later gathered as "|mem". Blocks given the same logical
    // name thus become parts of one memory.
    CDB_ATOM_NODE* block(const BLOCK& b) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_RAM_BLOCK, b.logical + "|blk" + std::to_string(++m_count));
        CGA_INTERFACE* cga = cga_current_interface();
        // All flags are gathered into one set first, because the parameter is written once as a
        // whole.
        CGA_FLAGS mode;
        for (int flag : b.flags)
            mode.set(flag);
        cga->set_parameter(atom, CGA_PARAM_MODE_FLAGS, mode);
        cga->set_uint_data(atom, CGA_PARAM_LOGICAL_DEPTH, b.depth);
        cga->set_uint_data(atom, CGA_PARAM_LOGICAL_WIDTH, b.width);
        cga->set_uint_data(atom, CGA_PARAM_PORT_A_DATA_WIDTH, static_cast<unsigned>(b.outputs));
        // The last address is inclusive, so view_depth must be at least 1; with 0 the unsigned
        // subtraction would wrap around.
        cga->set_uint_data(atom, CGA_PARAM_PORT_A_LAST_ADDRESS, b.view_depth - 1);
        cga->set_uint_data(atom, CGA_PARAM_SLICE_FIRST_ADDRESS, b.first);
        cga->set_uint_data(atom, CGA_PARAM_SLICE_LAST_ADDRESS, b.last);
        cga->set_parameter(atom, CGA_PARAM_RAM_CONTENT, b.content);
        drive(out(atom));
        // Starts at 1 because out(atom) above already supplied the first output. After the loop
        // each port A output has a register as its load.
        for (int i = 1; i < b.outputs; ++i)
            drive(atom->add_oterm(DB_PORT_A_DATA_OUT, i));
        // Off by default; switched on to show that a port B output adds no cells.
        if (b.portb)
            drive(atom->add_oterm(DB_PORT_B_DATA_OUT, 0));
        return atom;
    }
    // Gives the output a load of its own. Registers and blocks draw on the same counter, so their
    // names do not collide.
    void drive(CDB_ATOM_OTERM* output) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "r" + std::to_string(++m_count));
        cdb_connect(output, in(reg, DB_PORT_DATA_IN));
    }

    // The memories gathered: name, address width and cells of each, in list order.
    struct GATHERED {
        std::string name;
        unsigned address_width;
        std::vector<std::string> cells;
    };
    // Copies names, widths and cells out while the collector is at hand, so the tests keep no
    // pointers into its memory list.
    std::vector<GATHERED> gather() {
        return with_collector([](RPT_COLLECTOR& c) {
            c.collect_memory_content();
            std::vector<GATHERED> result;
            for (RPT_LOGICAL_MEMORY* memory : c.get_memory_list())
                result.push_back(
                    {memory->get_logical_name(), memory->get_address_width(), cells_of(*memory)});
            return result;
        });
    }

    // Keeps counting across new_netlist(), so atom numbers differ from case to case; no
    // expectation may depend on them.
    int m_count = 0;
};

// The one at content bit 0 lands in address 0, bit 0, and the one at bit 7 in address 7 / 2 = 3,
// bit 7 % 2 = 1.
TEST_F(RptMemoryContent, TheFourWordExampleScattersItsBits) {
    block(BLOCK());
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].name, "|mem");
    EXPECT_EQ(memories[0].address_width, 2u);
    EXPECT_EQ(memories[0].cells, (std::vector<std::string>{"10", "00", "00", "01"}));
}

// The result must equal that of the port A view. Output 0 reads content bits 0, 2, 4, 6 and output
// 1 reads 1, 3, 5, 7, so the ones at bits 0 and 7 again fall on address 0, bit 0 and address 3,
// bit 1.
TEST_F(RptMemoryContent, APortBViewIsReadInStepsOfPortAsWidth) {
    // The content as port B sees it: 8 words of 1 bit; the two port A outputs read every second bit.
    CDB_ATOM_NODE* atom = block(BLOCK());
    CGA_INTERFACE* cga = cga_current_interface();
    cga->set_uint_data(atom, CGA_PARAM_RAM_CONTENT_VIEW, 1);
    cga->set_uint_data(atom, CGA_PARAM_PORT_B_DATA_WIDTH, 1);
    cga->set_uint_data(atom, CGA_PARAM_PORT_B_LAST_ADDRESS, 7);
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].cells, (std::vector<std::string>{"10", "00", "00", "01"}));
}

TEST_F(RptMemoryContent, BlocksThatContributeNothing) {
    struct CASE {
        const char* what;
        std::vector<int> flags;
        uint32_t name_flag;
        const char* content;
    };
    // Each case spoils just one condition of a block that would otherwise be shown. A name_flag of
    // 0 means that no flag is put on the instance name.
    const CASE cases[] = {
        {"neither initialised nor ROM", {4}, 0, "10000001"},
        {"encrypted file", {2}, HDB_INSTANCE_NAME::ENCRYPTED_FILE_FLAG, "10000001"},
        {"encrypted maker IP", {1}, HDB_INSTANCE_NAME::ENCRYPTED_MERVAN_IP_FLAG, "10000001"},
        {"no content", {2}, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new netlist for each case, so that blocks of earlier cases cannot add a memory.
        new_netlist();
        BLOCK b;
        b.flags = c.flags;
        b.content = c.content;
        CDB_ATOM_NODE* atom = block(b);
        if (c.name_flag != 0)
            atom->get_instance_name()->add_flag(c.name_flag);
        EXPECT_TRUE(gather().empty());
    }
    // The counterpart to the cases above: the ROM flag alone, without the initialised flag, is
    // enough for a memory to appear.
    new_netlist();
    BLOCK rom;
    rom.flags = {1};
    block(rom);
    EXPECT_EQ(gather().size(), 1u);
}

// mem_z is split over two blocks with mem_a between them. The halves must still join into one
// memory, and the list keeps the order of first meeting: mem_z before mem_a, not alphabetical.
TEST_F(RptMemoryContent, OneMemoryOverSeveralBlocksInFirstMetOrder) {
    BLOCK low;
    low.logical = "mem_z";
    low.view_depth = 2;
    low.last = 1;
    low.content = "1001";  // words 0: bit0 1; 1: bit1 1
    BLOCK other;
    other.logical = "mem_a";
    other.depth = 2;
    other.width = 1;
    other.view_depth = 2;
    other.last = 1;
    other.outputs = 1;
    other.content = "01";
    BLOCK high = low;
    // The copy keeps the logical name and geometry and moves only the slice range. Logical address
    // 3 is then the block's address 3 - 2 = 1, which reads content bits 2 and 3, "10".
    high.first = 2;
    high.last = 3;
    high.content = "0110";  // words 2: bit1 1; 3: bit0 1
    block(low);
    block(other);
    block(high);
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 2u);
    EXPECT_EQ(memories[0].name, "|mem_z");
    EXPECT_EQ(memories[0].cells, (std::vector<std::string>{"10", "01", "01", "10"}));
    EXPECT_EQ(memories[1].name, "|mem_a");
    EXPECT_EQ(memories[1].cells, (std::vector<std::string>{"0", "1"}));
}

// The second block claims the same memory "mem" with 3 bits instead of 2. The second allocation
// refuses this, and the error leaves the whole gathering.
TEST_F(RptMemoryContent, DifferingGeometryStopsTheRun) {
    block(BLOCK());
    BLOCK wider;
    wider.width = 3;
    block(wider);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(gather()), "Logical memory map is messed up!");
}

TEST_F(RptMemoryContent, DummySlicesBehindAPrefixAreSkipped) {
    BLOCK dummy;
    dummy.logical = "top|FITTER_CREATED_DUMMY_SLICE";
    block(dummy);
    EXPECT_TRUE(gather().empty());
    // The first block stays in the netlist and is skipped again, so the single memory found is the
    // one whose name begins with the marker text. The text counts only behind a prefix such as
    // "top|".
    BLOCK leading;
    leading.logical = "FITTER_CREATED_DUMMY_SLICE_0";
    block(leading);
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].name, "|FITTER_CREATED_DUMMY_SLICE_0");
}

// The width is the number of bits needed to count up to depth - 1, but at least 1: depth 1 gives
// 1, 3 gives 2, and both 1000 and 1024 give 10.
TEST_F(RptMemoryContent, AddressWidthFollowsTheLogicalDepth) {
    for (const auto& [depth, address_width] : {std::pair{1u, 1u}, std::pair{2u, 1u}, std::pair{3u, 2u},
                                               std::pair{1000u, 10u}, std::pair{1024u, 10u}}) {
        SCOPED_TRACE(depth);
        new_netlist();
        BLOCK b;
        b.depth = depth;
        // One content address is enough whatever the depth, since the width is expected to come
        // from the logical depth and not from what the block holds.
        b.view_depth = 1;
        b.last = 0;
        b.content = "11";
        block(b);
        const std::vector<GATHERED> memories = gather();
        ASSERT_EQ(memories.size(), 1u);
        EXPECT_EQ(memories[0].address_width, address_width);
    }
}

// Bits past the end of the content read as 0 and raise no error, so only address 0, bit 0 is set.
// The port B output changes neither the cells nor the width.
TEST_F(RptMemoryContent, PortBOutputsAreIgnoredAndShortContentReadsZeros) {
    BLOCK b;
    b.portb = true;
    b.content = "1";  // only bit 0 of word 0; the rest of the 4 x 2 block is missing
    block(b);
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].cells, (std::vector<std::string>{"10", "00", "00", "00"}));
}

// Addresses 2 and 3 lie outside the image and must read 0. Wrapping round to the start would show
// "11" there, because the content is all ones.
TEST_F(RptMemoryContent, SlicesPastTheImageReadZeros) {
    BLOCK b;
    b.view_depth = 2;  // an image of 4 bits; the slices read 4 addresses
    b.content = "1111";
    block(b);
    const std::vector<GATHERED> memories = gather();
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].cells, (std::vector<std::string>{"11", "11", "00", "00"}));
}

TEST_F(RptMemoryContent, AMemoryBeyondAMillionCellsIsShownOnlyWhenItsContentsHoldThem) {
    struct CASE {
        const char* what;
        unsigned depth;
        unsigned content_bits;
        bool shown;
    };
    // The sizes sit above 2^20 cells. The first memory has 2097152 cells but 4 content bits and is
    // dropped; the second has 1048577 cells and as many bits, so it is shown in spite of its size.
    const CASE cases[] = {
        {"2^21 words of 4 content bits", 1u << 21, 4, false},
        {"2^20 + 1 words of as many content bits", (1u << 20) + 1, (1u << 20) + 1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        new_netlist();
        BLOCK b;
        b.depth = c.depth;
        b.width = 1;
        b.outputs = 1;
        // With one output the number of addresses equals the number of content bits, so the slice
        // range covers exactly what the content holds.
        b.view_depth = c.content_bits;
        b.last = c.content_bits - 1;
        b.content = std::string(c.content_bits, '0');
        // Ones at both ends and zeros between them make the first and the last cell checkable. In
        // a long memory the last one proves that the content was carried to its end.
        b.content.front() = '1';
        b.content.back() = '1';
        block(b);
        msg_clear_debug_lines();
        std::vector<std::unique_ptr<RDB_OBJECT>> panels;
        // The panels come back as raw pointers that the caller has to release, so each goes
        // straight into a unique_ptr.
        for (RDB_OBJECT* object : with_collector([](RPT_COLLECTOR& collector) {
                 collector.collect_memory_content();
                 return collector.make_memory_content_panels();
             }))
            panels.emplace_back(object);
        ASSERT_EQ(panels.size(), c.shown ? 1u : 0u);
        if (!c.shown) {
            // Asserted first because back() on an empty list is undefined. Only the last line is
            // compared, so earlier debug lines do not matter.
            ASSERT_FALSE(msg_debug_lines().empty());
            EXPECT_EQ(msg_debug_lines().back().text, "Logical memory |mem of " + std::to_string(c.depth) +
                                                         " cells has 4 content bits: not shown.");
            continue;
        }
        const auto* memory = dynamic_cast<const RDB_MEMORY_OBJECT*>(panels[0].get());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->get_depth(), c.depth);
        EXPECT_EQ(memory->get_value_at(0, 0), 1);
        EXPECT_EQ(memory->get_value_at(1, 0), 0);
        EXPECT_EQ(memory->get_value_at(c.depth - 1, 0), 1);
    }
}

// Starts with an empty netlist, which yields no panels and one debug line, then adds a block and
// files the panel through the manager.
TEST_F(RptMemoryContent, PanelsAreOneMemoryObjectPerLogicalMemory) {
    msg_clear_debug_lines();
    const std::vector<RDB_OBJECT*> none = with_collector([](RPT_COLLECTOR& c) {
        c.collect_memory_content();
        return c.make_memory_content_panels();
    });
    EXPECT_TRUE(none.empty());
    // Other debug lines may appear as well, so the matching ones are counted: tag, level and text
    // must all fit exactly once.
    int empty_lines = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        empty_lines += line.tag == "RPT" && line.level == 2 && line.text == "No!! m_memory_list is empty.";
    EXPECT_EQ(empty_lines, 1);

    block(BLOCK());
    NETLIST_SWAP swap(m_facade, m_netlist.get());
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_MEMORY_CONTENT, true, nullptr);
    }
    // The path parts are joined by "||", and the memory's name has a bar of its own in front, so
    // the path ends in "|||mem".
    RDB_OBJECT* filed = m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" +
                                                       RDB_MEMORY_CONTENT_FOLDER_NAME + "||" + "|mem");
    auto* memory = dynamic_cast<RDB_MEMORY_OBJECT*>(filed);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->get_description(), "|mem");
    EXPECT_EQ(memory->get_depth(), 4u);
    EXPECT_EQ(memory->get_width(), 2u);
    EXPECT_EQ(memory->get_address_width(), 2u);
    // Addresses come first and bits second, as in the logical memory; the two ones of the default
    // content and one zero cell are sampled.
    EXPECT_EQ(memory->get_value_at(0, 0), 1);
    EXPECT_EQ(memory->get_value_at(3, 1), 1);
    EXPECT_EQ(memory->get_value_at(1, 0), 0);
}

// The block and the panel request are the same as in the test before, which files a memory. With
// the switch off not even the folder is created, so the lookup stops at the folder's path.
TEST_F(RptMemoryContent, ManagerBuildsNothingWhileTheSwitchIsOff) {
    // Undoes what SetUp switched on; TearDown then unsets the same setting once more.
    cfg_unset("enable_display_memory_content_report_for_MZ_BK");
    block(BLOCK());
    NETLIST_SWAP swap(m_facade, m_netlist.get());
    {
        RPT_MANAGER manager(m_facade, m_results.get(), CUT_RPT_REPORT_MODE::DEFAULT);
        manager.collect_report_panel(RPT_PANEL_MEMORY_CONTENT, true, nullptr);
    }
    EXPECT_EQ(m_results->find_object_by_path(std::string(RDB_RESOURCE_USAGE_SECTION_NAME) + "||" +
                                             RDB_MEMORY_CONTENT_FOLDER_NAME),
              nullptr);
}

}  // namespace rpt_memory_content_test
