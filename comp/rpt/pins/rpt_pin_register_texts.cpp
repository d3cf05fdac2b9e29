// The fan-out, register, power-up and output-enable cells of a pin.
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/rpt_collector.h"
#include "core_mem.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_assert.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

// Derives the cells of a pin that depend on its surroundings in the netlist: how many loads it
// feeds, whether registers sit beside it, how they power up and what drives its output enable. For
// a pad the walks start at its input or output buffer; otherwise they start at the atom itself.
// The output-enable texts come from a group option when one with a non-negative value applies, and
// can otherwise name the driver that find_oe_driver reaches. Results go back as strings, and the
// collector method writes its two into references that it leaves alone for pins it does not
// handle.
constexpr auto k_oe_group_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(870);
using OE_GROUP_OPTION = HDB_DERIVED_OPTION<3, 0>;

// Fan-out nodes of the atom's valid outputs that are (not) registered; only connected ones when asked.
size_t fanout_of_outputs(const CDB_ATOM_NODE* atom, bool registered, bool connected_only) {
    size_t count = 0;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* out = *it;
        // With connected_only set, connection is the whole test and registered is not consulted;
        // the registered fan-out of a pad uses this on the register atom itself.
        if (connected_only ? !cdb_is_connected(out, CDB_TRAVERSE::FLATTEN)
                           : out->is_registered() != registered)
            continue;
        // Adds up over outputs: two accepted outputs with 3 and 2 fan-out nodes give 5.
        count += out->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN);
    }
    return count;
}

const CDB_ATOM_ITERM* connected_non_constant(const CDB_ATOM_ITERM* iterm) {
    // Passing null through lets callers hand in the result of a port lookup or a chain walk
    // unchecked.
    return iterm != nullptr && iterm->is_connected() && !iterm->is_vcc_or_gnd() ? iterm : nullptr;
}

// The output-enable driver of the pin and whether it is inverted; null driver when none.
struct OE_DRIVER {
    const CDB_ATOM_OTERM* driver = nullptr;
    bool inverted = false;
};

OE_DRIVER find_oe_driver(const CDB_ATOM_NODE* atom, bool bidir) {
    OE_DRIVER result;
    const CDB_ATOM_NODE* obuf = atom->is_io_pad() ? CUT_ATOM_IO::get_output_buffer(atom, nullptr) : nullptr;
    // A pad without an output buffer leaves this null and ends with no driver; any other atom
    // carries the enable itself.
    const CDB_ATOM_NODE* buffer = atom->is_io_pad() ? obuf : atom;
    if (buffer == nullptr)
        return result;
    bool open_drain = false;
    // An enable port the design leaves unconnected counts as missing.
    CDB_ATOM_ITERM* enable = buffer->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(22));
    if (enable != nullptr && !enable->is_connected())
        enable = nullptr;
    // For an open-drain buffer whose enable is missing or tied high, another input decides when
    // the pin drives. That input, port 9 on the output buffer or port 20 on the atom, takes the
    // place of the enable, and open_drain records the swap because it reverses the inversion
    // below.
    if ((enable == nullptr || enable->is_logical_vcc()) && CUT_ATOM_IO::get_open_drain(buffer)) {
        if (atom->is_io_pad()) {
            if (obuf != nullptr)
                enable = obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9));
        } else {
            enable = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(20));
        }
        open_drain = true;
    }
    if (enable == nullptr)
        return result;
    // The port type is that of the term finally chosen, so this has to come after the open-drain
    // swap.
    bool equal = atom->get_port_polarity(enable->get_port_type()) == enable->is_inverted();
    // A bidirectional pad that lacks this port type has no polarity of its own to compare, so the
    // result is fixed to true.
    if (bidir && atom->is_io_pad() && !atom->has_input_port_type(enable->get_port_type()))
        equal = true;
    // Acts as an exclusive or. Equal without the open-drain swap gives inverted; equal with the
    // swap gives not inverted.
    result.inverted = equal != open_drain;
    const CDB_ATOM_ITERM* through = CUT_LCELL_UTIL::get_iterm_from_non_router_created_wire(enable);
    // With no wire to follow the driver stays null although inverted is already set;
    // fill_from_driver reads the flag only beside a driver.
    if (through != nullptr)
        result.driver = through->get_source(CDB_TRAVERSE::FLATTEN);
    return result;
}

// The common step: the group on the pin's output name, else the enable driver.
void fill_from_driver(const CDB_ATOM_NODE* atom, bool bidir, std::string& source, std::string& group) {
    const OE_DRIVER driver = find_oe_driver(atom, bidir);
    const CDB_ATOM_OTERM* primary = atom->get_output_term(0);
    const HDB_INSTANCE_NAME* name = primary != nullptr ? primary->get_instance_name() : nullptr;
    const OE_GROUP_OPTION* option =
        name != nullptr ? OE_GROUP_OPTION::get_single_option(name, k_oe_group_variable, true) : nullptr;
    if (option != nullptr) {
        // A negative value leaves both strings as the caller set them and still ends the step, so
        // callers must fill them beforehand.
        if (option->get_value() >= 0) {
            group = "Group " + std::to_string(option->get_value());
            source = "-";
        }
        return;
    }
    // The text is the driver's path, with " (inverted)" appended when the flag is set; the group
    // is "-" because a driver and a group exclude each other.
    if (driver.driver != nullptr) {
        source = driver.driver->get_string_hpath() + (driver.inverted ? " (inverted)" : "");
        group = "-";
    } else {
        source = "-";
        group = "-";
    }
}

}  // namespace

std::string rpt_get_combinational_fanout_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    // Atoms that are no pads count the fan-out of their unregistered outputs directly; the walk
    // below is for pads.
    if (!atom->is_io_pad())
        return std::to_string(fanout_of_outputs(atom, false, false));
    bool flag = false;
    const CDB_ATOM_NODE* ibuf = CUT_ATOM_IO::get_input_buffer(atom, &flag);
    if (flag || ibuf == nullptr)
        return "0";
    // Each output is walked once: DQS-enable and clock-buffer loads may feed each other in a loop.
    std::vector<const CDB_ATOM_OTERM*> stack;
    std::unordered_set<const CDB_ATOM_OTERM*> walked;
    const CDB_ATOM_OTERM* out = ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114));
    // An unconnected buffer output seeds nothing, so the loop is skipped and the cell is "0".
    if (out != nullptr && cdb_is_connected(out, CDB_TRAVERSE::FLATTEN))
        stack.push_back(out);
    size_t count = 0;
    while (!stack.empty()) {
        const CDB_ATOM_OTERM* term = stack.back();
        stack.pop_back();
        for (const CDB_ATOM_ITERM* sink : term->cfanout(CDB_TRAVERSE::FLATTEN)) {
            const CDB_ATOM_NODE* load = sink->get_atom();
            const bool clkbuf = load->is_clkbuf() && CUT_CLKBUF_UTIL::is_pure_clkbuf(load);
            // These loads are passed through and not counted; what they feed is. A buffer with two
            // ordinary loads and one pure clock buffer that feeds three more gives 5.
            if (load->is_dqs_enable() || clkbuf) {
                // The insert stands last in the condition, so an output is marked only once it has
                // passed the other tests, and pushed only the first time. Port 378 is left out for
                // clock buffers alone.
                for (auto it = load->begin_oterm(); it != load->end_oterm(); ++it)
                    if (cdb_is_connected(*it, CDB_TRAVERSE::FLATTEN) &&
                        !(clkbuf && (*it)->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(378))) &&
                        walked.insert(*it).second)
                        stack.push_back(*it);
            } else if (load->is_fanout_excluded_kind()) {
            } else if (load->is_port_20_fanout_excluded_kind() &&
                       sink->is_used_as(DB_PORT_BOUNDARY_DATA_IN)) {
            } else if (load->is_typed_fanout_excluded_kind() && load->get_type_number() == 396 &&
                       sink->is_used_as(DB_PORT_BOUNDARY_DATA_IN)) {
            } else {
                // Counts sinks, not atoms: a load reached through two of its inputs adds 2. The
                // empty branches above drop the excluded kinds, two of them only when reached
                // through the boundary data input.
                ++count;
            }
        }
    }
    return std::to_string(count);
}

std::string rpt_get_registered_fanout_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    if (!atom->is_io_pad())
        return std::to_string(fanout_of_outputs(atom, true, false));
    bool flag = false;
    const CDB_ATOM_NODE* ibuf = CUT_ATOM_IO::get_input_buffer(atom, &flag);
    if (flag || ibuf == nullptr)
        return "0";
    // For a pad the registered fan-out is measured behind the input register fed by the buffer;
    // without such a register it is 0.
    const CDB_ATOM_NODE* reg = CUT_ATOM_IO::get_in_reg_from_ibuf(ibuf);
    return std::to_string(reg != nullptr ? fanout_of_outputs(reg, true, true) : 0);
}

std::string rpt_get_input_register_text(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM base_family,
                                        const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // For these two families the answer is read from the netlist: one sink on port 150 of the
    // boundary output is enough. The others ask the utility.
    if (base_family == 42 || base_family == 44) {
        const CDB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT);
        if (out != nullptr)
            for (const CDB_ATOM_ITERM* sink : out->cfanout(CDB_TRAVERSE::FLATTEN))
                if (sink->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(150)))
                    return RDB_YES;
        return RDB_NO;
    }
    return rpt_yes_no(cut_io->has_input_register(atom));
}

std::string rpt_get_output_register_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // The utility's yes is final; the walk below looks for a phase alignment atom on the data path
    // when it says no.
    if (cut_io->has_output_register(atom))
        return RDB_YES;
    const CDB_ATOM_NODE* obuf = atom->is_io_pad() ? CUT_ATOM_IO::get_output_buffer(atom, nullptr) : nullptr;
    if (obuf == nullptr)
        return RDB_NO;
    const CDB_ATOM_NODE* pseudo_diff = CUT_ATOM_IO::get_pseudo_diff_output_from_obuf(obuf, nullptr);
    // With a pseudo-differential output ahead of the buffer, the data enters there, so the walk
    // starts at its input and not at the buffer's.
    const CDB_ATOM_ITERM* term =
        pseudo_diff != nullptr ? pseudo_diff->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10))
                               : obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9));
    if (connected_non_constant(term) == nullptr)
        return RDB_NO;
    // Steps back over at most two output delay chains, each time moving to the chain's port 20
    // input. Any other driver stops the loop with term still pointing at it.
    for (int step = 0; step < 2 && term != nullptr; ++step) {
        const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_iterm_oterm(term, 3, CDB_TRAVERSE::FLATTEN);
        if (driver == nullptr || !driver->is_output_delay_chain())
            break;
        term = CUT_ATOM_UTIL::get_input_term_by_type(driver, 20);
    }
    // Repeated because the loop may have moved term to a chain input that is null, unconnected or
    // constant.
    if (connected_non_constant(term) == nullptr)
        return RDB_NO;
    const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_iterm(term, CDB_TRAVERSE::FLATTEN);
    return rpt_yes_no(driver != nullptr && driver->is_output_phase_alignment());
}

std::string rpt_get_oe_register_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    return rpt_yes_no(cut_io->has_oe_register(atom));
}

std::string rpt_get_power_up_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // The register must exist before its power-up level is asked for. A high level on either side
    // is enough for a yes.
    const bool input = atom->test_bit(CDB_ATOM_BIT_INPUT_PIN) && cut_io->has_input_register(atom) &&
                       cut_io->is_input_register_power_up_high(atom);
    const bool output = atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) && cut_io->has_output_register(atom) &&
                        cut_io->is_output_register_power_up_high(atom);
    return rpt_yes_no(input || output);
}

void RPT_COLLECTOR::get_output_enable_source_and_group(const CDB_ATOM_NODE* atom, std::string& source,
                                                       std::string& group) const {
    RPT_ASSERT(atom != NULL);
    // Lives for this call only; the lambda below holds it by reference.
    std::unique_ptr<CUT_ATOM_IO> cut_io(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, false));
    const auto admitted = [&]() {
        // An excluded pin is still let in when the utility reports mode 1 for it.
        return atom->is_pin() && (rpt_is_reportable_pin(atom, cut_io.get()) || cut_io->is_pin_mode(atom, 1));
    };
    if (admitted() && atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN)) {
        const CDB_ATOM_NODE* holder =
            atom->is_io_pad() ? CUT_ATOM_IO::get_output_buffer(atom, nullptr) : nullptr;
        // The assertion on the name needs an atom with an output, so a pad without an output
        // buffer stands in for itself.
        if (holder == nullptr)
            holder = atom;
        const CDB_ATOM_OTERM* primary = holder->get_output_term(0);
        const HDB_INSTANCE_NAME* iname = primary != nullptr ? primary->get_instance_name() : nullptr;
        RPT_ASSERT_TEXT(iname != nullptr, "iname!=NULL");
        source = "-";
        group = "-";
        std::vector<HDB_INSTANCE_NAME*> names;
        cut_io->collect_all_inames_for_io_assignments_reading(atom, names, false, false, false);
        std::unordered_set<const HDB_INSTANCE_NAME*> seen;
        std::vector<const OE_GROUP_OPTION*> preferred;
        std::vector<const OE_GROUP_OPTION*> flagged;
        for (const HDB_INSTANCE_NAME* name : names) {
            // The collected list may repeat a name; skipping repeats keeps one option from being
            // queued twice.
            if (!seen.insert(name).second)
                continue;
            const OE_GROUP_OPTION* option =
                OE_GROUP_OPTION::get_single_option(name, k_oe_group_variable, true);
            if (option == nullptr)
                continue;
            const HDB_ASSIGNMENT* assignment = option->get_assignment();
            (assignment != nullptr && assignment->test_flag(9, nullptr) ? flagged : preferred)
                .push_back(option);
        }
        // Flag 9 lowers the rank of an option: flagged ones count only when no other was found,
        // and within a rank the first name wins. A flagged 3 followed by an unflagged 5 gives
        // "Group 5".
        const OE_GROUP_OPTION* chosen =
            !preferred.empty() ? preferred.front() : (!flagged.empty() ? flagged.front() : nullptr);
        if (chosen == nullptr)
            return;
        if (chosen->get_value() >= 0) {
            group = "Group " + std::to_string(chosen->get_value());
            source = "-";
            return;
        }
        fill_from_driver(atom, false, source, group);
    } else if (admitted() && atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN)) {
        source = "-";
        group = "-";
        // Bidirectional pins skip the name collection above and rely on the option of their own
        // first output, else on the enable driver.
        fill_from_driver(atom, true, source, group);
    }
}
