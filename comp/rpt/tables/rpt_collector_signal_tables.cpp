// The control signals table: every non-global signal that drives a control input, with its location,
// fan-out and usages; and the signal name, location and fan-out walks it uses.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core_gen.h"
#include "devstore_dev.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "rpt_manager_sys.h"
#include "tables/rpt_memory_tables.h"
#include "tables/rpt_signal_lvds_tables.h"

namespace {

// Visits the output terminals of the flattened atom netlist and collects the inputs each one
// reaches, looking through router-created wires. The inputs with a listed control usage are
// reduced to a sorted, duplicate-free usage text; an output that has one and is not global becomes
// a row. Name and location come from the output itself, or, for a plain clock buffer's clock
// output, from whatever drives the buffer. The collecting and the counting walk share one visited
// set, which has to be emptied before each of them.
constexpr int k_walk_flag = 16;
constexpr int k_no_global_resource_column_trait = 220;
constexpr int k_direct_fanout_filter_element = 559;

// A plain clock buffer: a clock buffer without clock select.
bool is_plain_clkbuf(const CDB_ATOM_NODE* atom) {
    return atom->is_clkbuf() && !CUT_CLKBUF_UTIL::does_clkbuf_use_clkselect(atom);
}

// An input that feeds a plain clock buffer's inclk port.
bool is_clkbuf_feed(const CDB_ATOM_ITERM* iterm) {
    // Such an input is no control usage of its driver: the loads behind the buffer are handled
    // when the table loop reaches the buffer's own output.
    return iterm->is_used_as(DB_PORT_CLKBUF_IN) && is_plain_clkbuf(iterm->get_atom());
}

// The fan-out terminals of the output that are no clock-buffer feeds.
size_t count_direct_non_clkbuf_fanouts(const CDB_ATOM_OTERM* oterm) {
    size_t count = 0;
    // Only direct fan-outs are seen here, so a router-created wire counts as one itself. Two
    // buffer feeds and one register input give 1; buffer feeds alone give 0.
    for (CDB_ATOM_ITERM* iterm = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
         iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
        const CDB_ATOM_NODE* dst_atom = iterm->get_atom();
        RPT_ASSERT_TEXT(dst_atom != 0, "dst_atom!=0");
        if (!is_clkbuf_feed(iterm))
            ++count;
    }
    return count;
}

// NONE also stands for a clock buffer whose inclk has neither a source nor a constant level; its
// clock output gets no row.
enum class RPT_CLKBUF_INPUT { NONE, SOURCE, GND, VCC };

// The walk's per-output scratch, kept for the whole table so its storage is reused.
struct RPT_CONTROL_SIGNAL_SCRATCH {
    std::vector<CDB_ATOM_ITERM*> iterms;
    std::vector<std::string> usages;
    RPT_VISITED_ATOMS visited;
};

}  // namespace

namespace {

constexpr auto k_ibuf_core_out = static_cast<DB_OUTPUT_PORT_TYPE>(114);
constexpr auto k_ibuf_pad_in = static_cast<DB_INPUT_PORT_TYPE>(10);
constexpr auto k_ibuf_pad_in_bar = static_cast<DB_INPUT_PORT_TYPE>(11);

// A signal the core takes from an input buffer is the buffer's pin.
bool is_pin_signal(const CDB_ATOM_OTERM* oterm) {
    return oterm->get_atom()->is_io_ibuf() && oterm->is_used_as(k_ibuf_core_out);
}

// The pad behind an input buffer: the one the buffer reports, else the driver of its pad input.
const CDB_ATOM_NODE* pad_of_input_buffer(const CDB_ATOM_NODE* buffer) {
    if (const CDB_ATOM_NODE* pad = CUT_ATOM_IO::get_pad_from_buffer(buffer, true))
        return pad;
    // Without a reported pad the driver is traced by hand. The second pad input is tried only when
    // the first is missing or unconnected, and a driver that is no pad ends in the assertion.
    const CDB_ATOM_ITERM* iterm = buffer->get_input_term_by_type(k_ibuf_pad_in);
    if (iterm == nullptr || !iterm->is_connected())
        iterm = buffer->get_input_term_by_type(k_ibuf_pad_in_bar);
    RPT_ASSERT(iterm);
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    const CDB_ATOM_NODE* node = source != nullptr ? source->get_atom() : nullptr;
    RPT_ASSERT_TEXT(node != nullptr && node->is_io_pad(), "node->is_io_pad()");
    return node;
}

}  // namespace

// A pin signal carries the user's pin name instead of the name of the input buffer's output. The
// result is asserted to be non-null.
HDB_INSTANCE_NAME* rpt_get_signal_name(const CDB_ATOM_OTERM* oterm) {
    HDB_INSTANCE_NAME* iname = is_pin_signal(oterm)
                                   ? CUT_ATOM_IO::get_user_pin_iname(pad_of_input_buffer(oterm->get_atom()))
                                   : oterm->get_instance_name();
    RPT_ASSERT(iname);
    return iname;
}

std::string rpt_get_signal_location(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    // Unlike the name, the location does not fall back to the driver of the pad input: if the
    // buffer reports no pad, the buffer's own location is used.
    if (is_pin_signal(oterm))
        if (const CDB_ATOM_NODE* pad = CUT_ATOM_IO::get_pad_from_buffer(atom, true))
            atom = pad;
    return CUT_RPT_UTILITY::get_atom_location_name(atom, true, false);
}

// Appends to iterms without emptying it, so the caller clears both the list and the visited set
// first. An atom reached through two of its inputs contributes both terminals, which keeps each
// usage visible.
void rpt_collect_fanout_iterms(std::vector<CDB_ATOM_ITERM*>* iterms, const CDB_ATOM_OTERM* oterm,
                               RPT_VISITED_ATOMS* visited_nodes) {
    RPT_ASSERT(iterms != NULL && oterm != NULL && visited_nodes != NULL);
    rpt_walk_fanout_through_wires(oterm, *visited_nodes, [iterms](CDB_ATOM_ITERM* iterm) {
        if (!CUT_LCELL_UTIL::atom_is_router_created_wire(iterm->get_atom()))
            iterms->push_back(iterm);
        return true;
    });
}

unsigned rpt_count_fanout_atoms(const CDB_ATOM_OTERM* oterm, RPT_VISITED_ATOMS* visited_nodes) {
    RPT_ASSERT(oterm != NULL && visited_nodes != NULL);
    unsigned count = 0;
    // Wires and counted atoms share the set: an atom is counted once, however it is reached.
    rpt_walk_fanout_through_wires(oterm, *visited_nodes, [&](const CDB_ATOM_ITERM* iterm) {
        const CDB_ATOM_NODE* atom = iterm->get_atom();
        // The wire test comes first, so no wire is counted. A register driven on both clock and
        // enable adds 1, because its second insert finds it already in the set.
        if (!CUT_LCELL_UTIL::atom_is_router_created_wire(atom) && visited_nodes->insert(atom))
            ++count;
        return true;
    });
    return count;
}

// The caller owns the returned table. In BBIC mode it comes back annotated as unsupported before
// the device and netlist are needed; in other modes both must be set.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_control_signals() {
    // Held until returned, so an internal error that unwinds leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object(RDB_CONTROL_SIGNAL_TABLE_NAME));
    if (get_report_mode() == CUT_RPT_REPORT_MODE::BBIC) {
        rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
        return table.release();
    }
    static const char* const k_titles[] = {RDB_NAME, RDB_TBLE_HDR_LOCATION, RDB_FANOUT, RDB_USAGE,
                                           RDB_GLOBAL_RESOURCE_USED};
    const bool global_resource_column = !DEV_FAMILY_MANAGER().test_trait_of(
        m_base_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(k_no_global_resource_column_trait));
    RPT_TABLE_ROW_UTILITY header;
    // The global resource title stands last in k_titles, so passing 4 instead of 5 drops just that
    // column.
    header.add_text_cells(global_resource_column ? 5 : 4, k_titles);
    header.add_to_table(table.get());

    RPT_ASSERT(m_dev_device);
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);
    RPT_ASSERT(m_atom_netlist != NULL);
    m_atom_netlist->clear_all_flags(k_walk_flag);
    const std::vector<DEV_ELEMENT_ENUM> elements = basic_info->get_element_enums();
    // On devices with this element, an output whose direct fan-outs are all plain clock buffer
    // feeds is left out.
    const bool direct_fanout_filter =
        std::find(elements.begin(), elements.end(),
                  static_cast<DEV_ELEMENT_ENUM>(k_direct_fanout_filter_element)) != elements.end();

    RPT_CONTROL_SIGNAL_SCRATCH scratch;
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        const bool clkbuf_mode = is_plain_clkbuf(atom);
        const CDB_ATOM_OTERM* source = nullptr;
        RPT_CLKBUF_INPUT input = RPT_CLKBUF_INPUT::NONE;
        // The inclk input belongs to the atom, so it is resolved once, ahead of the loop over
        // outputs. A constant level is considered only when no source is found.
        if (clkbuf_mode) {
            const CDB_ATOM_ITERM* inclk = atom->get_input_term_by_type(DB_PORT_CLKBUF_IN, 0);
            RPT_ASSERT_TEXT(inclk != nullptr && inclk->is_connected(),
                            "Found CLKBUF atom with disconnected inclk port");
            source = inclk->get_source(CDB_TRAVERSE::FLATTEN);
            if (source != nullptr) {
                const CDB_ATOM_NODE* src_atom = source->get_atom();
                RPT_ASSERT_TEXT(src_atom != 0, "src_atom!=0");
                input = RPT_CLKBUF_INPUT::SOURCE;
            } else if (inclk->is_logical_gnd()) {
                input = RPT_CLKBUF_INPUT::GND;
            } else if (inclk->is_logical_vcc()) {
                input = RPT_CLKBUF_INPUT::VCC;
            }
        }
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out) {
            const CDB_ATOM_OTERM* oterm = *out;
            if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
                continue;
            // Other outputs of a plain clock buffer are reported under their own name.
            const bool buffered_clock = clkbuf_mode && oterm->is_used_as(DB_PORT_CLKBUF_OUT);
            if (CUT_CLKBUF_UTIL::is_pll_clock_feedback_clkbuf(atom) ||
                CUT_LCELL_UTIL::atom_is_router_created_wire(atom))
                continue;
            if (direct_fanout_filter && count_direct_non_clkbuf_fanouts(oterm) == 0)
                continue;
            scratch.iterms.clear();
            scratch.usages.clear();
            scratch.visited.clear();
            rpt_collect_fanout_iterms(&scratch.iterms, oterm, &scratch.visited);
            for (const CDB_ATOM_ITERM* iterm : scratch.iterms) {
                RPT_ASSERT(iterm);
                if (is_clkbuf_feed(iterm) ||
                    CUT_ATOM_UTIL::get_signal_usage_enum(iterm) == CUT_ATOM_CTRL_PORT_NOT_LISTED)
                    continue;
                scratch.usages.push_back(CUT_ATOM_UTIL::get_signal_usage(iterm));
            }
            // std::unique removes only neighbouring duplicates, so the sort must come first: b, a,
            // b becomes a, b, b and then a, b.
            std::sort(scratch.usages.begin(), scratch.usages.end());
            scratch.usages.erase(std::unique(scratch.usages.begin(), scratch.usages.end()),
                                 scratch.usages.end());
            if (scratch.usages.empty() || oterm->is_global())
                continue;

            RPT_TABLE_ROW_UTILITY row;
            std::string location;
            if (!buffered_clock) {
                row.add_iname_cell(rpt_get_signal_name(oterm));
                location = rpt_get_signal_location(oterm);
            } else if (input == RPT_CLKBUF_INPUT::SOURCE) {
                // The row is named after the buffer's driver, but its usages and fan-out are those
                // of the buffer's output. One source feeding two buffers can therefore appear in
                // several rows.
                row.add_iname_cell(rpt_get_signal_name(source));
                location = rpt_get_signal_location(source);
            } else if (input == RPT_CLKBUF_INPUT::GND || input == RPT_CLKBUF_INPUT::VCC) {
                // A constant level has no driving atom, hence fixed texts for name and location.
                row.add_text_cell(input == RPT_CLKBUF_INPUT::GND ? "GND" : "VCC");
                location = RDB_UNASSIGNED;
            } else {
                continue;
            }
            // The collecting walk left its wires in the set; without this clear the counting walk
            // would take them as visited and miss the atoms behind them.
            scratch.visited.clear();
            // Counts every destination atom, not just those with a control usage: a signal
            // clocking three registers and feeding data to two others shows 5.
            const unsigned fanout = rpt_count_fanout_atoms(oterm, &scratch.visited);
            std::string usage;
            for (const std::string& text : scratch.usages)
                usage += (usage.empty() ? "" : ", ") + text;
            row.add_string_cell(location);
            row.add_string_cell(gen_itoa(static_cast<int>(fanout), 10));
            row.add_string_cell(usage);
            row.add_to_table(table.get());
        }
    }
    sort_table_by_column(table.get(), RDB_NAME);
    return table.release();
}
