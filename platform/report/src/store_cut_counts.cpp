// The report-counting library's counts for the synthesis reports (see store_cut.h).
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

#include "atom_cga.h"
#include "cmp_kcu_facade.h"
#include "devstore_dmgr.h"
#include "kcl_vepi.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_cut_internal.h"
#include "store_rdb.h"

namespace {

constexpr DEV_ELEMENT_ENUM element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

bool mode_flag(const CDB_ATOM_NODE* atom, int flag) {
    CGA_FLAGS flags;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_MODE_FLAGS, flags);
    return flags.test(flag);
}

// Reads the parameter's text as a decimal number. A missing parameter and text that doesn't start
// with a number both give 0, which callers treat as an unknown or empty size.
uint32_t unsigned_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param) {
    std::string text;
    if (!cga_current_interface()->get_parameter(atom, param, text))
        return 0;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The logical memory a memory atom's slice belongs to: the parent of its instance name.
HDB_INSTANCE_NAME* logical_memory_of(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    HDB_INSTANCE_NAME* logical = name != nullptr ? name->get_parent() : nullptr;
    // The parent counts as a memory only if it has a parent of its own, so an atom named directly
    // under the root gives null.
    return logical != nullptr && logical->get_parent() != nullptr ? logical : nullptr;
}

// Declared ahead because count_atom needs it before its definition further down.
bool is_virtual_pin(const CDB_ATOM_NODE* atom);

// Adds one atom to the tally of its element and, separately, to at most one group such as pins,
// RAM or DSP. Both counts_of and CUT_ATOM_COUNTER::add_atom go through here, so a fresh walk and a
// counter agree.
void count_atom(CUT_NETLIST_COUNTS& counts, const CDB_ATOM_NODE* atom) {
    const DEV_ELEMENT_ENUM e = CUT_ATOM_COUNTER::element_of(atom);
    if (e != DEV_ELEMENT_INVALID) {
        // The vector grows as larger element numbers turn up: element 261 in an empty vector makes
        // it 262 long. Readers must therefore check the bound, as element_count does.
        if (static_cast<size_t>(e) >= counts.elements.size())
            counts.elements.resize(static_cast<size_t>(e) + 1, 0);
        ++counts.elements[e];
    }
    if (atom->is_pin()) {
        ++counts.pins;
        // pins includes virtual and unconnected pins; connected_pins leaves both out.
        if (!is_virtual_pin(atom) && (atom->has_fanin() || atom->has_fanout()))
            ++counts.connected_pins;
    } else if (atom->is_ram() || atom->is_lutram()) {
        // Widened before multiplying, since 65536 x 65536 is 2^32 and would wrap to 0 in 32 bits.
        const int64_t bits = int64_t{unsigned_parameter(atom, CGA_PARAM_LOGICAL_DEPTH)} *
                             unsigned_parameter(atom, CGA_PARAM_LOGICAL_WIDTH);
        if (atom->is_ram()) {
            ++counts.ram_blocks;
            counts.ram_bits += bits;
            const int location = atom->get_location_element();
            // Elements 261, 262 and 263 map to slots 0, 1 and 2. Unplaced RAMs still count in
            // ram_blocks, so the three slots can add up to less than it.
            if (atom->is_placed() && location >= 261 && location <= 263)
                ++counts.placed_ram_blocks[location - 261];
        } else {
            ++counts.lutram_blocks;
            counts.lutram_bits += bits;
        }
    } else if (atom->is_dsp()) {
        ++counts.dsp_blocks;
        if (cut_dsp_feeds_only_dsp_blocks(atom))
            ++counts.recoverable_dsp_blocks;
    } else if (atom->is_hssi_rx_pma()) {
        ++counts.rx_pma;
    } else if (atom->is_hssi_tx_pma()) {
        ++counts.tx_pma;
    }
}

// The counter whose walk answers the counts of its netlist while it lives.
const CUT_ATOM_COUNTER*& active_counter() {
    static const CUT_ATOM_COUNTER* counter = nullptr;
    return counter;
}
// The netlist that active_counts belongs to, compared by address. finish_count sets the three
// pointers together, and the active counter's destructor clears them together.
const CDB_ATOM_NETLIST*& active_netlist() {
    static const CDB_ATOM_NETLIST* netlist = nullptr;
    return netlist;
}
// Points into the active counter's own m_counts and isn't a copy, so it has to be cleared before
// that counter is destroyed or starts over.
const CUT_NETLIST_COUNTS*& active_counts() {
    static const CUT_NETLIST_COUNTS* counts = nullptr;
    return counts;
}

// Uses the active counter's totals if they are for this netlist, and otherwise walks all its atoms
// again. Keeping a finished counter alive while several figures are read saves one walk per
// figure. Netlist changes made after finish_count don't show in the stored totals.
CUT_NETLIST_COUNTS counts_of(const CDB_ATOM_NETLIST* netlist) {
    if (netlist != nullptr && netlist == active_netlist() && active_counts() != nullptr)
        return *active_counts();
    CUT_NETLIST_COUNTS counts;
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) { count_atom(counts, atom); });
    return counts;
}

int element_count(const CUT_NETLIST_COUNTS& counts, int number) {
    // An element past the end was never seen, so its count is 0. A negative number becomes huge in
    // the cast and gives 0 as well.
    return static_cast<size_t>(number) < counts.elements.size() ? counts.elements[number] : 0;
}

// Bit totals are kept in 64 bits but reported as int, so 3000000000 is returned as 2147483647
// instead of turning negative.
int capped(int64_t value) {
    return static_cast<int>(std::min<int64_t>(value, 0x7fffffff));
}

bool is_virtual_pin(const CDB_ATOM_NODE* atom) {
    // The legality test comes first so that the bit is read only on atoms that can carry it.
    return atom->bit_is_legal(CDB_ATOM_BIT_VIRTUAL_PIN) && atom->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN);
}

}  // namespace

// ---- logic cells, registers, memories ----

uint64_t CUT_LCELL_UTIL::get_lutmask(const CDB_ATOM_LCELL_VIEW& view) {
    return view.is_valid() ? get_lutmask(view.get_atom()) : 0;
}

// Recognises a logic cell used just as a register: one driven LUT input and one output in use,
// which must be registered. Both result pointers are optional and are cleared first, so after
// false they hold null and not values from an earlier call.
bool CUT_ATOM_UTIL::is_simple_register(const CDB_ATOM_NODE* atom, CDB_ATOM_ITERM** data,
                                       CDB_ATOM_OTERM** out) {
    if (data != nullptr)
        *data = nullptr;
    if (out != nullptr)
        *out = nullptr;
    if (atom == nullptr || !atom->is_lcell_comb() || !atom->has_registered_oterm())
        return false;
    CDB_ATOM_ITERM* input = CUT_LCELL_UTIL::get_wire_lut_iterm(atom);
    CDB_ATOM_OTERM* registered = nullptr;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        // Outputs that drive nothing don't count against the cell, even if they are combinational.
        if (!(*it)->has_fanout())
            continue;
        // Fails on a combinational output in use, because the LUT's value is then needed too, and
        // on a second registered output in use.
        if (!(*it)->is_registered() || registered != nullptr)
            return false;
        registered = *it;
    }
    if (input == nullptr || registered == nullptr)
        return false;
    if (data != nullptr)
        *data = input;
    if (out != nullptr)
        *out = registered;
    return true;
}

namespace {

// The addresses a RAM atom's slice holds; the whole depth unless the atom names them.
std::pair<unsigned, unsigned> slice_addresses(const CDB_ATOM_NODE* atom) {
    const uint32_t depth = unsigned_parameter(atom, CGA_PARAM_LOGICAL_DEPTH);
    unsigned first = 0;
    // Depth 512 gives the default range 0 to 511. Depth 0 is handled apart, since 0 - 1 in
    // unsigned arithmetic would be 4294967295.
    unsigned last = depth > 0 ? depth - 1 : 0;
    cga_current_interface()->get_uint_data(atom, CGA_PARAM_SLICE_FIRST_ADDRESS, first);
    // Sets the default again on failure, so the result doesn't depend on what a failed lookup
    // leaves in last.
    if (!cga_current_interface()->get_uint_data(atom, CGA_PARAM_SLICE_LAST_ADDRESS, last))
        last = depth > 0 ? depth - 1 : 0;
    return {first, last};
}

}  // namespace

// Shared by the RAM and LUT RAM slice functions. The slice must already carry its output index,
// because the bit number is worked out from it.
void cut_fill_slice_parameters(const CDB_ATOM_NODE* atom, CDB_RAM_SLICE_INFO& slice) {
    const uint32_t depth = unsigned_parameter(atom, CGA_PARAM_LOGICAL_DEPTH);
    slice.set_logical_size(depth, unsigned_parameter(atom, CGA_PARAM_LOGICAL_WIDTH));
    // The slice of a data output is the bit after the atom's first bit by the output's index.
    const auto [first, last] = slice_addresses(atom);
    // With a first bit of 8, the output with index 3 holds bit 11 of the logical memory.
    slice.set_bit_and_addresses(
        unsigned_parameter(atom, CGA_PARAM_SLICE_BIT) + static_cast<uint32_t>(slice.get_slice_index()),
        static_cast<int>(first), static_cast<int>(last));
    std::string mif;
    cga_current_interface()->get_parameter(atom, CGA_PARAM_INIT_FILE, mif);
    slice.set_mif_filename(mif);
}

std::string CDB_RAM_SLICE_INFO::get_logical_name_str() const {
    return m_logical_name != nullptr ? m_logical_name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

namespace {

// Answers set by tests for single families; a family listed here bypasses the general rule in
// family_uses_cut_ram_util.
std::map<DEV_FAMILY_ENUM, bool>& scripted_ram_util_families() {
    static std::map<DEV_FAMILY_ENUM, bool> families;
    return families;
}

}  // namespace

bool CUT_RAM_UTIL::family_uses_cut_ram_util(DEV_FAMILY_ENUM family) {
    const auto scripted = scripted_ram_util_families().find(family);
    if (scripted != scripted_ram_util_families().end())
        return scripted->second;
    return family != DEV_FAMILY_NONE && family != DEV_FAMILY_INVALID && family != DEV_FAMILY_GENERIC;
}

void CUT_RAM_UTIL::set_family_uses_cut_ram_util_for_test(DEV_FAMILY_ENUM family, bool uses) {
    scripted_ram_util_families()[family] = uses;
}

void CUT_RAM_UTIL::clear_scripted_answers() {
    scripted_ram_util_families().clear();
}

// Gives the type the parameter asks for, whether or not the atom is placed. A missing parameter
// gives the AUTO value, but text that isn't a number becomes 0 through atoi, which element_of
// counts as element 261.
int CUT_RAM_UTIL::get_block_type(const CDB_ATOM_NODE* atom) {
    std::string text;
    if (atom == nullptr || !cga_current_interface()->get_parameter(atom, CGA_PARAM_BLOCK_TYPE, text))
        return CDB_RAM_BLOCK_TYPE_AUTO;
    return std::atoi(text.c_str());
}

bool CUT_RAM_UTIL::ram_mode_is(const CDB_ATOM_NODE* atom, int port, int flag) {
    if (atom == nullptr)
        return false;
    CGA_FLAGS flags;
    // Port 1 uses its own flags if the atom has them. Without them, and for any other port, the
    // atom's general mode flags decide.
    if (port == 1 && cga_current_interface()->get_parameter(atom, CGA_PARAM_PORT_B_MODE_FLAGS, flags))
        return flags.test(flag);
    return mode_flag(atom, flag);
}

int CUT_RAM_UTIL::get_mixed_port_feed_through_mode(const CDB_ATOM_NODE* atom) {
    unsigned mode = 2;
    // An atom without the parameter gives 2, the same as a null atom, so callers can't tell a
    // missing setting from an explicit 2.
    if (atom == nullptr ||
        !cga_current_interface()->get_uint_data(atom, CGA_PARAM_MIXED_PORT_FEED_THROUGH, mode))
        return 2;
    return static_cast<int>(mode);
}

// Works from the location element, unlike get_block_type, which reads the requested type. Elements
// 262 and 25 both give 1, and an atom located on none of the listed elements gives the AUTO value.
int CUT_RAM_UTIL::get_target_block_type(const CDB_ATOM_NODE* atom) {
    switch (atom != nullptr ? atom->get_location_element() : 0) {
        case 261:
            return 0;
        case 262:
        case 25:
            return 1;
        case 263:
            return 2;
        default:
            return CDB_RAM_BLOCK_TYPE_AUTO;
    }
}

int CUT_RAM_UTIL::get_ecc_pipeline_stage_enabled(const CDB_ATOM_NODE* atom) {
    unsigned stage = 1;
    // A null atom or a missing parameter gives stage 1, so an atom has to state 0 explicitly to
    // get 0.
    if (atom == nullptr || !cga_current_interface()->get_uint_data(atom, CGA_PARAM_ECC_PIPELINE_STAGE, stage))
        return 1;
    return static_cast<int>(stage);
}

// Any port number other than 1 reads port A. A width of 0 means a null atom, a missing parameter
// or a stated 0.
unsigned CUT_RAM_UTIL::get_data_width(const CDB_ATOM_NODE* atom, int port) {
    return atom != nullptr ? unsigned_parameter(
                                 atom, port == 1 ? CGA_PARAM_PORT_B_DATA_WIDTH : CGA_PARAM_PORT_A_DATA_WIDTH)
                           : 0;
}

unsigned CUT_RAM_UTIL::get_logical_width(const CDB_ATOM_NODE* atom, int port) {
    return atom != nullptr ? unsigned_parameter(atom, port == 1 ? CGA_PARAM_PORT_B_LOGICAL_WIDTH
                                                                : CGA_PARAM_PORT_A_LOGICAL_WIDTH)
                           : 0;
}

unsigned cut_cga_get_uint_data(const CDB_ATOM_NODE* atom, int attribute, bool) {
    unsigned value = 0;
    cga_current_interface()->get_uint_data(atom, static_cast<CGA_PARAM_ENUM>(attribute), value);
    return value;
}

// Counts the bits behind one data output, so summing over an atom's data outputs gives its used
// bits. A slice with addresses 0 to 511 gives 512; outputs that aren't data outputs give 0.
int CUT_RPT_UTILITY::get_ram_bits_used_in_atom(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) {
    if (atom == nullptr || oterm == nullptr || (!atom->is_ram() && !atom->is_lutram()))
        return 0;
    if (oterm->get_port_type() != DB_PORT_A_DATA_OUT && oterm->get_port_type() != DB_PORT_B_DATA_OUT)
        return 0;
    // A data output is one bit of every address of its slice.
    if (unsigned_parameter(atom, CGA_PARAM_LOGICAL_DEPTH) == 0)
        return 0;
    const auto [first, last] = slice_addresses(atom);
    // A reversed range has to stop here, because the unsigned subtraction below would wrap to a
    // huge count.
    if (last < first)
        return 0;
    // Done in 64 bits because 0 to 4294967295 holds 2^32 addresses, which would wrap to 0 in 32
    // bits; the result is then capped to fit an int.
    return static_cast<int>(std::min<uint64_t>(uint64_t{last} - first + 1, std::numeric_limits<int>::max()));
}

// Follows CUT_RAM_UTIL::get_slice_info, but accepts any output port of the atom and makes no port
// B adjustment to the last address.
CDB_RAM_SLICE_INFO CUT_LUTRAM_UTIL::get_slice_info(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) {
    if (atom == nullptr || oterm == nullptr || !atom->is_lutram() || oterm->get_atom() != atom)
        return {};
    HDB_INSTANCE_NAME* logical = logical_memory_of(atom);
    if (logical == nullptr)
        return {};
    CDB_RAM_SLICE_INFO slice(logical, oterm->get_literal_index());
    cut_fill_slice_parameters(atom, slice);
    return slice;
}

bool CUT_MAC_UTIL::mac_block_uses_18_bit_elements(DEV_FAMILY_ENUM base_family) {
    return base_family != 7 && base_family != 18;
}

// Adds the registers on both sides of a pin: those whose data input the pin feeds, and the one
// driving it. A pin that feeds two registers and is driven by a register of its own gives 3.
int CUT_ATOM_IO::get_number_of_io_registers(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_pin())
        return 0;
    int n = 0;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        for (const CDB_ATOM_ITERM* sink : (*it)->cfanout())
            if (sink->get_atom()->is_register() && sink->get_port_type() == DB_PORT_DATA_IN)
                ++n;
    const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_DATA_IN);
    const CDB_ATOM_OTERM* source = data != nullptr ? data->get_source() : nullptr;
    // The driving register counts only if the pin is its sole fanout; one that also feeds other
    // logic isn't dedicated to the pin.
    if (source != nullptr && source->get_atom()->is_register() && source->has_fanout_exactly(1))
        ++n;
    return n;
}

// ---- the atom counter ----

namespace {

// A SERDES channel by its DPA mode (either family's attribute): 0 a transmitter, 1, 3 and 4 receivers.
DEV_ELEMENT_ENUM lvds_channel_element(const CDB_ATOM_NODE* atom) {
    KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_MODE_ENUM> mode(static_cast<CDB_IO_SERDES_DPA_MODE_ENUM>(-1));
    KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_TOP_MODE_ENUM> top(static_cast<CDB_IO_SERDES_DPA_TOP_MODE_ENUM>(-1));
    // Matches none of the cases below, so an atom with neither attribute ends up as
    // DEV_ELEMENT_INVALID. The second attribute is tried only if the first can't be read.
    int value = -1;
    if (cga_current_interface()->get_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_MODE, mode))
        value = mode.get_int_value();
    else if (cga_current_interface()->get_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, top))
        value = top.get_int_value();
    switch (value) {
        case 0:
            return element(66);
        case 1:
        case 3:
        case 4:
            return element(65);
        default:
            return DEV_ELEMENT_INVALID;
    }
}

}  // namespace

// Maps an atom to the one element it is counted as. The first matching test wins, so the order
// matters, and DEV_ELEMENT_INVALID keeps the atom out of the element tally altogether.
DEV_ELEMENT_ENUM CUT_ATOM_COUNTER::element_of(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr)
        return DEV_ELEMENT_INVALID;
    // A known location beats every guess from the atom's kind. A RAM asking for type 0 but located
    // on element 263 counts as 263.
    if (atom->get_location_element() != 0)
        return element(atom->get_location_element());
    // Tested before the logic cell check, so that an atom answering true to both is counted as
    // memory.
    if (atom->is_lutram())
        return element(648);
    if (atom->is_lcell_comb())
        return element(7);
    if (atom->is_ram()) {
        switch (CUT_RAM_UTIL::get_block_type(atom)) {
            case 0:
                return element(261);
            case 2:
                return element(263);
            // Undecided types count as element 262, in step with the estimator, which puts them in
            // its middle slot.
            default:
                return element(262);
        }
    }
    if (atom->is_dsp())
        return element(mode_flag(atom, 5) ? 1329 : 264);
    if (atom->is_iopll())
        return element(atom->get_atom_type() == CDB_ATOM_TYPE_IOPLL_COMPENSATED ? 193 : 49);
    if (atom->is_pin())
        return element(1650);
    if (atom->is_lvds_tx() || atom->is_lvds_tx_successor())
        return element(66);
    if (atom->is_lvds_rx())
        return element(65);
    if (atom->is_io_serdes_dpa())
        return lvds_channel_element(atom);
    if (atom->is_unvm())
        return element(566);
    if (atom->is_hssi_cdr_pll())
        return element(3492);
    if (atom->is_hssi_rx_pma() || atom->is_hssi_tx_pma())
        return element(3378);
    // Catches the HSSI atoms left over from the tests above, so it must stay below them. Reference
    // clock dividers are excluded and have no element.
    if (atom->get_node_type() == CDB_ATOM_BASIC_TYPE_HSSI && !atom->is_hssi_refclk_divider())
        return element(3375);
    return DEV_ELEMENT_INVALID;
}

CUT_ATOM_COUNTER::~CUT_ATOM_COUNTER() {
    // Clears the pointers only if this counter is still the active one; if another has finished
    // since, its totals stay in use.
    if (active_counter() == this) {
        active_counter() = nullptr;
        active_netlist() = nullptr;
        active_counts() = nullptr;
    }
}

// Does the whole count in one call. Callers that walk the netlist themselves use begin_count,
// add_atom for each atom, then finish_count.
void CUT_ATOM_COUNTER::count_used_resources(const CDB_ATOM_NETLIST* netlist) {
    begin_count(netlist);
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) { add_atom(atom); });
    finish_count();
}

void CUT_ATOM_COUNTER::begin_count(const CDB_ATOM_NETLIST* netlist) {
    // Withdraws the totals while they are rebuilt, so counts_of walks the netlist instead of
    // returning half-filled figures. Another counter's totals are left alone.
    if (active_counter() == this)
        active_counts() = nullptr;
    m_counts = CUT_NETLIST_COUNTS();
    m_netlist = netlist;
}

void CUT_ATOM_COUNTER::add_atom(const CDB_ATOM_NODE* atom) {
    count_atom(m_counts, atom);
}

// Adds another counter's totals to this one, for netlists counted in parts. Each atom must be in
// just one part or it is counted twice. A new field in CUT_NETLIST_COUNTS has to be added here
// too, or merged counts will lack it.
void CUT_ATOM_COUNTER::add_counts(const CUT_ATOM_COUNTER& part) {
    CUT_NETLIST_COUNTS& c = m_counts;
    const CUT_NETLIST_COUNTS& p = part.m_counts;
    // The parts may have seen different highest elements, so the vector is widened first to keep
    // the loop below in bounds.
    if (p.elements.size() > c.elements.size())
        c.elements.resize(p.elements.size(), 0);
    for (size_t e = 0; e < p.elements.size(); ++e)
        c.elements[e] += p.elements[e];
    c.pins += p.pins;
    c.connected_pins += p.connected_pins;
    c.ram_bits += p.ram_bits;
    c.ram_blocks += p.ram_blocks;
    c.lutram_bits += p.lutram_bits;
    c.lutram_blocks += p.lutram_blocks;
    c.rx_pma += p.rx_pma;
    c.tx_pma += p.tx_pma;
    c.dsp_blocks += p.dsp_blocks;
    for (int i = 0; i < 3; ++i)
        c.placed_ram_blocks[i] += p.placed_ram_blocks[i];
    c.recoverable_dsp_blocks += p.recoverable_dsp_blocks;
}

// Makes this counter's totals the ones counts_of uses, replacing any other counter's. They are
// used in place, so the counter must stay at the same address while it is active.
void CUT_ATOM_COUNTER::finish_count() {
    active_counter() = this;
    active_netlist() = m_netlist;
    active_counts() = &m_counts;
}

int CUT_ATOM_COUNTER::get_count_of(DEV_ELEMENT_ENUM e) const {
    return element_count(m_counts, e);
}

// ---- report counts ----

RDB_OBJECT* CUT_RPT_UTILITY::collect_dsp_block_summary(const std::string& prefix, bool flag) {
    HDB_NAMESPACE* ns = m_facade != nullptr ? m_facade->get_hdb_section() : nullptr;
    CDB_CHIP_DB_ENTRY* chip = ns != nullptr ? CDB_CMP_ENTRY::get_chip_db_entry(ns) : nullptr;
    const CDB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    const CUT_NETLIST_COUNTS counts = counts_of(netlist);
    const int fixed = element_count(counts, 264);
    const int floating = element_count(counts, 1329);
    // No table is made for a design without DSP blocks, so callers must expect null.
    if (fixed + floating == 0)
        return nullptr;
    RDB_TABLE_OBJECT* table = rdb_create_table(prefix + " DSP Block Usage Summary");
    table->add_row(rdb_create_row({"Statistic", "Number Used"}));
    // Writes "12 / 100" when the device's total is known and plain "12" when it is 0. Setting flag
    // leaves the totals out.
    auto usage = [&](int used, int e) {
        const int available = flag ? 0 : get_dev_elements_available(element(e));
        return available > 0 ? std::to_string(used) + " / " + std::to_string(available)
                             : std::to_string(used);
    };
    if (fixed > 0)
        table->add_row(rdb_create_row({"Fixed Point DSP Blocks", usage(fixed, 264)}));
    if (floating > 0)
        table->add_row(rdb_create_row({"Floating Point DSP Blocks", usage(floating, 1329)}));
    return table;
}

// Leaves out virtual and unconnected pins, whereas get_user_pins_used_synth counts every pin atom.
int CUT_RPT_UTILITY::get_user_pins_used(const CDB_ATOM_NETLIST* netlist) {
    return counts_of(netlist).connected_pins;
}

int CUT_RPT_UTILITY::get_user_pins_used_synth(const CDB_ATOM_NETLIST* netlist) {
    return counts_of(netlist).pins;
}

int CUT_RPT_UTILITY::get_ram_bits_used(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE*, bool,
                                       std::string& scratch) {
    const CUT_NETLIST_COUNTS counts = counts_of(netlist);
    // The caller's string is replaced with the block count as text, such as "12 blocks", while the
    // bit count is the return value.
    scratch = std::to_string(counts.ram_blocks) + " blocks";
    return capped(counts.ram_bits);
}

int CUT_RPT_UTILITY::get_lutram_bits_used(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE*, bool,
                                          std::string& scratch) {
    const CUT_NETLIST_COUNTS counts = counts_of(netlist);
    scratch = std::to_string(counts.lutram_blocks) + " blocks";
    return capped(counts.lutram_bits);
}

int CUT_RPT_UTILITY::get_dlls_used(const CDB_ATOM_NETLIST* netlist) {
    return element_count(counts_of(netlist), 441);
}
int CUT_RPT_UTILITY::get_ufm_blocks_used(const CDB_ATOM_NETLIST* netlist) {
    return element_count(counts_of(netlist), 566);
}
int CUT_RPT_UTILITY::get_serdes_tx_fifos_used(const CDB_ATOM_NETLIST* netlist) {
    return element_count(counts_of(netlist), 1121);
}
int CUT_RPT_UTILITY::get_serdes_rx_fifos_used(const CDB_ATOM_NETLIST* netlist) {
    return element_count(counts_of(netlist), 1122);
}
int CUT_RPT_UTILITY::get_lv_rx_pma_used(const CDB_ATOM_NETLIST* netlist) {
    return counts_of(netlist).rx_pma;
}
int CUT_RPT_UTILITY::get_lv_tx_pma_used(const CDB_ATOM_NETLIST* netlist) {
    return counts_of(netlist).tx_pma;
}
int CUT_RPT_UTILITY::get_dsp_mac_elements_used(const CDB_ATOM_NETLIST* netlist) {
    // Counts two MAC elements for each DSP block, so 5 blocks give 10.
    return 2 * counts_of(netlist).dsp_blocks;
}

// Isn't part of the stored totals, so every call walks the netlist even while a counter is active.
// Unplaced registers are skipped because the test needs a location index.
int CUT_RPT_UTILITY::get_vepi_registers_used(const CDB_ATOM_NETLIST* netlist) {
    const VEPI::UTIL vepi(DMGR_UTILITY::get_current_device());
    int count = 0;
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) {
        if (atom->is_register() && atom->is_placed() &&
            vepi.get_vepi_loc_type(atom->get_location_index()) == 0)
            ++count;
    });
    return count;
}

int CUT_RPT_UTILITY::get_recoverable_dsp_count_by_dense_merging(const CDB_ATOM_NETLIST* netlist) {
    return counts_of(netlist).recoverable_dsp_blocks;
}

void CUT_RPT_UTILITY::get_memory_block_counts(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE*, int* a,
                                              int* b, int* c) {
    // Covers placed RAMs alone, so all three results are 0 before placement. The pointers are
    // written without a check and must not be null.
    const CUT_NETLIST_COUNTS counts = counts_of(netlist);
    *a = counts.placed_ram_blocks[0];
    *b = counts.placed_ram_blocks[1];
    *c = counts.placed_ram_blocks[2];
}

int CUT_RPT_UTILITY::get_dev_elements_available(DEV_ELEMENT_ENUM e) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Without a current device the answer is 0, which the DSP summary takes as an unknown total.
    return device != nullptr ? device->get_basic_info()->get_element_count(e) : 0;
}

std::string CUT_RPT_UTILITY::get_atom_name(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr)
        return {};
    std::string name = atom->get_hpath();
    // An atom without a path is shown by its id, for example "<17>", so that report lines are
    // never blank.
    return name.empty() ? "<" + std::to_string(atom->get_id()) + ">" : name;
}

// ---- logic utilisation ----

CUT_RPT_ATOM_STATS::CUT_RPT_ATOM_STATS(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family)
    : CUT_RPT_ATOM_STATS(base_family) {
    // The delegated constructor has finished by now, so atoms are added to an initialised object.
    // The other constructor leaves the adding to the caller.
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) { add_atom(atom); });
}

CUT_RPT_ATOM_STATS::CUT_RPT_ATOM_STATS(DEV_FAMILY_ENUM) {}

void CUT_RPT_ATOM_STATS::add_atom(const CDB_ATOM_NODE* atom) {
    if (atom->is_lutram()) {
        ++m_lutrams;
        const uint32_t depth = unsigned_parameter(atom, CGA_PARAM_LOGICAL_DEPTH);
        int depth_class = 1;
        // Finds the smallest power of two that holds the depth, kept between 1 and 6: depth 32
        // gives class 5, 33 gives 6, 100 also stays at 6, and 0 to 2 give 1.
        while (depth_class < 6 && (uint64_t{1} << depth_class) < depth)
            ++depth_class;
        ++m_lutram_depths[depth_class];
    } else if (atom->is_lcell_comb()) {
        // Cells the router created are counted here and again in m_luts, so m_wire_luts is a share
        // of that total and must not be added to it.
        if ((atom->get_flag_byte() & CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG) != 0)
            ++m_wire_luts;
        int inputs = 0;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
            if ((*it)->is_connected() && CDB_ATOM_NODE::get_lut_position((*it)->get_port_type()) >= 0)
                ++inputs;
        // Slots 0 to 8 hold cells by number of connected LUT inputs; anything above 8 goes in the
        // last slot, which keeps the index in range.
        ++m_nluts[std::min(inputs, 8)];
        ++m_luts;
    } else if (atom->is_register()) {
        ++m_dffs;
        if ((atom->get_flag_byte() & CUT_LCELL_UTIL::ROUTER_CREATED_WIRE_FLAG) != 0)
            ++m_router_dffs;
    } else if (atom->is_pin()) {
        m_io_dffs += CUT_ATOM_IO::get_number_of_io_registers(atom);
    }
}

void CUT_RPT_ATOM_STATS::add_counts(const CUT_RPT_ATOM_STATS& part) {
    // The loop bounds match the slots add_atom fills, input counts 0 to 8 here and depth classes
    // up to 6 below, and must change with them.
    for (int i = 0; i < 9; ++i)
        m_nluts[i] += part.m_nluts[i];
    for (int i = 0; i < 7; ++i)
        m_lutram_depths[i] += part.m_lutram_depths[i];
    m_luts += part.m_luts;
    m_dffs += part.m_dffs;
    m_io_dffs += part.m_io_dffs;
    m_lutrams += part.m_lutrams;
    m_wire_luts += part.m_wire_luts;
    m_router_dffs += part.m_router_dffs;
}

void CUT_RPT_ALE_COUNT::update_ale_counts_from_placement(const CDB_ATOM_NETLIST* netlist,
                                                         const CUT_RPT_ATOM_LOCATIONS& locations,
                                                         DEV_FAMILY_ENUM base_family,
                                                         const HDB_NAMESPACE* ns) {
    begin_count(netlist, locations, base_family, ns);
    cut_for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) { add_atom(atom); });
    finish_count();
}

// Starts over by assigning a fresh object, which also drops any LAB figures from an earlier
// finish_count. The arguments aren't used.
void CUT_RPT_ALE_COUNT::begin_count(const CDB_ATOM_NETLIST*, const CUT_RPT_ATOM_LOCATIONS&, DEV_FAMILY_ENUM,
                                    const HDB_NAMESPACE*) {
    *this = CUT_RPT_ALE_COUNT();
}

void CUT_RPT_ALE_COUNT::add_atom(const CDB_ATOM_NODE* atom) {
    if (atom->is_lcell_comb() && !atom->is_lutram())
        ++m_ales;
    if (atom->is_lutram())
        ++m_lutrams;
    // Only a location makes an atom count as element 643 (see element_of).
    if (atom->get_location_element() == 643)
        ++m_logic_modules;
    if (atom->is_register()) {
        // The latch and control counts are independent of the primary and secondary split below,
        // so one register can add to several counts.
        if (atom->test_bit(55))
            ++m_latches;
        if (atom->test_bit(23))
            ++m_control;
        // Each register is either primary or secondary. An unplaced one is secondary, since
        // is_coplaced_reg needs a location.
        if (CUT_ATOM_UTIL::is_coplaced_reg(atom))
            ++m_primary;
        else
            ++m_secondary;
    }
}

// The LAB figures are left out on purpose, as rounded parts don't add up: 1 and 1 memory cells
// would give 2 LABs instead of 1. Call finish_count after the last part is merged.
void CUT_RPT_ALE_COUNT::add_counts(const CUT_RPT_ALE_COUNT& part) {
    m_ales += part.m_ales;
    m_logic_modules += part.m_logic_modules;
    m_lutrams += part.m_lutrams;
    m_primary += part.m_primary;
    m_secondary += part.m_secondary;
    m_control += part.m_control;
    m_latches += part.m_latches;
}

void CUT_RPT_ALE_COUNT::finish_count() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    int alms_per_lab = 0;
    // Falls back to 10 if there is no device, the value can't be read or it isn't positive, which
    // also prevents a division by zero below.
    if (device == nullptr || !device->get_basic_info()->get_int_data(24, alms_per_lab) || alms_per_lab <= 0)
        alms_per_lab = 10;
    // Rounds up twice, first to pairs of cells and then to LABs. With 41 cells and 10 per LAB, 21
    // pairs give (21 + 9) / 10 = 3.
    m_logic_labs = ((m_ales + 1) / 2 + alms_per_lab - 1) / alms_per_lab;
    // Memory cells aren't paired, so 21 of them at 10 per LAB need 3 LABs.
    m_memory_labs = (m_lutrams + alms_per_lab - 1) / alms_per_lab;
}

namespace {
const CUT_RPT_LOGIC_UTILIZATION::COUNTS* g_logic_utilization_for_test = nullptr;
CUT_RPT_LOGIC_UTILIZATION::COUNTS g_logic_utilization_for_test_value;
}  // namespace

// Keeps its own copy, so the caller's counts needn't outlive the call. Passing null goes back to
// computed counts.
void CUT_RPT_LOGIC_UTILIZATION::set_counts_for_test(const COUNTS* counts) {
    if (counts != nullptr)
        g_logic_utilization_for_test_value = *counts;
    g_logic_utilization_for_test = counts != nullptr ? &g_logic_utilization_for_test_value : nullptr;
}

void CUT_RPT_LOGIC_UTILIZATION::collect_counts(const CUT_RPT_ALE_COUNT& ales,
                                               const CUT_ALE_UTILIZATION_STATISTICS& stats) {
    if (g_logic_utilization_for_test != nullptr) {
        m_counts = *g_logic_utilization_for_test;
        return;
    }
    m_counts = COUNTS();
    // Slot 0 is what get_logic_utilization_stats fills with the cell count, so that has to run
    // before this.
    const int luts = stats.get_count(0);
    const int registers = ales.get_primary_register_count() + ales.get_secondary_register_count();
    // Pairs each LUT with a register as far as both last, then packs two to an ALM. With 3 LUTs
    // and 8 registers, 3 pairs give 1 full and 1 half-used ALM, and the 5 registers left need 3
    // more, so the total is 5 plus memory.
    const int pairs = std::min(luts, registers);
    m_counts.alms_lut_reg[0] = pairs / 2;
    m_counts.alms_lut_reg[1] = pairs % 2;
    m_counts.alms_lut_only[0] = (luts - pairs) / 2;
    m_counts.alms_lut_only[1] = (luts - pairs) % 2;
    m_counts.alms_reg_only = (registers - pairs + 1) / 2;
    m_counts.alms_memory = ales.get_memory_ale_count();
    m_counts.alms_final = m_counts.alms_lut_reg[0] + m_counts.alms_lut_reg[1] + m_counts.alms_lut_only[0] +
                          m_counts.alms_lut_only[1] + m_counts.alms_reg_only + m_counts.alms_memory;
    m_counts.alms_needed = m_counts.alms_final;
}

int CUT_RPT_WHITESPACE::get_clustering_difficulty_of_atoms(const CDB_ATOM_NETLIST*) const {
    return m_difficulty;
}

namespace {
// Process-wide settings behind the static functions below, shared by all reports. They are read
// and written without a lock.
bool g_placer_locations = false;
bool g_clustering_locations = false;
bool g_pre_checker_locations = false;
bool g_virtual_ios_ignored = false;
int g_max_lut_inputs_for_test = 0;
}  // namespace

bool CUT_RPT_ATOM_LOCATIONS::did_placer_store_block_locations() {
    return g_placer_locations;
}
bool CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations() {
    return g_clustering_locations;
}
bool CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations_come_from_pre_checker() {
    return g_pre_checker_locations;
}
// Replaces all three flags, so a caller changing one must pass the current values of the others.
void CUT_RPT_ATOM_LOCATIONS::set_block_location_flags(bool placer, bool clustering, bool from_pre_checker) {
    g_placer_locations = placer;
    g_clustering_locations = clustering;
    g_pre_checker_locations = from_pre_checker;
}

bool CUT_RPT_ATOM_STATS::should_virtual_ios_be_ignored_for_all_reporting() {
    return g_virtual_ios_ignored;
}
void CUT_RPT_ATOM_STATS::set_virtual_ios_ignored_for_all_reporting(bool ignored) {
    g_virtual_ios_ignored = ignored;
}

int CUT_LCELL_UTIL::max_lut_inputs(DEV_FAMILY_ENUM base_family) {
    // A nonzero test value applies to every family; setting it back to 0 restores the choice by
    // family.
    if (g_max_lut_inputs_for_test != 0)
        return g_max_lut_inputs_for_test;
    return base_family == 15 || base_family == 44 ? 7 : 8;
}
void CUT_LCELL_UTIL::set_max_lut_inputs_for_test(int inputs) {
    g_max_lut_inputs_for_test = inputs;
}

void CUT_RPT_WHITESPACE::get_logic_utilization_stats(const CDB_ATOM_NETLIST*, const CUT_RPT_ATOM_STATS&,
                                                     const CUT_RPT_ALE_COUNT& ales, bool, bool,
                                                     CUT_ALE_UTILIZATION_STATISTICS& result) {
    ++m_calls;
    // Clears the caller's object first, so nothing is left over from an earlier use; only slot 0
    // is then filled.
    result = CUT_ALE_UTILIZATION_STATISTICS();
    result.set_count(0, ales.get_ale_count());
}

// Returns the same object to every caller, so its call count builds up over the whole run.
CUT_RPT_WHITESPACE& cut_rpt_whitespace_tracker() {
    static CUT_RPT_WHITESPACE tracker;
    return tracker;
}
