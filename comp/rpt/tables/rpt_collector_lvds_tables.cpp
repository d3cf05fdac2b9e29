// The LVDS receiver, DPA receiver and transmitter tables: one row per SERDES channel of the table's DPA
// mode, with the sources of its ports, its data width, its positive pin and the rate and name of the PLL
// that clocks it (directly, through the LVDS clock trees or PHY clocks from an I/O PLL counter, or
// through the DPA clock input).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_wire_walks.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cut.h"
#include "tables/rpt_signal_lvds_tables.h"

namespace {

// The one base family with its own set of port types, PLL attributes and DPA mode attribute. It
// also gets the DPA titles without the device flag.
constexpr DEV_FAMILY_ENUM k_tervalunde = static_cast<DEV_FAMILY_ENUM>(28);

constexpr int k_rx_data_in = 3377;
constexpr int k_tx_data_out = 4631;
constexpr int k_dpa_clock_in = 9279;
constexpr int k_iopll_dpa_clock_out = 4350;
constexpr int k_iopll_counter_out = 4541;
constexpr int k_iopll_lvds_clock_out = 11343;
constexpr int k_phyclk_clock_in = 9225;
constexpr int k_phyclk_second_clock_in = 9226;
// Sizes the counter attribute array, so a counter number must stay in 0 to 8 before it is used as
// an index.
constexpr int k_counters = 9;

// What differs between base family 28 and the other families: port types and I/O PLL frequency
// attributes.
struct RPT_LVDS_FAMILY_DATA {
    int clock_in;
    int enable_in;
    int bitslip_in;
    int dpa_reset_in;
    int clock_tree_clock_in;
    // Indexed by the counter number that find_clock_source puts in its result: counter 2 reads
    // attribute 36 for base family 28 and 76 for the others.
    int counter_frequency[k_counters];
    // Read only for a DPA_IOPLL source, where no counter stands between the PLL and the channel.
    int vco_frequency;
};
// Both rows are filled by position, so a member added to or moved in the struct must be changed in
// the same place in each row. A swap of two port numbers would still compile.
const RPT_LVDS_FAMILY_DATA k_tervalunde_data = {
    9280, 9281, 9277, 3375, 9225, {34, 35, 36, 37, 38, 39, 40, 41, 42}, 32};
const RPT_LVDS_FAMILY_DATA k_other_family_data = {
    17353, 17355, 17349, 17352, 17365, {74, 75, 76, 77, 118, 119, 120, 121, 122}, CGA_TIME_VCO_FREQUENCY};

const RPT_LVDS_FAMILY_DATA& family_data(DEV_FAMILY_ENUM base_family) {
    return base_family == k_tervalunde ? k_tervalunde_data : k_other_family_data;
}

// The PLL that clocks a channel: the general PLL itself (A), an I/O PLL counter reached through the
// clock distribution (B), or the I/O PLL on the DPA clock input of a mode-3 receiver (C).
struct RPT_LVDS_CLOCK_SOURCE {
    enum KIND { NONE, GENERAL_PLL, IOPLL_COUNTER, DPA_IOPLL } kind = NONE;
    // Set whenever kind is not NONE, so callers test kind and then use the pointer without a null
    // check.
    const CDB_ATOM_NODE* pll = nullptr;
    // Has a meaning only for IOPLL_COUNTER; the other kinds leave it at 0.
    int counter = 0;
};

// Looks at what drives the channel's clock input and sorts it into one of the source kinds. Rate
// and PLL name both come from this result, so the two cells of a row always speak of the same PLL.
// NONE is a normal outcome and ends up as "--" in both cells.
RPT_LVDS_CLOCK_SOURCE find_clock_source(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family) {
    RPT_ASSERT_TEXT(atom != 0, "atom != 0");
    RPT_LVDS_CLOCK_SOURCE source;
    const CDB_ATOM_ITERM* clock =
        atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(family_data(base_family).clock_in));
    const CDB_ATOM_OTERM* driver = clock != nullptr ? clock->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    if (driver == nullptr) {
        // The DPA clock input is tried only when the ordinary clock input has no driver, and only
        // for mode 3. A mode-3 channel with a driven clock input takes the normal path below.
        if (rpt_lvds_serdes_mode_is(atom, base_family, 3, 3)) {
            const CDB_ATOM_NODE* iopll = rpt_get_dpa_clock_iopll(atom);
            if (iopll != nullptr) {
                RPT_ASSERT(iopll->is_iopll());
                source = {RPT_LVDS_CLOCK_SOURCE::DPA_IOPLL, iopll, 0};
            }
        }
        return source;
    }
    const CDB_ATOM_NODE* source_atom = driver->get_atom();
    RPT_ASSERT(source_atom);
    if (source_atom->is_general_pll())
        return {RPT_LVDS_CLOCK_SOURCE::GENERAL_PLL, source_atom, 0};
    // A clock from any other kind of atom is not followed further, and the channel reports no PLL.
    if (!source_atom->is_lvds_clock_tree() && !source_atom->is_phyclk())
        return source;
    // The two walks use different ports. The PHY clock walk has fixed port numbers for all
    // families, while the clock tree walk takes its input port from the family data and therefore
    // needs the base family.
    const CDB_ATOM_OTERM* iopll_out = source_atom->is_phyclk()
                                          ? rpt_trace_phyclk_to_iopll(source_atom)
                                          : rpt_trace_lvds_clock_tree_to_iopll(source_atom, base_family);
    if (iopll_out == nullptr)
        return source;
    const CDB_ATOM_NODE* iopll = iopll_out->get_atom();
    RPT_ASSERT_TEXT(iopll != 0, "source_atom != NULL");
    RPT_ASSERT_TEXT(iopll->is_iopll(), "source_atom->is_iopll()");
    const int index = iopll_out->get_literal_index();
    // On this port the output's index is the counter number itself. The check keeps it inside the
    // nine-entry frequency array.
    if (iopll_out->get_port_type() == k_iopll_counter_out) {
        RPT_ASSERT(index <= 8);
        return {RPT_LVDS_CLOCK_SOURCE::IOPLL_COUNTER, iopll, index};
    }
    if (iopll_out->get_port_type() == k_iopll_lvds_clock_out) {
        RPT_ASSERT(index <= 1);
        // The LVDS clock outputs map to every second counter: output 0 reads counter 0 and output
        // 1 reads counter 2.
        return {RPT_LVDS_CLOCK_SOURCE::IOPLL_COUNTER, iopll, 2 * index};
    }
    // The clock tree walk returns whichever I/O PLL output drives the tree, without looking at its
    // port type, so an output of a third type is first noticed here.
    RPT_INTERNAL_ERROR("Unexpected IOPLL port type");
}

// A rate cell of the frequency the time stands for.
std::string rate_text(const BIG_TIME& time) {
    // The frequency in MHz is used unscaled as the rate: a time of 1250 ps stands for 800 MHz and
    // is shown as 800 Mbps.
    return time.to_string_without_unit(BIG_TIME_UNIT_MHZ, 1, true) + " Mbps";
}

std::string time_attribute_rate_text(const CDB_ATOM_NODE* pll, int attribute) {
    BIG_TIME frequency;
    (void)cga_current_interface()->get_time_data(pll, static_cast<CGA_TIME_DATA_ENUM>(attribute), frequency);
    return rate_text(frequency);
}

// The pin an atom stands for once a buffer is replaced by its pad; null when it is no pin.
const CDB_ATOM_NODE* pin_behind(const CDB_ATOM_NODE* atom) {
    // Buffers are swapped for their pad before the pin test, so a buffer without a pad is an
    // internal error, while any other atom that is no pin simply gives null.
    if (atom->is_io_ibuf() || atom->is_io_obuf()) {
        atom = CUT_ATOM_IO::get_pad_from_buffer(atom, true);
        RPT_ASSERT_TEXT(atom != 0, "source_atom");
    }
    return atom->is_pin() ? atom : nullptr;
}

// The short path of the output term's name, else of its atom's.
std::string source_name(const CDB_ATOM_OTERM* oterm) {
    // Not every output term has an instance name, hence the fallback to the full path of its atom.
    const HDB_INSTANCE_NAME* name = oterm->get_instance_name();
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : oterm->get_atom()->get_hpath();
}

enum class RPT_LVDS_COLUMNS { CHANNEL, DPA };
struct RPT_LVDS_TABLE_KIND {
    const char* name;
    int mode;       // the DPA mode selected
    // The -1 must be tested before it is used as a mode, because a channel without the attribute
    // also reads as -1.
    int also_mode;  // a second mode selected, -1 for none
    RPT_LVDS_COLUMNS columns;
    // Decides the direction of the pin search: from the data output to its fanout for a
    // transmitter, from the data input to its driver for a receiver.
    bool transmitter;
};
const RPT_LVDS_TABLE_KIND k_receiver = {RDB_LVDS_RX_TABLE_NAME, 4, -1, RPT_LVDS_COLUMNS::CHANNEL, false};
// Modes 1 and 3 share this table. Mode 3 is also the one that may take its PLL from the DPA clock
// input.
const RPT_LVDS_TABLE_KIND k_dpa_receiver = {RDB_LVDS_RX_DPA_TABLE_NAME, 1, 3, RPT_LVDS_COLUMNS::DPA, false};
const RPT_LVDS_TABLE_KIND k_transmitter = {RDB_LVDS_TX_TABLE_NAME, 0, -1, RPT_LVDS_COLUMNS::CHANNEL, true};

}  // namespace

// Each family group keeps the mode in its own attribute with its own enum, so the caller passes
// one expected value per group and only the matching one is compared. Callers in this file pass
// the same number twice.
bool rpt_lvds_serdes_mode_is(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family, int value_tervalunde,
                             int value_other) {
    // A channel without the attribute keeps the initial -1, which no table selects.
    if (base_family == k_tervalunde) {
        KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_TOP_MODE_ENUM> mode(static_cast<CDB_IO_SERDES_DPA_TOP_MODE_ENUM>(-1));
        (void)cga_current_interface()->get_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, mode);
        return mode.get_int_value() == value_tervalunde;
    }
    KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_MODE_ENUM> mode(static_cast<CDB_IO_SERDES_DPA_MODE_ENUM>(-1));
    (void)cga_current_interface()->get_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_MODE, mode);
    return mode.get_int_value() == value_other;
}

// Climbs from tree to tree through their clock inputs until something other than a clock tree
// drives one. Returns the I/O PLL output found there, so the caller can still read its port type
// and index, or null if the chain ends undriven or at another kind of atom.
CDB_ATOM_OTERM* rpt_trace_lvds_clock_tree_to_iopll(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family) {
    RPT_ASSERT_TEXT(atom != 0, "atom != NULL");
    RPT_ASSERT_TEXT(
        atom->is_lvds_clock_tree() || atom->is_phyclk(),
        "atom->get_atom_type() == CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM || atom->get_atom_type() "
        "== CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM ||atom->get_atom_type()== "
        "CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM");
    const auto clock_in = static_cast<DB_INPUT_PORT_TYPE>(family_data(base_family).clock_tree_clock_in);
    // Clock trees that feed each other in a loop lead to no PLL.
    RPT_VISITED_ATOMS trees;
    // The insert serves as loop condition: it fails on an atom already seen, which ends the walk
    // with null instead of circling forever.
    for (const CDB_ATOM_NODE* current = atom; trees.insert(current);) {
        const CDB_ATOM_ITERM* clock = current->get_input_term_by_type(clock_in);
        CDB_ATOM_OTERM* driver = clock != nullptr ? clock->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (driver == nullptr)
            return nullptr;
        const CDB_ATOM_NODE* driving_atom = driver->get_atom();
        if (!driving_atom->is_lvds_clock_tree())
            return driving_atom->is_iopll() ? driver : nullptr;
        current = driving_atom;
    }
    return nullptr;
}

CDB_ATOM_OTERM* rpt_trace_phyclk_to_iopll(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT_TEXT(atom != 0, "phyclk_atom != NULL");
    const CDB_ATOM_NODE* iopll = nullptr;
    // The second clock input is consulted only if the first does not lead to an I/O PLL's LVDS
    // clock output.
    for (int clock_in : {k_phyclk_clock_in, k_phyclk_second_clock_in}) {
        iopll = CUT_ATOM_UTIL::get_atom_via_iterm_oterm(
            atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(clock_in)), k_iopll_lvds_clock_out,
            CDB_TRAVERSE::FLATTEN);
        if (iopll != nullptr)
            break;
    }
    // The search yields the PLL atom, not the term, so the output is fetched again, at index 0.
    return iopll != nullptr
               ? iopll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(k_iopll_lvds_clock_out), 0)
               : nullptr;
}

// Must be called on a SERDES DPA atom. Null means that its DPA clock input does not come from an
// I/O PLL's DPA clock output.
CDB_ATOM_NODE* rpt_get_dpa_clock_iopll(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT_TEXT(atom != 0, "atom != NULL");
    RPT_ASSERT(atom->is_io_serdes_dpa());
    return CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(atom, k_dpa_clock_in, k_iopll_dpa_clock_out, 0, false,
                                                        nullptr, CDB_TRAVERSE::FLATTEN);
}

std::string rpt_get_lvds_iopll_data_rate_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family) {
    const RPT_LVDS_CLOCK_SOURCE source = find_clock_source(atom, base_family);
    switch (source.kind) {
        case RPT_LVDS_CLOCK_SOURCE::GENERAL_PLL: {
            const int period = CUT_PLL_UTIL::get_nominal_vco_period(source.pll, CDB_ILLEGAL_TSM_DELAY);
            // A zero period has no frequency, so it gets a fixed text instead of going through the
            // conversion.
            return period == 0 ? std::string("0 Mbps") : rate_text(BIG_TIME::from_raw_ps(period));
        }
        case RPT_LVDS_CLOCK_SOURCE::IOPLL_COUNTER:
            // The index needs no check here, since find_clock_source has already bounded it on
            // both paths that yield a counter.
            return time_attribute_rate_text(source.pll,
                                            family_data(base_family).counter_frequency[source.counter]);
        case RPT_LVDS_CLOCK_SOURCE::DPA_IOPLL:
            return time_attribute_rate_text(source.pll, family_data(base_family).vco_frequency);
        case RPT_LVDS_CLOCK_SOURCE::NONE:
            break;
    }
    return "--";
}

std::string rpt_get_lvds_pll_name_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family) {
    const RPT_LVDS_CLOCK_SOURCE source = find_clock_source(atom, base_family);
    return source.kind == RPT_LVDS_CLOCK_SOURCE::NONE ? std::string("--") : source.pll->get_hpath();
}

// Follows the input back to its driver and through an input buffer to the pad. Null covers an
// unconnected input, a constant one and a driver that is not a pin.
const CDB_ATOM_NODE* rpt_lvds_pin_driving(const CDB_ATOM_ITERM* iterm) {
    // An unconnected data input has no pin (not a broken netlist).
    if (iterm == nullptr || !iterm->is_connected() || iterm->is_vcc_or_gnd())
        return nullptr;
    // Constant inputs have been turned away above, so a missing driver at this point is an
    // internal error.
    const CDB_ATOM_OTERM* oterm = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    RPT_ASSERT(oterm);
    const CDB_ATOM_NODE* source_atom = oterm->get_atom();
    RPT_ASSERT(source_atom);
    return pin_behind(source_atom);
}

// Walks the whole fanout without stopping at the first hit, so when an output reaches several pins
// the last one in fanout order is returned. The output term must not be null.
const CDB_ATOM_NODE* rpt_lvds_last_pin_driven(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_NODE* pin = nullptr;
    if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
        return pin;
    for (auto it = oterm->begin_iterm_fanout(CDB_TRAVERSE::FLATTEN); it != oterm->end_iterm_fanout(); ++it) {
        const CDB_ATOM_ITERM* iterm = *it;
        RPT_ASSERT(iterm);
        const CDB_ATOM_NODE* fanout_node = iterm->get_atom();
        RPT_ASSERT(fanout_node);
        if (const CDB_ATOM_NODE* found = pin_behind(fanout_node))
            pin = found;
    }
    return pin;
}

std::string rpt_get_lvds_rx_positive_pin_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom);
    const CDB_ATOM_NODE* pin =
        rpt_lvds_pin_driving(atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(k_rx_data_in)));
    return pin != nullptr ? pin->get_hpath() : "--";
}

std::string rpt_get_lvds_tx_positive_pin_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom);
    const CDB_ATOM_OTERM* oterm =
        atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(k_tx_data_out));
    // Unlike the receiver's data input, which may be absent and then reads "--", the transmitter's
    // data output has to exist.
    RPT_ASSERT(oterm);
    const CDB_ATOM_NODE* pin = rpt_lvds_last_pin_driven(oterm);
    return pin != nullptr ? pin->get_hpath() : "--";
}

// The time is both input and output: it is overwritten only when a general PLL drives the buffer.
// Otherwise the caller's value stays and is the one formatted, so it must be initialised before
// the call.
std::string rpt_get_lvds_data_rate_text(const CDB_ATOM_NODE* atom, BIG_TIME& time) {
    const CDB_ATOM_NODE* source_atom = nullptr;
    // Input 71 wins over input 35 when the buffer has both.
    for (int port : {35, static_cast<int>(DB_PORT_CLKBUF_IN)}) {
        if (!atom->has_input_port_type(static_cast<DB_INPUT_PORT_TYPE>(port)))
            continue;
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
        RPT_ASSERT(iterm);
        source_atom = CUT_ATOM_UTIL::get_atom_via_iterm(iterm, CDB_TRAVERSE::FLATTEN);
    }
    // Fails when the buffer has neither input or when the last one present has no source atom.
    RPT_ASSERT(source_atom != 0);
    if (source_atom->is_general_pll())
        time = BIG_TIME::from_raw_ps(
            static_cast<uint64_t>(CUT_PLL_UTIL::get_nominal_vco_period(source_atom, CDB_ILLEGAL_TSM_DELAY)));
    return rate_text(time);
}

// Called for the period it leaves in the time; the text is dropped. With a source other than a
// general PLL the time stays 0 and the answer is false. The comparison is strict: a converted
// delay of 420 gives 840 and passes as within the limit, 421 gives 842 and exceeds it.
bool rpt_clkbuf_period_exceeds_limit(const CDB_ATOM_NODE* clkbuf) {
    BIG_TIME time = BIG_TIME::from_raw_ps(0);
    rpt_get_lvds_data_rate_text(clkbuf, time);
    // The buffer's period counts twice.
    return 2 * static_cast<int64_t>(time.convert_to_tsm_delay()) > 840;
}

// An absent or unconnected port gives the "none" text. A real driver is preferred over a constant,
// and a connected input with neither keeps "none" too.
std::string RPT_COLLECTOR::get_lvds_port_source_text(const CDB_ATOM_NODE* atom, int port_type) const {
    RPT_ASSERT(atom != 0);
    std::string text = RDB_NONE;
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type));
    if (iterm == nullptr || !iterm->is_connected())
        return text;
    if (const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE::FLATTEN))
        text = source_name(driver);
    else if (iterm->is_logical_vcc())
        text = RDB_VCC;
    else if (iterm->is_logical_gnd())
        text = RDB_GND;
    return text;
}

bool RPT_COLLECTOR::add_lvds_titles(std::vector<std::string>& titles) const {
    if (!m_device_info->is_set(RPT_DEVICE_INFO::LVDS_TITLES)) {
        rpt_debug_printf(2, "This report doesn't support LVDS display for this device yet.");
        return false;
    }
    // The order has to match the cells that collect_lvds_table pushes, since nothing ties a title
    // to its cell but position. Seven titles here, seven cells there for the CHANNEL layout.
    titles.insert(titles.end(), {RDB_NAME, RDB_LVDS_CLOCK0, RDB_LVDS_ENABLE0, RDB_LVDS_DATA_WIDTH,
                                 RDB_LVDS_POSITIVE_PIN, RDB_LVDS_DATA_RATE, RDB_LVDS_PLL});
    return true;
}

bool RPT_COLLECTOR::add_dpa_lvds_titles(std::vector<std::string>& titles) const {
    // The flag alone decides for other families; base family 28 is accepted even without it.
    if (!m_device_info->is_set(RPT_DEVICE_INFO::DPA_LVDS_TITLES) && m_base_device_family != k_tervalunde) {
        rpt_debug_printf(2, "This report doesn't support DPA-LVDS display for this device yet.");
        return false;
    }
    // Bitslip and reset take the place of the enable column, giving eight titles for the eight
    // cells of the DPA layout.
    titles.insert(titles.end(),
                  {RDB_NAME, RDB_LVDS_CLOCK0, RDB_LVDS_DPA_BITSLIP, RDB_LVDS_DPA_RST, RDB_LVDS_DATA_WIDTH,
                   RDB_LVDS_POSITIVE_PIN, RDB_LVDS_DATA_RATE, RDB_LVDS_PLL});
    return true;
}

namespace {

// Shared by the three tables, which differ only in the kind row. The caller owns the returned
// table; null means that no channel had a selected mode or that the device has no titles for this
// layout.
RDB_TABLE_OBJECT* collect_lvds_table(const RPT_COLLECTOR& collector, const RPT_LVDS_TABLE_KIND& kind) {
    const DEV_FAMILY_ENUM family = collector.get_base_family();
    const RPT_LVDS_FAMILY_DATA& ports = family_data(family);
    const CDB_ATOM_NETLIST* netlist = collector.get_atom_netlist();
    // Owned here until returned: an internal error on a later channel leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT_TEXT(atom != 0, "atom != NULL");
        // Without the test for a negative second mode, the -1 of a single-mode table would match
        // every channel that lacks the mode attribute.
        if (!atom->is_io_serdes_dpa() ||
            !(rpt_lvds_serdes_mode_is(atom, family, kind.mode, kind.mode) ||
              (kind.also_mode >= 0 && rpt_lvds_serdes_mode_is(atom, family, kind.also_mode, kind.also_mode))))
            continue;
        // The table is made at the first matching channel, so a design without one gets no empty
        // table, and the "not supported" message appears only if there was something to show.
        if (table == nullptr) {
            std::vector<std::string> titles;
            const bool supported = kind.columns == RPT_LVDS_COLUMNS::DPA
                                       ? collector.add_dpa_lvds_titles(titles)
                                       : collector.add_lvds_titles(titles);
            // Support depends on the device and not on the channel, so the walk stops at once and
            // the message is printed a single time.
            if (!supported)
                return nullptr;
            table.reset(rpt_new_table_object(kind.name));
            table->add_row(rpt_new_string_row(titles));
        }
        std::vector<std::string> cells = {atom->get_hpath(),
                                          collector.get_lvds_port_source_text(atom, ports.clock_in)};
        if (kind.columns == RPT_LVDS_COLUMNS::DPA) {
            cells.push_back(collector.get_lvds_port_source_text(atom, ports.bitslip_in));
            cells.push_back(collector.get_lvds_port_source_text(atom, ports.dpa_reset_in));
        } else {
            cells.push_back(collector.get_lvds_port_source_text(atom, ports.enable_in));
        }
        cells.push_back(CUT_ATOM_IO::get_lvds_data_width_as_str(atom, family));
        cells.push_back(kind.transmitter ? rpt_get_lvds_tx_positive_pin_text(atom)
                                         : rpt_get_lvds_rx_positive_pin_text(atom));
        cells.push_back(rpt_get_lvds_iopll_data_rate_text(atom, family));
        cells.push_back(rpt_get_lvds_pll_name_text(atom, family));
        table->add_row(rpt_new_string_row(cells));
    }
    // Hands ownership to the caller; yields null if the loop never created a table.
    return table.release();
}

}  // namespace

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_lvds_receiver() {
    return collect_lvds_table(*this, k_receiver);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_dpa_lvds_receiver() {
    return collect_lvds_table(*this, k_dpa_receiver);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_lvds_transmitter() {
    return collect_lvds_table(*this, k_transmitter);
}
