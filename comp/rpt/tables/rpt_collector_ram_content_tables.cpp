// The physical RAM information table and the memory initial contents: the least used RAM locations,
// and the initial contents of initialised RAM and ROM blocks gathered per logical memory.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core_mem.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "rpt_logical_memory_sys.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

constexpr int k_port_a = 0;
constexpr int k_port_b = 1;
constexpr int k_flag_rom = 1;
constexpr int k_flag_initialised = 2;
constexpr auto k_max_row_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1192);
constexpr int k_default_max_rows = 500;
// The divisor for the usage percentage: 5120 used bits give 5120 / 20480 x 100 = 25.0.
constexpr double k_block_bits = 20480.0;
constexpr const char* k_dummy_slice = "FITTER_CREATED_DUMMY_SLICE";
// A memory of more cells is shown only when its blocks' contents hold as many bits.
constexpr uint64_t k_cells_shown_whatever_the_content = uint64_t{1} << 20;

// Gathers what all RAM atoms at one location add up to. One entry becomes one row of the table.
struct PHYSICAL_RAM_ENTRY {
    std::string location;
    int64_t used_bits = 0;
    std::vector<HDB_INSTANCE_NAME*> logical_memories;  // not owned, each once, first met first
};

// The larger of the address counts of the atom's connected port A and port B data outputs (the last
// output of a port counts).
int64_t physical_ram_contribution(const CDB_ATOM_NODE* atom) {
    // Both stay 0 when no data output is connected, and the caller then leaves the atom out.
    int64_t a = 0;
    int64_t b = 0;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        // Unconnected outputs are passed over, so a port that nothing reads adds nothing.
        if (oterm == nullptr || !cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN))
            continue;
        const bool porta = oterm->is_used_as(DB_PORT_A_DATA_OUT);
        if (!porta && !oterm->is_used_as(DB_PORT_B_DATA_OUT))
            continue;
        const CDB_RAM_SLICE_INFO slice = CUT_RAM_UTIL::get_slice_info(atom, oterm);
        // Both ends are included, hence the 1: addresses 0 to 511 count as 512. The 64-bit type
        // keeps the sum from wrapping.
        const int64_t n = int64_t{slice.get_last_address()} - slice.get_first_address() + 1;
        (porta ? a : b) = n;
    }
    // Takes the larger port instead of the sum, so 512 addresses on port A and 1024 on port B
    // count as 1024.
    return std::max(a, b);
}

// PHYSICAL_RAM_RPT_MAX_ROW; 500 when unset or negative.
int physical_ram_row_limit(const HDB_SECTION* section) {
    const HDB_OPTION* option =
        section != nullptr ? HDB_OPTION::get_option(section, k_max_row_variable, true, 4) : nullptr;
    if (option == nullptr)
        return k_default_max_rows;
    const int limit = option->get_int_value();
    // Zero is accepted as a limit and gives a table with headings and footer but no rows.
    return limit < 0 ? k_default_max_rows : limit;
}

// The smallest a with 2^a not below the depth; 1 for a depth of 1.
unsigned address_width_of(uint32_t depth) {
    // The loop below would give 0 here, as 2^0 already covers one word.
    if (depth == 1)
        return 1;
    unsigned width = 0;
    // A depth of 512 gives 9 and 513 gives 10. The 64-bit shift lets the loop reach 32 for depths
    // above 2^31. A depth of 0 gives 0.
    while (width < 32 && (uint64_t{1} << width) < depth)
        ++width;
    return width;
}

// A block's content re-laid address-major: bit i x W + j is content bit j x D + i. It holds as many bits
// as the content; content bits past its end, and image bits past the image, read 0.
class RPT_CONTENT_IMAGE {
  public:
    // The word count is rounded up, so 33 bits take two words, and all words start at 0. Only the
    // bits that are 1 need writing afterwards.
    RPT_CONTENT_IMAGE(const KTL_BOOL_VECTOR& content, uint64_t depth, uint64_t width)
        : m_bits(content.size()), m_words((content.size() + 31) / 32, 0) {
        // With no width each i would pass the loop test, as i x 0 stays below the size, and the
        // loop would run over the whole depth for nothing.
        if (width == 0)
            return;
        // Stops at the first address whose bits all lie past the end of the image, so a large
        // depth costs no more than the content does.
        for (uint64_t i = 0; i < depth && i * width < m_bits; ++i)
            for (uint64_t j = 0; j < width; ++j) {
                // With depth 4, width 2 and 8 content bits, address 2 and data bit 1 give source 1
                // x 4 + 2 = 6 and target 2 x 2 + 1 = 5.
                const uint64_t source = j * depth + i;
                const uint64_t target = i * width + j;
                if (target < m_bits && source < m_bits && content.test(source))
                    m_words[target / 32] |= uint32_t{1} << (target % 32);
            }
    }
    bool test(uint64_t bit) const { return bit < m_bits && ((m_words[bit / 32] >> (bit % 32)) & 1u) != 0; }

  private:
    uint64_t m_bits;
    std::vector<uint32_t> m_words;
};

}  // namespace

// ---- the physical RAM information table ----

RDB_OBJECT* RPT_COLLECTOR::collect_physical_memories() {
    rpt_debug_printf(2, "Begin physical RAM info collection");
    RDB_TABLE_OBJECT* table_object =
        rpt_new_table_object(std::string(RDB_FITTER) + " Physical RAM Information");
    RPT_ASSERT(table_object != nullptr);
    table_object->add_row(rpt_new_string_row({"Physical RAM Location", "Physical RAM Usage Bits",
                                              "Physical RAM Usage Percentage", "Logical RAM Name"}));

    // Keyed by location, so that several atoms placed in one physical block are added up in a
    // single entry.
    std::map<std::string, PHYSICAL_RAM_ENTRY> by_location;
    // Without a netlist the table still comes back, with its headings and footer.
    if (m_atom_netlist != nullptr)
        for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
             it != m_atom_netlist->end_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            if (atom == nullptr || !atom->is_ram())
                continue;
            const std::string location = CUT_RPT_UTILITY::get_atom_location_name(atom, false, true);
            HDB_INSTANCE_NAME* logical = CUT_RAM_UTIL::get_logical_name(atom);
            if (logical == nullptr)
                continue;
            const int64_t contribution = physical_ram_contribution(atom);
            // Checked before the map is touched, because the lookup below creates an entry and
            // would otherwise produce a row of 0 bits.
            if (contribution == 0)
                continue;
            PHYSICAL_RAM_ENTRY& entry = by_location[location];
            entry.location = location;
            entry.used_bits += contribution;
            // Names are compared by pointer. Slices of one logical memory at the same location add
            // their bits but list the name once.
            if (std::find(entry.logical_memories.begin(), entry.logical_memories.end(), logical) ==
                entry.logical_memories.end())
                entry.logical_memories.push_back(logical);
        }

    // Pointers are sorted instead of copies. They stay valid because the map is not changed after
    // this point.
    std::vector<const PHYSICAL_RAM_ENTRY*> entries;
    for (const auto& [location, entry] : by_location)
        entries.push_back(&entry);
    // Least used first. Locations are unique keys, so ties are settled by location and the order
    // does not vary between runs.
    std::sort(entries.begin(), entries.end(), [](const PHYSICAL_RAM_ENTRY* a, const PHYSICAL_RAM_ENTRY* b) {
        return a->used_bits != b->used_bits ? a->used_bits < b->used_bits : a->location < b->location;
    });

    const int limit = physical_ram_row_limit(m_facade != nullptr ? m_facade->get_hdb_section() : nullptr);
    // The cast is sound because the limit is never negative.
    for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(limit); ++i) {
        const PHYSICAL_RAM_ENTRY& entry = *entries[i];
        char percentage[64];
        std::snprintf(percentage, sizeof percentage, "%0.1f",
                      static_cast<double>(entry.used_bits) / k_block_bits * 100.0);
        std::string names;
        // The separator goes in front of each name but the first, so none trails at the end.
        for (const HDB_INSTANCE_NAME* name : entry.logical_memories)
            names += (names.empty() ? "" : RDB_RAM_COMMA_SPACE) + name->get_short_hpath(HDB_HPATH_FORMAT_0);
        table_object->add_row(
            rpt_new_string_row({entry.location, std::to_string(entry.used_bits), percentage, names}));
    }
    table_object->set_footer("Note: This table shows up to " + std::to_string(limit) +
                             " physical rams that are least utilized. You can change this number by setting "
                             "PHYSICAL_RAM_RPT_MAX_ROW in ksf file.");
    rpt_debug_printf(2, "End physical RAM info collection");
    return table_object;
}

// ---- the memory initial contents ----

RPT_LOGICAL_MEMORY* RPT_COLLECTOR::find_logical_memory(HDB_INSTANCE_NAME* name, bool create) {
    // A linear search by pointer, run once per port A output collected. The list keeps the order
    // in which memories were first met, which is also the order of the panels.
    for (RPT_LOGICAL_MEMORY* memory : m_memory_list)
        if (memory->get_logical_iname() == name)
            return memory;
    if (!create)
        return nullptr;
    // The list keeps the new memory, and the caller only borrows the pointer.
    auto* logical_memory = new RPT_LOGICAL_MEMORY(name);
    RPT_ASSERT(logical_memory != 0);
    m_memory_list.push_back(logical_memory);
    return logical_memory;
}

void RPT_COLLECTOR::collect_memory_content() {
    rpt_debug_printf(2, "Begin RAM initilization content collection");
    if (m_atom_netlist == nullptr)
        return;
    // Each RAM atom holds a slice of one or more logical memories. For each port A output, the
    // walk finds the logical memory it belongs to and copies one bit column into it, so the
    // memories fill up piece by piece over the whole netlist.
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* cur_atom = *it;
        RPT_ASSERT(cur_atom != NULL);
        if (!cur_atom->is_ram())
            continue;
        const HDB_INSTANCE_NAME* ram_atom_name = cur_atom->get_instance_name();
        RPT_ASSERT(ram_atom_name != 0);
        // Leaves out memories from encrypted sources before their content is read, so no values of
        // theirs reach the report.
        if (ram_atom_name->is_from_encrypted_file() || ram_atom_name->is_from_encrypted_mervan_ip())
            continue;
        // Either flag on port A is enough; an atom with neither has no initial contents to show.
        if (!CUT_RAM_UTIL::ram_mode_is(cur_atom, k_port_a, k_flag_initialised) &&
            !CUT_RAM_UTIL::ram_mode_is(cur_atom, k_port_a, k_flag_rom))
            continue;
        const KTL_BOOL_VECTOR content = CUT_RAM_UTIL::get_content(cur_atom);
        if (content.size() == 0)
            continue;
        // Any answer other than port B is treated as port A. The view decides the depth and width
        // with which the content is laid out.
        const int view = CUT_RAM_UTIL::get_content_view(cur_atom) == k_port_b ? k_port_b : k_port_a;
        const int64_t depth = int64_t{CUT_RAM_UTIL::get_last_address(cur_atom, view)} -
                              CUT_RAM_UTIL::get_first_address(cur_atom, view) + 1;
        const uint64_t width = CUT_RAM_UTIL::get_data_width(cur_atom, view);
        // A depth that is not positive becomes 0, since it would turn into a huge number as an
        // unsigned value. The image then reads 0 throughout.
        const RPT_CONTENT_IMAGE image(content, depth > 0 ? static_cast<uint64_t>(depth) : 0, width);
        // The outputs walked below belong to port A, so the step from one address to the next is
        // the port A width even when the content is viewed through port B.
        const uint64_t step = CUT_RAM_UTIL::get_data_width(cur_atom, k_port_a);

        for (auto term = cur_atom->begin_oterm(); term != cur_atom->end_oterm(); ++term) {
            const CDB_ATOM_OTERM* oterm = *term;
            if (oterm == nullptr || !oterm->is_used_as(DB_PORT_A_DATA_OUT))
                continue;
            const CDB_RAM_SLICE_INFO slice = CUT_RAM_UTIL::get_slice_info(cur_atom, oterm);
            HDB_INSTANCE_NAME* logical_ram_name = slice.get_logical_name();
            RPT_ASSERT(logical_ram_name);
            const std::string short_path = logical_ram_name->get_short_hpath(HDB_HPATH_FORMAT_0);
            const uint32_t logical_width = slice.get_logical_width();
            const uint32_t logical_depth = slice.get_logical_depth();
            const size_t dummy_at = short_path.find(k_dummy_slice);
            // Skips outputs whose name has the dummy slice marker after its first character. A
            // name that begins with the marker is kept.
            if (dummy_at != std::string::npos && dummy_at >= 1)
                continue;
            const unsigned address_width = address_width_of(logical_depth);
            // The starting bit is the index of the output within the port. With a step of 8 and
            // index 3, the third address reads image bit 3 + 2 x 8 = 19.
            uint64_t k = static_cast<uint16_t>(oterm->get_literal_index());
            RPT_LOGICAL_MEMORY* memory = find_logical_memory(logical_ram_name, true);
            memory->allocate_memory_content(logical_width, logical_depth);
            memory->set_address_width(address_width);
            memory->add_block_content(cur_atom, content.size());
            // The column within the logical word, which may differ from the index of the output
            // within this block.
            const uint32_t bit = slice.get_bit_number();
            // Past the content every address reads 0, which the cells already hold.
            const int64_t last = std::min<int64_t>(
                slice.get_last_address(), slice.get_first_address() + static_cast<int64_t>(content.size()));
            // The 64-bit counter cannot wrap, even when the last address is the highest a 32-bit
            // value holds.
            for (int64_t address = slice.get_first_address(); address <= last; ++address) {
                memory->set_value_at(static_cast<unsigned>(address), bit,
                                     image.test(k) ? CDB_CAM_DATA_1 : CDB_CAM_DATA_0);
                k += step;
            }
        }
    }
}

std::vector<RDB_OBJECT*> RPT_COLLECTOR::make_memory_content_panels() {
    std::vector<RDB_OBJECT*> objects;
    if (m_memory_list.empty()) {
        rpt_debug_printf(2, "No!! m_memory_list is empty.");
        return objects;
    }
    for (RPT_LOGICAL_MEMORY* memory : m_memory_list) {
        if (memory == nullptr)
            continue;
        const std::string name = memory->get_logical_name();
        // Widened before multiplying, since depth times width can exceed 32 bits.
        const uint64_t cells = uint64_t{memory->get_depth()} * memory->get_width();
        // Up to 1048576 cells are shown whatever the content. A memory of 2048 x 1024 = 2097152
        // cells is shown only if its blocks hold at least that many bits, which keeps a sparse
        // giant from filling the report.
        if (cells > std::max(k_cells_shown_whatever_the_content, memory->get_content_bits())) {
            rpt_debug_printf(
                2, "Logical memory %s of %" PRIu64 " cells has %" PRIu64 " content bits: not shown.",
                name.c_str(), cells, memory->get_content_bits());
            continue;
        }
        // The panel is a separate copy that the caller receives in the list. The logical memory
        // itself stays with the collector.
        auto* logical_memory_object =
            new RDB_MEMORY_OBJECT(name, name, memory->get_depth(), memory->get_width(),
                                  memory->get_address_width(), MEM_MANAGER::get_default_segment());
        RPT_ASSERT(logical_memory_object != 0);
        copy_memory_content(memory, logical_memory_object, memory->get_depth(), memory->get_width());
        objects.push_back(logical_memory_object);
    }
    return objects;
}

void RPT_COLLECTOR::copy_memory_content(RPT_LOGICAL_MEMORY* logical_memory,
                                        RDB_MEMORY_OBJECT* logical_memory_object, unsigned depth,
                                        unsigned width) {
    RPT_ASSERT(logical_memory != 0);
    RPT_ASSERT(logical_memory_object != 0);
    // The object's cells start at 0: only the cells at 1 are copied.
    logical_memory->for_each_set_cell([&](unsigned address, unsigned bit) {
        // Cells outside the size of the panel are dropped, so that no write goes past its bounds.
        if (address < depth && bit < width)
            logical_memory_object->set_value_at(address, bit, CDB_CAM_DATA_1);
    });
}
