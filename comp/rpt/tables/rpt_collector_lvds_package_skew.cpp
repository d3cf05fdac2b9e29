// The LVDS package-skew compensation tables: for each channel of a PLL group the trace delay its board
// trace should add so that the package's pin-to-pin skew (averaged over the migration chain) is
// compensated, and for each group the sampling window or TCCS it gains.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "devstore_dmgr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cut.h"
#include "tables/rpt_signal_lvds_tables.h"

namespace {

// Builds the receiver and transmitter package-skew tables. Each collector walks the netlist twice:
// from I/O PLLs through clock trees and PHY clocks to SERDES channels, then from general PLLs
// through slow clock buffers to old-style channels. The channels of one PLL form a group;
// RPT_SKEW_PASS hands each to add_package_skew_row, which finds the pin, derives the delay to add
// and updates the pass's accumulators, from which a summary row closes the group. At the end, rows
// without distinct pin delays behind them give way to a message.
constexpr DEV_FAMILY_ENUM k_tervalunde = static_cast<DEV_FAMILY_ENUM>(28);
constexpr int k_pad_name = 0;
constexpr int k_pad_pin_id = 1;

constexpr int k_iopll_lvds_clock_out = 11343;
constexpr int k_pll_clock_out = 22;      // also a clock buffer's output
constexpr int k_tree_to_serdes = 16913;  // transmitters; receivers of families other than 28
constexpr int k_tree_to_serdes_tervalunde_rx = 11278;
// Outputs of a tree that lead to its neighbours, which are entered through k_tree_clock_in.
constexpr int k_tree_neighbour_outs[] = {16914, 16912};
constexpr int k_tree_clock_in = 17365;
constexpr int k_phyclk_neighbour_outs[] = {11298, 11295, 11296, 11297};
constexpr int k_phyclk_neighbour_in = 9280;
// The same number as k_iopll_lvds_clock_out, but looked up on a PHY clock and not on the PLL.
constexpr int k_phyclk_to_serdes = 11343;
constexpr int k_old_rx_data_in = 20;
constexpr int k_old_tx_data_out = 3;
constexpr int k_old_tx_clock_use = 581;

// The accumulators of one pass: the reference channel's delay and total, and the extremes of the two
// offsets (both start at 0, so 0 is always inside the spread).
struct RPT_SKEW_ACCUMULATORS {
    // Written only when the row being added is the reference itself, so the reference must be its
    // group's first row; later rows are measured against it.
    int ref_delay = 0;
    int ref_total = 0;
    // Offset 1 is a channel's package delay less the reference's; offset 2 is the same difference
    // once the recommended addition is included.
    int max_offset1 = 0;
    int min_offset1 = 0;
    int max_offset2 = 0;
    int min_offset2 = 0;
};

// One PLL's group: its reference channel, its channel rows and whether a summary is due.
struct RPT_SKEW_GROUP {
    // The first channel that add_channel receives; it stays null while the PLL has none.
    const CDB_ATOM_NODE* reference = nullptr;
    // Counts channels only: a PLL's own row, added through add_row, leaves it alone.
    int rows = 0;
    bool row_added = false;
};

// Kept apart from the real limits, which are channel counts and so not negative.
constexpr int k_no_limit = -1;

// The fan-out atoms of the output, in fan-out order.
template <class VISIT>
void for_each_fanout_atom(const CDB_ATOM_OTERM* clk_oterm, VISIT visit) {
    // A missing or unconnected output visits nothing, so callers can pass the result of a lookup
    // straight in, and the assertion below can demand a first terminal.
    if (clk_oterm == nullptr || !clk_oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
        return;
    auto clk_iterm_iter = clk_oterm->begin_iterm_fanout(CDB_TRAVERSE::FLATTEN);
    RPT_ASSERT(clk_iterm_iter != clk_oterm->end_iterm_fanout());
    for (; clk_iterm_iter != clk_oterm->end_iterm_fanout(); ++clk_iterm_iter) {
        CDB_ATOM_ITERM* iterm = *clk_iterm_iter;
        RPT_ASSERT(iterm);
        visit(iterm);
    }
}

// Null when the atom has no such output; the helpers that take the result test for that.
const CDB_ATOM_OTERM* output_of(const CDB_ATOM_NODE* atom, int type) {
    return atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type), 0);
}

bool has_output_port(const CDB_ATOM_NODE* atom, int type) {
    return output_of(atom, type) != nullptr;
}

// A clock buffer whose output is in use and whose source PLL is slow enough for the old-style channels.
const CDB_ATOM_OTERM* slow_clkbuf_output(const CDB_ATOM_NODE* atom) {
    // Anything but a clock buffer gives null, which the fan-out helpers take as no fan-out, so the
    // general-PLL pass can offer every atom the PLL drives.
    if (!atom->is_clkbuf())
        return nullptr;
    const CDB_ATOM_OTERM* out = output_of(atom, k_pll_clock_out);
    // The connection is tested first, so the period is asked only of a buffer whose output is in
    // use. A period above the limit means a clock slow enough.
    return out != nullptr && cdb_is_connected(out, CDB_TRAVERSE::FLATTEN) &&
                   rpt_clkbuf_period_exceeds_limit(atom)
               ? out
               : nullptr;
}

// Looks at the first destination only; further fan-out of the output is ignored.
const CDB_ATOM_NODE* first_fanout_atom(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_ITERM* first = oterm != nullptr ? oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN) : nullptr;
    return first != nullptr ? first->get_atom() : nullptr;
}

// The DPA mode of a transmitter candidate, whose attribute must be there.
bool transmitter_mode_is_zero(const CDB_ATOM_NODE* connected_atom, bool top_mode) {
    // Channels reached through a PHY clock are judged by the top-mode attribute, those reached
    // through a clock tree by the plain one.
    if (top_mode) {
        // Starts at -1, so the comparison with 0 can succeed only through a value that was read.
        KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_TOP_MODE_ENUM> mode(static_cast<CDB_IO_SERDES_DPA_TOP_MODE_ENUM>(-1));
        RPT_ASSERT_TEXT(
            cga_current_interface()->get_enum_data(connected_atom, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, mode),
            "cga_current_interface()->get_enum_data(connected_atom, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, &mode)");
        return mode.get_int_value() == 0;
    }
    KTL_ENUM_TYPE<CDB_IO_SERDES_DPA_MODE_ENUM> mode(static_cast<CDB_IO_SERDES_DPA_MODE_ENUM>(-1));
    RPT_ASSERT_TEXT(
        cga_current_interface()->get_enum_data(connected_atom, CGA_ENUM_IO_SERDES_DPA_MODE, mode),
        "cga_current_interface()->get_enum_data(connected_atom, CGA_ENUM_IO_SERDES_DPA_MODE, &mode)");
    return mode.get_int_value() == 0;
}

void append(std::vector<CDB_ATOM_NODE*>& list, const std::vector<CDB_ATOM_NODE*>& more) {
    list.insert(list.end(), more.begin(), more.end());
}

std::vector<CDB_ATOM_NODE*> atoms_driven_by(const CDB_ATOM_NODE* atom, int out_port) {
    return CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, out_port, 0, nullptr, CDB_TRAVERSE::FLATTEN);
}

// The SERDES candidates of a clock tree: its own and those of its neighbouring trees.
std::vector<CDB_ATOM_NODE*> clock_tree_channels(const CDB_ATOM_NODE* tree) {
    // The tree's own channels come before the neighbours', and this order decides which channel
    // becomes the reference when the group is still empty.
    std::vector<CDB_ATOM_NODE*> list = atoms_driven_by(tree, k_tree_to_serdes);
    // Goes one step only: the neighbours of a neighbour are not followed.
    for (int out : k_tree_neighbour_outs) {
        const CDB_ATOM_NODE* neighbour = CUT_ATOM_UTIL::get_atom_via_oterm_iterm(
            output_of(tree, out), k_tree_clock_in, nullptr, CDB_TRAVERSE::FLATTEN);
        if (neighbour != nullptr && neighbour->is_lvds_clock_tree())
            append(list, atoms_driven_by(neighbour, k_tree_to_serdes));
    }
    return list;
}

// The SERDES candidates of a PHY clock and of its neighbouring PHY clocks.
std::vector<CDB_ATOM_NODE*> phyclk_channels(const CDB_ATOM_NODE* phyclk) {
    // Up to five members, the PHY clock and four neighbours; a neighbour that is missing or of
    // another kind is dropped in the loop below.
    std::vector<const CDB_ATOM_NODE*> members = {phyclk};
    for (int out : k_phyclk_neighbour_outs)
        members.push_back(CUT_ATOM_UTIL::get_atom_via_oterm_iterm(
            output_of(phyclk, out), k_phyclk_neighbour_in, nullptr, CDB_TRAVERSE::FLATTEN));
    std::vector<CDB_ATOM_NODE*> list;
    for (const CDB_ATOM_NODE* member : members)
        if (member != nullptr && member->is_phyclk())
            append(list, atoms_driven_by(member, k_phyclk_to_serdes));
    return list;
}

}  // namespace

std::string rpt_get_package_skew_rx_pin_text(const CDB_ATOM_NODE* atom, uint32_t& location) {
    const CDB_ATOM_ITERM* iterm = nullptr;
    // The first port the atom has wins, in this order, even if no pin is then found behind it.
    for (int port : {k_old_rx_data_in, 3377, 7}) {
        iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
        if (iterm != nullptr)
            break;
    }
    const CDB_ATOM_NODE* pin = rpt_lvds_pin_driving(iterm);
    if (pin == nullptr)
        return "--";
    // Written only when a pin is found, so the caller must preset the location to a value that
    // means unplaced.
    location = pin->get_location_index();
    return pin->get_hpath();
}

std::string rpt_get_package_skew_tx_pin_text(const CDB_ATOM_NODE* atom, uint32_t& location) {
    const CDB_ATOM_OTERM* oterm = output_of(atom, k_old_tx_data_out);
    if (oterm == nullptr)
        oterm = output_of(atom, 4631);
    // This output, where present, takes precedence over both ports tried above.
    if (const CDB_ATOM_OTERM* io_out = output_of(atom, 114))
        oterm = io_out;
    // Unlike the receiver lookup, this one demands that the atom has one of the three outputs.
    RPT_ASSERT(oterm != 0);
    const CDB_ATOM_NODE* pin = rpt_lvds_last_pin_driven(oterm);
    if (pin == nullptr)
        return "--";
    location = pin->get_location_index();
    return pin->get_hpath();
}

std::vector<std::string> rpt_new_package_skew_summary_cells(int max_offset1, int min_offset1, int max_offset2,
                                                            int min_offset2, const std::string& unit) {
    // The gain is the spread before compensation less the spread after it. Extremes of 40 and -10
    // before, and 5 and 0 after, give 50 - 5 = 45. The 64-bit casts keep the difference of two int
    // extremes from overflowing.
    const int64_t reduction =
        (static_cast<int64_t>(max_offset1) - min_offset1) - (static_cast<int64_t>(max_offset2) - min_offset2);
    return {" ", " ", " ", std::to_string(reduction) + unit};
}

// Works out a package's largest pin delay once and keeps it under the package's address. Each row
// asks for it again, for the current package and for each migration package, so the cache spares
// repeated scans.
int RPT_COLLECTOR::max_pin_trace_delay(const DEV_PKG_INFO* package) {
    auto [it, added] = m_max_pin_trace_delays.try_emplace(package, 0);
    if (added)
        it->second = rpt_get_max_pin_trace_delay(package, m_new_pin_delays);
    return it->second;
}

// The pad-based lookup needs both the new pin delays and parasitic data in the package; otherwise
// the pin id is the key. The choice is made per package, so the parts of one migration chain may
// take different paths.
int RPT_COLLECTOR::pad_trace_delay_in(const DEV_PAD* pad, int pin_id, const DEV_PKG_INFO* package) const {
    return package->get_parasitic() != nullptr && m_new_pin_delays
               ? rpt_get_pad_trace_delay_from_new_db(pad, package)
               : rpt_get_pin_trace_delay(pin_id, package, m_new_pin_delays);
}

// Adds one channel's row and folds its delays into the accumulators. The group's reference must be
// added before its other channels, as their offsets are taken from ref_delay and ref_total. An
// atom without a usable pin still gets a row, with an addition of 0ps, and leaves the accumulators
// untouched.
RDB_TABLE_OBJECT* RPT_COLLECTOR::add_package_skew_row(const CDB_ATOM_NODE* atom,
                                                      const CDB_ATOM_NODE* ref_atom, RDB_TABLE_OBJECT* table,
                                                      bool is_rx, bool /*is_tx*/, int& ref_delay,
                                                      int& ref_total, int& max_offset1, int& min_offset1,
                                                      int& max_offset2, int& min_offset2) {
    RPT_ASSERT_TEXT(ref_atom != 0, "ref_tccs_node !=0");
    uint32_t location = CDB_ATOM_UNPLACED;
    const std::string pin = is_rx ? rpt_get_package_skew_rx_pin_text(atom, location)
                                  : rpt_get_package_skew_tx_pin_text(atom, location);
    const DEV_DEVICE* device_tmp = DMGR_UTILITY::get_current_device();
    RPT_ASSERT(device_tmp != 0);
    const DEV_MIGRATION_INFO* mig_info_tmp = device_tmp->get_migration_info();
    const DEV_PAD_INFO* pad_info = device_tmp->get_pad_info();
    RPT_ASSERT(pad_info != 0);
    const DEV_PAD* pad = location != CDB_ATOM_UNPLACED ? pad_info->get_pad_by_global_id(location) : nullptr;

    int64_t addition = 0;
    // The validity test comes before the pin id is read, and a null pad, as for an unplaced pin,
    // skips the whole calculation.
    if (pad != nullptr && pad->is_valid_int_enum(k_pad_pin_id) &&
        pad->get_int_data(k_pad_pin_id) != DEV_ILLEGAL_PIN_ID) {
        const int pin_id = pad->get_int_data(k_pad_pin_id);
        const DEV_PKG_INFO* package = device_tmp->get_pkg_info();
        const int max_delay = max_pin_trace_delay(package);
        int64_t pin_trace_delay = pad_trace_delay_in(pad, pin_id, package);
        // The current package must know the delay, whereas a migration part that does not is
        // merely left out of the average.
        RPT_ASSERT_TEXT(pin_trace_delay != CDB_ILLEGAL_TSM_DELAY, "pin_trace_delay!=CDB_ILLEGAL_TSM_DELAY");
        // Brings the pin up to the slowest one of its package: with a maximum of 100 and a pin
        // delay of 70 the board trace should add 30.
        addition = max_delay - pin_trace_delay;
        const int parts = rpt_get_migration_part_count();
        if (parts > 0) {
            // A part without migration information has no chain (count 0), so the chain is there.
            RPT_ASSERT(mig_info_tmp != 0);
            // The divisor of the averages, lowered for each part that is left out.
            int remaining = parts;
            int64_t differences = 0;
            int64_t delays = 0;
            for (int i = 0; i < parts; ++i) {
                const DEV_PKG_INFO* mig_package = mig_info_tmp->get_pkg_info_of(i);
                RPT_ASSERT(mig_package != 0);
                const int delay = pad_trace_delay_in(pad, pin_id, mig_package);
                if (delay == CDB_ILLEGAL_TSM_DELAY) {
                    --remaining;
                    if (pad->is_valid_string_enum(k_pad_name))
                        rpt_debug_printf(2,
                                         "Excluding this mig part as PIN_TRACE_DELAY could not be found. "
                                         "pin_id=%d, pin_name=%s, mig_part_id=%d",
                                         pin_id, pad->get_string_data(k_pad_name).c_str(), i);
                    else
                        rpt_debug_printf(2,
                                         "Excluding this mig part as PIN_TRACE_DELAY could not be found. "
                                         "pin_id=%d, pin_name=NOT_FOUND, mig_part_id=%d",
                                         pin_id, i);
                    continue;
                }
                differences += max_pin_trace_delay(mig_package) - delay;
                delays += delay;
            }
            // With every part excluded the current package's own values stand.
            if (remaining > 0) {
                // With maxima of 100 and 90 and pin delays of 60 and 80, the differences 40 and 10
                // average to 25 and the delays to 70. Both divisions drop the fraction.
                addition = differences / remaining;
                pin_trace_delay = delays / remaining;
            }
        }
        // Without migration parts this equals the package maximum for every channel, so offset 2
        // stays 0 and the whole spread counts as gain. With averages, totals can differ through
        // rounding: summed differences and delays of 99 and 101 over two parts give 49 + 50 = 99,
        // but 100 and 100 give 100.
        const int64_t total = pin_trace_delay + addition;
        // The reference is recognised by its address and only sets the base. With a reference
        // delay of 60, a channel of 85 has an offset 1 of 25.
        if (atom == ref_atom) {
            ref_delay = static_cast<int>(pin_trace_delay);
            ref_total = static_cast<int>(total);
        } else {
            const auto offset1 = static_cast<int>(pin_trace_delay - ref_delay);
            const auto offset2 = static_cast<int>(total - ref_total);
            max_offset1 = std::max(max_offset1, offset1);
            min_offset1 = std::min(min_offset1, offset1);
            max_offset2 = std::max(max_offset2, offset2);
            min_offset2 = std::min(min_offset2, offset2);
        }
    }
    const std::string name = atom->is_iopll() || atom->is_io_serdes_dpa()
                                 ? atom->get_hpath()
                                 : CUT_RPT_UTILITY::get_atom_name(atom);
    // The gain column stays blank here, since only the summary row fills it.
    table->add_row(rpt_new_string_row({name, pin, std::to_string(addition) + "ps", " "}));
    return table;
}

namespace {

// One pass's state: the table, the accumulators and the row and summary steps.
class RPT_SKEW_PASS {
  public:
    // Keeps a reference to the collector and a plain pointer to the table, so both must outlive
    // the pass; the table stays owned by the caller.
    RPT_SKEW_PASS(RPT_COLLECTOR& collector, RDB_TABLE_OBJECT* table, bool is_rx)
        : m_collector(collector), m_table(table), m_is_rx(is_rx) {}

    // Called between the two passes of a collector. add_summary clears no accumulators, so within
    // a pass the extremes run on from group to group.
    void reset() { m_acc = RPT_SKEW_ACCUMULATORS(); }

    // Names the reference before adding the row, because add_package_skew_row asserts that there
    // is one and sets the base when the two atoms are the same.
    void add_channel(RPT_SKEW_GROUP& group, const CDB_ATOM_NODE* channel) {
        ++group.rows;
        if (group.reference == nullptr)
            group.reference = channel;
        add_row(group, channel);
    }

    // Adds a row without counting a channel. The general-PLL pass calls it directly for the PLL
    // itself, and the group must then already have a reference.
    void add_row(RPT_SKEW_GROUP& group, const CDB_ATOM_NODE* atom) {
        m_collector.add_package_skew_row(atom, group.reference, m_table, m_is_rx, !m_is_rx, m_acc.ref_delay,
                                         m_acc.ref_total, m_acc.max_offset1, m_acc.min_offset1,
                                         m_acc.max_offset2, m_acc.min_offset2);
        group.row_added = true;
    }

    // The group's summary row: "-" while the group has no more channels than the limit.
    void add_summary(RPT_SKEW_GROUP& group, int limit) {
        // The title row counts as a row, so a table of one row has no channels yet.
        if (!group.row_added || m_table->get_number_of_rows() <= 1)
            return;
        // With a limit of 2, a group of two channels shows "-" and one of three shows the gain;
        // k_no_limit always shows the gain.
        m_table->add_row(rpt_new_string_row(
            limit != k_no_limit && group.rows <= limit
                ? std::vector<std::string>{" ", " ", " ", "-"}
                : rpt_new_package_skew_summary_cells(m_acc.max_offset1, m_acc.min_offset1, m_acc.max_offset2,
                                                     m_acc.min_offset2, "ps")));
        // A second call for the same group then adds nothing until another row comes in.
        group.row_added = false;
    }

  private:
    RPT_COLLECTOR& m_collector;
    RDB_TABLE_OBJECT* m_table;
    bool m_is_rx;
    RPT_SKEW_ACCUMULATORS m_acc;
};

template <class VISIT>
void for_each_atom(const CDB_ATOM_NETLIST* netlist, VISIT visit) {
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != 0);
        visit(atom);
    }
}

// The table with its title row.
std::unique_ptr<RDB_TABLE_OBJECT> new_skew_table(const char* name, const char* gain_title) {
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object(name));
    table->add_row(
        rpt_new_string_row({RDB_NAME, RDB_PIN, RDB_LVDS_RECOMMENDED_TRACE_DELAY_ADDITION, gain_title}));
    return table;
}

// The general-PLL pass of both tables: per general PLL one group of the channels the visitor adds for
// each atom the PLL's clock output drives; with pll_row, a group with rows and a reference ends with the
// PLL's row.
template <class ADD>
void general_pll_pass(const CDB_ATOM_NETLIST* netlist, bool skew, RPT_SKEW_PASS& pass, bool pll_row,
                      ADD add_channels) {
    for_each_atom(netlist, [&](const CDB_ATOM_NODE* atom) {
        // With the skew option off the pass adds no rows, and the table keeps only what it already
        // held.
        if (!atom->is_general_pll() || !skew)
            return;
        RPT_SKEW_GROUP group;
        // The visitor is offered every atom on the clock output and decides itself which channels,
        // if any, join the group.
        for_each_fanout_atom(output_of(atom, k_pll_clock_out),
                             [&](const CDB_ATOM_ITERM* iterm) { add_channels(group, iterm->get_atom()); });
        // Placed before the summary, so the PLL's offsets count in the spread when its pin has a
        // delay.
        if (pll_row && group.row_added && group.reference != nullptr)
            pass.add_row(group, atom);
        pass.add_summary(group, k_no_limit);
    });
}

// Uniform or missing pin delays leave nothing to compensate: the message pair replaces the rows.
void replace_by_message_unless_distinct(const RPT_COLLECTOR& collector, RDB_TABLE_OBJECT& table) {
    // Leaves the table alone if it holds only its title, if the pin delays differ, or if the
    // setting asks for preliminary delays to be shown.
    if (table.get_number_of_rows() <= 1 || collector.has_distinct_pin_trace_delays() ||
        cfg_is_on("enable_display_package_skew_compensation_reporting_using_prelim_pin_delay", false))
        return;
    // Removes the title row too, so the first message row takes its place at the top.
    table.clear_rows();
    table.add_row(rpt_new_string_row({RDB_MESSAGES_STR}));
    table.add_row(rpt_new_string_row({RDB_LVDS_PIN_DELAY_IS_NOT_AVAILABLE}));
}

}  // namespace

// Gathers the receiver channels in two passes over the netlist and returns a table the caller
// owns. Without the package-skew option, or without matching channels, it holds only the title
// row.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_lvds_package_skew_compensation_rx() {
    std::unique_ptr<RDB_TABLE_OBJECT> table = new_skew_table(RDB_LVDS_RX_PKG_SKEW_COMPENSATION_TABLE_NAME,
                                                             RDB_LVDS_ESTIMATED_SAMPLING_WINDOW_REDUCTION);
    const bool skew = m_device_info->is_set(RPT_DEVICE_INFO::PACKAGE_SKEW_COMPENSATION);
    // The choice goes by base family and applies to clock trees and PHY clocks alike.
    const int tree_out =
        m_base_device_family == k_tervalunde ? k_tree_to_serdes_tervalunde_rx : k_tree_to_serdes;
    // Emptied before any row is added, so maxima from an earlier collection are not reused.
    m_max_pin_trace_delays.clear();
    RPT_SKEW_PASS pass(*this, table.get(), true);
    // Pass 1: the channels an I/O PLL clocks through the clock trees and PHY clocks.
    for_each_atom(m_atom_netlist, [&](const CDB_ATOM_NODE* atom) {
        if (!atom->is_iopll() || !skew)
            return;
        RPT_SKEW_GROUP group;
        for_each_fanout_atom(output_of(atom, k_iopll_lvds_clock_out), [&](const CDB_ATOM_ITERM* iterm) {
            const CDB_ATOM_NODE* clock = iterm->get_atom();
            if (!clock->is_lvds_clock_tree() && !clock->is_phyclk())
                return;
            // Takes only channels driven directly by this clock; the transmitter table also
            // follows neighbouring clocks.
            for (const CDB_ATOM_NODE* channel : atoms_driven_by(clock, tree_out))
                if (channel->is_io_serdes_dpa() &&
                    rpt_lvds_serdes_mode_is(channel, m_base_device_family, 4, 4))
                    pass.add_channel(group, channel);
        });
        // A group with a single receiver has nothing to be compared with, so its summary reads
        // "-".
        pass.add_summary(group, 1);
    });
    // The second pass starts from fresh extremes, so offsets of the SERDES channels do not enter
    // its summaries.
    pass.reset();
    // Pass 2: the old-style receivers a general PLL clocks through a slow clock buffer, and the PLL.
    general_pll_pass(m_atom_netlist, skew, pass, true,
                     [&](RPT_SKEW_GROUP& group, const CDB_ATOM_NODE* clock) {
                         // Follows only the first destination of the buffer, whereas the
                         // transmitter pass visits them all.
                         const CDB_ATOM_NODE* receiver = first_fanout_atom(slow_clkbuf_output(clock));
                         if (receiver != nullptr && receiver->is_lvds_rx() &&
                             receiver->has_input_port_type(static_cast<DB_INPUT_PORT_TYPE>(k_old_rx_data_in)))
                             pass.add_channel(group, receiver);
                     });
    replace_by_message_unless_distinct(*this, *table);
    return table.release();
}

// Gathers the transmitter channels with the same two-pass scheme as the receiver table, but
// follows neighbouring clocks and adds no row for the PLL. The caller owns the returned table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_lvds_package_skew_compensation_tx() {
    std::unique_ptr<RDB_TABLE_OBJECT> table =
        new_skew_table(RDB_LVDS_TX_PKG_SKEW_COMPENSATION_TABLE_NAME, RDB_LVDS_ESTIMATED_TCCS_REDUCTION);
    const bool skew = m_device_info->is_set(RPT_DEVICE_INFO::PACKAGE_SKEW_COMPENSATION);
    m_max_pin_trace_delays.clear();
    RPT_SKEW_PASS pass(*this, table.get(), false);
    // Pass 1: the transmitters an I/O PLL clocks through a clock tree and its neighbours, or a PHY clock
    // and its neighbours; a general PLL has nothing here.
    for_each_atom(m_atom_netlist, [&](const CDB_ATOM_NODE* atom) {
        // An atom that answers to both PLL tests is left to the second pass here; the receiver
        // collector makes no such exclusion.
        if (!atom->is_iopll() || atom->is_general_pll() || !skew)
            return;
        RPT_SKEW_GROUP group;
        for_each_fanout_atom(output_of(atom, k_iopll_lvds_clock_out), [&](const CDB_ATOM_ITERM* iterm) {
            const CDB_ATOM_NODE* clock = iterm->get_atom();
            const bool tree = clock->is_lvds_clock_tree();
            if (!tree && !clock->is_phyclk())
                return;
            // The kind of clock picks both the channel search and, through !tree, the mode
            // attribute that the channel must have.
            for (const CDB_ATOM_NODE* channel : tree ? clock_tree_channels(clock) : phyclk_channels(clock))
                if (channel->is_io_serdes_dpa() && transmitter_mode_is_zero(channel, !tree))
                    pass.add_channel(group, channel);
        });
        // One channel more than in the receiver table is needed: a group of one or two
        // transmitters shows "-".
        pass.add_summary(group, 2);
    });
    pass.reset();
    // Pass 2: the old-style transmitters a general PLL clocks through a slow clock buffer; the row is the
    // transmitter's successor's where it has one, and the group's first row is its reference.
    general_pll_pass(
        m_atom_netlist, skew, pass, false, [&](RPT_SKEW_GROUP& group, const CDB_ATOM_NODE* clock) {
            for_each_fanout_atom(slow_clkbuf_output(clock), [&](const CDB_ATOM_ITERM* dest_iterm) {
                const CDB_ATOM_NODE* dest_atom = dest_iterm->get_atom();
                RPT_ASSERT(dest_atom != 0);
                // Besides being an old-style transmitter with a data output, the atom must be
                // entered through this one use of its input; other connections from the buffer add
                // no row.
                if (!dest_atom->is_lvds_tx() || !has_output_port(dest_atom, k_old_tx_data_out) ||
                    !dest_iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(k_old_tx_clock_use)))
                    return;
                const CDB_ATOM_NODE* successor = first_fanout_atom(output_of(dest_atom, k_old_tx_data_out));
                pass.add_channel(
                    group, successor != nullptr && successor->is_lvds_tx_successor() ? successor : dest_atom);
            });
        });
    replace_by_message_unless_distinct(*this, *table);
    return table.release();
}
