// The electrical property cells of a pin and the column tests of the pin tables.
#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pin_texts.h"
#include "rpt_assert.h"
#include "store_rdb.h"
#include "timing_sin.h"

namespace {

// Turns the electrical settings of one pin into table cell strings and decides whether the
// optional termination columns apply. An atom is either an I/O pad, whose settings sit on separate
// input and output buffer atoms reached through CUT_ATOM_IO, or an atom that answers for itself,
// so several functions fork on is_io_pad(). A missing buffer or unset attribute ends in a default
// text, while a null atom or utility is stopped by an assertion. Nothing is stored between calls:
// the caller passes the atom and the utility, and the attribute interface and current device are
// fetched when needed.
constexpr int k_io_element = 162;

// The integer attribute as text; the start text when the attribute is not set.
std::string int_attribute_text(const CDB_ATOM_NODE* atom, int attribute, const std::string& start) {
    // The value -1 doubles as the mark for "not set": a lookup that leaves it untouched yields the
    // start text, and so would a stored -1. A stored 0 is a real value and prints as "0".
    int value = -1;
    cga_current_interface()->get_atom_attribute(atom, attribute, value);
    return value != -1 ? std::to_string(value) : start;
}

const DEV_ELEMENT_DESC* io_element(const DEV_DEVICE* device) {
    const DEV_ELEMENT_DESC* io_elem_desc =
        device != nullptr
            ? device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(k_io_element))
            : nullptr;
    // A null device and a device without the element meet in this one assertion, which is why the
    // callers use the result without a null test.
    RPT_ASSERT(io_elem_desc != 0);
    return io_elem_desc;
}

// The output-buffer attribute of an I/O pad (pre-emphasis, differential voltage).
std::string output_buffer_attribute_text(const CDB_ATOM_NODE* atom, int attribute) {
    // Pads only: the pre-emphasis and differential voltage cells come through here, so their
    // callers must filter out other atoms first.
    RPT_ASSERT(atom->is_io_pad());
    // A pad read from a netlist without its output buffer shows the default.
    const CDB_ATOM_NODE* obuf = CUT_ATOM_IO::get_output_buffer(atom, nullptr);
    return obuf != nullptr ? int_attribute_text(obuf, attribute, RDB_NO) : std::string(RDB_NO);
}

// A transceiver neighbour of the buffer with its external termination set.
bool has_external_termination(const CDB_ATOM_NODE* buffer) {
    const CDB_ATOM_NODE* neighbour = nullptr;
    // The search runs away from the pad: forward from the output of an input buffer, backward from
    // the input of an output buffer. Any other atom leaves the neighbour null and gives false.
    if (buffer->is_io_ibuf()) {
        // The output must have exactly one fan-out. An input buffer that feeds a second load as
        // well is not treated as externally terminated, whatever the first load is.
        const CDB_ATOM_OTERM* out = buffer->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114));
        if (out != nullptr && out->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN))
            neighbour =
                CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(buffer, 114, 20, nullptr, CDB_TRAVERSE::FLATTEN);
    } else if (buffer->is_io_obuf()) {
        neighbour = CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(buffer, 9, 3, 0, false, nullptr,
                                                                 CDB_TRAVERSE::FLATTEN);
    }
    // Catches both the case of no neighbour and that of a neighbour which is no transceiver PMA,
    // before its attribute 462 is read.
    if (neighbour == nullptr || !(neighbour->is_hssi_rx_pma() || neighbour->is_hssi_tx_pma()))
        return false;
    bool external = false;
    cga_current_interface()->get_atom_attribute(neighbour, 462, external);
    return external;
}

// The termination-control-block atom that drives the input, directly; null otherwise.
const CDB_ATOM_NODE* control_block_source(const CDB_ATOM_ITERM* iterm) {
    // A constant input has no block behind it, so it is ruled out before the source is followed.
    if (iterm == nullptr || iterm->is_vcc_or_gnd())
        return nullptr;
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (source == nullptr)
        return nullptr;
    const CDB_ATOM_NODE* traversal_atom = source->get_atom();
    RPT_ASSERT(traversal_atom != NULL);
    return traversal_atom;
}

}  // namespace

bool rpt_is_reportable_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // The pin test comes first, so the utility is asked about exclusion for pins alone.
    return atom->is_pin() && !cut_io->is_excluded_pin(atom);
}

bool rpt_io_standards_have_2d_int_data(const DEV_PAD_INFO* pad_info, int e) {
    if (pad_info == nullptr)
        return false;
    // One matching descriptor settles the answer. The list may hold null entries, which are passed
    // over.
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs())
        if (desc != nullptr && desc->is_valid_2d_int_enum(e))
            return true;
    return false;
}

bool rpt_io_element_has_termination_blocks(const DEV_DEVICE* device) {
    return io_element(device)->get_bool_data(5);
}

bool rpt_has_termination_column(const DEV_DEVICE* device, int e) {
    // Without boolean 5 the column stays. With it, the column goes only when the pad data has the
    // entry and the entry is false: for e = 15, a valid false hides it, while a missing entry
    // still shows it.
    if (!io_element(device)->get_bool_data(5))
        return true;
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    return !pad_info->is_valid_bool_enum(e) || pad_info->get_bool_data(e);
}

std::string rpt_get_slew_rate_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    std::string cell = RDB_NO;
    if (!atom->is_io_pad())
        return rpt_yes_no(atom->is_slow_slew());
    // A pad read from a netlist without its buffers keeps the default.
    if (atom->test_bit(CDB_ATOM_BIT_INPUT_PIN)) {
        if (const CDB_ATOM_NODE* ibuf = CUT_ATOM_IO::get_input_buffer(atom, nullptr))
            cell = int_attribute_text(ibuf, 284, cell);
    }
    // Runs after the input side and takes its result as the start text, so the output buffer wins
    // when both are read. Input 1 and output 2 give "2"; input 1 and an unset output attribute
    // give "1".
    if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) || atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN)) {
        if (const CDB_ATOM_NODE* obuf = CUT_ATOM_IO::get_output_buffer(atom, nullptr))
            cell = int_attribute_text(obuf, 284, cell);
    }
    return cell;
}

std::string rpt_get_pci_io_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    return rpt_yes_no(atom->is_pci_io_enabled());
}

std::string rpt_get_open_drain_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    return rpt_yes_no(CUT_ATOM_IO::get_open_drain(atom));
}

std::string rpt_get_tri_primitive_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    constexpr auto k_enable = static_cast<DB_INPUT_PORT_TYPE>(22);
    // An atom that has the port type itself needs the term merely to exist. For a pad the enable
    // is on the output buffer, and there it must also be connected.
    if (atom->has_input_port_type(k_enable))
        return rpt_yes_no(atom->get_input_term_by_type(k_enable, 0) != nullptr);
    if (atom->is_io_pad()) {
        const CDB_ATOM_NODE* obuf = CUT_ATOM_IO::get_output_buffer(atom, nullptr);
        const CDB_ATOM_ITERM* enable = obuf != nullptr ? obuf->get_input_term_by_type(k_enable, 0) : nullptr;
        return rpt_yes_no(enable != nullptr && enable->is_connected());
    }
    return RDB_NO;
}

std::string rpt_get_bus_hold_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    return rpt_yes_no(cut_io->has_bus_hold(atom));
}

std::string rpt_get_weak_pull_up_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    return cut_io->has_weak_pull_up(atom) ? "On" : "Off";
}

std::string rpt_get_turbo_bit_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    return rpt_yes_no(atom->is_turbo());
}

std::string rpt_get_current_strength_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    const int standard = rpt_get_pin_io_standard(atom);
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = cut_io->get_on_chip_termination(atom);
    // Must precede the standard test: a pin with series or parallel termination shows RDB_NONE
    // even when its standard is one of the PCI-compliant numbers below.
    if (CUT_ATOM_IO::is_series_oct(oct) || CUT_ATOM_IO::is_parallel_oct(oct))
        return RDB_NONE;
    // Accepts 16, 17, 19, 20 and 21. Standard 18 lies inside the range but falls through to the
    // current strength text.
    if (standard >= 16 && standard <= 21 && standard != 18)
        return RDB_PCI_COMPLIANT;
    return dstr_get_user_string(cut_io->get_current_strength(atom));
}

std::string rpt_get_termination_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io, bool input_side) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // The off value survives when a pad lacks the buffer of the requested side, so such a pad
    // prints the text for off.
    int value = DEV_OCT_OFF;
    if (!atom->is_io_pad()) {
        // An atom that is no pad has one setting for both directions, so input_side plays no part
        // here.
        value = cut_io->get_on_chip_termination(atom);
    } else {
        const CDB_ATOM_NODE* buffer = input_side ? CUT_ATOM_IO::get_input_buffer(atom, nullptr)
                                                 : CUT_ATOM_IO::get_output_buffer(atom, nullptr);
        if (buffer != nullptr) {
            // External termination overrides the buffer's own setting, so attribute 19 is not read
            // in that case.
            if (has_external_termination(buffer))
                return "External Termination";
            KTL_ENUM_TYPE<DEV_OCT_IMPEDANCE_MATCHING_ENUM> holder;
            // Unlike the integer attributes above, this one must be present on the buffer; a
            // failed lookup is an assertion and not a default.
            const bool res = cga_current_interface()->get_atom_attribute(buffer, 19, holder);
            RPT_ASSERT(res);
            value = holder.get_int_value();
        }
    }
    return dstr_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(value));
}

std::string rpt_get_termination_control_block_text(const CDB_ATOM_NODE* atom, bool alt_buffer) {
    RPT_ASSERT(atom != NULL);
    if (!atom->is_io_pad())
        return RDB_NONE;
    const CDB_ATOM_NODE* buffer = CUT_ATOM_IO::get_output_buffer(atom, nullptr);
    // The input buffer is a fallback for pads without an output buffer, and only when the caller
    // allows it. A pad that has both is judged by its output buffer.
    if (buffer == nullptr && alt_buffer)
        buffer = CUT_ATOM_IO::get_input_buffer(atom, nullptr);
    if (buffer == nullptr)
        return RDB_NONE;
    const CDB_ATOM_NODE* candidate =
        control_block_source(buffer->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(392)));
    if (candidate == nullptr)
        return RDB_NONE;
    if (candidate->is_oct_block())
        return candidate->get_string_hpath();
    // At most one termination logic atom may stand between buffer and block. The path is followed
    // one step further, and if that step ends at anything but a block the cell is RDB_NONE.
    if (candidate->is_oct_termination_logic()) {
        // The input to follow depends on the atom: port 557 where the atom has that type,
        // otherwise 17450.
        const auto port = static_cast<DB_INPUT_PORT_TYPE>(
            candidate->has_input_port_type(static_cast<DB_INPUT_PORT_TYPE>(557)) ? 557 : 17450);
        const CDB_ATOM_NODE* block = control_block_source(candidate->get_input_term_by_type(port));
        if (block != nullptr && block->is_oct_block())
            return block->get_string_hpath();
    }
    return RDB_NONE;
}

std::string rpt_get_io_bypass_out_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    // The cell is constant; the atom is asserted but does not affect it.
    return RDB_NO;
}

std::string rpt_get_pre_emphasis_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    return output_buffer_attribute_text(atom, 98);
}

std::string rpt_get_differential_voltage_text(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    return output_buffer_attribute_text(atom, 99);
}

std::string rpt_get_duty_cycle_control_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    // Output and bidirectional pins qualify whether or not the atom is a pad; the delay cell below
    // also demands a pad. Other pins get an empty cell, not RDB_NONE.
    if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) || atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN))
        return dstr_get_user_string(cut_io->get_output_duty_cycle(atom));
    return "";
}

std::string rpt_get_duty_cycle_delay_text(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    if (atom->is_io_pad() &&
        (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) || atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN)))
        return std::to_string(cut_io->get_duty_cycle_delay(atom));
    return "";
}

std::string rpt_get_output_load_text(const CDB_ATOM_NODE* io_atom) {
    RPT_ASSERT(io_atom != NULL);
    int load = SIN_VALUE_UTILS::get_io_output_load(io_atom);
    // A negative load means none was found for the pin, so the default of its I/O standard is
    // tried. For example, -1 with a default of 5 prints "5 pF", while a load of 0 is kept and
    // prints "0 pF".
    if (load < 0) {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
        RPT_ASSERT(pad_info != 0);
        const DEV_IO_STANDARD_DESC* desc =
            pad_info->get_default_desc_for_io_standard(rpt_get_pin_io_standard(io_atom));
        if (desc != nullptr && desc->is_valid_int_enum(23))
            load = desc->get_int_data(23);
    }
    // Still negative when the standard has no descriptor, lacks integer 23 or holds a negative one
    // there.
    if (load < 0)
        return "Unspecified";
    return std::to_string(load) + " " + "pF";
}

std::string rpt_get_io_bank_text(const DEV_PAD_INFO* pad_info, const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(pad_info != NULL && atom != NULL);
    std::string cell = RDB_NONE;
    // An unplaced atom has no pad to look up, so its index must not reach the pad table. A pad
    // without integer 2 also leaves RDB_NONE.
    if (atom->get_location_index() != CDB_ATOM_UNPLACED) {
        const DEV_PAD* pad = pad_info->get_pad_by_global_id(atom->get_location_index());
        if (pad != nullptr && pad->is_valid_int_enum(2))
            cell = rpt_user_bank_name(pad_info, pad->get_int_data(2));
    }
    return cell;
}
